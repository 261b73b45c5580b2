"""A page of the browser build in Debian's headless Chromium, driven over its
DevTools protocol: a static server for the page's folder, the browser, and
the few protocol calls the checks need (load a page, evaluate, press a key,
click). Used by the browser checks and by ./dev bench-web."""

import contextlib
import functools
import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every load is a fresh one: a check never sees an earlier build.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


Quiet.extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
Quiet.extensions_map[".wasm"] = "application/wasm"
Quiet.extensions_map[".js"] = "text/javascript"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def static_server(folder):
    """Serves folder on a free port of 127.0.0.1; yields its address."""
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


class Page:
    """One tab of a headless Chromium of its own."""

    def __init__(self, chromium="chromium", extra_flags=(), headless=True):
        self.profile = tempfile.mkdtemp(prefix="velmora7-chromium-")
        port = free_port()
        flags = ["--headless=new"] if headless else []
        flags += [
            "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-extensions", "--mute-audio", "--user-data-dir=" + self.profile,
            "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=%d" % port,
            "--window-size=1024,768",
        ]
        self.process = subprocess.Popen([chromium] + flags + list(extra_flags) + ["about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.next_id = 0
        self.events = []
        target = None
        deadline = time.time() + 60
        while time.time() < deadline and target is None:
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/json" % port, timeout=2) as r:
                    targets = json.load(r)
                target = next((t for t in targets if t.get("type") == "page"), None)
            except OSError:
                time.sleep(0.2)
        if target is None:
            self.close()
            raise RuntimeError("Chromium did not start (no DevTools page on port %d)" % port)
        self.ws = websocket.create_connection(target["webSocketDebuggerUrl"], timeout=120,
                                              suppress_origin=True)
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def load(self, url, seconds=60):
        """Opens url and waits until the page has loaded."""
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.call("Page.navigate", url=url)
        deadline = time.time() + seconds
        while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
            if time.time() > deadline:
                raise RuntimeError("%s did not load" % url)
            self.ws.settimeout(max(0.1, deadline - time.time()))
            try:
                self.events.append(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                pass
        self.ws.settimeout(120)

    def wait_for(self, expression, seconds, every=0.1):
        """Evaluates expression until it is true; its value, or None after the time."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(every)
        return None

    def key(self, key, code, text=""):
        """A key pressed and let go, as the keyboard would send it."""
        down = {"type": "keyDown", "key": key, "code": code}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def console_errors(self):
        return [e["params"] for e in self.events
                if e.get("method") == "Runtime.exceptionThrown"]

    def close(self):
        with contextlib.suppress(Exception):
            self.ws.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def capture_lines(page, base, query, seconds=900):
    """Runs the page's capture mode with query ("from=1&to=2..."); returns
    (title, log lines)."""
    page.load(base + "index.html?capture" + ("&" + query if query else ""))
    title = page.wait_for("document.title.indexOf('capture done') > 0 || "
                          "document.title.indexOf('capture error') > 0 ? document.title : ''",
                          seconds, every=0.5)
    log = page.evaluate("document.getElementById('log') ? document.getElementById('log').textContent : ''")
    return title, (log or "").splitlines()


def chromium_path():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no Chromium found (Debian's package chromium)")


if __name__ == "__main__":
    import sys
    folder, query = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
    with static_server(os.path.abspath(folder)) as base, Page(chromium_path()) as page:
        title, lines = capture_lines(page, base, query)
        print(title)
        print("\n".join(lines))

"""A page of the browser build in a browser of its own, in one of three
engines: Debian's headless Chromium over its DevTools protocol, headless
Firefox ESR over WebDriver BiDi, and WebKitGTK (the engine of Safari) over
W3C WebDriver in an Xvfb display of its own. A static server for the page's
folder, and the few calls the checks need on every engine (load a page,
evaluate, press a key, click). Used by the browser checks and by
./dev bench-web.

    python3 tools/browser.py BUILD_WEB [QUERY] [--engine ENGINE]

runs the page's capture mode with QUERY and prints its lines."""

import argparse
import atexit
import contextlib
import functools
import http.server
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

import websocket

ENGINES = ("chromium", "firefox", "webkit")

# How long a browser may take to start: a loaded two-core machine that is
# also building can take many seconds where an idle one takes one.
START_SECONDS = 120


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
        # Not while the interpreter exits: its serving thread is gone then,
        # and shutdown() would wait for it forever.
        if not sys.is_finalizing():
            server.shutdown()
        server.server_close()


def start(command, log, env=None, **options):
    """Starts command in a process group of its own (so that stop() also ends
    every process it starts), its output into the file log."""
    with open(log, "ab") as out:
        return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                env=env, start_new_session=True, **options)


def stop(process, seconds=15):
    """Ends a process from start() and its group: asked first, then killed."""
    if process is None:
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(seconds)
    # The leader if it is still there, and the group's last processes (a
    # browser's helpers), which may outlive it.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def tail(path, lines=15):
    """The last lines of a log, for an error message."""
    with contextlib.suppress(OSError), open(path, errors="replace") as f:
        return "".join(f.readlines()[-lines:])
    return ""


# The pages not closed yet. Their browsers run in process groups of their own,
# which a terminal's Ctrl-C does not reach: whatever ends this program (an
# error, Ctrl-C, SIGTERM or SIGHUP, which end it as Ctrl-C does), they are
# closed on the way out.
OPEN_PAGES = set()


@atexit.register
def close_open_pages():
    for page in list(OPEN_PAGES):
        page.close()


def interrupted(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)


for _signal in (signal.SIGTERM, signal.SIGHUP):
    if signal.getsignal(_signal) == signal.SIG_DFL:
        signal.signal(_signal, interrupted)


class BasePage:
    """What every engine's page shares: waiting for the page, and the with
    statement. An engine's page adds load, evaluate, key, click and close
    (which may be called again, and is at the program's exit)."""

    def wait_for(self, expression, seconds, every=0.1):
        """Evaluates expression until it is true; its value, or None after the time."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(every)
        return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class ChromiumPage(BasePage):
    """One tab of a headless Chromium of its own."""

    engine = "chromium"

    def __init__(self, chromium=None, extra_flags=(), headless=True):
        OPEN_PAGES.add(self)
        self.process = self.ws = None
        self.profile = tempfile.mkdtemp(prefix="velmora7-chromium-")
        self.next_id = 0
        self.events = []
        try:
            self.open(chromium or chromium_path(), extra_flags, headless)
        except BaseException:
            self.close()
            raise

    def open(self, chromium, extra_flags, headless):
        port = free_port()
        flags = ["--headless=new"] if headless else []
        flags += [
            "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-extensions", "--mute-audio", "--user-data-dir=" + self.profile,
            "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=%d" % port,
            "--window-size=1024,768",
        ]
        log = os.path.join(self.profile, "velmora7-browser.log")
        self.process = start([chromium] + flags + list(extra_flags) + ["about:blank"], log)
        target = None
        deadline = time.time() + START_SECONDS
        while target is None:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("Chromium did not start (no DevTools page on port %d)\n%s"
                                   % (port, tail(log)))
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/json" % port, timeout=5) as r:
                    targets = json.load(r)
                target = next((t for t in targets if t.get("type") == "page"), None)
            except OSError:
                pass
            if target is None:
                time.sleep(0.2)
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
        OPEN_PAGES.discard(self)
        if self.ws is not None:
            with contextlib.suppress(Exception):
                self.ws.close()
        stop(self.process)
        self.ws = self.process = None
        shutil.rmtree(self.profile, ignore_errors=True)


# The keys without a character of their own, as WebDriver names them (its
# code points for "Return", "Escape" and so on); a key with a character is
# sent as that character, and the browser gives it the US layout's code.
WEBDRIVER_KEYS = {
    "Enter": "\ue006", "Escape": "\ue00c", "Tab": "\ue004", "Backspace": "\ue003",
    "Space": " ", "ArrowLeft": "\ue012", "ArrowUp": "\ue013", "ArrowRight": "\ue014",
    "ArrowDown": "\ue015", "F11": "\ue03b",
}


def webdriver_key(key, code, text):
    """The key actions (down, then up) of a key press in WebDriver's terms."""
    value = text or WEBDRIVER_KEYS.get(code)
    if not value:
        raise ValueError("no WebDriver key for %s (%s)" % (key, code))
    return {"type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}


def webdriver_click(x, y):
    """A left click at x, y (CSS pixels of the viewport) in WebDriver's terms."""
    return {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": int(round(x)), "y": int(round(y)),
                         "origin": "viewport"},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}


def as_json(expression):
    """expression awaited and turned into JSON text in the page (undefined
    stays undefined): every engine then hands back the same values, as
    Chromium's returnByValue does."""
    return ("(async function () { var v = await (\n%s\n);"
            " return v === undefined ? undefined : JSON.stringify(v); })()" % expression)


# Firefox's profile: nothing on the screen but the page (no first-run, welcome
# or default-browser pages) and nothing on the network but the page's server
# (no updates, telemetry, studies, safe-browsing lists, remote settings,
# plugin downloads, captive-portal or connectivity probes).
FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.page": 0,
    "browser.startup.homepage": "about:blank",
    "browser.startup.homepage_override.mstone": "ignore",
    "startup.homepage_welcome_url": "about:blank",
    "startup.homepage_welcome_url.additional": "",
    "browser.aboutwelcome.enabled": False,
    "browser.newtabpage.enabled": False,
    "browser.newtab.preload": False,
    "browser.tabs.warnOnClose": False,
    "browser.sessionstore.resume_from_crash": False,
    "toolkit.startup.max_resumed_crashes": -1,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.policy.firstRunURL": "",
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "toolkit.telemetry.archive.enabled": False,
    "toolkit.telemetry.server": "",
    "app.update.disabledForTesting": True,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.systemAddon.update.enabled": False,
    "media.gmp-manager.updateEnabled": False,
    "browser.search.update": False,
    "browser.region.update.enabled": False,
    "browser.region.network.url": "",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.http.speculative-parallel-limit": 0,
}


class FirefoxPage(BasePage):
    """The one tab of a headless Firefox of its own, over WebDriver BiDi."""

    engine = "firefox"

    def __init__(self, firefox=None):
        OPEN_PAGES.add(self)
        self.process = self.ws = None
        self.profile = tempfile.mkdtemp(prefix="velmora7-firefox-")
        self.next_id = 0
        try:
            self.open(firefox or engine_path("firefox"))
        except BaseException:
            self.close()
            raise

    def open(self, firefox):
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in FIREFOX_PREFS.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        log = os.path.join(self.profile, "velmora7-browser.log")
        env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1")
        # Port 0: Firefox takes a free port and writes it into the profile,
        # so that no other program can take it in between.
        self.process = start([firefox, "--headless", "--no-remote", "--remote-debugging-port=0",
                              "--profile", self.profile], log, env=env)
        server = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.time() + START_SECONDS
        while self.ws is None:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("Firefox did not start (no WebDriver BiDi server)\n" + tail(log))
            try:
                with open(server) as f:
                    port = json.load(f)["ws_port"]
                self.ws = websocket.create_connection("ws://127.0.0.1:%d/session" % port,
                                                      timeout=120, suppress_origin=True)
            except (OSError, ValueError, KeyError):
                time.sleep(0.2)
        self.call("session.new", seconds=START_SECONDS, capabilities={})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": 1024, "height": 768})

    def call(self, method, seconds=120, **params):
        """A BiDi command; its result (waits up to seconds for it)."""
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        deadline = time.time() + seconds
        while True:
            self.ws.settimeout(max(0.1, deadline - time.time()))
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                raise RuntimeError("%s: no answer in %d s" % (method, seconds)) from None
            if message.get("id") == mine:
                if message.get("type") == "error":
                    raise RuntimeError("%s: %s: %s" % (method, message.get("error"),
                                                       message.get("message")))
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=as_json(expression),
                           target={"context": self.context}, awaitPromise=True)
        if result.get("type") == "exception":
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        value = result["result"]
        return json.loads(value["value"]) if value.get("type") == "string" else None

    def load(self, url, seconds=60):
        """Opens url and waits until the page has loaded."""
        try:
            self.call("browsingContext.navigate", seconds=seconds, context=self.context, url=url,
                      wait="complete")
        except RuntimeError as e:
            raise RuntimeError("%s did not load: %s" % (url, e)) from None

    def key(self, key, code, text=""):
        """A key pressed and let go, as the keyboard would send it."""
        self.call("input.performActions", context=self.context,
                  actions=[webdriver_key(key, code, text)])

    def click(self, x, y):
        self.call("input.performActions", context=self.context, actions=[webdriver_click(x, y)])

    def close(self):
        OPEN_PAGES.discard(self)
        if self.ws is not None:
            # Firefox closes itself and its helpers; stop() is for one that does not.
            with contextlib.suppress(Exception):
                self.call("browser.close", seconds=15)
            with contextlib.suppress(Exception):
                self.ws.close()
            if self.process is not None:
                with contextlib.suppress(subprocess.TimeoutExpired):
                    self.process.wait(15)
        stop(self.process)
        self.ws = self.process = None
        shutil.rmtree(self.profile, ignore_errors=True)


def start_xvfb(folder):
    """An Xvfb server on a display number it finds free itself (-displayfd: two
    starting together never share one); (process, DISPLAY)."""
    read, write = os.pipe()
    try:
        process = start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                         "-nolisten", "tcp"], os.path.join(folder, "xvfb.log"), pass_fds=(write,))
    finally:
        os.close(write)
    number = b""
    deadline = time.time() + START_SECONDS
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], max(0, deadline - time.time()))
            chunk = os.read(read, 16) if ready else b""
            if not chunk:
                stop(process)
                raise RuntimeError("Xvfb did not start\n" + tail(os.path.join(folder, "xvfb.log")))
            number += chunk
    finally:
        os.close(read)
    return process, ":" + number.decode().strip()


class WebKitPage(BasePage):
    """The window of a WebKitGTK browser of its own, over W3C WebDriver, in an
    Xvfb display of its own. WebKitWebDriver starts the MiniBrowser of
    Debian's libwebkit2gtk-4.1-0 (its path is built into the driver) in
    automation mode; its caches and data go to a temporary folder."""

    engine = "webkit"

    def __init__(self, driver=None):
        OPEN_PAGES.add(self)
        self.xvfb = self.process = self.session = None
        self.folder = tempfile.mkdtemp(prefix="velmora7-webkit-")
        try:
            self.open(driver or engine_path("webkit"))
        except BaseException:
            self.close()
            raise

    def open(self, driver):
        self.xvfb, display = start_xvfb(self.folder)
        home = os.path.join(self.folder, "home")
        env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", HOME=home,
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"))
        log = os.path.join(self.folder, "velmora7-browser.log")
        self.port = free_port()
        self.process = start([driver, "--port=%d" % self.port], log, env=env)
        deadline = time.time() + START_SECONDS
        while True:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("WebKitWebDriver did not start on port %d\n%s"
                                   % (self.port, tail(log)))
            try:
                if self.request("GET", "/status", seconds=5).get("ready"):
                    break
            except (OSError, RuntimeError):
                pass
            time.sleep(0.2)
        capabilities = {"alwaysMatch": {"webkitgtk:browserOptions": {"args": ["--automation"]}}}
        try:
            self.session = "/session/" + self.request(
                "POST", "/session", {"capabilities": capabilities}, START_SECONDS)["sessionId"]
        except (OSError, RuntimeError) as e:
            raise RuntimeError("WebKit did not start: %s\n%s" % (e, tail(log))) from None
        self.request("POST", self.session + "/timeouts", {"script": 120000})
        self.request("POST", self.session + "/window/rect", {"width": 1024, "height": 768})

    def request(self, method, path, body=None, seconds=120):
        """A WebDriver command; its value."""
        data = json.dumps(body).encode() if body is not None else None
        r = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                   method=method, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(r, timeout=seconds) as answer:
                return json.load(answer)["value"]
        except urllib.error.HTTPError as e:
            try:
                value = json.load(e)["value"]
                why = "%s: %s" % (value["error"], value.get("message"))
            except (ValueError, KeyError, TypeError):
                why = "HTTP %d" % e.code
            raise RuntimeError("%s %s: %s" % (method, path, why)) from None

    def evaluate(self, expression):
        try:
            return self.request("POST", self.session + "/execute/sync",
                                {"script": "return (\n%s\n);" % expression, "args": []})
        except RuntimeError as e:
            raise RuntimeError("%s: %s" % (expression, e)) from None

    def load(self, url, seconds=60):
        """Opens url and waits until the page has loaded."""
        self.request("POST", self.session + "/timeouts", {"pageLoad": int(seconds * 1000)})
        try:
            self.request("POST", self.session + "/url", {"url": url}, seconds + 30)
        except (OSError, RuntimeError) as e:
            raise RuntimeError("%s did not load: %s" % (url, e)) from None

    def key(self, key, code, text=""):
        """A key pressed and let go, as the keyboard would send it."""
        self.request("POST", self.session + "/actions", {"actions": [webdriver_key(key, code, text)]})

    def click(self, x, y):
        self.request("POST", self.session + "/actions", {"actions": [webdriver_click(x, y)]})

    def close(self):
        OPEN_PAGES.discard(self)
        if self.session is not None:
            # The driver closes its browser (and waits for it) with the session.
            with contextlib.suppress(Exception):
                self.request("DELETE", self.session, seconds=30)
        stop(self.process)
        stop(self.xvfb)
        self.session = self.process = self.xvfb = None
        shutil.rmtree(self.folder, ignore_errors=True)


def capture_lines(page, base, query, seconds=900):
    """Runs the page's capture mode with query ("from=1&to=2..."); returns
    (title, log lines)."""
    page.load(base + "index.html?capture" + ("&" + query if query else ""))
    title = page.wait_for("document.title.indexOf('capture done') > 0 || "
                          "document.title.indexOf('capture error') > 0 ? document.title : ''",
                          seconds, every=0.5)
    log = page.evaluate("document.getElementById('log') ? document.getElementById('log').textContent : ''")
    return title, (log or "").splitlines()


# Each engine's program and the Debian package it comes from.
PROGRAMS = {
    "chromium": (("chromium", "chromium-browser", "google-chrome"), "chromium"),
    "firefox": (("firefox-esr", "firefox"), "firefox-esr"),
    "webkit": (("WebKitWebDriver",), "webkit2gtk-driver"),
}


def engine_path(engine):
    names, package = PROGRAMS[engine]
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no %s found (Debian's package %s)" % (engine, package))


def chromium_path():
    return engine_path("chromium")


PAGES = {"chromium": ChromiumPage, "firefox": FirefoxPage, "webkit": WebKitPage}


def open_page(engine):
    """A page in a fresh browser of engine ("chromium", "firefox" or "webkit")."""
    if engine not in PAGES:
        raise ValueError("unknown engine %r (one of %s)" % (engine, ", ".join(ENGINES)))
    return PAGES[engine]()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("query", nargs="?", default="")
    parser.add_argument("--engine", choices=ENGINES, default="chromium")
    a = parser.parse_args()
    with static_server(os.path.abspath(a.folder)) as base, open_page(a.engine) as page:
        title, lines = capture_lines(page, base, a.query)
        print(title)
        print("\n".join(lines))

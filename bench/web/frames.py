"""Frame times of every section in a browser, beside the native build's.

    python3 bench/web/frames.py BUILD_WEB VELMORA7_CAPTURE [--runs N] [--engine ENGINE]

The page's capture mode (index.html?capture&timing&rehearse) plays the whole
production in Debian's headless Chromium (or --engine firefox or webkit, see
tools/browser.py) as fast as it can, after the same
rehearsal a viewer's page makes while its start screen waits, and reports per
section the mean and the worst time to draw one frame (the section's drawing
and the doubling to 640x480, what a viewer waits for). velmora7-capture
--timing measures the same natively. On a shared machine every figure is the
minimum over the runs. Goal: every section's worst frame in the browser under
5 ms, four times faster than 50 frames a second needs.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import browser  # noqa: E402

GOAL_MS = 5.0
NOTHING_KEPT = "1000000000"  # --every: only frame 0 is hashed, the rest only drawn


def parse(lines):
    """{section: (frames, mean, worst, setup)} from "time S N MEAN WORST SETUP F" lines."""
    times = {}
    for line in lines:
        f = line.split()
        if f and f[0] == "time":
            times[int(f[1])] = (int(f[2]), float(f[3]), float(f[4]), float(f[5]))
    if len(times) != 8:
        raise RuntimeError("no frame times in:\n" + "\n".join(lines[-10:]))
    return times


def browser_times(page, base):
    title, lines = browser.capture_lines(page, base, "every=%s&timing&rehearse" % NOTHING_KEPT)
    if title != "Velmora 7 capture done":
        raise RuntimeError("the page's capture failed: %s %s" % (title, lines[-3:]))
    return parse(lines)


def native_times(capture):
    run = subprocess.run([capture, "--digest", "--every", NOTHING_KEPT, "--timing"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    return parse(run.stdout.splitlines())


def best(runs):
    """Per section, the least of each figure over the runs."""
    return {s: tuple(min(r[s][k] for r in runs) for k in range(4)) for s in runs[0]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web")
    parser.add_argument("capture")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--engine", choices=browser.ENGINES, default="chromium")
    a = parser.parse_args()
    # The native runs first: a browser that is closing still works for a while.
    native_runs = [native_times(a.capture) for _ in range(a.runs)]
    web_runs = []
    with browser.static_server(os.path.abspath(a.web)) as base:
        for _ in range(a.runs):
            with browser.open_page(a.engine) as page:
                web_runs.append(browser_times(page, base))
    web, native = best(web_runs), best(native_runs)
    print("Frame times in ms, the least of %d runs each (browser: %s, "
          "after the page's rehearsal)" % (a.runs, a.engine))
    print("%-8s %7s | %8s %8s %8s | %8s %8s %8s | %6s %6s" % (
        "section", "frames", "web mean", "worst", "set-up", "nat mean", "worst", "set-up",
        "x mean", "x worst"))
    missed = []
    for s in sorted(web):
        n, wm, ww, ws = web[s]
        _, nm, nw, ns = native[s]
        print("%-8d %7d | %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f | %6.2f %6.2f" % (
            s, n, wm, ww, ws, nm, nw, ns, wm / nm if nm else 0, ww / nw if nw else 0))
        if ww >= GOAL_MS:
            missed.append(s)
    if missed:
        print("goal missed: the worst browser frame of section(s) %s is %.0f ms or more" % (
            ", ".join(map(str, missed)), GOAL_MS))
        return 1
    print("goal met: every section's worst browser frame is under %.0f ms" % GOAL_MS)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""How long velmora7-capture takes to make a video of the whole production.

    python3 bench/tools/video.py VELMORA7_CAPTURE [--runs N]

Writes the whole production (218.8 s) as .mp4 and as .mkv at scale 1 into a
scratch folder, N times each (default 2), and prints the least time of each
with its speed against real time and the file's size. Goals on this
machine's two cores: the MP4 at least three times faster than real time, the
lossless MKV faster than real time.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

PRODUCTION_S = 218.78
GOALS = {".mp4": 3.0, ".mkv": 1.0}  # times faster than real time, at least


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("--runs", type=int, default=2)
    a = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="velmora7-video-bench-")
    missed = []
    try:
        print("The whole production as a video, the least of %d runs:" % a.runs)
        print("%-6s %9s %9s %12s %s" % ("format", "seconds", "speed", "size (MB)", "goal"))
        for ext, goal in GOALS.items():
            path = os.path.join(scratch, "whole" + ext)
            best = None
            for _ in range(a.runs):
                start = time.monotonic()
                subprocess.run([a.capture, "--video", path], stderr=subprocess.DEVNULL, check=True)
                spent = time.monotonic() - start
                best = spent if best is None else min(best, spent)
            speed = PRODUCTION_S / best
            met = speed >= goal
            if not met:
                missed.append(ext)
            print("%-6s %9.1f %8.2fx %12.0f at least %.0fx real time: %s" % (
                ext, best, speed, os.path.getsize(path) / 1e6, goal, "met" if met else "missed"))
            os.remove(path)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

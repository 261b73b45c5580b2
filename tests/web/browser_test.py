"""The browser build in one browser engine, served by a static server: the
page's capture mode against velmora7-capture --digest (every compared frame
and the whole run's music bit for bit), the canvas, the start screen, the keys
and the clicks, the sound outputs; in Chromium also the picture's placement,
a hidden tab, the explanations, a phone's taps, a sound output that never
starts, and the web app manifest (they need its DevTools protocol).

    python3 tests/web/browser_test.py BUILD_WEB VELMORA7_CAPTURE [--engine ENGINE]

ENGINE is chromium (the default), firefox or webkit (see tools/browser.py).
Every test id and failure names the engine.
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import browser  # noqa: E402

WEB = CAPTURE = None
ENGINE = "chromium"
GREETING = "Velmora 7 has ended. Thank you for watching, and see you at the next party!"


def native_digest(args):
    run = subprocess.run([CAPTURE, "--digest"] + args, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True, text=True, timeout=900)
    return run.stdout.splitlines()


# What choosing a sound output gives in each engine on this machine, which has
# no sound card: "plays" (the context runs at the chosen rate and the music
# drives the pictures) or "refused" (the output did not start within the 2 s
# the page gives it, so the start screen comes back with a notice and "No
# sound" still plays). Chromium and WebKitGTK run their contexts without a
# sound card; Firefox's stays "suspended" without one. On a machine with sound
# output Firefox plays: change its entry there.
SOUND_OUTCOME = {"chromium": "plays", "firefox": "refused", "webkit": "plays"}
REFUSED_NOTICE = "the browser's audio output did not start"

# Which of the two outcomes the page shows, or '' while it shows neither.
SOUND_OUTCOME_NOW = """(function () {
  var audio = window.velmora7 && velmora7.velmoraAudio, notice = document.getElementById('notice');
  if (audio && audio.context.state == 'running') return 'plays';
  if (!document.getElementById('start').hidden && !notice.hidden &&
      notice.textContent.indexOf(%s) >= 0) return 'refused';
  return '';
})()""" % json.dumps(REFUSED_NOTICE)


PHONE = dict(width=390, height=844, deviceScaleFactor=3, mobile=True)
# An AudioContext that never runs, as Firefox makes on a machine without a
# sound output: suspended from the start, its resume() never settles.
NEVER_RUNS = """
(function () {
  var Real = window.AudioContext;
  window.AudioContext = function (options) { var c = new Real(options); c.suspend(); return c; };
  window.AudioContext.prototype = Real.prototype;
  Object.defineProperty(Real.prototype, 'state', {get: function () { return 'suspended'; }});
  Real.prototype.resume = function () { return new Promise(function () {}); };
})();
"""


def needs_devtools(what):
    """Marks a test that drives Chromium's DevTools protocol itself (what):
    the other engines skip it."""
    def mark(test):
        test.devtools = what
        return test
    return mark


def rows(position):
    """Rows played up to a position (order * 100 + row), 64 rows an order."""
    return (position // 100) * 64 + position % 100


class Browser(unittest.TestCase):
    base = None  # the static server's address, set by main()

    def setUp(self):
        what = getattr(getattr(self, self._testMethodName), "devtools", None)
        if what and ENGINE != "chromium":
            self.skipTest("needs Chromium's DevTools protocol (%s)" % what)
        self.page = browser.open_page(ENGINE)
        self.addCleanup(self.page.close)

    # The engine is part of every test's name, so of every failure's.
    def id(self):
        return "%s[%s]" % (super().id(), ENGINE)

    def __str__(self):
        return "%s [%s]" % (super().__str__(), ENGINE)

    def canvas_sum(self):
        """The sum of the canvas's colour bytes: 0 while it is black."""
        return self.page.evaluate(
            "(function () { var d = document.getElementById('screen').getContext('2d')"
            ".getImageData(0, 0, 640, 480).data, s = 0;"
            " for (var i = 0; i < d.length; i += 4) s += d[i] + d[i + 1] + d[i + 2]; return s; })()")

    def message(self):
        return self.page.evaluate("document.getElementById('message').hidden ? '' : "
                                  "document.getElementById('message').textContent")

    def open_start_screen(self):
        self.page.load(self.base + "index.html")
        self.assertTrue(self.page.wait_for("!document.getElementById('start').hidden", 60),
                        "the start screen did not appear")
        self.assertEqual(self.page.evaluate("document.title"), "Velmora 7")
        self.assertEqual(self.page.evaluate("document.getElementById('screen').style.display"), "")

    def wait_for_pictures(self):
        """The production shows a picture that is not black (it fades in from
        black over three seconds)."""
        self.assertTrue(self.page.wait_for("document.getElementById('screen').style.display == 'block'",
                                           30), "no canvas after the start")
        self.assertTrue(self.page.evaluate("document.getElementById('start').hidden"))
        deadline = time.time() + 30
        while time.time() < deadline and self.canvas_sum() == 0:
            time.sleep(0.2)
        self.assertGreater(self.canvas_sum(), 0, "the picture stayed black")

    def expect_greeting(self):
        text = self.page.wait_for("document.getElementById('message').hidden ? '' : "
                                  "document.getElementById('message').textContent", 60)
        self.assertEqual(text, GREETING)
        self.assertEqual(self.page.evaluate("document.getElementById('screen').style.display"), "none")

    def centre_of(self, selector):
        return self.page.evaluate(
            "(function () { var r = document.querySelector('%s').getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % selector)


class CaptureMode(Browser):
    def test_frames_and_music_equal_the_native_capture(self):
        """Every 25th frame of the whole production (each section, both 3D
        scenes) and its whole music; then another frame rate in a window."""
        for query, args in [("every=25", ["--every", "25"]),
                            ("fps=60&from=100.5&to=104&every=7",
                             ["--fps", "60", "--from", "100.5", "--to", "104", "--every", "7"])]:
            with self.subTest(query=query):
                want = native_digest(args)
                title, lines = browser.capture_lines(self.page, self.base, query)
                self.assertEqual(title, "Velmora 7 capture done", "\n".join(lines[-3:]))
                self.assertGreater(len(want), 5)
                self.assertEqual(lines, want)
        frames = [int(line.split()[1]) for line in native_digest(["--every", "25"])[:-1]]
        self.assertEqual(len(frames), 438)  # 10,937 frames: 0, 25, ..., 10925

    def test_the_canvas_shows_the_frames_exactly(self):
        """Shown through the display layer (its doubling, its conversion to the
        canvas's bytes), the last kept frame is on the canvas pixel for pixel."""
        title, lines = browser.capture_lines(self.page, self.base, "from=60&to=61&every=10&show")
        self.assertEqual(title, "Velmora 7 capture done")
        last = [line for line in lines if line.startswith("frame ")][-1]
        shown = self.page.evaluate(
            "(function () { var d = document.getElementById('screen').getContext('2d')"
            ".getImageData(0, 0, 640, 480).data, rgb = new Uint8Array(640 * 480 * 3);"
            " for (var i = 0, o = 0; i < d.length; i += 4) { rgb[o++] = d[i]; rgb[o++] = d[i + 1];"
            " rgb[o++] = d[i + 2]; }"
            " return crypto.subtle.digest('SHA-256', rgb).then(function (h) {"
            " return Array.from(new Uint8Array(h)).map(function (b) {"
            " return (b < 16 ? '0' : '') + b.toString(16); }).join(''); }); })()")
        self.assertEqual(last, "frame 003040 " + shown)

    def test_bad_parameters_are_reported(self):
        cases = [("every=0", "bad value '0' for every"),
                 ("fps=1001", "bad value '1001' for fps"),
                 ("from=5&to=5", "is not later than"),
                 ("from=218.8", "past the end of the production"),
                 ("speed=2", "unknown parameter 'speed'")]
        for query, reason in cases:
            with self.subTest(query=query):
                title, lines = browser.capture_lines(self.page, self.base, query, seconds=60)
                self.assertEqual(title, "Velmora 7 capture error")
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(reason, lines[0])


class Watching(Browser):
    def test_a_key_starts_without_sound_and_another_ends_it(self):
        self.open_start_screen()
        self.page.key("0", "Digit0", "0")
        self.wait_for_pictures()
        self.assertEqual(self.page.evaluate("velmora7.velmoraAudio || null"), None)
        # F goes full screen (or tries to) and Escape leaves it: neither ends the show.
        self.page.key("f", "KeyF", "f")
        self.page.key("Escape", "Escape")
        time.sleep(0.5)
        self.assertEqual(self.message(), "")
        before = self.page.evaluate("velmora7._web_music_position()")
        time.sleep(1)
        self.assertGreater(self.page.evaluate("velmora7._web_music_position()"), before)
        self.page.key("x", "KeyX", "x")
        self.expect_greeting()

    def test_buttons_start_it_and_a_click_on_the_picture_ends_it(self):
        self.open_start_screen()
        x, y = self.centre_of("#mode0")
        self.page.click(x, y)
        self.wait_for_pictures()
        x, y = self.centre_of("#screen")
        self.page.click(x, y)
        self.expect_greeting()

    def test_sound_outputs_play_or_say_why_not(self):
        """Modes 1 and 2 end in one of two outcomes, the one SOUND_OUTCOME
        expects of this engine: the output plays (a Web Audio context at 22050
        or 44100 Hz whose processor asks for 2048 samples at a time, and the
        music it plays drives the pictures), or it did not start and the page
        says so on the start screen, where "No sound" still plays."""
        want = SOUND_OUTCOME[ENGINE]
        for key, rate in (("1", 22050), ("2", 44100)):
            with self.subTest(mode=key):
                self.open_start_screen()
                self.page.key(key, "Digit" + key, key)
                # The page gives the output 2 s; a loaded machine may add some.
                got = self.page.wait_for(SOUND_OUTCOME_NOW, 20)
                sys.stderr.write("\n  %s, sound mode %s: %s (expected here: %s) " % (
                    ENGINE, key, got or "neither outcome", want))
                self.assertEqual(got, want, "sound mode %s in %s: %s" % (
                    key, ENGINE, self.sound_state() if not got else "the other outcome"))
                if got == "plays":
                    self.wait_for_pictures()
                    audio = self.page.evaluate(
                        "[velmora7.velmoraAudio.context.sampleRate, "
                        "velmora7.velmoraAudio.node.bufferSize, velmora7.velmoraAudio.context.state]")
                    self.assertEqual(audio, [rate, 2048, "running"])
                else:
                    self.page.key("0", "Digit0", "0")
                    self.wait_for_pictures()
                self.page.key("Enter", "Enter")
                self.expect_greeting()
                self.assertEqual(self.page.evaluate("velmora7.velmoraAudio || null"), None)

    def test_a_key_right_after_the_choice_ends_the_show(self):
        """Before the music's first row, and before the output has started (or
        been given up), a key still ends the show with the greeting."""
        self.open_start_screen()
        self.page.key("1", "Digit1", "1")
        self.assertTrue(self.page.wait_for(
            "document.getElementById('screen').style.display == 'block'", 10))
        self.page.key("x", "KeyX", "x")
        self.expect_greeting()
        time.sleep(2.5)  # past the output's two seconds: no notice, no start screen
        self.assertTrue(self.page.evaluate("document.getElementById('start').hidden"))
        self.assertEqual(self.message(), GREETING)

    def sound_state(self):
        """What the page shows when it shows neither sound outcome."""
        return self.page.evaluate(
            "(function () { var a = window.velmora7 && velmora7.velmoraAudio;"
            " return 'neither outcome: audio context ' + (a ? a.context.state : 'none') +"
            " ', start screen ' + (document.getElementById('start').hidden ? 'hidden' : 'shown') +"
            " ', notice ' + JSON.stringify(document.getElementById('notice').hidden ? '' :"
            " document.getElementById('notice').textContent) +"
            " ', canvas ' + document.getElementById('screen').style.display; })()")

    @needs_devtools("Emulation.setDeviceMetricsOverride for the viewport")
    def test_the_picture_fills_the_largest_centred_4_to_3_area(self):
        """Pixel for pixel where the area is 640x480 device pixels (also on a
        screen of two device pixels a CSS pixel), smoothly scaled elsewhere."""
        self.open_start_screen()
        self.page.key("0", "Digit0", "0")
        self.wait_for_pictures()
        cases = [  # CSS viewport, device pixel ratio -> left, top, width, height (CSS px), rendering
            ((640, 480, 1), (0, 0, 640, 480, "pixelated")),
            ((320, 240, 2), (0, 0, 320, 240, "pixelated")),
            ((800, 480, 1), (80, 0, 640, 480, "pixelated")),
            ((800, 600, 1), (0, 0, 800, 600, "auto")),
            ((1000, 600, 1), (100, 0, 800, 600, "auto")),
            ((641, 700, 1), (0, 110, 641, 480, "auto")),
        ]
        for (w, h, ratio), want in cases:
            with self.subTest(viewport=(w, h, ratio)):
                self.page.call("Emulation.setDeviceMetricsOverride", width=w, height=h,
                               deviceScaleFactor=ratio, mobile=False)
                got = self.page.wait_for(
                    "(function () { var s = document.getElementById('screen').style;"
                    " var v = [parseFloat(s.left), parseFloat(s.top), parseFloat(s.width),"
                    " parseFloat(s.height), s.imageRendering];"
                    " return JSON.stringify(v) == '%s' ? v : null; })()"
                    % str(list(want)).replace("'", '"').replace(" ", ""), 5)
                self.assertEqual(got, list(want), self.page.evaluate(
                    "document.getElementById('screen').style.cssText"))
        self.page.call("Emulation.clearDeviceMetricsOverride")
        self.page.key("x", "KeyX", "x")
        self.expect_greeting()

    @needs_devtools("Page.addScriptToEvaluateOnNewDocument")
    def test_without_webassembly_simd_the_page_says_so(self):
        self.page.call("Page.addScriptToEvaluateOnNewDocument",
                       source="WebAssembly.validate = function () { return false; };")
        self.page.load(self.base + "index.html")
        text = self.page.wait_for("document.getElementById('message').hidden ? '' : "
                                  "document.getElementById('message').textContent", 30)
        self.assertIn("does not run WebAssembly SIMD", text)
        time.sleep(1)
        self.assertTrue(self.page.evaluate("document.getElementById('start').hidden"))
        self.assertEqual(self.page.evaluate("typeof createVelmora7"), "undefined")

    @needs_devtools("Page.addScriptToEvaluateOnNewDocument")
    def test_without_web_audio_only_no_sound_plays(self):
        self.page.call("Page.addScriptToEvaluateOnNewDocument",
                       source="delete window.AudioContext; delete window.webkitAudioContext;")
        self.open_start_screen()
        self.assertIn("no Web Audio", self.page.evaluate("document.getElementById('notice').textContent"))
        self.assertEqual(self.page.evaluate(
            "[0, 1, 2].map(function (m) { return document.getElementById('mode' + m).disabled; })"),
            [False, True, True])
        self.page.key("2", "Digit2", "2")  # not offered: nothing happens
        time.sleep(0.5)
        self.assertFalse(self.page.evaluate("document.getElementById('start').hidden"))
        self.page.key("0", "Digit0", "0")
        self.wait_for_pictures()
        self.page.key("x", "KeyX", "x")
        self.expect_greeting()

    @needs_devtools("Target.createTarget to hide the tab")
    def test_a_hidden_tab_keeps_the_music_going(self):
        """The music goes on while the tab is hidden (without sound, its timer
        makes up the ticks it was held back), and the pictures carry on at
        its position when the tab shows again."""
        for key in ("0", "2"):
            with self.subTest(mode=key):
                self.open_start_screen()
                self.page.key(key, "Digit" + key, key)
                self.wait_for_pictures()
                p0 = self.page.evaluate("velmora7._web_music_position()")
                time.sleep(6)
                p1 = self.page.evaluate("velmora7._web_music_position()")
                other = self.page.call("Target.createTarget", url="about:blank")["targetId"]
                time.sleep(0.5)
                self.assertEqual(self.page.evaluate("document.visibilityState"), "hidden")
                time.sleep(6)
                self.page.call("Target.closeTarget", targetId=other)
                self.page.call("Page.bringToFront")
                self.assertTrue(self.page.wait_for("document.visibilityState == 'visible'", 10))
                time.sleep(0.3)
                p2 = self.page.evaluate("velmora7._web_music_position()")
                shown, time_shown = self.canvas_sum(), time.time()
                visible, hidden = rows(p1) - rows(p0), rows(p2) - rows(p1)
                self.assertGreater(visible, 10)
                self.assertGreater(hidden, 0.8 * visible, (p0, p1, p2))
                # The frames go on.
                while time.time() < time_shown + 5 and self.canvas_sum() == shown:
                    time.sleep(0.1)
                self.assertNotEqual(self.canvas_sum(), shown)
                self.page.key("x", "KeyX", "x")
                self.expect_greeting()


class Phone(Browser):
    """Chromium as a phone: 390x844 CSS pixels at three device pixels each,
    touch events, the page's own taps."""

    def setUp(self):
        super().setUp()  # skips outside Chromium
        self.page.call("Emulation.setDeviceMetricsOverride", **PHONE)
        self.page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def tap(self, selector):
        x, y = self.centre_of(selector)
        self.page.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.page.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def placement(self):
        return self.page.evaluate(
            "(function () { var s = document.getElementById('screen').style;"
            " return [s.left, s.top, s.width, s.height].map(parseFloat); })()")

    @needs_devtools("Emulation.setTouchEmulationEnabled for a phone")
    def test_the_start_screen_speaks_of_taps(self):
        self.open_start_screen()
        shown = self.page.evaluate(
            "['.taps', '.keys'].map(function (s) {"
            " return getComputedStyle(document.querySelector(s)).display; })")
        self.assertEqual(shown, ["block", "none"])
        self.assertIn("tap on the picture ends it",
                      self.page.evaluate("document.querySelector('.taps').textContent"))

    @needs_devtools("Emulation.setTouchEmulationEnabled for a phone")
    def test_a_tap_starts_and_a_tap_on_the_picture_ends_in_either_orientation(self):
        for mode in ("0", "2"):
            with self.subTest(mode=mode):
                self.page.call("Emulation.setDeviceMetricsOverride", **PHONE)
                self.open_start_screen()
                self.tap("#mode" + mode)
                self.wait_for_pictures()
                if mode == "2":
                    self.assertEqual(self.page.evaluate(
                        "JSON.stringify([velmora7.velmoraAudio.context.sampleRate,"
                        " velmora7.velmoraAudio.context.state])"), '[44100,"running"]')
                # Portrait: the whole width, centred between bars above and
                # below (1170x877 device pixels); landscape: the whole height.
                left, top, width, height = self.placement()
                self.assertEqual((left, width), (0, 390))
                self.assertAlmostEqual(height, 877 / 3, places=2)
                self.assertAlmostEqual(top, (2532 - 877) // 2 / 3, places=2)
                self.page.call("Emulation.setDeviceMetricsOverride", width=844, height=390,
                               deviceScaleFactor=3, mobile=True,
                               screenOrientation={"type": "landscapePrimary", "angle": 90})
                self.assertTrue(self.page.wait_for(
                    "document.getElementById('screen').style.height == '390px'", 5))
                self.assertEqual(self.placement(), [162, 0, 520, 390])
                self.tap("#screen")
                self.expect_greeting()


class OutputThatNeverStarts(Browser):
    """The browser makes the sound output's context but it never runs: the
    page says so within a few seconds and offers the start screen again; a
    key or a click before that ends the show as usual."""

    def setUp(self):
        super().setUp()
        self.page.call("Page.addScriptToEvaluateOnNewDocument", source=NEVER_RUNS)

    def notice(self):
        return self.page.evaluate("document.getElementById('notice').hidden ? '' : "
                                  "document.getElementById('notice').textContent")

    @needs_devtools("Page.addScriptToEvaluateOnNewDocument")
    def test_the_page_says_so_and_no_sound_then_plays(self):
        for mode in ("1", "2"):
            with self.subTest(mode=mode):
                self.open_start_screen()
                self.page.key(mode, "Digit" + mode, mode)
                started = time.time()
                text = self.page.wait_for(
                    "!document.getElementById('start').hidden && "
                    "!document.getElementById('notice').hidden ? "
                    "document.getElementById('notice').textContent : ''", 15)
                self.assertIn(REFUSED_NOTICE, text or "")
                self.assertGreater(time.time() - started, 1.5)  # it had its two seconds
                self.assertEqual(self.page.evaluate("document.getElementById('screen').style.display"),
                                 "none")
                self.assertEqual(self.message(), "")
                self.page.key("0", "Digit0", "0")
                self.wait_for_pictures()
                self.page.key("x", "KeyX", "x")
                self.expect_greeting()

    @needs_devtools("Page.addScriptToEvaluateOnNewDocument")
    def test_a_key_or_a_click_while_it_waits_ends_the_show(self):
        for how in ("key", "click"):
            with self.subTest(how=how):
                self.open_start_screen()
                self.page.key("2", "Digit2", "2")
                self.assertTrue(self.page.wait_for(
                    "document.getElementById('screen').style.display == 'block'", 5))
                time.sleep(0.5)
                if how == "key":
                    self.page.key("x", "KeyX", "x")
                else:
                    self.page.click(*self.centre_of("#screen"))
                self.expect_greeting()
                time.sleep(2.5)  # past the output's two seconds: nothing else comes
                self.assertEqual(self.notice(), "")
                self.assertTrue(self.page.evaluate("document.getElementById('start').hidden"))


class HomeScreenApp(Browser):
    """What a phone needs to keep the page as an app: a manifest, its icons,
    full screen where it exists, the music through the silent switch, and
    relative paths only."""

    @needs_devtools("Page.getAppManifest")
    def test_the_manifest_is_valid_and_its_icons_exist_at_their_sizes(self):
        with open(os.path.join(WEB, "manifest.webmanifest"), encoding="utf-8") as f:
            manifest = json.load(f)
        self.assertEqual((manifest["name"], manifest["display"], manifest["start_url"]),
                         ("Velmora 7", "fullscreen", "./"))
        self.assertEqual(manifest["display_override"], ["fullscreen", "standalone"])
        self.assertEqual((manifest["background_color"], manifest["theme_color"]), ("#000000", "#000000"))
        icons = [(i["src"], i["sizes"]) for i in manifest["icons"]]
        with open(os.path.join(WEB, "index.html"), encoding="utf-8") as f:
            page = f.read()
        # The page's own icons: Apple's touch icon and the tab's.
        icons += [(m.group(2), m.group(1)) for m in
                  re.finditer(r'<link rel="(?:apple-touch-)?icon"[^>]* sizes="(\d+x\d+)" href="([^"]+)"', page)]
        self.assertEqual(sorted(s for _, s in icons), ["180x180", "192x192", "192x192", "32x32", "512x512"])
        for src, sizes in icons:
            with self.subTest(icon=src):
                with open(os.path.join(WEB, src), "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                w, h = struct.unpack(">II", head[16:24])
                self.assertEqual("%dx%d" % (w, h), sizes)
        # Chromium reads it as the page's manifest, without complaint.
        self.page.load(self.base + "index.html")
        read = self.page.call("Page.getAppManifest")
        self.assertEqual(read.get("errors"), [])
        self.assertTrue(read["url"].endswith("/manifest.webmanifest"))

    def test_from_a_sub_folder_of_another_server(self):
        root = tempfile.mkdtemp(prefix="velmora7-site-")
        try:
            os.makedirs(os.path.join(root, "demos", "2026"))
            os.symlink(WEB, os.path.join(root, "demos", "2026", "velmora7"))
            with browser.static_server(root) as site:
                url = site + "demos/2026/velmora7/"
                self.page.load(url)
                self.assertTrue(self.page.wait_for("!document.getElementById('start').hidden", 60))
                loaded = self.page.evaluate(
                    "Promise.all([document.querySelector('link[rel=manifest]').href]"
                    ".concat(Array.from(document.querySelectorAll('link[rel$=icon]'), function (l) {"
                    " return l.href; })).map(function (u) {"
                    " return fetch(u).then(function (r) { return r.status + ' ' + u; }); }))")
                self.assertEqual(len(loaded), 4)
                for line in loaded:
                    self.assertTrue(line.startswith("200 " + url), line)
                self.page.key("0", "Digit0", "0")
                self.wait_for_pictures()
                self.page.key("x", "KeyX", "x")
                self.expect_greeting()
                title, lines = browser.capture_lines(self.page, url, "from=60&to=61&every=10")
                self.assertEqual(title, "Velmora 7 capture done")
                self.assertEqual(lines, native_digest(["--from", "60", "--to", "61", "--every", "10"]))
        finally:
            shutil.rmtree(root)

    @needs_devtools("Page.addScriptToEvaluateOnNewDocument")
    def test_the_music_plays_through_the_silent_switch(self):
        """Where the browser has an audio session (Safari), the page makes it
        one of music before it makes the output."""
        self.page.call("Page.addScriptToEvaluateOnNewDocument", source="""
            Object.defineProperty(navigator, 'audioSession', {value: {type: 'auto'}});
            (function () {
              var Real = window.AudioContext;
              window.AudioContext = function (options) {
                window.sessionAtContext = navigator.audioSession.type;
                return new Real(options);
              };
              window.AudioContext.prototype = Real.prototype;
            })();""")
        self.open_start_screen()
        self.page.key("1", "Digit1", "1")
        self.wait_for_pictures()
        self.assertEqual(self.page.evaluate("[window.sessionAtContext, navigator.audioSession.type]"),
                         ["playback", "playback"])
        self.page.key("x", "KeyX", "x")
        self.expect_greeting()

    @needs_devtools("Page.addScriptToEvaluateOnNewDocument")
    def test_without_full_screen_nothing_offers_it(self):
        self.page.call("Page.addScriptToEvaluateOnNewDocument", source="""
            ['fullscreenEnabled', 'webkitFullscreenEnabled'].forEach(function (name) {
              Object.defineProperty(Document.prototype, name, {get: function () { return false; }});
            });""")
        self.open_start_screen()
        self.assertEqual(self.page.evaluate(
            "Array.from(document.querySelectorAll('.fs'), function (e) { return e.hidden; })"),
            [True, True])
        self.page.key("0", "Digit0", "0")
        self.wait_for_pictures()
        self.assertTrue(self.page.evaluate("document.getElementById('fullscreen').hidden"))
        self.page.key("x", "KeyX", "x")
        self.expect_greeting()


def tested(test):
    """The test a result is about (a subtest's is its test)."""
    return getattr(test, "test_case", test)


def main():
    global WEB, CAPTURE, ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("web")
    parser.add_argument("capture")
    parser.add_argument("--engine", choices=browser.ENGINES, default="chromium")
    a, rest = parser.parse_known_args()
    WEB, CAPTURE, ENGINE = os.path.abspath(a.web), os.path.abspath(a.capture), a.engine
    started = time.time()
    with browser.static_server(WEB) as base:
        Browser.base = base
        result = unittest.main(argv=sys.argv[:1] + rest, verbosity=2, exit=False).result
    failed = {tested(t).id() for t, _ in result.failures + result.errors}
    skipped = len(result.skipped)
    print("%s: %d passed, %d failed, %d skipped" % (
        ENGINE, result.testsRun - len(failed) - skipped, len(failed), skipped))
    print("browser checks in %s took %.0f s" % (ENGINE, time.time() - started))
    return 0 if result.wasSuccessful() and result.testsRun else 1


if __name__ == "__main__":
    sys.exit(main())

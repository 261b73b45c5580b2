// web.cpp -- the entry of the browser build: the page (index.html) shows a
// start screen whose three buttons (or the keys 0, 1, 2) are the console's
// sound question, and the production then plays on the page's canvas with
// Web Audio, one frame per animation frame of the browser, through the same
// start-up, frame loop and shutdown as the native program. A sound output
// that the browser never lets play is reported on the start screen, which
// comes back (in a fresh instance) so that "No sound" can be chosen.
//
// index.html?capture&from=S&to=S&every=N&fps=F runs it instead as
// velmora7-capture --digest does, as fast as it can, printing the same lines
// into the page's <pre id="log">; with &show it also shows the frames it
// keeps, through the same display layer as the show.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/capture.h"
#include "app/demo.h"
#include "app/loop.h"
#include "app/script.h"
#include "display/disp.h"
#include "sound/pt.h"
#include "sound/snd.h"

namespace {

// ---- The page ----

EM_JS(char *, page_query, (void), {
    var q = location.search.substring(1);
    var size = lengthBytesUTF8(q) + 1;
    var text = _malloc(size);
    stringToUTF8(q, text, size);
    return text;
});

EM_JS(int32_t, page_has_web_audio, (void), {
    return (globalThis.AudioContext || globalThis.webkitAudioContext) ? 1 : 0;
});

EM_JS(void, page_show, (const char *id, int32_t shown), {
    var e = document.getElementById(UTF8ToString(id));
    if (e) e.hidden = !shown;
});

// One message in place of the picture: the greeting, or why nothing plays.
EM_JS(void, page_message, (const char *text), {
    var m = document.getElementById('message');
    m.textContent = UTF8ToString(text);
    m.hidden = false;
});

EM_JS(void, page_log, (const char *text), {
    document.getElementById('log').append(UTF8ToString(text));
});

EM_JS(void, page_progress, (const char *text), {
    document.getElementById('progress').textContent = UTF8ToString(text);
});

EM_JS(void, page_title, (const char *text), { document.title = UTF8ToString(text); });

// The capture's lines over its frames, when it shows them.
EM_JS(void, page_show_frames, (void), {
    document.getElementById('capture').style.background = 'transparent';
});

// ---- Watching ----

enum web_state { WEB_START_SCREEN, WEB_WAITING, WEB_PLAYING, WEB_ENDED };
web_state state = WEB_START_SCREEN;
demo_run run;

// The show is over (its end, or a key): the music stopped, the display
// closed, and the console's greeting in place of the picture.
void end_show(void) {
    emscripten_cancel_main_loop();
    demo_end();
    state = WEB_ENDED;
    // The console's greeting, without the blank lines around it.
    std::string text = demo_greeting;
    size_t a = text.find_first_not_of('\n'), b = text.find_last_not_of('\n');
    page_message(a == std::string::npos ? "" : text.substr(a, b - a + 1).c_str());
}

// The page (index.html) shows the start screen again with this line, in a
// fresh instance of the program: a run starts up only once.
EM_JS(void, page_output_failed, (const char *text), {
    var restart = Module['onOutputFailure'];
    if (restart) restart(UTF8ToString(text));
});

void output_failed(void) {
    emscripten_cancel_main_loop();
    demo_end();
    state = WEB_ENDED;
    page_output_failed("Music device failure: the browser's audio output did not start.");
}

void web_frame(void) {
    snd_web_timer_catch_up();
    if (state == WEB_WAITING) {
        // Until the music's first row the picture stays black; however long
        // that takes, a key ends the show, and an output that does not start
        // is a failure the viewer is told of.
        if (disp_key_pressed()) return end_show();
        const int32_t output = snd_output_started();
        if (output < 0) return output_failed();
        if (output == 0 || !demo_first_row_reached(&demo_realtime_ops)) return;
        demo_prepare();
        demo_run_begin(&run, demo_sections, DEMO_SECTIONS);
        state = WEB_PLAYING;
    }
    if (state != WEB_PLAYING || demo_run_step(&run, &demo_realtime_ops)) return;
    end_show();
}

void stop_listening_for_start(void);

// Tells a rehearsal (below) on the same page that the show has begun.
EM_JS(void, page_mark_show_started, (void), { globalThis.velmoraShowStarted = true; });
EM_JS(int32_t, page_show_started, (void), { return globalThis.velmoraShowStarted ? 1 : 0; });

// The answer to the sound question. The click or key press that gives it is
// also what lets the browser play sound.
void start(int32_t mode) {
    if (state != WEB_START_SCREEN) return;
    if (mode != SND_MODE_SILENT && !page_has_web_audio()) return;
    stop_listening_for_start();
    page_mark_show_started();
    page_show("start", 0);
    state = WEB_ENDED;
    demo_begin();
    if (!snd_select_mode(mode)) {
        page_message("Music device failure.");
        return;
    }
    demo_start();
    state = WEB_WAITING;
    emscripten_set_main_loop(web_frame, 0, 0);
}

EM_BOOL on_start_key(int, const EmscriptenKeyboardEvent *e, void *) {
    if (e->repeat || e->key[0] < '0' || e->key[0] > '2' || e->key[1] != '\0') return EM_FALSE;
    start(e->key[0] - '0');
    return EM_TRUE;
}

EM_BOOL on_start_button(int, const EmscriptenMouseEvent *, void *mode) {
    start(int32_t(reinterpret_cast<intptr_t>(mode)));
    return EM_TRUE;
}

const char *const mode_buttons[3] = {"#mode0", "#mode1", "#mode2"};

void listen_for_start(int32_t on) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                    on ? on_start_key : nullptr);
    for (intptr_t m = 0; m < 3; m++)
        emscripten_set_click_callback(mode_buttons[m], reinterpret_cast<void *>(m), EM_TRUE,
                                      on ? on_start_button : nullptr);
}

void stop_listening_for_start(void) { listen_for_start(0); }

// ---- Capture mode ----

demo_capture_digest digest;
demo_capture_sink digest_sink;
int32_t capture_timing;
int32_t capture_shown;  // kept frames are shown on the canvas too
std::string pending_lines;

void keep_line(void *, const char *text) { pending_lines += text; }

void capture_frame(void *user, const demo_capture_frame *f) {
    digest_sink.frame(user, f);
    if (capture_shown && f->kept) disp_present(f->image);
}

void flush_lines(void) {
    if (pending_lines.empty()) return;
    page_log(pending_lines.c_str());
    pending_lines.clear();
}

void capture_failed(const std::string &why) {
    page_log(("error: " + why + "\n").c_str());
    page_progress("");
    page_title("Velmora 7 capture error");
}

// Between slices the browser gets the page back (well within every 100 ms):
// it shows the progress and the lines so far.
constexpr double CAPTURE_SLICE_MS = 50;

void capture_slice(void) {
    const double until = emscripten_get_now() + CAPTURE_SLICE_MS;
    int32_t more = 1;
    while (more && emscripten_get_now() < until) more = demo_capture_step();
    char text[96];
    std::snprintf(text, sizeof text, "section %d, frame %llu, position %u", demo_current_section + 1,
                  static_cast<unsigned long long>(demo_capture_frames()), demo_current_frame.position);
    page_progress(text);
    if (more) {
        flush_lines();
        return;
    }
    emscripten_cancel_main_loop();
    demo_capture_digest_end(&digest);
    if (capture_timing) pending_lines += demo_capture_time_lines();
    flush_lines();
    page_title("Velmora 7 capture done");
}

// The query's parameters, as the capture tool's options: capture, then any of
// from, to, every and fps with a value, and timing; show (the kept frames
// shown on the canvas as they are captured) and rehearse (index.html).
bool capture_options(const std::string &query, demo_capture_options *o, int32_t *timing,
                     std::string *why) {
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(at, end - at);
        at = end + 1;
        // rehearse: the page rehearses before it starts the capture (index.html).
        if (item.empty() || item == "capture" || item == "rehearse") continue;
        if (item == "timing" || item == "show") {
            *(item == "timing" ? timing : &capture_shown) = 1;
            continue;
        }
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        int32_t taken = demo_capture_option(o, name.c_str(), value.c_str(), why);
        if (taken == -1) *why = "unknown parameter '" + name + "'";
        if (taken != 1) return false;
    }
    return true;
}

void capture(const std::string &query) {
    page_show("capture", 1);
    page_title("Velmora 7 capture");
    demo_capture_options o;
    std::string why;
    if (!capture_options(query, &o, &capture_timing, &why)) return capture_failed(why);
    if (!demo_capture_window_ok(&o, demo_capture_length_ms(), &why)) return capture_failed(why);
    page_progress("starting");
    digest_sink = demo_capture_digest_sink(&digest);
    digest.line = keep_line;
    demo_capture_sink sink = digest_sink;
    sink.frame = capture_frame;
    if (capture_shown) {
        page_show_frames();
        disp_open();
    }
    demo_capture_set_timing(capture_timing);
    demo_capture_begin(&o, &sink);
    emscripten_set_main_loop(capture_slice, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}

// ---- Rehearsal ----
//
// A browser compiles WebAssembly a function at a time when it is first
// called, and optimises the functions that run often only later, so the first
// frames of each section would come slowly. While the start screen waits for
// the viewer, a second instance of the same compiled module (its own memory,
// nothing shared with the show but the code) runs the production offline at
// a few frames a second, section after section. It stops as soon as the show
// begins, whatever it has reached.

// Frames of simulated time per second: enough calls of every drawing path.
constexpr int32_t REHEARSAL_FPS = 4;
constexpr double REHEARSAL_SLICE_MS = 15;

EM_JS(void, page_mark_rehearsed, (void), { globalThis.velmoraRehearsed = true; });

void rehearsal_frame(void *, const demo_capture_frame *) {}
void rehearsal_music(void *, const uint8_t *, size_t) {}

void rehearsal_slice(void) {
    const double until = emscripten_get_now() + REHEARSAL_SLICE_MS;
    int32_t more = 1;
    while (more && !page_show_started() && emscripten_get_now() < until) more = demo_capture_step();
    if (more && !page_show_started()) return;
    emscripten_cancel_main_loop();
    page_mark_rehearsed();
}

void rehearse(void) {
    demo_capture_options o;
    o.fps = REHEARSAL_FPS;
    o.every = 1 << 30;  // nothing kept but frame 0
    const demo_capture_sink sink = {nullptr, rehearsal_frame, rehearsal_music, nullptr};
    demo_capture_begin(&o, &sink);
    emscripten_set_main_loop(rehearsal_slice, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}

bool is_capture(const std::string &query) {
    return query == "capture" || query.rfind("capture&", 0) == 0 ||
           query.find("&capture&") != std::string::npos ||
           (query.size() >= 8 && query.compare(query.size() - 8, 8, "&capture") == 0);
}

}  // namespace

// The music position as the frames read it, for checks and the curious
// (Module._web_music_position() in the browser's console).
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t web_music_position(void) { return pt_music_position(); }

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--rehearse") == 0) {
        if (!page_show_started()) rehearse();
        return 0;
    }
    disp_use_driver(&fbcon_canvas);
    snd_use_platform(&snd_web_platform);
    char *q = page_query();
    const std::string query = q;
    std::free(q);
    if (is_capture(query)) {
        capture(query);
        return 0;
    }
    page_show("start", 1);
    listen_for_start(1);
    return 0;
}

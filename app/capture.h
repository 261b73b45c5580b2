// capture.h -- the production run offline: no window and no sound device, a
// fixed frame rate of simulated time, and the music pulled through the 16-bit
// mode's audio callback whenever an output would ask for it, so ticks,
// positions and instrument ages are those of a real run. velmora7-capture
// writes what the run presents and plays to files or prints its digests; the
// browser page's capture mode prints the same digests.
//
// Single-threaded: one capture per program, its state in capture.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/sha256.h"
#include "display/frame.h"

struct demo_capture_options {
    int32_t fps = 50;   // frames per second of simulated time, 1..1000
    double from = 0;    // seconds: frames are kept from this time on
    double to = -1;     // seconds: the run ends here; negative: at the production's end
    int32_t every = 1;  // of the frames in the window, those whose number is a multiple
};

// Takes one option by name, without dashes ("fps", "from", "to", "every").
// 1: taken; 0: a bad value (*why says so); -1: no such option.
int32_t demo_capture_option(demo_capture_options *o, const char *name, const char *value,
                            std::string *why);
// The checks that need every option and the production's length in ms
// (demo_capture_length_ms): a window with at least one frame in it.
bool demo_capture_window_ok(const demo_capture_options *o, uint64_t length_ms, std::string *why);

// How long the production lasts in milliseconds of music, found by playing a
// copy of the module on the silent device until the music passes the last
// section's bound. Call before demo_capture_begin: the run then starts from
// scratch, with what a module load does not reset put back.
uint64_t demo_capture_length_ms(void);

// One presented frame.
struct demo_capture_frame {
    uint64_t number;  // 0 for the first frame presented
    uint64_t ms;      // simulated milliseconds since the music started
    int32_t kept;     // in the window and on the stride: a frame the capture writes
    const pixel32 *image;  // the frame320 presented
    // The 640x480 picture the window would show; for kept frames (and, while
    // timing, every frame) only, else null.
    const pixel32 *screen;
};

// What a capture does with the run.
struct demo_capture_sink {
    void *user;
    void (*frame)(void *user, const demo_capture_frame *frame);
    // Each audio buffer the output asks for: 16-bit little-endian mono samples.
    void (*music)(void *user, const uint8_t *bytes, size_t size);
    // Nonzero ends the run at the next frame, as a key would (a stop signal,
    // a failed write). May be null.
    int32_t (*stop)(void *user);
};

// Sets up the run (sound, module, scenes, the first audio buffer, the wait for
// the first row, the assets); frames then come one per step.
void demo_capture_begin(const demo_capture_options *o, const demo_capture_sink *sink);
// Plays one frame: 1 once it has been presented (and its music pulled), 0
// when the run has ended.
int32_t demo_capture_step(void);
// Frames presented so far: the number of the next one.
uint64_t demo_capture_frames(void);
uint64_t demo_capture_frame_ms(uint64_t frame);

// While set, each section's frames are timed: the drawing of the frame and its
// doubling to 640x480, as a viewer waits for them, apart from the capture's
// own work. Set before demo_capture_begin.
void demo_capture_set_timing(int32_t on);
struct demo_capture_times {
    uint64_t frames;
    double total_s, worst_s;  // of the frames' drawing
    uint64_t worst_frame;     // the number of the slowest frame
    double setup_s;           // the section's set-up, once
};
const demo_capture_times *demo_capture_section_times(int32_t section);
// The times as lines, a section each: "time S N MEAN WORST SETUP F" with the
// section S (from 1), its frames N, the mean and worst time to draw one and
// the set-up time in ms, and the number F of the slowest frame.
std::string demo_capture_time_lines(void);

// The digests: for each kept frame "frame NNNNNN HEX", the SHA-256 of its
// 640x480 picture as RGB bytes (row by row, three bytes a pixel: exactly the
// pixels of the capture's PNG), and at the end "music HEX", the SHA-256 of the
// run's samples (exactly the data of the capture's music.wav).
struct demo_capture_digest {
    demo_sha256 music;
    void *user;
    void (*line)(void *user, const char *text);  // one line, with its line end
};
// A sink that sends the lines to digest->line.
demo_capture_sink demo_capture_digest_sink(demo_capture_digest *digest);
// The closing "music" line.
void demo_capture_digest_end(demo_capture_digest *digest);

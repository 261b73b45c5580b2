// loop.h -- the frame loop: sections run until the music reaches their bound or
// a key is pressed. Time and presentation come through a table of operations,
// so the same sections run in real time or offline with simulated time.
#pragma once

#include <cstdint>

#include "display/frame.h"

struct demo_loop_ops {
    uint32_t (*clock)(void);     // demo_clock, 14 ms units since the music started
    uint32_t (*position)(void);  // music_position, order * 100 + row
    void (*present)(const pixel32 *frame);
    int32_t (*key_pressed)(void);  // nonzero once a key has been pressed
};

// snd_music_clock, pt_music_position, disp_present, disp_key_pressed.
extern const demo_loop_ops demo_realtime_ops;

// What a section's frame is drawn from.
struct demo_frame_ctx {
    const demo_loop_ops *ops;  // for fresh clock readings within the frame
    int32_t t;                 // section time: clock at frame start minus section start
    uint32_t position;         // music_position read by this frame's test
};

struct demo_section {
    uint32_t bound;      // the section plays while music_position <= bound (unsigned)
    void (*setup)(void);  // tables, picture changes, resets of section variables
    // Draws one frame and returns the image to present (normally demo_frame).
    const pixel32 *(*frame)(const demo_frame_ctx *ctx);
};

constexpr int32_t DEMO_SECTIONS = 8;

extern int32_t demo_running;  // 1 from entry; cleared by a key press, never set again
// demo_clock at the start of each section (after its set-up), for sections
// that carry on the time of an earlier one.
extern uint32_t demo_section_start[DEMO_SECTIONS];

// The frame being drawn: its section (0-based) and context, for tools that
// watch the run.
extern int32_t demo_current_section;
extern demo_frame_ctx demo_current_frame;

// Waits for the player's first row: position read twice per pass until the
// second reading is 500 or less (before the first tick it reads -37).
void demo_wait_first_row(const demo_loop_ops *ops);

// Runs the sections in order. The test comes before every frame, so once a key
// has been pressed the remaining sections run their set-up and draw nothing.
void demo_run_sections(const demo_loop_ops *ops, const demo_section *sections, int32_t count);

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

// One pass of the wait for the player's first row: position read twice,
// nonzero when the second reading is 500 or less (before the first tick it
// reads -37).
int32_t demo_first_row_reached(const demo_loop_ops *ops);
// Waits for the player's first row: passes until one succeeds.
void demo_wait_first_row(const demo_loop_ops *ops);

// Where a run of the sections stands between two frames. A front end that
// must give control back after every frame (the browser's) drives the run a
// frame at a time with demo_run_step; the others let demo_run_sections loop.
struct demo_run {
    const demo_section *sections;
    int32_t count;
    int32_t current;  // the section playing; count once the run is over
    int32_t started;  // its set-up has run and its start has been read
    uint32_t start;   // demo_clock at its start
};
void demo_run_begin(demo_run *run, const demo_section *sections, int32_t count);
// Goes on to the next frame: the set-ups of the sections whose turn comes, the
// test, then the frame drawn, presented and the key polled. 1 once a frame has
// been presented, 0 when the last section has ended (nothing presented).
int32_t demo_run_step(demo_run *run, const demo_loop_ops *ops);

// Runs the sections in order. The test comes before every frame, so once a key
// has been pressed the remaining sections run their set-up and draw nothing.
void demo_run_sections(const demo_loop_ops *ops, const demo_section *sections, int32_t count);

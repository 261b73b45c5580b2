// demo.h -- the program entry and the start-up steps it shares with the
// offline capture.
#pragma once

#include <cstdint>

#include "app/loop.h"
#include "app/options.h"

// Runs the whole production once. 0 after a normal run (also when a key ended
// it), -1 when no sound output could be set up.
int32_t demo_main(const demo_options *options);

// Ticks per second of the timer that drives the player when there is no sound.
constexpr int32_t DEMO_SILENT_TICK_RATE = 50;

// What the console shows at the end of a run (the browser page shows it too).
extern const char demo_greeting[];

// Start-up pieces, in the order the entry runs them:
// the running flag and the caption buffer, before anything else;
void demo_begin(void);
// the two 3D scenes (rendering into demo_frame) and the blur table, once the
// display is open and before the music starts;
void demo_build(void);
// once a sound output is ready: the module loaded, the display opened, the
// scenes built (demo_build) and the music started;
void demo_start(void);
// once the music runs: wait for its first row, then demo_prepare;
void demo_ready(const demo_loop_ops *ops);
// the assets and the font prepared, after the first row.
void demo_prepare(void);
// After the sections: the music stopped, the display closed and released.
void demo_end(void);

// demo.h -- the program entry and the start-up steps it shares with the
// offline capture.
#pragma once

#include <cstdint>

#include "app/loop.h"
#include "app/options.h"

// Runs the whole production once. 0 after a normal run (also when a key ended
// it), -1 when no sound output could be set up.
int32_t demo_main(const demo_options *options);

// Start-up pieces, in the order the entry runs them:
// the running flag and the caption buffer, before anything else;
void demo_begin(void);
// the two 3D scenes (rendering into demo_frame) and the blur table, once the
// display is open and before the music starts;
void demo_build(void);
// once the music runs: wait for its first row, then prepare the assets and the font.
void demo_ready(const demo_loop_ops *ops);

// scenes.h -- the demo's two 3D scenes: built once at start-up, then animated
// and rendered into the frame they were built with.
#pragma once

#include <cstdint>

#include "display/frame.h"

// Build a scene that renders into frame (320x240). A failed load ends the process.
int32_t demo_build_scene_a(pixel32 *frame);
int32_t demo_build_scene_b(pixel32 *frame);
// Animate to time value a and draw over the frame.
void demo_scene_a_frame(int32_t a);
void demo_scene_b_frame(int32_t a);

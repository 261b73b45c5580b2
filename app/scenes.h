// scenes.h -- the demo's two 3D scenes: built once at start-up, then animated
// and rendered into the frame they were built with.
//
// Each scene is a pair of engine scenes: a loading scene that holds the
// objects and materials, and its copy (sharing the objects) that gets the
// output, the camera, the tracks and a z-buffer and is the one animated and
// rendered. The renderer never clears the frame: each scene is drawn over
// whatever the frame holds.
#pragma once

#include <cstdint>

#include "display/frame.h"
#include "engine/r3d.h"

// Build a scene that renders into frame (320x240, 32-bit) from the asset bank.
// A failed load prints its message on the standard output and ends the
// process with exit status 1.
int32_t demo_build_scene_a(pixel32 *frame);
int32_t demo_build_scene_b(pixel32 *frame);
// Animate to time value a and draw over the frame. Scene A loops every 1000
// (the script passes 8 times the section time), scene B every 3000.
void demo_scene_a_frame(int32_t a);
void demo_scene_b_frame(int32_t a);

// What a scene is built from: blocks of the asset bank in the program, the
// generator's own output in velmora7-forge (which renders previews with the
// same code), damaged copies in the tests.
struct demo_scene_data {
    const char *role;  // the scene's role name, shown by "Can't load %s!"
    const uint8_t *scene;  // 3DS file image
    uint32_t scene_size;
    const uint8_t *materials;  // materials text
    uint32_t materials_size;
    const uint8_t *stucco;  // IFF picture, scene B only
    uint32_t stucco_size;
};
int32_t demo_build_scene_a_from(pixel32 *frame, const demo_scene_data *data);
int32_t demo_build_scene_b_from(pixel32 *frame, const demo_scene_data *data);

// The rendering scenes, for the tools and tests that look inside.
r3d_scene *demo_scene_a_view(void);
r3d_scene *demo_scene_b_view(void);

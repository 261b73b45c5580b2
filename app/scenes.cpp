// scenes.cpp -- the demo's 3D scenes.
#include "app/scenes.h"

int32_t demo_build_scene_a(pixel32 *frame) {
    (void)frame;
    return 0;
}

int32_t demo_build_scene_b(pixel32 *frame) {
    (void)frame;
    return 0;
}

void demo_scene_a_frame(int32_t a) { (void)a; }

void demo_scene_b_frame(int32_t a) { (void)a; }

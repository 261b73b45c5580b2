// bank.h -- the asset bank: the built-in data and the static work images, each
// a writable block reached by its role name.
#pragma once

#include <cstdint>

#include "assets/bank.h"
#include "display/frame.h"

// Static work images, all black at program start.
extern pixel32 demo_black[FRAME_PIXELS];   // never written: what fades go to and from
extern pixel32 demo_frame[FRAME_PIXELS];   // the presented frame; 3D render target
extern pixel32 demo_work_a[FRAME_PIXELS];  // blend results, panorama, blurred copies
extern pixel32 demo_work_b[FRAME_PIXELS];  // the cards of section 6 and their blends
extern pixel32 demo_pic_intro_inv[FRAME_PIXELS];

// The music: a MOD image of demo_module_size bytes, converted in place by the
// module loader and played from where it lies.
extern "C" {
extern uint8_t demo_module[];
extern const uint32_t demo_module_size;
// The 3D scenes' data, each with its size in bytes: two 3DS scene files, the
// materials text applied to both, and the IFF picture of the second scene.
extern uint8_t demo_scene_a[], demo_scene_b[], demo_materials_text[], demo_stucco_iff[];
extern const uint32_t demo_scene_a_size, demo_scene_b_size, demo_materials_text_size, demo_stucco_iff_size;
}

// Start-up preprocessing, once, after the music has started: the inverted copy
// of demo_pic_intro and the halving of demo_flare_sprite.
void demo_prepare_assets(void);
// Turns demo_pic_overlay by 180 degrees in place (before the last big section).
void demo_rotate_overlay(void);

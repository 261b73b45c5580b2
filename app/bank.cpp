// bank.cpp -- the asset bank.
#include "app/bank.h"

#include <cstdint>

alignas(64) pixel32 demo_black[FRAME_PIXELS];
alignas(64) pixel32 demo_frame[FRAME_PIXELS];
alignas(64) pixel32 demo_work_a[FRAME_PIXELS];
alignas(64) pixel32 demo_work_b[FRAME_PIXELS];
alignas(64) pixel32 demo_pic_intro_inv[FRAME_PIXELS];

void demo_prepare_assets(void) {
    // The negative of the opening picture, all four bytes complemented: its top
    // bytes become 0xFF, and the fades that read it treat them like any byte.
    for (int32_t i = 0; i < FRAME_PIXELS; i++) demo_pic_intro_inv[i] = ~demo_pic_intro[i];
    // Fifty flares are added with saturation; at half strength a single one
    // never burns out on its own.
    for (pixel32 &p : demo_flare_sprite) p = (p >> 1) & 0x007F7F7Fu;
}

void demo_rotate_overlay(void) {
    for (int32_t i = 0; i < FRAME_PIXELS / 2; i++) {
        pixel32 t = demo_pic_overlay[i];
        demo_pic_overlay[i] = demo_pic_overlay[FRAME_PIXELS - 1 - i];
        demo_pic_overlay[FRAME_PIXELS - 1 - i] = t;
    }
}

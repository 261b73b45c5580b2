// panorama.cpp -- the two-layer cylinder panorama.
#include "fx/panorama.h"

#include <cmath>

#include "assets/bank.h"

int32_t fx_pan_col[FRAME_W];
int32_t fx_pan_row[FRAME_PIXELS];

namespace {

// The eye sits 200 pixels in front of the screen, and one layer column is
// 1/200 radian of the cylinder: a screen column shows the layer column at its
// viewing angle.
constexpr long double FX_PAN_EYE = 200;
// Vertical scale of the lens at the centre column; it falls off with the
// cosine of 0.004 radian per column away from the centre.
constexpr long double FX_PAN_LENS = 220;
constexpr double FX_PAN_LENS_FALLOFF = 0.004;

}  // namespace

int32_t fx_pan_tables_fill(void) {
    for (int32_t i = 0; i < FRAME_W; i++)
        fx_pan_col[i] = int32_t(
            FX_PAN_EYE * std::atan2(static_cast<long double>(i - 160), FX_PAN_EYE) + DEMO_PAN_W);
    // The lens depends on the column only: its 320 values are worked out once
    // (each exactly as it would be per pixel), not for every row again.
    long double lens[FRAME_W];
    for (int32_t x = 0; x < FRAME_W; x++)
        lens[x] = FX_PAN_LENS * std::cos(static_cast<long double>(x - 160) * FX_PAN_LENS_FALLOFF);
    for (int32_t y = 0; y < FRAME_H; y++) {
        const long double up = std::atan2(static_cast<long double>(y - 120), FX_PAN_EYE);
        for (int32_t x = 0; x < FRAME_W; x++)
            fx_pan_row[y * FRAME_W + x] = DEMO_PAN_W * int32_t(up * lens[x] + 120);
    }
    return 1;
}

void fx_pan_render(pixel32 *dst, uint32_t t) {
    // The scroll is per column, so the 320 remainders are taken once per frame.
    int32_t back[FRAME_W], front[FRAME_W];
    for (int32_t i = 0; i < FRAME_W; i++) {
        back[i] = int32_t((t + uint32_t(fx_pan_col[i])) % uint32_t(DEMO_PAN_W));
        front[i] = int32_t((uint32_t(fx_pan_col[i]) + 2 * t) % uint32_t(DEMO_PAN_W));
    }
    const pixel32 key = demo_pan_front[0];
    for (int32_t y = 0; y < FRAME_H; y++) {
        const int32_t *rows = fx_pan_row + y * FRAME_W;
        pixel32 *d = dst + y * FRAME_W;
        for (int32_t x = 0; x < FRAME_W; x++) {
            pixel32 c = demo_pan_front[rows[x] + front[x]];
            if (c == key) c = demo_pan_back[rows[x] + back[x]];
            d[x] = c;
        }
    }
}

// flares.cpp -- the light flares.
//
// A saturating byte addition is exactly what SSE2's unsigned saturating add
// does, sixteen bytes (four pixels) at a time; a sprite row is eight of them.
#include "fx/flares.h"

#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "assets/bank.h"

namespace {

constexpr int32_t FX_FLARE_SIZE = DEMO_FLARE_SIZE;
// Screen centre less half the sprite: where a flare at the path's centre starts.
constexpr int32_t FX_FLARE_X0 = FRAME_W / 2 - FX_FLARE_SIZE / 2;  // 144
constexpr int32_t FX_FLARE_Y0 = FRAME_H / 2 - FX_FLARE_SIZE / 2;  // 104
// Depth swings between 150 and 450 about 300; a flare's distance from the
// centre is 18000 / depth, so at most 120 pixels.
constexpr long double FX_FLARE_DEPTH = 300, FX_FLARE_DEPTH_SWING = 150, FX_FLARE_REACH = 18000;
// Phase per flare and angular speed per time unit of the depth, x and y paths.
constexpr double FX_FLARE_Z_PHASE = 0.3846153846153846, FX_FLARE_Z_SPEED = 0.025;
constexpr double FX_FLARE_X_PHASE = 0.5, FX_FLARE_X_SPEED = 0.023809523809523808;
constexpr double FX_FLARE_Y_PHASE = 0.45454545454545453, FX_FLARE_Y_SPEED = 0.023255813953488372;

inline pixel32 add_saturated(pixel32 a, pixel32 b) {
    pixel32 out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        uint32_t s = (a >> shift & 255) + (b >> shift & 255);
        out |= (s > 255 ? 255 : s) << shift;
    }
    return out;
}

}  // namespace

void fx_flares(pixel32 *dst, int32_t t) {
    const long double lt = t;
    for (int32_t i = 0; i < FX_FLARE_COUNT; i++) {
        const long double li = i;
        const long double z =
            std::sin(li * FX_FLARE_Z_PHASE + lt * FX_FLARE_Z_SPEED) * FX_FLARE_DEPTH_SWING +
            FX_FLARE_DEPTH;
        const int32_t x =
            int32_t(std::sin(li * FX_FLARE_X_PHASE + lt * FX_FLARE_X_SPEED) * FX_FLARE_REACH / z +
                    FX_FLARE_X0);
        const int32_t y =
            int32_t(std::cos(li * FX_FLARE_Y_PHASE + lt * FX_FLARE_Y_SPEED) * FX_FLARE_REACH / z +
                    FX_FLARE_Y0);
        for (int32_t j = 0; j < FX_FLARE_SIZE; j++) {
            if (y + j < 0 || y + j >= FRAME_H) continue;
            const pixel32 *s = demo_flare_sprite + j * FX_FLARE_SIZE;
            pixel32 *d = dst + (y + j) * FRAME_W + x;
            int32_t k = 0;
#ifdef __SSE2__
            for (; k < FX_FLARE_SIZE; k += 4) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + k));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), _mm_adds_epu8(a, b));
            }
#endif
            for (; k < FX_FLARE_SIZE; k++) d[k] = add_saturated(d[k], s[k]);
        }
    }
}

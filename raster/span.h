// span.h -- what the 8-bit and the 32-bit span fillers share: the span loop
// with its clipping, and the per-polygon and per-row increments.
//
// Every interpolated value is a 32-bit word stepped by a 32-bit increment from
// the right end of the span towards the left. The pixel k places left of the
// right end therefore holds start + k * step, wrapping exactly like k single
// additions; the inner loops use that form, counting from the left end with
// the step negated, which lets them take several pixels at once and still give
// the bytes of the one-at-a-time walk.
#pragma once

#include <algorithm>

#include "raster/fill.h"
#include "raster/rast.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rast {

// One row's span after clipping.
struct span {
    int32_t row;
    int32_t xl, xr;    // columns drawn: xl .. xr-1
    int32_t width;     // unclipped xr - xl, the divisor of the per-row steps
    int32_t skip;      // columns cut at the right border: steps the start values move
    const int32_t *left, *right;  // the row in rast_left_edges / rast_right_edges

    int32_t count() const { return xr - xl; }
    // The value at column xl of a quantity worth `start` at the right edge's
    // column and stepping by `step` per pixel towards the left.
    int32_t at_left(int32_t start, int32_t step) const {
        return rast_add(start, rast_mul(rast_add(skip, count() - 1), step));
    }
};

// Rows bottom-up. A row draws nothing when its right x is not right of its
// left x, when it lies wholly left of column 0 or wholly right of the last
// column. `margin` narrows the right bound (1 for the 8-bit Gouraud filler,
// which leaves a span alone when it starts at the last column).
template <class Draw>
inline void each_span(int32_t margin, Draw draw) {
    const int32_t w = r3d_state.clip_width;
    const int32_t top = std::max(rast_span_box.top, 0);
    const int32_t bottom = std::min(rast_span_box.bottom, RAST_EDGE_ROWS);
    for (int32_t r = bottom - 1; r >= top; r--) {
        const int32_t *left = rast_left_edges[r], *right = rast_right_edges[r];
        const int32_t xl = left[0] >> 16, xr = right[0] >> 16;
        if (xr <= xl) continue;
        span s{r, xl, xr, xr - xl, 0, left, right};
        if (xl < 0) {
            if (xr <= 0) continue;
            s.xl = 0;
        }
        if (xr > w) {
            if (s.xl > w - 1 - margin) continue;
            s.skip = xr - w;
            s.xr = w;
        }
        draw(s);
    }
}

// The polygon's middle row, where the per-polygon increments come from.
inline int32_t middle_row() { return std::clamp(rast_span_box.middle, 0, RAST_EDGE_ROWS - 1); }

// Per-polygon increments of the values at `first` and `first + 1` of the row:
// (left - right) / (width >> shift), 8.16 over 8.8 pixels (shift 8) or over
// whole pixels (shift 16). A middle row narrower than 1 << shift (as unsigned:
// a negative width counts as wide) keeps the increments given; returns
// whether new ones were taken.
inline bool polygon_steps(int32_t first, int32_t shift, int32_t *du, int32_t *dv) {
    const int32_t *left = rast_left_edges[middle_row()], *right = rast_right_edges[middle_row()];
    const int32_t w = rast_sub(right[0], left[0]);
    if (uint32_t(w) < (1u << shift)) return false;
    *du = rast_div(rast_sub(left[first], right[first]), w >> shift);
    *dv = rast_div(rast_sub(left[first + 1], right[first + 1]), w >> shift);
    return true;
}

// Texture (positions 1, 2) and environment (3, 4) increments packed into two
// words: texture coordinate in the low half, environment coordinate in the
// high half, so that one addition steps both.
struct packed_steps {
    int32_t du, dv;
};
inline packed_steps packed_polygon_steps(bool *fresh = nullptr) {
    const bool got = polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    if (fresh) *fresh = got;
    polygon_steps(3, 8, &rast_grad.deu, &rast_grad.dev);
    return {rast_add(rast_grad.du, rast_shl(rast_grad.deu, 16)),
            rast_add(rast_grad.dv, rast_shl(rast_grad.dev, 16))};
}

// Start values of a packed pair at the right edge: the 8.16 entries made 8.8.
inline int32_t packed_start(const int32_t *row, int32_t tex, int32_t env) {
    return rast_add(row[tex] >> 8, rast_shl(row[env] >> 8, 16));
}

// Per-row shade step, 16.16 level per pixel, over the unclipped width.
inline int32_t row_shade_step(const span &s, int32_t pos) {
    return rast_div(rast_sub(s.left[pos], s.right[pos]), s.width);
}

// Texel index of an 8.8 coordinate pair.
inline uint32_t texel(int32_t u, int32_t v) { return (uint32_t(v) & 0xFF00u) | ((uint32_t(u) >> 8) & 0xFFu); }
// Texel index of the environment halves of a packed pair.
inline uint32_t env_texel(int32_t u, int32_t v) {
    return ((uint32_t(v) >> 16) & 0xFF00u) | ((uint32_t(u) >> 24) & 0xFFu);
}

// The bump filler's direction: (A, C) along the texture gradient, 512 long
// (two texels) when the root needs no shift. Zero when the gradient is zero or
// the polygon gave no new increments.
inline void bump_direction(bool fresh) {
    rast_grad.bump_a = rast_grad.bump_c = 0;
    if (!fresh) return;
    int32_t s = 0;
    const int32_t m =
        rast_isqrt(rast_add(rast_mul(rast_grad.du, rast_grad.du), rast_mul(rast_grad.dv, rast_grad.dv)) >> 8, &s);
    if (m == 0) return;
    rast_grad.bump_a = rast_div(rast_shl(rast_grad.du, s + 13), m);
    rast_grad.bump_c = rast_div(rast_shl(rast_grad.dv, s + 13), m);
}

// The bump map's offset into the environment map at one pixel: the height
// differences across and along the direction, added to the environment
// coordinate of the packed pair.
inline uint32_t bump_env_texel(const uint8_t *bump, int32_t u, int32_t v, int32_t a, int32_t c) {
    const int32_t h1 = bump[texel(rast_sub(u, c), rast_add(v, a))];
    const int32_t h2 = bump[texel(rast_add(u, c), rast_sub(v, a))];
    const int32_t h3 = bump[texel(rast_sub(u, a), rast_sub(v, c))];
    const int32_t h4 = bump[texel(rast_add(u, a), rast_add(v, c))];
    return ((uint32_t(h1 + int32_t(uint32_t(v) >> 24) - h2) << 8) & 0xFF00u) |
           (uint32_t(h3 + int32_t(uint32_t(u) >> 24) - h4) & 0xFFu);
}

// The value `j` pixels right of the left end, for one that steps by `step`
// towards the left: the pixel's own start + k * step.
inline int32_t rightwards(int32_t left_value, int32_t step, int32_t j) {
    return rast_sub(left_value, rast_mul(j, step));
}

#ifdef __SSE2__
// Four consecutive pixels from the left: lanes left - 0..3 * step, and the
// amount that moves all four on to the next four.
struct ramp {
    __m128i value, step4;
    ramp(int32_t left_value, int32_t step)
        : value(_mm_setr_epi32(left_value, rightwards(left_value, step, 1), rightwards(left_value, step, 2),
                               rightwards(left_value, step, 3))),
          step4(_mm_set1_epi32(rast_mul(step, 4))) {}
    void next() { value = _mm_sub_epi32(value, step4); }
};

// Texel indices of four 8.8 coordinate pairs (both halves of a packed pair
// give the texture coordinate's index).
inline __m128i texel4(__m128i u, __m128i v) {
    return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(0xFF00)),
                        _mm_and_si128(_mm_srli_epi32(u, 8), _mm_set1_epi32(0xFF)));
}
inline __m128i env_texel4(__m128i u, __m128i v) {
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), _mm_set1_epi32(0xFF00)), _mm_srli_epi32(u, 24));
}
#endif

}  // namespace rast

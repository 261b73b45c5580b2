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

// The span of row r: false where the row draws nothing, that is when its
// right x is not right of its left x, or when it lies wholly left of column 0
// or wholly right of the last column. `margin` narrows the right bound (1 for
// the 8-bit Gouraud filler, which leaves a span alone when it starts at the
// last column).
inline bool row_span(int32_t r, int32_t margin, span *s) {
    const int32_t w = r3d_state.clip_width;
    const int32_t *left = rast_left_edges[r], *right = rast_right_edges[r];
    const int32_t xl = left[0] >> 16, xr = right[0] >> 16;
    if (xr <= xl) return false;
    *s = span{r, xl, xr, xr - xl, 0, left, right};
    if (xl < 0) {
        if (xr <= 0) return false;
        s->xl = 0;
    }
    if (xr > w) {
        if (s->xl > w - 1 - margin) return false;
        s->skip = xr - w;
        s->xr = w;
    }
    return true;
}

// The rows that may hold spans: top .. bottom - 1.
inline int32_t span_top() { return std::max(rast_span_box.top, 0); }
inline int32_t span_bottom() { return std::min(rast_span_box.bottom, RAST_EDGE_ROWS); }

// Every span, rows bottom-up. A filler compiled for wider instructions walks
// the rows itself with row_span instead: `draw` could not be inlined here,
// and each call would then return through a clearing of the upper vector
// halves, which waits for every wide operation still in flight.
template <class Draw>
inline void each_span(int32_t margin, Draw draw) {
    for (int32_t r = span_bottom() - 1, top = span_top(); r >= top; r--) {
        span s;
        if (row_span(r, margin, &s)) draw(s);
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
// (du, dv) are 8.8 texels per pixel.
inline void bump_direction_of(int32_t du, int32_t dv) {
    rast_grad.bump_a = rast_grad.bump_c = 0;
    int32_t s = 0;
    const int32_t m = rast_isqrt(rast_add(rast_mul(du, du), rast_mul(dv, dv)) >> 8, &s);
    if (m == 0) return;
    rast_grad.bump_a = rast_div(rast_shl(du, s + 13), m);
    rast_grad.bump_c = rast_div(rast_shl(dv, s + 13), m);
}
inline void bump_direction(bool fresh) {
    rast_grad.bump_a = rast_grad.bump_c = 0;
    if (fresh) bump_direction_of(rast_grad.du, rast_grad.dv);
}

// The bump map's offset into the environment map at one pixel: the height
// differences across and along the direction, added to the environment
// coordinate of the packed pair.
// env_u, env_v: the environment coordinate in whole texels.
inline uint32_t bump_texel(const uint8_t *bump, int32_t u, int32_t v, int32_t env_u, int32_t env_v, int32_t a,
                           int32_t c) {
    const int32_t h1 = bump[texel(rast_sub(u, c), rast_add(v, a))];
    const int32_t h2 = bump[texel(rast_add(u, c), rast_sub(v, a))];
    const int32_t h3 = bump[texel(rast_sub(u, a), rast_sub(v, c))];
    const int32_t h4 = bump[texel(rast_add(u, a), rast_add(v, c))];
    return ((uint32_t(h1 + env_v - h2) << 8) & 0xFF00u) | (uint32_t(h3 + env_u - h4) & 0xFFu);
}
inline uint32_t bump_env_texel(const uint8_t *bump, int32_t u, int32_t v, int32_t a, int32_t c) {
    return bump_texel(bump, u, v, int32_t(uint32_t(u) >> 24), int32_t(uint32_t(v) >> 24), a, c);
}

// Bytes 0..2 of a pixel32 scaled by `level` (0..255); byte 3 kept.
inline uint32_t scale(uint32_t pixel, uint32_t level) {
    const uint8_t *row = rast_mul_table + level * 256;
    return (pixel & 0xFF000000u) | uint32_t(row[pixel & 0xFF]) | uint32_t(row[(pixel >> 8) & 0xFF]) << 8 |
           uint32_t(row[(pixel >> 16) & 0xFF]) << 16;
}

// Bytes 0..2 of two pixel32 multiplied pairwise, byte 3 from `a`.
inline uint32_t multiply(uint32_t a, uint32_t b) {
    uint32_t out = a & 0xFF000000u;
    for (int32_t i = 0; i < 24; i += 8)
        out |= uint32_t(rast_mul_table[((a >> i) & 0xFF) + ((b >> i) & 0xFF) * 256]) << i;
    return out;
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

// The low 16 bits of eight consecutive pixels' values. A texel index needs
// only bits 8..15 of a coordinate, and the low half of a wrapped 32-bit sum
// is the wrapped 16-bit sum of the low halves, so eight lanes step exactly.
struct ramp16 {
    __m128i value, step8;
    ramp16(int32_t left_value, int32_t step)
        : value(_mm_setr_epi16(int16_t(rightwards(left_value, step, 0)), int16_t(rightwards(left_value, step, 1)),
                               int16_t(rightwards(left_value, step, 2)), int16_t(rightwards(left_value, step, 3)),
                               int16_t(rightwards(left_value, step, 4)), int16_t(rightwards(left_value, step, 5)),
                               int16_t(rightwards(left_value, step, 6)), int16_t(rightwards(left_value, step, 7)))),
          step8(_mm_set1_epi16(int16_t(rast_mul(step, 8)))) {}
    void next() { value = _mm_sub_epi16(value, step8); }
};

// The high 16 bits of eight consecutive pixels' values (the environment
// halves of packed pairs), which carries from the low halves reach.
struct ramp_high16 {
    __m128i lo, hi, step8;
    ramp_high16(int32_t left_value, int32_t step)
        : lo(ramp(left_value, step).value), hi(ramp(rightwards(left_value, step, 4), step).value),
          step8(_mm_set1_epi32(rast_mul(step, 8))) {}
    void next() {
        lo = _mm_sub_epi32(lo, step8);
        hi = _mm_sub_epi32(hi, step8);
    }
    // Arithmetic shifts keep the halves in the signed range that the pack saturates to.
    __m128i value() const { return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16)); }
};

// Texel indices of eight 8.8 coordinate pairs (16-bit lanes).
inline __m128i texel8(__m128i u, __m128i v) {
    return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF00))), _mm_srli_epi16(u, 8));
}

inline void store8(uint16_t *to, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i *>(to), v); }

// Eight 16-bit lanes moved to two general registers, so that the texel
// fetches take their indices from registers instead of from a stored copy.
struct lanes8 {
    uint64_t lo, hi;
    explicit lanes8(__m128i v)
        : lo(uint64_t(_mm_cvtsi128_si64(v))), hi(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)))) {}
    uint32_t operator[](int32_t k) const { return uint32_t((k < 4 ? lo : hi) >> (16 * (k & 3))) & 0xFFFFu; }
};

// Eight pixels of packed pairs: the texture texel indices and the
// environment texel indices (without bump displacement).
struct packed8 {
    ramp16 u, v;
    ramp_high16 eu, ev;
    packed8(int32_t left_u, int32_t left_v, const packed_steps &d)
        : u(left_u, d.du), v(left_v, d.dv), eu(left_u, d.du), ev(left_v, d.dv) {}
    void next() {
        u.next(), v.next(), eu.next(), ev.next();
    }
    void indices(uint16_t *tex, uint16_t *env) const {
        store8(tex, texel8(u.value, v.value));
        store8(env, texel8(eu.value(), ev.value()));
    }
    // The bump map's four samples of each pixel, at (u - C, v + A),
    // (u + C, v - A), (u - A, v - C) and (u + A, v + C).
    void bump_indices(uint16_t (*h)[8], int32_t a, int32_t c) const {
        const __m128i a16 = _mm_set1_epi16(int16_t(a)), c16 = _mm_set1_epi16(int16_t(c));
        store8(h[0], texel8(_mm_sub_epi16(u.value, c16), _mm_add_epi16(v.value, a16)));
        store8(h[1], texel8(_mm_add_epi16(u.value, c16), _mm_sub_epi16(v.value, a16)));
        store8(h[2], texel8(_mm_sub_epi16(u.value, a16), _mm_sub_epi16(v.value, c16)));
        store8(h[3], texel8(_mm_add_epi16(u.value, a16), _mm_add_epi16(v.value, c16)));
    }
};

// The displaced environment index from the four samples and the
// undisplaced index (v's integer part in the high byte, u's in the low).
inline uint32_t bump_env_index(const uint8_t *bump, const uint16_t (*h)[8], uint32_t env, int32_t k) {
    const uint32_t across = uint32_t(bump[h[0][k]] - bump[h[1][k]]), along = uint32_t(bump[h[2][k]] - bump[h[3][k]]);
    return ((env + (across << 8)) & 0xFF00u) | ((env + along) & 0xFFu);
}
#endif


// The output row r, as pixels of the output's kind.
template <class Pixel>
inline Pixel *out_row(int32_t r) {
    return static_cast<Pixel *>(r3d_state.output) + size_t(r) * size_t(r3d_state.clip_width);
}

// Walks the texture coordinates (positions first, first + 1, 8.16 made 8.8)
// of every span: `eight` gets eight pixels and their texel indices at a time,
// `one` the remaining pixels one by one with their texel index.
template <class Pixel, class Eight, class One>
void texture_spans(int32_t first, Eight eight, One one) {
    each_span(0, [&](const span &s) {
        const int32_t u = s.at_left(s.right[first] >> 8, rast_grad.du);
        const int32_t v = s.at_left(s.right[first + 1] >> 8, rast_grad.dv);
        Pixel *p = out_row<Pixel>(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        for (ramp16 ur(u, rast_grad.du), vr(v, rast_grad.dv); j + 8 <= n; j += 8, ur.next(), vr.next())
            eight(p + j, lanes8(texel8(ur.value, vr.value)));
#else
        (void)eight;
#endif
        for (; j < n; j++) one(p + j, texel(rightwards(u, rast_grad.du, j), rightwards(v, rast_grad.dv, j)));
    });
}

// The same for packed pairs (texture coordinate in the low halves,
// environment coordinate in the high halves): `eight` gets eight pixels and
// their packed8 walker, `one` a single pixel and its two words.
template <class Pixel, class Eight, class One>
void packed_spans(const packed_steps &d, Eight eight, One one) {
    each_span(0, [&](const span &s) {
        const int32_t u = s.at_left(packed_start(s.right, 1, 3), d.du);
        const int32_t v = s.at_left(packed_start(s.right, 2, 4), d.dv);
        Pixel *p = out_row<Pixel>(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        for (packed8 w(u, v, d); j + 8 <= n; j += 8, w.next()) eight(p + j, w);
#else
        (void)eight;
#endif
        for (; j < n; j++) one(p + j, rightwards(u, d.du, j), rightwards(v, d.dv, j));
    });
}

}  // namespace rast

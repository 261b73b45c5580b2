// fill32.cpp -- the affine span fillers for pixel32 output and pixel32 textures.
//
// Shading and combining scale each of the three colour bytes through
// rast_mul_table; the top byte comes from one of the sources unscaled. The
// table holds exactly (a * b) >> 8, so the SSE2 paths multiply four pixels'
// bytes in 16-bit lanes instead of looking each one up, with the same result.
// The Gouraud filler looks the whole shaded pixel up in a 256-entry table per
// colour, built through rast_mul_table when the colour changes.
#include <cstring>

#include "raster/span.h"
#include "raster/rast.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

rast_gradients rast_grad;

namespace {

uint32_t *out_row(int32_t r) {
    return static_cast<uint32_t *>(r3d_state.output) + size_t(r) * size_t(r3d_state.clip_width);
}

const uint32_t *texture(int32_t slot) { return reinterpret_cast<const uint32_t *>(r3d_state.slot[slot - 1]); }

// Bytes 0..2 of `pixel` scaled by `level` (0..255); byte 3 kept.
uint32_t scale(uint32_t pixel, uint32_t level) {
    const uint8_t *row = rast_mul_table + level * 256;
    return (pixel & 0xFF000000u) | uint32_t(row[pixel & 0xFF]) | uint32_t(row[(pixel >> 8) & 0xFF]) << 8 |
           uint32_t(row[(pixel >> 16) & 0xFF]) << 16;
}

// Bytes 0..2 multiplied pairwise, byte 3 from `a`.
uint32_t multiply(uint32_t a, uint32_t b) {
    uint32_t out = a & 0xFF000000u;
    for (int32_t i = 0; i < 24; i += 8)
        out |= uint32_t(rast_mul_table[((a >> i) & 0xFF) + ((b >> i) & 0xFF) * 256]) << i;
    return out;
}

#ifdef __SSE2__
// (a * b) >> 8 for the bytes 0..2 of four pixel pairs, with b already widened
// to 16-bit lanes (pixels 0, 1 in lo, 2, 3 in hi); byte 3 from a.
inline __m128i multiply_wide(__m128i a, __m128i lo16, __m128i hi16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), lo16), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), hi16), 8);
    const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(top, _mm_packus_epi16(lo, hi)), _mm_and_si128(top, a));
}

// Four pixel pairs multiplied as `multiply` does.
inline __m128i multiply4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    return multiply_wide(a, _mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero));
}

// Four pixels scaled as `scale` does, by the levels (0..255) in the lanes of `level`.
inline __m128i scale4(__m128i px, __m128i level) {
    __m128i l16 = _mm_packs_epi32(level, level);  // l0 l1 l2 l3 l0 l1 l2 l3
    l16 = _mm_unpacklo_epi16(l16, l16);            // l0 l0 l1 l1 l2 l2 l3 l3
    return multiply_wide(px, _mm_unpacklo_epi32(l16, l16), _mm_unpackhi_epi32(l16, l16));
}

// Levels 0..255 of four 8.8 shades.
inline __m128i level4(__m128i shade) { return _mm_and_si128(_mm_srli_epi32(shade, 8), _mm_set1_epi32(0xFF)); }

// The texels at four indices.
inline __m128i gather4(const uint32_t *t, __m128i index) {
    alignas(16) uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(i), index);
    return _mm_setr_epi32(int32_t(t[i[0]]), int32_t(t[i[1]]), int32_t(t[i[2]]), int32_t(t[i[3]]));
}

inline void store4(uint32_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
inline __m128i load4(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
#endif

// The Gouraud filler's colour at every level.
uint32_t shaded_colour[256];
uint32_t shaded_for = 0;
bool shaded_valid = false;

const uint32_t *shaded_colours(uint32_t colour) {
    if (!shaded_valid || shaded_for != colour) {
        for (uint32_t level = 0; level < 256; level++) shaded_colour[level] = scale(colour, level);
        shaded_for = colour;
        shaded_valid = true;
    }
    return shaded_colour;
}

// Walks the texture coordinates of every span, four pixels at a time where
// `quad` is given the pixels, and one at a time through `one`.
template <class Quad, class One>
void texture_spans(int32_t first, Quad quad, One one) {
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t u = s.at_left(s.right[first] >> 8, rast_grad.du);
        const int32_t v = s.at_left(s.right[first + 1] >> 8, rast_grad.dv);
        uint32_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        rast::ramp ur(u, rast_grad.du), vr(v, rast_grad.dv);
        for (; j + 4 <= n; j += 4, ur.next(), vr.next()) quad(p + j, rast::texel4(ur.value, vr.value));
#else
        (void)quad;
#endif
        for (; j < n; j++)
            one(p + j, rast::texel(rast::rightwards(u, rast_grad.du, j), rast::rightwards(v, rast_grad.dv, j)));
    });
}

// The same for packed pairs: `quad` and `one` get the coordinate words.
template <class Quad, class One>
void packed_spans(const rast::packed_steps &d, Quad quad, One one) {
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t u = s.at_left(rast::packed_start(s.right, 1, 3), d.du);
        const int32_t v = s.at_left(rast::packed_start(s.right, 2, 4), d.dv);
        uint32_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        rast::ramp ur(u, d.du), vr(v, d.dv);
        for (; j + 4 <= n; j += 4, ur.next(), vr.next()) quad(p + j, ur.value, vr.value);
#else
        (void)quad;
#endif
        for (; j < n; j++) one(p + j, rast::rightwards(u, d.du, j), rast::rightwards(v, d.dv, j));
    });
}

}  // namespace

void rast_fill_flat32() {
    const uint32_t colour = rast_flat_colour;
    rast::each_span(0, [&](const rast::span &s) {
        uint32_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        const __m128i c = _mm_set1_epi32(int32_t(colour));
        for (; j + 4 <= n; j += 4) store4(p + j, c);
#endif
        for (; j < n; j++) p[j] = colour;
    });
}

void rast_fill_gouraud32() {
    const uint32_t *shaded = shaded_colours(rast_flat_colour);
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1) >> 8;  // 8.8
        const int32_t level = s.at_left(s.right[1] >> 8, step);
        uint32_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        const __m128i colour = _mm_set1_epi32(int32_t(rast_flat_colour));
        for (rast::ramp lr(level, step); j + 4 <= n; j += 4, lr.next()) store4(p + j, scale4(colour, level4(lr.value)));
#endif
        for (; j < n; j++) p[j] = shaded[(uint32_t(rast::rightwards(level, step, j)) >> 8) & 0xFF];
    });
}

void rast_fill_texture32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    texture_spans(
        1, [&](uint32_t *p, [[maybe_unused]] auto index) {
#ifdef __SSE2__
            store4(p, gather4(t1, index));
#endif
        },
        [&](uint32_t *p, uint32_t i) { *p = t1[i]; });
}

void rast_fill_texture_blend32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    texture_spans(
        1, [&](uint32_t *p, [[maybe_unused]] auto index) {
#ifdef __SSE2__
            store4(p, multiply4(load4(p), gather4(t1, index)));
#endif
        },
        [&](uint32_t *p, uint32_t i) { *p = multiply(*p, t1[i]); });
}

void rast_fill_texture_gouraud32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 3) >> 8;
        const int32_t level = s.at_left(s.right[3] >> 8, step);
        const int32_t u = s.at_left(s.right[1] >> 8, rast_grad.du);
        const int32_t v = s.at_left(s.right[2] >> 8, rast_grad.dv);
        uint32_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        rast::ramp ur(u, rast_grad.du), vr(v, rast_grad.dv), lr(level, step);
        for (; j + 4 <= n; j += 4, ur.next(), vr.next(), lr.next())
            store4(p + j, scale4(gather4(t1, rast::texel4(ur.value, vr.value)), level4(lr.value)));
#endif
        for (; j < n; j++) {
            const uint32_t i = rast::texel(rast::rightwards(u, rast_grad.du, j), rast::rightwards(v, rast_grad.dv, j));
            p[j] = scale(t1[i], (uint32_t(rast::rightwards(level, step, j)) >> 8) & 0xFF);
        }
    });
}

void rast_fill_texture_env32() {
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    packed_spans(
        rast::packed_polygon_steps(),
        [&](uint32_t *p, [[maybe_unused]] auto u, [[maybe_unused]] auto v) {
#ifdef __SSE2__
            store4(p, multiply4(gather4(t1, rast::texel4(u, v)), gather4(t2, rast::env_texel4(u, v))));
#endif
        },
        [&](uint32_t *p, int32_t u, int32_t v) { *p = multiply(t1[rast::texel(u, v)], t2[rast::env_texel(u, v)]); });
}

void rast_fill_bump_env32() {
    bool fresh = false;
    const rast::packed_steps d = rast::packed_polygon_steps(&fresh);
    rast::bump_direction(fresh);
    const int32_t a = rast_grad.bump_a, c = rast_grad.bump_c;
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    const uint8_t *bump = r3d_state.slot[2];
    auto one = [&](uint32_t *p, int32_t u, int32_t v) {
        *p = multiply(t2[rast::bump_env_texel(bump, u, v, a, c)], t1[rast::texel(u, v)]);
    };
    packed_spans(
        d,
        [&](uint32_t *p, [[maybe_unused]] auto u, [[maybe_unused]] auto v) {
#ifdef __SSE2__
            alignas(16) int32_t us[4], vs[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(us), u);
            _mm_store_si128(reinterpret_cast<__m128i *>(vs), v);
            for (int32_t k = 0; k < 4; k++) one(p + k, us[k], vs[k]);
#endif
        },
        one);
}

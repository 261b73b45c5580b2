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
// Four pixel pairs multiplied as `multiply` does: (a * b) >> 8 per byte, byte 3 from a.
inline __m128i multiply4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), 8);
    const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(top, _mm_packus_epi16(lo, hi)), _mm_and_si128(top, a));
}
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

// Walks the texture coordinates of every span, handing `pixel` the output
// pixel, the texel index and the step counter j (0 at the left end).
template <class Pixel>
void texture_spans(int32_t first, Pixel pixel) {
    rast::each_span(0, [&](const rast::span &s) {
        int32_t u = s.at_left(s.right[first] >> 8, rast_grad.du);
        int32_t v = s.at_left(s.right[first + 1] >> 8, rast_grad.dv);
        uint32_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            pixel(p + j, rast::texel(u, v));
            u = rast_sub(u, rast_grad.du);
            v = rast_sub(v, rast_grad.dv);
        }
    });
}

}  // namespace

void rast_fill_flat32() {
    const uint32_t colour = rast_flat_colour;
    rast::each_span(0, [&](const rast::span &s) {
        uint32_t *p = out_row(s.row) + s.xl;
        std::fill(p, p + s.count(), colour);
    });
}

void rast_fill_gouraud32() {
    const uint32_t *shaded = shaded_colours(rast_flat_colour);
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1) >> 8;  // 8.8
        int32_t level = s.at_left(s.right[1] >> 8, step);
        uint32_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            p[j] = shaded[(uint32_t(level) >> 8) & 0xFF];
            level = rast_sub(level, step);
        }
    });
}

void rast_fill_texture32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    texture_spans(1, [&](uint32_t *p, uint32_t i) { *p = t1[i]; });
}

void rast_fill_texture_blend32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    texture_spans(1, [&](uint32_t *p, uint32_t i) { *p = multiply(*p, t1[i]); });
}

void rast_fill_texture_gouraud32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 3) >> 8;
        int32_t level = s.at_left(s.right[3] >> 8, step);
        int32_t u = s.at_left(s.right[1] >> 8, rast_grad.du);
        int32_t v = s.at_left(s.right[2] >> 8, rast_grad.dv);
        uint32_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            p[j] = scale(t1[rast::texel(u, v)], (uint32_t(level) >> 8) & 0xFF);
            u = rast_sub(u, rast_grad.du);
            v = rast_sub(v, rast_grad.dv);
            level = rast_sub(level, step);
        }
    });
}

void rast_fill_texture_env32() {
    const rast::packed_steps d = rast::packed_polygon_steps();
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    rast::each_span(0, [&](const rast::span &s) {
        int32_t u = s.at_left(rast::packed_start(s.right, 1, 3), d.du);
        int32_t v = s.at_left(rast::packed_start(s.right, 2, 4), d.dv);
        uint32_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            p[j] = multiply(t1[rast::texel(u, v)], t2[rast::env_texel(u, v)]);
            u = rast_sub(u, d.du);
            v = rast_sub(v, d.dv);
        }
    });
}

void rast_fill_bump_env32() {
    bool fresh = false;
    const rast::packed_steps d = rast::packed_polygon_steps(&fresh);
    rast::bump_direction(fresh);
    const int32_t a = rast_grad.bump_a, c = rast_grad.bump_c;
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    const uint8_t *bump = r3d_state.slot[2];
    rast::each_span(0, [&](const rast::span &s) {
        int32_t u = s.at_left(rast::packed_start(s.right, 1, 3), d.du);
        int32_t v = s.at_left(rast::packed_start(s.right, 2, 4), d.dv);
        uint32_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            p[j] = multiply(t2[rast::bump_env_texel(bump, u, v, a, c)], t1[rast::texel(u, v)]);
            u = rast_sub(u, d.du);
            v = rast_sub(v, d.dv);
        }
    });
}

// fill32.cpp -- the affine span fillers for pixel32 output and pixel32 textures.
//
// Shading and combining scale each of the three colour bytes through
// rast_mul_table; the top byte comes from one of the sources unscaled. The
// table holds exactly (a * b) >> 8, so the SSE2 paths multiply four pixels'
// bytes in 16-bit lanes instead of looking each one up, with the same result
// (the tests hold every filler against the table, pixel by pixel). Texel
// indices are worked out eight pixels at a time; the texels themselves are
// fetched one by one, SSE2 having no gather.
#include <cstring>
#include <cwchar>

#include "raster/span.h"
#include "raster/span_avx2.h"
#include "raster/rast.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

rast_gradients rast_grad;

namespace {

uint32_t *out_row(int32_t r) { return rast::out_row<uint32_t>(r); }

const uint32_t *texture(int32_t slot) { return reinterpret_cast<const uint32_t *>(r3d_state.slot[slot - 1]); }

using rast::multiply;
using rast::scale;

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

// Levels 0..255 of eight 8.8 shades given by their low 16 bits, each
// repeated over the four 16-bit lanes of its pixel: pixels 0, 1 | 2, 3 |
// 4, 5 | 6, 7.
struct levels8 {
    __m128i wide[4];
    explicit levels8(__m128i shade16) {
        const __m128i l = _mm_srli_epi16(shade16, 8);
        const __m128i lo = _mm_unpacklo_epi16(l, l), hi = _mm_unpackhi_epi16(l, l);
        wide[0] = _mm_unpacklo_epi32(lo, lo), wide[1] = _mm_unpackhi_epi32(lo, lo);
        wide[2] = _mm_unpacklo_epi32(hi, hi), wide[3] = _mm_unpackhi_epi32(hi, hi);
    }
};

// The texels at four indices, from `first` on.
template <class Indices>
inline __m128i gather4(const uint32_t *t, const Indices &i, int32_t first) {
    return _mm_setr_epi32(int32_t(t[i[first]]), int32_t(t[i[first + 1]]), int32_t(t[i[first + 2]]),
                          int32_t(t[i[first + 3]]));
}

inline void store4(uint32_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
inline __m128i load4(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
#endif

}  // namespace

void rast_fill_flat32() {
    // wchar_t is a 32-bit word here, and the C library's wmemset is its
    // widest store loop for this machine.
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    const wchar_t colour = rast_bit_cast<wchar_t>(rast_flat_colour);
    rast::each_span(0, [&](const rast::span &s) {
        std::wmemset(reinterpret_cast<wchar_t *>(out_row(s.row) + s.xl), colour, size_t(s.count()));
    });
}

#if RAST_HAVE_AVX2
RAST_AVX2_BEGIN
namespace {
// Eight pixels a step: the levels in 32-bit lanes, the colour the same in
// every lane.
void gouraud32_avx2() {
    using namespace rast::avx2;
    rast::avx2::each_span(0, [](const rast::span &s) {
        const __m256i colour = _mm256_set1_epi32(int32_t(rast_flat_colour));
        const int32_t step = rast::row_shade_step(s, 1) >> 8;  // 8.8
        ramp8 lr(s.at_left(s.right[1] >> 8, step), step);
        uint32_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
        for (; j + 8 <= n; j += 8, lr.next()) store8(p + j, scale8(colour, lr.value));
        if (j < n) store_first(p + j, scale8(colour, lr.value), n - j);
    });
}
}  // namespace
RAST_AVX2_END
#endif

void rast_fill_gouraud32() {
#if RAST_HAVE_AVX2
    if (rast_avx2) return gouraud32_avx2();
#endif
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1) >> 8;  // 8.8
        const int32_t level = s.at_left(s.right[1] >> 8, step);
        uint32_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        // The colour's bytes widened, byte 3 left out of the product and put back.
        const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(int32_t(rast_flat_colour & 0xFF000000u));
        const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(rast_flat_colour & 0xFFFFFFu)), zero);
        for (rast::ramp16 lr(level, step); j + 8 <= n; j += 8, lr.next()) {
            const levels8 l(lr.value);
            for (int32_t half = 0; half < 2; half++) {
                const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(colour, l.wide[half * 2]), 8);
                const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(colour, l.wide[half * 2 + 1]), 8);
                store4(p + j + half * 4, _mm_or_si128(_mm_packus_epi16(a, b), top));
            }
        }
#endif
        for (; j < n; j++) p[j] = scale(rast_flat_colour, (uint32_t(rast::rightwards(level, step, j)) >> 8) & 0xFF);
    });
}

void rast_fill_texture32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    rast::texture_spans<uint32_t>(
        1,
        [&](uint32_t *p, const auto &i) {
#pragma GCC unroll 8
            for (int32_t k = 0; k < 8; k++) p[k] = t1[i[k]];
        },
        [&](uint32_t *p, uint32_t i) { *p = t1[i]; });
}

void rast_fill_texture_blend32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint32_t *t1 = texture(1);
    rast::texture_spans<uint32_t>(
        1,
        [&]([[maybe_unused]] uint32_t *p, [[maybe_unused]] const auto &i) {
#ifdef __SSE2__
            store4(p, multiply4(load4(p), gather4(t1, i, 0)));
            store4(p + 4, multiply4(load4(p + 4), gather4(t1, i, 4)));
#endif
        },
        [&](uint32_t *p, uint32_t i) { *p = multiply(*p, t1[i]); });
}

namespace {
// A texture and Gouraud span's shade step and its values at the left end.
struct texture_gouraud_span {
    int32_t step, level, u, v;
    uint32_t *p;
    int32_t n;
};
texture_gouraud_span texture_gouraud_start(const rast::span &s) {
    const int32_t step = rast::row_shade_step(s, 3) >> 8;
    return {step,
            s.at_left(s.right[3] >> 8, step),
            s.at_left(s.right[1] >> 8, rast_grad.du),
            s.at_left(s.right[2] >> 8, rast_grad.dv),
            out_row(s.row) + s.xl,
            s.count()};
}
}  // namespace

#if RAST_HAVE_AVX2
RAST_AVX2_BEGIN
namespace {
// Eight pixels a step: the coordinates, indices and levels in 32-bit lanes.
void texture_gouraud32_avx2() {
    using namespace rast::avx2;
    rast::avx2::each_span(0, [](const rast::span &s) {
        const uint32_t *const t1 = texture(1);  // a local, so the stores below cannot touch it
        const auto [step, level, u, v, p, n] = texture_gouraud_start(s);
        int32_t j = 0;
        ramp8 ur(u, rast_grad.du), vr(v, rast_grad.dv);
        ramp8 lr(level, step);
        for (; j + 8 <= n; j += 8, ur.next(), vr.next(), lr.next())
            store8(p + j, scale8(fetch8(t1, texel8(ur.value, vr.value)), lr.value));
        // The last few pixels the same way, their texel indices being valid
        // wherever the lanes run past the span.
        if (j < n) store_first(p + j, scale8(fetch8(t1, texel8(ur.value, vr.value)), lr.value), n - j);
    });
}
}  // namespace
RAST_AVX2_END
#endif

void rast_fill_texture_gouraud32() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
#if RAST_HAVE_AVX2
    if (rast_avx2) return texture_gouraud32_avx2();
#endif
    const uint32_t *t1 = texture(1);
    rast::each_span(0, [&](const rast::span &s) {
        const auto [step, level, u, v, p, n] = texture_gouraud_start(s);
        int32_t j = 0;
#ifdef __SSE2__
        rast::ramp16 ur(u, rast_grad.du), vr(v, rast_grad.dv);
        for (rast::ramp16 lr(level, step); j + 8 <= n; j += 8, ur.next(), vr.next(), lr.next()) {
            const rast::lanes8 index(rast::texel8(ur.value, vr.value));
            const levels8 l(lr.value);
            store4(p + j, multiply_wide(gather4(t1, index, 0), l.wide[0], l.wide[1]));
            store4(p + j + 4, multiply_wide(gather4(t1, index, 4), l.wide[2], l.wide[3]));
        }
#endif
        for (; j < n; j++) {
            const uint32_t i = rast::texel(rast::rightwards(u, rast_grad.du, j), rast::rightwards(v, rast_grad.dv, j));
            p[j] = scale(t1[i], (uint32_t(rast::rightwards(level, step, j)) >> 8) & 0xFF);
        }
    });
}

#if RAST_HAVE_AVX2
RAST_AVX2_BEGIN
namespace {
void texture_env32_avx2(const rast::packed_steps &d) {
    using namespace rast::avx2;
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    packed_spans8(d, [t1, t2](__m256i u, __m256i v) {
        return multiply8(fetch8(t1, texel8(u, v)), fetch8(t2, env_texel8(u, v)));
    });
}
}  // namespace
RAST_AVX2_END
#endif

void rast_fill_texture_env32() {
    const rast::packed_steps d = rast::packed_polygon_steps();
#if RAST_HAVE_AVX2
    if (rast_avx2) return texture_env32_avx2(d);
#endif
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    rast::packed_spans<uint32_t>(
        d,
        [&]([[maybe_unused]] uint32_t *p, [[maybe_unused]] const auto &w) {
#ifdef __SSE2__
            const rast::lanes8 tex(rast::texel8(w.u.value, w.v.value)), env(rast::texel8(w.eu.value(), w.ev.value()));
            store4(p, multiply4(gather4(t1, tex, 0), gather4(t2, env, 0)));
            store4(p + 4, multiply4(gather4(t1, tex, 4), gather4(t2, env, 4)));
#endif
        },
        [&](uint32_t *p, int32_t u, int32_t v) { *p = multiply(t1[rast::texel(u, v)], t2[rast::env_texel(u, v)]); });
}

#if RAST_HAVE_AVX2
RAST_AVX2_BEGIN
namespace {
// The four bump samples' indices are worked out in vectors, two to a lane;
// the samples and the displaced environment index are then taken pixel by
// pixel, bytes having no vector fetch.
void bump_env32_avx2(const rast::packed_steps &d, int32_t a, int32_t c) {
    using namespace rast::avx2;
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    const uint8_t *bump = r3d_state.slot[2];
    packed_spans8(d, [t1, t2, bump, a, c](__m256i u, __m256i v) {
        const __m256i a8 = _mm256_set1_epi32(a), c8 = _mm256_set1_epi32(c);
        alignas(32) uint32_t across[8], along[8], env[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(across),
                           _mm256_or_si256(texel8(_mm256_sub_epi32(u, c8), _mm256_add_epi32(v, a8)),
                                           _mm256_slli_epi32(texel8(_mm256_add_epi32(u, c8), _mm256_sub_epi32(v, a8)), 16)));
        _mm256_store_si256(reinterpret_cast<__m256i *>(along),
                           _mm256_or_si256(texel8(_mm256_sub_epi32(u, a8), _mm256_sub_epi32(v, c8)),
                                           _mm256_slli_epi32(texel8(_mm256_add_epi32(u, a8), _mm256_add_epi32(v, c8)), 16)));
        _mm256_store_si256(reinterpret_cast<__m256i *>(env), env_texel8(u, v));
        uint32_t e[8];
#pragma GCC unroll 8
        for (int32_t k = 0; k < 8; k++) {
            const uint32_t x = uint32_t(bump[across[k] & 0xFFFF] - bump[across[k] >> 16]);
            const uint32_t y = uint32_t(bump[along[k] & 0xFFFF] - bump[along[k] >> 16]);
            e[k] = t2[((env[k] + (x << 8)) & 0xFF00u) | ((env[k] + y) & 0xFFu)];
        }
        return multiply8(_mm256_setr_epi32(int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3]),
                                           int32_t(e[4]), int32_t(e[5]), int32_t(e[6]), int32_t(e[7])),
                         fetch8(t1, texel8(u, v)));
    });
}
}  // namespace
RAST_AVX2_END
#endif

void rast_fill_bump_env32() {
    bool fresh = false;
    const rast::packed_steps d = rast::packed_polygon_steps(&fresh);
    rast::bump_direction(fresh);
    const int32_t a = rast_grad.bump_a, c = rast_grad.bump_c;
#if RAST_HAVE_AVX2
    if (rast_avx2) return bump_env32_avx2(d, a, c);
#endif
    const uint32_t *t1 = texture(1), *t2 = texture(2);
    const uint8_t *bump = r3d_state.slot[2];
#ifdef __SSE2__
    const __m128i a16 = _mm_set1_epi16(int16_t(a)), c16 = _mm_set1_epi16(int16_t(c));
#endif
    rast::packed_spans<uint32_t>(
        d,
        [&]([[maybe_unused]] uint32_t *p, [[maybe_unused]] const auto &w) {
#ifdef __SSE2__
            const __m128i u = w.u.value, v = w.v.value;
            const rast::lanes8 tex(rast::texel8(u, v)), env(rast::texel8(w.eu.value(), w.ev.value()));
            // The bump samples at (u - C, v + A), (u + C, v - A), (u - A, v - C), (u + A, v + C).
            const rast::lanes8 h0(rast::texel8(_mm_sub_epi16(u, c16), _mm_add_epi16(v, a16)));
            const rast::lanes8 h1(rast::texel8(_mm_add_epi16(u, c16), _mm_sub_epi16(v, a16)));
            const rast::lanes8 h2(rast::texel8(_mm_sub_epi16(u, a16), _mm_sub_epi16(v, c16)));
            const rast::lanes8 h3(rast::texel8(_mm_add_epi16(u, a16), _mm_add_epi16(v, c16)));
            uint32_t e[8];
#pragma GCC unroll 8
            for (int32_t k = 0; k < 8; k++) {
                const uint32_t across = uint32_t(bump[h0[k]] - bump[h1[k]]), along = uint32_t(bump[h2[k]] - bump[h3[k]]);
                e[k] = t2[((env[k] + (across << 8)) & 0xFF00u) | ((env[k] + along) & 0xFFu)];
            }
            store4(p, multiply4(_mm_setr_epi32(int32_t(e[0]), int32_t(e[1]), int32_t(e[2]), int32_t(e[3])),
                                gather4(t1, tex, 0)));
            store4(p + 4, multiply4(_mm_setr_epi32(int32_t(e[4]), int32_t(e[5]), int32_t(e[6]), int32_t(e[7])),
                                    gather4(t1, tex, 4)));
#endif
        },
        [&](uint32_t *p, int32_t u, int32_t v) {
            *p = multiply(t2[rast::bump_env_texel(bump, u, v, a, c)], t1[rast::texel(u, v)]);
        });
}

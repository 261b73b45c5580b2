// fill_persp.cpp -- the perspective-correct depth-tested span fillers at 8
// and 32 bits.
//
// A span's attribute quotients (a' = a * 256 / depth) and d' = 256 / depth
// are linear in screen space; the attributes themselves are not. Each span
// is cut, from its right end, into runs of 16 pixels (the last one shorter);
// at every run end the quotients are divided back by that end's own d', and
// inside the run the 8.8 attributes step linearly by a sixteenth of the
// difference. Each run-end attribute is divided by d' separately: a shared
// reciprocal multiplied in would be faster but truncates differently in the
// last bit. d' itself is stepped per pixel and tested against the z-buffer.
//
// Where the processor has AVX2 (raster/simd.h), the texture, texture with
// Gouraud and environment fillers (and blend at 32 bits) go over a piece of
// the span twice (raster/persp_simd.h). The first pass works out every run's
// ends, its texel indices and its depth test; the second draws the runs that
// passed, 16 pixels a step, their values as 16-bit ramps and the texels
// loaded one by one. Between two runs nothing waits on the other: the
// divisions of one overlap the texel loads of the next. The same walk with
// AVX-512 is in raster/fill_persp_wide.cpp; this file holds its AVX2 form.
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "raster/fill_z.h"
#include "raster/persp.h"
#include "raster/span.h"
#include "raster/span_avx2.h"

namespace {

using namespace rast::persp;

// Every span of the polygon with N attributes; `pixel(p, a)` draws one pixel
// from the 8.8 values a[0..N-1]. With SSE2, `four(p, m, bits, a)` draws four
// pixels from the left (32 bits only) under the depth test's mask m and its
// bits, a[i] holding the four pixels' values of attribute i; without it,
// takes nullptr_t.
template <int32_t N, class P, class Pixel, class Four = std::nullptr_t>
void persp_spans(Pixel pixel, [[maybe_unused]] Four four = nullptr) {
    rast::each_span(0, [&](const rast::span &s) {
        if (!in_front(s, N + 1)) return;
        alignas(16) float zs[rast::DEPTH_CHUNK];
        persp_walk<N> w(s, zs);
        float *zb = r3d_state.zbuffer + size_t(s.row) * size_t(r3d_state.clip_width);
        P *p = rast::out_row<P>(s.row);
        for (int32_t x = s.xr - 1, left = s.count(); left > 0; left -= RUN) {
            w.run(s, x);
            int32_t a[N], inc[N];
            w.values(a, inc);
            // Columns x - len + 1 .. x; the one at c is x - c pixels into
            // the run and has a + (x - c) * inc.
            const int32_t len = std::min(left, RUN);
            int32_t c = x - len + 1;
#ifdef __SSE2__
            if constexpr (!std::is_same_v<Four, std::nullptr_t>) {
                __m128i v[N], step4[N];
                for (int32_t i = 0; i < N; i++) {
                    const rast::ramp r(rast_add(a[i], rast_mul(x - c, inc[i])), inc[i]);
                    v[i] = r.value, step4[i] = r.step4;
                }
                for (; c + 4 <= x + 1; c += 4) {
                    int32_t bits;
                    const __m128i m = rast::depth_test4(zb + c, w.depth(c), &bits);
                    if (bits) four(p + c, m, bits, static_cast<const __m128i *>(v));
                    for (int32_t i = 0; i < N; i++) v[i] = _mm_sub_epi32(v[i], step4[i]);
                }
            }
#endif
            for (; c <= x; c++) {
                const float z = *w.depth(c);
                if (z > zb[c]) {
                    zb[c] = z;
                    int32_t v[N];
                    for (int32_t i = 0; i < N; i++) v[i] = rast_add(a[i], rast_mul(x - c, inc[i]));
                    pixel(p + c, static_cast<const int32_t *>(v));
                }
            }
            x -= len;
        }
    });
}

#ifdef __SSE2__
// Texel indices (v & 0xFF00) | ((u >> 8) & 0xFF) of four 8.8 pairs, 32-bit lanes.
inline __m128i texel4(__m128i u, __m128i v) {
    return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(0xFF00)),
                        _mm_and_si128(_mm_srli_epi32(u, 8), _mm_set1_epi32(0xFF)));
}

// The texels at four indices.
inline __m128i gather4(const uint32_t *t, __m128i index) {
    alignas(16) uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(i), index);
    return _mm_setr_epi32(int32_t(t[i[0]]), int32_t(t[i[1]]), int32_t(t[i[2]]), int32_t(t[i[3]]));
}

// Bytes 0..2 of four pixels scaled by levels 0..255 in 32-bit lanes, as
// rast::scale does it: with the bytes in the high halves of 16-bit lanes, the
// high half of the product is (c * l) >> 8, the multiplication table's
// entry. Byte 3 is multiplied by 256, which keeps it.
inline __m128i scale4(__m128i pixels, __m128i levels) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ll = _mm_or_si128(levels, _mm_slli_epi32(levels, 16));
    const __m128i lk = _mm_or_si128(levels, _mm_set1_epi32(256 << 16));
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, pixels), _mm_unpacklo_epi32(ll, lk));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, pixels), _mm_unpackhi_epi32(ll, lk));
    return _mm_packus_epi16(lo, hi);
}
#endif

// The bump direction from the texture gradient across the middle row: the
// exact u, v at its two ends, over its width in 8.8 pixels. None (A = C = 0)
// for a row narrower than 1/256 pixel or with an end behind the eye.
void persp_bump_direction() {
    rast_grad.bump_a = rast_grad.bump_c = 0;
    const int32_t *left = rast_left_edges[rast::middle_row()], *right = rast_right_edges[rast::middle_row()];
    const int64_t w = int64_t(right[0]) - int64_t(left[0]);
    const float ld = rast_word_float(left[5]), rd = rast_word_float(right[5]);
    if (w <= 255 || !(std::min(ld, rd) > 0.0f)) return;
    auto gradient = [&](int32_t pos) {
        const int64_t l = rast_trunc(rast_word_float(left[pos]) / ld), r = rast_trunc(rast_word_float(right[pos]) / rd);
        return int32_t(uint32_t(uint64_t((l - r) * 256 / (w >> 8))));  // 8.8 per pixel, wrapped
    };
    rast::bump_direction_of(gradient(1), gradient(2));
}

}  // namespace

#if RAST_HAVE_AVX2
RAST_AVX2_BEGIN
#include "raster/persp_simd.h"

namespace {

// Sixteen pixels stored where the depth test passed (bit k of passed for
// column k); out holds them as from `colours`. In a run shorter than 16 the
// bits are clear past its end, and nothing there is written.
inline void put16(uint32_t *p, uint32_t passed, const __m256i *out, int32_t) {
    if (passed == 0xFFFF) {
        store8(p, out[0]);
        store8(p + 8, out[1]);
        return;
    }
    for (int h = 0; h < 2; h++)
        if ((passed >> (8 * h)) & 0xFF)
            _mm256_maskstore_epi32(reinterpret_cast<int *>(p + 8 * h), passed_lanes(passed, h), out[h]);
}
// At 8 bits the 16 pixels are the low 16 bytes of out[0]. A whole run may be
// read and written back; in a shorter one only the passing bytes are touched.
inline void put16(uint8_t *p, uint32_t passed, const __m256i *out, int32_t len) {
    const __m128i colour = _mm256_castsi256_si128(out[0]);
    __m128i *to = reinterpret_cast<__m128i *>(p);
    if (len == RUN) {
        if (passed == 0xFFFF) {
            _mm_storeu_si128(to, colour);
        } else {
            const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
            const __m128i both = _mm_shuffle_epi8(_mm_cvtsi32_si128(int32_t(passed)),
                                                  _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
            const __m128i m = _mm_cmpeq_epi8(_mm_and_si128(both, bit), bit);
            _mm_storeu_si128(to, _mm_blendv_epi8(_mm_loadu_si128(to), colour, m));
        }
        return;
    }
    alignas(16) uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(b), colour);
    for (uint32_t set = passed; set; set &= set - 1) {
        const int32_t k = __builtin_ctz(set);
        p[k] = b[k];
    }
}

// The depth test of a run of len columns, eight at a time; the passing
// depths stored. In a run shorter than 16 the columns past it may lie past
// the row: nothing there is read or written.
inline uint32_t depth_test16(const float *z, float *zb, int32_t len) {
    uint32_t passed = 0;
    if (len == RUN) {
        for (int h = 0; h < 2; h++) {
            const __m256 zv = _mm256_loadu_ps(z + 8 * h), old = _mm256_loadu_ps(zb + 8 * h);
            const __m256 pass = _mm256_cmp_ps(zv, old, _CMP_GT_OQ);
            passed |= uint32_t(_mm256_movemask_ps(pass)) << (8 * h);
            _mm256_storeu_ps(zb + 8 * h, _mm256_blendv_ps(old, zv, pass));
        }
        return passed;
    }
    for (int h = 0; h < 2; h++) {
        const __m256i in = first_lanes(len - 8 * h);
        const __m256 zv = _mm256_maskload_ps(z + 8 * h, in);
        const __m256 old = _mm256_maskload_ps(zb + 8 * h, in);
        const __m256 pass = _mm256_and_ps(_mm256_cmp_ps(zv, old, _CMP_GT_OQ), _mm256_castsi256_ps(in));
        const int32_t bits = _mm256_movemask_ps(pass);
        passed |= uint32_t(bits) << (8 * h);
        if (bits) _mm256_maskstore_ps(zb + 8 * h, _mm256_castps_si256(pass), zv);
    }
    return passed;
}

// persp_spans_simd with the test above, `colours(p, e, out)` giving a run's
// 16 pixels from its ends e: pixel32 in out[0..1], 8-bit output as the low
// 16 bytes of out[0] (p is read only where e.passed is set).
template <class P, int32_t N, int32_t T, class Colours>
void persp_spans_avx2(Colours colours) {
    persp_spans_simd<P, N, T>(
        [](const float *z, float *zb, int32_t len) { return depth_test16(z, zb, len); },
        [colours](P *p, const run_ends &e, int32_t len) {
        __m256i out[2];
        colours(p, e, out);
        put16(p, e.passed, out, len);
    });
}

void texture_persp32_avx2(const uint32_t *t1) {
    persp_spans_avx2<uint32_t, 2, 1>(
        [=](uint32_t *, const run_ends &e, __m256i *out) { fetch16(t1, e.texel[0], out); });
}

void texture_gouraud_persp32_avx2(const uint32_t *t1) {
    persp_spans_avx2<uint32_t, 3, 1>([=](uint32_t *, const run_ends &e, __m256i *out) {
        fetch16(t1, e.texel[0], out);
        for (int h = 0; h < 2; h++) out[h] = scale_pairs8(out[h], ramp_pairs8(e, 2, h));
    });
}

void texture_blend_persp32_avx2(const uint32_t *t1) {
    persp_spans_avx2<uint32_t, 2, 1>([=](uint32_t *p, const run_ends &e, __m256i *out) {
        fetch16(t1, e.texel[0], out);
        for (int h = 0; h < 2; h++)
            out[h] = multiply8(_mm256_maskload_epi32(reinterpret_cast<const int *>(p + 8 * h), passed_lanes(e.passed, h)),
                               out[h]);
    });
}

void texture_env_persp32_avx2(const uint32_t *t1, const uint32_t *t2) {
    persp_spans_avx2<uint32_t, 4, 2>([=](uint32_t *, const run_ends &e, __m256i *out) {
        __m256i env[2];
        fetch16(t1, e.texel[0], out);
        fetch16(t2, e.texel[1], env);
        for (int h = 0; h < 2; h++) out[h] = multiply8(out[h], env[h]);
    });
}

void texture_persp8_avx2(const uint8_t *t1) {
    persp_spans_avx2<uint8_t, 2, 1>([=](uint8_t *, const run_ends &e, __m256i *out) {
        out[0] = _mm256_castsi128_si256(fetch16(t1, e.texel[0]));
    });
}

void texture_gouraud_persp8_avx2(const uint8_t *t1) {
    persp_spans_avx2<uint8_t, 3, 1>([=](uint8_t *, const run_ends &e, __m256i *out) {
        const __m128i texels = fetch16(t1, e.texel[0]);
        out[0] = _mm256_castsi128_si256(_mm_add_epi8(texels, high_bytes16(run_ramp(e, 2))));
    });
}

void texture_env_persp8_avx2(const uint8_t *t1, const uint8_t *t2) {
    persp_spans_avx2<uint8_t, 4, 2>([=](uint8_t *, const run_ends &e, __m256i *out) {
        const __m128i texels = fetch16(t1, e.texel[0]);
        out[0] = _mm256_castsi128_si256(_mm_add_epi8(texels, fetch16(t2, e.texel[1])));
    });
}

}  // namespace
RAST_AVX2_END
#endif

void rast_fill_texture_persp8() {
    const uint8_t *t1 = texture<uint8_t>(1);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? rast::persp::texture8_wide(t1) : texture_persp8_avx2(t1);
#endif
    persp_spans<2, uint8_t>([&](uint8_t *p, const int32_t *a) { *p = t1[rast::texel(a[0], a[1])]; });
}

void rast_fill_texture_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? rast::persp::texture32_wide(t1) : texture_persp32_avx2(t1);
#endif
    persp_spans<2, uint32_t>([&](uint32_t *p, const int32_t *a) { *p = t1[rast::texel(a[0], a[1])]; }
#ifdef __SSE2__
                             ,
                             [&](uint32_t *p, __m128i m, int32_t bits, const __m128i *a) {
                                 rast::masked_store4(p, m, bits, gather4(t1, texel4(a[0], a[1])));
                             }
#endif
    );
}

void rast_fill_texture_gouraud_persp8() {
    const uint8_t *t1 = texture<uint8_t>(1);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? rast::persp::texture_gouraud8_wide(t1) : texture_gouraud_persp8_avx2(t1);
#endif
    persp_spans<3, uint8_t>(
        [&](uint8_t *p, const int32_t *a) { *p = uint8_t(t1[rast::texel(a[0], a[1])] + (a[2] >> 8)); });
}

void rast_fill_texture_gouraud_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? rast::persp::texture_gouraud32_wide(t1) : texture_gouraud_persp32_avx2(t1);
#endif
    persp_spans<3, uint32_t>([&](uint32_t *p, const int32_t *a) {
        *p = rast::scale(t1[rast::texel(a[0], a[1])], (uint32_t(a[2]) >> 8) & 0xFF);
    }
#ifdef __SSE2__
    , [&](uint32_t *p, __m128i m, int32_t bits, const __m128i *a) {
        const __m128i levels = _mm_and_si128(_mm_srli_epi32(a[2], 8), _mm_set1_epi32(0xFF));
        rast::masked_store4(p, m, bits, scale4(gather4(t1, texel4(a[0], a[1])), levels));
    }
#endif
    );
}

void rast_fill_texture_blend_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? rast::persp::texture_blend32_wide(t1) : texture_blend_persp32_avx2(t1);
#endif
    persp_spans<2, uint32_t>(
        [&](uint32_t *p, const int32_t *a) { *p = rast::multiply(*p, t1[rast::texel(a[0], a[1])]); });
}

void rast_fill_texture_env_persp8() {
    const uint8_t *t1 = texture<uint8_t>(1), *t2 = texture<uint8_t>(2);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? rast::persp::texture_env8_wide(t1, t2) : texture_env_persp8_avx2(t1, t2);
#endif
    persp_spans<4, uint8_t>([&](uint8_t *p, const int32_t *a) {
        *p = uint8_t(t1[rast::texel(a[0], a[1])] + t2[rast::texel(a[2], a[3])]);
    });
}

void rast_fill_texture_env_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? rast::persp::texture_env32_wide(t1, t2) : texture_env_persp32_avx2(t1, t2);
#endif
    persp_spans<4, uint32_t>([&](uint32_t *p, const int32_t *a) {
        *p = rast::multiply(t1[rast::texel(a[0], a[1])], t2[rast::texel(a[2], a[3])]);
    });
}

void rast_fill_bump_env_persp8() {
    persp_bump_direction();
    const int32_t da = rast_grad.bump_a, dc = rast_grad.bump_c;
    const uint8_t *t1 = texture<uint8_t>(1), *t2 = texture<uint8_t>(2), *bump = texture<uint8_t>(3);
    persp_spans<4, uint8_t>([&](uint8_t *p, const int32_t *a) {
        const uint32_t e = rast::bump_texel(bump, a[0], a[1], a[2] >> 8, a[3] >> 8, da, dc);
        *p = uint8_t(t2[e] + t1[rast::texel(a[0], a[1])]);
    });
}

void rast_fill_bump_env_persp32() {
    persp_bump_direction();
    const int32_t da = rast_grad.bump_a, dc = rast_grad.bump_c;
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
    const uint8_t *bump = texture<uint8_t>(3);
    persp_spans<4, uint32_t>([&](uint32_t *p, const int32_t *a) {
        const uint32_t e = rast::bump_texel(bump, a[0], a[1], a[2] >> 8, a[3] >> 8, da, dc);
        *p = rast::multiply(t2[e], t1[rast::texel(a[0], a[1])]);
    });
}

// fill_persp_wide.cpp -- the AVX-512 paths of the perspective-correct fillers.
//
// The walk is the AVX2 paths' own (raster/persp_simd.h), compiled here for
// AVX-512. What the wider unit changes is the handling of a whole run of 16
// pixels at once: one compare gives the run's depth test as a mask, the
// passing depths and pixels are stored under that mask (which also keeps a
// run shorter than 16 from touching anything past it), and at 32 bits the
// run's pixels are shaded in one 64-byte vector. Every pixel and depth comes
// out exactly as on the other paths.
#include <cstdint>

#include "raster/persp.h"
#include "raster/simd.h"
#include "raster/span_avx2.h"

#if RAST_HAVE_AVX2
RAST_AVX512_BEGIN
#include "raster/persp_simd.h"

namespace {

// The depth test of a run of len columns (1..16): the passing depths stored,
// their bits returned. The columns past the run are masked off, and a masked
// load or store does not touch them.
inline uint32_t depth_test16(const float *z, float *zb, int32_t len) {
    const __mmask16 in = __mmask16((1u << len) - 1);
    const __m512 zv = _mm512_maskz_loadu_ps(in, z), old = _mm512_maskz_loadu_ps(in, zb);
    const __mmask16 pass = _mm512_mask_cmp_ps_mask(in, zv, old, _CMP_GT_OQ);
    _mm512_mask_storeu_ps(zb, pass, zv);
    return pass;
}

// A run's 16 pixels stored where the depth test passed.
inline void put16(uint32_t *p, uint32_t passed, __m512i pixels) {
    _mm512_mask_storeu_epi32(p, __mmask16(passed), pixels);
}
inline void put16(uint8_t *p, uint32_t passed, __m128i pixels) {
    _mm_mask_storeu_epi8(p, __mmask16(passed), pixels);
}

// persp_spans_simd with the test above; `colours(p, e)` gives a run's 16
// pixels from its ends e, a pixel32 a lane at 32 bits, the bytes of a 16-byte
// vector at 8 (p is read only where e.passed is set).
template <class P, int32_t N, int32_t T, class Colours>
void persp_spans_wide(Colours colours) {
    persp_spans_simd<P, N, T>(
        [](const float *z, float *zb, int32_t len) { return depth_test16(z, zb, len); },
        [colours](P *p, const run_ends &e, int32_t) {
        put16(p, e.passed, colours(p, e));
    });
}

// The texels of a pixel32 texture at 16 indices, pixel k in lane k.
inline __m512i texels16(const uint32_t *t, const uint16_t *i) {
    __m256i half[2];
    fetch16(t, i, half);
    return _mm512_inserti64x4(_mm512_castsi256_si512(half[0]), half[1], 1);
}

// ramp_pairs8 for all 16 pixels of the run.
inline __m512i ramp_pairs16(const run_ends &e, int32_t i) {
    const __m512i k = _mm512_set_epi16(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8,  //
                                       7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    return _mm512_sub_epi16(_mm512_set1_epi32(int32_t(e.left[i])),
                            _mm512_mullo_epi16(k, _mm512_set1_epi32(int32_t(e.step[i]))));
}

// scale_pairs8 for 16 pixels: bytes 0 and 2, and bytes 1 and 3, multiplied
// in place in 16-bit lanes, byte 3 by 256.
inline __m512i scale_pairs16(__m512i pixels, __m512i levels) {
    const __m512i low = _mm512_set1_epi32(0x00FF00FF);
    const __m512i l = _mm512_srli_epi16(levels, 8);
    const __m512i l_odd = _mm512_mask_blend_epi16(__mmask32(0xAAAAAAAA), l, _mm512_set1_epi32(0x01000000));
    const __m512i even = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_and_si512(pixels, low), l), 8);
    const __m512i odd = _mm512_mullo_epi16(_mm512_srli_epi16(pixels, 8), l_odd);
    return _mm512_or_si512(even, _mm512_andnot_si512(low, odd));
}

// multiply8 for 16 pixel pairs: bytes 0..2 multiplied, byte 3 from a.
inline __m512i multiply16(__m512i a, __m512i b) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i keep = _mm512_set1_epi64(int64_t(0x0100000000000000));
    const __mmask32 byte3 = 0x88888888;  // 16-bit lane 3 of every pixel pair
    const __m512i lo = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, a),
                                          _mm512_mask_blend_epi16(byte3, _mm512_unpacklo_epi8(b, zero), keep));
    const __m512i hi = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, a),
                                          _mm512_mask_blend_epi16(byte3, _mm512_unpackhi_epi8(b, zero), keep));
    return _mm512_packus_epi16(lo, hi);
}

}  // namespace

void rast::persp::texture32_wide(const uint32_t *t1) {
    persp_spans_wide<uint32_t, 2, 1>([=](uint32_t *, const run_ends &e) { return texels16(t1, e.texel[0]); });
}

void rast::persp::texture_gouraud32_wide(const uint32_t *t1) {
    persp_spans_wide<uint32_t, 3, 1>([=](uint32_t *, const run_ends &e) {
        return scale_pairs16(texels16(t1, e.texel[0]), ramp_pairs16(e, 2));
    });
}

void rast::persp::texture_blend32_wide(const uint32_t *t1) {
    persp_spans_wide<uint32_t, 2, 1>([=](uint32_t *p, const run_ends &e) {
        return multiply16(_mm512_maskz_loadu_epi32(__mmask16(e.passed), p), texels16(t1, e.texel[0]));
    });
}

void rast::persp::texture_env32_wide(const uint32_t *t1, const uint32_t *t2) {
    persp_spans_wide<uint32_t, 4, 2>([=](uint32_t *, const run_ends &e) {
        return multiply16(texels16(t1, e.texel[0]), texels16(t2, e.texel[1]));
    });
}

void rast::persp::texture8_wide(const uint8_t *t1) {
    persp_spans_wide<uint8_t, 2, 1>([=](uint8_t *, const run_ends &e) { return fetch16(t1, e.texel[0]); });
}

void rast::persp::texture_gouraud8_wide(const uint8_t *t1) {
    persp_spans_wide<uint8_t, 3, 1>([=](uint8_t *, const run_ends &e) {
        return _mm_add_epi8(fetch16(t1, e.texel[0]), high_bytes16(run_ramp(e, 2)));
    });
}

void rast::persp::texture_env8_wide(const uint8_t *t1, const uint8_t *t2) {
    persp_spans_wide<uint8_t, 4, 2>([=](uint8_t *, const run_ends &e) {
        return _mm_add_epi8(fetch16(t1, e.texel[0]), fetch16(t2, e.texel[1]));
    });
}

RAST_AVX512_END
#endif

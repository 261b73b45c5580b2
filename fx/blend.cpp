// blend.cpp -- cross-fade and weighted add.
//
// The definition is two 256-entry tables per call and two lookups per byte.
// Where the weights keep every product within 16 bits (the ranges the script
// uses), the SSE2 path computes the very same truncated quotients directly,
// sixteen bytes at a time; anything else takes the table path.
#include "fx/blend.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// i * w / 255 for i = 0..255, by accumulation (no multiply per entry);
// truncating toward zero like the signed division it stands for.
inline int32_t div255_trunc(int32_t v) { return v / 255; }

#ifdef __SSE2__
// floor(v / 255) for any 16-bit v: (v * 0x8081) >> 23.
inline __m128i div255_u16(__m128i v) {
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(int16_t(0x8081))), 7);
}

// Bytes of x times w (0..257), divided by 255 and packed back to bytes with
// saturation at 255.
inline __m128i scale_bytes(__m128i x, __m128i w) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = div255_u16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), w));
    __m128i hi = div255_u16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), w));
    return _mm_packus_epi16(lo, hi);
}
#endif

}  // namespace

void fx_crossfade(const pixel32 *a, const pixel32 *b, pixel32 *dst, int32_t count, int32_t alpha) {
    const uint8_t *pa = reinterpret_cast<const uint8_t *>(a);
    const uint8_t *pb = reinterpret_cast<const uint8_t *>(b);
    uint8_t *pd = reinterpret_cast<uint8_t *>(dst);
    int32_t n = count * 4, j = 0;
#ifdef __SSE2__
    if (alpha >= 0 && alpha <= 255) {
        // Both quotients are at most 255 and their sum too: no wrap to model.
        const __m128i wa = _mm_set1_epi16(int16_t(255 - alpha));
        const __m128i wb = _mm_set1_epi16(int16_t(alpha));
        for (; j + 16 <= n; j += 16) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pa + j));
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pb + j));
            __m128i s = _mm_add_epi8(scale_bytes(x, wa), scale_bytes(y, wb));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pd + j), s);
        }
    }
#endif
    if (j == n) return;
    uint8_t ta[256], tb[256];
    for (int32_t i = 0, va = 0, vb = 0; i < 256; i++, va += 255 - alpha, vb += alpha) {
        ta[i] = uint8_t(div255_trunc(va));
        tb[i] = uint8_t(div255_trunc(vb));
    }
    for (; j < n; j++) pd[j] = uint8_t(ta[pa[j]] + tb[pb[j]]);
}

void fx_weighted_add(const pixel32 *a, const pixel32 *b, pixel32 *dst, int32_t count,
                     int32_t weight_a, int32_t weight_b) {
    const uint8_t *pa = reinterpret_cast<const uint8_t *>(a);
    const uint8_t *pb = reinterpret_cast<const uint8_t *>(b);
    uint8_t *pd = reinterpret_cast<uint8_t *>(dst);
    int32_t n = count * 4, j = 0;
#ifdef __SSE2__
    if (weight_a >= 0 && weight_a <= 257 && weight_b >= 0 && weight_b <= 257) {
        // 255 * 257 still fits 16 bits; packing saturates each quotient at 255
        // and the saturating add does the final clamp.
        const __m128i wa = _mm_set1_epi16(int16_t(weight_a));
        const __m128i wb = _mm_set1_epi16(int16_t(weight_b));
        for (; j + 16 <= n; j += 16) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pa + j));
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pb + j));
            __m128i s = _mm_adds_epu8(scale_bytes(x, wa), scale_bytes(y, wb));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pd + j), s);
        }
    }
#endif
    if (j == n) return;
    int32_t ta[256], tb[256];
    for (int32_t i = 0, va = 0, vb = 0; i < 256; i++, va += weight_a, vb += weight_b) {
        int32_t qa = div255_trunc(va), qb = div255_trunc(vb);
        ta[i] = qa > 255 ? 255 : qa;
        tb[i] = qb > 255 ? 255 : qb;
    }
    for (; j < n; j++) {
        int32_t s = ta[pa[j]] + tb[pb[j]];
        pd[j] = uint8_t(s > 255 ? 255 : s);
    }
}

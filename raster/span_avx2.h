// span_avx2.h -- the AVX2 counterparts of span.h's eight-pixel helpers. Only
// for code that the processor check has let through (raster/simd.h).
#pragma once

#include "raster/simd.h"
#include "raster/span.h"

#if RAST_HAVE_AVX2
RAST_AVX2_BEGIN
namespace rast::avx2 {

// rast::each_span for the code of this region: defined here, so that `draw`
// is inlined into the walk (see rast::each_span).
template <class Draw>
inline void each_span(int32_t margin, Draw draw) {
    for (int32_t r = rast::span_bottom() - 1, top = rast::span_top(); r >= top; r--) {
        rast::span s;
        if (rast::row_span(r, margin, &s)) draw(s);
    }
}

// Eight consecutive pixels from the left in 32-bit lanes: left - 0..7 * step,
// wrapping as the one-at-a-time walk does.
struct ramp8 {
    __m256i value, step8;
    ramp8(int32_t left_value, int32_t step)
        : value(_mm256_sub_epi32(_mm256_set1_epi32(left_value),
                                 _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step)))),
          step8(_mm256_set1_epi32(rast_mul(step, 8))) {}
    void next() { value = _mm256_sub_epi32(value, step8); }
};

// Texel indices of eight 8.8 coordinate pairs in 32-bit lanes.
inline __m256i texel8(__m256i u, __m256i v) {
    return _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi32(0xFF00)),
                           _mm256_and_si256(_mm256_srli_epi32(u, 8), _mm256_set1_epi32(0xFF)));
}

// The texels of a 256x256 pixel32 texture at eight indices. Each texel is
// loaded into every lane and blended into its own: a broadcast from memory is
// a plain load here, where inserting lane by lane would keep the shuffle
// units busy, and the hardware gather is slower than either.
inline __m256i fetch8(const uint32_t *t, __m256i index) {
    const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
    const uint64_t q0 = uint64_t(_mm_cvtsi128_si64(lo)), q1 = uint64_t(_mm_extract_epi64(lo, 1));
    const uint64_t q2 = uint64_t(_mm_cvtsi128_si64(hi)), q3 = uint64_t(_mm_extract_epi64(hi, 1));
    __m256i x = _mm256_set1_epi32(int32_t(t[uint32_t(q0)]));
    x = _mm256_blend_epi32(x, _mm256_set1_epi32(int32_t(t[q0 >> 32])), 0x02);
    x = _mm256_blend_epi32(x, _mm256_set1_epi32(int32_t(t[uint32_t(q1)])), 0x04);
    x = _mm256_blend_epi32(x, _mm256_set1_epi32(int32_t(t[q1 >> 32])), 0x08);
    x = _mm256_blend_epi32(x, _mm256_set1_epi32(int32_t(t[uint32_t(q2)])), 0x10);
    x = _mm256_blend_epi32(x, _mm256_set1_epi32(int32_t(t[q2 >> 32])), 0x20);
    x = _mm256_blend_epi32(x, _mm256_set1_epi32(int32_t(t[uint32_t(q3)])), 0x40);
    return _mm256_blend_epi32(x, _mm256_set1_epi32(int32_t(t[q3 >> 32])), 0x80);
}

// Bytes 0..2 of eight pixels scaled by their levels (bits 8..15 of each lane,
// as `scale` takes them), byte 3 kept: (byte * level) >> 8, which is what
// rast_mul_table holds. Each byte goes to the high half of a 16-bit lane, so
// the high half of its product with the level is the table's entry; byte 3
// is multiplied by 256 and comes back unchanged.
inline __m256i scale8(__m256i pixels, __m256i levels) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_set1_epi64x(int64_t(0x0100000000000000));
    constexpr char Z = char(0x80);
    const __m256i pick_lo = _mm256_setr_epi8(1, Z, 1, Z, 1, Z, Z, Z, 5, Z, 5, Z, 5, Z, Z, Z,  //
                                             1, Z, 1, Z, 1, Z, Z, Z, 5, Z, 5, Z, 5, Z, Z, Z);
    const __m256i pick_hi = _mm256_setr_epi8(9, Z, 9, Z, 9, Z, Z, Z, 13, Z, 13, Z, 13, Z, Z, Z,  //
                                             9, Z, 9, Z, 9, Z, Z, Z, 13, Z, 13, Z, 13, Z, Z, Z);
    const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, pixels),
                                          _mm256_or_si256(_mm256_shuffle_epi8(levels, pick_lo), keep));
    const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, pixels),
                                          _mm256_or_si256(_mm256_shuffle_epi8(levels, pick_hi), keep));
    return _mm256_packus_epi16(lo, hi);
}

// Bytes 0..2 of eight pixel pairs multiplied, byte 3 from `a`, as `multiply`:
// a's bytes in the high halves of 16-bit lanes, b's in the low halves with
// 256 in place of byte 3.
inline __m256i multiply8(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_set1_epi64x(int64_t(0x0100000000000000));
    const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, a),
                                          _mm256_blend_epi16(_mm256_unpacklo_epi8(b, zero), keep, 0x88));
    const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, a),
                                          _mm256_blend_epi16(_mm256_unpackhi_epi8(b, zero), keep, 0x88));
    return _mm256_packus_epi16(lo, hi);
}

// Environment texel indices of eight packed pairs (the high halves).
inline __m256i env_texel8(__m256i u, __m256i v) {
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 16), _mm256_set1_epi32(0xFF00)),
                           _mm256_srli_epi32(u, 24));
}

// Lane k set (all ones) for k < n.
inline __m256i first_lanes(int32_t n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
// The first n (0..8) of eight pixels stored; the others left untouched.
inline void store_first(uint32_t *p, __m256i v, int32_t n) {
    _mm256_maskstore_epi32(reinterpret_cast<int *>(p), first_lanes(n), v);
}

inline void store8(uint32_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
inline __m256i load8(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

// Eight pixels of packed pairs at a time along every span, 32-bit lanes:
// `eight(u, v)` gives the eight pixels for the lanes' packed coordinates, of
// which a span's last step stores only those inside it. `eight` is copied
// into the span's own frame: its captures then stay in registers across the
// vector stores, which may alias anything.
template <class Eight>
inline void packed_spans8(const rast::packed_steps &d, const Eight &eight) {
    each_span(0, [&d, eight](const rast::span &s) {
        const Eight draw = eight;
        uint32_t *p = rast::out_row<uint32_t>(s.row) + s.xl;
        const int32_t n = s.count();
        ramp8 u(s.at_left(rast::packed_start(s.right, 1, 3), d.du), d.du);
        ramp8 v(s.at_left(rast::packed_start(s.right, 2, 4), d.dv), d.dv);
        for (int32_t j = 0; j < n; j += 8, u.next(), v.next()) {
            const __m256i px = draw(u.value, v.value);  // one call, so that it is inlined
            if (n - j >= 8)
                store8(p + j, px);
            else
                store_first(p + j, px, n - j);
        }
    });
}

}  // namespace rast::avx2
RAST_AVX2_END
#endif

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
// the span twice. The first pass works out every run's ends, its texel
// indices and its depth test; the second draws the runs that passed, 16
// pixels a step, their values as 16-bit ramps and the texels loaded one by
// one. Between two runs nothing waits on the other: the divisions of one
// overlap the texel loads of the next.
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "raster/fill_z.h"
#include "raster/span.h"
#include "raster/span_avx2.h"

namespace {

constexpr int32_t RUN = 16;  // pixels between two divisions

template <class P>
P *out_row(int32_t r) {
    return static_cast<P *>(r3d_state.output) + size_t(r) * size_t(r3d_state.clip_width);
}

template <class P>
const P *texture(int32_t slot) {
    return reinterpret_cast<const P *>(r3d_state.slot[slot - 1]);
}

#ifdef __SSE2__
// rast_trunc of four floats: toward zero, saturating, NaN to 0.
inline __m128i trunc4(__m128 f) {
    const __m128i t = _mm_cvttps_epi32(f);  // 0x80000000 when out of range or NaN
    const __m128i big = _mm_castps_si128(_mm_cmpge_ps(f, _mm_set1_ps(2147483648.0f)));
    return _mm_andnot_si128(_mm_castps_si128(_mm_cmpunord_ps(f, f)), _mm_xor_si128(t, big));
}
#endif

// Whether a span's row is in front of the eye at both ends.
inline bool in_front(const rast::span &s, int32_t dpos) {
    const float ld = rast_word_float(s.left[dpos]), rd = rast_word_float(s.right[dpos]);
    return std::min(ld, rd) > 0.0f;  // not behind the eye (nor a NaN)
}

// The walk of one span with N attributes (row positions 1..N, d' at N + 1):
// the quotients, d' of a piece of the span worked out ahead (into the
// caller's zs, kept apart so that the walk itself can live in registers),
// and the 8.8 values and increments of the current run.
template <int32_t N>
struct persp_walk {
    static_assert(N + 2 <= RAST_EDGE_WORDS && N <= 4);
    static constexpr int32_t dpos = N + 1;

    float d, dstep;
#ifdef __SSE2__
    // The quotients side by side: one division and one truncation for all
    // of them at each run end, lane by lane the scalar operations.
    __m128 qv, qstepv;
    __m128i nextv;
    __m128i av, incv;  // the current run's values at its right end, steps to the left
#else
    float q[N], qstep[N];
    int32_t next[N];  // exact values at the start of the next run
    int32_t a[N], inc[N];
#endif
    // d' of columns lo .. lo + DEPTH_CHUNK - 1 in zs[column - lo], worked
    // out a piece at a time from the right; runs never straddle pieces.
    int32_t lo;
    float *zs;

    persp_walk() = default;  // filled in by assignment
    persp_walk(const rast::span &s, float *depths) : lo(s.xr), zs(depths) {
        const float width = float(int64_t(s.right[0]) - int64_t(s.left[0]));
        const float frac = float(s.right[0] & 0xFFFF);
        // A quotient at the integer column xr (moved on to column W by a
        // right clip) and its step per pixel towards the left.
        auto start = [&](int32_t pos, float *step) {
            const float r = rast_word_float(s.right[pos]);
            *step = (rast_word_float(s.left[pos]) - r) * 65536.0f / width;
            float q = r + *step * frac / 65536.0f;
            if (s.skip) q = q + *step * float(s.skip);
            return q;
        };
        d = start(dpos, &dstep);
#ifdef __SSE2__
        // The quotients the same way side by side, straight from words 1..4
        // of the rows (lanes past N cleared).
        const __m128 used = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(N), _mm_setr_epi32(0, 1, 2, 3)));
        auto words = [&](const int32_t *row) {
            return _mm_and_ps(used, _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 1))));
        };
        const __m128 r = words(s.right);
        const __m128 step =
            _mm_div_ps(_mm_mul_ps(_mm_sub_ps(words(s.left), r), _mm_set1_ps(65536.0f)), _mm_set1_ps(width));
        qv = _mm_add_ps(r, _mm_div_ps(_mm_mul_ps(step, _mm_set1_ps(frac)), _mm_set1_ps(65536.0f)));
        if (s.skip) qv = _mm_add_ps(qv, _mm_mul_ps(step, _mm_set1_ps(float(s.skip))));
        qstepv = _mm_mul_ps(step, _mm_set1_ps(float(RUN)));
        nextv = trunc4(_mm_div_ps(qv, _mm_set1_ps(d)));
        av = incv = _mm_setzero_si128();  // set by the first run
#else
        for (int32_t i = 0; i < N; i++) {
            q[i] = start(i + 1, &qstep[i]);
            qstep[i] *= float(RUN);
            next[i] = rast_trunc(q[i] / d);
        }
#endif
    }

    // The run whose right end is column x (the next one to the left of the
    // last): its d' worked out, a and inc set, the quotients moved on.
    void run(const rast::span &s, int32_t x) {
        piece(s, x);
        next_run(x);
    }

    // d' of the piece that holds column x, worked out when x has left the
    // last one.
    void piece(const rast::span &s, int32_t x) {
        if (x < lo) {
            const int32_t hi = lo;
            lo = std::max(s.xl, hi - rast::DEPTH_CHUNK);
            d = rast::depth_chain(d, dstep, hi - lo, zs);
        }
    }

    // The run whose right end is column x of the current piece.
    void next_run(int32_t x) { next_run_from(zs[x - lo]); }

    // The same from the d' of the run's right end.
    void next_run_from(float right_d) {
        const float end_d = right_d + float(RUN) * dstep;
#ifdef __SSE2__
        av = nextv;
        qv = _mm_add_ps(qv, qstepv);
        nextv = trunc4(_mm_div_ps(qv, _mm_set1_ps(end_d)));
        incv = _mm_srai_epi32(_mm_sub_epi32(nextv, av), 4);
#else
        for (int32_t i = 0; i < N; i++) {
            a[i] = next[i];
            q[i] += qstep[i];
            next[i] = rast_trunc(q[i] / end_d);
            inc[i] = rast_sub(next[i], a[i]) >> 4;
        }
#endif
    }

    // The current run's values and increments one by one.
    void values(int32_t *a_out, int32_t *inc_out) const {
#ifdef __SSE2__
        alignas(16) int32_t a4[4], inc4[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(a4), av);
        _mm_store_si128(reinterpret_cast<__m128i *>(inc4), incv);
#else
        const int32_t *a4 = a, *inc4 = inc;
#endif
        for (int32_t i = 0; i < N; i++) a_out[i] = a4[i], inc_out[i] = inc4[i];
    }

    // d' of column c of the current piece.
    const float *depth(int32_t c) const { return zs + (c - lo); }
};

// Every span of the polygon with N attributes; `pixel(p, a)` draws one pixel
// from the 8.8 values a[0..N-1]. With SSE2, `four(p, m, bits, a)` draws four
// pixels from the left (32 bits only) under the depth test's mask m and its
// bits, a[i] holding the four pixels' values of attribute i; without it,
// takes nullptr_t.
template <int32_t N, class P, class Pixel, class Four = std::nullptr_t>
void persp_spans(Pixel pixel, Four four = nullptr) {
    rast::each_span(0, [&](const rast::span &s) {
        if (!in_front(s, N + 1)) return;
        alignas(16) float zs[rast::DEPTH_CHUNK];
        persp_walk<N> w(s, zs);
        float *zb = r3d_state.zbuffer + size_t(s.row) * size_t(r3d_state.clip_width);
        P *p = out_row<P>(s.row);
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
namespace {

using namespace rast::avx2;

// Texel indices (v & 0xFF00) | ((u >> 8) & 0xFF) of 16 pixels, 16-bit lanes.
inline __m256i texel16(__m256i u, __m256i v) {
    return _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi16(int16_t(0xFF00))), _mm256_srli_epi16(u, 8));
}

// A run of 16 pixels needs only bits 8..15 of its 8.8 values (a texel index,
// a shade level), and the low half of a wrapped 32-bit sum is the wrapped
// 16-bit sum of the low halves: the run is worked in 16-bit lanes. Its
// values at the left end and its steps are kept as 32-bit words holding the
// 16-bit value twice, so that a lane pattern is one broadcast load away.
// Column c + k (c the run's left end) has left - k * step. The texel
// indices of the run's pixels are worked out with its ends, well before the
// texels are loaded: a load of an index straight after the vector store that
// wrote it waits for the store.
struct run_ends {
    uint32_t left[4], step[4];  // attribute i in element i
    alignas(32) uint16_t texel[2][16];  // from attributes 0, 1 and from 2, 3
    uint32_t passed;  // bit k set: column c + k passed the depth test
};

// The lanes of half h (columns 8h .. 8h + 7) whose bits are set in passed,
// as a mask of all-ones lanes.
inline __m256i passed_lanes(uint32_t passed, int h) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int32_t(passed >> (8 * h))), bit), bit);
}

// The ends of a run of len pixels whose right end has the values a and steps
// inc (32-bit lanes, one attribute each): left = a + (len - 1) * inc.
inline void set_run_ends(run_ends *e, __m128i a, __m128i inc, int32_t len) {
    const __m128i left = _mm_add_epi16(a, _mm_mullo_epi16(inc, _mm_set1_epi16(int16_t(len - 1))));
    const __m128i twice = _mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    _mm_store_si128(reinterpret_cast<__m128i *>(e->left), _mm_shuffle_epi8(left, twice));
    _mm_store_si128(reinterpret_cast<__m128i *>(e->step), _mm_shuffle_epi8(inc, twice));
}

// rast_trunc of eight floats, as trunc4.
inline __m256i trunc8(__m256 f) {
    const __m256i t = _mm256_cvttps_epi32(f);
    const __m256i big = _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ));
    return _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(f, f, _CMP_UNORD_Q)), _mm256_xor_si256(t, big));
}

// Two whole runs of the walk at once, their ends in e[0] and e[1]: d0 and d1
// are d' at their right ends. Lane for lane the operations of two calls of
// next_run_from and set_run_ends, the two runs side by side in the halves of
// a vector.
template <int32_t N>
inline void whole_run_pair(persp_walk<N> *w, float d0, float d1, run_ends *e) {
    const __m128 q0 = _mm_add_ps(w->qv, w->qstepv), q1 = _mm_add_ps(q0, w->qstepv);
    const __m128 sixteen = _mm_set1_ps(float(RUN) * w->dstep);
    const __m256 d = _mm256_setr_m128(_mm_add_ps(_mm_set1_ps(d0), sixteen), _mm_add_ps(_mm_set1_ps(d1), sixteen));
    const __m256i next = trunc8(_mm256_div_ps(_mm256_setr_m128(q0, q1), d));
    const __m256i a = _mm256_setr_m128i(w->nextv, _mm256_castsi256_si128(next));
    const __m256i inc = _mm256_srai_epi32(_mm256_sub_epi32(next, a), 4);
    const __m256i left = _mm256_add_epi16(a, _mm256_mullo_epi16(inc, _mm256_set1_epi16(RUN - 1)));
    const __m256i twice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                                           0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i l2 = _mm256_shuffle_epi8(left, twice), s2 = _mm256_shuffle_epi8(inc, twice);
    _mm_store_si128(reinterpret_cast<__m128i *>(e[0].left), _mm256_castsi256_si128(l2));
    _mm_store_si128(reinterpret_cast<__m128i *>(e[1].left), _mm256_extracti128_si256(l2, 1));
    _mm_store_si128(reinterpret_cast<__m128i *>(e[0].step), _mm256_castsi256_si128(s2));
    _mm_store_si128(reinterpret_cast<__m128i *>(e[1].step), _mm256_extracti128_si256(s2, 1));
    w->qv = q1;
    w->nextv = _mm256_extracti128_si256(next, 1);
}

// Attribute i of the run's 16 pixels, lane k for column c + k.
inline __m256i ramp16(const run_ends &e, int32_t i) {
    const __m256i k = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm256_sub_epi16(_mm256_set1_epi32(int32_t(e.left[i])),
                            _mm256_mullo_epi16(k, _mm256_set1_epi32(int32_t(e.step[i]))));
}

// Attribute i of pixels 8h .. 8h + 7, in both halves of a 32-bit lane each.
inline __m256i ramp_pairs8(const run_ends &e, int32_t i, int h) {
    const __m256i k = _mm256_add_epi16(_mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7),
                                       _mm256_set1_epi16(int16_t(8 * h)));
    return _mm256_sub_epi16(_mm256_set1_epi32(int32_t(e.left[i])),
                            _mm256_mullo_epi16(k, _mm256_set1_epi32(int32_t(e.step[i]))));
}

// Bytes 0..2 of eight pixels scaled by the levels in bits 8..15 of both
// 16-bit halves of their lanes (as ramp_pairs8 gives them), byte 3 kept:
// (byte * level) >> 8 for every byte, as the multiplication table holds it.
// Bytes 0 and 2 and bytes 1 and 3 are multiplied in place in 16-bit lanes,
// byte 3 by 256; no byte leaves its lane, so no shuffles are needed.
inline __m256i scale_pairs8(__m256i pixels, __m256i levels) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i l = _mm256_srli_epi16(levels, 8);
    const __m256i l_odd = _mm256_or_si256(_mm256_and_si256(l, _mm256_set1_epi32(0xFFFF)), _mm256_set1_epi32(0x01000000));
    const __m256i even = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(pixels, low), l), 8);
    const __m256i odd = _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), l_odd);
    return _mm256_or_si256(even, _mm256_andnot_si256(low, odd));
}

// The texels of a pixel32 texture at 16 indices: pixels 0..7 in out[0],
// 8..15 in out[1]. Each texel is loaded straight into every lane and blended
// into its own lane: measured faster here than both the hardware gather and
// inserting the texels lane by lane.
inline void fetch16(const uint32_t *t, const uint16_t *i, __m256i *out) {
    const float *f = reinterpret_cast<const float *>(t);
#pragma GCC unroll 2
    for (int h = 0; h < 2; h++) {
        const uint16_t *j = i + 8 * h;
        __m256 x = _mm256_broadcast_ss(f + j[0]);
        x = _mm256_blend_ps(x, _mm256_broadcast_ss(f + j[1]), 0x02);
        x = _mm256_blend_ps(x, _mm256_broadcast_ss(f + j[2]), 0x04);
        x = _mm256_blend_ps(x, _mm256_broadcast_ss(f + j[3]), 0x08);
        x = _mm256_blend_ps(x, _mm256_broadcast_ss(f + j[4]), 0x10);
        x = _mm256_blend_ps(x, _mm256_broadcast_ss(f + j[5]), 0x20);
        x = _mm256_blend_ps(x, _mm256_broadcast_ss(f + j[6]), 0x40);
        x = _mm256_blend_ps(x, _mm256_broadcast_ss(f + j[7]), 0x80);
        out[h] = _mm256_castps_si256(x);
    }
}

// The texels of a byte texture at 16 indices, as the 16 bytes of a vector.
// Two chains of byte inserts, joined at the end, so that each is half as long.
inline __m128i fetch16(const uint8_t *t, const uint16_t *i) {
    __m128i lo = _mm_cvtsi32_si128(t[i[0]]), hi = _mm_cvtsi32_si128(t[i[8]]);
    lo = _mm_insert_epi8(lo, t[i[1]], 1), hi = _mm_insert_epi8(hi, t[i[9]], 1);
    lo = _mm_insert_epi8(lo, t[i[2]], 2), hi = _mm_insert_epi8(hi, t[i[10]], 2);
    lo = _mm_insert_epi8(lo, t[i[3]], 3), hi = _mm_insert_epi8(hi, t[i[11]], 3);
    lo = _mm_insert_epi8(lo, t[i[4]], 4), hi = _mm_insert_epi8(hi, t[i[12]], 4);
    lo = _mm_insert_epi8(lo, t[i[5]], 5), hi = _mm_insert_epi8(hi, t[i[13]], 5);
    lo = _mm_insert_epi8(lo, t[i[6]], 6), hi = _mm_insert_epi8(hi, t[i[14]], 6);
    lo = _mm_insert_epi8(lo, t[i[7]], 7), hi = _mm_insert_epi8(hi, t[i[15]], 7);
    return _mm_unpacklo_epi64(lo, hi);
}

// The high bytes of 16 16-bit lanes (a level or an index each), in order.
inline __m128i high_bytes16(__m256i v) {
    v = _mm256_srli_epi16(v, 8);
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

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

// persp_spans a run at a time: the depth test of eight columns at once,
// the texel indices of T textures set in each run's ends (from attributes 0
// and 1, then 2 and 3), and `colours(p, e, out)` the run's 16 pixels from
// its ends e, for pixel32 in out[0..1], for 8-bit output as the low 16 bytes
// of out[0] (pixels that failed the test, clear in e.passed, are not stored,
// and p is read only under the others).
template <class P, int32_t N, int32_t T, class Colours>
void persp_spans_avx2(Colours colours) {
    alignas(32) float zs[rast::DEPTH_CHUNK];
    auto span = [&](const rast::span &s, persp_walk<N> w) {
        // A copy whose texture pointers stay in registers: the masked stores
        // below may alias anything whose address is known elsewhere.
        const Colours draw = colours;
        float *const zb = r3d_state.zbuffer + size_t(s.row) * size_t(r3d_state.clip_width);
        P *const p = out_row<P>(s.row);
        // Piece by piece, in two passes. The first works out the run ends of
        // the whole piece and tests its depths: a short loop whose walk stays
        // in registers, the divisions of successive runs overlapping. The
        // second draws the runs that passed from what the first left, with
        // no chain of dependent operations from one run to the next.
        alignas(32) run_ends ends[rast::DEPTH_CHUNK / RUN + 1];
        // The ends and depth test of the run of len pixels from column c.
        auto first_pass = [&](run_ends &e, int32_t c, int32_t len) {
            for (int32_t t = 0; t < T; t++)
                _mm256_store_si256(reinterpret_cast<__m256i *>(e.texel[t]),
                                   texel16(ramp16(e, 2 * t), ramp16(e, 2 * t + 1)));
            const float *z = w.depth(c);
            if (len == RUN) {
                uint32_t passed = 0;
                for (int h = 0; h < 2; h++) {
                    const __m256 zv = _mm256_loadu_ps(z + 8 * h), old = _mm256_loadu_ps(zb + c + 8 * h);
                    const __m256 pass = _mm256_cmp_ps(zv, old, _CMP_GT_OQ);
                    passed |= uint32_t(_mm256_movemask_ps(pass)) << (8 * h);
                    _mm256_storeu_ps(zb + c + 8 * h, _mm256_blendv_ps(old, zv, pass));
                }
                e.passed = passed;
                return;
            }
            // The span's last, shorter run: the lanes past it may lie past
            // the row, so nothing there is read or written.
            e.passed = 0;
            for (int h = 0; h < 2; h++) {
                const __m256i in = first_lanes(len - 8 * h);
                const __m256 zv = _mm256_maskload_ps(z + 8 * h, in);
                const __m256 old = _mm256_maskload_ps(zb + c + 8 * h, in);
                const __m256 pass = _mm256_and_ps(_mm256_cmp_ps(zv, old, _CMP_GT_OQ), _mm256_castsi256_ps(in));
                const int32_t bits = _mm256_movemask_ps(pass);
                e.passed |= uint32_t(bits) << (8 * h);
                if (bits) _mm256_maskstore_ps(zb + c + 8 * h, _mm256_castps_si256(pass), zv);
            }
        };
        auto second_pass = [&](const run_ends &e, int32_t c, int32_t len) {
            if (!e.passed) return;
            __m256i out[2];
            draw(p + c, e, out);
            put16(p + c, e.passed, out, len);
        };
        for (int32_t x = s.xr - 1, left = s.count(); left > 0;) {
            w.piece(s, x);
            // Whole runs from the right, then the span's shorter last one if
            // it ends in this piece.
            const int32_t cols = std::min(left, x - w.lo + 1), whole = cols / RUN, rest = cols % RUN;
            int32_t j = 0;
            for (; j + 2 <= whole; j += 2) {
                const int32_t c = x - RUN * j - (RUN - 1);
                whole_run_pair(&w, *w.depth(c + RUN - 1), *w.depth(c - 1), &ends[j]);
                first_pass(ends[j], c, RUN);
                first_pass(ends[j + 1], c - RUN, RUN);
            }
            if (j < whole) {
                const int32_t c = x - RUN * j - (RUN - 1);
                w.next_run_from(*w.depth(c + RUN - 1));
                set_run_ends(&ends[j], w.av, w.incv, RUN);
                first_pass(ends[j], c, RUN);
            }
            if (rest) {
                w.next_run(x - RUN * whole);
                set_run_ends(&ends[whole], w.av, w.incv, rest);
                first_pass(ends[whole], x - RUN * whole - rest + 1, rest);
            }
            for (int32_t k = 0; k < whole; k++) second_pass(ends[k], x - RUN * k - (RUN - 1), RUN);
            if (rest) second_pass(ends[whole], x - RUN * whole - rest + 1, rest);
            x -= cols;
            left -= cols;
        }
    };
    // The set-up of a span is a chain of dependent divisions; that of a batch
    // of spans is worked out first, where the chains of different rows
    // overlap, and the batch is drawn after.
    constexpr int32_t BATCH = 8;
    struct queued {
        rast::span s;
        persp_walk<N> w;
    };
    queued q[BATCH];
    int32_t n = 0;
    rast::each_span(0, [&](const rast::span &s) {
        if (!in_front(s, N + 1)) return;
        q[n].s = s;
        q[n].w = persp_walk<N>(s, zs);
        if (++n < BATCH) return;
        for (int32_t i = 0; i < BATCH; i++) span(q[i].s, q[i].w);
        n = 0;
    });
    for (int32_t i = 0; i < n; i++) span(q[i].s, q[i].w);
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
        out[0] = _mm256_castsi128_si256(_mm_add_epi8(texels, high_bytes16(ramp16(e, 2))));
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
    if (rast_avx2) return texture_persp8_avx2(t1);
#endif
    persp_spans<2, uint8_t>([&](uint8_t *p, const int32_t *a) { *p = t1[rast::texel(a[0], a[1])]; });
}

void rast_fill_texture_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
#if RAST_HAVE_AVX2
    if (rast_avx2) return texture_persp32_avx2(t1);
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
    if (rast_avx2) return texture_gouraud_persp8_avx2(t1);
#endif
    persp_spans<3, uint8_t>(
        [&](uint8_t *p, const int32_t *a) { *p = uint8_t(t1[rast::texel(a[0], a[1])] + (a[2] >> 8)); });
}

void rast_fill_texture_gouraud_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
#if RAST_HAVE_AVX2
    if (rast_avx2) return texture_gouraud_persp32_avx2(t1);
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
    if (rast_avx2) return texture_blend_persp32_avx2(t1);
#endif
    persp_spans<2, uint32_t>(
        [&](uint32_t *p, const int32_t *a) { *p = rast::multiply(*p, t1[rast::texel(a[0], a[1])]); });
}

void rast_fill_texture_env_persp8() {
    const uint8_t *t1 = texture<uint8_t>(1), *t2 = texture<uint8_t>(2);
#if RAST_HAVE_AVX2
    if (rast_avx2) return texture_env_persp8_avx2(t1, t2);
#endif
    persp_spans<4, uint8_t>([&](uint8_t *p, const int32_t *a) {
        *p = uint8_t(t1[rast::texel(a[0], a[1])] + t2[rast::texel(a[2], a[3])]);
    });
}

void rast_fill_texture_env_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
#if RAST_HAVE_AVX2
    if (rast_avx2) return texture_env_persp32_avx2(t1, t2);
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

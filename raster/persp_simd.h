// persp_simd.h -- the vector walk of the perspective-correct fillers, shared
// by their AVX2 and their AVX-512 paths.
//
// Include it only inside a target region (RAST_AVX2_BEGIN or the AVX-512
// one), after every other header: its functions are then compiled for that
// region's instructions, each source getting its own copy (the anonymous
// namespace keeps the copies apart). The source supplies the depth test and
// the drawing of a run; see persp_spans_simd. The source includes
// raster/persp.h and raster/span_avx2.h before the region: included inside
// it, their inline functions would be compiled for the wider instructions
// too, and one such copy may end up serving every caller.
#pragma once

namespace {

using namespace rast::avx2;
using namespace rast::persp;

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
inline __m256i run_ramp(const run_ends &e, int32_t i) {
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

// Every span a run at a time, as persp_spans draws it. The first pass sets
// the texel indices of T textures in each run's ends (from attributes 0 and
// 1, then 2 and 3) and takes `test(z, zb, len)`, the depth test of the run's
// len columns (d' from z, the z-buffer from zb), which stores the passing
// depths and returns their bits (bit k for column k). The second pass calls
// `draw(p, e, len)` for each run where some column passed: it draws the
// passing pixels from p on from the run's ends e, and leaves the others and
// everything past the run alone.
template <class P, int32_t N, int32_t T, class Test, class Draw>
void persp_spans_simd(Test test, Draw draw_run) {
    alignas(32) float zs[rast::DEPTH_CHUNK];
    auto span = [&](const rast::span &s, persp_walk<N> w) {
        // A copy whose texture pointers stay in registers: the masked stores
        // below may alias anything whose address is known elsewhere.
        const Draw draw = draw_run;
        float *const zb = r3d_state.zbuffer + size_t(s.row) * size_t(r3d_state.clip_width);
        P *const p = rast::out_row<P>(s.row);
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
                                   texel16(run_ramp(e, 2 * t), run_ramp(e, 2 * t + 1)));
            e.passed = test(w.depth(c), zb + c, len);
        };
        auto second_pass = [&](const run_ends &e, int32_t c, int32_t len) {
            if (e.passed) draw(p + c, e, len);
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
    // (The rows are walked here, not through rast::each_span: see there.)
    for (int32_t r = rast::span_bottom() - 1, top = rast::span_top(); r >= top; r--) {
        rast::span &s = q[n].s;
        if (!rast::row_span(r, 0, &s) || !in_front(s, N + 1)) continue;
        q[n].w = persp_walk<N>(s, zs);
        if (++n < BATCH) continue;
        for (int32_t i = 0; i < BATCH; i++) span(q[i].s, q[i].w);
        n = 0;
    }
    for (int32_t i = 0; i < n; i++) span(q[i].s, q[i].w);
}

}  // namespace

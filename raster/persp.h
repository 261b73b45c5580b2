// persp.h -- what the perspective-correct fillers share between their plain
// source and their vector sources: the run length, the walk of a span's
// quotients from run end to run end, and the AVX-512 entry points.
#pragma once

#include <algorithm>
#include <cstdint>

#include "raster/fill_z.h"
#include "raster/span.h"

namespace rast::persp {

constexpr int32_t RUN = 16;  // pixels between two divisions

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
            float at = r + *step * frac / 65536.0f;
            if (s.skip) at = at + *step * float(s.skip);
            return at;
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

// The fillers' AVX-512 paths (raster/fill_persp_wide.cpp), taken where both
// rast_avx2 and rast_avx512 are set. Same bytes as every other path.
void texture32_wide(const uint32_t *t1);
void texture_gouraud32_wide(const uint32_t *t1);
void texture_blend32_wide(const uint32_t *t1);
void texture_env32_wide(const uint32_t *t1, const uint32_t *t2);
void texture8_wide(const uint8_t *t1);
void texture_gouraud8_wide(const uint8_t *t1);
void texture_env8_wide(const uint8_t *t1, const uint8_t *t2);

}  // namespace rast::persp

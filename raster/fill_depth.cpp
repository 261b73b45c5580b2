// fill_depth.cpp -- the depth-tested affine span fillers at 8 and 32 bits.
//
// They draw what their counterparts without a z-buffer draw (fill8.cpp,
// fill32.cpp), through the same span loop and increments, but only where the
// span's 256/depth beats the z-buffer. The depth value starts at the integer
// column xr (the right edge moved left by its fraction) and is stepped with
// one float addition per pixel, drawn or not, so a pixel that fails the test
// never shifts the values of the pixels after it. The integer values of the
// pixel k places left of the start are start + k * step, as k additions.
//
// The additions form one serial chain per span, too slow to run pixel by
// pixel; depth_chain works a piece of the span's depth values out ahead
// (bit for bit those of the chain), and the pixel loops then test and draw
// four columns at a time, eight with AVX2, or (the Gouraud and texture
// fillers) sixteen with AVX-512. The vector walks keep the longest stretch of
// a piece's values in registers instead of storing it.
#include <algorithm>
#include <cstdint>
#include <cmath>

#include "raster/fill_z.h"
#include "raster/span.h"
#include "raster/span_avx2.h"


namespace {

template <class P>
P *out_row(int32_t r) {
    return static_cast<P *>(r3d_state.output) + size_t(r) * size_t(r3d_state.clip_width);
}

float *depth_row(int32_t r) { return r3d_state.zbuffer + size_t(r) * size_t(r3d_state.clip_width); }

template <class P>
const P *texture(int32_t slot) {
    return reinterpret_cast<const P *>(r3d_state.slot[slot - 1]);
}

// The row position of 256/depth: the last of the attribute list.
int32_t depth_position() { return std::clamp(rast_attr_count - 1, 1, RAST_EDGE_WORDS - 1); }

// 256/depth along a span: the value for the pixel at xr-1 and the step per
// pixel towards the left.
struct depth_line {
    float z, step;
};

enum depth_form {
    exact_width,  // over the 16.16 width of the span
    pixel_count,  // over the whole pixels of the unclipped span
};

inline depth_line span_depth(const rast::span &s, depth_form form) {
    const int32_t pos = depth_position();
    const float l = rast_word_float(s.left[pos]), r = rast_word_float(s.right[pos]);
    const float step = form == exact_width
                           ? (l - r) * 65536.0f / float(int64_t(s.right[0]) - int64_t(s.left[0]))
                           : (l - r) / float(s.width);
    float z = r + step * float(s.right[0] & 0xFFFF) / 65536.0f;
    if (s.skip) z = z + step * float(s.skip);
    return {z, step};
}

// Hands the span to `chunk(lo, hi, zs)` in pieces of columns lo .. hi-1
// from the right, zs[x - lo] holding the depth value of column x.
template <class Chunk>
void depth_chunks(const rast::span &s, depth_line d, Chunk chunk) {
    alignas(16) float zs[rast::DEPTH_CHUNK];
    float z = d.z;
    for (int32_t hi = s.xr; hi > s.xl;) {
        const int32_t lo = std::max(s.xl, hi - rast::DEPTH_CHUNK);
        z = rast::depth_chain(z, d.step, hi - lo, zs);
        chunk(lo, hi, static_cast<const float *>(zs));
        hi = lo;
    }
}

// Walks the span; `pixel(x, k)` draws column x, k pixels left of the start,
// where the depth test passes. With `limit`, columns at or right of *limit
// are skipped whole (no test, no depth written).
template <bool limited = false, class Pixel>
void depth_walk(const rast::span &s, depth_line d, Pixel pixel, int32_t limit = 0) {
    float *zb = depth_row(s.row);
    depth_chunks(s, d, [&](int32_t lo, int32_t hi, const float *zs) {
        for (int32_t x = lo; x < hi; x++) {
            const float z = zs[x - lo];
            if ((!limited || x < limit) && z > zb[x]) {
                zb[x] = z;
                pixel(x, s.xr - 1 - x);
            }
        }
    });
}


// A value worth `start` at the span's right end (before a right clip) at the
// pixel k places left of xr-1 after the clip.
int32_t at(const rast::span &s, int32_t start, int32_t step, int32_t k) {
    return rast_add(start, rast_mul(rast_add(s.skip, k), step));
}

template <class P>
void flat_z() {
    const P colour = P(rast_flat_colour);
    rast::each_span(0, [&](const rast::span &s) {
        P *p = out_row<P>(s.row);
        if constexpr (sizeof(P) == 4) {
            float *zb = depth_row(s.row);
            depth_chunks(s, span_depth(s, exact_width), [&](int32_t lo, int32_t hi, const float *zs) {
                int32_t x = lo;
#ifdef __SSE2__
                for (const __m128i c4 = _mm_set1_epi32(int32_t(colour)); x + 4 <= hi; x += 4) {
                    int32_t bits;
                    const __m128i m = rast::depth_test4(zb + x, zs + (x - lo), &bits);
                    if (bits) rast::masked_store4(p + x, m, bits, c4);
                }
#endif
                for (; x < hi; x++) {
                    if (zs[x - lo] > zb[x]) {
                        zb[x] = zs[x - lo];
                        p[x] = colour;
                    }
                }
            });
        } else {
            depth_walk(s, span_depth(s, exact_width), [&](int32_t x, int32_t) { p[x] = colour; });
        }
    });
}

// Texture coordinates in 8.16 stepped over whole pixels of the middle row.
// At 32 bits the start is moved from the right edge to its integer column.
// The start value of a texture coordinate (with increment d) at 32 bits.
int32_t texture_start32(const rast::span &s, int32_t start, int32_t d) {
    return rast_add(start, int32_t(int64_t(d) * (s.right[0] & 0xFFFF) / 65536));
}

template <class P>
void texture_z() {
    const int32_t du = rast_grad.du, dv = rast_grad.dv;
    const P *t1 = texture<P>(1);
    rast::each_span(0, [&](const rast::span &s) {
        int32_t u = s.right[1], v = s.right[2];
        if (sizeof(P) == 4) u = texture_start32(s, u, du), v = texture_start32(s, v, dv);
        P *p = out_row<P>(s.row);
        float *zb = depth_row(s.row);
        depth_chunks(s, span_depth(s, pixel_count), [&](int32_t lo, int32_t hi, const float *zs) {
            int32_t x = lo;
#ifdef __SSE2__
            if constexpr (sizeof(P) == 4) {
                // Texel indices of four columns from the left; each fits the
                // low 16 bits of its lane.
                const int32_t k = s.xr - 1 - lo;
                const __m128i vmask = _mm_set1_epi32(0xFF00), umask = _mm_set1_epi32(0xFF);
                for (rast::ramp ur(at(s, u, du, k), du), vr(at(s, v, dv, k), dv); x + 4 <= hi;
                     x += 4, ur.next(), vr.next()) {
                    int32_t bits;
                    const __m128i m = rast::depth_test4(zb + x, zs + (x - lo), &bits);
                    if (!bits) continue;
                    alignas(16) uint32_t i[4];
                    _mm_store_si128(reinterpret_cast<__m128i *>(i),
                                    _mm_or_si128(_mm_and_si128(_mm_srli_epi32(vr.value, 8), vmask),
                                                 _mm_and_si128(_mm_srli_epi32(ur.value, 16), umask)));
                    if (bits == 15) {
                        for (int32_t j = 0; j < 4; j++) p[x + j] = t1[i[j]];
                    } else {
                        const __m128i texels = _mm_setr_epi32(int32_t(t1[i[0]]), int32_t(t1[i[1]]),
                                                              int32_t(t1[i[2]]), int32_t(t1[i[3]]));
                        rast::masked_store4(p + x, m, bits, texels);
                    }
                }
            }
#endif
            for (; x < hi; x++) {
                if (zs[x - lo] > zb[x]) {
                    zb[x] = zs[x - lo];
                    const int32_t k = s.xr - 1 - x;
                    const uint32_t uk = uint32_t(at(s, u, du, k)), vk = uint32_t(at(s, v, dv, k));
                    p[x] = t1[((vk >> 8) & 0xFF00u) | ((uk >> 16) & 0xFFu)];
                }
            }
        });
    });
}

// Packed pairs (texture coordinate in the low halves, environment coordinate
// in the high halves); `pixel(p, u, v)` draws one.
template <class P, class Pixel>
void packed_z(const rast::packed_steps &d, Pixel pixel) {
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t u = rast::packed_start(s.right, 1, 3), v = rast::packed_start(s.right, 2, 4);
        P *p = out_row<P>(s.row);
        depth_walk(s, span_depth(s, pixel_count),
                   [&](int32_t x, int32_t k) { pixel(p + x, at(s, u, d.du, k), at(s, v, d.dv, k)); });
    });
}

// depth_chain's walk. Values outside stretches go to out one by one; each
// stretch of values on one grid goes to `stretch(first, last, z1, inc)`:
// out[i] for i = first .. last is z1 + (last - i) * inc, or z1 for every i
// where inc is 0 (the same sum every time).
template <class Stretch>
float chain_stretches(float z, float step, int32_t n, float *out, Stretch stretch) {
    if (n <= 0) return z;
    for (int32_t k = 0;;) {
        // z is value k.
        out[n - 1 - k] = z;
        const float z1 = z + step;
        if (++k == n) return z1;
        // z1 is value k. When the next sums repeat this one exactly, or stay
        // on z1's grid, values k .. k + run - 1 are one stretch and the loop
        // goes on from value k + run.
        const uint32_t b = rast_bit_cast<uint32_t>(z), b1 = rast_bit_cast<uint32_t>(z1);
        const int32_t at = n - 1 - k;  // where value k goes
        if (b == b1) {
            // The same sum every time (zero step, a step below half a unit
            // in the last place, infinities, NaNs).
            stretch(0, at, z1, 0.0f);
            return z1 + step;
        }
        const uint32_t e = (b1 >> 23) & 0xFF;
        int32_t run = 0;
        float inc = 0.0f;
        if ((b ^ b1) >> 23 == 0 && e - 1 < 254) {
            // Same sign and exponent, not subnormal: both on the grid of
            // spacing ulp, and inc = z1 - z (exact, and not 0) is step
            // rounded to that grid. Each later sum is then the last value
            // plus inc exactly, as long as it lies strictly inside the binade
            // (the lowest magnitude borders a finer grid) and step is not
            // half way between two grid points (a tie rounds to even, which
            // varies).
            inc = z1 - z;
            const double ulp = rast_bit_cast<double>(uint64_t(e - 150 + 1023) << 52);  // 2^(e - 150)
            if (std::fabs(double(step) - double(inc)) != ulp / 2) {
                const int32_t m1 = int32_t(b1 & 0x7FFFFF), dm = m1 - int32_t(b & 0x7FFFFF);
                const int32_t room = dm > 0 ? (0x7FFFFF - m1) / dm : (m1 - 1) / -dm;
                run = std::clamp(room, 0, n - 1 - k);  // none from the lowest value (m1 = 0)
            }
        }
        // Values k + j = z1 + j * inc for j = 0 .. run - 1: j * inc is a
        // whole number of grid steps below 2^24, so both operations are exact.
        if (run) stretch(at - run + 1, at, z1, inc);
        z = run ? z1 + float(run) * inc : z1;  // (z1 + 0 would turn -0 into +0)
        k += run;
    }
}

}  // namespace

#if RAST_HAVE_AVX2
RAST_AVX2_BEGIN
namespace {
using namespace rast::avx2;

// out[i] for i = a .. b of a stretch of depth values (see
// chain_stretches), eight a step.
void stretch_avx2(float *out, int32_t a, int32_t b, int32_t last, float z1, float inc) {
    const __m256 zv = _mm256_set1_ps(z1), iv = _mm256_set1_ps(inc), eight = _mm256_set1_ps(8.0f);
    if (inc == 0) {
        for (; a + 8 <= b + 1; a += 8) _mm256_storeu_ps(out + a, zv);
    } else {
        // Every value of the stretch is exact, and so is 8 * inc: each step
        // of eight is then the last one less 8 * inc, exactly.
        const __m256 jv = _mm256_sub_ps(_mm256_set1_ps(float(last - a)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 step8 = _mm256_mul_ps(eight, iv);
        for (__m256 z = _mm256_add_ps(zv, _mm256_mul_ps(jv, iv)); a + 8 <= b + 1; a += 8, z = _mm256_sub_ps(z, step8))
            _mm256_storeu_ps(out + a, z);
    }
    for (; a <= b; a++) out[a] = inc == 0 ? z1 : z1 + float(last - a) * inc;
}

// The spans go up the rows: the next one's edges are fetched while this one
// is drawn.
inline void prefetch_next_edges(int32_t row) {
    if (row > 0) {
        _mm_prefetch(reinterpret_cast<const char *>(rast_left_edges[row - 1]), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(rast_right_edges[row - 1]), _MM_HINT_T0);
    }
}

// The depth values of a piece of n columns, as chain_stretches gives them,
// except for the longest stretch's steps of W columns (multiples of W from
// the piece's left) that lie wholly inside it: zs[i] holds the value of
// column lo + i elsewhere, and z1 + (last - i - lane) * inc is that of lane
// `lane` of the step at i in [lo, hi) of the result. *z moves on past the
// piece.
struct kept_stretch {
    int32_t lo = 0, hi = 0, last = 0;
    float z1 = 0, inc = 0;
};
template <int32_t W>
inline __attribute__((always_inline)) kept_stretch chain_keeping(float *z, float step, int32_t n, float *zs) {
    kept_stretch kept;
    *z = chain_stretches(*z, step, n, zs, [&](int32_t first, int32_t last, float z1, float inc) {
        const int32_t in_lo = (first + W - 1) & ~(W - 1), in_hi = (last + 1) & ~(W - 1);
        // (A repeated -0 is stored: -0 + 0 * j would give +0.)
        if (rast_bit_cast<uint32_t>(z1) == 0x80000000u || in_hi - in_lo <= kept.hi - kept.lo) {
            stretch_avx2(zs, first, last, last, z1, inc);
            return;
        }
        if (kept.hi > kept.lo) stretch_avx2(zs, kept.lo, kept.hi - 1, kept.last, kept.z1, kept.inc);
        stretch_avx2(zs, first, in_lo - 1, last, z1, inc);
        stretch_avx2(zs, in_hi, last, last, z1, inc);
        kept = {in_lo, in_hi, last, z1, inc};
    });
    return kept;
}

// Eight pixels of the output's kind from eight 32-bit lanes (at 8 bits
// each lane's low byte, 0..255), stored whole, blended where the lanes of m
// are set, or stored only there near the end of the row (not past it).
inline void put8(uint32_t *p, __m256i v) { store8(p, v); }
inline void put8(uint32_t *p, __m256i v, __m256i m) { store8(p, _mm256_blendv_epi8(load8(p), v, m)); }
inline void put_near_end(uint32_t *p, __m256i v, __m256i m) {
    _mm256_maskstore_epi32(reinterpret_cast<int *>(p), m, v);
}

// The low bytes of eight lanes as the eight bytes of the low half.
inline __m128i bytes8(__m256i v) {
    v = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
    const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(w, w);
}
// A mask of eight lanes (all ones or zero) as eight bytes.
inline __m128i mask_bytes8(__m256i m) {
    const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
    return _mm_packs_epi16(w, w);
}
inline void put8(uint8_t *p, __m256i v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), bytes8(v)); }
inline void put8(uint8_t *p, __m256i v, __m256i m) {
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_blendv_epi8(old, bytes8(v), mask_bytes8(m)));
}
inline void put_near_end(uint8_t *p, __m256i v, __m256i m) {
    alignas(32) uint32_t pixels[8], set[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(pixels), v);
    _mm256_store_si256(reinterpret_cast<__m256i *>(set), m);
    for (int32_t k = 0; k < 8; k++)
        if (set[k]) p[k] = uint8_t(pixels[k]);
}
// The same from eight pixels already packed as the low eight bytes.
inline void put8(uint8_t *p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v); }
inline void put8(uint8_t *p, __m128i v, __m256i m) {
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_blendv_epi8(old, v, mask_bytes8(m)));
}
inline void put_near_end(uint8_t *p, __m128i v, __m256i m) {
    alignas(16) uint8_t pixels[16];
    alignas(32) uint32_t set[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(pixels), v);
    _mm256_store_si256(reinterpret_cast<__m256i *>(set), m);
    for (int32_t k = 0; k < 8; k++)
        if (set[k]) p[k] = pixels[k];
}

// The AVX2 walk: eight columns a step from the left of each piece, the
// depth test one vcmpps for all eight. `make(lo)` gives the source of the
// piece's pixels, whose `get(p, n)` yields the pixels of the eight columns
// from p, one a 32-bit lane (a pixel32, or 0..255 for 8-bit output; only the
// first n of them are drawn, and only those may be read from the frame) and whose `next()` moves it on by eight columns; get is
// called only where some column passes. Columns at or right of `limit` are
// skipped whole.
//
// The longest stretch of the piece's depth values is not stored but worked
// out in the registers, for the steps of eight that lie wholly inside it.
template <class P = uint32_t, class Make>
void depth_walk8(const rast::span &s, depth_line d, Make make, int32_t limit = INT32_MAX) {
    prefetch_next_edges(s.row);
    float *const zb = depth_row(s.row);
    P *const p = out_row<P>(s.row);
    const int32_t row_end = r3d_state.clip_width;
    alignas(32) float zs[rast::DEPTH_CHUNK];
    float zr = d.z;
    for (int32_t piece_hi = s.xr; piece_hi > s.xl;) {
        const int32_t lo = std::max(s.xl, piece_hi - rast::DEPTH_CHUNK);
        const kept_stretch kept = chain_keeping<8>(&zr, d.step, piece_hi - lo, zs);
        const __m256 z1 = _mm256_set1_ps(kept.z1), inc = _mm256_set1_ps(kept.inc), eight = _mm256_set1_ps(8.0f);
        // last - i - lane, exact in floats for the steps inside the stretch
        __m256 j = _mm256_sub_ps(_mm256_set1_ps(float(kept.last)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
        const int32_t hi = std::min(piece_hi, limit);
        auto src = make(lo);
        int32_t x = lo;
        for (; x + 8 <= hi; x += 8, src.next(), j = _mm256_sub_ps(j, eight)) {
            const int32_t i = x - lo;
            const __m256 z = i < kept.lo || i >= kept.hi ? _mm256_loadu_ps(zs + i)
                                                         : _mm256_add_ps(z1, _mm256_mul_ps(j, inc));
            const __m256 old = _mm256_loadu_ps(zb + x);
            const __m256 m = _mm256_cmp_ps(z, old, _CMP_GT_OQ);
            const int32_t bits = _mm256_movemask_ps(m);
            if (bits == 0xFF) {
                _mm256_storeu_ps(zb + x, z);
                put8(p + x, src.get(p + x, 8));
            } else if (bits) {
                _mm256_storeu_ps(zb + x, _mm256_blendv_ps(old, z, m));
                put8(p + x, src.get(p + x, 8), _mm256_castps_si256(m));
            }
        }
        if (x < hi) {
            // The last columns through the same code, loads and stores
            // masked to them (in the kept stretch only where `limit` cut
            // the piece short).
            const int32_t n = hi - x, i = x - lo;
            const __m256i lanes = first_lanes(n);
            const __m256 z = i < kept.lo || i >= kept.hi ? _mm256_maskload_ps(zs + i, lanes)
                                                         : _mm256_add_ps(z1, _mm256_mul_ps(j, inc));
            if (x + 8 <= row_end) {
                // All eight inside the row: the columns past the span are
                // written back as they were, quicker than masked stores.
                const __m256 old = _mm256_loadu_ps(zb + x);
                const __m256 m = _mm256_and_ps(_mm256_cmp_ps(z, old, _CMP_GT_OQ), _mm256_castsi256_ps(lanes));
                if (_mm256_movemask_ps(m)) {
                    _mm256_storeu_ps(zb + x, _mm256_blendv_ps(old, z, m));
                    put8(p + x, src.get(p + x, n), _mm256_castps_si256(m));
                }
            } else {
                const __m256 old = _mm256_maskload_ps(zb + x, lanes);
                const __m256i m = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(z, old, _CMP_GT_OQ)), lanes);
                if (!_mm256_testz_si256(m, m)) {
                    _mm256_maskstore_ps(zb + x, m, z);
                    put_near_end(p + x, src.get(p + x, n), m);
                }
            }
        }
        piece_hi = lo;
    }
}

// The first n (1..8) of eight pixels from p, zero past them.
inline __m256i load_first(const uint32_t *p, int32_t n) {
    return n == 8 ? load8(p) : _mm256_maskload_epi32(reinterpret_cast<const int *>(p), first_lanes(n));
}

// The texels at eight indices, the indices taken to general registers and
// the texels put into the vector lane by lane (no round trip through memory).
template <class T>
inline __m256i fetch8_lanes(const T *t, __m256i index) {
    const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
    const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(lo)), i23 = uint64_t(_mm_extract_epi64(lo, 1));
    const uint64_t i45 = uint64_t(_mm_cvtsi128_si64(hi)), i67 = uint64_t(_mm_extract_epi64(hi, 1));
    auto half = [t](uint64_t a, uint64_t b) {
        __m128i v = _mm_cvtsi32_si128(int32_t(t[uint32_t(a)]));
        v = _mm_insert_epi32(v, int32_t(t[a >> 32]), 1);
        v = _mm_insert_epi32(v, int32_t(t[uint32_t(b)]), 2);
        return _mm_insert_epi32(v, int32_t(t[b >> 32]), 3);
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(half(i01, i23)), half(i45, i67), 1);
}

// The texels of a byte texture at eight indices as the low eight bytes, put
// in byte by byte: no packing of lanes afterwards. Two chains of inserts,
// joined at the end, so that each is half as long.
inline __m128i fetch8_bytes(const uint8_t *t, __m256i index) {
    const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
    const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(lo)), i23 = uint64_t(_mm_extract_epi64(lo, 1));
    const uint64_t i45 = uint64_t(_mm_cvtsi128_si64(hi)), i67 = uint64_t(_mm_extract_epi64(hi, 1));
    __m128i a = _mm_cvtsi32_si128(t[uint32_t(i01)]), b = _mm_cvtsi32_si128(t[uint32_t(i45)]);
    a = _mm_insert_epi8(a, t[i01 >> 32], 1), b = _mm_insert_epi8(b, t[i45 >> 32], 1);
    a = _mm_insert_epi8(a, t[uint32_t(i23)], 2), b = _mm_insert_epi8(b, t[uint32_t(i67)], 2);
    a = _mm_insert_epi8(a, t[i23 >> 32], 3), b = _mm_insert_epi8(b, t[i67 >> 32], 3);
    return _mm_unpacklo_epi32(a, b);
}
inline __m256i fetch_texels(const uint32_t *t, __m256i index) { return fetch8_lanes(t, index); }
inline __m128i fetch_texels(const uint8_t *t, __m256i index) { return fetch8_bytes(t, index); }

// The same pixel32 in every column, or that colour multiplied into the frame.
template <bool blend>
void flat_z32_avx2() {
    const __m256i colour = _mm256_set1_epi32(int32_t(rast_flat_colour));
    struct source {
        __m256i colour;
        __m256i get(const uint32_t *p, int32_t n) const {
            return blend ? multiply8(load_first(p, n), colour) : colour;
        }
        void next() {}
    };
    each_span(0, [&](const rast::span &s) {
        depth_walk8(s, span_depth(s, exact_width), [&](int32_t) { return source{colour}; });
    });
}

// The full-screen image's pixels at the columns' own offsets, none read at or
// past its end.
void backdrop32_avx2(const uint32_t *image, int64_t pixels) {
    const int64_t w = r3d_state.clip_width;
    struct source {
        const uint32_t *from;
        __m256i get(const uint32_t *, int32_t n) const { return load_first(from, n); }
        void next() { from += 8; }
    };
    each_span(0, [&](const rast::span &s) {
        const int64_t row = int64_t(s.row) * w;
        const int32_t limit = int32_t(std::clamp<int64_t>(pixels - row, 0, w));
        depth_walk8(
            s, span_depth(s, exact_width), [&](int32_t lo) { return source{image + row + lo}; }, limit);
    });
}

// Packed pairs in 32-bit lanes: texel8 of the pair is the texture index, of
// the pair's high halves the environment index.
struct packed_source8 {
    ramp8 u, v;
    packed_source8(const rast::span &s, int32_t lo, const rast::packed_steps &d)
        : u(at(s, rast::packed_start(s.right, 1, 3), d.du, s.xr - 1 - lo), d.du),
          v(at(s, rast::packed_start(s.right, 2, 4), d.dv, s.xr - 1 - lo), d.dv) {}
    void next() { u.next(), v.next(); }
    __m256i tex() const { return texel8(u.value, v.value); }
    __m256i env() const { return texel8(_mm256_srli_epi32(u.value, 16), _mm256_srli_epi32(v.value, 16)); }
};

void texture_env_z32_avx2(const rast::packed_steps &d) {
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
    struct source : packed_source8 {
        const uint32_t *t1, *t2;
        __m256i get(const uint32_t *, int32_t) const {
            return multiply8(fetch8_lanes(t1, tex()), fetch8_lanes(t2, env()));
        }
    };
    each_span(0, [&](const rast::span &s) {
        depth_walk8(s, span_depth(s, pixel_count), [&](int32_t lo) { return source{{s, lo, d}, t1, t2}; });
    });
}

void bump_env_z32_avx2(const rast::packed_steps &d, int32_t a, int32_t c) {
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
    const uint8_t *bump = texture<uint8_t>(3);
    struct source : packed_source8 {
        const uint32_t *t1, *t2;
        const uint8_t *bump;
        __m256i a, c;
        __m256i get(const uint32_t *, int32_t) const {
            // The bump samples at (u - C, v + A), (u + C, v - A), (u - A, v - C), (u + A, v + C).
            const __m256i uv = u.value, vv = v.value;
            const __m256i h1 = fetch8_lanes(bump, texel8(_mm256_sub_epi32(uv, c), _mm256_add_epi32(vv, a)));
            const __m256i h2 = fetch8_lanes(bump, texel8(_mm256_add_epi32(uv, c), _mm256_sub_epi32(vv, a)));
            const __m256i h3 = fetch8_lanes(bump, texel8(_mm256_sub_epi32(uv, a), _mm256_sub_epi32(vv, c)));
            const __m256i h4 = fetch8_lanes(bump, texel8(_mm256_add_epi32(uv, a), _mm256_add_epi32(vv, c)));
            const __m256i across = _mm256_add_epi32(_mm256_sub_epi32(h1, h2), _mm256_srli_epi32(vv, 24));
            const __m256i along = _mm256_add_epi32(_mm256_sub_epi32(h3, h4), _mm256_srli_epi32(uv, 24));
            const __m256i index =
                _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(across, 8), _mm256_set1_epi32(0xFF00)),
                                _mm256_and_si256(along, _mm256_set1_epi32(0xFF)));
            return multiply8(fetch8_lanes(t2, index), fetch8_lanes(t1, tex()));
        }
    };
    const __m256i a8 = _mm256_set1_epi32(a), c8 = _mm256_set1_epi32(c);
    each_span(0, [&](const rast::span &s) {
        depth_walk8(s, span_depth(s, pixel_count),
                    [&](int32_t lo) { return source{{s, lo, d}, t1, t2, bump, a8, c8}; });
    });
}

// Colour index plus level: byte 2 of (colour << 16) + the 16.16 shade.
void gouraud_z8_avx2() {
    const __m256i colour = _mm256_set1_epi32(int32_t(rast_flat_colour << 16));
    each_span(1, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1), shade = s.right[1];
        depth_walk8<uint8_t>(s, span_depth(s, pixel_count), [&](int32_t lo) {
            struct source {
                __m256i colour;
                ramp8 level;
                __m256i get(const uint8_t *, int32_t) const {
                    return _mm256_srli_epi32(_mm256_add_epi32(colour, level.value), 16);
                }
                void next() { level.next(); }
            };
            return source{colour, ramp8(at(s, shade, step, s.xr - 1 - lo), step)};
        });
    });
}

void gouraud_z32_avx2() {
    const __m256i colour = _mm256_set1_epi32(int32_t(rast_flat_colour));
    each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1) >> 8, shade = s.right[1] >> 8;  // 8.8
        depth_walk8(s, span_depth(s, pixel_count), [&](int32_t lo) {
            struct source {
                __m256i colour;
                ramp8 level;
                __m256i get(const uint32_t *, int32_t) const { return scale8(colour, level.value); }
                void next() { level.next(); }
            };
            return source{colour, ramp8(at(s, shade, step, s.xr - 1 - lo), step)};
        });
    });
}

// Coordinates in 8.16: the texel index takes bits 8..15 of v and 16..23 of u.
template <class P>
void texture_z_avx2() {
    const int32_t du = rast_grad.du, dv = rast_grad.dv;
    const P *t1 = texture<P>(1);
    each_span(0, [&](const rast::span &s) {
        int32_t u = s.right[1], v = s.right[2];
        if (sizeof(P) == 4) u = texture_start32(s, u, du), v = texture_start32(s, v, dv);
        depth_walk8<P>(s, span_depth(s, pixel_count), [&](int32_t lo) {
            struct source {
                const P *t;
                ramp8 u, v;
                auto get(const P *, int32_t) const {
                    return fetch_texels(t, texel8(_mm256_srli_epi32(u.value, 8), _mm256_srli_epi32(v.value, 8)));
                }
                void next() { u.next(), v.next(); }
            };
            const int32_t k = s.xr - 1 - lo;
            return source{t1, ramp8(at(s, u, du, k), du), ramp8(at(s, v, dv, k), dv)};
        });
    });
}

}  // namespace
RAST_AVX2_END
RAST_AVX512_BEGIN
namespace {

// Sixteen pixels stored where the depth test passed.
inline void put16(uint32_t *p, __mmask16 passed, __m512i pixels) { _mm512_mask_storeu_epi32(p, passed, pixels); }
inline void put16(uint8_t *p, __mmask16 passed, __m128i pixels) { _mm_mask_storeu_epi8(p, passed, pixels); }

// The AVX-512 walk: depth_walk8's, 16 columns a step. One compare gives the
// step's depth test as a mask; the passing depths and pixels are stored
// under it, and the masked loads and stores of a step that reaches past the
// piece leave the columns there alone. `make(lo)` gives the source of the
// piece's pixels: `get()` yields the 16 columns' pixels (a pixel32 a lane,
// or 16 bytes at 8 bits), `next()` moves it on by 16 columns.
template <class P, class Make>
void depth_walk16(const rast::span &s, depth_line d, Make make) {
    prefetch_next_edges(s.row);
    float *const zb = depth_row(s.row);
    P *const p = out_row<P>(s.row);
    alignas(64) float zs[rast::DEPTH_CHUNK];
    float zr = d.z;
    for (int32_t piece_hi = s.xr; piece_hi > s.xl;) {
        const int32_t lo = std::max(s.xl, piece_hi - rast::DEPTH_CHUNK);
        const kept_stretch kept = chain_keeping<16>(&zr, d.step, piece_hi - lo, zs);
        const __m512 z1 = _mm512_set1_ps(kept.z1), inc = _mm512_set1_ps(kept.inc), sixteen = _mm512_set1_ps(16.0f);
        __m512 j = _mm512_sub_ps(_mm512_set1_ps(float(kept.last)),
                                 _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        auto src = make(lo);
        for (int32_t x = lo; x < piece_hi; x += 16, src.next(), j = _mm512_sub_ps(j, sixteen)) {
            const int32_t i = x - lo, n = piece_hi - x;
            const __mmask16 in = n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
            const __m512 z = i < kept.lo || i >= kept.hi ? _mm512_maskz_loadu_ps(in, zs + i)
                                                         : _mm512_add_ps(z1, _mm512_mul_ps(j, inc));
            const __m512 old = _mm512_maskz_loadu_ps(in, zb + x);
            const __mmask16 pass = _mm512_mask_cmp_ps_mask(in, z, old, _CMP_GT_OQ);
            if (!pass) continue;
            _mm512_mask_storeu_ps(zb + x, pass, z);
            put16(p + x, pass, src.get());
        }
        piece_hi = lo;
    }
}

// Sixteen texels from 16 indices, as fetch_texels gets eight.
inline __m512i fetch16_texels(const uint32_t *t, __m512i index) {
    const __m256i lo = fetch8_lanes(t, _mm512_castsi512_si256(index));
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), fetch8_lanes(t, _mm512_extracti64x4_epi64(index, 1)), 1);
}
inline __m128i fetch16_texels(const uint8_t *t, __m512i index) {
    return _mm_unpacklo_epi64(fetch8_bytes(t, _mm512_castsi512_si256(index)),
                              fetch8_bytes(t, _mm512_extracti64x4_epi64(index, 1)));
}

// Sixteen consecutive values from the left, as ramp8 walks eight.
struct ramp16x32 {
    __m512i value, step16;
    ramp16x32(int32_t left_value, int32_t step)
        : value(_mm512_sub_epi32(
              _mm512_set1_epi32(left_value),
              _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                 _mm512_set1_epi32(step)))),
          step16(_mm512_set1_epi32(rast_mul(step, 16))) {}
    void next() { value = _mm512_sub_epi32(value, step16); }
};

// Every span through depth_walk16, `make(s, lo)` giving the source of a
// piece of span s. (The rows are walked here, not through each_span: see
// rast::each_span.)
template <class P, class Make>
void depth_spans16(int32_t margin, depth_form form, Make make) {
    for (int32_t r = rast::span_bottom() - 1, top = rast::span_top(); r >= top; r--) {
        rast::span s;
        if (rast::row_span(r, margin, &s))
            depth_walk16<P>(s, span_depth(s, form), [&](int32_t lo) { return make(s, lo); });
    }
}

// gouraud_z8_avx2 and gouraud_z32_avx2 16 columns a step; at 32 bits scale8
// over the whole vector.
void gouraud_z8_wide() {
    const __m512i colour = _mm512_set1_epi32(int32_t(rast_flat_colour << 16));
    depth_spans16<uint8_t>(1, pixel_count, [&](const rast::span &s, int32_t lo) {
        struct source {
            __m512i colour;
            ramp16x32 level;
            __m128i get() const {
                return _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(colour, level.value), 16));
            }
            void next() { level.next(); }
        };
        const int32_t step = rast::row_shade_step(s, 1), shade = s.right[1];
        return source{colour, ramp16x32(at(s, shade, step, s.xr - 1 - lo), step)};
    });
}

void gouraud_z32_wide() {
    const __m512i colour = _mm512_set1_epi32(int32_t(rast_flat_colour));
    depth_spans16<uint32_t>(0, pixel_count, [&](const rast::span &s, int32_t lo) {
        struct source {
            __m512i colour;
            ramp16x32 level;
            __m512i get() const {
                const __m512i zero = _mm512_setzero_si512();
                const __m512i keep = _mm512_set1_epi64(int64_t(0x0100000000000000));
                constexpr char Z = char(0x80);
                const __m512i pick_lo =
                    _mm512_broadcast_i32x4(_mm_setr_epi8(1, Z, 1, Z, 1, Z, Z, Z, 5, Z, 5, Z, 5, Z, Z, Z));
                const __m512i pick_hi =
                    _mm512_broadcast_i32x4(_mm_setr_epi8(9, Z, 9, Z, 9, Z, Z, Z, 13, Z, 13, Z, 13, Z, Z, Z));
                const __m512i l = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, colour),
                                                     _mm512_or_si512(_mm512_shuffle_epi8(level.value, pick_lo), keep));
                const __m512i h = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, colour),
                                                     _mm512_or_si512(_mm512_shuffle_epi8(level.value, pick_hi), keep));
                return _mm512_packus_epi16(l, h);
            }
            void next() { level.next(); }
        };
        const int32_t step = rast::row_shade_step(s, 1) >> 8, shade = s.right[1] >> 8;  // 8.8
        return source{colour, ramp16x32(at(s, shade, step, s.xr - 1 - lo), step)};
    });
}

// texture_z_avx2 16 columns a step.
template <class P>
void texture_z_wide() {
    const int32_t du = rast_grad.du, dv = rast_grad.dv;
    const P *t1 = texture<P>(1);
    struct source {
        const P *t;
        ramp16x32 u, v;
        auto get() const {
            const __m512i index =
                _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(v.value, 8), _mm512_set1_epi32(0xFF00)),
                                _mm512_and_si512(_mm512_srli_epi32(u.value, 16), _mm512_set1_epi32(0xFF)));
            return fetch16_texels(t, index);
        }
        void next() { u.next(), v.next(); }
    };
    depth_spans16<P>(0, pixel_count, [&](const rast::span &s, int32_t lo) {
        int32_t u = s.right[1], v = s.right[2];
        if (sizeof(P) == 4) u = texture_start32(s, u, du), v = texture_start32(s, v, dv);
        const int32_t k = s.xr - 1 - lo;
        return source{t1, ramp16x32(at(s, u, du, k), du), ramp16x32(at(s, v, dv, k), dv)};
    });
}

}  // namespace
RAST_AVX512_END
#endif

namespace {
// out[i] for i = a .. b of a stretch of depth values.
void write_stretch(float *out, int32_t a, int32_t b, int32_t last, float z1, float inc) {
#if RAST_HAVE_AVX2
    if (rast_avx2) {
        stretch_avx2(out, a, b, last, z1, inc);
        return;
    }
#endif
    if (inc == 0) {
#ifdef __SSE2__
        for (const __m128 zv = _mm_set1_ps(z1); a + 4 <= b + 1; a += 4) _mm_storeu_ps(out + a, zv);
#endif
        for (; a <= b; a++) out[a] = z1;
        return;
    }
#ifdef __SSE2__
    const __m128 zv = _mm_set1_ps(z1), iv = _mm_set1_ps(inc);
    __m128 jv = _mm_setr_ps(float(last - a), float(last - a - 1), float(last - a - 2), float(last - a - 3));
    for (const __m128 four = _mm_set1_ps(4.0f); a + 4 <= b + 1; a += 4, jv = _mm_sub_ps(jv, four))
        _mm_storeu_ps(out + a, _mm_add_ps(zv, _mm_mul_ps(jv, iv)));
#endif
    for (; a <= b; a++) out[a] = z1 + float(last - a) * inc;
}
}  // namespace

float rast::depth_chain(float z, float step, int32_t n, float *out) {
#if RAST_HAVE_AVX2
    if (rast_avx2)
        return chain_stretches(z, step, n, out, [out](int32_t first, int32_t last, float z1, float inc) {
            stretch_avx2(out, first, last, last, z1, inc);
        });
#endif
    return chain_stretches(z, step, n, out, [out](int32_t first, int32_t last, float z1, float inc) {
        write_stretch(out, first, last, last, z1, inc);
    });
}

void rast_fill_flat_z8() { flat_z<uint8_t>(); }
void rast_fill_flat_z32() {
#if RAST_HAVE_AVX2
    if (rast_avx2) return flat_z32_avx2<false>();
#endif
    flat_z<uint32_t>();
}

void rast_fill_flat_blend_z32() {
#if RAST_HAVE_AVX2
    if (rast_avx2) return flat_z32_avx2<true>();
#endif
    const uint32_t colour = rast_flat_colour;
    rast::each_span(0, [&](const rast::span &s) {
        uint32_t *p = out_row<uint32_t>(s.row);
        depth_walk(s, span_depth(s, exact_width), [&](int32_t x, int32_t) { p[x] = rast::multiply(p[x], colour); });
    });
}

void rast_fill_gouraud_z8() {
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? gouraud_z8_wide() : gouraud_z8_avx2();
#endif
    // Colour index plus level: byte 2 of (colour << 16) + the 16.16 shade.
    const uint32_t colour = rast_flat_colour << 16;
    rast::each_span(1, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1), shade = s.right[1];
        uint8_t *p = out_row<uint8_t>(s.row);
        depth_walk(s, span_depth(s, pixel_count),
                   [&](int32_t x, int32_t k) { p[x] = uint8_t((colour + uint32_t(at(s, shade, step, k))) >> 16); });
    });
}

void rast_fill_gouraud_z32() {
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? gouraud_z32_wide() : gouraud_z32_avx2();
#endif
    const uint32_t colour = rast_flat_colour;
#ifdef __SSE2__
    // The colour's bytes 0..2 in the high bytes of 16-bit lanes (two pixels'
    // worth): the high half of their product with a level is (c * l) >> 8,
    // the multiplication table's entry. Byte 3 is put back unscaled.
    const __m128i top = _mm_set1_epi32(int32_t(colour & 0xFF000000u));
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_set1_epi32(int32_t(colour & 0xFFFFFFu)));
#endif
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1) >> 8, shade = s.right[1] >> 8;  // 8.8
        uint32_t *p = out_row<uint32_t>(s.row);
        float *zb = depth_row(s.row);
        depth_chunks(s, span_depth(s, pixel_count), [&](int32_t lo, int32_t hi, const float *zs) {
            int32_t x = lo;
#ifdef __SSE2__
            // The low 16 bits of the shade (all a level needs) of four
            // columns from the left, each over its pixel's four lanes.
            const int32_t left = at(s, shade, step, s.xr - 1 - lo);
            auto low = [&](int32_t j) { return int16_t(rast::rightwards(left, step, j)); };
            __m128i l01 = _mm_setr_epi16(low(0), low(0), low(0), low(0), low(1), low(1), low(1), low(1));
            __m128i l23 = _mm_setr_epi16(low(2), low(2), low(2), low(2), low(3), low(3), low(3), low(3));
            const __m128i step4 = _mm_set1_epi16(int16_t(rast_mul(step, 4)));
            for (; x + 4 <= hi; x += 4, l01 = _mm_sub_epi16(l01, step4), l23 = _mm_sub_epi16(l23, step4)) {
                int32_t bits;
                const __m128i m = rast::depth_test4(zb + x, zs + (x - lo), &bits);
                if (!bits) continue;
                const __m128i a = _mm_mulhi_epu16(colour16, _mm_srli_epi16(l01, 8));
                const __m128i b = _mm_mulhi_epu16(colour16, _mm_srli_epi16(l23, 8));
                rast::masked_store4(p + x, m, bits, _mm_or_si128(_mm_packus_epi16(a, b), top));
            }
#endif
            for (; x < hi; x++) {
                if (zs[x - lo] > zb[x]) {
                    zb[x] = zs[x - lo];
                    p[x] = rast::scale(colour, (uint32_t(at(s, shade, step, s.xr - 1 - x)) >> 8) & 0xFF);
                }
            }
        });
    });
}

void rast_fill_texture_z8() {
    rast::polygon_steps(1, 16, &rast_grad.du, &rast_grad.dv);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? texture_z_wide<uint8_t>() : texture_z_avx2<uint8_t>();
#endif
    texture_z<uint8_t>();
}
void rast_fill_texture_z32() {
    rast::polygon_steps(1, 16, &rast_grad.du, &rast_grad.dv);
#if RAST_HAVE_AVX2
    if (rast_avx2) return rast_avx512 ? texture_z_wide<uint32_t>() : texture_z_avx2<uint32_t>();
#endif
    texture_z<uint32_t>();
}

void rast_fill_texture_env_z8() {
    const uint8_t *t1 = texture<uint8_t>(1), *t2 = texture<uint8_t>(2);
    packed_z<uint8_t>(rast::packed_polygon_steps(), [&](uint8_t *p, int32_t u, int32_t v) {
        *p = uint8_t(t1[rast::texel(u, v)] + t2[rast::env_texel(u, v)]);
    });
}

void rast_fill_texture_env_z32() {
    const rast::packed_steps d = rast::packed_polygon_steps();
#if RAST_HAVE_AVX2
    if (rast_avx2) return texture_env_z32_avx2(d);
#endif
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
    packed_z<uint32_t>(d, [&](uint32_t *p, int32_t u, int32_t v) {
        *p = rast::multiply(t1[rast::texel(u, v)], t2[rast::env_texel(u, v)]);
    });
}

void rast_fill_bump_env_z8() {
    bool fresh = false;
    const rast::packed_steps d = rast::packed_polygon_steps(&fresh);
    rast::bump_direction(fresh);
    const int32_t a = rast_grad.bump_a, c = rast_grad.bump_c;
    const uint8_t *t1 = texture<uint8_t>(1), *t2 = texture<uint8_t>(2), *bump = texture<uint8_t>(3);
    packed_z<uint8_t>(d, [&](uint8_t *p, int32_t u, int32_t v) {
        *p = uint8_t(t2[rast::bump_env_texel(bump, u, v, a, c)] + t1[rast::texel(u, v)]);
    });
}

void rast_fill_bump_env_z32() {
    bool fresh = false;
    const rast::packed_steps d = rast::packed_polygon_steps(&fresh);
    rast::bump_direction(fresh);
    const int32_t a = rast_grad.bump_a, c = rast_grad.bump_c;
#if RAST_HAVE_AVX2
    if (rast_avx2) return bump_env_z32_avx2(d, a, c);
#endif
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
    const uint8_t *bump = texture<uint8_t>(3);
    packed_z<uint32_t>(d, [&](uint32_t *p, int32_t u, int32_t v) {
        *p = rast::multiply(t2[rast::bump_env_texel(bump, u, v, a, c)], t1[rast::texel(u, v)]);
    });
}

void rast_fill_backdrop32() {
    const uint32_t *image = texture<uint32_t>(1);
    if (!image) return;
    // The image holds the texture's own width x height pixels, read with the
    // output's row length; offsets past its end are not drawn.
    const r3d_texture_header *h = r3d_texture_head(r3d_state.slot[0]);
    const int64_t pixels = int64_t(std::max(h->width, 0)) * int64_t(std::max(h->height, 0));
#if RAST_HAVE_AVX2
    if (rast_avx2) return backdrop32_avx2(image, pixels);
#endif
    const int64_t w = r3d_state.clip_width;
    rast::each_span(0, [&](const rast::span &s) {
        const int64_t row = int64_t(s.row) * w;
        const int32_t limit = int32_t(std::clamp<int64_t>(pixels - row, 0, w));
        uint32_t *p = out_row<uint32_t>(s.row);
        depth_walk<true>(
            s, span_depth(s, exact_width), [&](int32_t x, int32_t) { p[x] = image[row + x]; }, limit);
    });
}

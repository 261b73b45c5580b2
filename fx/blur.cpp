// blur.cpp -- box blurs along rows and columns.
//
// Each quotient v / n is at most 255 / n and a window holds at most n of them,
// so a channel's running sum never passes 255. The three channel sums
// therefore live side by side in one 32-bit word, laid out like the pixel
// itself (red << 16 | green << 8 | blue): adding or removing a sample is one
// integer addition or subtraction without carries or borrows between the
// channels, and the word is written out as the finished pixel.
//
// With SSE2 the quotients of four pixels are taken at once: v / n for a byte
// is the high half of v * ceil(65536 / n), exact for every byte and every n up
// to 256 (the tests hold it against the table). Columns then run four abreast;
// a row gets all its quotients first, and its running sum advances four pixels
// per step as a prefix sum of the sample changes.
#include "fx/blur.h"

#include <algorithm>
#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

int32_t fx_div_table[FX_DIV_ROWS][256];

namespace {

// Widths from here on have an all-zero table row.
constexpr int32_t FX_BLUR_ZERO_N = 256;

// Packed quotients of the samples in the current window, by sample index mod
// 256; a window (n <= 255) never holds two samples with the same slot.
uint32_t fx_blur_ring[256];

#ifdef __SSE2__
uint16_t fx_blur_recip[FX_BLUR_ZERO_N];  // ceil(65536 / n) for n = 2..255
alignas(16) __m128i fx_blur_ring4[256];  // fx_blur_ring for four columns at once

// Rows up to this long get all their packed quotients at once, four at a time,
// before the running sum walks them; longer ones go through fx_blur_ring.
constexpr int32_t FX_BLUR_ROW_MAX = 2048;
alignas(16) uint32_t fx_blur_row[FX_BLUR_ROW_MAX];
#endif

inline uint32_t packed_quotients(const int32_t *row, pixel32 p) {
    return uint32_t(row[p & 255]) | uint32_t(row[(p >> 8) & 255]) << 8 |
           uint32_t(row[(p >> 16) & 255]) << 16;
}

// Where the phases of a segment of len samples change, for a window of n
// samples reaching half = n >> 1 samples ahead of its pixel.
struct blur_phases {
    int32_t half;
    int32_t lead;      // samples taken in before the first pixel is written
    int32_t add_end;   // pixels below this take in the sample half ahead
    int32_t sub_from;  // pixels from this on drop the sample n - half behind
};

inline blur_phases phases_for(int32_t len, int32_t n) {
    int32_t half = n >> 1;
    return {half, std::min(half, len), std::clamp(len - half, 0, len),
            std::clamp(n - half, 0, len)};
}

// One segment; consecutive samples are step pixels apart. 1 <= n <= 255.
void blur_segment(const pixel32 *s, pixel32 *d, ptrdiff_t step, int32_t len, int32_t n) {
    const int32_t *row = fx_div_table[n];
    const blur_phases ph = phases_for(len, n);
    uint32_t sum = 0;
    for (int32_t k = 0; k < ph.lead; k++) {
        uint32_t p = packed_quotients(row, s[k * step]);
        fx_blur_ring[k & 255] = p;
        sum += p;
    }
    int32_t x = 0;
    for (const int32_t end = std::min(ph.add_end, ph.sub_from); x < end; x++) {
        int32_t k = x + ph.half;
        uint32_t p = packed_quotients(row, s[k * step]);
        fx_blur_ring[k & 255] = p;
        sum += p;
        d[x * step] = sum;
    }
    if (ph.add_end <= ph.sub_from) {
        // A window wider than the segment: for a while it holds all of it.
        for (; x < ph.sub_from; x++) d[x * step] = sum;
    } else {
        for (; x < ph.add_end; x++) {
            int32_t k = x + ph.half;
            uint32_t p = packed_quotients(row, s[k * step]);
            fx_blur_ring[k & 255] = p;
            sum += p - fx_blur_ring[(k - n) & 255];
            d[x * step] = sum;
        }
    }
    for (; x < len; x++) {
        sum -= fx_blur_ring[(x + ph.half - n) & 255];
        d[x * step] = sum;
    }
}

// n = 1: every window is its own sample, and v / 1 = v.
void copy_colour(const pixel32 *s, pixel32 *d, ptrdiff_t step, int32_t len) {
    for (int32_t x = 0; x < len; x++) d[x * step] = s[x * step] & 0x00FFFFFFu;
}

void fill_black(pixel32 *d, ptrdiff_t step, int32_t len) {
    for (int32_t x = 0; x < len; x++) d[x * step] = 0;
}

#ifdef __SSE2__
// Packed quotients of four pixels: bytes / n, the top bytes cleared.
inline __m128i packed_quotients4(__m128i p, __m128i recip) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(p, zero), recip);
    __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(p, zero), recip);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

inline __m128i load4(const pixel32 *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void store4(pixel32 *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Four neighbouring columns of len samples each, pitch pixels between rows;
// the same phases as blur_segment. 2 <= n <= 255.
void blur_columns4(const pixel32 *s, pixel32 *d, ptrdiff_t pitch, int32_t len, int32_t n) {
    const __m128i recip = _mm_set1_epi16(int16_t(fx_blur_recip[n]));
    const blur_phases ph = phases_for(len, n);
    __m128i sum = _mm_setzero_si128();
    for (int32_t k = 0; k < ph.lead; k++) {
        __m128i p = packed_quotients4(load4(s + k * pitch), recip);
        fx_blur_ring4[k & 255] = p;
        sum = _mm_add_epi32(sum, p);
    }
    int32_t x = 0;
    for (const int32_t end = std::min(ph.add_end, ph.sub_from); x < end; x++) {
        int32_t k = x + ph.half;
        __m128i p = packed_quotients4(load4(s + k * pitch), recip);
        fx_blur_ring4[k & 255] = p;
        sum = _mm_add_epi32(sum, p);
        store4(d + x * pitch, sum);
    }
    if (ph.add_end <= ph.sub_from) {
        for (; x < ph.sub_from; x++) store4(d + x * pitch, sum);
    } else {
        for (; x < ph.add_end; x++) {
            int32_t k = x + ph.half;
            __m128i p = packed_quotients4(load4(s + k * pitch), recip);
            fx_blur_ring4[k & 255] = p;
            sum = _mm_sub_epi32(_mm_add_epi32(sum, p), fx_blur_ring4[(k - n) & 255]);
            store4(d + x * pitch, sum);
        }
    }
    for (; x < len; x++) {
        sum = _mm_sub_epi32(sum, fx_blur_ring4[(x + ph.half - n) & 255]);
        store4(d + x * pitch, sum);
    }
}

// One row of at most FX_BLUR_ROW_MAX samples; the same phases as
// blur_segment. 2 <= n <= 255.
void blur_row(const pixel32 *s, pixel32 *d, int32_t len, int32_t n) {
    const __m128i recip = _mm_set1_epi16(int16_t(fx_blur_recip[n]));
    uint32_t *q = fx_blur_row;
    int32_t k = 0;
    for (; k + 4 <= len; k += 4)
        _mm_store_si128(reinterpret_cast<__m128i *>(q + k), packed_quotients4(load4(s + k), recip));
    for (; k < len; k++) q[k] = packed_quotients(fx_div_table[n], s[k]);

    const blur_phases ph = phases_for(len, n);
    uint32_t sum = 0;
    for (k = 0; k < ph.lead; k++) sum += q[k];
    int32_t x = 0;
    for (const int32_t end = std::min(ph.add_end, ph.sub_from); x < end; x++) {
        sum += q[x + ph.half];
        d[x] = sum;
    }
    if (ph.add_end <= ph.sub_from) {
        for (; x < ph.sub_from; x++) d[x] = sum;
    } else {
        const int32_t behind = n - ph.half;
        // Four pixels at a time: the four sample changes, summed up in place
        // (a prefix sum across the lanes) on top of the sum so far.
        __m128i run = _mm_set1_epi32(int32_t(sum));
        for (; x + 4 <= ph.add_end; x += 4) {
            __m128i step =
                _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + x + ph.half)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + x - behind)));
            step = _mm_add_epi32(step, _mm_slli_si128(step, 4));
            step = _mm_add_epi32(step, _mm_slli_si128(step, 8));
            const __m128i out = _mm_add_epi32(run, step);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), out);
            run = _mm_shuffle_epi32(out, 0xFF);
        }
        sum = uint32_t(_mm_cvtsi128_si32(run));
        for (; x < ph.add_end; x++) {
            sum += q[x + ph.half] - q[x - behind];
            d[x] = sum;
        }
    }
    for (; x < len; x++) {
        sum -= q[x + ph.half - n];
        d[x] = sum;
    }
}
#endif

}  // namespace

void fx_div_table_fill(void) {
    for (int32_t v = 0; v < 256; v++) {
        fx_div_table[0][v] = 255;
        for (int32_t n = 1; n < FX_DIV_ROWS; n++) fx_div_table[n][v] = v / n;
    }
#ifdef __SSE2__
    for (int32_t n = 2; n < FX_BLUR_ZERO_N; n++) fx_blur_recip[n] = uint16_t((65536 + n - 1) / n);
#endif
}

void fx_blur_h(const pixel32 *src, pixel32 *dst, int32_t src_x, int32_t src_y, int32_t dst_x,
               int32_t dst_y, int32_t w, int32_t h, int32_t pitch, int32_t n) {
    if (w <= 0 || h <= 0) return;
    for (int32_t j = 0; j < h; j++) {
        const pixel32 *s = src + ptrdiff_t(src_y + j) * pitch + src_x;
        pixel32 *d = dst + ptrdiff_t(dst_y + j) * pitch + dst_x;
        if (n == 1)
            copy_colour(s, d, 1, w);
        else if (n <= 0 || n >= FX_BLUR_ZERO_N)
            fill_black(d, 1, w);
        else {
#ifdef __SSE2__
            if (w <= FX_BLUR_ROW_MAX) {
                blur_row(s, d, w, n);
                continue;
            }
#endif
            blur_segment(s, d, 1, w, n);
        }
    }
}

void fx_blur_v(const pixel32 *src, pixel32 *dst, int32_t src_x, int32_t src_y, int32_t dst_x,
               int32_t dst_y, int32_t w, int32_t h, int32_t pitch, int32_t n) {
    if (w <= 0 || h <= 0) return;
    const pixel32 *s = src + ptrdiff_t(src_y) * pitch + src_x;
    pixel32 *d = dst + ptrdiff_t(dst_y) * pitch + dst_x;
    int32_t x = 0;
    if (n == 1 || n <= 0 || n >= FX_BLUR_ZERO_N) {
        // Rows are the faster way through memory, and these widths have no
        // running sum to carry down the columns.
        for (int32_t j = 0; j < h; j++) {
            if (n == 1)
                copy_colour(s + ptrdiff_t(j) * pitch, d + ptrdiff_t(j) * pitch, 1, w);
            else
                fill_black(d + ptrdiff_t(j) * pitch, 1, w);
        }
        return;
    }
#ifdef __SSE2__
    for (; x + 4 <= w; x += 4) blur_columns4(s + x, d + x, pitch, h, n);
#endif
    for (; x < w; x++) blur_segment(s + x, d + x, pitch, h, n);
}

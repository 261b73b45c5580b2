// text.cpp -- bitmap text.
#include "fx/text.h"

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "assets/bank.h"

uint8_t fx_mul_table[256][256];

namespace {

// Per character code, its record in the bank's glyph table, or null.
const int32_t *fx_font_index[256];

int32_t fx_font_dst_w, fx_font_dst_h;
const uint8_t *fx_font_sheet;
int32_t fx_font_sheet_w, fx_font_sheet_h;

constexpr int32_t FX_GLYPH_INTS = 6;  // int32 per record in the bank's table

#ifdef __SSE2__
// floor(v / 255) for v up to 65535: (v * 0x8081) >> 23; the same quotient as
// an fx_mul_table entry for a product of two bytes.
inline __m128i div255(__m128i v) {
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(int16_t(0x8081))), 7);
}

// Two pixels widened to 16 bits: the sheet's colour over the destination's.
inline __m128i blend2(__m128i s, __m128i d) {
    // Each pixel's transparency in all four of its lanes.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i ink = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_add_epi16(div255(_mm_mullo_epi16(ink, s)), div255(_mm_mullo_epi16(a, d)));
}

// Four sheet pixels over four destination pixels. Runs that are wholly clear
// or wholly opaque, the bulk of a glyph's box, skip the arithmetic.
inline void blend4(const uint8_t *sheet, uint8_t *dst) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sheet));
    const __m128i top = _mm_set1_epi32(int32_t(0xFF000000));
    const __m128i a = _mm_and_si128(s, top);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, top)) == 0xFFFF) return;
    __m128i *p = reinterpret_cast<__m128i *>(dst);
    const __m128i d = _mm_loadu_si128(p);
    __m128i colour;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) {
        colour = s;
    } else {
        const __m128i zero = _mm_setzero_si128();
        colour = _mm_packus_epi16(blend2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                  blend2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
    }
    // The destination keeps its own top byte.
    _mm_storeu_si128(p, _mm_or_si128(_mm_andnot_si128(top, colour), _mm_and_si128(top, d)));
}
#endif

}  // namespace

void fx_font_setup(int32_t dst_w, int32_t dst_h, int32_t sheet_w, int32_t sheet_h,
                   const uint8_t *sheet) {
    for (const int32_t *&g : fx_font_index) g = nullptr;
    for (const int32_t *rec = demo_glyph_table; rec[0] != 0; rec += FX_GLYPH_INTS)
        fx_font_index[uint8_t(rec[0])] = rec;
    fx_font_dst_w = dst_w;
    fx_font_dst_h = dst_h;
    fx_font_sheet = sheet;
    fx_font_sheet_w = sheet_w;
    fx_font_sheet_h = sheet_h;
    for (int32_t i = 0; i < 256; i++)
        for (int32_t j = 0; j < 256; j++) fx_mul_table[i][j] = uint8_t(i * j / 255);
}

int32_t fx_draw_glyph(pixel32 *dst, int32_t x, int32_t y, uint8_t ch) {
    const int32_t *rec = fx_font_index[ch];
    if (!rec) return ch == ' ' ? x + FX_SPACE_ADVANCE : x;
    fx_glyph g;
    std::memcpy(&g, rec, sizeof g);

    int32_t sx = g.left, sy = g.top;
    int32_t w = g.right - g.left + 1, h = g.bottom - g.top + 1;
    y -= g.baseline - g.top;
    if (y < 0) {
        sy -= y;
        h += y;
        y = 0;
    }
    if (y + h > fx_font_dst_h) h = fx_font_dst_h - y;
    if (x < 0) {
        sx -= x;
        w += x;
        x = 0;
    }
    if (x + w > fx_font_dst_w) w = fx_font_dst_w - x;
    const int32_t next = x + w;
    if (w <= 0) return next;

    for (int32_t r = 0; r < h; r++) {
        const uint8_t *s = fx_font_sheet + (ptrdiff_t(sy + r) * fx_font_sheet_w + sx) * 4;
        uint8_t *d = reinterpret_cast<uint8_t *>(dst + ptrdiff_t(y + r) * fx_font_dst_w + x);
        int32_t c = 0;
#ifdef __SSE2__
        for (; c + 4 <= w; c += 4, s += 16, d += 16) blend4(s, d);
#endif
        for (; c < w; c++, s += 4, d += 4) {
            const int32_t a = s[3];
            // Most of a glyph's box is fully clear or fully inked; there the
            // blend reduces to keeping the destination or taking the sheet's
            // colour exactly (255 * v / 255 = v), and the tables are skipped.
            if (a == 255) continue;
            if (a == 0) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                continue;
            }
            const uint8_t *ink = fx_mul_table[255 - a], *keep = fx_mul_table[a];
            d[0] = uint8_t(ink[s[0]] + keep[d[0]]);
            d[1] = uint8_t(ink[s[1]] + keep[d[1]]);
            d[2] = uint8_t(ink[s[2]] + keep[d[2]]);
        }
    }
    return next;
}

void fx_draw_text(pixel32 *dst, int32_t x, int32_t y, const char *text) {
    for (const char *p = text; *p; p++) x = fx_draw_glyph(dst, x, y, uint8_t(*p));
}

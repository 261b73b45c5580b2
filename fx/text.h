// text.h -- proportional bitmap text cut out of a glyph sheet: every caption
// and credit of the production. Glyphs blend through their own per-pixel
// transparency, so their anti-aliased edges sit softly on any background.
#pragma once

#include <cstdint>

#include "display/frame.h"

// One glyph record as the bank's glyph table holds it (six int32 in this
// order), in sheet pixels: right and bottom inclusive; the baseline row is the
// sheet row that sits on the text's baseline. Code 0 ends the table.
struct fx_glyph {
    int32_t code;  // character code 1..255
    int32_t left, right;
    int32_t top, bottom;
    int32_t baseline;
};

// The advance of a space, which has no glyph.
constexpr int32_t FX_SPACE_ADVANCE = 6;

// Entry (i, j) = (i * j) / 255, truncated. Filled by fx_font_setup.
extern uint8_t fx_mul_table[256][256];

// Indexes the bank's glyph table (demo_glyph_table; a later record for the
// same code replaces an earlier one) and keeps the destination size, which is
// both the clip rectangle and the destination's row length, and the glyph
// sheet: pixels of blue, green, red and transparency (255 = transparent, 0 =
// opaque), sheet_w per row.
void fx_font_setup(int32_t dst_w, int32_t dst_h, int32_t sheet_w, int32_t sheet_h,
                   const uint8_t *sheet);

// Draws character ch with its baseline on row y and its left edge at x,
// clipped to the destination; the top byte of every pixel stays as it was.
// Returns where the next glyph starts: x plus the glyph's width, or the
// destination width for a glyph cut at the right edge. A character without a
// glyph draws nothing and advances by FX_SPACE_ADVANCE if it is a space, else 0.
int32_t fx_draw_glyph(pixel32 *dst, int32_t x, int32_t y, uint8_t ch);

// One line of zero-terminated text, each character starting where the last
// one ended; no kerning, no extra spacing, no line breaks.
void fx_draw_text(pixel32 *dst, int32_t x, int32_t y, const char *text);

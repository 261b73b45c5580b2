// text.h -- proportional bitmap text cut out of a glyph sheet.
#pragma once

#include <cstdint>

// Destination size (clip rectangle and row length) and the glyph sheet: pixels
// of blue, green, red and transparency (255 = transparent), sheet_w per row.
void fx_font_setup(int32_t dst_w, int32_t dst_h, int32_t sheet_w, int32_t sheet_h,
                   const uint8_t *sheet);

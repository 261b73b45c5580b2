// panorama.h -- two wide layers wrapped round the viewer as if painted inside
// a cylinder and seen through a lens that bends rows towards the top and
// bottom edges; the front layer scrolls twice as fast as the back one and lets
// it show through wherever it holds its key colour.
#pragma once

#include <cstdint>

#include "display/frame.h"

// Layer column seen at each screen column before scrolling: 847 at the left
// edge, 982 in the middle, 1116 at the right edge (one layer width plus the
// cylinder angle, so the scroll stays positive).
extern int32_t fx_pan_col[FRAME_W];
// Per screen pixel, row-major: the start offset of the layer row seen there,
// that is 982 * layer row (1..238; rows 0 and 239 are never shown).
extern int32_t fx_pan_row[FRAME_PIXELS];

// Fills both tables, once; returns 1.
int32_t fx_pan_tables_fill(void);

// Draws all of dst from demo_pan_front over demo_pan_back at time t (demo
// clock units): the front layer moves two layer columns per unit, the back
// layer one, both wrapping after 982 columns. The key colour is the front
// layer's first pixel, compared as a full 32-bit value.
void fx_pan_render(pixel32 *dst, uint32_t t);

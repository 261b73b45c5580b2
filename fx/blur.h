// blur.h -- box blurs along rows and along columns, and the division table
// whose rows they add through: every sample is divided by the blur width before
// it joins the running sum, so no sum ever needs dividing.
#pragma once

#include <cstdint>

#include "display/frame.h"

constexpr int32_t FX_DIV_ROWS = 640;  // blur widths 0..639

// Row n, entry v: v / n, truncated, for n = 1..639; row 0 holds 255 everywhere.
// Filled once by fx_div_table_fill, read-only afterwards.
extern int32_t fx_div_table[FX_DIV_ROWS][256];

void fx_div_table_fill(void);

// Both blurs take the same arguments: the w x h rectangle at (src_x, src_y) of
// src is blurred into the w x h rectangle at (dst_x, dst_y) of dst; both
// images have rows of pitch pixels, and the two rectangles must not overlap.
//
// A rectangle row (fx_blur_h) or column (fx_blur_v) is a segment S[0..len-1].
// Output pixel x of a segment gets, per colour channel, the sum of
// fx_div_table[n][S[k].c] over k = x + (n >> 1) - n + 1 .. x + (n >> 1), where
// only samples inside the segment take part: the sum is not renormalised, so
// the first n - 1 - (n >> 1) and the last n >> 1 pixels come out darker. Byte 3
// of the source is ignored; every written pixel has top byte 0 and no other
// pixel is touched.
//
// The scene script keeps n within 1..len. Beyond that the formula above still
// holds and nothing outside the rectangles is read or written: a window wider
// than the segment simply takes in the whole segment; from n = 256 on every
// quotient v / n is 0, so the output is black (as it is for n = 0, whose table
// row of 255s cancels itself); a negative n, which has no table row, also
// gives black.
void fx_blur_h(const pixel32 *src, pixel32 *dst, int32_t src_x, int32_t src_y, int32_t dst_x,
               int32_t dst_y, int32_t w, int32_t h, int32_t pitch, int32_t n);
// The same along the columns of the rectangle.
void fx_blur_v(const pixel32 *src, pixel32 *dst, int32_t src_x, int32_t src_y, int32_t dst_x,
               int32_t dst_y, int32_t w, int32_t h, int32_t pitch, int32_t n);

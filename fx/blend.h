// blend.h -- whole-image compositing on raw bytes: every fade, cross-fade and
// overlay of the production. Both operations treat the four bytes of a pixel
// alike, the top byte included, and work in place (dst may be a or b).
#pragma once

#include <cstdint>

#include "display/frame.h"

// Byte by byte: (a * (255 - alpha)) / 255 + (b * alpha) / 255, each product
// truncated on its own. alpha 0 copies a exactly, 255 copies b exactly.
void fx_crossfade(const pixel32 *a, const pixel32 *b, pixel32 *dst, int32_t count, int32_t alpha);

// Byte by byte: min(255, min(255, a * weight_a / 255) + min(255, b * weight_b / 255)).
// A weight is a gain in 255ths: 255 leaves the image as it is, 0 removes it.
void fx_weighted_add(const pixel32 *a, const pixel32 *b, pixel32 *dst, int32_t count,
                     int32_t weight_a, int32_t weight_b);

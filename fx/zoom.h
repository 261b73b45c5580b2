// zoom.h -- the endless zoom: a rotating, rocking view that dives into one
// texel of an outer texture, which is drawn with a whole copy of the inner
// texture, through three textures in turn.
#pragma once

#include <cstdint>

#include "display/frame.h"

// The zoom exponent the production always passes: how sharply the dive
// speeds up within each cycle.
constexpr double FX_ZOOM_EXPONENT = 5.0;

// Output width and height; the output is width * height pixels, rows of
// width pixels. Nothing is drawn until a size has been set.
void fx_zoom_set_size(int32_t width, int32_t height);

// One frame at time t (demo clock units; decreasing t zooms out). Each cycle of
// 256 units zooms by 256 into the outer texture while cross-fading to the
// inner one; the cycles take the textures as pairs (1, 2), (2, 3), (3, 1) in
// turn. The textures are 256 x 256 and wrap in both directions; a null one
// stands for demo_tex_zoom_1, _2 or _3 in its position. Every output pixel has
// top byte 0.
void fx_zoom_render(pixel32 *dst, int32_t t, double e, const pixel32 *tex1, const pixel32 *tex2,
                    const pixel32 *tex3);

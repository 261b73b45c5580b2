// cards.h -- six tall textured cards turning about their vertical axes in a
// row across the screen, drifting up or down and casting a shadow to their
// left; drawn as quads by a scanline filler with affine texture mapping and
// colour-key transparency.
#pragma once

#include <cstdint>

#include "display/frame.h"

// Card textures are 256 x 256; a quad's corners 0..3 carry the texture
// coordinates (1, 1), (255, 1), (255, 255), (1, 255).
constexpr int32_t FX_CARD_COUNT = 6;
constexpr int32_t FX_CARD_CYCLE = 700;  // time units: two halves, each a fade in, drift, fade out

// Folds one quad edge, from (xa, ya) with texture coordinates (ua, va) to
// (xb, yb) with (ub, vb), into the span tables: on each screen row the edge
// crosses, its x widens the row's span and brings its texture coordinates
// with it. A horizontal edge covers only the row ya, at xa.
void fx_quad_edge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua, int32_t va,
                  int32_t ub, int32_t vb);

// Draws the quad with corners (x[k], y[k]) into the frame320 dst: textured
// (shadow 0) or as a shadow that halves what it covers (shadow 1). Texels
// equal to the texture's first texel are transparent in both modes. There is
// no horizontal clipping: a span part left of column 0 lands at the end of the
// row above, a part right of column 319 at the start of the row below, and
// what would fall before the first or after the last pixel of the frame is
// dropped.
void fx_quad_fill(pixel32 *dst, const int32_t x[4], const int32_t y[4], const pixel32 *tex,
                  int32_t shadow);

// One frame of the cards at time t over the background picture (a frame320,
// which must not be dst): the background, then each card's shadow and the
// card, then the fade in or out at the start and end of each half cycle.
void fx_cards_render(pixel32 *dst, int32_t t, const pixel32 *background);

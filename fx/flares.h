// flares.h -- fifty soft light flares swirling round the centre of the frame,
// added with saturation so that where they overlap they burn out to white.
#pragma once

#include <cstdint>

#include "display/frame.h"

constexpr int32_t FX_FLARE_COUNT = 50;

// Adds demo_flare_sprite (32 x 32, halved at start-up) at fifty positions that
// follow Lissajous-like paths scaled by a pseudo depth, at time t (demo clock
// units), into the frame320 dst: each of the four bytes of a covered pixel
// becomes min(255, byte + sprite byte). Sprite rows off the frame are skipped;
// the paths never leave the frame sideways.
void fx_flares(pixel32 *dst, int32_t t);

// fill_z.h -- the span fillers of z-buffered faces: affine ones that test and
// write depth, and perspective-correct ones.
//
// Both kinds read the edge tables of raster/fill.h with 256/depth (float,
// larger = nearer, 0 = empty) in the last word of the row. A pixel is drawn
// only where its value is strictly greater than the z-buffer's; the value is
// then stored there too. Equal values do not draw, so of two coplanar faces
// the first one drawn stays.
//
// Affine (rows from the affine walker, or the perspective walker for the keys
// without texture): the depth value is interpolated in screen space from the
// integer column xr of the right edge. Flat, blending flat and backdrop spans
// step it over the exact 16.16 width, the others over the whole-pixel width.
//
// Perspective (rows from the perspective walker: word 0 x, then every
// attribute times 256 / depth, then 256 / depth): the quotients are
// interpolated along the span and divided back at the ends of runs of 16
// pixels; the attributes step linearly in between as 8.8 integers.
#pragma once

#include "raster/fill.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// 8-bit output: palette indices, byte textures.
void rast_fill_flat_z8();
void rast_fill_gouraud_z8();
void rast_fill_texture_z8();
void rast_fill_texture_env_z8();
void rast_fill_bump_env_z8();
void rast_fill_texture_persp8();
void rast_fill_texture_gouraud_persp8();
void rast_fill_texture_env_persp8();
void rast_fill_bump_env_persp8();

// 32-bit output: pixel32, pixel32 textures.
void rast_fill_flat_z32();
void rast_fill_flat_blend_z32();
void rast_fill_gouraud_z32();
void rast_fill_texture_z32();
void rast_fill_texture_env_z32();
void rast_fill_bump_env_z32();
// Texture slot 1 holds a full-screen image laid out like the output (row *
// width + column); the polygon's shape and depth decide where it shows.
// Pixels whose offset lies past the end of the image (a 256x256 texture
// holds 65536) are left alone, depth included.
void rast_fill_backdrop32();
void rast_fill_texture_persp32();
void rast_fill_texture_gouraud_persp32();
void rast_fill_texture_blend_persp32();
void rast_fill_texture_env_persp32();
void rast_fill_bump_env_persp32();

namespace rast {

// Spans are walked in pieces of at most this many columns (a multiple of 16,
// the perspective run length, so no run straddles two pieces).
constexpr int32_t DEPTH_CHUNK = 512;

// The depth values of n pixels stepped from the right: value k is z after k
// float additions of step, as a plain loop would give them. They are stored
// by column, out[n - 1 - k]; the result is the value after the n-th addition.
// Stretches where the sum stays inside one binade (and so on one grid of
// representable floats) are worked out as z + j * step' several at a time
// instead of one serial addition after another.
float depth_chain(float z, float step, int32_t n, float *out);

#ifdef __SSE2__
// The depth test of the four columns from zb: the mask of those whose value
// in z is greater than the z-buffer's, which then take that value. Its bits
// (one per column) go to `bits`.
inline __m128i depth_test4(float *zb, const float *z, int32_t *bits) {
    const __m128 zv = _mm_loadu_ps(z), old = _mm_loadu_ps(zb);
    const __m128 m = _mm_cmpgt_ps(zv, old);
    *bits = _mm_movemask_ps(m);
    if (*bits == 15)
        _mm_storeu_ps(zb, zv);
    else if (*bits)
        _mm_storeu_ps(zb, _mm_or_ps(_mm_and_ps(m, zv), _mm_andnot_ps(m, old)));
    return _mm_castps_si128(m);
}

// Four pixels stored where the mask (with its bits) is set; the others keep
// their bytes.
inline void masked_store4(uint32_t *p, __m128i m, int32_t bits, __m128i colour) {
    __m128i *to = reinterpret_cast<__m128i *>(p);
    if (bits == 15)
        _mm_storeu_si128(to, colour);
    else
        _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(m, colour), _mm_andnot_si128(m, _mm_loadu_si128(to))));
}
#endif

}  // namespace rast

// fill.h -- edge walkers, edge tables and the affine span fillers.
//
// A polygon is drawn in two steps. poly_draw_polygon hands every edge to the
// current edge walker, which writes the edge's x and its attributes for each
// pixel row it crosses into one of the two edge tables; then the current span
// filler reads, row by row, the left and the right entry and fills the pixels
// between them. An edge goes to the left table when it runs upwards on screen,
// so only clockwise polygons (x right, y down) come out filled.
//
// Row layout, shared by the walkers and every filler: word k holds the field
// rast_attr_list[k] of the polygon corners (raster/poly.h).
//   word 0                 x, 16.16 pixels (integer part = high 16 bits)
//   words 1..             affine walker: field * 256 as an integer
//                           (u, v, env_u, env_v in 8.16 texels, shade with the
//                           level in bits 16..23);
//                         perspective walker: field * 256 / depth, float
//   last word, z-buffer   256 / depth, float (0 = infinitely far)
//
// The fillers come in an 8-bit form (palette indices, byte textures) and a
// 32-bit form (pixel32, pixel32 textures); texture slot 3 (bump) is a byte
// map at both depths. All fillers walk each span from its right end to its
// left end, so a span clipped at the left border keeps its values.
//
// Single-threaded: the tables and the gradient scratch are engine-wide.
#pragma once

#include <cstdint>

#include "raster/poly.h"

constexpr int32_t RAST_EDGE_ROWS = 640;  // more than the largest output height
constexpr int32_t RAST_EDGE_WORDS = 8;

// Edges running upwards (second corner above the first) go left, the others right.
extern int32_t rast_left_edges[RAST_EDGE_ROWS][RAST_EDGE_WORDS];
extern int32_t rast_right_edges[RAST_EDGE_ROWS][RAST_EDGE_WORDS];

// The bits of v as a value of type To, of the same size (std::bit_cast,
// which not every C++ library we build with has yet).
template <class To, class From>
constexpr To rast_bit_cast(const From &v) {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, v);
}

inline float rast_word_float(int32_t w) { return rast_bit_cast<float>(w); }
inline int32_t rast_float_word(float f) { return rast_bit_cast<int32_t>(f); }

// Float to int32 toward zero. Values beyond the range saturate and NaN gives
// 0, so a wild corner from a damaged scene cannot make a conversion undefined;
// every value a sane polygon produces converts exactly as a plain cast.
inline int32_t rast_trunc(float f) {
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f > -2147483648.0f) return int32_t(f);
    return f != f ? 0 : INT32_MIN;
}

// 32-bit two's complement arithmetic with wrap-around: the fixed-point values
// are stepped like the registers of the machine this renderer grew up on, and
// an overflow from an absurd coordinate must wrap, not be undefined.
inline int32_t rast_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t rast_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t rast_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t rast_shl(int32_t a, int32_t n) { return int32_t(uint32_t(a) << n); }
// a / b truncating toward zero, b != 0; INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t rast_div(int32_t a, int32_t b) { return int32_t(int64_t(a) / int64_t(b)); }

// The walkers (chosen by poly_select_filler: perspective for key bit 0x080).
void rast_edge_affine(const poly_vertex *first, const poly_vertex *second);
void rast_edge_perspective(const poly_vertex *first, const poly_vertex *second);

// Per-pixel increments of the texture and environment coordinates, taken once
// per polygon from its middle row. A polygon whose middle row is too narrow to
// give new ones keeps those of the polygon drawn before it.
struct rast_gradients {
    int32_t du, dv;    // texture, 8.8 per pixel (8.16 for the 8-bit texture + Gouraud filler)
    int32_t deu, dev;  // environment, 8.8 per pixel
    int32_t bump_a, bump_c;  // bump direction, length 512 along (du, dv)
};
extern rast_gradients rast_grad;

// 8-bit output: palette indices, byte textures.
void rast_fill_flat8();
void rast_fill_gouraud8();
void rast_fill_texture8();
void rast_fill_texture_gouraud8();
void rast_fill_texture_env8();
void rast_fill_texture_env_keyed8();
void rast_fill_bump_env8();

// 32-bit output: pixel32, pixel32 textures.
void rast_fill_flat32();
void rast_fill_gouraud32();
void rast_fill_texture32();
void rast_fill_texture_gouraud32();
void rast_fill_texture_env32();
void rast_fill_texture_blend32();
void rast_fill_bump_env32();

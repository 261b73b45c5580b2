// rast.h -- the polygon stage's lookup tables, built once when the engine
// starts and never changed afterwards.
#pragma once

#include <cstdint>

constexpr int32_t RAST_SQRT_ENTRIES = 4096;
constexpr int32_t RAST_MUL_ENTRIES = 256 * 256;

// Entry i approximates 256 * sqrt(i): exact (256 n) at every square n * n,
// linear between squares.
extern int32_t rast_sqrt_table[RAST_SQRT_ENTRIES];
// Entry a * 256 + b = (a * b) >> 8: a channel scaled by a level, or two
// channels multiplied.
extern uint8_t rast_mul_table[RAST_MUL_ENTRIES];

void rast_build_tables();

// 256 * sqrt(x) ~= result * 2^shift. x is taken as unsigned 32-bit, so a sum
// of squares that overflowed into the sign bit still gets its root.
int32_t rast_isqrt(int32_t x, int32_t *shift);

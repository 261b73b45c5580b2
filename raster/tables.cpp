// tables.cpp -- the square-root and multiplication tables of the fillers.
//
// Both are built by accumulation, without a multiply or a root: each integer
// root n owns the 2n + 1 entries from n * n on, stepping by 65536 / (2n + 1)
// in 8.8; each row a of the product table steps by a in 8.8.
#include "raster/rast.h"
#include "raster/simd.h"

int32_t rast_sqrt_table[RAST_SQRT_ENTRIES];
uint8_t rast_mul_table[RAST_MUL_ENTRIES];

void rast_build_tables() {
    int32_t i = 0;
    for (int32_t j = 1, base = 0; i < RAST_SQRT_ENTRIES; j += 2, base += 256) {
        int32_t acc = 0, step = 65536 / j;
        for (int32_t k = 0; k < j && i < RAST_SQRT_ENTRIES; k++, acc += step) rast_sqrt_table[i++] = base + (acc >> 8);
    }
    for (int32_t a = 0; a < 256; a++) {
        int32_t acc = 0;
        for (int32_t b = 0; b < 256; b++, acc += a) rast_mul_table[a * 256 + b] = uint8_t(acc >> 8);
    }
}

int32_t rast_isqrt(int32_t x, int32_t *shift) {
    uint32_t v = uint32_t(x);
    int32_t s = 0;
    while (v > uint32_t(RAST_SQRT_ENTRIES - 1)) {
        v >>= 6;
        s += 3;
    }
    *shift = s;
    return rast_sqrt_table[v];
}

bool rast_cpu_has_avx2() {
#if RAST_HAVE_AVX2
    // The compiler's check also asks the system whether it saves the wide
    // registers. The explicit start makes it safe before main(), where the
    // flag below is set.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool rast_cpu_has_avx512() {
#if RAST_HAVE_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

bool rast_avx2 = rast_cpu_has_avx2();
bool rast_avx512 = rast_cpu_has_avx512();

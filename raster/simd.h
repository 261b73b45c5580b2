// simd.h -- wider vector paths for the span fillers, chosen when the
// processor runs them.
//
// The tree is built for plain x86-64, where SSE2 is the widest vector unit
// every machine has. Fillers that gain from AVX2 carry a second inner loop,
// compiled for AVX2 between RAST_AVX2_BEGIN and RAST_AVX2_END (functions and
// lambdas defined there get the instructions; code around them does not), and
// take it only while rast_avx2 is set. Every such path gives exactly the bytes
// of the SSE2 and the scalar paths; so do the AVX-512 ones below.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define RAST_HAVE_AVX2 1
#include <immintrin.h>
#if defined(__clang__)
#define RAST_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define RAST_AVX2_END _Pragma("clang attribute pop")
#define RAST_AVX512_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,avx512f,avx512bw,avx512vl\"))), apply_to = function)")
#define RAST_AVX512_END _Pragma("clang attribute pop")
#else
#define RAST_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define RAST_AVX2_END _Pragma("GCC pop_options")
// GCC 12's own AVX-512 headers leave the unused lanes of some operations
// undefined on purpose, which its uninitialised-use warning then reports.
#define RAST_AVX512_BEGIN                                                              \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,avx512f,avx512bw,avx512vl\")") \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define RAST_AVX512_END _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")
#endif
#else
#define RAST_HAVE_AVX2 0
#endif

// Whether the processor (and its operating system) runs AVX2.
bool rast_cpu_has_avx2();
// Whether it runs AVX-512 with byte and word operations on vectors of every
// width (the F, BW and VL sets).
bool rast_cpu_has_avx512();

// The AVX2 paths are taken while this is set. It starts as
// rast_cpu_has_avx2(); tests clear it to check the SSE2 paths on a machine
// that has both. Never set it where rast_cpu_has_avx2() is false.
extern bool rast_avx2;
// A few fillers have AVX-512 paths as well, between RAST_AVX512_BEGIN and
// RAST_AVX512_END. They are taken where both flags are set; this one starts
// as rast_cpu_has_avx512(), and tests clear it to check the AVX2 paths.
extern bool rast_avx512;

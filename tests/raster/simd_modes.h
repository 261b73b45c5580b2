// simd_modes.h -- run a filler check once with the SSE2 paths and, where the
// processor has them, once more with the AVX2 paths and once with the AVX-512
// ones.
#pragma once

#include <gtest/gtest.h>

#include "raster/simd.h"

template <class Body>
void each_simd_mode(Body body) {
    const bool saved = rast_avx2, saved512 = rast_avx512;
    struct mode {
        bool avx2, avx512;
        const char *name;
    };
    for (const mode m : {mode{false, false, "SSE2 paths"}, mode{true, false, "AVX2 paths"},
                         mode{true, true, "AVX-512 paths"}}) {
        if ((m.avx2 && !rast_cpu_has_avx2()) || (m.avx512 && !rast_cpu_has_avx512())) continue;
        rast_avx2 = m.avx2;
        rast_avx512 = m.avx512;
        SCOPED_TRACE(m.name);
        body();
    }
    rast_avx2 = saved;
    rast_avx512 = saved512;
}

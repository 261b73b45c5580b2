// simd_modes.h -- run a filler check once with the SSE2 paths and, where the
// processor has AVX2, once more with the AVX2 paths.
#pragma once

#include <gtest/gtest.h>

#include "raster/simd.h"

template <class Body>
void each_simd_mode(Body body) {
    const bool saved = rast_avx2;
    for (bool on : {false, true}) {
        if (on && !rast_cpu_has_avx2()) continue;
        rast_avx2 = on;
        SCOPED_TRACE(on ? "AVX2 paths" : "SSE2 paths");
        body();
    }
    rast_avx2 = saved;
}

// Cross-fade and weighted add on whole frames, against one memcpy of a frame320.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio.h"
#include "fx/blend.h"

namespace {

// a, b and dst are all copy-initialised to FRAME_PIXELS zeros before the constructor body runs.
// Then a and b take successive draws from one seeded generator, so the two frames differ while dst
// starts at zero.
struct Frames {
    std::vector<pixel32> a = std::vector<pixel32>(FRAME_PIXELS), b = a, dst = a;
    Frames() {
        std::mt19937 rng(2);
        for (pixel32 &p : a) p = rng() & 0x00FFFFFF;
        for (pixel32 &p : b) p = rng() & 0x00FFFFFF;
    }
};

void BM_Crossfade(benchmark::State &state) {
    Frames f;
    int32_t alpha = 0;
    for (auto _ : state) {
        fx_crossfade(f.a.data(), f.b.data(), f.dst.data(), FRAME_PIXELS, alpha);
        // The step is 37 masked to 8 bits: 0, 37, 74, …, 222, then 259&255=3. Since 37 is odd,
        // alpha passes through all 256 values.
        alpha = (alpha + 37) & 255;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Crossfade);

void BM_WeightedAdd(benchmark::State &state) {
    Frames f;
    for (auto _ : state) {
        fx_weighted_add(f.a.data(), f.b.data(), f.dst.data(), FRAME_PIXELS, 256, 200);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WeightedAdd);

}  // namespace

int main(int argc, char **argv) {
    bench::register_memcpy("BM_Memcpy320x240", FRAME_BYTES);
    // Both blends are reported as ratios to the 320x240 memcpy, each with a goal of 10.
    return bench::run_with_ratios(argc, argv, "BM_Memcpy320x240",
                                  {{"BM_Crossfade", 10}, {"BM_WeightedAdd", 10}});
}

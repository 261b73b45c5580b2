// The doubling present into plain memory, against one memcpy of a 640x480 frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio.h"
#include "display/disp.h"

namespace {

// The source is filled with random colours whose top byte is cleared, from a fixed seed, so every
// run doubles the same frame. Only the doubling from src into dst is timed.
void BM_DoublePresent(benchmark::State &state) {
    std::vector<pixel32> src(FRAME_PIXELS), dst(SCREEN_W * SCREEN_H);
    std::mt19937 rng(1);
    for (pixel32 &p : src) p = rng() & 0x00FFFFFF;
    for (auto _ : state) {
        disp_double(src.data(), dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DoublePresent);

}  // namespace

int main(int argc, char **argv) {
    bench::register_memcpy("BM_Memcpy640x480", SCREEN_W * SCREEN_H * sizeof(pixel32));
    // The doubling is reported as a ratio to the memcpy benchmark registered on the line above,
    // with 2.5 given as its goal.
    return bench::run_with_ratios(argc, argv, "BM_Memcpy640x480", {{"BM_DoublePresent", 2.5}});
}

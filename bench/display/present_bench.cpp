// The doubling present into plain memory, against one memcpy of a 640x480 frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/disp.h"

namespace {

std::vector<pixel32> source_frame() {
    std::vector<pixel32> src(FRAME_PIXELS);
    std::mt19937 rng(1);
    for (pixel32 &p : src) p = rng() & 0x00FFFFFF;
    return src;
}

void BM_Memcpy640x480(benchmark::State &state) {
    std::vector<pixel32> a(SCREEN_W * SCREEN_H, 1), b(SCREEN_W * SCREEN_H);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), b.size() * sizeof(pixel32));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size() * sizeof(pixel32)));
}
BENCHMARK(BM_Memcpy640x480);

void BM_DoublePresent(benchmark::State &state) {
    std::vector<pixel32> src = source_frame(), dst(SCREEN_W * SCREEN_H);
    for (auto _ : state) {
        disp_double(src.data(), dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size() * sizeof(pixel32)));
}
BENCHMARK(BM_DoublePresent);

}  // namespace

// Prints the doubling's cost as a multiple of the memcpy measured in the same run.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    struct Collect : benchmark::ConsoleReporter {
        double memcpy_ns = 0, present_ns = 0;
        void ReportRuns(const std::vector<Run> &runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const Run &r : runs) {
                if (r.run_type != Run::RT_Iteration) continue;
                double ns = r.GetAdjustedRealTime();
                if (r.benchmark_name().find("Memcpy") != std::string::npos) memcpy_ns = ns;
                if (r.benchmark_name().find("DoublePresent") != std::string::npos) present_ns = ns;
            }
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.memcpy_ns > 0 && reporter.present_ns > 0)
        std::printf("present / memcpy(640x480) = %.2f (goal: within 2.5)\n",
                    reporter.present_ns / reporter.memcpy_ns);
    benchmark::Shutdown();
    return 0;
}

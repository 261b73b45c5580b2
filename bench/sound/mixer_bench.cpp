// The mixer at the production's heaviest load: ten playing voices mixed to
// 16-bit mono at 44100 Hz, one tick's chunk of 1000 samples per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/mix.h"
#include "sound/snd.h"

namespace {

constexpr int32_t VOICES = 10;
constexpr double NS_PER_OUTPUT_SAMPLE = 1e9 / SND_RATE_16BIT;

// Ten looping samples of different lengths, played at ten different pitches.
std::vector<int8_t> sample_data(VOICES * 4096 + 1);

void setup(int32_t interpolate) {
    mix_init(SND_RATE_16BIT);
    snd_device.interpolate = interpolate;
    mix_set_master_volume(64);
    mix_set_channel_count(VOICES);
    // The same fixed linear congruential seed on every call, so every benchmark mixes identical
    // noise.
    uint32_t seed = 12345;
    for (int8_t &s : sample_data) {
        seed = seed * 1103515245u + 12345u;
        // The top byte of the state, its best-mixed bits, taken as a signed sample.
        s = int8_t(seed >> 24);
    }
    const int32_t periods[VOICES] = {428, 113, 214, 320, 856, 160, 254, 570, 143, 381};
    for (int32_t n = 0; n < VOICES; n++) {
        // Voice n gets 1024 + 300n bytes at offset 4096n, so the longest, n = 9 with 3724 bytes,
        // still ends inside its own 4096-byte slot.
        uint32_t length = 1024u + 300u * uint32_t(n);
        mix_upload_sample(n + 1, sample_data.data() + n * 4096, length, 16, length - 1, 1);
        // Voices count from 0 and samples from 1, so voice n plays sample n + 1.
        mix_select_voice(n);
        mix_set_sample(n + 1);
        mix_set_period(periods[n]);
        mix_set_volume(40 + 2 * n);
        mix_set_panning(n * 25);
        mix_set_position(0);
    }
}

void mix_bench(benchmark::State &state, int32_t interpolate, int32_t sixteen_bit) {
    setup(interpolate);
    // Two bytes per sample fit a 16-bit chunk; the 8-bit benchmark renders into the same buffer.
    std::vector<uint8_t> out(2 * SND_CHUNK_16BIT);
    for (auto _ : state) {
        mix_render(out.data(), SND_CHUNK_16BIT, sixteen_bit);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Items are output samples, so the reported item rate is samples mixed per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * SND_CHUNK_16BIT);
}

void BM_TenVoices16BitMono(benchmark::State &state) { mix_bench(state, 0, 1); }
BENCHMARK(BM_TenVoices16BitMono);

void BM_TenVoices8BitMono(benchmark::State &state) { mix_bench(state, 0, 0); }
BENCHMARK(BM_TenVoices8BitMono);

void BM_TenVoices16BitMonoInterpolating(benchmark::State &state) { mix_bench(state, 1, 1); }
BENCHMARK(BM_TenVoices16BitMonoInterpolating);

}  // namespace

// Prints, per benchmark, the cost of one output sample and how many times
// faster than real time (44100 samples per second) the mixer runs.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    struct Collect : benchmark::ConsoleReporter {
        std::vector<std::pair<std::string, double>> ns;  // per iteration
        void ReportRuns(const std::vector<Run> &runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const Run &r : runs)
                if (r.run_type == Run::RT_Iteration)
                    ns.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto &[name, ns] : reporter.ns) {
        // A chunk of 10000 ns gives 10 ns per sample; at 44100 Hz one sample lasts about 22676 ns,
        // so the ratio is about 2268, which meets the goal.
        double per_sample = ns / SND_CHUNK_16BIT;
        double ratio = NS_PER_OUTPUT_SAMPLE / per_sample;
        const char *goal = "";
        // Only the plain 16-bit benchmark has a goal; the 8-bit and interpolating runs print their
        // figures without one.
        if (name == "BM_TenVoices16BitMono")
            goal = ratio >= 2000 ? " (goal: at least 2000)" : " (goal: at least 2000)  MISSED";
        std::printf("%-36s %6.2f ns per output sample = %7.0f x real time%s\n", name.c_str(),
                    per_sample, ratio, goal);
    }
    benchmark::Shutdown();
    return 0;
}

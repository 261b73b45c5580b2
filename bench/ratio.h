// ratio.h -- benchmark main that also prints every benchmark's time as a
// multiple of a baseline (a memcpy of a frame) measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct goal {
    const char *name;  // benchmark name
    double ratio;      // the cost it should stay within, in baselines; 0: no goal, shown for comparison
};

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;  // adjusted real time per iteration
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

// Registers the baseline: one memcpy of bytes between two buffers.
inline void register_memcpy(const char *name, size_t bytes) {
    benchmark::RegisterBenchmark(name, [bytes](benchmark::State &state) {
        std::vector<unsigned char> a(bytes, 1), b(bytes);
        for (auto _ : state) {
            std::memcpy(b.data(), a.data(), bytes);
            benchmark::ClobberMemory();
        }
    });
}

// Runs the registered benchmarks and prints "name / baseline = x (goal: within g)".
inline int run_with_ratios(int argc, char **argv, const char *baseline,
                           const std::vector<goal> &goals) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto base = reporter.ns.find(baseline);
    if (base != reporter.ns.end() && base->second > 0) {
        for (const goal &g : goals) {
            auto it = reporter.ns.find(g.name);
            if (it == reporter.ns.end()) continue;
            double r = it->second / base->second;
            if (g.ratio <= 0) {
                std::printf("%-28s %9.1f us = %5.2f x %s (for comparison)\n", g.name, it->second / 1000.0, r,
                            baseline);
                continue;
            }
            std::printf("%-28s %9.1f us = %5.2f x %s (goal: within %.1f)%s\n", g.name,
                        it->second / 1000.0, r, baseline, g.ratio, r <= g.ratio ? "" : "  MISSED");
        }
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

// The six generated pictures: the generator's budget for all six together is
// about four seconds of one core. Process CPU time counts both render threads.
#include <benchmark/benchmark.h>

#include "assets/forge.h"

namespace {

// Each iteration calls the given generator once and passes its pixel pointer to DoNotOptimize so
// the result is kept. The image goes out of scope inside the iteration, so releasing it is timed
// along with making it.
void BM_Picture(benchmark::State &state, forge_image (*make)(void)) {
    for (auto _ : state) {
        forge_image img = make();
        benchmark::DoNotOptimize(img.px.data());
    }
}
// Process CPU time adds up the time of every thread in the process, so both render threads are
// counted. Each picture runs a fixed two iterations rather than as many as the library would pick.
BENCHMARK_CAPTURE(BM_Picture, intro, forge_pic_intro)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Picture, intro_b, forge_pic_intro_b)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Picture, overlay, forge_pic_overlay)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Picture, cards, forge_pic_cards)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Picture, cards_b, forge_pic_cards_b)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Picture, finale, forge_pic_finale)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(2);

// One iteration makes all six pictures in turn, so its time is the whole set together, the figure
// the four-second budget applies to.
void BM_AllSixPictures(benchmark::State &state) {
    forge_image (*const makers[])(void) = {forge_pic_intro, forge_pic_intro_b, forge_pic_overlay,
                                           forge_pic_cards, forge_pic_cards_b, forge_pic_finale};
    for (auto _ : state)
        for (auto make : makers) {
            forge_image img = make();
            benchmark::DoNotOptimize(img.px.data());
        }
}
// A single iteration is enough here, because one iteration already runs all six generators.
BENCHMARK(BM_AllSixPictures)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

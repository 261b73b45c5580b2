// The 2D effects on whole frames, against one memcpy of a frame320.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "assets/bank.h"
#include "bench/ratio.h"
#include "fx/blur.h"
#include "fx/cards.h"
#include "fx/flares.h"
#include "fx/panorama.h"
#include "fx/text.h"
#include "fx/zoom.h"

namespace {

// One random source frame from a fixed seed, plus a destination of the same size that starts at
// zero.
struct Frames {
    std::vector<pixel32> a = std::vector<pixel32>(FRAME_PIXELS), dst = a;
    Frames() {
        std::mt19937 rng(2);
        for (pixel32 &p : a) p = rng() & 0x00FFFFFF;
    }
};

// Widths: 4 behind the panorama, 41 the opening picture's start, 60 the
// widest vertical blur.
void BM_BlurH(benchmark::State &state) {
    Frames f;
    // Called before the timed loop, so its cost stays out of the blur's timing.
    fx_div_table_fill();
    // n is the registered Arg, which yields the two runs BM_BlurH/4 and BM_BlurH/41.
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        fx_blur_h(f.a.data(), f.dst.data(), 0, 0, 0, 0, FRAME_W, FRAME_H, FRAME_W, n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlurH)->Arg(4)->Arg(41);

void BM_BlurV(benchmark::State &state) {
    Frames f;
    fx_div_table_fill();
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        fx_blur_v(f.a.data(), f.dst.data(), 0, 0, 0, 0, FRAME_W, FRAME_H, FRAME_W, n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlurV)->Arg(4)->Arg(60);

void BM_Panorama(benchmark::State &state) {
    Frames f;
    // The table fill happens before the loop, so only rendering is timed, and t advances by 7 each
    // iteration so consecutive frames differ.
    fx_pan_tables_fill();
    uint32_t t = 0;
    for (auto _ : state) {
        fx_pan_render(f.dst.data(), t);
        t += 7;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Panorama);

void BM_Zoom(benchmark::State &state) {
    Frames f;
    fx_zoom_set_size(FRAME_W, FRAME_H);
    // t counts down by 3 per iteration from its starting value, so successive iterations render
    // different steps.
    int32_t t = 76800;
    for (auto _ : state) {
        fx_zoom_render(f.dst.data(), t, FX_ZOOM_EXPONENT, nullptr, nullptr, nullptr);
        t -= 3;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Zoom);

// Through the whole card cycle, fades included.
void BM_Cards(benchmark::State &state) {
    Frames f;
    int32_t t = 0;
    for (auto _ : state) {
        fx_cards_render(f.dst.data(), t, f.a.data());
        // t wraps at FX_CARD_CYCLE, so a long run keeps going around the cycle, fades included.
        t = (t + 3) % FX_CARD_CYCLE;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Cards);

void BM_Flares(benchmark::State &state) {
    Frames f;
    int32_t t = 0;
    for (auto _ : state) {
        // t goes up by one each iteration, so every call draws a new frame.
        fx_flares(f.dst.data(), t++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Flares);

// The longest caption, 20 characters.
void BM_Caption20(benchmark::State &state) {
    Frames f;
    // Font setup happens once, outside the timing, so only drawing the caption is measured.
    fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);
    for (auto _ : state) {
        fx_draw_text(f.dst.data(), 10, 160, "Every light a memory");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Caption20);

}  // namespace

int main(int argc, char **argv) {
    bench::register_memcpy("BM_Memcpy320x240", FRAME_BYTES);
    // The /4, /41 and /60 suffixes are the names the library gives to the Arg-registered runs, and
    // they must match for the ratios to be found. The caption's goal is 2, the smallest of the
    // goals.
    return bench::run_with_ratios(argc, argv, "BM_Memcpy320x240",
                                  {{"BM_BlurH/4", 10},
                                   {"BM_BlurH/41", 10},
                                   {"BM_BlurV/4", 10},
                                   {"BM_BlurV/60", 10},
                                   {"BM_Panorama", 20},
                                   {"BM_Zoom", 20},
                                   {"BM_Cards", 20},
                                   {"BM_Flares", 10},
                                   {"BM_Caption20", 2}});
}

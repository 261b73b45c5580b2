// One frame of each section (drawing plus the doubling into memory), against
// one memcpy of a 640x480 frame. Sections 2 and 4 draw the 3D scenes; the
// scenes are also timed alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/bank.h"
#include "app/demo.h"
#include "app/scenes.h"
#include "app/script.h"
#include "bench/ratio.h"
#include "display/disp.h"
#include "fx/text.h"
#include "sound/pt.h"

namespace {

uint32_t clock_value;
uint32_t bench_clock(void) { return clock_value; }
uint32_t bench_position(void) { return 0; }
void bench_present(const pixel32 *) {}
int32_t bench_key(void) { return 0; }
const demo_loop_ops bench_ops = {bench_clock, bench_position, bench_present, bench_key};

// Section time range and music positions each section sees while it plays.
struct span {
    int32_t t_end;
    uint32_t pos_lo, pos_hi;
};
const span spans[DEMO_SECTIONS] = {
    {1800, 0, 199}, {900, 200, 599}, {1200, 600, 999},  {1000, 1000, 1499},
    {2100, 1500, 1899}, {2100, 1900, 2299}, {300, 2300, 2348}, {100, 2349, 2356},
};

void BM_Section(benchmark::State &state, int32_t s) {
    static std::vector<pixel32> screen(SCREEN_W * SCREEN_H);
    demo_sections[s].setup();
    const span &sp = spans[s];
    int32_t frame = 0;
    for (auto _ : state) {
        // Walk through the section's time and positions, a prime step apart, so
        // every window of the recipe is visited.
        demo_frame_ctx ctx;
        ctx.ops = &bench_ops;
        ctx.t = (frame * 37) % sp.t_end;
        ctx.position = sp.pos_lo + uint32_t(frame * 13) % (sp.pos_hi - sp.pos_lo + 1);
        clock_value = demo_section_start[s] + uint32_t(ctx.t);
        instrument_age[6].store(frame % 40, std::memory_order_relaxed);
        disp_double(demo_sections[s].frame(&ctx), screen.data());
        benchmark::ClobberMemory();
        frame++;
    }
    if (s == 5) demo_rotate_overlay();  // leave the overlay as it was
}

// The 3D scenes alone, as sections 2 and 4 draw them (over whatever the frame
// holds), through their whole loops.
void BM_Scene(benchmark::State &state, bool second) {
    int32_t frame = 0;
    for (auto _ : state) {
        if (second)
            demo_scene_b_frame((frame * 37) % 3000);
        else
            demo_scene_a_frame((frame * 37 * 8) % 1000);
        benchmark::ClobberMemory();
        frame++;
    }
}

}  // namespace

int main(int argc, char **argv) {
    demo_begin();
    demo_build();
    demo_prepare_assets();
    fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);
    demo_sections[1].setup();  // the panorama tables and the zoom size, used later too
    std::vector<bench::goal> goals;
    static std::vector<std::string> names;
    for (int32_t s = 0; s < DEMO_SECTIONS; s++) names.push_back("BM_Section" + std::to_string(s + 1));
    for (int32_t s = 0; s < DEMO_SECTIONS; s++) {
        benchmark::RegisterBenchmark(names[s].c_str(), BM_Section, s);
        goals.push_back({names[s].c_str(), 40});
    }
    benchmark::RegisterBenchmark("BM_SceneA", BM_Scene, false);
    benchmark::RegisterBenchmark("BM_SceneB", BM_Scene, true);
    bench::register_memcpy("BM_Memcpy640x480", SCREEN_W * SCREEN_H * sizeof(pixel32));
    return bench::run_with_ratios(argc, argv, "BM_Memcpy640x480", goals);
}

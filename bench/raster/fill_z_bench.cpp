// The depth-tested and perspective span fillers on a 320x240 frame covered by
// two triangles of a plane tilted away from the viewer, with the z-buffer
// cleared every frame (the clear is part of the time), against one memcpy of
// a frame of pixel32.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/ratio.h"
#include "raster/fill_z.h"
#include "raster/poly.h"

namespace {

constexpr int32_t W = 320, H = 240;

struct Frame {
    std::vector<uint32_t> px = std::vector<uint32_t>(size_t(W * H), 0x00FFFFFF);
    std::vector<uint8_t> px8 = std::vector<uint8_t>(size_t(W * H), 7);
    std::vector<float> z = std::vector<float>(size_t(W * H), 0.0f);
    r3d_texture tex[3];  // at the frame's depth; the third the byte bump map
    explicit Frame(int32_t depth) {
        r3d_engine_start();
        r3d_state.width = r3d_state.clip_width = W;
        r3d_state.height = r3d_state.clip_height = H;
        r3d_state.depth = depth;
        r3d_state.zbuffer = z.data();
        r3d_state.output = depth > 8 ? static_cast<void *>(px.data()) : px8.data();
        std::mt19937 rng(5);
        for (int32_t s = 0; s < 3; s++) {
            const int32_t bytes = s < 2 && depth > 8 ? 4 : 1;
            tex[s] = r3d_texture_alloc(bytes * 8);
            for (int32_t i = 0; i < 65536 * bytes; i++) tex[s][i] = uint8_t(s == 2 ? rng() & 127 : rng());
            poly_set_texture(tex[s], s + 1);
        }
    }
    ~Frame() {
        for (r3d_texture t : tex) r3d_texture_free(t);
        r3d_state.output = nullptr;
        r3d_state.zbuffer = nullptr;
    }
};

// The frame's corners clockwise; the top edge four times as far as the
// bottom one, so the texture shrinks towards the top.
const poly_vertex corners[4] = {
    {0, 0, 0, 0, 30000, 20000, 2000, 2000},
    {W * 256, 0, 65536, 8000, 36000, 30000, 30000, 2000},
    {W * 256, H * 256, 70000, 60000, 42000, 44000, 65000, 500},
    {0, H * 256, 4000, 52000, 31000, 38000, 40000, 500},
};

void fill_frame(benchmark::State &state, int32_t key, int32_t depth) {
    Frame f(depth);
    if (poly_select_filler(key)) {
        state.SkipWithError("key not supported");
        return;
    }
    const poly_vertex a[3] = {corners[0], corners[1], corners[2]};
    const poly_vertex b[3] = {corners[0], corners[2], corners[3]};
    for (auto _ : state) {
        poly_clear_depth();
        poly_draw_polygon(3, a, 0x00C08040);
        poly_draw_polygon(3, b, 0x00C08040);
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char **argv) {
    struct member {
        const char *name;
        int32_t key, depth;
        double goal;  // 0: measured, no goal
    };
    // No affine depth-tested filler combines texture and Gouraud (key 0x046
    // is not drawn), so the depth-tested texture filler stands for that goal.
    const member members[] = {
        {"BM_GouraudZ32", 0x042, 32, 12},
        {"BM_TextureZ32", 0x044, 32, 16},
        {"BM_TextureGouraudPersp32", 0x0C6, 32, 20},
        {"BM_GouraudZ8", 0x042, 8, 12},
        {"BM_TextureZ8", 0x044, 8, 16},
        {"BM_TextureGouraudPersp8", 0x0C6, 8, 20},
        {"BM_FlatZ32", 0x041, 32, 0},
        {"BM_FlatBlendZ32", 0x241, 32, 0},
        {"BM_TextureEnvZ32", 0x04C, 32, 0},
        {"BM_BumpEnvZ32", 0x050, 32, 0},
        {"BM_Backdrop32", 0x060, 32, 0},
        {"BM_TexturePersp32", 0x0C4, 32, 0},
        {"BM_TextureBlendPersp32", 0x2C4, 32, 0},
        {"BM_TextureEnvPersp32", 0x0CC, 32, 0},
        {"BM_BumpEnvPersp32", 0x0D0, 32, 0},
    };
    bench::register_memcpy("BM_Memcpy320x240", size_t(W * H) * 4);
    std::vector<bench::goal> goals;
    for (const member &m : members) {
        benchmark::RegisterBenchmark(m.name, fill_frame, m.key, m.depth);
        if (m.goal > 0) goals.push_back({m.name, m.goal});
    }
    return bench::run_with_ratios(argc, argv, "BM_Memcpy320x240", goals);
}

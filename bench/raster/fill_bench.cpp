// The affine span fillers on a 320x240 frame covered by two triangles, against
// one memcpy of a frame of pixel32.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/ratio.h"
#include "raster/fill.h"
#include "raster/poly.h"

namespace {

constexpr int32_t W = 320, H = 240;

struct Scene {
    std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(W * H), 0x00FFFFFF);
    std::vector<uint8_t> frame8 = std::vector<uint8_t>(size_t(W * H), 7);
    r3d_texture t1, t2, t3;  // at the frame's depth; t3 the byte bump map
    Scene(int32_t depth) {
        r3d_engine_start();
        r3d_state.width = r3d_state.clip_width = W;
        r3d_state.height = r3d_state.clip_height = H;
        r3d_state.depth = depth;
        r3d_state.zbuffer = nullptr;
        r3d_state.output = depth > 8 ? static_cast<void *>(frame.data()) : frame8.data();
        t1 = r3d_texture_alloc(depth > 8 ? 32 : 8);
        t2 = r3d_texture_alloc(depth > 8 ? 32 : 8);
        t3 = r3d_texture_alloc(8);
        std::mt19937 rng(5);
        const int32_t bytes = depth > 8 ? 4 : 1;
        for (int32_t i = 0; i < 65536 * bytes; i++) t1[i] = uint8_t(rng()), t2[i] = uint8_t(rng());
        // Bump maps are grey pictures: heights that vary smoothly, not noise.
        for (int32_t i = 0; i < 65536; i++)
            t3[i] = uint8_t(64.0 + 63.0 * std::sin((i & 255) * 0.0981748) * std::cos((i >> 8) * 0.0981748));
        poly_set_texture(t1, 1);
        poly_set_texture(t2, 2);
        poly_set_texture(t3, 3);
    }
    ~Scene() {
        r3d_texture_free(t1);
        r3d_texture_free(t2);
        r3d_texture_free(t3);
        r3d_state.output = nullptr;
    }
};

// The frame's corners clockwise: a texture wrap across the width, shade from
// dark to bright, the environment map turned against the texture.
const poly_vertex corners[4] = {
    {0, 0, 0, 0, 30000, 20000, 2000, 1},
    {W * 256, 0, 65536, 8000, 36000, 30000, 30000, 1},
    {W * 256, H * 256, 70000, 60000, 42000, 44000, 65000, 1},
    {0, H * 256, 4000, 52000, 31000, 38000, 40000, 1},
};

void fill_frame(benchmark::State &state, int32_t key, int32_t depth) {
    Scene s(depth);
    if (poly_select_filler(key)) {
        state.SkipWithError("key not supported");
        return;
    }
    const poly_vertex a[3] = {corners[0], corners[1], corners[2]};
    const poly_vertex b[3] = {corners[0], corners[2], corners[3]};
    for (auto _ : state) {
        poly_draw_polygon(3, a, 0x00C08040);
        poly_draw_polygon(3, b, 0x00C08040);
        benchmark::ClobberMemory();
    }
}

// What fetching one texel a pixel costs by itself: every pixel of the frame
// copied from a pixel32 texture through indices worked out beforehand, along
// rows of the texture as the fillers read it (0.8 texel a pixel across,
// about one texture row a frame row down). A filler that fetches k texels a
// pixel one by one is bound to cost about k times this.
void texel_fetch_floor(benchmark::State &state) {
    Scene s(32);
    std::vector<uint32_t> index(size_t(W * H));
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) index[size_t(y * W + x)] = uint32_t((y * 250) & 0xFF00) | uint32_t((x * 204) >> 8 & 0xFF);
    const uint32_t *t = reinterpret_cast<const uint32_t *>(s.t1);
    for (auto _ : state) {
        uint32_t *out = s.frame.data();
        for (size_t i = 0; i < index.size(); i++) out[i] = t[index[i]];
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char **argv) {
    struct member {
        const char *name;
        int32_t key, depth;
        double goal;
    };
    const member members[] = {
        {"BM_Flat32", 0x001, 32, 3},          {"BM_Gouraud32", 0x002, 32, 8},
        {"BM_Texture32", 0x004, 32, 10},      {"BM_TextureGouraud32", 0x006, 32, 12},
        {"BM_TextureEnv32", 0x00C, 32, 12},   {"BM_TextureBlend32", 0x204, 32, 12},
        {"BM_BumpEnv32", 0x010, 32, 20},      {"BM_Flat8", 0x001, 8, 3},
        {"BM_Gouraud8", 0x002, 8, 8},         {"BM_Texture8", 0x004, 8, 10},
    };
    bench::register_memcpy("BM_Memcpy320x240", size_t(W * H) * 4);
    std::vector<bench::goal> goals;
    for (const member &m : members) {
        benchmark::RegisterBenchmark(m.name, fill_frame, m.key, m.depth);
        goals.push_back({m.name, m.goal});
    }
    benchmark::RegisterBenchmark("BM_TexelFetchFloor32", texel_fetch_floor);
    goals.push_back({"BM_TexelFetchFloor32", 0});
    return bench::run_with_ratios(argc, argv, "BM_Memcpy320x240", goals);
}

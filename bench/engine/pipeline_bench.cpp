// The frame pipeline up to the polygon stage (prepare, project, light,
// collect, sort) on a Gouraud torus of 10,000 faces, per face and against one
// memcpy of a 640x480 pixel32 frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/ratio.h"
#include "engine/pipeline.h"
#include "raster/poly.h"

namespace {

// RING is the number of steps around the main circle and TUBE the number around the tube's
// cross-section. Each of the RING*TUBE grid cells becomes two triangles.
constexpr int32_t RING = 100, TUBE = 50;  // 5,000 quads as 10,000 triangles
constexpr int32_t FACES = RING * TUBE * 2;

// Builds a z-buffered scene that renders into its own px buffer, with the camera at the origin
// looking down -z and one torus object placed 60,000 units along -z. px is declared before the
// constructor body runs, so its data pointer is ready when r3d_scene_set_output is called.
struct Torus {
    r3d_scene s;
    std::vector<pixel32> px = std::vector<pixel32>(size_t(FRAME_PIXELS));
    r3d_object *o;
    Torus() {
        r3d_scene_init(&s);
        r3d_scene_set_size(&s, FRAME_W, FRAME_H, 32);
        r3d_scene_set_output(&s, px.data());
        r3d_scene_zbuffer(&s, 1);
        s.camera_position = {0, 0, 0};
        s.camera_target = {0, 0, -1};
        o = r3d_object_new(RING * TUBE, FACES, 0);
        for (int32_t i = 0; i < RING; i++)
            for (int32_t j = 0; j < TUBE; j++) {
                double a = 2 * M_PI * i / RING, b = 2 * M_PI * j / TUBE;
                // Tube radius 5000 around a ring radius 12000. For example, j=0 gives r=17000 (the
                // outer equator) and j=TUBE/2 gives r=7000, while y stays within ±5000.
                double r = 12000 + 5000 * std::cos(b);
                float *v = o->vertices + (i * TUBE + j) * 3;
                v[0] = float(r * std::cos(a)), v[1] = float(5000 * std::sin(b)), v[2] = float(r * std::sin(a));
            }
        int32_t *f = o->faces;
        for (int32_t i = 0; i < RING; i++)
            for (int32_t j = 0; j < TUBE; j++) {
                // The indices wrap with modulo, so the last ring and the last tube column join
                // back to the first. For example, i=99, j=49 gives a=4999, b=49, c=0, d=4950. Each
                // quad a,b,c,d is written as triangles a,b,c and a,c,d, each followed by -1.
                int32_t a = i * TUBE + j, b = ((i + 1) % RING) * TUBE + j;
                int32_t c = ((i + 1) % RING) * TUBE + (j + 1) % TUBE, d = i * TUBE + (j + 1) % TUBE;
                for (int32_t e : {a, b, c, -1, a, c, d, -1}) *f++ = e;
            }
        o->position = {0, 0, -60000};
        r3d_scene_add_object(&s, o, -1);
        r3d_object_finish(o);
        o->flags = R3D_GOURAUD;
        r3d_set_light_levels(96, 160);
    }
    ~Torus() {
        r3d_scene_zbuffer(&s, 0);
        r3d_scene_free(&s);
    }
};

void BM_PipelineToSortedFaces(benchmark::State &state) {
    Torus t;
    int32_t collected = 0;
    for (auto _ : state) {
        t.o->pending_rotation = {3, 5, 0};  // a new pose every frame
        r3d_scene_collect(&t.s);
        poly_sort_faces();
        // collected holds face_count after the last iteration's collect, so it can be compared
        // with the FACES built.
        collected = r3d_state.face_count;
        benchmark::DoNotOptimize(poly_sorted_faces);
    }
    state.counters["faces"] = FACES;
    state.counters["collected"] = collected;
    // kIsIterationInvariantRate turns FACES per iteration into faces per second, and kInvert flips
    // that into time per face.
    state.counters["ns_per_face"] =
        benchmark::Counter(FACES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PipelineToSortedFaces);

}  // namespace

int main(int argc, char **argv) {
    bench::register_memcpy("BM_Memcpy640x480", size_t(SCREEN_W) * SCREEN_H * 4);
    // The reference is a 640x480 frame of 4-byte pixels, and 10 is the goal given for the ratio.
    return bench::run_with_ratios(argc, argv, "BM_Memcpy640x480", {{"BM_PipelineToSortedFaces", 10}});
}

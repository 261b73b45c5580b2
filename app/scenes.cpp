// scenes.cpp -- the demo's 3D scenes: loading, the adjustments after loading,
// and the per-frame animation and rendering.
#include "app/scenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/anim.h"
#include "engine/pipeline.h"
#include "loaders/ld3ds.h"
#include "loaders/materials.h"

namespace {

r3d_scene scene_a_load, scene_a_render;
r3d_scene scene_b_load, scene_b_render;

// A start-up failure ends the run with status 1: a script that starts the
// program must be able to tell it from a normal end.
[[noreturn]] void fail(const char *message, const char *role) {
    std::printf(message, role);
    std::fflush(stdout);
    std::exit(1);
}

// Steps shared by both scenes: the pair of records, the output, the camera,
// the objects and the tracks.
void load_scene(r3d_scene *load, r3d_scene *render, pixel32 *frame, const demo_scene_data *d) {
    r3d_scene_init(load);
    r3d_scene_copy(render, load);
    r3d_scene_set_size(render, FRAME_W, FRAME_H, 32);
    render->output = frame;
    if (r3d_load_camera_mem(d->scene, d->scene_size, 1, render) != 0) fail("Kaamea virhe!\n", d->role);
    // Where the camera stands until the first frame's animation moves it.
    render->camera_position.z = 390.0f;
    if (r3d_load_objects_mem(d->scene, d->scene_size, load) != 0) fail("Can't load %s!\n", d->role);
    if (r3d_load_tracks_mem(d->scene, d->scene_size, render) != 0) fail("Kaamea virhe?\n", d->role);
}

}  // namespace

int32_t demo_build_scene_a_from(pixel32 *frame, const demo_scene_data *d) {
    load_scene(&scene_a_load, &scene_a_render, frame, d);
    // Untested: an object whose material is missing keeps its plain colour.
    r3d_load_materials_mem(d->materials, d->materials_size, &scene_a_load);
    r3d_scene_rewind(&scene_a_render);
    while (r3d_object *o = r3d_scene_next_object(&scene_a_render)) {
        o->flags = 2;  // smooth shading, in the material's colour
        if (std::memcmp(o->material_name, "Material #11", 13) == 0) o->flags = 2;
    }
    return r3d_scene_zbuffer(&scene_a_render, 1);
}

int32_t demo_build_scene_b_from(pixel32 *frame, const demo_scene_data *d) {
    load_scene(&scene_b_load, &scene_b_render, frame, d);
    // The materials text names the picture "STUCCO.JPG"; registered under that
    // name, the reader finds it here instead of looking for a file.
    r3d_texture stucco = r3d_load_texture_mem(d->stucco, d->stucco_size, 32);
    if (!stucco) fail("Can't load %s!\n", "demo_stucco_iff");
    std::memcpy(r3d_texture_head(stucco)->name, "STUCCO.JPG", 11);
    r3d_texture_ref(stucco);
    r3d_load_materials_mem(d->materials, d->materials_size, &scene_b_load);
    r3d_scene_rewind(&scene_b_render);
    while (r3d_object *o = r3d_scene_next_object(&scene_b_render)) {
        if (o->flags & 8) {
            // An environment map alone is drawn as a perspective-correct
            // texture; the colour slot takes its own reference, so the counts
            // stay right should the scene ever be freed.
            o->flags = 134;
            o->texture = o->env_texture;
            r3d_texture_ref(o->texture);
        } else {
            o->flags = 2;
        }
        // The sand repeats three times as often as its mapping says.
        if (std::memcmp(o->material_name, "HIEKKA", 7) == 0 && o->mapping)
            for (int32_t i = 0; i < 2 * o->vertex_count; i++) o->mapping[i] *= 0.33333334f;
    }
    return r3d_scene_zbuffer(&scene_b_render, 1);
}

void demo_scene_a_frame(int32_t a) {
    r3d_set_light_levels(96, 160);
    r3d_scene_animate(&scene_a_render, float(a % 1000) * 0.1f);
    r3d_scene_render(&scene_a_render);
}

void demo_scene_b_frame(int32_t a) {
    r3d_set_light_levels(96, 160);
    r3d_scene_animate(&scene_b_render, float(a % 3000) * 0.033333335f);
    // The camera flies higher than its track says.
    scene_b_render.camera_position.z = float(scene_b_render.camera_position.z * 1.2);
    r3d_scene_render(&scene_b_render);
}

r3d_scene *demo_scene_a_view(void) { return &scene_a_render; }
r3d_scene *demo_scene_b_view(void) { return &scene_b_render; }

// scenes_bank.cpp -- the two 3D scenes built from the asset bank.
#include "app/bank.h"
#include "app/scenes.h"

// Scene A is built without the stucco picture (null pointer, size 0). Its role name is what a
// failed load prints.
int32_t demo_build_scene_a(pixel32 *frame) {
    const demo_scene_data d = {"demo_scene_a", demo_scene_a, demo_scene_a_size, demo_materials_text,
                               demo_materials_text_size, nullptr, 0};
    return demo_build_scene_a_from(frame, &d);
}

// Scene B uses the same materials text as scene A and is the only scene given the stucco IFF
// picture.
int32_t demo_build_scene_b(pixel32 *frame) {
    const demo_scene_data d = {"demo_scene_b", demo_scene_b, demo_scene_b_size, demo_materials_text,
                               demo_materials_text_size, demo_stucco_iff, demo_stucco_iff_size};
    return demo_build_scene_b_from(frame, &d);
}

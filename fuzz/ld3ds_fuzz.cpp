// ld3ds_fuzz.cpp -- libFuzzer harness: any bytes as a 3DS scene from memory.
// Loads the objects (falling back to the object file), the first camera and
// every track, then animates the scene across its segment and past both
// ends, so that the animation runs on whatever tracks the reader accepted.
// Built with clang only (VELMORA_FUZZ=ON), with AddressSanitizer and UBSan.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/anim.h"
#include "engine/r3d.h"
#include "loaders/ld3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // A buffer of exactly the input's size: a read one byte past it is caught.
    std::vector<uint8_t> file(data, data + size);
    const uint32_t length = uint32_t(file.size());
    r3d_scene scene, camera{};
    if (r3d_scene_init(&scene) != 0) return 0;
    r3d_load_objects_mem(file.data(), length, &scene);
    if (r3d_scene_init(&camera) == 0 && r3d_load_camera_mem(file.data(), length, 1, &camera) == 0) {
        scene.camera_position = camera.camera_position;
        scene.camera_target = camera.camera_target;
        scene.camera_angles = camera.camera_angles;
        for (size_t i = 0; i < sizeof scene.camera_name; i++) scene.camera_name[i] = camera.camera_name[i];
    }
    r3d_scene_free(&camera);  // nothing when a failed load has freed it already
    r3d_load_tracks_mem(file.data(), length, &scene);
    for (float percent : {0.0f, 12.5f, 50.0f, 99.9f, 100.0f}) r3d_scene_animate(&scene, percent);
    for (float frame : {-1000.0f, 1e9f}) {
        r3d_camera_animate(&scene, frame);
        for (r3d_node *n = scene.objects->first; n; n = n->next) r3d_node_animate(n, frame);
    }
    r3d_scene_release(&scene);
    r3d_scene_free(&scene);
    return 0;
}

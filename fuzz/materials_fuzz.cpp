// materials_fuzz.cpp -- libFuzzer harness: any bytes as a materials text
// applied to a scene of objects with the usual material names (one texture
// registered, as the demo registers its picture), and as a 3DS file or
// material library whose materials text is written to /dev/null. Built with
// clang only (VELMORA_FUZZ=ON), with AddressSanitizer and UBSan.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/r3d.h"
#include "loaders/materials.h"

namespace {

// Texture names in a text may name any file; nothing it names may take the
// harness past the fuzzer's memory limit.
constexpr size_t FUZZ_MOST_BYTES = size_t(64) << 20;

bool bounded(size_t bytes) { return bytes <= FUZZ_MOST_BYTES; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return 0;
    r3d_alloc_hook = bounded;
    static r3d_texture stucco = [] {
        r3d_texture t = r3d_texture_alloc(32);
        std::strcpy(r3d_texture_head(t)->name, "STUCCO.JPG");
        r3d_texture_ref(t);
        return t;
    }();
    (void)stucco;
    // A buffer of exactly the input's size: a read one byte past it is caught.
    std::vector<uint8_t> file(data, data + size);
    const uint32_t length = uint32_t(file.size());
    r3d_scene scene;
    if (r3d_scene_init(&scene) != 0) return 0;
    for (const char *material : {"HIEKKA", "Red", "", "SixteenCharsLong", "Material #11"}) {
        r3d_object *o = r3d_object_new(3, 1, 0);
        if (!o) break;
        std::memset(o->vertices, 0, 9 * sizeof(float));
        const int32_t face[4] = {0, 1, 2, -1};
        std::memcpy(o->faces, face, sizeof face);
        r3d_object_finish(o);
        std::strncpy(o->material_name, material, 16);
        if (r3d_scene_add_object(&scene, o, -1) != 0) {
            r3d_object_free(o);
            break;
        }
    }
    r3d_load_materials_mem(file.data(), length, &scene);
    r3d_scene_free(&scene);
    r3d_write_materials_mem(file.data(), length, "/dev/null");
    return 0;
}

// objfile_fuzz.cpp -- libFuzzer harness: any bytes as the engine's object
// file from memory. Built with clang only (VELMORA_FUZZ=ON), with
// AddressSanitizer and UBSan.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/r3d.h"
#include "loaders/ld3ds.h"
#include "loaders/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // A buffer of exactly the input's size: a read one byte past it is caught.
    std::vector<uint8_t> file(data, data + size);
    r3d_scene scene;
    if (r3d_scene_init(&scene) != 0) return 0;
    const stream_block block = {file.data(), uint32_t(file.size())};
    stream_select(1);
    r3d_read_object_file(&block, &scene);
    stream_select(0);
    r3d_scene_free(&scene);
    return 0;
}

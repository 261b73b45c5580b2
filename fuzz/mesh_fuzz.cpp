// mesh_fuzz.cpp -- libFuzzer harness: any bytes as the engine's raw mesh from
// memory. Built with clang only (VELMORA_FUZZ=ON), with AddressSanitizer and
// UBSan.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/r3d.h"
#include "loaders/ld3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // A buffer of exactly the input's size: a read one byte past it is caught.
    std::vector<uint8_t> file(data, data + size);
    r3d_object_free(r3d_load_mesh_mem(file.data(), uint32_t(file.size())));
    return 0;
}

// iff_fuzz.cpp -- libFuzzer harness: any bytes as an IFF picture in memory.
// The header, the full decode into a buffer of exactly the size the header
// asks for, the bitplane conversion, and the texture conversion at the three
// depths. Built with clang only (VELMORA_FUZZ=ON), with AddressSanitizer and
// UndefinedBehaviorSanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/r3d.h"
#include "loaders/iff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // A buffer of exactly the input's size: a read one byte past it is caught.
    std::vector<uint8_t> file(data, data + size);
    const uint32_t length = uint32_t(file.size());
    if (iff_decode(file.data(), length, nullptr, nullptr) != 0) {
        const iff_picture_info info = iff_info;
        std::vector<uint8_t> pixels(iff_decoded_size());
        std::vector<uint8_t> palette(768);
        if (iff_decode(file.data(), length, pixels.data(), palette.data()) != 0 && info.kind == IFF_ILBM) {
            std::vector<uint8_t> chunky(size_t(info.width) * size_t(info.height));
            iff_planar_to_chunky(pixels.data(), chunky.data());
        }
    }
    static const int32_t depths[] = {8, 16, 32};
    r3d_texture_free(r3d_load_texture_mem(file.data(), length, depths[size % 3]));
    return 0;
}

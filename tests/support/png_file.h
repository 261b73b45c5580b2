// png_file.h -- reads a PNG the way a viewer would: a file that does not
// decode to the end gives nothing.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test_support {

// RGB pixels of a PNG, empty when it cannot be read whole.
inline std::vector<uint8_t> read_png(const std::filesystem::path &p, uint32_t *w, uint32_t *h) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    *w = image.width;
    *h = image.height;
    return px;
}

}  // namespace test_support

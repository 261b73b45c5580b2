// png.cpp -- PNG output for the developer tools.
#include "tools/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

bool tool_write_png(const std::string &path, const pixel32 *px, int32_t w, int32_t h, int32_t level) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(w) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, level);
    // Rows of photographic content compress best with the adaptive filter, but
    // for speed at low levels one fixed filter does nearly as well.
    if (level <= 2) png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < h; y++) {
        const pixel32 *s = px + size_t(y) * w;
        for (int32_t x = 0; x < w; x++) {
            row[3 * x] = uint8_t(s[x] >> 16);
            row[3 * x + 1] = uint8_t(s[x] >> 8);
            row[3 * x + 2] = uint8_t(s[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// png.cpp -- PNG output for the developer tools. libpng writes through our own
// callbacks: the bytes go to a whole-or-none file, and a failure comes back as
// the system's reason instead of libpng's "Write Error" on stderr.
#include "tools/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tools/outfile.h"

namespace {

void png_out_write(png_structp png, png_bytep data, png_size_t size) {
    tool_outfile *f = static_cast<tool_outfile *>(png_get_io_ptr(png));
    if (!tool_out_write(f, data, size)) png_error(png, "write failed");
}

void png_out_flush(png_structp) {}

// libpng reports through these before giving up; the caller reports instead.
void png_out_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_out_warning(png_structp, png_const_charp) {}

// Encodes into f. false on any failure (f->error says why when it was the file).
bool png_encode(tool_outfile *f, const uint8_t *rgb, int32_t w, int32_t h, int32_t level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_out_error, png_out_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, f, png_out_write, png_out_flush);
    png_set_compression_level(png, level);
    // Rows of photographic content compress best with the adaptive filter, but
    // for speed at low levels one fixed filter does nearly as well.
    if (level <= 2) png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * w * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool tool_write_png_rgb(const std::string &path, const uint8_t *rgb, int32_t w, int32_t h,
                        int32_t level, std::string *why) {
    tool_outfile f;
    bool ok = tool_out_open(&f, path) && png_encode(&f, rgb, w, h, level) && !f.error;
    if (ok) {
        ok = tool_out_commit(&f);
    } else {
        tool_out_discard(&f);
    }
    if (!ok) {
        *why = tool_out_reason(&f);
        if (why->empty()) *why = "the PNG encoder failed";
    }
    return ok;
}

bool tool_write_png(const std::string &path, const pixel32 *px, int32_t w, int32_t h, int32_t level,
                    std::string *why) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < size_t(w) * h; i++) {
        rgb[3 * i] = uint8_t(px[i] >> 16);
        rgb[3 * i + 1] = uint8_t(px[i] >> 8);
        rgb[3 * i + 2] = uint8_t(px[i]);
    }
    return tool_write_png_rgb(path, rgb.data(), w, h, level, why);
}

// picture.cpp -- velmora7-picture: decodes an IFF picture (ILBM or PBM)
// through the engine's own decoder and writes it as a PNG, at its own size
// through its palette, or as the 256 x 256 texture the engine makes of it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/r3d.h"
#include "loaders/iff.h"
#include "tools/outfile.h"
#include "tools/png.h"

namespace {

const char help_text[] =
    "usage: velmora7-picture FILE OUT.png [--texture]\n"
    "\n"
    "Decodes the IFF picture FILE (ILBM or PBM) and writes it to OUT.png as RGB,\n"
    "at its own size through its palette.\n"
    "\n"
    "  --texture  write the 256x256 32-bit texture the engine makes of it instead\n"
    "  --help     this text\n"
    "\n"
    "A picture that does not decode: the decoder's status text, exit code 1.\n"
    "OUT.png is written whole or not at all: a symbolic link replaces the file\n"
    "it points to, a device or a pipe is written to directly.\n"
    "Bad options: exit code 2.\n";

int usage_error(const char *what) {
    std::fprintf(stderr, "velmora7-picture: %s (see --help)\n", what);
    return 2;
}

int decode_failed(const char *path) {
    std::fprintf(stderr, "velmora7-picture: %s: %s\n", path, iff_status);
    return 1;
}

// The picture at its own size through its palette.
bool picture(const char *path, std::vector<pixel32> *px, int32_t *w, int32_t *h) {
    // A load with null buffers reads only the header into iff_info, so the buffer can be sized by
    // iff_decoded_size before the full decode.
    if (iff_load_file(path, nullptr, nullptr) == 0) return false;
    const iff_picture_info info = iff_info;
    std::vector<uint8_t> pixels(iff_decoded_size());
    uint8_t palette[768];
    if (iff_load_file(path, pixels.data(), palette) == 0) return false;
    // The header from the first pass is compared byte for byte with the second, so a file that
    // changed between the two reads is refused rather than decoded into a buffer sized for the
    // other.
    if (std::memcmp(&info, &iff_info, sizeof info) != 0) {
        iff_status = "the file changed while it was read";
        return false;
    }
    std::vector<uint8_t> indices(size_t(info.width) * size_t(info.height));
    // ILBM pixels are converted by iff_planar_to_chunky into one index per pixel; other kinds are
    // already one index per pixel and are copied.
    if (info.kind == IFF_ILBM)
        iff_planar_to_chunky(pixels.data(), indices.data());
    else
        indices = pixels;
    px->resize(indices.size());
    for (size_t i = 0; i < indices.size(); i++) {
        // Each index selects three palette bytes: index 2 reads palette[6..8], and red 0x12, green
        // 0x34, blue 0x56 pack into 0x00123456.
        const uint8_t *c = palette + indices[i] * 3;
        (*px)[i] = pixel32(c[0]) << 16 | pixel32(c[1]) << 8 | c[2];
    }
    *w = info.width;
    *h = info.height;
    return true;
}

bool texture(const char *path, std::vector<pixel32> *px) {
    if (iff_load_file(path, nullptr, nullptr) == 0) return false;
    r3d_texture t = iff_load_texture(path, 32);
    if (!t) {
        // This status is left over from the header-only load, so it is replaced with the likely
        // causes of the failed texture load.
        if (iff_status == IFF_HEADER_ONLY) iff_status = "out of memory, or the file changed while it was read";
        return false;
    }
    px->resize(size_t(R3D_TEXTURE_SIZE) * R3D_TEXTURE_SIZE);
    // R3D_TEXTURE_SIZE squared pixel32 values are copied out of t before the texture is freed.
    std::memcpy(px->data(), t, px->size() * sizeof(pixel32));
    r3d_texture_free(t);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    // tool_files_begin turns an over-size write into an ordinary failed write, and
    // tool_stops_begin makes a first Ctrl-C or SIGTERM only set a flag, which is checked before
    // and after the PNG is written.
    tool_files_begin();
    tool_stops_begin();
    std::vector<const char *> files;
    bool as_texture = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            // --help answers as soon as it is reached, but an unknown option before it still ends
            // with exit code 2.
            if (tool_print(help_text) && tool_print_done()) return 0;
            std::fprintf(stderr, "velmora7-picture: cannot write standard output: %s\n",
                         tool_stdout_reason().c_str());
            return 1;
        }
        if (std::strcmp(argv[i], "--texture") == 0)
            as_texture = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return usage_error("unknown option");
        else
            files.push_back(argv[i]);
    }
    // The first name is the picture and the second is the output, in the order given.
    if (files.size() != 2) return usage_error("needs FILE and OUT.png");
    const char *path = files[0];
    std::vector<pixel32> px;
    // The texture path never sets w and h, so they start at the texture's size.
    int32_t w = R3D_TEXTURE_SIZE, h = R3D_TEXTURE_SIZE;
    if (as_texture ? !texture(path, &px) : !picture(path, &px, &w, &h)) return decode_failed(path);
    // Ctrl-C or SIGTERM: the PNG is written whole or not at all.
    if (tool_stop_requested()) {
        std::fprintf(stderr, "velmora7-picture: interrupted; stopped before writing %s\n", files[1]);
        // 130 is returned for either signal, and nothing is left under the output name.
        return 130;
    }
    std::string why;
    // Level 9 is zlib's smallest output.
    if (!tool_write_png(files[1], px.data(), w, h, 9, &why)) {
        std::fprintf(stderr, "velmora7-picture: cannot write %s: %s\n", files[1], why.c_str());
        return 1;
    }
    // A stop that arrives while the PNG is being written still leaves it whole, because the rename
    // has already happened, so it is reported with 130 after the write.
    if (tool_stop_requested()) {
        std::fprintf(stderr, "velmora7-picture: interrupted; stopped after writing %s whole\n", files[1]);
        return 130;
    }
    return 0;
}

// iff.cpp -- the IFF picture decoder and the picture-to-texture conversion.
//
// Every search and every read is checked against the length of the data: a
// short or damaged file fails with a status text. ByteRun1 runs stop at the
// output size, so a run that crosses it cannot write past the buffer that
// the header's size asked for. The header's compression byte is honoured
// (0 stored rows, 1 ByteRun1), and ILBM plane-rows carry their padding to 16
// pixels, as every ILBM writer pads them.
#include "loaders/iff.h"

#include <cstdio>
#include <cstring>

#include "loaders/stream.h"

iff_picture_info iff_info;
const char *iff_status = "";

const char IFF_INVALID[] = "Invalid picture.";
const char IFF_NO_BMHD[] = "BMHD not found.";
const char IFF_HEADER_ONLY[] = "Destination is NULL.";
const char IFF_NO_CMAP[] = "CMAP not found.";
const char IFF_NO_BODY[] = "BODY not found.";
const char IFF_LOADED[] = "Picture loaded ok.";
const char IFF_FILE_NOT_FOUND[] = "File not found!";
const char IFF_OUT_OF_MEMORY[] = "Out of memory.";
const char IFF_DISK_ERROR[] = "Disk error.";

namespace {

constexpr uint32_t IFF_TYPE_LAST = 17;      // last offset where the form type is looked for
constexpr uint32_t IFF_CHUNK_LAST = 64001;  // last offset where a chunk ID is looked for
constexpr uint32_t IFF_CHUNK_DATA = 8;      // an ID and a 32-bit length come before a chunk's data
constexpr uint32_t IFF_BMHD_BYTES = 11;     // width, height, x, y (16-bit each), planes, masking, compression
constexpr int32_t IFF_MAX_PLANES = 8;       // indices into a 256-colour palette
constexpr uint32_t IFF_PALETTE_BYTES = 768;
constexpr uint8_t IFF_STORED = 0;    // compression byte: rows as they are
constexpr uint8_t IFF_BYTERUN1 = 1;  // compression byte: ByteRun1
constexpr uint64_t IFF_MOST_RUN = 64;  // most bytes ByteRun1 makes of one byte of data
constexpr int32_t TEXELS = R3D_TEXTURE_SIZE * R3D_TEXTURE_SIZE;
constexpr size_t TEXTURE_NAME = 12;  // characters of a file name a texture keeps

// Offset of the first of IDs at offsets 0..last that lies whole inside the
// data, or -1.
int64_t find_id(const uint8_t *data, uint32_t length, const char *id, uint32_t last) {
    for (uint32_t at = 0; at <= last && length >= 4 && at <= length - 4; at++)
        if (std::memcmp(data + at, id, 4) == 0) return at;
    return -1;
}

uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }

int32_t fail(const char *status) {
    iff_status = status;
    return 0;
}

// ByteRun1 from src[0, size) into exactly out bytes; false when the data end first.
bool unpack_byterun1(const uint8_t *src, uint32_t size, uint8_t *dst, uint32_t out) {
    uint32_t in = 0, done = 0;
    while (done < out) {
        if (in >= size) return false;
        int32_t c = int8_t(src[in++]);
        if (c >= 0) {
            uint32_t n = uint32_t(c) + 1;
            if (n > size - in) return false;
            uint32_t keep = n < out - done ? n : out - done;
            std::memcpy(dst + done, src + in, keep);
            in += n;
            done += keep;
        } else if (c != -128) {
            if (in >= size) return false;
            uint32_t n = uint32_t(1 - c);
            uint32_t keep = n < out - done ? n : out - done;
            std::memset(dst + done, src[in++], keep);
            done += keep;
        }
    }
    return true;
}

}  // namespace

int32_t iff_row_bytes(int32_t width) { return (width + 15) / 16 * 2; }

uint32_t iff_decoded_size() {
    uint32_t w = uint32_t(iff_info.width), h = uint32_t(iff_info.height);
    if (iff_info.kind == IFF_PBM) return w * h;
    return uint32_t(iff_row_bytes(iff_info.width)) * uint32_t(iff_info.planes) * h;
}

int32_t iff_decode(const uint8_t *data, uint32_t length, uint8_t *pixels, uint8_t *palette) {
    if (!data) length = 0;
    int32_t kind = IFF_ILBM;
    if (find_id(data, length, "ILBM", IFF_TYPE_LAST) < 0) {
        if (find_id(data, length, "PBM ", IFF_TYPE_LAST) < 0) return fail(IFF_INVALID);
        kind = IFF_PBM;
    }
    int64_t bmhd = find_id(data, length, "BMHD", IFF_CHUNK_LAST);
    if (bmhd < 0) return fail(IFF_NO_BMHD);
    if (length - uint64_t(bmhd) < IFF_CHUNK_DATA + IFF_BMHD_BYTES) return fail(IFF_INVALID);
    const uint8_t *header = data + bmhd + IFF_CHUNK_DATA;
    const int32_t width = int32_t(be16(header)), height = int32_t(be16(header + 2));
    const int32_t planes = int8_t(header[8]);
    const uint8_t compression = header[10];
    // More planes than 8 would not fit the width x height pixels of a texture
    // conversion; an empty picture has nothing to convert.
    if (width == 0 || height == 0 || planes < 1 || planes > IFF_MAX_PLANES) return fail(IFF_INVALID);
    if (compression != IFF_STORED && compression != IFF_BYTERUN1) return fail(IFF_INVALID);
    iff_info = {width, height, planes, kind};
    // A ByteRun1 item of two bytes gives at most 128: data that cannot hold
    // the picture is refused before anyone allocates its size.
    const uint64_t most = compression == IFF_STORED ? uint64_t(length) : uint64_t(length) * IFF_MOST_RUN;
    if (iff_decoded_size() > most) return fail(IFF_INVALID);
    if (!pixels) {
        iff_status = IFF_HEADER_ONLY;
        return -1;
    }

    int64_t cmap = find_id(data, length, "CMAP", IFF_CHUNK_LAST);
    if (cmap < 0) return fail(IFF_NO_CMAP);
    // 768 bytes whatever the chunk's length (a small palette brings the bytes
    // after it along, unused); none from beyond the data.
    if (palette) {
        uint64_t from = uint64_t(cmap) + IFF_CHUNK_DATA;
        uint32_t have = from >= length ? 0 : uint32_t(length - from);
        uint32_t n = have < IFF_PALETTE_BYTES ? have : IFF_PALETTE_BYTES;
        if (n) std::memcpy(palette, data + from, n);
        std::memset(palette + n, 0, IFF_PALETTE_BYTES - n);
    }

    int64_t body = find_id(data, length, "BODY", IFF_CHUNK_LAST);
    if (body < 0) return fail(IFF_NO_BODY);
    const uint64_t from = uint64_t(body) + IFF_CHUNK_DATA;
    const uint32_t size = from >= length ? 0 : uint32_t(length - from);
    const uint32_t out = iff_decoded_size();
    if (compression == IFF_STORED) {
        if (size < out) return fail(IFF_INVALID);
        std::memcpy(pixels, data + from, out);
    } else if (!unpack_byterun1(data + from, size, pixels, out)) {
        return fail(IFF_INVALID);
    }
    iff_status = IFF_LOADED;
    return -1;
}

int32_t iff_load_file(const char *name, uint8_t *pixels, uint8_t *palette) {
    std::FILE *f = name ? std::fopen(name, "rb") : nullptr;
    if (!f) return fail(IFF_FILE_NOT_FOUND);
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::rewind(f);
    if (size < 0 || uint64_t(size) > UINT32_MAX) {
        std::fclose(f);
        return fail(IFF_DISK_ERROR);
    }
    uint8_t *buffer = static_cast<uint8_t *>(r3d_alloc(size ? size_t(size) : 1));
    if (!buffer) {
        std::fclose(f);
        return fail(IFF_OUT_OF_MEMORY);
    }
    bool whole = std::fread(buffer, 1, size_t(size), f) == size_t(size);
    std::fclose(f);
    int32_t r = whole ? iff_decode(buffer, uint32_t(size), pixels, palette) : fail(IFF_DISK_ERROR);
    r3d_release(buffer);
    return r == 0 ? 0 : -1;
}

void iff_planar_to_chunky(const uint8_t *source, uint8_t *destination) {
    const int32_t w = iff_info.width, h = iff_info.height, p = iff_info.planes;
    const int32_t bpr = iff_row_bytes(w);
    for (int32_t y = 0; y < h; y++) {
        const uint8_t *row = source + size_t(y) * size_t(p) * size_t(bpr);
        uint8_t *out = destination + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; x++) {
            uint8_t v = 0;
            for (int32_t k = 0; k < p; k++)
                if (row[k * bpr + x / 8] >> (7 - x % 8) & 1) v = uint8_t(v | 1 << k);
            out[x] = v;
        }
    }
}

void iff_planar_to_chunky(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height,
                          int32_t planes) {
    iff_info.width = width;
    iff_info.height = height;
    iff_info.planes = planes;
    iff_planar_to_chunky(source, destination);
}

int32_t iff_file_kind(const void *name) {
    void *h = stream_current->open(name, "rb");
    if (!h) return IFF_KIND_OTHER;
    int32_t lo = stream_current->read_byte(h);
    int32_t hi = stream_current->read_byte(h);
    stream_current->close(h);
    if (lo < 0 || hi < 0) return IFF_KIND_OTHER;
    switch (lo | hi << 8) {
        case 0x4F46: return IFF_KIND_IFF;
        case 0xD8FF: return IFF_KIND_JPEG;
        case 0x3A4D: return IFF_KIND_MATERIALS;
        case 0x4D4D: return IFF_KIND_3DS;
        case 0x3DAA: return IFF_KIND_LIBRARY;
        case 0x3DFF: return IFF_KIND_3DS_FF;
        case 0x3DC2: return IFF_KIND_PROJECT;
        default: return IFF_KIND_OTHER;
    }
}

r3d_texture iff_load_texture(const void *name, int32_t depth) {
    if (depth != 8 && depth != 16 && depth != 32) return nullptr;
    r3d_texture t = r3d_texture_alloc(depth);
    if (!t) return nullptr;
    if (iff_file_kind(name) != IFF_KIND_IFF || stream_current->load_picture(name, nullptr, nullptr) == 0) {
        r3d_texture_free(t);
        return nullptr;
    }
    const iff_picture_info info = iff_info;
    uint8_t *pixels = static_cast<uint8_t *>(r3d_alloc(iff_decoded_size()));
    if (!pixels) {
        r3d_texture_free(t);
        return nullptr;
    }
    // The palette lands right after the 65536 index bytes. A picture that
    // fails here (cut short) or has changed since its header was read gives
    // no texture.
    if (stream_current->load_picture(name, pixels, t + TEXELS) == 0 || std::memcmp(&info, &iff_info, sizeof info)) {
        r3d_release(pixels);
        r3d_texture_free(t);
        return nullptr;
    }
    if (info.kind == IFF_ILBM) {
        uint8_t *chunky = static_cast<uint8_t *>(r3d_alloc(size_t(info.width) * size_t(info.height)));
        if (!chunky) {
            r3d_release(pixels);
            r3d_texture_free(t);
            return nullptr;
        }
        iff_planar_to_chunky(pixels, chunky);
        r3d_release(pixels);
        pixels = chunky;
    }
    // Nearest neighbour: a small picture is stretched, a large one cropped to
    // its top left 256 x 256 pixels.
    const int32_t sx = info.width < R3D_TEXTURE_SIZE ? info.width : R3D_TEXTURE_SIZE;
    const int32_t sy = info.height < R3D_TEXTURE_SIZE ? info.height : R3D_TEXTURE_SIZE;
    for (int32_t i = 0; i < R3D_TEXTURE_SIZE; i++)
        for (int32_t j = 0; j < R3D_TEXTURE_SIZE; j++)
            t[i * R3D_TEXTURE_SIZE + j] = pixels[size_t((i * sy) >> 8) * size_t(info.width) + size_t((j * sx) >> 8)];
    r3d_release(pixels);
    if (depth != 8) iff_expand_palette(t, t + TEXELS, t, TEXELS, depth);
    if (stream_current == &stream_file_ops) {
        const char *file = static_cast<const char *>(name);
        if (const char *slash = std::strrchr(file, '/')) file = slash + 1;
        std::strncpy(r3d_texture_head(t)->name, file, TEXTURE_NAME);
    }
    return t;
}

void iff_expand_palette(const uint8_t *indices, const uint8_t *palette, void *destination, int32_t count,
                        int32_t depth) {
    if (depth != 16 && depth != 32) return;
    uint32_t table[256];
    for (int32_t c = 0; c < 256; c++) {
        const uint32_t r = palette[c * 3], g = palette[c * 3 + 1], b = palette[c * 3 + 2];
        table[c] = depth == 32 ? r << 16 | g << 8 | b : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    }
    uint8_t *out = static_cast<uint8_t *>(destination);
    for (int32_t i = count - 1; i >= 0; i--) {
        const uint32_t c = table[indices[i]];
        if (depth == 32) {
            std::memcpy(out + size_t(i) * 4, &c, 4);
        } else {
            const uint16_t v = uint16_t(c);
            std::memcpy(out + size_t(i) * 2, &v, 2);
        }
    }
}

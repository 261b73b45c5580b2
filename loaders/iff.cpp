// iff.cpp -- the IFF picture decoder and the picture-to-texture conversion.
//
// The decoder walks the FORM chunk by chunk, by the lengths the chunks give,
// and checks every length against the FORM and the FORM against the data: a
// short or damaged file fails with a status text naming what is wrong. The
// BODY is unpacked from its own bytes only, and ByteRun1 runs stop at the
// output size, so a run that crosses it cannot write past the buffer that the
// header's size asked for. The header's compression byte is honoured (0
// stored rows, 1 ByteRun1), and ILBM plane-rows carry their padding to 16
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
const char IFF_NO_FORM[] = "FORM not found.";
const char IFF_FORM_CUT[] = "FORM runs past the end of the file.";
const char IFF_SHORT_BMHD[] = "BMHD too short.";
const char IFF_SHORT_CAMG[] = "CAMG too short.";
const char IFF_SHORT_BODY[] = "BODY too short for the picture.";
const char IFF_HAM[] = "HAM pictures not supported.";
const char IFF_HALF_BRITE[] = "Extra-half-brite pictures not supported.";
const char IFF_PBM_MASK[] = "PBM pictures with a mask plane not supported.";

namespace {

constexpr uint32_t IFF_FORM_HEADER = 12;  // "FORM", its 32-bit length, the form type
constexpr uint32_t IFF_CHUNK_DATA = 8;    // an ID and a 32-bit length come before a chunk's data
constexpr uint32_t IFF_BMHD_BYTES = 20;   // the bitmap header as the format defines it
constexpr uint32_t IFF_CAMG_BYTES = 4;    // the Amiga display mode, 32 bits
constexpr int32_t IFF_MAX_PLANES = 8;     // indices into a 256-colour palette
constexpr uint32_t IFF_PALETTE_BYTES = 768;
constexpr uint8_t IFF_STORED = 0;      // compression byte: rows as they are
constexpr uint8_t IFF_BYTERUN1 = 1;    // compression byte: ByteRun1
constexpr uint8_t IFF_MASK_PLANE = 1;  // masking byte: one more plane-row after each row's planes
constexpr uint32_t IFF_CAMG_HALF_BRITE = 0x80;  // the upper half of the palette at half brightness
constexpr uint32_t IFF_CAMG_HAM = 0x800;        // hold-and-modify: planes change the last colour
constexpr uint64_t IFF_MOST_RUN = 64;  // most bytes ByteRun1 makes of one byte of data
constexpr int32_t TEXELS = R3D_TEXTURE_SIZE * R3D_TEXTURE_SIZE;
constexpr size_t TEXTURE_NAME = 12;  // characters of a file name a texture keeps

// A status that names a value of the file ("CMAP chunk runs past its FORM.").
char iff_message[64];

uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t *p) { return be16(p) << 16 | be16(p + 2); }

int32_t fail(const char *status) {
    iff_status = status;
    return 0;
}

struct iff_chunk {
    const uint8_t *data;  // null: the FORM has no such chunk
    uint32_t size;        // bytes of data, without the padding byte
};

// The chunks the decoder reads; the first of each ID counts.
struct iff_form {
    int32_t kind;
    iff_chunk bmhd, camg, cmap, body;
};

// The status for a chunk whose ID starts at id with have bytes of the FORM
// left; an ID made of something else than printable characters is shown
// with question marks.
const char *chunk_past_form(const uint8_t *id, uint64_t have) {
    if (have < 4) return "A chunk runs past its FORM.";
    char name[5] = {};
    for (int32_t i = 0; i < 4; i++) name[i] = id[i] >= 0x20 && id[i] < 0x7F ? char(id[i]) : '?';
    std::snprintf(iff_message, sizeof iff_message, "%s chunk runs past its FORM.", name);
    return iff_message;
}

// Walks the FORM's chunks by their lengths. Null when every chunk lies inside
// the FORM and the FORM inside the data, else the status saying what does not.
const char *walk_form(const uint8_t *data, uint32_t length, iff_form *form) {
    *form = {};
    if (length < IFF_FORM_HEADER || std::memcmp(data, "FORM", 4) != 0) return IFF_NO_FORM;
    const uint64_t end = uint64_t(IFF_CHUNK_DATA) + be32(data + 4);
    if (end > length) return IFF_FORM_CUT;
    if (end < IFF_FORM_HEADER) return IFF_INVALID;  // no room for its own type
    if (std::memcmp(data + 8, "ILBM", 4) == 0)
        form->kind = IFF_ILBM;
    else if (std::memcmp(data + 8, "PBM ", 4) == 0)
        form->kind = IFF_PBM;
    else
        return IFF_INVALID;
    for (uint64_t at = IFF_FORM_HEADER; at < end;) {
        const uint8_t *id = data + at;
        if (end - at < IFF_CHUNK_DATA) return chunk_past_form(id, end - at);
        const uint32_t size = be32(id + 4);
        if (size > end - at - IFF_CHUNK_DATA) return chunk_past_form(id, end - at);
        const iff_chunk c = {id + IFF_CHUNK_DATA, size};
        iff_chunk *slot = std::memcmp(id, "BMHD", 4) == 0   ? &form->bmhd
                          : std::memcmp(id, "CAMG", 4) == 0 ? &form->camg
                          : std::memcmp(id, "CMAP", 4) == 0 ? &form->cmap
                          : std::memcmp(id, "BODY", 4) == 0 ? &form->body
                                                            : nullptr;
        if (slot && !slot->data) *slot = c;
        // An odd length is followed by a padding byte; a last chunk whose
        // padding the FORM does not count simply ends the walk.
        at += IFF_CHUNK_DATA + uint64_t(size) + (size & 1);
    }
    return nullptr;
}

// A BODY taken in pieces (plane-rows, and mask rows skipped): a ByteRun1 run
// may go on across the end of a piece.
struct body_reader {
    const uint8_t *src;
    uint32_t size;  // the BODY chunk's length: nothing after it is read
    uint32_t in;
    bool packed;     // ByteRun1, else stored
    uint32_t left;   // bytes the current run still gives
    bool repeat;     // the run repeats value, else copies from src
    uint8_t value;
};

// The next n bytes into dst, or past them with dst null; false when the BODY
// ends first.
bool body_take(body_reader *r, uint8_t *dst, uint32_t n) {
    if (!r->packed) {
        if (n > r->size - r->in) return false;
        if (dst) std::memcpy(dst, r->src + r->in, n);
        r->in += n;
        return true;
    }
    while (n > 0) {
        if (r->left == 0) {
            if (r->in >= r->size) return false;
            const int32_t c = int8_t(r->src[r->in++]);
            if (c >= 0) {
                r->left = uint32_t(c) + 1;
                r->repeat = false;
                if (r->left > r->size - r->in) return false;
            } else if (c != -128) {
                if (r->in >= r->size) return false;
                r->left = uint32_t(1 - c);
                r->repeat = true;
                r->value = r->src[r->in++];
            }
            continue;
        }
        const uint32_t k = n < r->left ? n : r->left;
        if (r->repeat) {
            if (dst) std::memset(dst, r->value, k);
        } else {
            if (dst) std::memcpy(dst, r->src + r->in, k);
            r->in += k;
        }
        if (dst) dst += k;
        n -= k;
        r->left -= k;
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
    iff_form form;
    if (const char *why = walk_form(data, length, &form)) return fail(why);
    if (!form.bmhd.data) return fail(IFF_NO_BMHD);
    if (form.bmhd.size < IFF_BMHD_BYTES) return fail(IFF_SHORT_BMHD);
    const uint8_t *header = form.bmhd.data;
    const int32_t width = int32_t(be16(header)), height = int32_t(be16(header + 2));
    const int32_t planes = int8_t(header[8]);
    const uint8_t masking = header[9];
    const uint8_t compression = header[10];
    if (width == 0 || height == 0 || planes < 1) return fail(IFF_INVALID);
    if (compression != IFF_STORED && compression != IFF_BYTERUN1) return fail(IFF_INVALID);
    // HAM planes modify the colour of the pixel before, and the sixth plane
    // of extra-half-brite halves the brightness of the first 32 colours:
    // drawn as plain indices, either would show wrong colours as a success.
    if (form.camg.data) {
        if (form.camg.size < IFF_CAMG_BYTES) return fail(IFF_SHORT_CAMG);
        const uint32_t mode = be32(form.camg.data);
        if (mode & IFF_CAMG_HAM) return fail(IFF_HAM);
        if (mode & IFF_CAMG_HALF_BRITE) return fail(IFF_HALF_BRITE);
    }
    // More planes than 8 would not fit the width x height pixels of a texture
    // conversion.
    if (planes > IFF_MAX_PLANES) {
        std::snprintf(iff_message, sizeof iff_message, "%d-plane pictures not supported.", int(planes));
        return fail(iff_message);
    }
    // A PBM row is a byte a pixel: a mask plane has no place in it.
    const bool masked = masking == IFF_MASK_PLANE;
    if (masked && form.kind == IFF_PBM) return fail(IFF_PBM_MASK);
    iff_info = {width, height, planes, form.kind};
    // A ByteRun1 item of two bytes gives at most 128: data that cannot hold
    // the picture is refused before anyone allocates its size.
    const uint64_t out = iff_decoded_size();
    const uint64_t mask_bytes = masked ? uint64_t(iff_row_bytes(width)) * uint64_t(height) : 0;
    const uint64_t most = compression == IFF_STORED ? uint64_t(length) : uint64_t(length) * IFF_MOST_RUN;
    if (out > most) return fail(IFF_INVALID);
    if (form.body.data) {
        const uint64_t body_most =
            compression == IFF_STORED ? uint64_t(form.body.size) : uint64_t(form.body.size) * IFF_MOST_RUN;
        if (out + mask_bytes > body_most) return fail(IFF_SHORT_BODY);
    }
    if (!pixels) {
        iff_status = IFF_HEADER_ONLY;
        return -1;
    }

    if (!form.cmap.data) return fail(IFF_NO_CMAP);
    // Whole colours from the CMAP, up to 256; the entries it does not give
    // are black, never the bytes of the chunks after it.
    if (palette) {
        uint32_t n = form.cmap.size < IFF_PALETTE_BYTES ? form.cmap.size : IFF_PALETTE_BYTES;
        n -= n % 3;
        if (n) std::memcpy(palette, form.cmap.data, n);
        std::memset(palette + n, 0, IFF_PALETTE_BYTES - n);
    }

    if (!form.body.data) return fail(IFF_NO_BODY);
    body_reader body = {form.body.data, form.body.size, 0, compression == IFF_BYTERUN1, 0, false, 0};
    if (masked) {
        // Each row: the planes into the pixels, then the mask's plane-row
        // read past, as ilbmtoppm reads it.
        const uint32_t plane_row = uint32_t(iff_row_bytes(width));
        const uint32_t row = plane_row * uint32_t(planes);
        for (int32_t y = 0; y < height; y++)
            if (!body_take(&body, pixels + size_t(y) * row, row) || !body_take(&body, nullptr, plane_row))
                return fail(IFF_SHORT_BODY);
    } else if (!body_take(&body, pixels, uint32_t(out))) {
        return fail(IFF_SHORT_BODY);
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

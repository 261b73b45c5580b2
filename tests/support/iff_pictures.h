// iff_pictures.h -- IFF pictures written the way paint programs write them,
// for the picture decoder's tests, the tools' tests and the fuzzers' seeds:
// ILBM (bitplanes, every plane-row padded to 16 pixels) and PBM (a byte a
// pixel, rows of exactly the width), stored or ByteRun1-compressed, with or
// without a mask plane and a CAMG display mode, every chunk padded to an even
// length. Tests that need a damaged or unusual FORM take the chunks, change
// them, and put them together with form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iff_pictures {

using bytes = std::vector<uint8_t>;

struct picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 8;
    bool pbm = false;
    uint8_t compression = 1;  // 0 stored, 1 ByteRun1
    uint8_t masking = 0;      // 1: a mask plane-row after each row's planes (opaque where the index is not 0)
    uint32_t camg = 0;        // written as a CAMG chunk when not 0
    bytes pixels;   // width x height palette indices, rows of width
    bytes palette;  // the CMAP: 3 bytes per colour
};

// A picture whose pixels show their position: no two neighbours alike in
// most places, every index below 2^planes used.
inline picture pattern(int32_t width, int32_t height, int32_t planes, bool pbm, uint8_t compression) {
    picture p;
    p.width = width;
    p.height = height;
    p.planes = planes;
    p.pbm = pbm;
    p.compression = compression;
    const int32_t colours = 1 << planes;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            p.pixels.push_back(uint8_t(((x / 3) * 7 + (y / 2) * 13 + (x * y) % 5) % colours));
    for (int32_t c = 0; c < colours; c++) {
        p.palette.push_back(uint8_t(c * 37 + 5));
        p.palette.push_back(uint8_t(255 - c * 11));
        p.palette.push_back(uint8_t(c * 3 + 100));
    }
    return p;
}

// ByteRun1: runs of three or more equal bytes repeated, the rest copied, at
// most 128 bytes an item.
inline bytes byterun1(const uint8_t *src, size_t n) {
    bytes out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && src[i + run] == src[i]) run++;
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(src[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            if (i + lit + 2 < n && src[i + lit] == src[i + lit + 1] && src[i + lit] == src[i + lit + 2]) break;
            lit++;
        }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), src + i, src + i + lit);
        i += lit;
    }
    return out;
}

inline void be16(bytes &b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void be32(bytes &b, uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

inline void chunk(bytes &out, const char *id, const bytes &data) {
    out.insert(out.end(), id, id + 4);
    be32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
}

// The BODY's bytes before compression, row by row.
inline bytes body_rows(const picture &p, std::vector<bytes> *rows) {
    bytes all;
    const int32_t bpr = (p.width + 15) / 16 * 2;
    for (int32_t y = 0; y < p.height; y++) {
        const uint8_t *src = p.pixels.data() + size_t(y) * size_t(p.width);
        if (p.pbm) rows->emplace_back(src, src + p.width);
        for (int32_t k = 0; !p.pbm && k < p.planes; k++) {
            bytes r(size_t(bpr), 0);
            for (int32_t x = 0; x < p.width; x++)
                if (src[x] >> k & 1) r[size_t(x / 8)] = uint8_t(r[size_t(x / 8)] | 0x80 >> (x % 8));
            rows->push_back(r);
        }
        if (p.masking == 1) {
            bytes r(size_t(bpr), 0);
            for (int32_t x = 0; x < p.width; x++)
                if (src[x] != 0) r[size_t(x / 8)] = uint8_t(r[size_t(x / 8)] | 0x80 >> (x % 8));
            rows->push_back(r);
        }
    }
    for (const bytes &r : *rows) all.insert(all.end(), r.begin(), r.end());
    return all;
}

inline bytes bmhd(const picture &p) {
    bytes h;
    be16(h, uint32_t(p.width));
    be16(h, uint32_t(p.height));
    be32(h, 0);  // x, y
    h.push_back(uint8_t(p.planes));
    h.push_back(p.masking);
    h.push_back(p.compression);
    h.push_back(0);
    be16(h, 0);  // transparent colour
    h.push_back(10);
    h.push_back(11);  // aspect
    be16(h, uint32_t(p.width));
    be16(h, uint32_t(p.height));
    return h;
}

struct named_chunk {
    std::string id;  // 4 characters
    bytes data;
};

// The picture's chunks in the order paint programs write them: BMHD, CAMG
// (when it has one), CMAP, BODY (every row packed on its own).
inline std::vector<named_chunk> chunks(const picture &p) {
    std::vector<bytes> rows;
    bytes body = body_rows(p, &rows);
    if (p.compression == 1) {
        body.clear();
        for (const bytes &r : rows) {
            bytes c = byterun1(r.data(), r.size());
            body.insert(body.end(), c.begin(), c.end());
        }
    }
    std::vector<named_chunk> out = {{"BMHD", bmhd(p)}};
    if (p.camg) {
        bytes mode;
        be32(mode, p.camg);
        out.push_back({"CAMG", mode});
    }
    out.push_back({"CMAP", p.palette});
    out.push_back({"BODY", body});
    return out;
}

// A FORM of the type ("ILBM" or "PBM ") holding the chunks, its length true.
inline bytes form(const char *type, const std::vector<named_chunk> &chunks) {
    bytes inside(type, type + 4);
    for (const named_chunk &c : chunks) chunk(inside, c.id.c_str(), c.data);
    bytes out = {'F', 'O', 'R', 'M'};
    be32(out, uint32_t(inside.size()));
    out.insert(out.end(), inside.begin(), inside.end());
    return out;
}

// The whole file, FORM first.
inline bytes write(const picture &p) { return form(p.pbm ? "PBM " : "ILBM", chunks(p)); }

}  // namespace iff_pictures

// stucco.cpp -- the stucco picture of the second 3D scene, as the IFF PBM the
// engine's picture loader reads, and the materials text of both scenes.
//
// The picture covers the whole sand landscape many times over, so it must
// tile: every pattern in it (noise lattices, ripples, the stones' cells)
// repeats exactly across the 166 x 182 pixels. The engine stretches it to
// 256 x 256 texels, which keeps the tiling.
//
// The landscape is lit by a low light, so the sand is painted light: the
// shading darkens it to the warm middle tones on screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "assets/art.h"
#include "assets/forge.h"
#include "assets/paint.h"

namespace {

using art::vec3;

constexpr int32_t W = FORGE_STUCCO_W, H = FORGE_STUCCO_H;
constexpr double two_pi = 6.283185307179586;

// Palette: entries 0..191 a sand ramp from shadow to highlight, 192..255 a
// ramp of the greyer stones.
constexpr int32_t SAND_LEVELS = 192, STONE_LEVELS = 64;

vec3 sand_colour(double t) {
    static const vec3 stops[] = {paint::srgb(0x9A5A2E), paint::srgb(0xD98E4E), paint::srgb(0xF4B672),
                                 paint::srgb(0xFFD296), paint::srgb(0xFFEAC0)};
    return paint::ramp(stops, t);
}

vec3 stone_colour(double t) {
    static const vec3 stops[] = {paint::srgb(0x5E5247), paint::srgb(0x9A8B7A), paint::srgb(0xD4C8B6),
                                 paint::srgb(0xF2EADC)};
    return paint::ramp(stops, t);
}

// One picture: per pixel a brightness 0..1 and whether a stone covers it.
struct stucco_field {
    std::vector<double> level;
    std::vector<uint8_t> stone;
};

stucco_field paint_field() {
    stucco_field f;
    f.level.resize(size_t(W) * H);
    f.stone.resize(size_t(W) * H);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            const double u = double(x) / W, v = double(y) / H;  // 0..1 round the torus
            // Wind ripples: bands across the picture, bent by slow noise; a
            // whole number of bands fits each way.
            const double bend = paint::fbm(u * 3, v * 3, 2, 11, 3, 3);
            const double phase = two_pi * (5 * u + 3 * v) + 2.2 * bend;
            const double ripple = 0.5 + 0.5 * std::sin(phase + 0.35 * std::sin(phase));
            // Patches of lighter and darker sand, then the grain.
            const double patch = paint::fbm(u * 4, v * 4, 3, 23, 4, 4);
            const double grain = paint::noise(u * 83, v * 91, 37, 83, 91);
            const double speck = art::hash01(art::hash(x, y, 41));
            double level = 0.52 + 0.17 * (ripple - 0.5) + 0.16 * patch + 0.09 * grain + 0.10 * (speck - 0.5);
            // Small stones: the inside of a few jittered cells, shaded as
            // little domes lit from the upper left.
            const paint::cell_hit c = paint::cells(u * 11, v * 12, 53, 11, 12, 0.8);
            const uint32_t id = art::hash(c.cx, c.cy, 59);
            const double radius = 0.13 + 0.12 * art::hash01(id);
            if (art::hash01(art::hash(id)) < 0.45 && c.f1 < radius) {
                const double r = c.f1 / radius;
                const double light = 0.55 + 0.45 * ((c.dx + c.dy) / (c.f1 + 1e-9)) * r;
                level = 0.25 + 0.55 * light * std::sqrt(1 - r * r) + 0.08 * grain;
                f.stone[size_t(y) * W + x] = 1;
            } else if (c.f1 < radius * 1.25 && art::hash01(art::hash(id)) < 0.45) {
                level -= 0.18;  // the shadow ring round a stone
            }
            f.level[size_t(y) * W + x] = art::clamp(level, 0.0, 1.0);
        }
    return f;
}

uint8_t palette_index(const stucco_field &f, size_t i) {
    if (f.stone[i]) return uint8_t(SAND_LEVELS + std::min(STONE_LEVELS - 1, int32_t(f.level[i] * STONE_LEVELS)));
    return uint8_t(std::min(SAND_LEVELS - 1, int32_t(f.level[i] * SAND_LEVELS)));
}

void put_be16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

void put_id(std::vector<uint8_t> &out, const char *id) {
    for (int32_t i = 0; i < 4; i++) out.push_back(uint8_t(id[i]));
}

}  // namespace

std::vector<uint8_t> forge_byterun1(const uint8_t *data, size_t size) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i]) run++;
        if (run >= 3) {  // a repeat: -(n - 1), then the byte
            out.push_back(uint8_t(-int32_t(run - 1)));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // Literals up to the next run of three or the packet's 128 bytes.
        size_t n = 0;
        while (i + n < size && n < 128) {
            if (i + n + 2 < size && data[i + n] == data[i + n + 1] && data[i + n] == data[i + n + 2]) break;
            n++;
        }
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), data + i, data + i + n);
        i += n;
    }
    return out;
}

forge_stucco forge_make_stucco(void) {
    const stucco_field f = paint_field();
    forge_stucco s;
    s.palette.resize(768);
    for (int32_t i = 0; i < 256; i++) {
        const vec3 c = i < SAND_LEVELS ? sand_colour((i + 0.5) / SAND_LEVELS)
                                       : stone_colour((i - SAND_LEVELS + 0.5) / STONE_LEVELS);
        const uint32_t p = art::to_pixel(c);
        s.palette[3 * i] = uint8_t(p >> 16);
        s.palette[3 * i + 1] = uint8_t(p >> 8);
        s.palette[3 * i + 2] = uint8_t(p);
    }
    s.indices.resize(size_t(W) * H);
    for (size_t i = 0; i < s.indices.size(); i++) s.indices[i] = palette_index(f, i);
    s.preview = forge_image(W, H);
    for (size_t i = 0; i < s.indices.size(); i++) {
        const uint8_t *c = &s.palette[3 * s.indices[i]];
        s.preview.px[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    return s;
}

std::vector<uint8_t> forge_pbm_write(const forge_stucco &s) {
    // BODY: every row packed on its own, as paint programs write it; the rows
    // are 166 bytes, an even count, so no row carries padding.
    std::vector<uint8_t> body;
    for (int32_t y = 0; y < H; y++) {
        std::vector<uint8_t> row = forge_byterun1(&s.indices[size_t(y) * W], W);
        body.insert(body.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> out;
    put_id(out, "FORM");
    put_be32(out, 0);  // filled in below
    put_id(out, "PBM ");
    put_id(out, "BMHD");
    put_be32(out, 20);
    put_be16(out, W);
    put_be16(out, H);
    put_be16(out, 0);  // x, y position
    put_be16(out, 0);
    out.push_back(8);  // planes
    out.push_back(0);  // no mask
    out.push_back(1);  // ByteRun1
    out.push_back(0);  // pad
    put_be16(out, 0);  // transparent colour
    out.push_back(1);  // pixel aspect 1:1
    out.push_back(1);
    put_be16(out, W);  // page
    put_be16(out, H);
    put_id(out, "CMAP");
    put_be32(out, 768);
    out.insert(out.end(), s.palette.begin(), s.palette.end());
    put_id(out, "BODY");
    put_be32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);  // chunks start on even offsets
    const uint32_t form = uint32_t(out.size() - 8);
    for (int32_t i = 0; i < 4; i++) out[4 + i] = uint8_t(form >> (24 - 8 * i));
    return out;
}

std::string forge_materials_text(void) {
    struct line {
        const char *name;
        int32_t r, g, b;
        const char *env;
    };
    static const line lines[] = {
        {FORGE_MAT_BLUE, 25, 34, 214, nullptr},     {FORGE_MAT_RED, 229, 27, 27, nullptr},
        {FORGE_MAT_WHITE, 229, 229, 229, nullptr},  {FORGE_MAT_SAND, 235, 159, 114, "STUCCO.JPG"},
        {FORGE_MAT_DARK_SAND, 229, 133, 76, nullptr}, {FORGE_MAT_PINK, 224, 94, 115, nullptr},
        {FORGE_MAT_YELLOW, 255, 255, 1, nullptr},   {FORGE_MAT_MAGENTA, 255, 1, 255, nullptr},
        {FORGE_MAT_CYAN, 1, 255, 255, nullptr},
    };
    std::string text;
    char buffer[96];
    for (const line &l : lines) {
        std::snprintf(buffer, sizeof buffer, "M: %s\t\tC: %d %d %d", l.name, l.r, l.g, l.b);
        text += buffer;
        if (l.env) text += std::string("\tE: ") + l.env;
        text += "\n";
    }
    return text + "\n";  // the empty line ends the text for the reader
}

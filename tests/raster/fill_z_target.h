// An output of either depth with a z-buffer and three textures bound, for the
// tests of the depth-tested and perspective fillers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raster/fill_z.h"
#include "raster/rast.h"

namespace ztest {

struct Target {
    int32_t w, h, depth;
    std::vector<uint32_t> px;
    std::vector<uint8_t> px8;
    std::vector<float> z;
    r3d_texture t1, t2, t3;  // t3: the byte bump map
    explicit Target(int32_t depth_, int32_t w_ = 320, int32_t h_ = 240) : w(w_), h(h_), depth(depth_) {
        px.assign(size_t(w * h), 0);
        px8.assign(size_t(w * h), 0);
        z.assign(size_t(w * h), 0.0f);
        r3d_engine_start();
        r3d_state.width = r3d_state.clip_width = w;
        r3d_state.height = r3d_state.clip_height = h;
        r3d_state.depth = depth;
        r3d_state.zbuffer = z.data();
        r3d_state.output = wide() ? static_cast<void *>(px.data()) : px8.data();
        t1 = r3d_texture_alloc(wide() ? 32 : 8);
        t2 = r3d_texture_alloc(wide() ? 32 : 8);
        t3 = r3d_texture_alloc(8);
        std::memset(t1, 0, wide() ? 4 * 65536 : 65536);
        std::memset(t2, 0, wide() ? 4 * 65536 : 65536);
        std::memset(t3, 0, 65536);
        poly_set_texture(t1, 1);
        poly_set_texture(t2, 2);
        poly_set_texture(t3, 3);
    }
    ~Target() {
        r3d_state.output = nullptr;
        r3d_state.zbuffer = nullptr;
        for (int32_t s = 1; s <= 3; s++) poly_set_texture(nullptr, s);
        r3d_texture_free(t1);
        r3d_texture_free(t2);
        r3d_texture_free(t3);
    }
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;
    bool wide() const { return depth > 8; }
    uint32_t at(int32_t x, int32_t y) const { return wide() ? px[size_t(y * w + x)] : px8[size_t(y * w + x)]; }
    float depth_at(int32_t x, int32_t y) const { return z[size_t(y * w + x)]; }
    void fill(uint32_t v) {
        std::fill(px.begin(), px.end(), v);
        std::fill(px8.begin(), px8.end(), uint8_t(v));
    }
    uint32_t *tex32(r3d_texture t) { return reinterpret_cast<uint32_t *>(t); }
    // Texel i of slot 1 is i (its low byte at 8 bits): a pixel shows the
    // texel index it was given.
    void index_texture() {
        for (int32_t i = 0; i < 65536; i++) {
            if (wide())
                tex32(t1)[i] = uint32_t(i);
            else
                t1[i] = uint8_t(i);
        }
    }
    // Draws a polygon through the filler selection, as the polygon stage does.
    void draw(int32_t key, const std::vector<poly_vertex> &p, uint32_t colour) {
        ASSERT_EQ(poly_select_filler(key), 0) << std::hex << key << " at " << depth;
        poly_draw_polygon(int32_t(p.size()), p.data(), colour);
    }
};

// A corner in pixels at a depth, attributes in the polygon's own units.
inline poly_vertex corner(float x, float y, float depth, float u = 0, float v = 0, float shade = 0, float eu = 0,
                          float ev = 0) {
    return {x * 256, y * 256, u, v, eu, ev, shade, depth};
}

// A rectangle x0..x1 by y0..y1 pixels, clockwise; the left corners take the
// first corner's depth and attributes, the right corners the second's.
inline std::vector<poly_vertex> rect(float x0, float y0, float x1, float y1, poly_vertex left, poly_vertex right) {
    auto put = [](poly_vertex a, float x, float y) {
        a.x = x * 256, a.y = y * 256;
        return a;
    };
    return {put(left, x0, y0), put(right, x1, y0), put(right, x1, y1), put(left, x0, y1)};
}

// Edge table rows written directly, for spans whose values are worked out by
// hand: word 0 is x in 16.16, the others as the filler reads them.
inline int32_t fw(float f) { return rast_float_word(f); }
inline int32_t x16(double x) { return int32_t(x * 65536.0); }
inline void put_row(int32_t r, const std::vector<int32_t> &left, const std::vector<int32_t> &right) {
    for (size_t k = 0; k < left.size() && k < size_t(RAST_EDGE_WORDS); k++) rast_left_edges[r][k] = left[k];
    for (size_t k = 0; k < right.size() && k < size_t(RAST_EDGE_WORDS); k++) rast_right_edges[r][k] = right[k];
}
// Selects the key's filler and fills rows top .. bottom-1 from the tables.
inline void fill_rows(int32_t key, int32_t top, int32_t bottom) {
    ASSERT_EQ(poly_select_filler(key), 0) << std::hex << key;
    rast_span_box = {top, bottom, 0, r3d_state.clip_width, (top + bottom) >> 1};
    rast_span_filler();
}

// ---- Plain transcriptions ------------------------------------------------

inline int32_t w32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline uint8_t mulb(uint32_t a, uint32_t b) { return rast_mul_table[(a & 255) + (b & 255) * 256]; }
inline uint32_t mul_pixel(uint32_t a, uint32_t b) {  // bytes 0..2 multiplied, byte 3 of a
    return (a & 0xFF000000u) | mulb(a, b) | uint32_t(mulb(a >> 8, b >> 8)) << 8 |
           uint32_t(mulb(a >> 16, b >> 16)) << 16;
}
inline float word_float(int32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Random convex polygons with corners at random depths from `nearest` on
// (some faces at one depth), mostly clockwise, many crossing the borders,
// some thinner than a pixel.
inline std::vector<poly_vertex> random_polygon(std::mt19937 &rng, int32_t w, int32_t h, float nearest) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t n = 3 + int32_t(rng() % 3);
    const float cx = (unit(rng) * 1.6f - 0.3f) * float(w), cy = (unit(rng) * 1.6f - 0.3f) * float(h);
    const int32_t kind = int32_t(rng() % 8);
    const float size = kind == 0 ? 0.3f + unit(rng) * 2.0f : kind == 1 ? 400.0f : 5.0f + unit(rng) * 150.0f;
    const float rx = size * (0.2f + unit(rng)), ry = size * (0.2f + unit(rng));
    std::vector<float> angle(static_cast<size_t>(n));
    for (float &a : angle) a = unit(rng) * 6.2831853f;
    std::sort(angle.begin(), angle.end());
    if (rng() % 10 == 0) std::reverse(angle.begin(), angle.end());
    const float base_u = unit(rng) * 200000.0f - 70000.0f, base_v = unit(rng) * 200000.0f - 70000.0f;
    const float scale = 60.0f + unit(rng) * 600.0f;
    const float depth = nearest + unit(rng) * 3000.0f;
    const bool level = rng() % 5 == 0;  // parallel to the screen
    std::vector<std::pair<float, float>> xy;  // 1/256 pixel, in quarter steps
    for (float a : angle)
        xy.push_back({std::round((cx + rx * std::cos(a)) * 1024.0f) / 4.0f,
                      std::round((cy + ry * std::sin(a)) * 1024.0f) / 4.0f});
    if (kind == 3) {
        // Apex down on a row boundary, two rows below the base: the middle
        // row's entries meet at the apex, too narrow for new increments.
        const float y0 = std::floor(cy) * 256.0f, half = (1.0f + unit(rng) * 20.0f) * 256.0f;
        xy = {{cx * 256.0f - half, y0}, {cx * 256.0f + half, y0}, {std::round(cx * 256.0f), y0 + 512.0f}};
    }
    std::vector<poly_vertex> p;
    for (auto [x, y] : xy) {
        poly_vertex c{};
        c.x = x;
        c.y = y;
        c.u = base_u + (c.x / 256.0f) * scale * unit(rng);
        c.v = base_v + (c.y / 256.0f) * scale * unit(rng);
        c.env_u = 32768.0f + (unit(rng) - 0.5f) * 61952.0f;
        c.env_v = 32768.0f + (unit(rng) - 0.5f) * 61952.0f;
        c.shade = std::floor(unit(rng) * 65280.0f);
        c.depth = level ? depth : std::max(nearest, depth * (0.25f + unit(rng) * 1.75f));
        p.push_back(c);
    }
    return p;
}

// Textures, frame and z-buffer filled at random (a third of the z-buffer
// with values as near as `nearest`, which some faces fail), then 300 random
// polygons drawn through the key's filler and, from the same edge tables, by
// `ref(out, zb)` into copies; pixels and z-buffer must agree bit for bit
// after every polygon.
template <class Ref>
void match_random_polygons(Target &t, int32_t key, std::mt19937 &rng, float nearest, Ref ref) {
    const int32_t bytes = t.wide() ? 4 : 1;
    for (int32_t i = 0; i < 65536 * bytes; i++) t.t1[i] = uint8_t(rng()), t.t2[i] = uint8_t(rng());
    for (int32_t i = 0; i < 65536; i++) t.t3[i] = uint8_t(rng() & 0x7F);
    for (uint32_t &p : t.px) p = rng();
    for (uint8_t &p : t.px8) p = uint8_t(rng());
    for (float &z : t.z) z = rng() % 3 == 0 ? 256.0f / (nearest + float(rng() % 3000)) : 0.0f;
    std::vector<uint32_t> want = t.px;
    std::vector<uint8_t> want8 = t.px8;
    std::vector<float> want_z = t.z;
    ASSERT_EQ(poly_select_filler(key), 0);
    for (int32_t n = 0; n < 300; n++) {
        const std::vector<poly_vertex> p = random_polygon(rng, t.w, t.h, nearest);
        const uint32_t colour = t.wide() ? uint32_t(rng()) : uint32_t(rng() & 0xFF);
        rast_span_box = {-1, -1, -1, -1, -1};  // stays so when the polygon is rejected whole
        poly_draw_polygon(int32_t(p.size()), p.data(), colour);
        if (rast_span_box.top >= 0) ref(t.wide() ? static_cast<void *>(want.data()) : want8.data(), want_z.data());
        const bool same = t.wide() ? t.px == want : t.px8 == want8;
        if (same && std::memcmp(t.z.data(), want_z.data(), t.z.size() * sizeof(float)) == 0) continue;
        for (size_t i = 0; i < t.z.size(); i++) {
            const bool px_ok = t.wide() ? t.px[i] == want[i] : t.px8[i] == want8[i];
            ASSERT_TRUE(px_ok && std::memcmp(&t.z[i], &want_z[i], 4) == 0)
                << "key " << std::hex << key << std::dec << " at " << t.depth << ", " << t.w << "x" << t.h
                << ", polygon " << n << ", pixel (" << i % size_t(t.w) << ", " << i / size_t(t.w) << "): " << std::hex
                << (t.wide() ? t.px[i] : t.px8[i]) << " instead of " << (t.wide() ? want[i] : want8[i]) << std::dec
                << ", depth " << t.z[i] << " instead of " << want_z[i];
        }
    }
}

}  // namespace ztest

// Affine span fillers at 8 and 32 bits: small polygons with pixel values
// worked out by hand, and every filler byte for byte against a plain
// transcription of its stepping over many random polygons, clipped ones
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <random>
#include <vector>

#include "raster/fill.h"
#include "raster/rast.h"
#include "tests/raster/simd_modes.h"

namespace {

// An output of either depth with three textures bound.
struct Target {
    int32_t w, h, depth;
    std::vector<uint32_t> px;
    std::vector<uint8_t> px8;
    r3d_texture t1, t2, t3;  // t3: the byte bump map
    Target(int32_t depth_, int32_t w_ = 320, int32_t h_ = 240) : w(w_), h(h_), depth(depth_) {
        px.assign(size_t(w * h), 0);
        px8.assign(size_t(w * h), 0);
        r3d_engine_start();
        r3d_state.width = r3d_state.clip_width = w;
        r3d_state.height = r3d_state.clip_height = h;
        r3d_state.depth = depth;
        r3d_state.zbuffer = nullptr;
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
        for (int32_t s = 1; s <= 3; s++) poly_set_texture(nullptr, s);
        r3d_texture_free(t1);
        r3d_texture_free(t2);
        r3d_texture_free(t3);
    }
    bool wide() const { return depth > 8; }
    uint32_t at(int32_t x, int32_t y) const { return wide() ? px[size_t(y * w + x)] : px8[size_t(y * w + x)]; }
    void fill(uint32_t v) {
        std::fill(px.begin(), px.end(), v);
        std::fill(px8.begin(), px8.end(), uint8_t(v));
    }
    uint32_t *tex32(r3d_texture t) { return reinterpret_cast<uint32_t *>(t); }
    // Draws a polygon through the filler selection, as the polygon stage does.
    void draw(int32_t key, const std::vector<poly_vertex> &p, uint32_t colour) {
        ASSERT_EQ(poly_select_filler(key), 0) << std::hex << key << " at " << depth;
        poly_draw_polygon(int32_t(p.size()), p.data(), colour);
    }
};

// Corner in pixels, attributes in the polygon's own units.
poly_vertex at(float x, float y, float u = 0, float v = 0, float shade = 0, float eu = 0, float ev = 0) {
    return {x * 256, y * 256, u, v, eu, ev, shade, 1};
}

// A rectangle x0..x1 by y0..y1 pixels, clockwise, with per-side attributes
// (left corners get the first set, right corners the second).
std::vector<poly_vertex> rect(float x0, float y0, float x1, float y1, poly_vertex left, poly_vertex right) {
    auto put = [](poly_vertex a, float x, float y) {
        a.x = x * 256, a.y = y * 256;
        return a;
    };
    return {put(left, x0, y0), put(right, x1, y0), put(right, x1, y1), put(left, x0, y1)};
}

poly_vertex attrs(float u, float v, float shade = 0, float eu = 0, float ev = 0) { return at(0, 0, u, v, shade, eu, ev); }

TEST(FillByHand, FlatCoverageAtBothDepths) {
    for (int32_t depth : {8, 32}) {
        Target t(depth);
        t.draw(R3D_FLAT, rect(10, 10, 20, 20, attrs(0, 0, 65280), attrs(0, 0)), 0x00FFFFFF);
        int32_t lit = 0;
        for (int32_t y = 0; y < t.h; y++)
            for (int32_t x = 0; x < t.w; x++) lit += t.at(x, y) != 0;
        EXPECT_EQ(lit, 100) << depth;
        const uint32_t want = depth > 8 ? 0x00FEFEFEu : 0xFEu;  // 255 * 255 >> 8; 8 bits: 0xFF + 0xFF
        EXPECT_EQ(t.at(10, 10), want) << depth;
        EXPECT_EQ(t.at(19, 19), want) << depth;
        EXPECT_EQ(t.at(20, 19), 0u) << depth;
        EXPECT_EQ(t.at(19, 20), 0u) << depth;
    }
}

TEST(FillByHand, SubRowOffsetsDecideTheSpans) {
    // The right edge runs from (20, 10.5) to (0, 30.5), one pixel left per
    // row; row r's span ends at the edge's x at y = r + 1.
    for (int32_t depth : {8, 32}) {
        Target t(depth);
        t.draw(R3D_FLAT, {at(0, 10.5f, 0, 0, 65280), at(20, 10.5f), at(0, 30.5f)}, 0x00FFFFFF);
        struct row_case {
            int32_t row, last;  // last lit column, -1: none
        };
        const row_case rows[] = {{9, -1}, {10, 18}, {11, 17}, {20, 8}, {28, 0}, {29, -1}, {30, -1}};
        for (const row_case &r : rows) {
            int32_t last = -1;
            for (int32_t x = 0; x < t.w; x++)
                if (t.at(x, r.row)) last = x;
            EXPECT_EQ(last, r.last) << "row " << r.row << " at " << depth;
            if (r.last >= 0) {
                EXPECT_NE(t.at(0, r.row), 0u) << r.row;
            }
        }
    }
}

TEST(FillByHand, GouraudAcrossASpan) {
    // Level 32 on the left, 160 on the right, ten pixels: the 16.16 step is
    // -0x800000 / 10 = -838860; at 32 bits it becomes 8.8 as -838860 >> 8 = -3277.
    const auto poly = rect(0, 0, 10, 2, attrs(0, 0, 0x2000), attrs(0, 0, 0xA000));
    {
        Target t(32);
        t.draw(R3D_GOURAUD, poly, 0x00C08040);
        EXPECT_EQ(t.at(9, 0), 0x00785028u);  // level 160: 0x40 * 160 >> 8 = 0x28, ...
        EXPECT_EQ(t.at(8, 0), 0x006E4924u);  // 40960 - 3277 = 37683: level 147
        EXPECT_EQ(t.at(0, 1), 0x0021160Bu);  // 40960 - 9 * 3277 = 11467: level 44
        EXPECT_EQ(t.at(10, 0), 0u);
    }
    {
        Target t(8);
        t.draw(R3D_GOURAUD, poly, 0x10);
        EXPECT_EQ(t.at(9, 0), 0x10u + 160);
        EXPECT_EQ(t.at(8, 0), 0x10u + 147);  // (0xA00000 - 838860) >> 16
        EXPECT_EQ(t.at(0, 1), 0x10u + 44);   // (0xA00000 - 9 * 838860) >> 16
    }
}

TEST(FillByHand, GouraudLevelsAtTheEnds) {
    struct level_case {
        float shade;
        uint32_t colour, want32;
    };
    const level_case cases[] = {
        {0xFF00, 0x00FFFFFF, 0x00FEFEFE},  // full level on a full channel loses one step
        {0x0000, 0x00FFFFFF, 0x00000000},
        {0xFF00, 0x7F102030, 0x7F0F1F2F},  // the top byte comes from the colour unscaled
    };
    for (const level_case &c : cases) {
        Target t(32);
        t.draw(R3D_GOURAUD, rect(2, 2, 6, 4, attrs(0, 0, c.shade), attrs(0, 0, c.shade)), c.colour);
        EXPECT_EQ(t.at(2, 2), c.want32) << std::hex << c.colour;
        EXPECT_EQ(t.at(5, 3), c.want32) << std::hex << c.colour;
    }
}

TEST(FillByHand, TextureCoordinatesAndClipping) {
    // u runs one texel per pixel, v stays on row 5. The start value is the
    // right edge's own: the pixel at column xr-1 shows the texel of column xr.
    struct tex_case {
        const char *what;
        float x0, x1, u0, u1;
        std::vector<std::pair<int32_t, int32_t>> column_texel;  // (column, texel column), -1: not drawn
    };
    const tex_case cases[] = {
        {"inside", 0, 10, 0, 2560, {{9, 10}, {8, 9}, {0, 1}, {10, -1}}},
        {"u = 65535 + 1 wraps to column 0", 0, 10, 62976, 65536, {{9, 0}, {8, 255}, {0, 247}}},
        {"clipped at the right border", 310, 330, 310 * 256, 330 * 256, {{319, 64}, {318, 63}, {310, 55}}},
        {"clipped at the left border", -5, 5, -5 * 256, 5 * 256, {{4, 5}, {0, 1}, {5, -1}}},
    };
    for (int32_t depth : {8, 32}) {
        for (const tex_case &c : cases) {
            Target t(depth);
            for (int32_t i = 0; i < 65536; i++) {
                if (depth > 8)
                    t.tex32(t.t1)[i] = 0x01000000u | uint32_t(i);  // column in byte 0, row in byte 1
                else
                    t.t1[i] = uint8_t(i);
            }
            t.fill(0xEE);
            t.draw(R3D_TEXTURE, rect(c.x0, 0, c.x1, 2, attrs(c.u0, 5 * 256), attrs(c.u1, 5 * 256)), 0);
            for (auto [x, col] : c.column_texel) {
                const uint32_t want = col < 0 ? 0xEEu : depth > 8 ? (0x01000500u | uint32_t(col)) : uint32_t(col);
                EXPECT_EQ(t.at(x, 0), want) << c.what << ", column " << x << " at " << depth;
            }
            // Nothing past the right border spilled into the next row.
            EXPECT_EQ(t.at(0, 1) == 0xEE, c.x0 > 0) << c.what;
            EXPECT_EQ(t.at(0, 2), 0xEEu) << c.what;
        }
    }
}

TEST(FillByHand, GouraudAtTheRightBorder) {
    // The 8-bit Gouraud filler leaves a span alone that starts at the last
    // column and runs past the border; the others draw that one pixel.
    struct border_case {
        int32_t depth;
        float x0;
        bool last_column;
    };
    const border_case cases[] = {{8, 319, false}, {8, 318, true}, {32, 319, true}};
    for (const border_case &c : cases) {
        Target t(c.depth);
        t.draw(R3D_GOURAUD, rect(c.x0, 0, 330, 2, attrs(0, 0, 0x8000), attrs(0, 0, 0x8000)), 0x40);
        EXPECT_EQ(t.at(319, 0) != 0, c.last_column) << c.depth << " from " << c.x0;
        EXPECT_EQ(t.at(318, 0) != 0, c.x0 <= 318) << c.depth << " from " << c.x0;
    }
}

TEST(FillByHand, CounterClockwiseDrawsNothing) {
    for (int32_t depth : {8, 32}) {
        for (int32_t key : {R3D_FLAT, R3D_GOURAUD, R3D_TEXTURE}) {
            Target t(depth);
            auto p = rect(10, 10, 40, 30, attrs(0, 0, 0x8000), attrs(0, 0, 0x8000));
            std::reverse(p.begin(), p.end());
            t.draw(key, p, 0x00FFFFFF);
            int32_t lit = 0;
            for (int32_t y = 0; y < t.h; y++)
                for (int32_t x = 0; x < t.w; x++) lit += t.at(x, y) != 0;
            EXPECT_EQ(lit, 0) << key << " at " << depth;
        }
    }
}

TEST(FillByHand, CombiningFillers) {
    // Texel (1, 5) of the texture and texel (40, 20) of the environment map,
    // the same at every pixel (constant coordinates).
    const auto poly = rect(0, 0, 4, 2, attrs(256, 5 * 256, 0, 40 * 256, 20 * 256),
                           attrs(256, 5 * 256, 0, 40 * 256, 20 * 256));
    {
        Target t(32);
        t.tex32(t.t1)[5 * 256 + 1] = 0x55FF8040;
        t.tex32(t.t2)[20 * 256 + 40] = 0x66808080;
        t.draw(0x00C, poly, 0);
        EXPECT_EQ(t.at(3, 0), 0x557F4020u);  // (t1 * t2) >> 8, top byte from t1
        t.fill(0x12FFFFFF);
        t.draw(0x204, poly, 0);  // blend into white: scaled by 255/256, top byte kept
        EXPECT_EQ(t.at(0, 1), 0x12FE7F3Fu);
        t.fill(0);
        t.draw(0x204, poly, 0);  // into black stays black
        EXPECT_EQ(t.at(0, 1), 0u);
    }
    {
        Target t(8);
        t.t1[5 * 256 + 1] = 200;
        t.t2[20 * 256 + 40] = 100;
        t.draw(0x00C, poly, 0);
        EXPECT_EQ(t.at(3, 0), 44u);  // 300 modulo 256
        t.fill(7);
        t.t1[5 * 256 + 1] = 0;  // transparent
        t.draw(0x20C, poly, 0);
        EXPECT_EQ(t.at(3, 0), 7u);
        t.t1[5 * 256 + 1] = 3;
        t.draw(0x20C, poly, 0);
        EXPECT_EQ(t.at(3, 0), 103u);
    }
}

TEST(FillByHand, TextureGouraudAtEightBits) {
    // 8.16 coordinates stepped over whole pixels; the level adds to the texel.
    Target t(8);
    for (int32_t i = 0; i < 65536; i++) t.t1[i] = uint8_t(i * 3);
    t.draw(0x006, rect(0, 0, 10, 2, attrs(0, 7 * 256, 0x1000), attrs(2560, 7 * 256, 0x1000)), 0);
    EXPECT_EQ(t.at(9, 0), uint32_t(uint8_t((7 * 256 + 10) * 3 + 0x10)));
    EXPECT_EQ(t.at(0, 0), uint32_t(uint8_t((7 * 256 + 1) * 3 + 0x10)));
}

TEST(FillByHand, BumpDisplacesTheEnvironmentLookup) {
    // Heights rise one step a column. u rises one texel a pixel to the right,
    // so the stepping (right to left) runs du = -256; (A, C) = (-512, 0). The
    // heights two texels either side along u differ by 4 and those across it
    // are equal: the environment lookup moves 4 texels along env_u.
    for (int32_t depth : {8, 32}) {
        Target t(depth);
        for (int32_t i = 0; i < 65536; i++) {
            t.t3[i] = uint8_t(i & 0x7F);
            if (depth > 8) {
                t.tex32(t.t1)[i] = 0x00808080;
                t.tex32(t.t2)[i] = uint32_t(i);
            } else {
                t.t1[i] = 1;
                t.t2[i] = uint8_t(i);
            }
        }
        t.draw(R3D_BUMP, rect(0, 0, 10, 2, attrs(0, 9 * 256, 0, 50 * 256, 30 * 256),
                              attrs(2560, 9 * 256, 0, 50 * 256, 30 * 256)),
               0);
        EXPECT_EQ(rast_grad.bump_a, -512);
        EXPECT_EQ(rast_grad.bump_c, 0);
        const uint32_t env = 30 * 256 + 54;
        EXPECT_EQ(t.at(5, 0), depth > 8 ? rast_mul_table[(env & 0xFF) + 0x80 * 256] |
                                              uint32_t(rast_mul_table[(env >> 8) + 0x80 * 256]) << 8
                                        : uint32_t(uint8_t(env + 1)));
    }
}

TEST(FillByHand, MiddleRowWidthAtTheLimit) {
    // Increments come from a middle row at least 1/256 pixel wide (one whole
    // pixel for the 8-bit texture + Gouraud filler, which steps 8.16 per
    // pixel); a narrower one keeps those of the polygon before.
    struct limit_case {
        int32_t key, depth;
        int32_t width;  // 16.16 pixels
        bool fresh;
    };
    const limit_case cases[] = {
        {0x004, 32, 255, false}, {0x004, 32, 256, true},   {0x004, 8, 255, false},
        {0x00C, 8, 256, true},   {0x010, 32, 255, false},  {0x010, 32, 256, true},
        {0x006, 8, 65535, false}, {0x006, 8, 65536, true}, {0x006, 32, 256, true},
    };
    for (const limit_case &c : cases) {
        Target t(c.depth);
        rast_grad = {7, 9, 11, 13, 100, 200};
        const float x1 = float(c.width) / 65536.0f;
        t.draw(c.key, rect(4, 4, 4 + x1, 6, attrs(0, 0, 0, 0, 0), attrs(1000, 3000, 0, 5000, 7000)), 0);
        // (left - right) * 256 over the width in 8.8 (or whole) pixels.
        const int32_t per = c.key == 0x006 && c.depth == 8 ? c.width >> 16 : c.width >> 8;
        EXPECT_EQ(rast_grad.du, c.fresh ? -256000 / per : 7) << c.key << " " << c.width;
        EXPECT_EQ(rast_grad.dv, c.fresh ? -768000 / per : 9) << c.key << " " << c.width;
        if (c.key == 0x00C || c.key == 0x010) {
            EXPECT_EQ(rast_grad.deu, c.fresh ? -1280000 / per : 11) << c.key;
        }
        if (c.key == 0x010 && !c.fresh) {
            EXPECT_EQ(rast_grad.bump_a, 0);  // no direction without new increments
            EXPECT_EQ(rast_grad.bump_c, 0);
        }
    }
}

// ---- The plain transcription --------------------------------------------

int32_t w32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int32_t quot(int32_t a, int32_t b) { return w32(int64_t(a) / int64_t(b)); }
uint8_t mulb(uint32_t a, uint32_t b) { return rast_mul_table[(a & 255) + (b & 255) * 256]; }
uint32_t mul_pixel(uint32_t a, uint32_t b) {  // bytes 0..2 multiplied, byte 3 of a
    return (a & 0xFF000000u) | mulb(a, b) | uint32_t(mulb(a >> 8, b >> 8)) << 8 |
           uint32_t(mulb(a >> 16, b >> 16)) << 16;
}

// The reference's own increments, kept between polygons like the filler's.
struct RefGrad {
    int32_t du = 0, dv = 0, deu = 0, dev = 0;
} ref;

// What the random polygons made the reference go through.
struct RefSeen {
    int32_t left_clips = 0, right_clips = 0, stale_steps = 0, spans = 0;
} seen;

void ref_fill(int32_t key, bool wide, void *out, int32_t W) {
    const int32_t(*L)[8] = rast_left_edges;
    const int32_t(*R)[8] = rast_right_edges;
    const uint32_t *T1 = reinterpret_cast<const uint32_t *>(r3d_state.slot[0]);
    const uint32_t *T2 = reinterpret_cast<const uint32_t *>(r3d_state.slot[1]);
    const uint8_t *B1 = r3d_state.slot[0], *B2 = r3d_state.slot[1], *H = r3d_state.slot[2];
    const bool textured = key != 0x001 && key != 0x002;
    const bool packed = key == 0x00C || key == 0x010 || key == 0x20C;
    const bool fine = !wide && key == 0x006;  // 8.16 texture, 16.16 shade
    const bool shaded = key == 0x002 || key == 0x006;
    const int32_t shade_pos = key == 0x002 ? 1 : 3;

    // Per polygon, from the middle row.
    const int32_t m = rast_span_box.middle;
    const int32_t w = int32_t(uint32_t(R[m][0]) - uint32_t(L[m][0]));
    bool fresh = false;
    if (textured) {
        if (uint32_t(w) <= (fine ? 65535u : 255u)) seen.stale_steps++;
        if (fine) {
            if (uint32_t(w) > 65535) {
                fresh = true;
                ref.du = quot(w32(int64_t(L[m][1]) - R[m][1]), w >> 16);
                ref.dv = quot(w32(int64_t(L[m][2]) - R[m][2]), w >> 16);
            }
        } else if (uint32_t(w) > 255) {
            fresh = true;
            ref.du = quot(w32(int64_t(L[m][1]) - R[m][1]), w >> 8);
            ref.dv = quot(w32(int64_t(L[m][2]) - R[m][2]), w >> 8);
            if (packed) {
                ref.deu = quot(w32(int64_t(L[m][3]) - R[m][3]), w >> 8);
                ref.dev = quot(w32(int64_t(L[m][4]) - R[m][4]), w >> 8);
            }
        }
    }
    int32_t A = 0, C = 0;
    if (key == 0x010 && fresh) {
        int32_t s = 0;
        const int32_t mm = rast_isqrt(w32(int64_t(ref.du) * ref.du + int64_t(ref.dv) * ref.dv) >> 8, &s);
        if (mm != 0) {
            A = quot(w32(int64_t(ref.du) << (s + 13)), mm);
            C = quot(w32(int64_t(ref.dv) << (s + 13)), mm);
        }
    }
    const uint32_t dU = packed ? uint32_t(ref.du) + (uint32_t(ref.deu) << 16) : uint32_t(ref.du);
    const uint32_t dV = packed ? uint32_t(ref.dv) + (uint32_t(ref.dev) << 16) : uint32_t(ref.dv);

    for (int32_t r = rast_span_box.bottom - 1; r >= rast_span_box.top; r--) {
        int32_t xl = L[r][0] >> 16, xr = R[r][0] >> 16;
        if (xr <= xl) continue;
        const int32_t width = xr - xl;
        if (xl < 0) {
            if (xr <= 0) continue;
            xl = 0;
            seen.left_clips++;
        }
        seen.spans++;
        // Start values at the right edge.
        uint32_t u, v, shade = 0, dshade = 0;
        if (fine) {
            u = uint32_t(R[r][1]);
            v = uint32_t(R[r][2]);
        } else if (packed) {
            u = uint32_t(R[r][1] >> 8) + (uint32_t(R[r][3] >> 8) << 16);
            v = uint32_t(R[r][2] >> 8) + (uint32_t(R[r][4] >> 8) << 16);
        } else {
            u = uint32_t(R[r][1] >> 8);
            v = uint32_t(R[r][2] >> 8);
        }
        if (shaded) {
            const int32_t d = quot(w32(int64_t(L[r][shade_pos]) - R[r][shade_pos]), width);
            if (wide) {
                dshade = uint32_t(d >> 8);
                shade = uint32_t(R[r][shade_pos] >> 8);
            } else {
                dshade = uint32_t(d);
                shade = uint32_t(R[r][shade_pos]);
            }
        }
        if (xr > W) {
            if (xl > W - 1 - (!wide && key == 0x002 ? 1 : 0)) continue;
            for (int32_t i = 0; i < xr - W; i++) u += dU, v += dV, shade += dshade;
            seen.right_clips++;
            xr = W;
        }
        for (int32_t x = xr - 1; x >= xl; x--) {
            const size_t o = size_t(r) * size_t(W) + size_t(x);
            const uint32_t ti = (v & 0xFF00) | ((u >> 8) & 0xFF);
            const uint32_t ei = ((v >> 16) & 0xFF00) | ((u >> 24) & 0xFF);
            uint32_t bump_e = 0;
            if (key == 0x010) {
                auto h = [&](uint32_t x_, uint32_t y_) { return int32_t(H[(y_ & 0xFF00) | ((x_ >> 8) & 0xFF)]); };
                const int32_t h1 = h(u - C, v + A), h2 = h(u + C, v - A), h3 = h(u - A, v - C),
                              h4 = h(u + A, v + C);
                bump_e = ((uint32_t(h1 + int32_t(v >> 24) - h2) << 8) & 0xFF00) |
                         (uint32_t(h3 + int32_t(u >> 24) - h4) & 0xFF);
            }
            if (wide) {
                uint32_t &p = static_cast<uint32_t *>(out)[o];
                const uint32_t level = (shade >> 8) & 0xFF;
                switch (key) {
                    case 0x001: p = rast_flat_colour; break;
                    case 0x002: p = mul_pixel(rast_flat_colour, level * 0x010101u); break;
                    case 0x004: case 0x008: p = T1[ti]; break;
                    case 0x006: p = mul_pixel(T1[ti], level * 0x010101u); break;
                    case 0x00C: p = mul_pixel(T1[ti], T2[ei]); break;
                    case 0x204: case 0x208: p = mul_pixel(p, T1[ti]); break;
                    case 0x010: p = mul_pixel(T2[bump_e], T1[ti]); break;
                    default: ADD_FAILURE() << "no reference for " << key;
                }
            } else {
                uint8_t &p = static_cast<uint8_t *>(out)[o];
                switch (key) {
                    case 0x001: p = uint8_t(rast_flat_colour); break;
                    case 0x002: p = uint8_t(((rast_flat_colour << 16) + shade) >> 16); break;
                    case 0x004: case 0x008: p = B1[ti]; break;
                    case 0x006: p = uint8_t(B1[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)] + (shade >> 16)); break;
                    case 0x00C: p = uint8_t(B1[ti] + B2[ei]); break;
                    case 0x20C:
                        if (B1[ti] != 0) p = uint8_t(B1[ti] + B2[ei]);
                        break;
                    case 0x010: p = uint8_t(B2[bump_e] + B1[ti]); break;
                    default: ADD_FAILURE() << "no reference for " << key;
                }
            }
            u += dU, v += dV, shade += dshade;
        }
    }
}

// Random convex polygons, mostly clockwise, many crossing the borders, some
// slivers thinner than a pixel.
std::vector<poly_vertex> random_polygon(std::mt19937 &rng, int32_t w, int32_t h) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t n = 3 + int32_t(rng() % 3);  // up to five corners, as near clipping makes
    const float cx = (unit(rng) * 1.6f - 0.3f) * float(w), cy = (unit(rng) * 1.6f - 0.3f) * float(h);
    const int32_t kind = int32_t(rng() % 8);
    const float size = kind == 0 ? 0.3f + unit(rng) * 2.0f : kind == 1 ? 400.0f : 5.0f + unit(rng) * 150.0f;
    const float rx = size * (0.2f + unit(rng)), ry = size * (0.2f + unit(rng));
    std::vector<float> angle(static_cast<size_t>(n));
    for (float &a : angle) a = unit(rng) * 6.2831853f;
    std::sort(angle.begin(), angle.end());
    if (rng() % 10 == 0) std::reverse(angle.begin(), angle.end());  // counter-clockwise
    const float base_u = unit(rng) * 200000.0f - 70000.0f, base_v = unit(rng) * 200000.0f - 70000.0f;
    const float scale = kind == 2 ? 4000.0f : 60.0f + unit(rng) * 600.0f;
    std::vector<std::pair<float, float>> xy;  // 1/256 pixel
    for (float a : angle)  // quarter steps of 1/256 px
        xy.push_back({std::round((cx + rx * std::cos(a)) * 1024.0f) / 4.0f,
                      std::round((cy + ry * std::sin(a)) * 1024.0f) / 4.0f});
    if (kind == 3) {
        // Apex down on a row boundary, two rows below the base: the middle
        // row's entries meet at the apex, too narrow for new increments,
        // while the row above still draws.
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
        c.depth = 1000.0f;
        p.push_back(c);
    }
    return p;
}

struct MemberCase {
    int32_t key, depth;
};

class FillMatchesPlainStepping : public testing::TestWithParam<MemberCase> {};

TEST_P(FillMatchesPlainStepping, RandomPolygons) {
    const MemberCase c = GetParam();
    each_simd_mode([&] {
        for (auto [w, h] : {std::pair{320, 240}, std::pair{97, 61}}) {
            Target t(c.depth, w, h);
            std::mt19937 rng(uint32_t(c.key * 131 + c.depth + w));
            const int32_t bytes = t.wide() ? 4 : 1;
            for (int32_t i = 0; i < 65536 * bytes; i++) t.t1[i] = uint8_t(rng()), t.t2[i] = uint8_t(rng());
            if (!t.wide())
                for (int32_t i = 0; i < 65536; i++)
                    if (rng() % 4 == 0) t.t1[i] = 0;  // transparent texels for the keyed filler
            for (int32_t i = 0; i < 65536; i++) t.t3[i] = uint8_t(rng() & 0x7F);
            for (uint32_t &p : t.px) p = rng();
            for (uint8_t &p : t.px8) p = uint8_t(rng());
            std::vector<uint32_t> want = t.px;
            std::vector<uint8_t> want8 = t.px8;
            ASSERT_EQ(poly_select_filler(c.key), 0);
            ref = RefGrad{rast_grad.du, rast_grad.dv, rast_grad.deu, rast_grad.dev};
            seen = RefSeen{};
            for (int32_t n = 0; n < 400; n++) {
                const std::vector<poly_vertex> p = random_polygon(rng, w, h);
                const uint32_t colour = t.wide() ? uint32_t(rng()) : uint32_t(rng() & 0xFF);
                rast_span_box = {-1, -1, -1, -1, -1};  // stays so when the polygon is rejected whole
                poly_draw_polygon(int32_t(p.size()), p.data(), colour);
                if (rast_span_box.top >= 0) ref_fill(c.key, t.wide(), t.wide() ? static_cast<void *>(want.data()) : want8.data(), w);
                EXPECT_EQ(ref.du, rast_grad.du) << n;
                EXPECT_EQ(ref.dv, rast_grad.dv) << n;
                for (size_t i = 0; i < t.px.size(); i++) {
                    const bool same = t.wide() ? t.px[i] == want[i] : t.px8[i] == want8[i];
                    ASSERT_TRUE(same) << "key " << std::hex << c.key << std::dec << " at " << c.depth << ", " << w
                                      << "x" << h << ", polygon " << n << ", pixel (" << i % size_t(w) << ", "
                                      << i / size_t(w) << "): " << std::hex << (t.wide() ? t.px[i] : t.px8[i])
                                      << " instead of " << (t.wide() ? want[i] : want8[i]);
                }
            }
            // The polygons reached both borders, and thin ones kept old steps.
            EXPECT_GT(seen.left_clips, 50) << w;
            EXPECT_GT(seen.right_clips, 50) << w;
            EXPECT_GT(seen.spans, 5000) << w;
            if (c.key != R3D_FLAT && c.key != R3D_GOURAUD) {
                EXPECT_GT(seen.stale_steps, 3) << w;
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Members, FillMatchesPlainStepping,
                         testing::Values(MemberCase{0x001, 32}, MemberCase{0x002, 32}, MemberCase{0x004, 32},
                                         MemberCase{0x008, 32}, MemberCase{0x006, 32}, MemberCase{0x00C, 32},
                                         MemberCase{0x204, 32}, MemberCase{0x208, 32}, MemberCase{0x010, 32},
                                         MemberCase{0x001, 8}, MemberCase{0x002, 8}, MemberCase{0x004, 8},
                                         MemberCase{0x008, 8}, MemberCase{0x006, 8}, MemberCase{0x00C, 8},
                                         MemberCase{0x20C, 8}, MemberCase{0x010, 8}),
                         [](const testing::TestParamInfo<MemberCase> &i) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Key%03X_%dbit", unsigned(i.param.key), i.param.depth);
                             return std::string(name);
                         });

}  // namespace

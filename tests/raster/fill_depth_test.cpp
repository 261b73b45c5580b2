// Depth-tested affine span fillers at 8 and 32 bits: the depth test, the
// depth start and its right clip, and the backdrop worked out by hand; every
// member byte for byte (pixels and z-buffer) against a plain transcription
// over many random overlapping polygons, clipped ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "raster/fill_z.h"
#include "raster/rast.h"
#include "tests/raster/fill_z_target.h"
#include "tests/raster/simd_modes.h"

namespace {

using ztest::corner;
using ztest::fw;
using ztest::rect;
using ztest::Target;
using ztest::x16;
using ztest::mul_pixel;
using ztest::w32;
using ztest::word_float;

int32_t quot(int32_t a, int32_t b) { return w32(int64_t(a) / int64_t(b)); }

TEST(DepthByHand, CoplanarNearerAndFartherFaces) {
    // A second face over the first: it shows only where it is strictly
    // nearer; equal depth keeps the first face's pixels and depth.
    struct order_case {
        int32_t key, depth;
        float second_depth;
        bool second_shows;
    };
    const order_case cases[] = {
        {0x041, 32, 1000, false}, {0x041, 32, 500, true}, {0x041, 32, 2000, false},
        {0x041, 8, 1000, false},  {0x041, 8, 999, true},  {0x042, 32, 1000, false},
        {0x042, 8, 1000, false},  {0x042, 32, 700, true}, {0x0C1, 32, 1000, false},
        {0x0C1, 8, 400, true},
    };
    for (const order_case &c : cases) {
        Target t(c.depth);
        const uint32_t first = c.depth > 8 ? 0x00FFFFFFu : 0x10u, second = c.depth > 8 ? 0x0000FF00u : 0x40u;
        t.draw(c.key, rect(10, 10, 50, 30, corner(0, 0, 1000, 0, 0, 0xFF00), corner(0, 0, 1000, 0, 0, 0xFF00)), first);
        const uint32_t shown = t.at(20, 20);
        ASSERT_NE(shown, 0u);
        t.draw(c.key,
               rect(0, 0, 40, 20, corner(0, 0, c.second_depth, 0, 0, 0xFF00),
                    corner(0, 0, c.second_depth, 0, 0, 0xFF00)),
               second);
        const std::string what = "key " + std::to_string(c.key) + " at " + std::to_string(c.depth) + ", second at " +
                                 std::to_string(c.second_depth);
        EXPECT_EQ(t.at(20, 15) == shown, !c.second_shows) << what;
        EXPECT_EQ(t.depth_at(20, 15), 256.0f / (c.second_shows ? c.second_depth : 1000.0f)) << what;
        EXPECT_EQ(t.at(20, 25), shown) << what;  // outside the second face
        EXPECT_NE(t.at(5, 5), 0u) << what;       // the second face where nothing was before
    }
}

TEST(DepthByHand, FailingPixelsKeepColourAndDepthAndTheSpanStillSteps) {
    // u runs one texel per pixel over 16 pixels; d' = 1 everywhere. Columns 6
    // and 8 hold nearer values already: they keep colour and depth, and their
    // neighbours show their own texels. At 32 bits the pixel at xr-1 shows the
    // texel of column xr moved left by its fraction (15.5: texel 15); at 8
    // bits the right edge's own (16).
    struct tex_case {
        int32_t depth;
        int32_t column;
        uint32_t texel;  // 0xEE: unchanged
        float z;
    };
    const tex_case cases[] = {
        {32, 15, 15, 1.0f}, {32, 9, 9, 1.0f}, {32, 8, 0xEE, 5.0f}, {32, 7, 7, 1.0f},
        {32, 6, 0xEE, 1.0f}, {32, 5, 5, 1.0f}, {32, 0, 0, 1.0f},   {8, 15, 16, 1.0f},
        {8, 9, 10, 1.0f},   {8, 8, 0xEE, 5.0f}, {8, 7, 8, 1.0f},    {8, 6, 0xEE, 1.0f},
        {8, 0, 1, 1.0f},
    };
    for (const tex_case &c : cases) {
        Target t(c.depth);
        t.index_texture();
        t.fill(0xEE);
        t.z[8] = 5.0f;
        t.z[6] = 1.0f;  // equal: fails too
        ztest::put_row(0, {x16(0), 0, 0, fw(1.0f)}, {x16(16.5), 16 << 16, 0, fw(1.0f)});
        ztest::fill_rows(0x044, 0, 1);
        EXPECT_EQ(rast_grad.du, -65536) << c.depth;  // 8.16 per pixel
        EXPECT_EQ(t.at(c.column, 0), c.texel) << "column " << c.column << " at " << c.depth;
        EXPECT_EQ(t.depth_at(c.column, 0), c.z) << "column " << c.column << " at " << c.depth;
        EXPECT_EQ(t.at(16, 0), 0xEEu) << c.depth;
    }
}

TEST(DepthByHand, BlendingFlatWritesDepth) {
    // A multiplied face in front hides an opaque face drawn after it.
    Target t(32);
    t.fill(0x33FFFFFF);
    t.draw(0x241, rect(0, 0, 20, 10, corner(0, 0, 500), corner(0, 0, 500)), 0x00804020);
    EXPECT_EQ(t.at(5, 5), 0x337F3F1Fu);  // 255 * c >> 8, top byte of the frame kept
    EXPECT_EQ(t.depth_at(5, 5), 256.0f / 500.0f);
    t.draw(0x041, rect(0, 0, 30, 10, corner(0, 0, 1000, 0, 0, 0xFF00), corner(0, 0, 1000, 0, 0, 0xFF00)),
           0x00FF0000);
    EXPECT_EQ(t.at(5, 5), 0x337F3F1Fu);
    EXPECT_EQ(t.at(25, 5), 0x00FE0000u);
}

TEST(DepthByHand, DepthStartAtTheIntegerColumnAndUnderARightClip) {
    // Left x 309.0, right x 325.5 (16.5 wide; 16 whole pixels 309..324),
    // d' 1.9375 on the left and 4 on the right. Exact width: step
    // -2.0625 / 16.5 = -0.125, start 4 - 0.5 * 0.125 = 3.9375 at column 325.
    // Pixel count: step -2.0625 / 16 = -0.12890625, start 3.935546875. The
    // clip at 320 moves the start five steps on.
    struct start_case {
        int32_t key, depth;
        double shift;  // the span moved left by this many pixels
        int32_t column;
        float z;
    };
    const start_case cases[] = {
        {0x041, 32, 0, 319, 3.3125f},       {0x041, 32, 0, 318, 3.1875f},       {0x041, 8, 0, 319, 3.3125f},
        {0x041, 32, 0, 309, 2.0625f},       {0x041, 32, 100, 224, 3.9375f},     {0x041, 8, 100, 209, 2.0625f},
        {0x241, 32, 0, 319, 3.3125f},       {0x060, 32, 0, 319, 3.3125f},       {0x042, 32, 0, 319, 3.291015625f},
        {0x042, 8, 0, 318, 3.162109375f},   {0x042, 32, 100, 224, 3.935546875f}, {0x042, 8, 100, 209, 2.001953125f},
    };
    for (const start_case &c : cases) {
        Target t(c.depth);
        const bool shaded = c.key == 0x042;
        const float ld = 1.9375f, rd = 4.0f;
        const int32_t lx = x16(309.0 - c.shift), rx = x16(325.5 - c.shift);
        if (shaded)
            ztest::put_row(3, {lx, 0x800000, fw(ld)}, {rx, 0x800000, fw(rd)});
        else
            ztest::put_row(3, {lx, fw(ld)}, {rx, fw(rd)});
        ztest::fill_rows(c.key, 3, 4);
        EXPECT_EQ(t.depth_at(c.column, 3), c.z) << "key " << c.key << " at " << c.depth << ", column " << c.column;
    }
}

TEST(DepthByHand, BackdropShowsTheImageAtTheSameOffset) {
    // The image is read with the output's row length; a 256x256 texture
    // holds 65536 pixels, and nothing past them is drawn, depth included.
    struct backdrop_case {
        int32_t key, w, h, x, y;
        bool drawn;
    };
    const backdrop_case cases[] = {
        {0x060, 320, 240, 0, 0, true},     {0x060, 320, 240, 255, 204, true}, {0x060, 320, 240, 256, 204, false},
        {0x060, 320, 240, 0, 205, false},  {0x060, 320, 240, 319, 239, false}, {0x0E0, 320, 240, 255, 204, true},
        {0x0E0, 320, 240, 256, 204, false}, {0x060, 100, 60, 99, 59, true},    {0x060, 256, 256, 255, 255, true},
    };
    for (const backdrop_case &c : cases) {
        Target t(32, c.w, c.h);
        for (int32_t i = 0; i < 65536; i++) t.tex32(t.t1)[i] = 0x01000000u | uint32_t(i);
        t.fill(0xEE);
        t.draw(c.key, rect(0, 0, float(c.w), float(c.h), corner(0, 0, 512), corner(0, 0, 512)), 0);
        const uint32_t offset = uint32_t(c.y * c.w + c.x);
        EXPECT_EQ(t.at(c.x, c.y), c.drawn ? 0x01000000u | offset : 0xEEu) << c.w << "x" << c.h << " " << c.x << ","
                                                                          << c.y;
        EXPECT_EQ(t.depth_at(c.x, c.y), c.drawn ? 0.5f : 0.0f) << c.x << "," << c.y;
    }
}

TEST(DepthByHand, BackdropStopsAtTheImageEndWhereverItFallsInAStepOfEight) {
    // A face of one depth over the whole frame; the image (65536 pixels)
    // runs out in row `row` at column `end`, which lands on each place of a
    // group of eight columns. Columns before it show the image; the others
    // keep their colour and their depth.
    struct end_case {
        int32_t w, row, end;  // 65536 = row * w + end
    };
    const end_case cases[] = {{303, 216, 88},  {307, 213, 145}, {311, 210, 226}, {301, 217, 219},
                              {297, 220, 196}, {305, 214, 266}, {313, 209, 119}, {299, 219, 55}};
    each_simd_mode([&] {
        for (const end_case &c : cases) {
            Target t(32, c.w, 240);
            for (int32_t i = 0; i < 65536; i++) t.tex32(t.t1)[i] = 0x01000000u | uint32_t(i);
            t.fill(0xEE);
            t.draw(0x060, rect(0, 0, float(c.w), 240, corner(0, 0, 512), corner(0, 0, 512)), 0);
            for (int32_t y = c.row - 1; y <= c.row + 1; y++) {
                for (int32_t x = 0; x < c.w; x++) {
                    const bool drawn = y < c.row || (y == c.row && x < c.end);
                    ASSERT_EQ(t.at(x, y), drawn ? 0x01000000u | uint32_t(y * c.w + x) : 0xEEu)
                        << c.w << " wide, " << x << "," << y;
                    ASSERT_EQ(t.depth_at(x, y), drawn ? 0.5f : 0.0f) << c.w << " wide, " << x << "," << y;
                }
            }
        }
    });
}

// ---- The plain transcription --------------------------------------------

// The reference's own increments, kept between polygons like the filler's.
struct RefGrad {
    int32_t du = 0, dv = 0, deu = 0, dev = 0;
} ref;

struct RefSeen {
    int32_t right_clips = 0, left_clips = 0, passed = 0, failed = 0, stale = 0;
} seen;

void ref_fill_z(int32_t key, bool wide, void *out, float *zb, int32_t W) {
    const int32_t(*L)[8] = rast_left_edges;
    const int32_t(*R)[8] = rast_right_edges;
    const uint32_t *T1 = reinterpret_cast<const uint32_t *>(r3d_state.slot[0]);
    const uint32_t *T2 = reinterpret_cast<const uint32_t *>(r3d_state.slot[1]);
    const uint8_t *B1 = r3d_state.slot[0], *B2 = r3d_state.slot[1], *H = r3d_state.slot[2];
    const bool flat = key == 0x041 || key == 0x0C1 || key == 0x241 || key == 0x2C1;
    const bool backdrop = key == 0x060 || key == 0x0E0;
    const bool exact = flat || backdrop;
    const bool tex = key == 0x044 || key == 0x048;
    const bool packed = key == 0x04C || key == 0x050;
    const int32_t dpos = exact ? 1 : key == 0x042 ? 2 : tex ? 3 : 5;

    const int32_t m = rast_span_box.middle;
    const int32_t w = w32(int64_t(R[m][0]) - L[m][0]);
    bool fresh = false;
    if (tex) {
        if (uint32_t(w) > 65535) {
            ref.du = quot(w32(int64_t(L[m][1]) - R[m][1]), w >> 16);
            ref.dv = quot(w32(int64_t(L[m][2]) - R[m][2]), w >> 16);
        } else {
            seen.stale++;
        }
    }
    if (packed) {
        if (uint32_t(w) > 255) {
            fresh = true;
            ref.du = quot(w32(int64_t(L[m][1]) - R[m][1]), w >> 8);
            ref.dv = quot(w32(int64_t(L[m][2]) - R[m][2]), w >> 8);
            ref.deu = quot(w32(int64_t(L[m][3]) - R[m][3]), w >> 8);
            ref.dev = quot(w32(int64_t(L[m][4]) - R[m][4]), w >> 8);
        } else {
            seen.stale++;
        }
    }
    int32_t A = 0, C = 0;
    if (key == 0x050 && fresh) {
        int32_t s = 0;
        const int32_t mm = rast_isqrt(w32(int64_t(ref.du) * ref.du + int64_t(ref.dv) * ref.dv) >> 8, &s);
        if (mm != 0) {
            A = quot(w32(int64_t(ref.du) << (s + 13)), mm);
            C = quot(w32(int64_t(ref.dv) << (s + 13)), mm);
        }
    }
    const uint32_t dU = packed ? uint32_t(ref.du) + (uint32_t(ref.deu) << 16) : uint32_t(ref.du);
    const uint32_t dV = packed ? uint32_t(ref.dv) + (uint32_t(ref.dev) << 16) : uint32_t(ref.dv);
    const int32_t margin = !wide && key == 0x042 ? 1 : 0;

    for (int32_t r = rast_span_box.bottom - 1; r >= rast_span_box.top; r--) {
        int32_t xl = L[r][0] >> 16, xr = R[r][0] >> 16;
        if (xr <= xl) continue;
        const int32_t width = xr - xl;
        if (xl < 0) {
            if (xr <= 0) continue;
            xl = 0;
            seen.left_clips++;
        }
        const float ld = word_float(L[r][dpos]), rd = word_float(R[r][dpos]);
        const float step = exact ? (ld - rd) * 65536.0f / float(int64_t(R[r][0]) - int64_t(L[r][0]))
                                 : (ld - rd) / float(width);
        float z = rd + step * float(R[r][0] & 0xFFFF) / 65536.0f;
        uint32_t u = 0, v = 0, shade = 0, dshade = 0;
        if (key == 0x042) {
            const int32_t d = quot(w32(int64_t(L[r][1]) - R[r][1]), width);
            dshade = wide ? uint32_t(d >> 8) : uint32_t(d);
            shade = wide ? uint32_t(R[r][1] >> 8) : uint32_t(R[r][1]);
        } else if (tex) {
            u = uint32_t(R[r][1]);
            v = uint32_t(R[r][2]);
            if (wide) {
                u += uint32_t(int32_t(int64_t(ref.du) * (R[r][0] & 0xFFFF) / 65536));
                v += uint32_t(int32_t(int64_t(ref.dv) * (R[r][0] & 0xFFFF) / 65536));
            }
        } else if (packed) {
            u = uint32_t(R[r][1] >> 8) + (uint32_t(R[r][3] >> 8) << 16);
            v = uint32_t(R[r][2] >> 8) + (uint32_t(R[r][4] >> 8) << 16);
        }
        if (xr > W) {
            if (xl > W - 1 - margin) continue;
            for (int32_t i = 0; i < xr - W; i++) u += dU, v += dV, shade += dshade;
            z = z + step * float(xr - W);
            xr = W;
            seen.right_clips++;
        }
        const int64_t image_end = backdrop ? 65536 - int64_t(r) * W : INT64_MAX;
        for (int32_t x = xr - 1; x >= xl; x--) {
            const size_t o = size_t(r) * size_t(W) + size_t(x);
            if (x < image_end && z > zb[o]) {
                seen.passed++;
                zb[o] = z;
                const uint32_t ti = (v & 0xFF00) | ((u >> 8) & 0xFF);
                const uint32_t fi = ((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF);  // 8.16
                const uint32_t ei = ((v >> 16) & 0xFF00) | ((u >> 24) & 0xFF);
                uint32_t bump_e = 0;
                if (key == 0x050) {
                    auto h = [&](uint32_t x_, uint32_t y_) { return int32_t(H[(y_ & 0xFF00) | ((x_ >> 8) & 0xFF)]); };
                    const int32_t h1 = h(u - C, v + A), h2 = h(u + C, v - A), h3 = h(u - A, v - C),
                                  h4 = h(u + A, v + C);
                    bump_e = ((uint32_t(h1 + int32_t(v >> 24) - h2) << 8) & 0xFF00) |
                             (uint32_t(h3 + int32_t(u >> 24) - h4) & 0xFF);
                }
                if (wide) {
                    uint32_t &p = static_cast<uint32_t *>(out)[o];
                    switch (key) {
                        case 0x041: case 0x0C1: p = rast_flat_colour; break;
                        case 0x241: case 0x2C1: p = mul_pixel(p, rast_flat_colour); break;
                        case 0x042: p = mul_pixel(rast_flat_colour, ((shade >> 8) & 0xFF) * 0x010101u); break;
                        case 0x044: case 0x048: p = T1[fi]; break;
                        case 0x04C: p = mul_pixel(T1[ti], T2[ei]); break;
                        case 0x050: p = mul_pixel(T2[bump_e], T1[ti]); break;
                        case 0x060: case 0x0E0: p = T1[o]; break;
                        default: ADD_FAILURE() << "no reference for " << key;
                    }
                } else {
                    uint8_t &p = static_cast<uint8_t *>(out)[o];
                    switch (key) {
                        case 0x041: case 0x0C1: p = uint8_t(rast_flat_colour); break;
                        case 0x042: p = uint8_t(((rast_flat_colour << 16) + shade) >> 16); break;
                        case 0x044: case 0x048: p = B1[fi]; break;
                        case 0x04C: p = uint8_t(B1[ti] + B2[ei]); break;
                        case 0x050: p = uint8_t(B2[bump_e] + B1[ti]); break;
                        default: ADD_FAILURE() << "no reference for " << key;
                    }
                }
            } else {
                seen.failed++;
            }
            u += dU, v += dV, shade += dshade;
            z += step;
        }
    }
}

// The depth values of a span, worked out ahead, against n plain float
// additions, bit for bit: runs that cross a power of two either way, land on
// one exactly, steps half a unit in the last place (ties), signed zeros,
// subnormals, infinities and NaNs, and random values.
void expect_plain_chain(float z, float step, int32_t n) {
    std::vector<float> got(size_t(n) + 2, -7.0f);
    const float after = rast::depth_chain(z, step, n, got.data() + 1);
    float plain = z;
    for (int32_t k = 0; k < n; k++) {
        ASSERT_EQ(std::bit_cast<uint32_t>(got[size_t(n - k)]), std::bit_cast<uint32_t>(plain))
            << "z " << z << " step " << step << " n " << n << " value " << k;
        plain += step;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(after), std::bit_cast<uint32_t>(plain)) << z << " " << step;
    EXPECT_EQ(got[0], -7.0f);  // nothing written outside the n values
    EXPECT_EQ(got[size_t(n) + 1], -7.0f);
}

TEST(DepthChain, MatchesPlainAdditions) {
    struct chain_case {
        float z, step;
        int32_t n;
    };
    const float ulp1 = std::ldexp(1.0f, -23);  // spacing of the floats in [1, 2)
    const float nan = std::nanf(""), inf = INFINITY;
    const chain_case cases[] = {
        {1.0f, 0.0f, 9},
        {0.2f, 0.0001f, 700},               // crosses 0.25 upwards
        {0.3f, -0.0001f, 700},              // crosses 0.25 downwards
        {1.0f - 8 * ulp1, ulp1 / 2, 40},    // lands on 1.0 exactly, then below half a unit
        {1.0f + 8 * ulp1, -ulp1, 40},       // steps down through 1.0 onto the finer grid
        {1.0f + 8 * ulp1, -ulp1 * 1.3f, 20},  // the sum just below 1.0 rounds onto the finer grid
        {1.0f, ulp1 / 2, 20},               // a tie every time: rounds to even
        {1.0f + ulp1, ulp1 / 2, 20},        // a tie from an odd start
        {1.5f, ulp1 * 1.5f, 20},            // a tie on every other sum
        {1.0f, -ulp1 / 4, 20},              // below a quarter unit: 1.0 stays
        {1.0f, -ulp1 * 0.3f, 20},           // from 1.0 downwards onto the finer grid
        {0.01f, -0.001f, 30},               // through zero to negative values
        {-0.0f, 0.0f, 8},                   // -0 + 0 is +0
        {0.0f, -0.0f, 8},
        {-0.0f, -0.0f, 8},
        {std::ldexp(1.0f, -130), std::ldexp(1.0f, -140), 64},  // subnormal
        {std::ldexp(1.0f, -126) - std::ldexp(1.0f, -149), std::ldexp(1.0f, -149), 8},
        {3.0e38f, 1.0e37f, 40},             // on to infinity
        {inf, 1.0f, 8},
        {inf, -inf, 8},                     // NaN from the first sum
        {nan, 1.0f, 8},
        {1.0f, nan, 8},
        {1.0f, 1.0f, 0},
        {2.0f, 0.1f, 1},
        {0.5f, 0.001f, 513},
    };
    each_simd_mode([&] {
        for (const chain_case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.z << " + " << c.step << " x " << c.n);
            expect_plain_chain(c.z, c.step, c.n);
        }
        std::mt19937 rng(18);
        std::uniform_real_distribution<float> depth(0.0f, 2.0f), slope(-0.01f, 0.01f);
        std::uniform_int_distribution<int32_t> count(1, 640);
        for (int32_t i = 0; i < 3000; i++) {
            const float z = depth(rng);
            // Steps from large to a few units in the last place of z.
            const float step = std::ldexp(slope(rng), -int32_t(rng() % 20));
            expect_plain_chain(z, step, count(rng));
            if (testing::Test::HasFailure()) break;
        }
    });
}

struct MemberCase {
    int32_t key, depth;
};

class DepthMatchesPlainStepping : public testing::TestWithParam<MemberCase> {};

TEST_P(DepthMatchesPlainStepping, RandomOverlappingPolygons) {
    const MemberCase c = GetParam();
    each_simd_mode([&] {
        for (auto [w, h] : {std::pair{320, 240}, std::pair{97, 61}}) {
            Target t(c.depth, w, h);
            std::mt19937 rng(uint32_t(c.key * 131 + c.depth + w));
            ref = RefGrad{rast_grad.du, rast_grad.dv, rast_grad.deu, rast_grad.dev};
            seen = RefSeen{};
            ztest::match_random_polygons(t, c.key, rng, 300.0f, [&](void *out, float *zb) {
                ref_fill_z(c.key, t.wide(), out, zb, w);
            });
            EXPECT_GT(seen.left_clips, 30) << w;
            EXPECT_GT(seen.right_clips, 30) << w;
            EXPECT_GT(seen.passed, 5000) << w;
            EXPECT_GT(seen.failed, 5000) << w;
            if (c.key != 0x041 && c.key != 0x0C1 && c.key != 0x042 && c.key != 0x241 && c.key != 0x2C1 &&
                c.key != 0x060 && c.key != 0x0E0) {
                EXPECT_GT(seen.stale, 3) << w;
            }
        }
    });
}

TEST_P(DepthMatchesPlainStepping, SpansOfOneToSeventeenColumns) {
    // One-row spans around the width of a step of eight columns: from near
    // the left of the row, ending at its last column, and cut by the right
    // border; every third column of the z-buffer holds a nearer value, and
    // every third one a negative value that any depth value beats.
    const MemberCase c = GetParam();
    each_simd_mode([&] {
        const int32_t w = 97;
        Target t(c.depth, w, 6);
        std::mt19937 rng(uint32_t(c.key * 7 + c.depth));
        const int32_t bytes = t.wide() ? 4 : 1;
        for (int32_t i = 0; i < 65536 * bytes; i++) t.t1[i] = uint8_t(rng()), t.t2[i] = uint8_t(rng());
        for (int32_t i = 0; i < 65536; i++) t.t3[i] = uint8_t(rng() & 0x7F);
        ref = RefGrad{rast_grad.du, rast_grad.dv, rast_grad.deu, rast_grad.dev};
        for (int32_t n = 1; n <= 17; n++) {
            for (int32_t x0 : {3, w - n, w - std::max(n - 5, 1)}) {
                for (uint32_t &p : t.px) p = rng();
                for (uint8_t &p : t.px8) p = uint8_t(rng());
                for (size_t i = 0; i < t.z.size(); i++) t.z[i] = i % 3 == 0 ? 2.0f : i % 3 == 1 ? 0.0f : -1.0f;
                std::vector<uint32_t> want = t.px;
                std::vector<uint8_t> want8 = t.px8;
                std::vector<float> want_z = t.z;
                const uint32_t colour = t.wide() ? uint32_t(rng()) : uint32_t(rng() & 0xFF);
                rast_span_box = {-1, -1, -1, -1, -1};
                t.draw(c.key,
                       rect(float(x0), 2, float(x0 + n), 3, corner(0, 0, 300, 1000, 2000, 100, 1000, 3000),
                            corner(0, 0, 700, 90000, 50000, 65000, 60000, 40000)),
                       colour);
                ASSERT_GE(rast_span_box.top, 0) << n << " at " << x0;
                ref_fill_z(c.key, t.wide(), t.wide() ? static_cast<void *>(want.data()) : want8.data(), want_z.data(),
                           w);
                for (int32_t x = 0; x < w; x++) {
                    const size_t o = size_t(2 * w + x);
                    ASSERT_EQ(t.wide() ? t.px[o] : t.px8[o], t.wide() ? want[o] : want8[o])
                        << n << " columns from " << x0 << ", column " << x;
                    ASSERT_EQ(std::bit_cast<uint32_t>(t.z[o]), std::bit_cast<uint32_t>(want_z[o]))
                        << n << " columns from " << x0 << ", column " << x;
                }
                ASSERT_TRUE(t.px == want && t.px8 == want8) << n << " columns from " << x0 << ": other rows";
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Members, DepthMatchesPlainStepping,
                         testing::Values(MemberCase{0x041, 32}, MemberCase{0x0C1, 32}, MemberCase{0x241, 32},
                                         MemberCase{0x2C1, 32}, MemberCase{0x042, 32}, MemberCase{0x044, 32},
                                         MemberCase{0x048, 32}, MemberCase{0x04C, 32}, MemberCase{0x050, 32},
                                         MemberCase{0x060, 32}, MemberCase{0x0E0, 32}, MemberCase{0x041, 8},
                                         MemberCase{0x0C1, 8}, MemberCase{0x042, 8}, MemberCase{0x044, 8},
                                         MemberCase{0x048, 8}, MemberCase{0x04C, 8}, MemberCase{0x050, 8}),
                         [](const testing::TestParamInfo<MemberCase> &i) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Key%03X_%dbit", unsigned(i.param.key), i.param.depth);
                             return std::string(name);
                         });

}  // namespace

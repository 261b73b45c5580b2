// Perspective-correct depth-tested span fillers at 8 and 32 bits: runs of 16
// pixels, the right clip and rows behind the eye worked out by hand; a face
// parallel to the screen against the affine filler; a z-buffered scene drawn
// twice; and every member byte for byte against a plain transcription over
// many random polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "raster/rast.h"
#include "tests/raster/fill_z_target.h"
#include "tests/raster/simd_modes.h"

namespace {

using ztest::corner;
using ztest::fw;
using ztest::Target;
using ztest::x16;
using ztest::mul_pixel;
using ztest::w32;
using ztest::word_float;

TEST(PerspectiveByHand, RunsOfSixteenPixels) {
    // u' = 16384 along the span, d' 1 at the right end rising by 1/16 a
    // pixel: u is 64 texels at the right end, 32 sixteen pixels on, 21.3 at
    // thirty-two. Inside a run u steps linearly by (end - start) >> 4: -512
    // in the first run, -171 (not -170) in the second.
    struct run_case {
        int32_t length, column;
        uint32_t texel;  // 0xEE: not drawn
    };
    const run_case cases[] = {
        {15, 14, 64}, {15, 0, 36}, {15, 15, 0xEE},  // the run end lies past the span: 9216 = 16384 - 14 * 512
        {16, 15, 64}, {16, 0, 34}, {16, 16, 0xEE},  // the last pixel 15/16 of the way: 8704
        {17, 16, 64}, {17, 1, 34}, {17, 0, 32},     // the 17th pixel starts a run at its exact value
        {32, 31, 64}, {32, 16, 34}, {32, 15, 32}, {32, 0, 21},  // 8192 - 15 * 171 = 5627
    };
    for (int32_t depth : {8, 32}) {
        for (const run_case &c : cases) {
            Target t(depth);
            t.index_texture();
            t.fill(0xEE);
            const float ld = 1.0f + float(c.length) / 16.0f;
            ztest::put_row(0, {x16(0), fw(16384.0f), fw(0.0f), fw(ld)},
                           {x16(c.length), fw(16384.0f), fw(0.0f), fw(1.0f)});
            ztest::fill_rows(0x0C4, 0, 1);
            EXPECT_EQ(t.at(c.column, 0), c.texel) << c.length << " pixels, column " << c.column << " at " << depth;
            if (c.texel != 0xEE) {
                EXPECT_EQ(t.depth_at(c.column, 0), 1.0f + float(c.length - 1 - c.column) / 16.0f) << c.column;
            }
        }
    }
}

TEST(PerspectiveByHand, RightClipRecomputesTheStartAtColumnW) {
    // x 310 .. 330 at width 320: d' is 1 at column 330 and 1.625 at column
    // 320, where u = 16384 / 1.625 = 10082 (texel 39) is taken afresh; the
    // run end at d' 2.625 gives 6241, a step of -241 (column 310: 7913).
    struct clip_case {
        int32_t column;
        uint32_t texel;
        float z;
    };
    const clip_case cases[] = {{319, 39, 1.625f}, {318, 38, 1.6875f}, {310, 30, 2.1875f}};
    for (int32_t depth : {8, 32}) {
        for (const clip_case &c : cases) {
            Target t(depth);
            t.index_texture();
            t.fill(0xEE);
            ztest::put_row(0, {x16(310), fw(16384.0f), fw(0.0f), fw(2.25f)}, {x16(330), fw(16384.0f), fw(0.0f), fw(1.0f)});
            ztest::fill_rows(0x0C4, 0, 1);
            EXPECT_EQ(t.at(c.column, 0), c.texel) << "column " << c.column << " at " << depth;
            EXPECT_EQ(t.depth_at(c.column, 0), c.z) << "column " << c.column << " at " << depth;
            EXPECT_EQ(t.at(0, 1), 0xEEu) << depth;  // nothing spilled into the next row
            EXPECT_EQ(t.at(309, 0), 0xEEu) << depth;
        }
    }
}

TEST(PerspectiveByHand, RowsWithoutPositiveDepthDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct eye_case {
        float ld, rd;
        bool draws;
    };
    const eye_case cases[] = {{0.0f, 1.0f, false},  {-0.5f, 1.0f, false}, {1.0f, 0.0f, false}, {1.0f, -2.0f, false},
                              {nan, 1.0f, false},   {1.0f, nan, false},   {1e-20f, 1.0f, true}, {0.5f, 0.25f, true}};
    for (int32_t depth : {8, 32}) {
        for (const eye_case &c : cases) {
            Target t(depth);
            t.index_texture();
            t.fill(0xEE);
            ztest::put_row(5, {x16(0), fw(16384.0f * c.ld), fw(0.0f), fw(c.ld)},
                           {x16(10), fw(16384.0f * c.rd), fw(0.0f), fw(c.rd)});
            ztest::fill_rows(0x0C4, 5, 6);
            int32_t drawn = 0;
            for (int32_t x = 0; x < t.w; x++) drawn += t.at(x, 5) != 0xEE;
            EXPECT_EQ(drawn, c.draws ? 10 : 0) << c.ld << " " << c.rd << " at " << depth;
            if (c.draws) {
                EXPECT_EQ(t.at(9, 5), 64u) << c.ld;  // u = 16384 wherever d' is right
            }
        }
    }
}

TEST(PerspectiveByHand, BumpDirectionFromTheExactCoordinatesAtTheMiddleRow) {
    // u (8.8) from u_left at the left end of the middle row to 0 at the
    // right, v level: du = u_left * 256 / (width in 8.8 pixels). 10 pixels
    // and 10 texels give one texel a pixel, so (A, C) = (512, 0); so does
    // 1/256 of a texel over 1/256 of a pixel. A row narrower than 1/256
    // pixel, an end behind the eye or a zero gradient give no direction.
    struct bump_case {
        int32_t right_x;  // 16.16
        float ld, u_left;
        int32_t a, c;
    };
    const bump_case cases[] = {{10 << 16, 2.0f, 2560, 512, 0}, {255, 2.0f, 1, 0, 0}, {256, 2.0f, 1, 512, 0},
                               {10 << 16, 0.0f, 2560, 0, 0},    {10 << 16, -1.0f, 2560, 0, 0}, {10 << 16, 2.0f, 0, 0, 0}};
    for (const bump_case &c : cases) {
        Target t(32);
        rast_grad.bump_a = rast_grad.bump_c = 77;
        // u' = u * d', v' = v * d' (u, v in 8.8).
        ztest::put_row(0, {0, fw(c.u_left * c.ld), fw(512.0f * c.ld), fw(0.0f), fw(0.0f), fw(c.ld)},
                       {c.right_x, fw(0.0f), fw(512.0f * 0.5f), fw(0.0f), fw(0.0f), fw(0.5f)});
        ztest::fill_rows(0x0D0, 0, 1);
        EXPECT_EQ(rast_grad.bump_a, c.a) << c.right_x << " " << c.ld;
        EXPECT_EQ(rast_grad.bump_c, c.c) << c.right_x << " " << c.ld;
    }
}

// A textured quad at one depth, as `key` draws it into a fresh 32-bit
// target whose texel i is i.
std::vector<uint32_t> level_quad(int32_t key, float depth) {
    Target t(32);
    t.index_texture();
    t.fill(0xEE000000u);
    auto c = [&](float x, float y) { return corner(x, y, depth, 40000 + x * 180 + y * 50, 30000 + y * 230 - x * 30); };
    t.draw(key, {c(40, 30), c(280, 50), c(260, 210), c(60, 190)}, 0);
    return t.px;
}

TEST(PerspectiveByHand, FaceParallelToTheScreenMatchesTheAffineFiller) {
    // Same pixels covered (up to an edge pixel where the two walkers round x
    // differently), and texel coordinates within one texel: the affine filler
    // steps 8.16 coordinates by increments over the middle row's whole
    // pixels, the perspective one 8.8 values exact at every 16th pixel.
    for (float depth : {400.0f, 3000.0f}) {
        const std::vector<uint32_t> affine = level_quad(0x044, depth), persp = level_quad(0x0C4, depth);
        int32_t both = 0, one = 0, same = 0, far = 0;
        for (size_t i = 0; i < affine.size(); i++) {
            const bool a = affine[i] != 0xEE000000u, p = persp[i] != 0xEE000000u;
            if (a != p) one++;
            if (!a || !p) continue;
            both++;
            same += affine[i] == persp[i];
            const int32_t du = int8_t(uint8_t(affine[i] - persp[i])), dv = int8_t(uint8_t((affine[i] >> 8) - (persp[i] >> 8)));
            far += std::abs(du) > 1 || std::abs(dv) > 1;
        }
        EXPECT_GT(both, 30000) << depth;
        EXPECT_LT(one, both / 100) << depth;
        EXPECT_EQ(far, 0) << depth;
        EXPECT_GT(same, both * 2 / 3) << depth;  // about 90%: the rest one texel apart
    }
}

// A small z-buffered scene: tilted faces of every kind, crossing each other.
struct SceneFace {
    int32_t key;
    std::vector<poly_vertex> corners;
    uint32_t colour;
};

std::vector<SceneFace> scene_faces(bool wide) {
    auto c = [](float x, float y, float depth) {
        return corner(x, y, depth, x * 300 + 1000, y * 260 + 7000, 9000 + x * 150, 32768 + x * 40, 32768 - y * 35);
    };
    std::vector<SceneFace> f = {
        {0x0C4, {c(-40, 100, 300), c(360, 100, 300), c(360, 250, 60), c(-40, 250, 60)}, 0},  // a floor
        {0x042, {c(30, 20, 900), c(200, 40, 400), c(120, 200, 200)}, 0x00C08040},
        {0x044, {c(100, 10, 250), c(300, 30, 800), c(250, 180, 1200), c(140, 160, 200)}, 0},
        {0x0C6, {c(0, 0, 500), c(150, 0, 500), c(150, 120, 150), c(0, 120, 150)}, 0},
        {0x0CC, {c(180, 60, 150), c(330, 90, 700), c(200, 230, 500)}, 0},
        {0x0D0, {c(20, 130, 180), c(170, 110, 260), c(190, 230, 120), c(10, 235, 90)}, 0},
        {0x04C, {c(210, 0, 350), c(320, 0, 350), c(320, 100, 90), c(210, 100, 90)}, 0},
        {0x050, {c(60, 60, 220), c(260, 70, 220), c(240, 140, 600)}, 0},
        {0x041, {c(90, 90, 160), c(130, 95, 1500), c(100, 150, 700)}, 0x00FFFFFF},
    };
    if (wide) {
        f.push_back({0x2C4, {c(20, 20, 130), c(80, 20, 130), c(80, 80, 130), c(20, 80, 130)}, 0});
        f.push_back({0x241, {c(240, 150, 100), c(300, 150, 400), c(300, 220, 400)}, 0x00A0C0E0});
    }
    return f;
}

TEST(PerspectiveScene, DrawnTwiceGivesTheSameImage) {
    for (int32_t depth : {8, 32}) {
        Target t(depth);
        std::mt19937 rng(11);
        const int32_t bytes = t.wide() ? 4 : 1;
        for (int32_t i = 0; i < 65536 * bytes; i++) t.t1[i] = uint8_t(rng()), t.t2[i] = uint8_t(rng());
        for (int32_t i = 0; i < 65536; i++) t.t3[i] = uint8_t(rng() & 0x7F);
        const std::vector<SceneFace> faces = scene_faces(t.wide());
        auto render = [&](bool reversed) {
            t.fill(0x00102030);
            poly_clear_depth();
            for (size_t i = 0; i < faces.size(); i++) {
                const SceneFace &f = faces[reversed ? faces.size() - 1 - i : i];
                t.draw(f.key, f.corners, f.colour);
            }
        };
        render(false);
        const std::vector<uint32_t> first = t.px;
        const std::vector<uint8_t> first8 = t.px8;
        const std::vector<float> first_z = t.z;
        // Faces drawn in between leave other increments in the scratch words.
        render(true);
        render(false);
        EXPECT_TRUE(t.px == first && t.px8 == first8) << depth;
        EXPECT_EQ(std::memcmp(t.z.data(), first_z.data(), t.z.size() * sizeof(float)), 0) << depth;
        // The scene covers most of the frame with many faces in front of others.
        int32_t covered = 0;
        for (float z : t.z) covered += z > 0.0f;
        EXPECT_GT(covered, t.w * t.h * 6 / 10) << depth;
    }
}

TEST(PerspectiveScene, OpaqueFacesInAnyOrderGiveTheSameImage) {
    // Without blending, the nearest face wins whatever the order.
    Target t(32);
    std::mt19937 rng(12);
    for (int32_t i = 0; i < 65536 * 4; i++) t.t1[i] = uint8_t(rng()), t.t2[i] = uint8_t(rng());
    for (int32_t i = 0; i < 65536; i++) t.t3[i] = uint8_t(rng() & 0x7F);
    const std::vector<SceneFace> faces = scene_faces(false);
    std::vector<std::vector<uint32_t>> images;
    for (bool reversed : {false, true}) {
        t.fill(0);
        poly_clear_depth();
        for (size_t i = 0; i < faces.size(); i++) {
            const SceneFace &f = faces[reversed ? faces.size() - 1 - i : i];
            // Each face's increments come from its own middle row, not the last face's.
            t.draw(f.key, f.corners, f.colour);
        }
        images.push_back(t.px);
    }
    int32_t differ = 0;
    for (size_t i = 0; i < images[0].size(); i++) differ += images[0][i] != images[1][i];
    EXPECT_EQ(differ, 0);
}

// ---- The plain transcription --------------------------------------------

// Toward zero; out of range saturates, NaN is 0.
int32_t cut(float f) {
    if (std::isnan(f)) return 0;
    const double t = std::trunc(double(f));
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return int32_t(t);
}

struct RefSeen {
    int32_t right_clips = 0, runs = 0, passed = 0, failed = 0, bump_directions = 0;
} seen;

void ref_fill_persp(int32_t key, bool wide, void *out, float *zb, int32_t W) {
    const int32_t(*L)[8] = rast_left_edges;
    const int32_t(*R)[8] = rast_right_edges;
    const uint32_t *T1 = reinterpret_cast<const uint32_t *>(r3d_state.slot[0]);
    const uint32_t *T2 = reinterpret_cast<const uint32_t *>(r3d_state.slot[1]);
    const uint8_t *B1 = r3d_state.slot[0], *B2 = r3d_state.slot[1], *H = r3d_state.slot[2];
    const int32_t na = key == 0x0C6 ? 3 : key == 0x0CC || key == 0x0D0 ? 4 : 2;  // attributes
    const int32_t dp = na + 1;

    int32_t A = 0, C = 0;
    if (key == 0x0D0) {
        const int32_t m = rast_span_box.middle;
        const int64_t w = int64_t(R[m][0]) - L[m][0];
        const float ld = word_float(L[m][dp]), rd = word_float(R[m][dp]);
        if (w > 255 && ld > 0 && rd > 0) {
            const int32_t du = w32((int64_t(cut(word_float(L[m][1]) / ld)) - cut(word_float(R[m][1]) / rd)) * 256 / (w >> 8));
            const int32_t dv = w32((int64_t(cut(word_float(L[m][2]) / ld)) - cut(word_float(R[m][2]) / rd)) * 256 / (w >> 8));
            int32_t s = 0;
            const int32_t mm = rast_isqrt(w32(int64_t(du) * du + int64_t(dv) * dv) >> 8, &s);
            if (mm != 0) {
                // The shift wraps in 32 bits before the division.
                A = w32(int64_t(w32(int64_t(du) << (s + 13))) / mm);
                C = w32(int64_t(w32(int64_t(dv) << (s + 13))) / mm);
                seen.bump_directions++;
            }
        }
    }

    for (int32_t r = rast_span_box.bottom - 1; r >= rast_span_box.top; r--) {
        int32_t xl = L[r][0] >> 16, xr = R[r][0] >> 16;
        if (xr <= xl) continue;
        if (!(std::min(word_float(L[r][dp]), word_float(R[r][dp])) > 0)) continue;
        const float width = float(int64_t(R[r][0]) - int64_t(L[r][0]));
        const float frac = float(R[r][0] & 0xFFFF);
        float q[5], st[5];  // 0..na-1 attributes, na: d'
        for (int32_t k = 0; k <= na; k++) {
            const float lq = word_float(L[r][k + 1]), rq = word_float(R[r][k + 1]);
            st[k] = (lq - rq) * 65536.0f / width;
            q[k] = rq + st[k] * frac / 65536.0f;
        }
        if (xl < 0) {
            if (xr <= 0) continue;
            xl = 0;
        }
        if (xr > W) {
            if (xl > W - 1) continue;
            for (int32_t k = 0; k <= na; k++) q[k] = q[k] + st[k] * float(xr - W);
            xr = W;
            seen.right_clips++;
        }
        float d = q[na];
        const float dstep = st[na];
        int32_t exact[4], cur[4] = {}, inc[4] = {};
        for (int32_t k = 0; k < na; k++) {
            exact[k] = cut(q[k] / d);
            st[k] *= 16.0f;
        }
        const int32_t len = xr - xl;
        for (int32_t x = xr - 1, n = len; n >= 1; n--, x--) {
            if ((n & 15) == (len & 15)) {
                seen.runs++;
                for (int32_t k = 0; k < na; k++) {
                    cur[k] = exact[k];
                    q[k] += st[k];
                    exact[k] = cut(q[k] / (d + 16.0f * dstep));
                    inc[k] = w32(int64_t(exact[k]) - cur[k]) >> 4;
                }
            }
            const size_t o = size_t(r) * size_t(W) + size_t(x);
            if (d > zb[o]) {
                seen.passed++;
                zb[o] = d;
                const uint32_t u = uint32_t(cur[0]), v = uint32_t(cur[1]);
                const uint32_t ti = (v & 0xFF00) | ((u >> 8) & 0xFF);
                uint32_t ei = 0;
                if (na == 4) ei = (uint32_t(cur[3]) & 0xFF00) | ((uint32_t(cur[2]) >> 8) & 0xFF);
                if (key == 0x0D0) {
                    auto h = [&](uint32_t x_, uint32_t y_) { return int32_t(H[(y_ & 0xFF00) | ((x_ >> 8) & 0xFF)]); };
                    const int32_t h1 = h(u - C, v + A), h2 = h(u + C, v - A), h3 = h(u - A, v - C),
                                  h4 = h(u + A, v + C);
                    ei = (uint32_t((h1 + (cur[3] >> 8) - h2) & 0xFF) << 8) | uint32_t((h3 + (cur[2] >> 8) - h4) & 0xFF);
                }
                if (wide) {
                    uint32_t &p = static_cast<uint32_t *>(out)[o];
                    switch (key) {
                        case 0x0C4: case 0x0C8: p = T1[ti]; break;
                        case 0x0C6: p = mul_pixel(T1[ti], uint32_t((cur[2] >> 8) & 0xFF) * 0x010101u); break;
                        case 0x2C4: case 0x2C8: p = mul_pixel(p, T1[ti]); break;
                        case 0x0CC: p = mul_pixel(T1[ti], T2[ei]); break;
                        case 0x0D0: p = mul_pixel(T2[ei], T1[ti]); break;
                        default: ADD_FAILURE() << "no reference for " << key;
                    }
                } else {
                    uint8_t &p = static_cast<uint8_t *>(out)[o];
                    switch (key) {
                        case 0x0C4: case 0x0C8: p = B1[ti]; break;
                        case 0x0C6: p = uint8_t(B1[ti] + (cur[2] >> 8)); break;
                        case 0x0CC: p = uint8_t(B1[ti] + B2[ei]); break;
                        case 0x0D0: p = uint8_t(B2[ei] + B1[ti]); break;
                        default: ADD_FAILURE() << "no reference for " << key;
                    }
                }
            } else {
                seen.failed++;
            }
            for (int32_t k = 0; k < na; k++) cur[k] = w32(int64_t(cur[k]) + inc[k]);
            d += dstep;
        }
    }
}

struct MemberCase {
    int32_t key, depth;
};

class PerspectiveMatchesPlainStepping : public testing::TestWithParam<MemberCase> {};

TEST_P(PerspectiveMatchesPlainStepping, RandomOverlappingPolygons) {
    const MemberCase c = GetParam();
    each_simd_mode([&] {
        for (auto [w, h] : {std::pair{320, 240}, std::pair{97, 61}}) {
            Target t(c.depth, w, h);
            std::mt19937 rng(uint32_t(c.key * 137 + c.depth + w));
            seen = RefSeen{};
            ztest::match_random_polygons(t, c.key, rng, 80.0f, [&](void *out, float *zb) {
                ref_fill_persp(c.key, t.wide(), out, zb, w);
            });
            EXPECT_GT(seen.right_clips, 30) << w;
            EXPECT_GT(seen.runs, 2000) << w;
            EXPECT_GT(seen.passed, 5000) << w;
            EXPECT_GT(seen.failed, 5000) << w;
            if (c.key == 0x0D0) {
                EXPECT_GT(seen.bump_directions, 100) << w;
            }
        }
    });
}

TEST(PerspectiveMatchesPlainStepping, SpansAroundRunAndVectorWidths) {
    // Every span length from 1 to 40 (runs of 16 drawn 16, eight or four
    // pixels at a time, so the last, shorter run takes every length) at the left
    // border, inside, ending at the right border and clipped there, on the
    // last row of a 40-pixel target, where the row ends with the buffer.
    // Every third pixel's depth is nearer than the span's and must stay.
    constexpr int32_t W = 40, H = 3, row = H - 1;
    struct place {
        const char *name;
        int32_t left;    // the span's left column; -1: its right end at W
        int32_t beyond;  // columns past W (right clip)
    };
    const place places[] = {{"left border", 0, 0}, {"inside", 3, 0}, {"right border", -1, 0}, {"clipped", -1, 5}};
    const MemberCase members[] = {{0x0C4, 32}, {0x0C6, 32}, {0x2C4, 32}, {0x0CC, 32},
                                  {0x0C4, 8},  {0x0C6, 8},  {0x0CC, 8}};
    for (const MemberCase &mc : members) {
        const int32_t key = mc.key;
        const int32_t na = key == 0x0C6 ? 3 : key == 0x0CC ? 4 : 2;
        each_simd_mode([&] {
            Target t(mc.depth, W, H);
            std::mt19937 rng{uint32_t(key + mc.depth)};
            const int32_t texels = t.wide() ? 4 * 65536 : 65536;
            for (int32_t i = 0; i < texels; i++) t.t1[i] = uint8_t(rng()), t.t2[i] = uint8_t(rng());
            for (const place &pl : places) {
                for (int32_t len = 1; len <= W; len++) {
                    const int32_t x0 = pl.left >= 0 ? pl.left : W + pl.beyond - len;
                    if (x0 < 0 || x0 + len - pl.beyond > W) continue;
                    for (uint32_t &p : t.px) p = rng();
                    for (uint8_t &p : t.px8) p = uint8_t(rng());
                    for (int32_t i = 0; i < W * H; i++) t.z[size_t(i)] = i % 3 == 0 ? 4.0f : 0.0f;
                    // Attributes (8.8) times d' at both ends; d' from 1 + len / 16 down to 1.
                    const float ld = 1.0f + float(len) / 16.0f, rd = 1.0f;
                    const float la[4] = {51234.0f, 3210.0f, 60000.0f, 700.0f}, ra[4] = {1234.0f, 40321.0f, 9000.0f, 33333.0f};
                    std::vector<int32_t> l = {x16(x0)}, r = {x16(x0 + len)};
                    for (int32_t k = 0; k < na; k++) l.push_back(fw(la[k] * ld)), r.push_back(fw(ra[k] * rd));
                    l.push_back(fw(ld)), r.push_back(fw(rd));
                    ztest::put_row(row, l, r);
                    std::vector<uint32_t> want = t.px;
                    std::vector<uint8_t> want8 = t.px8;
                    std::vector<float> want_z = t.z;
                    rast_span_box = {row, row + 1, 0, W, row};
                    ref_fill_persp(key, t.wide(), t.wide() ? static_cast<void *>(want.data()) : want8.data(),
                                   want_z.data(), W);
                    ztest::fill_rows(key, row, row + 1);
                    for (int32_t i = 0; i < W * H; i++) {
                        const uint32_t got = t.wide() ? t.px[size_t(i)] : t.px8[size_t(i)];
                        const uint32_t expected = t.wide() ? want[size_t(i)] : want8[size_t(i)];
                        ASSERT_TRUE(got == expected && t.z[size_t(i)] == want_z[size_t(i)])
                            << "key " << std::hex << key << std::dec << " at " << mc.depth << " bits, " << pl.name
                            << ", " << len << " pixels, pixel (" << i % W << ", " << i / W << "): " << std::hex << got
                            << " instead of " << expected << std::dec << ", depth " << t.z[size_t(i)] << " instead of "
                            << want_z[size_t(i)];
                    }
                }
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Members, PerspectiveMatchesPlainStepping,
                         testing::Values(MemberCase{0x0C4, 32}, MemberCase{0x0C8, 32}, MemberCase{0x0C6, 32},
                                         MemberCase{0x2C4, 32}, MemberCase{0x2C8, 32}, MemberCase{0x0CC, 32},
                                         MemberCase{0x0D0, 32}, MemberCase{0x0C4, 8}, MemberCase{0x0C8, 8},
                                         MemberCase{0x0C6, 8}, MemberCase{0x0CC, 8}, MemberCase{0x0D0, 8}),
                         [](const testing::TestParamInfo<MemberCase> &i) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Key%03X_%dbit", unsigned(i.param.key), i.param.depth);
                             return std::string(name);
                         });

}  // namespace

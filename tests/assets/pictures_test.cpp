// The six pictures as the scene script uses them, and the picture toolkit:
// quantisation, the supersampling renderer, noise, rays and the heightfield.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "assets/bank.h"
#include "assets/pic_kit.h"

namespace {

double luma(pixel32 p) {
    return 0.2126 * (p >> 16 & 255) + 0.7152 * (p >> 8 & 255) + 0.0722 * (p & 255);
}

struct Picture {
    const char *name;
    const pixel32 *px;
    double min_mean, max_mean;  // mean luma the script needs
};
// The cards throw shadows that halve their background, so those two stay in
// the middle range; the others may be darker or brighter scenes.
const Picture scenes[] = {
    {"intro", demo_pic_intro, 30, 190},   {"intro_b", demo_pic_intro_b, 15, 150},
    {"cards", demo_pic_cards, 40, 140},   {"cards_b", demo_pic_cards_b, 40, 140},
    {"finale", demo_pic_finale, 40, 200},
};

double mean_luma(const pixel32 *px) {
    double sum = 0;
    for (int32_t i = 0; i < FRAME_PIXELS; i++) sum += luma(px[i]);
    return sum / FRAME_PIXELS;
}

TEST(Pictures, MeanBrightnessSuitsTheirUse) {
    for (const Picture &p : scenes) {
        double m = mean_luma(p.px);
        EXPECT_GE(m, p.min_mean) << p.name;
        EXPECT_LE(m, p.max_mean) << p.name;
    }
}

// Structure, not a gradient and not noise: the average step between
// neighbouring pixels lies between the two.
TEST(Pictures, HaveStructureButAreNotNoise) {
    for (const Picture &p : scenes) {
        double sum = 0;
        for (int32_t y = 0; y < 240; y++)
            for (int32_t x = 0; x + 1 < 320; x++)
                sum += std::fabs(luma(p.px[y * 320 + x + 1]) - luma(p.px[y * 320 + x]));
        double mean_step = sum / (240 * 319);
        EXPECT_GT(mean_step, 1.0) << p.name;
        EXPECT_LT(mean_step, 20.0) << p.name;
    }
}

// A sample gone wrong (NaN, a missed hit) shows as a dark dot in a lit area.
TEST(Pictures, NoDarkSpecklesInLitAreas) {
    for (const Picture &p : scenes) {
        int32_t speckles = 0;
        for (int32_t y = 1; y < 239; y++)
            for (int32_t x = 1; x < 319; x++) {
                double lowest = 1e9;
                for (int32_t dy = -1; dy <= 1; dy++)
                    for (int32_t dx = -1; dx <= 1; dx++)
                        if (dx || dy)
                            lowest = std::min(lowest, luma(p.px[(y + dy) * 320 + x + dx]));
                if (lowest > 40 && luma(p.px[y * 320 + x]) < lowest / 3) speckles++;
            }
        EXPECT_EQ(speckles, 0) << p.name;
    }
}

// The overlay is added onto other pictures: black must be exact black, and
// most of the frame is; the title shines in the middle band.
TEST(Pictures, OverlayIsMostlyExactBlackWithABrightTitle) {
    int32_t black = 0, black_edges = 0, edge_pixels = 0;
    double brightest_band = 0;
    for (int32_t y = 0; y < 240; y++)
        for (int32_t x = 0; x < 320; x++) {
            pixel32 p = demo_pic_overlay[y * 320 + x];
            black += p == 0;
            if (y < 50 || y >= 190) {
                edge_pixels++;
                black_edges += p == 0;
            }
            if (y >= 90 && y < 150) brightest_band = std::max(brightest_band, luma(p));
        }
    EXPECT_GT(black, FRAME_PIXELS * 6 / 10);
    EXPECT_GT(black_edges, edge_pixels * 95 / 100);
    EXPECT_GT(brightest_band, 220);
}

// ---------------------------------------------------------------- toolkit

TEST(PicKit, QuantizeKeepsBlackAndFullWhiteExact) {
    pic::hdr_image img(4, 1);
    img.px[0] = pic::vec3(0, 0, 0);
    img.px[1] = pic::vec3(1, 1, 1);
    img.px[2] = pic::vec3(7, 2, 1.5);  // beyond white clips
    img.px[3] = pic::vec3(-1, 0.5, 0);
    forge_image out = pic::quantize(img, 9);
    EXPECT_EQ(out.px[0], 0u);
    EXPECT_EQ(out.px[1], 0x00FFFFFFu);
    EXPECT_EQ(out.px[2], 0x00FFFFFFu);
    EXPECT_EQ(out.px[3] >> 16, 0u);  // negative light is black
    // Linear 0.5 is sRGB 188; the dither moves it by at most one step.
    EXPECT_NEAR(double(out.px[3] >> 8 & 255), 188.0, 1.0);
    EXPECT_EQ(out.px[3] & 255, 0u);
}

TEST(PicKit, RunRowsVisitsEveryRowOnce) {
    struct ctx {
        std::vector<std::atomic<int32_t>> seen;
        explicit ctx(int32_t n) : seen(size_t(n)) {}
    } c(37);
    pic::run_rows(
        37, [](void *p, int32_t y) { static_cast<ctx *>(p)->seen[size_t(y)]++; }, &c);
    for (int32_t y = 0; y < 37; y++) EXPECT_EQ(c.seen[size_t(y)].load(), 1) << y;
}

// A vertical edge at x = 10.25: the pixel it crosses is a blend, the others
// are pure, and two renders agree exactly whatever the threads did.
pic::vec3 edge_scene(const void *, double x, double) {
    return x < 10.25 ? pic::vec3(1, 1, 1) : pic::vec3();
}

TEST(PicKit, RenderAntialiasesEdgesAndIsRepeatable) {
    pic::sampling s;
    s.base = 2;
    s.extra = 4;
    s.threshold = 0.01;
    pic::hdr_image a = pic::render(20, 6, edge_scene, nullptr, s);
    pic::hdr_image b = pic::render(20, 6, edge_scene, nullptr, s);
    for (int32_t y = 0; y < 6; y++) {
        EXPECT_EQ(a.at(0, y).x, 1.0);
        EXPECT_EQ(a.at(19, y).x, 0.0);
        double edge = a.at(10, y).x;
        EXPECT_GT(edge, 0.05) << y;
        EXPECT_LT(edge, 0.6) << y;
        for (int32_t x = 0; x < 20; x++) EXPECT_EQ(a.at(x, y).x, b.at(x, y).x);
    }
}

TEST(PicKit, GradientNoiseVanishesOnTheLatticeAndStaysBounded) {
    EXPECT_EQ(pic::gnoise2(3, 7), 0.0);
    EXPECT_EQ(pic::gnoise3(-2, 5, 11), 0.0);
    double lo = 0, hi = 0;
    for (int32_t i = 0; i < 4000; i++) {
        double x = i * 0.137, y = i * 0.291 - 40;
        double v = pic::gnoise2(x, y);
        double w = pic::gnoise3(x, y, i * 0.05);
        lo = std::min(lo, std::min(v, w));
        hi = std::max(hi, std::max(v, w));
    }
    EXPECT_GT(hi, 0.3);
    EXPECT_LT(lo, -0.3);
    EXPECT_LE(hi, 1.5);
    EXPECT_GE(lo, -1.5);
}

TEST(PicKit, RaySphereCases) {
    struct Case {
        pic::vec3 ro, rd;
        double expect;
    };
    const pic::vec3 c(0, 0, 5);
    const Case cases[] = {
        {pic::vec3(0, 0, 0), pic::vec3(0, 0, 1), 4},    // from outside: the near side
        {pic::vec3(0, 0, 5), pic::vec3(0, 0, 1), 1},    // from the centre: the far side
        {pic::vec3(0, 2, 0), pic::vec3(0, 0, 1), -1},   // passes above
        {pic::vec3(0, 0, 0), pic::vec3(0, 0, -1), -1},  // looks away
    };
    for (const Case &k : cases) EXPECT_NEAR(pic::ray_sphere(k.ro, k.rd, c, 1), k.expect, 1e-9);
}

double ramp(const void *, double x, double) { return 0.5 * x; }

TEST(PicKit, HeightfieldMarchFindsTheSurface) {
    pic::heightfield hf;
    pic::hf_build(hf, 65, -8, -8, 16, ramp, nullptr);
    EXPECT_NEAR(pic::hf_height(hf, 2, 3), 1.0, 1e-6);
    // Straight down from 3 above x = 2: the surface is 2 below.
    double t = pic::hf_march(hf, pic::vec3(2, 3, 0), pic::vec3(0, -1, 0), 10);
    EXPECT_NEAR(t, 2.0, 1e-3);
    // Level and above the highest point: no hit.
    EXPECT_EQ(pic::hf_march(hf, pic::vec3(0, 5, 0), pic::vec3(1, 0, 0), 10), -1);
    pic::vec3 n = pic::hf_normal(hf, 0, 0);
    EXPECT_NEAR(n.x, -0.5 / std::sqrt(1.25), 1e-6);
    EXPECT_NEAR(n.y, 1 / std::sqrt(1.25), 1e-6);
}

TEST(PicKit, PlanetCoversItsDiscAndNothingElse) {
    pic::ringed_planet p;
    p.dir = pic::normalize(pic::vec3(0, 0.3, 1));
    p.radius = 0.1;
    p.pole = pic::vec3(0, 1, 0);
    p.sun = pic::vec3(1, 0, 0);
    p.sun_col = pic::vec3(1, 1, 1);
    p.band_a = p.band_b = p.band_c = p.ring_col = pic::vec3(0.5, 0.5, 0.5);
    double cover = -1;
    pic::planet_sample(p, p.dir, &cover);
    EXPECT_EQ(cover, 1.0);
    pic::planet_sample(p, pic::vec3(0, 0, -1), &cover);
    EXPECT_EQ(cover, 0.0);
}

}  // namespace

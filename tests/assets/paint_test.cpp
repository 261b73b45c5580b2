// The art helpers behind the tiling textures and the wrapping panorama: noise
// and cells repeat exactly with their periods, and colour ramps hit their stops.
#include <gtest/gtest.h>

#include "assets/paint.h"

namespace {

struct Periods {
    int32_t px, py;
};
const Periods periods[] = {{4, 4}, {7, 7}, {16, 0}, {3, 5}, {982, 0}};

// Points spread over several lattice cells, on and off the lattice lines.
const double points[][2] = {{0.0, 0.0}, {0.25, 0.75}, {1.5, 2.125}, {2.999, 0.001},
                            {3.7, 1.3}, {0.5, 4.0},   {5.25, 3.5}};

// For every period pair and sample point, shifting x by one period forward or two periods back
// must give the same value to within 1e-9; the y shift is checked only when py is positive,
// because a py of 0 is treated as having no period in y.
TEST(PaintNoise, RepeatsWithItsPeriodsInEachDirection) {
    for (const Periods &p : periods)
        for (const auto &pt : points) {
            double x = pt[0], y = pt[1];
            double here = paint::noise(x, y, 11u, p.px, p.py);
            EXPECT_NEAR(paint::noise(x + p.px, y, 11u, p.px, p.py), here, 1e-9) << p.px;
            EXPECT_NEAR(paint::noise(x - 2.0 * p.px, y, 11u, p.px, p.py), here, 1e-9) << p.px;
            if (p.py > 0) {
                EXPECT_NEAR(paint::noise(x, y + p.py, 11u, p.px, p.py), here, 1e-9) << p.py;
            }
        }
}

// Only a shift by one base period is checked, for both the fbm and the ridged octave sums, using
// five octaves and seed 3; the y check uses four octaves and again only runs when py is positive.
TEST(PaintNoise, OctaveSumsRepeatWithTheBasePeriod) {
    for (const Periods &p : periods)
        for (const auto &pt : points) {
            double x = pt[0], y = pt[1];
            EXPECT_NEAR(paint::fbm(x + p.px, y, 5, 3u, p.px, p.py),
                        paint::fbm(x, y, 5, 3u, p.px, p.py), 1e-9);
            EXPECT_NEAR(paint::ridged(x + p.px, y, 5, 3u, p.px, p.py),
                        paint::ridged(x, y, 5, 3u, p.px, p.py), 1e-9);
            if (p.py > 0) {
                EXPECT_NEAR(paint::fbm(x, y + p.py, 4, 3u, p.px, p.py),
                            paint::fbm(x, y, 4, 3u, p.px, p.py), 1e-9);
            }
        }
}

// Without a period the pattern does not repeat after a few cells, and the seed matters.
TEST(PaintNoise, UnperiodicNoiseDiffersAcrossCellsAndSeeds) {
    int32_t same_shift = 0, same_seed = 0;
    for (const auto &pt : points) {
        double x = pt[0] + 0.31, y = pt[1] + 0.47;  // off the lattice, where the noise is not 0
        double here = paint::noise(x, y, 11u);
        // A point counts as a repeat when the two values differ by less than 1e-6; a single repeat
        // among the seven points fails the test.
        same_shift += std::fabs(paint::noise(x + 4, y, 11u) - here) < 1e-6;
        same_seed += std::fabs(paint::noise(x, y, 12u) - here) < 1e-6;
    }
    EXPECT_EQ(same_shift, 0);
    EXPECT_EQ(same_seed, 0);
}

TEST(PaintNoise, StaysWithinUnitRangeAndIsContinuous) {
    double lo = 1, hi = -1, prev = paint::noise(0, 0.37, 5u), worst_step = 0;
    // The samples take 20000 steps of 0.001 along a line of slope 0.5, so x crosses 20 lattice
    // cells and y crosses 10, passing many lattice lines.
    for (int32_t i = 1; i <= 20000; i++) {
        double x = i * 0.001, v = paint::noise(x, 0.37 + x * 0.5, 5u);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        worst_step = std::max(worst_step, std::fabs(v - prev));
        prev = v;
    }
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(lo, -0.3);  // it does swing both ways
    EXPECT_GT(hi, 0.3);
    EXPECT_LT(worst_step, 0.01);  // steps of 0.001 cells never jump, lattice lines included
}

// With periods 7 and 5, moving by +7 in x and -5 in y is exactly one turn each way, so both hits
// must report equal distances and the same wrapped cell, with cx in [0, 7) and cy in [0, 5).
TEST(PaintCells, NameTheSameCellOneTurnLater) {
    for (const auto &pt : points) {
        paint::cell_hit a = paint::cells(pt[0], pt[1], 9u, 7, 5);
        paint::cell_hit b = paint::cells(pt[0] + 7, pt[1] - 5, 9u, 7, 5);
        EXPECT_NEAR(a.f1, b.f1, 1e-9);
        EXPECT_NEAR(a.f2, b.f2, 1e-9);
        EXPECT_EQ(a.cx, b.cx);
        EXPECT_EQ(a.cy, b.cy);
        EXPECT_GE(a.cx, 0);
        EXPECT_LT(a.cx, 7);
        EXPECT_GE(a.cy, 0);
        EXPECT_LT(a.cy, 5);
        EXPECT_LE(a.f1, a.f2);
    }
}

// The nearest feature point found is the nearest of all, checked by brute force.
TEST(PaintCells, NearestPointIsTheTrueNearest) {
    const int32_t period = 6;
    for (int32_t k = 0; k < 200; k++) {
        double x = 0.03 + k * 0.0297, y = 0.5 + k * 0.0213;
        paint::cell_hit h = paint::cells(x, y, 21u, period, period);
        double best = 1e9;
        // The search covers cells -6 to 11 on each axis, a full period beyond the sampled range on
        // both sides. Each cell's feature point is its corner plus two hash01 offsets: the first
        // from hashing the wrapped cell and seed, the second from hashing that hash again.
        for (int32_t cy = -period; cy < 2 * period; cy++)
            for (int32_t cx = -period; cx < 2 * period; cx++) {
                uint32_t hh = art::hash(paint::wrap(cx, period), paint::wrap(cy, period), 21u);
                double fx = cx + art::hash01(hh), fy = cy + art::hash01(art::hash(hh));
                best = std::min(best, std::hypot(fx - x, fy - y));
            }
        ASSERT_NEAR(h.f1, best, 1e-9) << x << "," << y;
        // The offset (dx, dy) returned with the hit must have length f1.
        ASSERT_NEAR(std::hypot(h.dx, h.dy), h.f1, 1e-9);
    }
}

TEST(PaintRamp, PassesThroughItsStops) {
    const art::vec3 stops[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}};
    struct Case {
        double t, r, g;
    };
    // The stops are black, red and white. At t = 0.25, halfway between the first two stops, r is
    // 0.5 and g is 0. At t = 0.75, between red and white, g is 0.5. The t values -1 and 2 show
    // that t is clamped to the end stops.
    const Case cases[] = {{-1, 0, 0},     {0, 0, 0}, {0.25, 0.5, 0}, {0.5, 1, 0},
                          {0.75, 1, 0.5}, {1, 1, 1}, {2, 1, 1}};
    for (const Case &c : cases) {
        art::vec3 v = paint::ramp(stops, c.t);
        EXPECT_DOUBLE_EQ(v.x, c.r) << c.t;
        EXPECT_DOUBLE_EQ(v.y, c.g) << c.t;
    }
}

TEST(PaintWrap, FoldsIntoThePeriod) {
    // Negative values fold up into [0, p), so -1 mod 5 gives 4 and -6 mod 5 gives 4. A period of 0
    // returns the value unchanged, as 12 shows.
    const int32_t cases[][3] = {{0, 5, 0},  {4, 5, 4},  {5, 5, 0},  {-1, 5, 4},
                                {-5, 5, 0}, {-6, 5, 4}, {12, 0, 12}};
    for (const auto &c : cases) EXPECT_EQ(paint::wrap(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
}

}  // namespace

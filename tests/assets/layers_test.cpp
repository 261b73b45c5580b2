// The panorama layers as the panorama uses them: a city skyline in front whose
// sky is its key colour, over a back layer that is sky all the way round.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/bank.h"

namespace {

constexpr pixel32 front_key = 0x00FF00FF;

pixel32 front(int32_t x, int32_t y) { return demo_pan_front[y * DEMO_PAN_W + x]; }
pixel32 back(int32_t x, int32_t y) { return demo_pan_back[y * DEMO_PAN_W + x]; }

double luma(pixel32 p) {
    return 0.2126 * (p >> 16 & 255) + 0.7152 * (p >> 8 & 255) + 0.0722 * (p & 255);
}

// The first row of each column that is city rather than sky.
std::vector<int32_t> skyline() {
    std::vector<int32_t> top(DEMO_PAN_W);
    for (int32_t x = 0; x < DEMO_PAN_W; x++) {
        int32_t y = 0;
        while (y < DEMO_PAN_H && front(x, y) == front_key) y++;
        top[size_t(x)] = y;
    }
    return top;
}

TEST(PanFront, KeyIsTheChosenColourAndLiesInTheSky) {
    EXPECT_EQ(demo_pan_front[0], front_key);
    for (int32_t y = 0; y < 20; y++)  // no tower reaches the top rows
        for (int32_t x = 0; x < DEMO_PAN_W; x++) ASSERT_EQ(front(x, y), front_key) << x << "," << y;
}

// Below the skyline the city is solid: the back layer never shows through
// the bottom part, and nothing opaque floats in the sky.
TEST(PanFront, CityIsSolidBelowItsSkyline) {
    std::vector<int32_t> top = skyline();
    for (int32_t x = 0; x < DEMO_PAN_W; x++) {
        ASSERT_LT(top[size_t(x)], 152) << "column " << x << " has no city";
        for (int32_t y = top[size_t(x)]; y < DEMO_PAN_H; y++)
            ASSERT_NE(front(x, y), front_key) << "hole at " << x << "," << y;
    }
}

// A skyline over the lower part with a varied outline, not a flat band.
TEST(PanFront, SkylineCoversTheLowerPartWithAVariedOutline) {
    std::vector<int32_t> top = skyline();
    double sum = 0, sq = 0;
    int32_t highest = DEMO_PAN_H, lowest = 0;
    for (int32_t t : top) {
        sum += t;
        sq += double(t) * t;
        highest = std::min(highest, t);
        lowest = std::max(lowest, t);
    }
    double mean = sum / DEMO_PAN_W, spread = std::sqrt(sq / DEMO_PAN_W - mean * mean);
    double covered = (DEMO_PAN_H - mean) / DEMO_PAN_H;
    EXPECT_GT(covered, 0.35);
    EXPECT_LT(covered, 0.6);
    EXPECT_GT(spread, 12.0);
    EXPECT_GT(lowest - highest, 60);  // spires above, gaps down to the hazy far city
    // Neighbouring columns mostly agree: the outline is made of shapes, not noise.
    int32_t jumps = 0;
    for (int32_t x = 0; x < DEMO_PAN_W; x++)
        jumps += std::abs(top[size_t(x)] - top[size_t((x + 1) % DEMO_PAN_W)]) > 3;
    EXPECT_LT(jumps, DEMO_PAN_W / 4);
}

// A dusk sky: dark overhead, brighter towards the horizon, with a bright sun
// somewhere round the turn and stars in the dark part.
TEST(PanBack, SkyDarkensUpwardsAndHoldsASunAndStars) {
    double high = 0, low = 0;
    for (int32_t x = 0; x < DEMO_PAN_W; x++) {
        for (int32_t y = 1; y < 21; y++) high += luma(back(x, y));
        for (int32_t y = 120; y < 140; y++) low += luma(back(x, y));
    }
    EXPECT_LT(high * 1.5, low);
    int32_t brightest = 0, stars = 0;
    for (int32_t y = 1; y < 60; y++)
        for (int32_t x = 0; x < DEMO_PAN_W; x++) {
            double l = luma(back(x, y)), around = luma(back((x + 2) % DEMO_PAN_W, y));
            stars += l > around + 60;
        }
    for (int32_t y = 1; y < 239; y++)
        for (int32_t x = 0; x < DEMO_PAN_W; x++)
            brightest = std::max(brightest, int32_t(luma(back(x, y))));
    EXPECT_GT(brightest, 240);
    EXPECT_GT(stars, 100);
}

}  // namespace

// Flares: where each of the fifty lands, clipping at the top and bottom, and
// the saturating addition.
#include "fx/flares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "assets/bank.h"

namespace {

constexpr int32_t S = DEMO_FLARE_SIZE;

struct Pos {
    int32_t x, y;
};

Pos flare_ref(int32_t i, int32_t t) {
    long double li = i, lt = t;
    long double z = std::sin(li * 0.3846153846153846 + lt * 0.025) * 150 + 300;
    return {
        int32_t(std::sin(li * 0.5 + lt * 0.023809523809523808) * 18000 / z + 144),
        int32_t(std::cos(li * 0.45454545454545453 + lt * 0.023255813953488372) * 18000 / z + 104)};
}

std::vector<pixel32> flares_ref(std::vector<pixel32> frame, int32_t t) {
    for (int32_t i = 0; i < 50; i++) {
        Pos p = flare_ref(i, t);
        for (int32_t j = 0; j < S; j++)
            for (int32_t k = 0; k < S; k++) {
                if (p.y + j < 0 || p.y + j >= FRAME_H) continue;
                pixel32 &d = frame[(p.y + j) * FRAME_W + p.x + k];
                pixel32 s = demo_flare_sprite[j * S + k], o = 0;
                for (int c = 0; c < 4; c++) {
                    uint32_t sum = (d >> (8 * c) & 255) + (s >> (8 * c) & 255);
                    o |= std::min(sum, 255u) << (8 * c);
                }
                d = o;
            }
    }
    return frame;
}

class FxFlares : public ::testing::Test {
   protected:
    std::vector<pixel32> saved{demo_flare_sprite, demo_flare_sprite + S *S};
    void TearDown() override { std::copy(saved.begin(), saved.end(), demo_flare_sprite); }
};

// A sprite with one mark at its top-left and one at its bottom-right corner:
// on a black frame each flare leaves a count in blue at its top-left pixel
// and in green at its bottom-right one.
TEST_F(FxFlares, EveryFlareWhereItsPathSays) {
    std::fill(demo_flare_sprite, demo_flare_sprite + S * S, 0);
    demo_flare_sprite[0] = 0x000001;
    demo_flare_sprite[S * S - 1] = 0x000100;
    for (int32_t t : {0, 1, 57, 200, 1000, 4321, -77}) {
        std::vector<pixel32> frame(FRAME_PIXELS, 0), want(FRAME_PIXELS, 0);
        fx_flares(frame.data(), t);
        for (int32_t i = 0; i < 50; i++) {
            Pos p = flare_ref(i, t);
            if (p.y >= 0 && p.y < FRAME_H) want[p.y * FRAME_W + p.x] += 0x000001;
            if (p.y + S - 1 >= 0 && p.y + S - 1 < FRAME_H)
                want[(p.y + S - 1) * FRAME_W + p.x + S - 1] += 0x000100;
        }
        ASSERT_EQ(frame, want) << "t " << t;
    }
    // Flare 0 at t = 0: depth 300, x = 144, y = 60 + 104: rows 164..195,
    // columns 144..175.
    EXPECT_EQ(flare_ref(0, 0).x, 144);
    EXPECT_EQ(flare_ref(0, 0).y, 164);
    std::vector<pixel32> frame(FRAME_PIXELS, 0);
    fx_flares(frame.data(), 0);
    EXPECT_GE(frame[164 * FRAME_W + 144] & 255, 1u);
    EXPECT_GE(frame[195 * FRAME_W + 175] >> 8 & 255, 1u);
}

// Over a stretch of time some flares leave the frame at the top (y down to
// -16) or the bottom (y above 208); their rows off the frame are skipped.
TEST_F(FxFlares, MatchesTheDefinitionAtTheEdges) {
    std::mt19937 rng(6);
    for (pixel32 &p : demo_flare_sprite) p = (rng() >> 1) & 0x007F7F7F;
    std::vector<pixel32> bg(FRAME_PIXELS);
    for (pixel32 &p : bg) p = rng();
    int32_t above = 0, below = 0;
    for (int32_t t = 0; t < 3000; t += 37) {
        for (int32_t i = 0; i < 50; i++) {
            Pos p = flare_ref(i, t);
            ASSERT_GE(p.x, 24);
            ASSERT_LE(p.x + S - 1, 295);
            above += p.y < 0;
            below += p.y > 208;
        }
        std::vector<pixel32> frame = bg;
        fx_flares(frame.data(), t);
        ASSERT_EQ(frame, flares_ref(bg, t)) << "t " << t;
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

// Bytes saturate at 255, the top byte included; with the halved sprite's top
// byte 0 the frame's top byte stays.
TEST_F(FxFlares, Saturation) {
    std::fill(demo_flare_sprite, demo_flare_sprite + S * S, 0x00C08040);
    std::vector<pixel32> frame(FRAME_PIXELS, 0xAB808080);
    fx_flares(frame.data(), 0);
    EXPECT_EQ(frame[180 * FRAME_W + 160], 0xABFFFFFFu);  // where flare 0 lies, and likely others
    std::vector<pixel32> want = flares_ref(std::vector<pixel32>(FRAME_PIXELS, 0xAB808080), 0);
    EXPECT_EQ(frame, want);
    std::fill(demo_flare_sprite, demo_flare_sprite + S * S, 0x80000001);
    frame.assign(FRAME_PIXELS, 0x90000000);
    fx_flares(frame.data(), 0);
    EXPECT_EQ(frame[180 * FRAME_W + 160] >> 24, 0xFFu);
    EXPECT_EQ(frame, flares_ref(std::vector<pixel32>(FRAME_PIXELS, 0x90000000), 0));
}

}  // namespace

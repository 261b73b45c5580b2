// Panorama: the two tables against their formulas and landmarks, and the
// render on layers whose every pixel says where it came from.
#include "fx/panorama.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/bank.h"

namespace {

constexpr int32_t LW = DEMO_PAN_W;
constexpr pixel32 FRONT = 0x00800000;  // marks a front-layer pixel; also the key (row 0, column 0)

int32_t col_ref(int32_t i) {
    return int32_t(200 * std::atan2(static_cast<long double>(i - 160), 200.0L) + 982);
}

int32_t row_ref(int32_t x, int32_t y) {
    long double a = std::atan2(static_cast<long double>(y - 120), 200.0L);
    return int32_t(a * (220 * std::cos(static_cast<long double>(x - 160) * 0.004)) + 120);
}

class FxPanorama : public ::testing::Test {
   protected:
    std::vector<pixel32> saved_front{demo_pan_front, demo_pan_front + LW *DEMO_PAN_H};
    std::vector<pixel32> saved_back{demo_pan_back, demo_pan_back + LW *DEMO_PAN_H};

    // Back pixel (r, c) holds r * 982 + c; front pixel (r, c) holds the same
    // with FRONT set, except where it is the key colour.
    static bool clear(int32_t r, int32_t c) { return (r * 7 + c) % 5 == 0; }
    void SetUp() override {
        EXPECT_EQ(fx_pan_tables_fill(), 1);
        for (int32_t r = 0; r < DEMO_PAN_H; r++)
            for (int32_t c = 0; c < LW; c++) {
                demo_pan_back[r * LW + c] = pixel32(r * LW + c);
                demo_pan_front[r * LW + c] = clear(r, c) ? FRONT : FRONT | pixel32(r * LW + c);
            }
    }
    void TearDown() override {
        std::copy(saved_front.begin(), saved_front.end(), demo_pan_front);
        std::copy(saved_back.begin(), saved_back.end(), demo_pan_back);
    }

    static std::vector<pixel32> render_ref(uint32_t t) {
        std::vector<pixel32> out(FRAME_PIXELS);
        const pixel32 key = demo_pan_front[0];
        for (int32_t y = 0; y < FRAME_H; y++)
            for (int32_t x = 0; x < FRAME_W; x++) {
                uint32_t col = uint32_t(col_ref(x)), o = uint32_t(row_ref(x, y) * LW);
                pixel32 c = demo_pan_front[o + (col + 2 * t) % LW];
                if (c == key) c = demo_pan_back[o + (t + col) % LW];
                out[y * FRAME_W + x] = c;
            }
        return out;
    }
};

TEST_F(FxPanorama, Tables) {
    EXPECT_EQ(fx_pan_col[0], 847);
    EXPECT_EQ(fx_pan_col[160], 982);
    EXPECT_EQ(fx_pan_col[319], 1116);
    EXPECT_EQ(fx_pan_row[0 * FRAME_W + 160], 1 * LW);      // top centre
    EXPECT_EQ(fx_pan_row[239 * FRAME_W + 160], 238 * LW);  // bottom centre
    EXPECT_EQ(fx_pan_row[0 * FRAME_W + 0], 24 * LW);       // top-left corner, bent inwards
    for (int32_t x = 0; x < FRAME_W; x++) EXPECT_EQ(fx_pan_row[120 * FRAME_W + x], 120 * LW) << x;
    for (int32_t i = 0; i < FRAME_W; i++) {
        ASSERT_EQ(fx_pan_col[i], col_ref(i)) << i;
        if (i) {
            ASSERT_GE(fx_pan_col[i], fx_pan_col[i - 1]) << i;
        }
    }
    for (int32_t y = 0; y < FRAME_H; y++)
        for (int32_t x = 0; x < FRAME_W; x++) {
            int32_t o = fx_pan_row[y * FRAME_W + x];
            ASSERT_EQ(o, row_ref(x, y) * LW) << x << "," << y;
            // Rows 0 and 239 of the layers never show.
            ASSERT_GE(o / LW, 1) << x << "," << y;
            ASSERT_LE(o / LW, 238) << x << "," << y;
        }
}

TEST_F(FxPanorama, CentreAtTimeZeroAndHalfATurn) {
    std::vector<pixel32> frame(FRAME_PIXELS);
    // Front (120, 0) is clear, so the centre shows the back layer's column.
    ASSERT_TRUE(clear(120, 0));
    fx_pan_render(frame.data(), 0);
    EXPECT_EQ(frame[120 * FRAME_W + 160], pixel32(120 * LW + 0));
    fx_pan_render(frame.data(), 491);  // front: a whole turn; back: half of one
    EXPECT_EQ(frame[120 * FRAME_W + 160], pixel32(120 * LW + 491));
    // Front (121, 0) is not clear: at t = 0 and 491 the front layer shows it.
    ASSERT_FALSE(clear(121, 0));
    int32_t y121 = -1;
    for (int32_t y = 0; y < FRAME_H; y++)
        if (fx_pan_row[y * FRAME_W + 160] == 121 * LW) y121 = y;
    ASSERT_GE(y121, 0);
    for (uint32_t t : {0u, 491u}) {
        fx_pan_render(frame.data(), t);
        EXPECT_EQ(frame[y121 * FRAME_W + 160], FRONT | pixel32(121 * LW)) << t;
    }
}

// After 491 units every front pixel is back where it was and every back pixel
// has moved on by 491 columns.
TEST_F(FxPanorama, FrontLayerTurnsTwiceAsFast) {
    std::vector<pixel32> at0(FRAME_PIXELS), at491(FRAME_PIXELS);
    fx_pan_render(at0.data(), 0);
    fx_pan_render(at491.data(), 491);
    int32_t fronts = 0, backs = 0;
    for (int32_t i = 0; i < FRAME_PIXELS; i++) {
        if (at0[i] & FRONT) {
            ASSERT_EQ(at491[i], at0[i]) << i;
            fronts++;
        } else {
            int32_t r = int32_t(at0[i]) / LW, c = int32_t(at0[i]) % LW;
            ASSERT_EQ(at491[i], pixel32(r * LW + (c + 491) % LW)) << i;
            backs++;
        }
    }
    EXPECT_GT(fronts, FRAME_PIXELS / 2);
    EXPECT_GT(backs, FRAME_PIXELS / 10);
}

// The key is the whole 32-bit value: a pixel differing from it only in the top
// byte is drawn.
TEST_F(FxPanorama, KeyComparesAllFourBytes) {
    const pixel32 near_key = FRONT | 0x01000000;
    for (int32_t c = 0; c < LW; c++) demo_pan_front[120 * LW + c] = c % 2 ? near_key : FRONT;
    std::vector<pixel32> frame(FRAME_PIXELS);
    fx_pan_render(frame.data(), 0);
    for (int32_t x = 0; x < FRAME_W; x++) {
        int32_t c = fx_pan_col[x] % LW;
        EXPECT_EQ(frame[120 * FRAME_W + x], c % 2 ? near_key : pixel32(120 * LW + c)) << x;
    }
}

TEST_F(FxPanorama, MatchesTheDefinition) {
    std::vector<pixel32> frame(FRAME_PIXELS);
    for (uint32_t t :
         {0u, 1u, 490u, 491u, 982u, 1000u, 123457u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        fx_pan_render(frame.data(), t);
        ASSERT_EQ(frame, render_ref(t)) << t;
    }
}

}  // namespace

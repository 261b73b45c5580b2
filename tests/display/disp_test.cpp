// Doubling a frame320 into the 640x480 surface.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/disp.h"

namespace {

constexpr pixel32 UNTOUCHED = 0xDEADBEEF;

struct Doubled {
    std::vector<pixel32> src = std::vector<pixel32>(FRAME_PIXELS, 0);
    std::vector<pixel32> dst = std::vector<pixel32>(SCREEN_W * SCREEN_H, UNTOUCHED);
    pixel32 &s(int r, int c) { return src[r * FRAME_W + c]; }
    pixel32 d(int y, int x) const { return dst[y * SCREEN_W + x]; }
    void run() { disp_double(src.data(), dst.data()); }
};

pixel32 half(pixel32 p) { return (p >> 1) & 0x7F7F7F7F; }

TEST(DispAvg, HalvesEachByteWithoutCarry) {
    EXPECT_EQ(disp_avg(0x00FFFFFF, 0x00FFFFFF), 0x00FEFEFEu);
    EXPECT_EQ(disp_avg(0x00FFFFFF, 0), 0x007F7F7Fu);
    EXPECT_EQ(disp_avg(0x00010101, 0x00010101), 0u);  // lowest bits are lost
    EXPECT_EQ(disp_avg(0xFF000000, 0), 0x7F000000u);  // the top byte is averaged too
    EXPECT_EQ(disp_avg(0x00FF0080, 0x00010080), 0x007F0080u);
}

// Every written destination pixel, from the definition pixel by pixel.
TEST(DispDouble, MatchesTheDefinitionOnRandomFrames) {
    Doubled f;
    std::mt19937 rng(7);
    for (pixel32 &p : f.src) p = rng();
    f.run();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            if (y >= 478 || x >= 638) {
                ASSERT_EQ(f.d(y, x), UNTOUCHED) << y << "," << x;
                continue;
            }
            int r = y / 2, c = x / 2;
            pixel32 a = f.s(r, c);
            pixel32 want = (y % 2 == 0) ? (x % 2 == 0 ? a : disp_avg(a, f.s(r, c + 1)))
                                        : (x % 2 == 0 ? disp_avg(a, f.s(r + 1, c))
                                                      : disp_avg(a, f.s(r + 1, c + 1)));
            ASSERT_EQ(f.d(y, x), want) << y << "," << x;
        }
}

TEST(DispDouble, UniformWhite) {
    Doubled f;
    std::fill(f.src.begin(), f.src.end(), 0x00FFFFFF);
    f.run();
    for (int y = 0; y < 478; y++)
        for (int x = 0; x < 638; x++)
            ASSERT_EQ(f.d(y, x), (y % 2 == 0 && x % 2 == 0) ? 0x00FFFFFFu : 0x00FEFEFEu)
                << y << "," << x;
}

// Row 239 and column 319 only ever feed averages in destination row 477 and
// column 637.
TEST(DispDouble, LastSourceRowAndColumnOnlyFeedAverages) {
    struct Case {
        bool row;  // change row 239, else column 319
    };
    for (Case k : {Case{true}, Case{false}}) {
        Doubled before, after;
        std::mt19937 rng(11);
        for (pixel32 &p : before.src) p = rng() & 0x00FFFFFF;
        after.src = before.src;
        for (int i = 0; i < (k.row ? FRAME_W : FRAME_H); i++) {
            pixel32 &p = k.row ? after.s(239, i) : after.s(i, 319);
            p ^= 0x00A0A0A0;
        }
        before.run();
        after.run();
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++) {
                bool changed = before.d(y, x) != after.d(y, x);
                bool may_change = k.row ? (y == 477) : (x == 637);
                if (!may_change) {
                    ASSERT_FALSE(changed) << y << "," << x;
                }
            }
        // And no destination pixel is a plain copy of a last-row/column pixel.
        if (k.row) {
            for (int x = 0; x < 638; x++) {
                int c = x / 2;
                pixel32 want = x % 2 == 0 ? disp_avg(after.s(238, c), after.s(239, c))
                                          : disp_avg(after.s(238, c), after.s(239, c + 1));
                ASSERT_EQ(after.d(477, x), want) << x;
            }
        } else {
            for (int y = 0; y < 478; y++) {
                int r = y / 2;
                pixel32 want = y % 2 == 0 ? disp_avg(after.s(r, 318), after.s(r, 319))
                                          : disp_avg(after.s(r, 318), after.s(r + 1, 319));
                ASSERT_EQ(after.d(y, 637), want) << y;
            }
        }
    }
}

// A single bright pixel: copied in its own top-left corner, halved in the other
// three corners and in the three blocks above and to the left that reach it.
TEST(DispDouble, SingleBrightPixel) {
    struct Case {
        int r, c;
    };
    for (Case k : {Case{100, 150}, Case{0, 0}, Case{0, 200}, Case{120, 0}, Case{238, 318}}) {
        Doubled f;
        const pixel32 p = 0x00F08131;
        f.s(k.r, k.c) = p;
        f.run();
        for (int y = 0; y < 478; y++)
            for (int x = 0; x < 638; x++) {
                pixel32 want = 0;
                int y0 = 2 * k.r, x0 = 2 * k.c;
                if (y == y0 && x == x0) want = p;
                else if ((y == y0 || y == y0 + 1) && (x == x0 || x == x0 + 1)) want = half(p);
                else if (y == y0 - 1 && x == x0 - 1) want = half(p);  // diagonal of S[r-1][c-1]
                else if (y == y0 && x == x0 - 1) want = half(p);
                else if (y == y0 - 1 && x == x0) want = half(p);
                // D[2r+1][2c-1] and D[2r-1][2c+1] are not neighbours: stay black.
                ASSERT_EQ(f.d(y, x), want) << k.r << "," << k.c << " at " << y << "," << x;
            }
    }
}

}  // namespace

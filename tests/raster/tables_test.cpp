// The fillers' tables against their definitions: products by hand, roots at
// and between the squares.
#include "raster/rast.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Tables : public testing::Test {
protected:
    static void SetUpTestSuite() { rast_build_tables(); }
};

TEST_F(Tables, MultiplicationIsTheHighByteOfTheProduct) {
    for (int32_t a = 0; a < 256; a++)
        for (int32_t b = 0; b < 256; b++) ASSERT_EQ(rast_mul_table[a * 256 + b], (a * b) >> 8) << a << " x " << b;
    EXPECT_EQ(rast_mul_table[255 * 256 + 255], 254);  // full level on full channel loses one step
    EXPECT_EQ(rast_mul_table[128 * 256 + 2], 1);
}

TEST_F(Tables, SquareRootEntries) {
    struct Case {
        int32_t index, value;
    } cases[] = {
        {0, 0},       {1, 256},     {2, 256 + 85},  // 65536 / 3 = 21845, >> 8 = 85
        {3, 256 + 170}, {4, 512},   {5, 512 + 51},  // 65536 / 5 = 13107
        {9, 768},     {100, 2560},  {3969, 63 * 256},
        {4095, 63 * 256 + (126 * (65536 / 127) >> 8)},  // the last entry, inside the root 63's run
    };
    for (const Case &c : cases) EXPECT_EQ(rast_sqrt_table[c.index], c.value) << c.index;
    for (int32_t n = 0; n < 64; n++) EXPECT_EQ(rast_sqrt_table[n * n], 256 * n) << n;
    for (int32_t i = 1; i < RAST_SQRT_ENTRIES; i++) {
        ASSERT_GE(rast_sqrt_table[i], rast_sqrt_table[i - 1]) << i;  // never falls
        ASSERT_NEAR(rast_sqrt_table[i], 256.0 * std::sqrt(double(i)), 32.0) << i;
    }
}

TEST_F(Tables, IntegerSquareRootShifts) {
    struct Plain {
        int32_t x, index, shift;
    } plain[] = {{0, 0, 0}, {4095, 4095, 0}, {4096, 64, 3}, {262143, 4095, 3}, {262144, 64, 6}, {1 << 30, 64, 12}};
    for (const Plain &c : plain) {
        int32_t shift = -1;
        EXPECT_EQ(rast_isqrt(c.x, &shift), rast_sqrt_table[c.index]) << c.x;
        EXPECT_EQ(shift, c.shift) << c.x;
    }
    // A sum of squares that overflowed into the sign bit is read unsigned:
    // 2^31 >> 18 = 8192 is still too big, >> 24 = 128.
    int32_t shift = -1;
    EXPECT_EQ(rast_isqrt(int32_t(0x80000000u), &shift), rast_sqrt_table[128]);
    EXPECT_EQ(shift, 12);
    EXPECT_EQ(rast_isqrt(-1, &shift), rast_sqrt_table[255]);  // 0xFFFFFFFF >> 24
    EXPECT_EQ(shift, 12);
}

}  // namespace

// Cross-fade and weighted add, against their byte-by-byte definition.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fx/blend.h"

namespace {

// The definition, table by table, with the low-8-bit storage of the cross-fade.
std::vector<pixel32> crossfade_ref(const std::vector<pixel32> &a, const std::vector<pixel32> &b,
                                   int32_t alpha) {
    // Every byte is blended, the top one included, and each term and the sum are cut to their low
    // 8 bits. For alpha 0 to 255 the sum never exceeds 255. Alphas outside that range wrap: x =
    // 255 at alpha -3 gives 255 * 258 / 255 = 258, stored as 2, while y * -3 / 255 goes negative
    // and masks to a high byte.
    std::vector<pixel32> out(a.size());
    for (size_t i = 0; i < a.size(); i++)
        for (int k = 0; k < 4; k++) {
            int32_t x = a[i] >> (8 * k) & 255, y = b[i] >> (8 * k) & 255;
            int32_t s = ((x * (255 - alpha) / 255) & 255) + ((y * alpha / 255) & 255);
            out[i] |= pixel32(s & 255) << (8 * k);
        }
    return out;
}

// Each product is clamped to 255 before the two are added, and the sum is clamped again. Weight
// 255 therefore keeps a byte unchanged, and weight 256 turns 255 into 256, which is clamped back
// to 255.
std::vector<pixel32> weighted_ref(const std::vector<pixel32> &a, const std::vector<pixel32> &b,
                                  int32_t wa, int32_t wb) {
    std::vector<pixel32> out(a.size());
    for (size_t i = 0; i < a.size(); i++)
        for (int k = 0; k < 4; k++) {
            int32_t x = a[i] >> (8 * k) & 255, y = b[i] >> (8 * k) & 255;
            int32_t s = std::min(255, x * wa / 255) + std::min(255, y * wb / 255);
            out[i] |= pixel32((s > 255 ? 255 : s) & 255) << (8 * k);
        }
    return out;
}

std::vector<pixel32> random_pixels(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<pixel32> v(n);
    // rng() yields full 32-bit words, so top bytes vary too and are blended like the rest.
    for (pixel32 &p : v) p = rng();
    // Every byte value also appears at the extremes.
    v[0] = 0xFFFFFFFF;
    v[1] = 0;
    return v;
}

// Odd pixel counts exercise the tail after the sixteen-byte steps.
TEST(FxCrossfade, MatchesTheDefinitionForEveryAlpha) {
    // 1027 pixels make 256 four-pixel steps with 3 pixels left over. Alphas from -3 to 260 reach
    // past both ends of the byte range, where only the masked definition says what comes out.
    auto a = random_pixels(1027, 1), b = random_pixels(1027, 2);
    for (int32_t alpha = -3; alpha <= 260; alpha++) {
        std::vector<pixel32> out(a.size());
        fx_crossfade(a.data(), b.data(), out.data(), int32_t(a.size()), alpha);
        ASSERT_EQ(out, crossfade_ref(a, b, alpha)) << "alpha " << alpha;
    }
}

TEST(FxCrossfade, EdgeCases) {
    struct Case {
        pixel32 a, b;
        int32_t alpha;
        pixel32 want;
    };
    const Case cases[] = {
        {0x12345678, 0x9ABCDEF0, 0, 0x12345678},    // alpha 0 copies a, top byte too
        {0x12345678, 0x9ABCDEF0, 255, 0x9ABCDEF0},  // alpha 255 copies b
        {0x00FFFFFF, 0x00000000, 128, 0x007F7F7F},  // TA[255] = 127
        {0x00000000, 0x00FFFFFF, 128, 0x00808080},  // TB[255] = 128
        {0x00646464, 0x00646464, 128, 0x00636363},  // 49 + 50: one below the byte
        {0x00FFFFFF, 0x00FFFFFF, 128, 0x00FFFFFF},  // 127 + 128
        {0xFF000000, 0x00000000, 128, 0x7F000000},  // an inverted pixel's top byte survives
        {0x00000000, 0xFF000000, 128, 0x80000000},
    };
    // With a count of 1 no full sixteen-byte step fits, so each case goes through the tail alone.
    for (const Case &k : cases) {
        pixel32 out = 0;
        fx_crossfade(&k.a, &k.b, &out, 1, k.alpha);
        EXPECT_EQ(out, k.want) << std::hex << k.a << " " << k.b << " " << std::dec << k.alpha;
    }
}

TEST(FxWeightedAdd, MatchesTheDefinition) {
    auto a = random_pixels(1031, 3), b = random_pixels(1031, 4);
    // Weights past 255 push single products above a byte, so the per-term clamp is checked as well
    // as the clamp on the sum, over all 169 pairs.
    const int32_t weights[] = {0, 1, 80, 127, 160, 200, 250, 255, 256, 257, 258, 300, 511};
    for (int32_t wa : weights)
        for (int32_t wb : weights) {
            std::vector<pixel32> out(a.size());
            fx_weighted_add(a.data(), b.data(), out.data(), int32_t(a.size()), wa, wb);
            ASSERT_EQ(out, weighted_ref(a, b, wa, wb)) << wa << " " << wb;
        }
}

TEST(FxWeightedAdd, EdgeCases) {
    struct Case {
        pixel32 a, b;
        int32_t wa, wb;
        pixel32 want;
    };
    const Case cases[] = {
        {0x00FFFFFF, 0x00FFFFFF, 256, 200, 0x00FFFFFF},  // 255 + 200 saturates
        {0x00646464, 0x00646464, 255, 255, 0x00C8C8C8},  // 100 + 100
        {0x00C8C8C8, 0x00646464, 255, 255, 0x00FFFFFF},  // 200 + 100
        {0xFF000080, 0x00000000, 255, 0, 0xFF000080},    // 255 leaves an image as it is
        {0x00808080, 0x00FFFFFF, 0, 0, 0x00000000},
    };
    for (const Case &k : cases) {
        pixel32 out = 0;
        fx_weighted_add(&k.a, &k.b, &out, 1, k.wa, k.wb);
        EXPECT_EQ(out, k.want) << std::hex << k.a << " " << k.b;
    }
}

// Each byte is read from both sources before it is written.
TEST(FxBlend, InPlaceOnEitherSource) {
    auto a = random_pixels(300, 5), b = random_pixels(300, 6);
    auto want_c = crossfade_ref(a, b, 77), want_w = weighted_ref(a, b, 250, 90);
    // Each copy serves as a source and as the destination at once, and the result must still equal
    // the definition applied to the untouched inputs.
    auto x = a;
    fx_crossfade(x.data(), b.data(), x.data(), 300, 77);
    EXPECT_EQ(x, want_c);
    auto y = b;
    fx_crossfade(a.data(), y.data(), y.data(), 300, 77);
    EXPECT_EQ(y, want_c);
    auto z = b;
    fx_weighted_add(a.data(), z.data(), z.data(), 300, 250, 90);
    EXPECT_EQ(z, want_w);
}

}  // namespace

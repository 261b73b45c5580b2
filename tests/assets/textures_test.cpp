// The zoom textures, the card pair and the flare, as their effects use them.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/bank.h"

namespace {

constexpr pixel32 card_key = 0x00FF00FF;

double mean_luma(const pixel32 *t, int32_t n) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++)
        sum += 0.2126 * (t[i] >> 16 & 255) + 0.7152 * (t[i] >> 8 & 255) + 0.0722 * (t[i] & 255);
    return sum / n;
}

const pixel32 *const zooms[3] = {demo_tex_zoom_1, demo_tex_zoom_2, demo_tex_zoom_3};
constexpr int32_t texels = DEMO_TEX_SIZE * DEMO_TEX_SIZE;

// The zoom cross-fades one texture into the next: equal mean brightness keeps
// the fade from pumping, and the three must still be different pictures.
TEST(ZoomTextures, ShareTheirMeanBrightnessButDiffer) {
    for (int32_t a = 0; a < 3; a++)
        for (int32_t b = a + 1; b < 3; b++) {
            EXPECT_NEAR(mean_luma(zooms[a], texels), mean_luma(zooms[b], texels), 2.0)
                << a + 1 << " vs " << b + 1;
            double diff = 0;
            for (int32_t i = 0; i < texels; i++)
                for (int32_t s = 0; s < 24; s += 8)
                    diff +=
                        std::abs(int32_t(zooms[a][i] >> s & 255) - int32_t(zooms[b][i] >> s & 255));
            EXPECT_GT(diff / (3.0 * texels), 20.0) << a + 1 << " vs " << b + 1;
        }
}

// The cards turn and show their backs mirrored: each is exactly symmetric
// about its axis, which lies between texels 127 and 128 (u runs 1..255).
TEST(CardTextures, AreMirrorSymmetric) {
    for (const pixel32 *card : {demo_tex_card_1, demo_tex_card_2})
        for (int32_t y = 0; y < DEMO_TEX_SIZE; y++)
            for (int32_t x = 0; x < 128; x++)
                ASSERT_EQ(card[y * 256 + x], card[y * 256 + 255 - x])
                    << (card == demo_tex_card_1 ? 1 : 2) << ": " << x << "," << y;
}

// A tall card shape, the same for both (they alternate mid-turn, and their
// shadows must not jump), keyed by the same colour.
TEST(CardTextures, ShareOnePortraitOutline) {
    EXPECT_EQ(demo_tex_card_1[0], card_key);
    EXPECT_EQ(demo_tex_card_2[0], card_key);
    int32_t width = 0, height = 0;
    for (int32_t i = 0; i < 256; i++) {
        width += demo_tex_card_1[128 * 256 + i] != card_key;
        height += demo_tex_card_1[i * 256 + 128] != card_key;
    }
    EXPECT_GE(width, 128);  // the middle half of the width or more
    EXPECT_LE(width, 200);
    EXPECT_GE(height, 220);
    EXPECT_GT(height, width * 3 / 2);
    for (int32_t i = 0; i < texels; i++)
        ASSERT_EQ(demo_tex_card_1[i] == card_key, demo_tex_card_2[i] == card_key) << "texel " << i;
}

// The flare: round (the same under mirroring and transposing), a white core
// and a halo tinted away from the blue it is added over.
TEST(FlareSprite, IsRoundWithAWhiteCoreAndATintedHalo) {
    auto at = [](int32_t x, int32_t y) { return demo_flare_sprite[y * DEMO_FLARE_SIZE + x]; };
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) {
            ASSERT_EQ(at(x, y), at(31 - x, y)) << x << "," << y;
            ASSERT_EQ(at(x, y), at(x, 31 - y)) << x << "," << y;
            ASSERT_EQ(at(x, y), at(y, x)) << x << "," << y;
        }
    pixel32 core = at(15, 15);
    EXPECT_GE(core >> 16 & 255, 0xF0u);
    EXPECT_GE(core >> 8 & 255, 0xF0u);
    EXPECT_GE(core & 255, 0xE0u);
    pixel32 halo = at(21, 15);
    EXPECT_GT(halo >> 16 & 255, (halo & 255) + 30) << std::hex << halo;
    // Brightness falls steadily from the core outwards.
    for (int32_t x = 16; x < 31; x++) {
        pixel32 p = at(x, 15), q = at(x + 1, 15);
        ASSERT_GE((p >> 16 & 255) + (p >> 8 & 255) + (p & 255),
                  (q >> 16 & 255) + (q >> 8 & 255) + (q & 255))
            << x;
    }
}

}  // namespace

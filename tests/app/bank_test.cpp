// Start-up preprocessing and the overlay's half turn, on the real bank.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/bank.h"

namespace {

// Keeps a copy of an asset and puts it back afterwards: other tests read them.
struct Saved {
    pixel32 *where;
    std::vector<pixel32> copy;
    Saved(pixel32 *p, size_t n) : where(p), copy(p, p + n) {}
    ~Saved() { std::copy(copy.begin(), copy.end(), where); }
};

TEST(DemoPrepareAssets, InvertsTheIntroAndHalvesTheFlare) {
    Saved intro(demo_pic_intro, FRAME_PIXELS), flare(demo_flare_sprite, 1024);
    Saved inv(demo_pic_intro_inv, FRAME_PIXELS);
    demo_pic_intro[0] = 0x00000000;
    demo_pic_intro[1] = 0x00FF8040;
    demo_flare_sprite[0] = 0x00FFFFFF;
    demo_flare_sprite[1] = 0x00010101;
    demo_flare_sprite[2] = 0xFF808081;  // the top byte is cleared
    std::vector<pixel32> flare_before(demo_flare_sprite, demo_flare_sprite + 1024);
    demo_prepare_assets();
    EXPECT_EQ(demo_pic_intro_inv[0], 0xFFFFFFFFu);
    EXPECT_EQ(demo_pic_intro_inv[1], 0xFF007FBFu);
    for (int i = 0; i < FRAME_PIXELS; i++) {
        ASSERT_EQ(demo_pic_intro_inv[i], ~demo_pic_intro[i]) << i;
        ASSERT_EQ(demo_pic_intro_inv[i] >> 24, 0xFFu) << i;  // intro pixels have top byte 0
    }
    EXPECT_EQ(demo_flare_sprite[0], 0x007F7F7Fu);
    EXPECT_EQ(demo_flare_sprite[1], 0u);
    EXPECT_EQ(demo_flare_sprite[2], 0x00404040u);
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(demo_flare_sprite[i], (flare_before[i] >> 1) & 0x007F7F7Fu) << i;
}

TEST(DemoRotateOverlay, TurnsThePictureByHalfATurn) {
    Saved overlay(demo_pic_overlay, FRAME_PIXELS);
    std::vector<pixel32> before(demo_pic_overlay, demo_pic_overlay + FRAME_PIXELS);
    demo_rotate_overlay();
    EXPECT_EQ(demo_pic_overlay[0], before[FRAME_PIXELS - 1]);
    EXPECT_EQ(demo_pic_overlay[FRAME_PIXELS - 1], before[0]);
    for (int y = 0; y < FRAME_H; y++)
        for (int x = 0; x < FRAME_W; x++)
            ASSERT_EQ(demo_pic_overlay[y * FRAME_W + x],
                      before[(FRAME_H - 1 - y) * FRAME_W + (FRAME_W - 1 - x)]);
    demo_rotate_overlay();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), demo_pic_overlay));
}

// Two of the assets are changed in place while the program runs, so the bank
// must be writable memory: look up each block's mapping in /proc/self/maps.
TEST(DemoBank, AssetsLieInWritableMemory) {
    auto writable = [](const void *p) {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        uintptr_t addr = reinterpret_cast<uintptr_t>(p);
        while (std::getline(maps, line)) {
            unsigned long lo, hi;
            char perms[5] = {};
            if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && addr >= lo &&
                addr < hi)
                return perms[1] == 'w';
        }
        return false;
    };
    EXPECT_TRUE(writable(demo_pic_overlay));
    EXPECT_TRUE(writable(demo_pic_overlay + FRAME_PIXELS - 1));
    EXPECT_TRUE(writable(demo_flare_sprite));
    EXPECT_TRUE(writable(demo_pic_intro));
    EXPECT_TRUE(writable(demo_glyph_table));
}

}  // namespace

// The MOD writer of the asset generator, and the music it writes for the
// production: a module that loads whole and runs through every section bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/bank.h"
#include "assets/forge.h"
#include "assets/modfile.h"
#include "tests/sound/pt_fixture.h"

namespace {

using namespace pt_test;

// A one-sample, one-pattern, one-order song that tests start from and then change field by field.
// Its only non-empty cell, at row 1 and channel 1, uses sample 0x1F, period 0x123, effect E and
// parameter 9A, so each nibble ends up in a different place in the file.
forge_mod_song small_song(int32_t channels) {
    forge_mod_song song;
    song.title = "title";
    song.channels = channels;
    forge_mod_sample s;
    s.name = "one";
    s.data = {1, -2, 3};  // odd: padded to 4
    s.finetune = 0xF;
    s.volume = 33;
    s.loop_start = 0;
    s.loop_length = 4;
    song.samples = {s};
    song.patterns = {forge_mod_blank_pattern(channels)};
    forge_mod_cell &c = forge_mod_at(song.patterns[0], channels, 1, 1);
    // Packed as 0x11 0x23 0xFE 0x9A: the sample's high nibble joins the period's top nibble, and
    // its low nibble joins the effect.
    c = {0x1F, 0x123, 0xE, 0x9A};
    song.orders = {0};
    return song;
}

TEST(PtModWriter, WritesTheFileLayout) {
    std::string error;
    std::vector<uint8_t> b = forge_mod_write(small_song(4), &error);
    // 1084 header bytes, one pattern of 64 rows * 4 channels * 4 bytes = 1024, and 3 sample bytes
    // padded to 4.
    ASSERT_EQ(b.size(), 1084u + 1024u + 4u) << error;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 5), "title");
    EXPECT_EQ(b[5], 0);
    // Sample headers start at byte 20 and take 30 bytes each. Lengths and loop fields are
    // big-endian counts of two-byte words: 4 bytes is 2 words.
    const uint8_t *h = &b[20];
    EXPECT_EQ(std::string(h, h + 3), "one");
    EXPECT_EQ(h[22] << 8 | h[23], 2);  // words
    EXPECT_EQ(h[24], 0xF);
    EXPECT_EQ(h[25], 33);
    EXPECT_EQ(h[26] << 8 | h[27], 0);
    EXPECT_EQ(h[28] << 8 | h[29], 2);
    const uint8_t *empty = &b[20 + 30];  // sample 2: nothing, the customary one-word loop
    EXPECT_EQ(empty[22] << 8 | empty[23], 0);
    EXPECT_EQ(empty[28] << 8 | empty[29], 1);
    // Byte 950 is the song length (one order) and 951 the restart position.
    EXPECT_EQ(b[950], 1);
    EXPECT_EQ(b[951], 0);
    EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
    // Each row of four channels takes 16 bytes, so row 1, channel 1 starts 16 + 4 bytes into the
    // pattern data.
    const uint8_t *cell = &b[1084 + 16 + 4];  // row 1, channel 1
    EXPECT_EQ(cell[0], 0x11);
    EXPECT_EQ(cell[1], 0x23);
    EXPECT_EQ(cell[2], 0xFE);
    EXPECT_EQ(cell[3], 0x9A);
    // The sample data follows the only pattern: 1, -2 stored as 0xFE, 3, then the padding byte 0.
    EXPECT_EQ(b[1084 + 1024], 1);
    EXPECT_EQ(b[1084 + 1025], 0xFE);
    EXPECT_EQ(b[1084 + 1026], 3);
    EXPECT_EQ(b[1084 + 1027], 0);
}

TEST(PtModWriter, SignatureFollowsTheChannelCount) {
    // Four channels give M.K. Other counts below 10 give nCHN, and 10 or more give nnCH.
    const std::pair<int32_t, const char *> cases[] = {{2, "2CHN"},  {4, "M.K."},  {6, "6CHN"},
                                                      {8, "8CHN"},  {10, "10CH"}, {16, "16CH"},
                                                      {32, "32CH"}};
    for (auto [channels, signature] : cases) {
        std::vector<uint8_t> b = forge_mod_write(small_song(channels), nullptr);
        // Each pattern takes 64 rows * channels * 4 bytes, e.g. 10 channels give 2560.
        ASSERT_EQ(b.size(), 1084u + size_t(channels) * 256u + 4u) << channels;
        EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), signature);
    }
}

TEST(PtModWriter, RefusesWhatAFileCannotHold) {
    struct Case {
        const char *name;
        void (*spoil)(forge_mod_song &);
    };
    const Case cases[] = {
        {"odd channel count", [](forge_mod_song &s) { s.channels = 5; }},
        {"33 channels", [](forge_mod_song &s) { s.channels = 34; }},
        {"no orders", [](forge_mod_song &s) { s.orders.clear(); }},
        {"a missing pattern", [](forge_mod_song &s) { s.orders = {0, 1}; }},
        {"an extra pattern", [](forge_mod_song &s) { s.patterns.push_back(s.patterns[0]); }},
        {"restart beyond the song", [](forge_mod_song &s) { s.restart = 1; }},
        {"loop beyond the sample", [](forge_mod_song &s) { s.samples[0].loop_length = 6; }},
        {"odd loop start", [](forge_mod_song &s) { s.samples[0].loop_start = 1; }},
        {"sample 32 in a cell", [](forge_mod_song &s) { s.patterns[0].cells[0].sample = 32; }},
        {"32 samples", [](forge_mod_song &s) { s.samples.resize(32); }},
        {"volume 65", [](forge_mod_song &s) { s.samples[0].volume = 65; }},
    };
    // Each case starts from a fresh valid song and spoils one field. The writer must then return
    // no bytes and fill in the error.
    for (const Case &c : cases) {
        forge_mod_song song = small_song(4);
        c.spoil(song);
        std::string error;
        EXPECT_TRUE(forge_mod_write(song, &error).empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(PtModWriter, NotePeriodsAreTheClassicTable) {
    // Notes 0 to 83 map to the finetune-0 row of the table; any note outside that range gives
    // period 0.
    for (int32_t n = 0; n < 84; n++) EXPECT_EQ(forge_mod_period(n), pt_period_table[0][n]) << n;
    EXPECT_EQ(forge_mod_period(-1), 0);
    EXPECT_EQ(forge_mod_period(84), 0);
}

using PtDemoModule = PlayerFixture;

// The bank holds exactly what the generator writes, with zero bytes after it,
// more than the loader's slack.
TEST_F(PtDemoModule, TheBankHoldsTheGeneratedModule) {
    // The generated bytes must equal the bank byte for byte.
    std::vector<uint8_t> made = forge_make_module();
    ASSERT_EQ(made.size(), size_t(demo_module_size));
    EXPECT_EQ(std::memcmp(made.data(), demo_module, made.size()), 0);
    EXPECT_EQ(std::string(demo_module + 1080, demo_module + 1084), "10CH");
    // The 16 bytes read past demo_module_size must all be zero.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(demo_module[demo_module_size + i], 0) << i;
}

// Loaded from a copy of its own length followed by the loader's slack, every
// sample goes to the mixer exactly as its header says, the last one too.
TEST_F(PtDemoModule, LoadsWithTenChannelsAndEverySampleWhole) {
    ASSERT_TRUE(load(std::vector<uint8_t>(demo_module, demo_module + demo_module_size)));
    EXPECT_EQ(pt_module.channels, 10u);
    int32_t with_data = 0;
    // Slots 1 to PT_SAMPLES are counted; a zero length means no data, and each sample with data
    // must give exactly one upload.
    for (int32_t s = 1; s <= PT_SAMPLES; s++) with_data += pt_module.samples[s].length != 0;
    ASSERT_EQ(int32_t(uploads.size()), with_data);
    EXPECT_GE(with_data, 4);
    for (const upload &u : uploads) {
        const pt_sample_info &info = pt_module.samples[u.slot];
        EXPECT_EQ(u.length, info.length) << u.slot;
        EXPECT_EQ(u.loop_start, info.loop_start) << u.slot;
        EXPECT_EQ(u.loop_end, info.loop_start + info.loop_length) << u.slot;
        // A loop length of 2 or less counts as no loop.
        EXPECT_EQ(u.looped, info.loop_length > 2 ? 1 : 0) << u.slot;
        if (u.looped) {
            EXPECT_LT(u.loop_end, u.length) << "loops end inside their sample";
        }
    }
}

// The scene script's bounds, passed in order; the song stops at 2357 and
// stays there, in under four minutes of ticks at 50 per second.
TEST_F(PtDemoModule, RunsThroughEverySectionBoundAndStopsAt2357) {
    ASSERT_TRUE(load(std::vector<uint8_t>(demo_module, demo_module + demo_module_size)));
    // Positions are compared with > so that each bound counts as passed once the position has gone
    // beyond it.
    const uint32_t bounds[] = {199, 599, 999, 1499, 1899, 2299, 2348, 2356};
    size_t next = 0;
    uint32_t last = 0;
    int32_t ticks = 0, section_start = 0;
    std::vector<int32_t> section_ticks;
    // The loop stops at 2357, or after 50 * 300 ticks if it is never reached.
    for (; ticks < 50 * 300 && pt_music_position() != 2357u; ticks++) {
        pt_tick();
        pt_update_ages();
        uint32_t p = pt_music_position();
        ASSERT_GE(p, last) << "tick " << ticks;  // never goes back
        last = p;
        // while, not if: one tick may pass several bounds, each then recording a section of 0
        // ticks, which the check below rejects.
        while (next < std::size(bounds) && p > bounds[next]) {
            section_ticks.push_back(ticks - section_start);
            section_start = ticks;
            next++;
        }
    }
    EXPECT_EQ(pt_music_position(), 2357u);
    EXPECT_EQ(next, std::size(bounds));
    // 50 ticks per second for 240 seconds is 12000 ticks.
    EXPECT_LE(ticks, 50 * 240);
    for (size_t i = 0; i < section_ticks.size(); i++) EXPECT_GT(section_ticks[i], 0) << "section " << i;
    // 100 more ticks must leave the song where it stopped.
    for (int32_t t = 0; t < 100; t++) pt_tick();
    EXPECT_EQ(pt_music_position(), 2357u);
}

}  // namespace

// The module loader: the header, the signature table, the cell conversion,
// the samples handed to the mixer, the period table and the waveforms, and
// images that claim more than they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sound/pt_fixture.h"

namespace {

using namespace pt_test;

// A bare image: header of 31 empty samples, song length 1, orders all 0, the
// signature, then `patterns` patterns of `channels` channels, all zero.
std::vector<uint8_t> bare_image(const char *signature, int32_t channels, int32_t patterns = 1) {
    std::vector<uint8_t> img(PT_PATTERNS_AT + size_t(patterns) * size_t(channels) * 256, 0);
    img[PT_SONG_LENGTH_AT] = 1;
    std::memcpy(&img[PT_SIGNATURE_AT], signature, 4);
    return img;
}

void set_sample_header(std::vector<uint8_t> &img, int32_t s, uint32_t words, uint8_t finetune,
                       uint8_t volume, uint32_t loop_start_words, uint32_t loop_words) {
    uint8_t *h = &img[20 + 30 * size_t(s - 1)];
    h[22] = uint8_t(words >> 8);
    h[23] = uint8_t(words);
    h[24] = finetune;
    h[25] = volume;
    h[26] = uint8_t(loop_start_words >> 8);
    h[27] = uint8_t(loop_start_words);
    h[28] = uint8_t(loop_words >> 8);
    h[29] = uint8_t(loop_words);
}

using PtLoader = PlayerFixture;

TEST_F(PtLoader, SignaturesGiveTheirChannelCounts) {
    struct Case {
        const char *signature;
        uint32_t channels;  // 0: refused
    };
    const Case cases[] = {
        {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},
        {"OCTA", 8},  {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14},
        {"16CH", 16}, {"18CH", 18}, {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26},
        {"28CH", 28}, {"30CH", 30}, {"32CH", 32}, {"STOP", 0},  {"M.K ", 0},  {"m.k.", 0},
        {"3CHN", 0},  {"\0\0\0\0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.signature, 4));
        pt_module.error = nullptr;
        std::vector<uint8_t> img = bare_image(c.signature, c.channels ? int32_t(c.channels) : 4);
        set_sample_header(img, 1, 2, 0, 64, 0, 1);
        img.resize(img.size() + 8);
        uploads.clear();
        calls.clear();
        EXPECT_EQ(load_with_slack(img), c.channels ? 1 : 0);
        EXPECT_EQ(pt_module.channels, c.channels);
        if (c.channels) {
            EXPECT_EQ(calls_for(-1), "C" + std::to_string(c.channels));
            EXPECT_EQ(uploads.size(), 1u);
            EXPECT_EQ(pt_module.error, nullptr);
        } else {
            EXPECT_STREQ(pt_module.error, "pt_takemod error: unknown module type!");
            EXPECT_TRUE(uploads.empty());
            EXPECT_TRUE(calls.empty());
            // Nothing converted: the pattern bytes are as they were.
            EXPECT_EQ(img[PT_PATTERNS_AT + 1], 0);
        }
    }
}

TEST_F(PtLoader, FailedLoadLeavesPositionZeroAndNothingToPlay) {
    std::vector<uint8_t> img = bare_image("XXXX", 4);
    EXPECT_EQ(load_with_slack(img), 0);
    EXPECT_EQ(pt_music_position(), 0u);
    EXPECT_EQ(pt_module.channels, 0u);
    calls.clear();
    for (int32_t t = 0; t < 20; t++) pt_tick();
    EXPECT_TRUE(calls.empty());
}

TEST_F(PtLoader, ImageShorterThanAHeaderIsRefused) {
    for (uint32_t length : {0u, 1u, 1083u}) {
        std::vector<uint8_t> img = bare_image("M.K.", 4);
        img.resize(length);
        pt_module.error = nullptr;
        EXPECT_EQ(pt_load_module(img.data(), length), 0) << length;
        EXPECT_NE(pt_module.error, nullptr);
        EXPECT_EQ(pt_module.channels, 0u);
    }
}

TEST_F(PtLoader, HeaderValuesAreStoredAsTheyAreMeant) {
    std::vector<uint8_t> img = bare_image("M.K.", 4);
    set_sample_header(img, 1, 10, 0x1F, 65, 2, 1);  // 20 bytes, finetune -1, volume over 64, no loop
    set_sample_header(img, 2, 10, 0x07, 64, 1, 2);  // loop of 4 bytes from byte 2
    set_sample_header(img, 31, 3, 0x08, 0, 0, 3);   // loop 0..6
    img[951] = 127;
    img.resize(img.size() + 20 + 20 + 6 + 2);
    ASSERT_EQ(load_with_slack(img), 1);
    EXPECT_EQ(pt_module.samples[1].length, 20u);
    EXPECT_EQ(pt_module.samples[1].finetune, 15);
    EXPECT_EQ(pt_module.samples[1].volume, 64);
    EXPECT_EQ(pt_module.samples[2].loop_start, 2u);
    EXPECT_EQ(pt_module.samples[2].loop_length, 4u);
    EXPECT_EQ(pt_module.restart, 0);
    EXPECT_EQ(pt_module.song_length, 1);
    EXPECT_STREQ(pt_module.signature, "M.K.");
    ASSERT_EQ(uploads.size(), 3u);
    const uint8_t *data = img.data() + PT_PATTERNS_AT + 1024;
    struct Want {
        int32_t slot;
        const uint8_t *data;
        uint32_t length, loop_start, loop_end;
        int32_t looped;
    };
    const Want want[] = {{1, data, 20, 4, 6, 0}, {2, data + 20, 20, 2, 6, 1}, {31, data + 40, 6, 0, 6, 1}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(uploads[i].slot, want[i].slot);
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(uploads[i].data), want[i].data);
        EXPECT_EQ(uploads[i].length, want[i].length);
        EXPECT_EQ(uploads[i].loop_start, want[i].loop_start);
        EXPECT_EQ(uploads[i].loop_end, want[i].loop_end);
        EXPECT_EQ(uploads[i].looped, want[i].looped);
    }

    img[951] = 126;
    std::vector<uint8_t> again = bare_image("M.K.", 4);
    again[951] = 126;
    ASSERT_EQ(load_with_slack(again), 1);
    EXPECT_EQ(pt_module.restart, 126);
}

TEST_F(PtLoader, CellsAreConvertedInPlace) {
    struct Case {
        uint8_t b0, b1, b2, b3;
        uint8_t sample, note, effect;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x5C, 0x20, 5, 84, 0xC},  // period 0 with sample 5: no note
        {0x01, 0xAE, 0x00, 0x00, 0, 36, 0},    // 430 lies between 453 and 428: the higher note
        {0x01, 0xAC, 0x10, 0x00, 1, 36, 0},    // 428
        {0x0D, 0xAC, 0x00, 0x00, 0, 0, 0},     // 3500, above the table: note 0
        {0x00, 0x1C, 0x00, 0x00, 0, 83, 0},    // 28
        {0x00, 0x1B, 0x00, 0x00, 0, 84, 0},    // 27: below the table
        {0x10, 0x71, 0x2F, 0x77, 18, 59, 0xF},  // sample 0x12, period 113
        {0xF0, 0x00, 0xF0, 0x00, 255, 84, 0},  // sample numbers go up to 255
    };
    std::vector<uint8_t> img = bare_image("M.K.", 4);
    for (size_t i = 0; i < std::size(cases); i++) {
        uint8_t *c = &img[PT_PATTERNS_AT + 4 * i];
        c[0] = cases[i].b0;
        c[1] = cases[i].b1;
        c[2] = cases[i].b2;
        c[3] = cases[i].b3;
    }
    ASSERT_EQ(load_with_slack(img), 1);
    for (size_t i = 0; i < std::size(cases); i++) {
        const uint8_t *c = &img[PT_PATTERNS_AT + 4 * i];
        EXPECT_EQ(c[0], cases[i].sample) << i;
        EXPECT_EQ(c[1], cases[i].note) << i;
        EXPECT_EQ(c[2], cases[i].effect) << i;
        EXPECT_EQ(c[3], cases[i].b3) << i;
    }
    // Every other cell of the pattern was empty.
    EXPECT_EQ(img[PT_PATTERNS_AT + 4 * 64 * 4 - 3], PT_NO_NOTE);
}

// The pattern count comes from all 128 order entries: a pattern named only
// after the song's end is converted too, and the samples follow it.
TEST_F(PtLoader, PatternsPastTheSongLengthAreLoadedToo) {
    std::vector<uint8_t> img = bare_image("M.K.", 4, 3);
    img[952 + 5] = 2;  // song length 1: entry 5 is never played
    set_sample_header(img, 1, 4, 0, 64, 0, 1);
    img.resize(img.size() + 8 + 2);
    ASSERT_EQ(load_with_slack(img), 1);
    EXPECT_EQ(pt_module.highest_pattern, 2);
    EXPECT_EQ(pt_module.patterns[2], img.data() + PT_PATTERNS_AT + 2 * 1024);
    EXPECT_EQ(img[PT_PATTERNS_AT + 2 * 1024 + 1], PT_NO_NOTE);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(uploads[0].data), img.data() + PT_PATTERNS_AT + 3 * 1024);
}

// Order entries above 127 name no pattern: they count for nothing and play
// pattern 0. A song length above 128 plays the 128 entries there are.
TEST_F(PtLoader, OrderEntriesAbove127AndLongSongsAreBounded) {
    std::vector<uint8_t> img = bare_image("M.K.", 4, 2);
    img[PT_SONG_LENGTH_AT] = 200;
    img[952] = 1;
    img[953] = 200;
    img[954] = 128;
    img[955] = 255;
    ASSERT_EQ(load_with_slack(img), 1);
    EXPECT_EQ(pt_module.highest_pattern, 1);
    EXPECT_EQ(pt_module.orders[0], 1);
    EXPECT_EQ(pt_module.orders[1], 0);
    EXPECT_EQ(pt_module.orders[2], 0);
    EXPECT_EQ(pt_module.orders[3], 0);
    EXPECT_EQ(pt_module.song_length, 128);

    // 127 is a pattern number: the highest there can be.
    img = bare_image("M.K.", 4, 2);
    img[953] = 127;
    ASSERT_EQ(load_with_slack(img), 1);
    EXPECT_EQ(pt_module.orders[1], 127);
    EXPECT_EQ(pt_module.highest_pattern, 127);
}

// An image that ends inside its patterns: the patterns that are not all there
// play as empty patterns; nothing is read past the image.
TEST_F(PtLoader, PatternsPastTheImageEndPlayEmpty) {
    std::vector<uint8_t> img = bare_image("M.K.", 4, 2);
    img[953] = 1;
    img[PT_SONG_LENGTH_AT] = 2;
    img.resize(PT_PATTERNS_AT + 1024 + 500);  // pattern 1 only half there
    img[PT_PATTERNS_AT + 1024] = 0x11;        // a cell that would strike sample 17
    img[PT_PATTERNS_AT + 1024 + 1] = 0xAC;
    set_sample_header(img, 1, 100, 0, 64, 0, 1);
    ASSERT_EQ(load_with_slack(img), 1);
    const uint8_t *p1 = pt_module.patterns[1];
    EXPECT_TRUE(p1 < img.data() || p1 >= img.data() + img.size());
    EXPECT_EQ(img[PT_PATTERNS_AT + 1024 + 1], 0xAC);  // not converted
    EXPECT_TRUE(uploads.empty());                     // the sample data is not there either
    for (int32_t t = 0; t < 64 * 6 + 6; t++) pt_tick();
    EXPECT_EQ(pt_state.order.load(), 1);
    for (int32_t c = 0; c < 4; c++) EXPECT_EQ(pt_state.channels[c].sample.load(), 0);
}

// Samples and loops go to the mixer as the header gives them and are cut only
// where the image ends. The image ends right after the sample data in every
// case; the loader's slack follows it.
TEST_F(PtLoader, SamplesAndLoopsAreCutOnlyWhereTheImageEnds) {
    struct Case {
        const char *name;
        uint32_t words, loop_start_words, loop_words;
        size_t data_bytes;  // bytes of sample data in the image
        uint32_t length, loop_start, loop_end;
        int32_t looped;  // -1: nothing uploaded
    };
    const Case cases[] = {
        {"one-shot ending with the image", 50, 0, 1, 100, 100, 0, 2, 0},
        {"loop to the sample's end, ending with the image", 50, 10, 40, 100, 100, 20, 100, 1},
        {"loop inside the sample", 50, 10, 20, 100, 100, 20, 60, 1},
        {"half the data", 50, 0, 1, 50, 50, 0, 2, 0},
        {"loop past the sample, inside the image", 50, 10, 100, 300, 100, 20, 220, 1},
        {"loop past the image", 50, 10, 100, 150, 100, 20, 150, 1},
        {"loop restarting at the image's last byte", 50, 49, 2, 100, 100, 98, 100, 1},
        {"loop starting at the image's end", 50, 50, 2, 100, 100, 100, 104, 0},
        {"one byte of data", 50, 0, 1, 1, 1, 0, 2, 0},
        {"no data", 50, 0, 1, 0, 0, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> img = bare_image("M.K.", 4);
        set_sample_header(img, 1, c.words, 0, 64, c.loop_start_words, c.loop_words);
        img.resize(img.size() + c.data_bytes);
        uploads.clear();
        ASSERT_EQ(load_with_slack(img), 1);
        if (c.looped < 0) {
            EXPECT_TRUE(uploads.empty());
            continue;
        }
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].length, c.length);
        EXPECT_EQ(uploads[0].loop_start, c.loop_start);
        EXPECT_EQ(uploads[0].loop_end, c.loop_end);
        EXPECT_EQ(uploads[0].looped, c.looped);
    }
}

// The last sample of a complete module ends with the file. Played at one
// sample step per output sample (period 428 at 8287 Hz), every one of its
// bytes is heard, and a loop to its end repeats every 32 samples: 33..64,
// where 64 is the byte after the sample, the zero slack.
TEST_F(PtLoader, TheLastSampleOfACompleteModulePlaysWhole) {
    struct Case {
        const char *name;
        uint32_t loop_start, loop_length;
    };
    for (const Case &c : {Case{"one-shot", 0, 0}, Case{"32-byte loop to its end", 32, 32}}) {
        SCOPED_TRACE(c.name);
        forge_mod_sample last;
        last.name = "last";
        for (int32_t i = 0; i < 64; i++) last.data.push_back(int8_t(i + 1));  // byte i holds i + 1
        last.loop_start = c.loop_start;
        last.loop_length = c.loop_length;
        song_plan song;
        song.samples = {last};
        song.rows = {{{36, 1}}};
        std::vector<uint8_t> bytes = make_module(song);
        ASSERT_EQ(bytes.size(), PT_PATTERNS_AT + 1024 + 64);
        mix_init(8287);
        mix_set_master_volume(63);  // volume 64: each byte is heard times 127
        ASSERT_TRUE(load(bytes));
        tick();
        std::vector<uint8_t> raw(2 * 160);
        mix_render(raw.data(), 160, 1);
        std::vector<int32_t> heard;
        for (size_t k = 0; k < 160; k++) heard.push_back(int16_t(uint16_t(raw[2 * k] | raw[2 * k + 1] << 8)) / 127);
        std::vector<int32_t> expected;
        for (int32_t i = 1; i <= 63; i++) expected.push_back(i + 1);  // positions 1..63
        if (c.loop_length == 0) {
            expected.resize(160, 0);  // then it has finished
        } else {
            expected.push_back(0);  // position 64
            while (expected.size() < 160) {
                for (int32_t i = 33; i <= 63; i++) expected.push_back(i + 1);
                expected.push_back(0);
            }
            expected.resize(160);
        }
        EXPECT_EQ(heard, expected);
    }
}

// Whatever the header says, every byte the mixer can read of an uploaded
// sample -- up to its length, or through its loop's end or restart point,
// plus the interpolation's next byte -- lies inside the image or its slack.
TEST_F(PtLoader, EveryUploadedSampleStaysInsideTheImageAndItsSlack) {
    for (uint32_t seed = 1; seed <= 300; seed++) {
        std::srand(seed);
        std::vector<uint8_t> img = bare_image("M.K.", 4);
        for (int32_t s = 1; s <= 31; s++)
            set_sample_header(img, s, uint32_t(std::rand() % 700), 0, 64, uint32_t(std::rand() % 400),
                              uint32_t(std::rand() % 400));
        img.resize(img.size() + size_t(std::rand() % 20000));
        const size_t length = img.size();
        uploads.clear();
        ASSERT_EQ(load_with_slack(img), 1);
        for (const upload &u : uploads) {
            const uint8_t *d = reinterpret_cast<const uint8_t *>(u.data);
            uint64_t last = u.length - 1;
            if (u.looped) last = std::max<uint64_t>({last, u.loop_end, uint64_t(u.loop_start) + 1});
            ASSERT_GE(d, img.data());
            ASSERT_LE(d + last + 1, img.data() + length + PT_IMAGE_SLACK - 1)
                << "seed " << seed << " slot " << u.slot;
        }
    }
}

TEST_F(PtLoader, ResetPutsThePlayerBeforeItsFirstRow) {
    song_plan song;
    song.rows = {{{36, 1, 0xE, 0x31}}};
    ASSERT_TRUE(load(make_module(song)));
    for (int32_t t = 0; t < 3; t++) tick();
    pt_state.channels[0].panning = 99;
    pt_state.vibrato_wave = pt_waveforms[2];
    pt_reset();
    const pt_player &st = pt_state;
    EXPECT_EQ(st.order.load(), -1);
    EXPECT_EQ(st.row.load(), 63);
    EXPECT_EQ(st.tick.load(), 5);
    EXPECT_EQ(st.speed, 6u);
    EXPECT_EQ(st.tempo, 125);
    EXPECT_EQ(st.break_row, 0);
    EXPECT_EQ(st.pattern, 0);
    EXPECT_EQ(st.vibrato_wave, pt_waveforms[0]);
    EXPECT_EQ(st.tremolo_wave, pt_waveforms[0]);
    const pt_channel &ch = st.channels[0];
    EXPECT_EQ(ch.sample.load(), 0);
    EXPECT_EQ(ch.period, 0);
    EXPECT_EQ(ch.volume, 0);
    EXPECT_EQ(ch.note, 0);
    EXPECT_EQ(ch.target, 0);
    EXPECT_EQ(ch.panning, 99);   // not reset
    EXPECT_EQ(ch.glissando, 1);  // not reset
}

TEST(PtWaveforms, SineRampSquareAndRandom) {
    const int16_t quarter[] = {0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253, 255};
    for (int32_t i = 0; i <= 16; i++) {
        EXPECT_EQ(pt_waveforms[0][i], quarter[i]) << i;
        EXPECT_EQ(pt_waveforms[0][32 - i], i == 0 ? 0 : quarter[i]) << i;
        EXPECT_EQ(pt_waveforms[0][32 + i], -quarter[i]) << i;
    }
    for (int32_t i = 0; i < 64; i++) EXPECT_EQ(pt_waveforms[2][i], i < 16 ? 0 : i < 32 ? 255 : i < 48 ? 0 : -256);
    // Unseeded rand() is the sequence of seed 1.
    std::srand(1);
    pt_reset();
    std::srand(1);
    for (int32_t i = 0; i < 64; i++) {
        int32_t r = std::rand();
        EXPECT_EQ(pt_waveforms[3][i], r % 511 - 256) << i;
        EXPECT_EQ(pt_waveforms[1][i], 255 - 8 * i) << i;
    }
}

TEST(PtPeriodTable, Row0IsTheClassicTable) {
    const uint16_t octave2[12] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453};
    const uint16_t octave4[12] = {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    for (int32_t k = 0; k < 12; k++) {
        EXPECT_EQ(pt_period_table[0][24 + k], octave2[k]);
        EXPECT_EQ(pt_period_table[0][48 + k], octave4[k]);
        EXPECT_EQ(pt_period_table[0][k], 4 * octave2[k]);
        EXPECT_EQ(pt_period_table[0][72 + k], octave4[k] / 4);
    }
    EXPECT_EQ(pt_period_table[0][36], 428);
    EXPECT_EQ(pt_period_table[0][47], 226);
    EXPECT_EQ(pt_period_table[0][84], 28);
}

TEST(PtPeriodTable, EveryRowHasItsFirstAndLastEntries) {
    const uint16_t first[16] = {3424, 3400, 3376, 3352, 3328, 3304, 3280, 3256,
                                3628, 3600, 3576, 3548, 3524, 3500, 3472, 3448};
    const uint16_t last[16] = {28, 28, 28, 27, 27, 27, 27, 27, 30, 30, 29, 29, 29, 29, 28, 28};
    for (int32_t f = 0; f < 16; f++) {
        EXPECT_EQ(pt_period_table[f][0], first[f]) << f;
        EXPECT_EQ(pt_period_table[f][83], last[f]) << f;
        EXPECT_EQ(pt_period_table[f][84], last[f]) << f;
    }
}

// Each row is row 0 retuned by its finetune: every entry near row 0 times
// 2^(-f/96), every row falling note by note, and the low octaves exact
// multiples of octave 2.
TEST(PtPeriodTable, RowsAreRow0Retuned) {
    for (int32_t f = 1; f < 16; f++) {
        const int32_t signed_f = f < 8 ? f : f - 16;
        const double tune = std::pow(2.0, -signed_f / 96.0);
        for (int32_t n = 0; n < 84; n++) {
            EXPECT_NEAR(pt_period_table[f][n], pt_period_table[0][n] * tune, 2.01) << f << " " << n;
            EXPECT_GE(pt_period_table[f][n], pt_period_table[f][n + 1]) << f << " " << n;
        }
        for (int32_t k = 0; k < 12; k++) {
            EXPECT_EQ(pt_period_table[f][k], 4 * pt_period_table[f][24 + k]);
            EXPECT_EQ(pt_period_table[f][12 + k], 2 * pt_period_table[f][24 + k]);
            EXPECT_EQ(pt_period_table[f][24 + k], std::lround(pt_period_table[0][24 + k] * tune));
        }
    }
}

}  // namespace

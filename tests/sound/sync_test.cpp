// The values the scene script follows: before the music has started, then
// music_position, instrument_age and the trigger query while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <thread>

#include "sound/pt.h"
#include "tests/sound/pt_fixture.h"

namespace {

TEST(SndInstrumentAge, EveryInstrumentStartsAsStruckLongAgo) {
    for (int32_t i = 0; i < PT_INSTRUMENTS; i++)
        EXPECT_EQ(instrument_age[i].load(std::memory_order_relaxed), 999999) << i;
}

}  // namespace

namespace {

using namespace pt_test;
using PtSync = PlayerFixture;

void set_all_ages(int32_t v) {
    for (std::atomic<int32_t> &a : instrument_age) a.store(v, std::memory_order_relaxed);
}
int32_t age(int32_t i) { return instrument_age[i].load(std::memory_order_relaxed); }

TEST_F(PtSync, PositionBeforeTheFirstTickReadsMinus37) {
    song_plan song;
    ASSERT_TRUE(load(make_module(song)));
    EXPECT_EQ(pt_music_position(), 4294967259u);
    tick();
    EXPECT_EQ(pt_music_position(), 0u);
}

TEST_F(PtSync, PositionIsOrderTimes100PlusRow) {
    song_plan song;
    song.rows = {{{-1, 0, 0xB, 23}, {-1, 0, 0xD, 0x57}}};
    song.more_patterns.resize(1);
    song.orders.assign(24, 1);
    song.orders[0] = 0;
    ASSERT_TRUE(load(make_module(song)));
    tick();
    EXPECT_EQ(pt_music_position(), 2263u);  // order 22, row 63 until the row changes
    for (int32_t t = 0; t < 6; t++) tick();
    EXPECT_EQ(pt_music_position(), 2357u);
    for (int32_t t = 0; t < 6; t++) tick();
    EXPECT_EQ(pt_music_position(), 2358u);
}

struct age_case {
    const char *name;
    std::vector<cell> row0;  // channels 0.. of row 0
    std::vector<int32_t> struck;  // instruments that read 0 after the row's first tick
};

const std::vector<age_case> age_cases = {
    {"a note strikes its instrument", {{36, 1}}, {1}},
    {"a sample without a note strikes nothing", {{-1, 1}}, {}},
    {"a note with 3 glides, strikes nothing", {{36, 1, 0x3, 0x01}}, {}},
    {"a note with 5 glides, strikes nothing", {{36, 1, 0x5, 0x01}}, {}},
    {"a note with 1 strikes", {{36, 1, 0x1, 0x01}}, {1}},
    {"a note without a sample strikes counter 0", {{36, 0}}, {0}},
    {"a delayed note counts at the row's first tick", {{36, 2, 0xE, 0xD3}}, {2}},
    {"two channels, one instrument", {{36, 2}, {40, 2}}, {2}},
    {"two channels, two instruments", {{36, 2}, {40, 3}}, {2, 3}},
};

// Shown by name in test listings.
void PrintTo(const age_case &c, std::ostream *os) { *os << c.name; }

class PtSyncAges : public PlayerFixture, public ::testing::WithParamInterface<age_case> {};

TEST_P(PtSyncAges, StrikesExactlyThese) {
    const age_case &c = GetParam();
    song_plan song;
    song.rows = {c.row0};
    ASSERT_TRUE(load(make_module(song)));
    set_all_ages(1000);
    tick();
    for (int32_t i = 0; i < PT_INSTRUMENTS; i++) {
        bool struck = std::find(c.struck.begin(), c.struck.end(), i) != c.struck.end();
        EXPECT_EQ(age(i), struck ? 0 : 1001) << i;
    }
    for (int32_t t = 0; t < 3; t++) tick();
    for (int32_t i : c.struck) EXPECT_EQ(age(i), 3) << i;
}

INSTANTIATE_TEST_SUITE_P(PtCells, PtSyncAges, ::testing::ValuesIn(age_cases),
                         [](const ::testing::TestParamInfo<age_case> &param_info) { return test_name(param_info.param.name); });

// Pattern delay repeats the row start, and speed 0 repeats it on every tick:
// the row's instruments stay at 0 while it is held.
TEST_F(PtSync, HeldAndFrozenRowsKeepTheirInstrumentsAt0) {
    song_plan song;
    song.rows = {{{36, 1, 0xE, 0xE1}}, {{36, 2, 0xF, 0x00}}};
    ASSERT_TRUE(load(make_module(song)));
    std::vector<int32_t> ages1;
    for (int32_t t = 0; t < 12; t++) {
        tick();
        ages1.push_back(age(1));
    }
    EXPECT_EQ(ages1, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));
    for (int32_t t = 0; t < 5; t++) {
        tick();
        EXPECT_EQ(age(2), 0);
    }
    EXPECT_EQ(age(1), 10);
}

// A number above 31 in a cell names no instrument: no counter moves for it,
// and the player keeps the channel's sample. 32 is the first such number.
TEST_F(PtSync, SampleNumbersAbove31StrikeNothingAndChangeNoSample) {
    for (uint8_t number : {32, 33, 255}) {
        SCOPED_TRACE(int(number));
        song_plan song;
        song.rows = {{{36, 1}}, {{38, 0}}};
        std::vector<uint8_t> bytes = make_module(song);
        // Row 1, channel 0: the high nibble of the number in byte 0, the low in byte 2.
        uint8_t *c = &bytes[PT_PATTERNS_AT + 16];
        c[0] = uint8_t((number & 0xF0) | (c[0] & 0x0F));
        c[2] = uint8_t((number & 0x0F) << 4 | (c[2] & 0x0F));
        ASSERT_TRUE(load(bytes));
        for (int32_t t = 0; t < 6; t++) tick();
        set_all_ages(1000);
        EXPECT_EQ(tick(), "P381 O0");
        for (int32_t i = 0; i < PT_INSTRUMENTS; i++) EXPECT_EQ(age(i), 1001) << i;
        EXPECT_EQ(pt_state.channels[0].sample.load(), 1);
    }
}

pt_trigger any() { return {0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 1, 0, -1, 0, -1}; }

TEST_F(PtSync, TriggersMatchTheCurrentRow) {
    song_plan song;
    song.rows.resize(64);
    song.rows[0] = {{36, 3, 0xA, 0x21}, {}, {40, 2, 0xC, 0x30}};
    ASSERT_TRUE(load(make_module(song)));
    tick();
    struct Case {
        const char *name;
        pt_trigger t;
        int32_t match;
    };
    auto with = [](auto change) {
        pt_trigger t = any();
        change(t);
        return t;
    };
    const Case cases[] = {
        {"every high bound -1", any(), 1},
        {"channel 2", with([](pt_trigger &t) { t.channel_low = 2, t.channel_high = 2; }), 1},
        {"channel 3, its cell empty", with([](pt_trigger &t) { t.channel_low = 3, t.channel_high = 3; }), 1},
        {"channels 4 and up", with([](pt_trigger &t) { t.channel_low = 4, t.channel_high = 9; }), 0},
        {"instrument 2 on channel 2", with([](pt_trigger &t) { t.instrument_low = 2, t.instrument_high = 2; }), 1},
        {"instrument 4", with([](pt_trigger &t) { t.instrument_low = 4, t.instrument_high = 4; }), 0},
        {"command C", with([](pt_trigger &t) { t.command_low = 12, t.command_high = 12; }), 1},
        {"command C with parameter 0x21",
         with([](pt_trigger &t) { t.command_low = 12, t.command_high = 12, t.parameter_low = 0x21, t.parameter_high = 0x21; }),
         0},
        {"order 1", with([](pt_trigger &t) { t.order_low = 1, t.order_high = 1; }), 0},
        {"tick 1..5", with([](pt_trigger &t) { t.tick_low = 1, t.tick_high = 5; }), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(pt_match_trigger(&c.t), c.match) << c.name;
}

TEST_F(PtSync, RowModulus4MatchesEveryFourthRow) {
    song_plan song;
    song.rows.resize(64);
    song.rows[0] = {{-1, 0, 0xF, 0x01}};
    ASSERT_TRUE(load(make_module(song)));
    pt_trigger t = any();
    t.row_modulus = 4;
    t.row_low = 0;
    t.row_high = 0;
    std::vector<int32_t> matched;
    for (int32_t r = 0; r < 64; r++) {
        tick();
        if (pt_match_trigger(&t)) matched.push_back(row());
    }
    std::vector<int32_t> expected;
    for (int32_t r = 0; r < 64; r += 4) expected.push_back(r);
    EXPECT_EQ(matched, expected);
}

// No channel, no match, whatever the row modulus; a modulus of 0 matches no
// row, and neither divides by it.
TEST_F(PtSync, NoChannelsOrRowModulus0NoMatch) {
    std::vector<uint8_t> img(PT_PATTERNS_AT, 0);
    ASSERT_FALSE(load(img));
    pt_trigger t = any();
    EXPECT_EQ(pt_match_trigger(&t), 0);
    t.row_modulus = 0;
    EXPECT_EQ(pt_match_trigger(&t), 0);

    song_plan song;
    song.rows = {{{36, 1}}};
    ASSERT_TRUE(load(make_module(song)));
    tick();
    for (int32_t high : {-1, 63}) {
        t = any();
        t.row_low = 0;
        t.row_high = high;
        EXPECT_EQ(pt_match_trigger(&t), 1) << high;
        t.row_modulus = 0;
        EXPECT_EQ(pt_match_trigger(&t), 0) << high;
    }
}

// The music thread ticks while the main thread reads what the scene script
// reads; under ThreadSanitizer this shows the sharing is race-free.
//
// The song plays rows 0, 1 and (after D00) 63 of orders 0..3 at speed 1, from
// order -1, row 63. Order and row are read one after the other while the
// player moves on, so a reading pairs an order the song has had with a row
// it has had, the two not always from the same moment: the first tick's new
// row with the old order -1 (-100 as read), or an order with the row of a
// later tick. Any order -1..3 with any row 0, 1 or 63 can be read; nothing
// else can. Instrument 1's age reads -1 at the least (struck, not yet
// counted), and a trigger open on every side always matches.
TEST_F(PtSync, MainThreadReadsWhileTheMusicThreadTicks) {
    song_plan song;
    song.rows = {{{36, 1, 0xF, 0x01}, {40, 2}}, {{-1, 0, 0xD, 0x00}}};
    song.orders = {0, 0, 0, 0};
    const std::vector<uint8_t> bytes = make_module(song);
    for (int32_t run = 0; run < 20; run++) {
        ASSERT_TRUE(load(bytes));
        // The music starts once the main thread is reading.
        std::atomic<int32_t> reading{0}, done{0};
        std::thread music([&] {
            while (!reading.load()) std::this_thread::yield();
            for (int32_t t = 0; t < 5000; t++) {
                pt_tick();
                pt_update_ages();
            }
            done.store(1);
        });
        uint32_t wrong = 0;
        const pt_trigger t = any();
        reading.store(1);
        do {
            // order * 100 + row, back into its parts: the row is 0..63, so the
            // order is the signed value over 100 rounded down.
            const int32_t p = int32_t(pt_music_position());
            const int32_t order = p >= 0 ? p / 100 : -((-p + 99) / 100);
            const int32_t row = p - 100 * order;
            const int32_t age1 = age(1), match = pt_match_trigger(&t);
            if (order < -1 || order > 3 || (row != 0 && row != 1 && row != 63) || age1 < -1 || match != 1) {
                if (wrong++ < 5)
                    ADD_FAILURE() << "run " << run << ": order " << order << ", row " << row << ", age "
                                  << age1 << ", match " << match;
            }
        } while (!done.load());
        music.join();
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace

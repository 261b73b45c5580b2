// The module player: what every command sends to the voice, tick by tick, and
// how the song moves through rows and orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sound/pt_fixture.h"

namespace {

using namespace pt_test;

// Note 36 (period 428) struck with sample 1 (volume 40) on channel 0, whose
// panning nibble is 7 (112).
const std::string START = "V40 N112 S1 P428 O0";

// rows puts one channel-0 cell on each row. Each string lists voice 0's calls in one tick, and ""
// means none. V is volume, N panning, S sample, P period and O sample offset, e.g. 902 gives O512,
// 2 * 256.
struct command_case {
    const char *name;
    std::vector<cell> rows;  // channel 0, rows 0, 1, ...; speed 6
    std::vector<std::string> ticks;  // voice 0's calls, tick after tick from the first
};

// Joins a row start's calls to a same-tick effect's call, e.g. START then the arpeggio's P428.
std::string sp(const std::string &a, const std::string &b) { return a + " " + b; }

// Sample 1 has volume 40, sample 2 volume 50 with a finetune that gives P422, sample 3 volume 64
// and sample 4 volume 0. Worked cases: A0F goes 40, 25, 10, then stops at 0. C50 sends 0x50 = 80
// unclamped. The vibrato with depth 4 adds 180 * 4 / 127 = 5 to 428 at sine 180. Tone portamento
// 308 moves 8 a tick from 428 toward note 40's period.
const std::vector<command_case> command_cases = {
    {"arpeggio 047",
     {{36, 1, 0x0, 0x47}},
     {sp(START, "P428"), "P339", "P285", "P428", "P339", "P285"}},
    {"000 does nothing", {{36, 1, 0x0, 0x00}}, {START, "", "", "", "", ""}},
    {"slide up 104", {{36, 1, 0x1, 0x04}}, {START, "P424", "P420", "P416", "P412", "P408"}},
    {"slide up stops at 27",
     {{83, 1, 0x1, 0x05}},
     {"V40 N112 S1 P28 O0", "P27", "P27", "P27", "P27", "P27"}},
    {"slide down stops at 3628",
     {{0, 1, 0x2, 0xFF}, {-1, 0, 0xE, 0x21}},
     {"V40 N112 S1 P3424 O0", "P3628", "P3628", "P3628", "P3628", "P3628", "", "", "", "", "",
      ""}},
    {"tone portamento 308 glides to the note of its cell",
     {{36, 1}, {40, 0, 0x3, 0x08}, {-1, 0, 0x3, 0x00}},
     {START, "", "", "", "", "",                        // row 0
      "", "P420", "P412", "P404", "P396", "P388",       // row 1: the note only sets the target
      "", "P380", "P372", "P364", "P356", "P348"}},     // row 2: the stored speed
    {"glissando sends the note at or below the slide",
     {{36, 1, 0xE, 0x31}, {38, 0, 0x3, 0x10}},
     {START, "", "", "", "", "", "", "P428", "P404", "P381", "P381", "P381"}},
    {"vibrato 484, then 400 keeps depth and speed",
     {{36, 1, 0x4, 0x84}, {-1, 0, 0x4, 0x00}},
     {START, "P428", "P433", "P436", "P433", "P428",  // sine 0, 180, 255, 180, 0 times 4 / 127
      "", "P423", "P420", "P423", "P428", "P433"}},   // -180 * 4 / 127 truncates to -5
    {"tone portamento with volume slide 502",
     {{36, 1}, {38, 0, 0x3, 0x08}, {-1, 0, 0x5, 0x02}},
     {START, "", "", "", "", "", "", "P420", "P412", "P404", "P396", "P388", "", "P381 V38",
      "P381 V36", "P381 V34", "P381 V32", "P381 V30"}},
    {"vibrato with volume slide 601",
     {{36, 1, 0x4, 0x84}, {-1, 0, 0x6, 0x01}},
     {START, "P428", "P433", "P436", "P433", "P428", "", "P423 V39", "P420 V38", "P423 V37",
      "P428 V36", "P433 V35"}},
    {"tremolo 748 leaves the channel volume",
     {{36, 1, 0x7, 0x48}, {-1, 0, 0xA, 0x10}},
     {START, "V40", "V52", "V62", "V64", "V64", "", "V41", "V42", "V43", "V44", "V45"}},
    {"set panning 840", {{36, 1, 0x8, 0x40}}, {"V40 S1 P428 O0 N64", "", "", "", "", ""}},
    {"sample offset 902", {{36, 1, 0x9, 0x02}}, {"V40 N112 S1 P428 O512", "", "", "", "", ""}},
    {"volume slide down A03", {{36, 1, 0xA, 0x03}}, {START, "V37", "V34", "V31", "V28", "V25"}},
    {"volume slide up A25 ignores y", {{36, 1, 0xA, 0x25}}, {START, "V42", "V44", "V46", "V48", "V50"}},
    {"volume slide stops at 0", {{36, 1, 0xA, 0x0F}}, {START, "V25", "V10", "V0", "V0", "V0"}},
    {"volume slide stops at 64",
     {{36, 3, 0xA, 0x10}},
     {"V64 N112 S3 P428 O0", "V64", "V64", "V64", "V64", "V64"}},
    {"set volume C50 is not clamped", {{36, 1, 0xC, 0x50}}, {"N112 S1 P428 O0 V80", "", "", "", "", ""}},
    {"fine slide up E15 moves by 1", {{36, 1, 0xE, 0x15}}, {sp(START, "P427"), "", "", "", "", ""}},
    {"fine slide down E2F moves by 1", {{36, 1, 0xE, 0x2F}}, {sp(START, "P429"), "", "", "", "", ""}},
    {"fine slide up stops above 27",
     {{83, 1, 0xE, 0x11}, {-1, 0, 0xE, 0x11}},
     {"V40 N112 S1 P28 O0 P27", "", "", "", "", "", "", "", "", "", "", ""}},
    {"vibrato waveform E42: square from position 0",
     {{36, 1, 0xE, 0x42}, {-1, 0, 0x4, 0x84}},
     {START, "", "", "", "", "", "", "P428", "P428", "P436", "P436", "P428"}},
    {"vibrato waveform E46 keeps the position",
     {{36, 1, 0x4, 0x84}, {-1, 0, 0xE, 0x46}, {-1, 0, 0x4, 0x00}},
     {START, "P428", "P433", "P436", "P433", "P428", "", "", "", "", "", "",
      "", "P428", "P420", "P420", "P428", "P428"}},  // square at 40, 48, 56, 0, 8
    {"set finetune E58 applies to later look-ups",
     {{36, 1, 0xE, 0x58}, {-1, 0, 0x0, 0x0C}},
     {START, "", "", "", "", "", "P453", "P453", "P227", "P453", "P453", "P227"}},
    {"a note plays with its sample's finetune",
     {{36, 2}},
     {"V50 N112 S2 P422 O0", "", "", "", "", ""}},
    {"tremolo waveform E72: square",
     {{36, 1, 0xE, 0x72}, {-1, 0, 0x7, 0x48}},
     {START, "", "", "", "", "", "", "V40", "V40", "V40", "V40", "V64"}},
    {"panning nibble E83 lasts for later samples",
     {{36, 1, 0xE, 0x83}, {36, 1}},
     {sp(START, "N48"), "", "", "", "", "", "V40 N48 S1 P428 O0", "", "", "", "", ""}},
    {"retrigger E92 every second tick",
     {{36, 1, 0xE, 0x92}, {-1, 0, 0xE, 0x92}},
     {START, "", "V40 P428 O0", "", "V40 P428 O0", "", "", "", "", "", "", ""}},
    {"fine volume up EA1", {{36, 1, 0xE, 0xA1}}, {sp(START, "V41"), "", "", "", "", ""}},
    {"fine volume up stops at 64", {{36, 3, 0xE, 0xA1}}, {"V64 N112 S3 P428 O0", "", "", "", "", ""}},
    {"fine volume down EB1", {{36, 1, 0xE, 0xB1}}, {sp(START, "V39"), "", "", "", "", ""}},
    {"fine volume down stops at 0", {{36, 4, 0xE, 0xB1}}, {"V0 N112 S4 P428 O0", "", "", "", "", ""}},
    {"note cut EC2 silences the voice, not the channel",
     {{36, 1, 0xE, 0xC2}, {-1, 0, 0xA, 0x10}},
     {START, "", "V0", "", "", "", "", "V41", "V42", "V43", "V44", "V45"}},
    {"note cut EC0 never acts", {{36, 1, 0xE, 0xC0}}, {START, "", "", "", "", ""}},
    {"note cut EC9 acts on the row's last tick", {{36, 1, 0xE, 0xC9}}, {START, "", "", "", "", "V0"}},
    {"note cut EC6, y equal to the speed, acts on the row's last tick",
     {{36, 1, 0xE, 0xC6}},
     {START, "", "", "", "", "V0"}},
    {"note delay ED2",
     {{38, 1, 0xE, 0xD2}},
     {"V40 N112 S1", "", "V40 P381 O0", "", "", ""}},
    {"note delay ED0 never plays", {{38, 1, 0xE, 0xD0}}, {"V40 N112 S1", "", "", "", "", ""}},
    {"note delay ED9 plays on the row's last tick",
     {{38, 1, 0xE, 0xD9}},
     {"V40 N112 S1", "", "", "", "", "V40 P381 O0"}},
    {"note delay ED6, y equal to the speed, plays on the row's last tick",
     {{38, 1, 0xE, 0xD6}},
     {"V40 N112 S1", "", "", "", "", "V40 P381 O0"}},
    {"E0x and EFx do nothing",
     {{36, 1, 0xE, 0x01}, {-1, 0, 0xE, 0xF1}},
     {START, "", "", "", "", "", "", "", "", "", "", ""}},
    {"a sample without a note changes the data under the voice",
     {{36, 1}, {-1, 2}},
     {START, "", "", "", "", "", "V50 N112 S2", "", "", "", "", ""}},
};

// Shown by name in test listings.
void PrintTo(const command_case &c, std::ostream *os) { *os << c.name; }

// Runs every command_case through the same player fixture.
class PtPlayerCommand : public PlayerFixture, public ::testing::WithParamInterface<command_case> {};

TEST_P(PtPlayerCommand, SendsTheseValuesTickByTick) {
    const command_case &c = GetParam();
    song_plan song;
    // Each cell becomes a row of its own, so rows play one after another on channel 0.
    for (const cell &r : c.rows) song.rows.push_back({r});
    ASSERT_TRUE(load(make_module(song)));
    // Ticks after the last listed one are not checked, so a case lists only what it means to pin
    // down.
    for (size_t t = 0; t < c.ticks.size(); t++) EXPECT_EQ(tick(), c.ticks[t]) << "tick " << t;
}

// Test names come from each case's name through test_name.
INSTANTIATE_TEST_SUITE_P(PtEveryKey, PtPlayerCommand, ::testing::ValuesIn(command_cases),
                         [](const ::testing::TestParamInfo<command_case> &param_info) { return test_name(param_info.param.name); });

using PtPlayer = PlayerFixture;

TEST_F(PtPlayer, BeforeTheFirstTickOrderMinusOneRow63ThenRow0OfOrder0) {
    song_plan song;
    song.rows = {{{36, 1}}};
    ASSERT_TRUE(load(make_module(song)));
    // After loading, the state sits at order -1, row 63, so the first tick steps to row 0 of order
    // 0 and plays it.
    EXPECT_EQ(order(), -1);
    EXPECT_EQ(row(), 63);
    EXPECT_EQ(pt_music_position(), uint32_t(-37));
    EXPECT_EQ(tick(), START);
    EXPECT_EQ(order(), 0);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(tick_in_row(), 0);
    // The default speed of 6 keeps row 0 for ticks 0 to 5; the seventh tick is row 1.
    for (int32_t t = 1; t < 6; t++) {
        tick();
        EXPECT_EQ(row(), 0);
        EXPECT_EQ(tick_in_row(), t);
    }
    tick();
    EXPECT_EQ(row(), 1);
}

// The rows played, as "pattern:row" at each row start. The state's own row
// may already have moved on (a break sets 63), so the row comes from the
// cells being played.
struct song_step {
    int32_t pattern, row, order;
};
std::vector<song_step> row_starts(int32_t rows) {
    std::vector<song_step> seen;
    // Only tick 0 of a row counts. The guard of 32 ticks per wanted row ends the loop for a song
    // that stalls, leaving fewer steps than asked.
    for (int32_t guard = 0; guard < rows * 32 && int32_t(seen.size()) < rows; guard++) {
        pt_tick();
        pt_update_ages();
        if (pt_state.tick.load() != 0) continue;
        const int32_t p = pt_state.pattern;
        const int32_t row_bytes = int32_t(pt_module.channels) * PT_CELL_BYTES;
        // The row is read from where row_cells points inside the pattern, divided by the bytes of
        // one row (channels * PT_CELL_BYTES).
        const int32_t r = int32_t(pt_state.row_cells.load() - pt_module.patterns[p]) / row_bytes;
        seen.push_back({p, r, pt_state.order.load()});
    }
    return seen;
}

// Each step is written as "pattern:row " with a trailing space, the form the flow cases expect.
std::string steps_text(const std::vector<song_step> &steps) {
    std::string s;
    for (const song_step &st : steps) s += std::to_string(st.pattern) + ":" + std::to_string(st.row) + " ";
    return s;
}

TEST_F(PtPlayer, PatternBreakShowsRow63UntilTheRowChanges) {
    song_plan song;
    song.rows.resize(35);
    // Row 34 gets D00; 35 rows are planned so that the break row exists.
    song.rows[34] = {cell{-1, 0, 0xD, 0x00}};
    song.more_patterns = {{}};
    song.orders = {0, 1};
    ASSERT_TRUE(load(make_module(song)));
    // 34 rows of 6 ticks bring the song to the start of row 34.
    for (int32_t r = 0; r < 34; r++)
        for (int32_t t = 0; t < 6; t++) tick();
    tick();  // row 34, tick 0: the break
    EXPECT_EQ(order(), 0);
    EXPECT_EQ(row(), 63);
    for (int32_t t = 1; t < 6; t++) {
        tick();
        EXPECT_EQ(order(), 0);
        EXPECT_EQ(row(), 63);
    }
    tick();
    EXPECT_EQ(order(), 1);
    EXPECT_EQ(row(), 0);
}

using pattern_rows = std::vector<std::vector<cell>>;

// patterns[0] becomes the song's first pattern and the rest follow in order. restart is the byte
// the song wraps to.
struct flow_case {
    const char *name;
    std::vector<pattern_rows> patterns;
    std::vector<uint8_t> orders;
    uint8_t restart;
    std::string expected;  // pattern:row of the rows played
};

// Break rows are read as two decimal digits: D15 is row 15, D99 and D64 fall past row 63 and start
// at row 0, and D63 starts at the last row, after which the two-order song wraps to restart 0. E60
// marks a loop start and E62 jumps back twice, so rows 0 to 2 play three times. In the wrap case
// F01 makes each row last one tick.
const std::vector<flow_case> flow_cases = {
    {"break D15 starts the next pattern at row 15",
     {{{{-1, 0, 0xD, 0x15}}}, {}},
     {0, 1},
     0,
     "0:0 1:15 1:16 "},
    {"break past row 63 starts the next pattern at the top",
     {{{{-1, 0, 0xD, 0x99}}}, {}},
     {0, 1},
     0,
     "0:0 1:0 1:1 "},
    {"break to row 64 starts the next pattern at the top",
     {{{{-1, 0, 0xD, 0x64}}}, {}},
     {0, 1},
     0,
     "0:0 1:0 1:1 "},
    {"break to row 63 starts the next pattern at its last row",
     {{{{-1, 0, 0xD, 0x63}}}, {}},
     {0, 1},
     0,
     "0:0 1:63 0:0 "},
    {"jump B02 then row 0 of order 2", {{{{-1, 0, 0xB, 0x02}}}, {}, {}}, {0, 1, 2}, 0, "0:0 2:0 2:1 "},
    {"jump and break on one row combine",
     {{{{-1, 0, 0xB, 0x02}, {-1, 0, 0xD, 0x07}}}, {}, {}},
     {0, 1, 2},
     0,
     "0:0 2:7 2:8 "},
    {"jump beyond the song goes to the restart position",
     {{{{-1, 0, 0xB, 0x09}}}, {}, {}},
     {0, 1, 2},
     1,
     "0:0 1:0 1:1 "},
    {"the song wraps to its restart position",
     {{{{-1, 0, 0xF, 0x01}}, {{-1, 0, 0xD, 0x00}}}, {{}, {{-1, 0, 0xD, 0x00}}}, {{}, {{-1, 0, 0xD, 0x00}}}},
     {0, 1, 2},
     1,
     "0:0 0:1 1:0 1:1 2:0 2:1 1:0 1:1 "},
    {"pattern loop plays its rows y + 1 times",
     {{{{-1, 0, 0xE, 0x60}}, {}, {{-1, 0, 0xE, 0x62}}}},
     {0},
     0,
     "0:0 0:1 0:2 0:0 0:1 0:2 0:0 0:1 0:2 0:3 "},
    {"pattern loop from a later start row",
     {{{}, {{-1, 0, 0xE, 0x60}}, {{-1, 0, 0xE, 0x61}}}},
     {0},
     0,
     "0:0 0:1 0:2 0:1 0:2 0:3 "},
};

// Shown by name in test listings.
void PrintTo(const flow_case &c, std::ostream *os) { *os << c.name; }

class PtPlayerFlow : public PlayerFixture, public ::testing::WithParamInterface<flow_case> {};

TEST_P(PtPlayerFlow, RowsFollowInThisOrder) {
    const flow_case &c = GetParam();
    song_plan song;
    song.rows = c.patterns[0];
    song.more_patterns.assign(c.patterns.begin() + 1, c.patterns.end());
    song.orders = c.orders;
    song.restart = c.restart;
    ASSERT_TRUE(load(make_module(song)));
    int32_t rows = 0;
    // Each expected step ends in one space, so spaces count the rows to collect.
    for (char ch : c.expected) rows += ch == ' ';
    EXPECT_EQ(steps_text(row_starts(rows)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(PtFlows, PtPlayerFlow, ::testing::ValuesIn(flow_cases),
                         [](const ::testing::TestParamInfo<flow_case> &param_info) { return test_name(param_info.param.name); });

TEST_F(PtPlayer, SpeedCommandSetsTicksPerRowTempoCommandDoesNot) {
    struct Case {
        uint8_t param;
        // E.g. 12 means row 1, tick 2.
        std::vector<int32_t> row_and_tick;  // row * 10 + tick after each tick
    };
    const Case cases[] = {
        {0x03, {0, 1, 2, 10, 11, 12, 20}},
        {0x01, {0, 10, 20, 30, 40, 50, 60}},
        {0x20, {0, 1, 2, 3, 4, 5, 10}},  // tempo 32: still 6 ticks per row
        {0xFF, {0, 1, 2, 3, 4, 5, 10}},
    };
    for (const Case &c : cases) {
        song_plan song;
        song.rows = {{{-1, 0, 0xF, c.param}}};
        ASSERT_TRUE(load(make_module(song)));
        std::vector<int32_t> seen;
        for (int32_t t = 0; t < 7; t++) {
            tick();
            seen.push_back(row() * 10 + tick_in_row());
        }
        EXPECT_EQ(seen, c.row_and_tick) << int(c.param);
        // Parameters below 32 set the speed and leave the tempo at 125. 32 and above set the tempo
        // and keep 6 ticks per row.
        EXPECT_EQ(pt_state.tempo, c.param < 32 ? 125 : c.param);
    }
}

TEST_F(PtPlayer, SpeedZeroFreezesTheRowAndRepeatsItsRowStart) {
    song_plan song;
    song.rows = {{}, {{36, 1}, {-1, 0, 0xF, 0x00}}};
    ASSERT_TRUE(load(make_module(song)));
    // Row 0 is empty; six ticks finish it, so F00 takes effect on row 1.
    for (int32_t t = 0; t < 6; t++) tick();
    for (int32_t t = 0; t < 5; t++) {
        // With speed 0, each tick restarts row 1 and strikes its note again.
        EXPECT_EQ(tick(), START) << t;
        EXPECT_EQ(row(), 1);
        EXPECT_EQ(tick_in_row(), 0);
    }
}

TEST_F(PtPlayer, PatternDelayHoldsTheRowAndRepeatsItsPerTickEffects) {
    song_plan song;
    // EE2 repeats row 0 twice more, so A01 keeps lowering the volume by 1 a tick over 18 ticks.
    song.rows = {{{36, 1, 0xA, 0x01}, {-1, 0, 0xE, 0xE2}}, {}};
    ASSERT_TRUE(load(make_module(song)));
    std::vector<std::string> seen;
    std::vector<int32_t> rows;
    for (int32_t t = 0; t < 19; t++) {
        seen.push_back(tick());
        rows.push_back(row());
    }
    const std::vector<std::string> expected = {
        START, "V39", "V38", "V37", "V36", "V35",  // the row itself
        "",    "V34", "V33", "V32", "V31", "V30",  // held: no row start, per-tick effects again
        "",    "V29", "V28", "V27", "V26", "V25",  // held once more
        ""};                                       // row 1
    EXPECT_EQ(seen, expected);
    // All 18 held ticks report row 0, and row 1 follows on tick 18.
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 18), std::vector<int32_t>(18, 0));
    EXPECT_EQ(rows[18], 1);
}

TEST_F(PtPlayer, VibratoWaveformChoiceAppliesToAllChannels) {
    song_plan song;
    // Only channel 0 gets E42, yet channel 1's vibrato must also use the square waveform.
    song.rows = {{{36, 1, 0xE, 0x42}, {36, 1}}, {{-1, 0, 0x4, 0x84}, {-1, 0, 0x4, 0x84}}};
    ASSERT_TRUE(load(make_module(song)));
    for (int32_t t = 0; t < 6; t++) tick();
    std::vector<std::string> ch1;
    // tick(1) gives voice 1's calls; the values match the E42 case's square from position 0.
    for (int32_t t = 0; t < 6; t++) ch1.push_back(tick(1));
    EXPECT_EQ(ch1, (std::vector<std::string>{"", "P428", "P428", "P436", "P436", "P428"}));
}

TEST_F(PtPlayer, PanningNibbleSurvivesReloading) {
    song_plan song;
    // E83 sets panning nibble 3, sent as N48 (3 * 16, as nibble 7 gives 112).
    song.rows = {{{36, 1, 0xE, 0x83}}};
    ASSERT_TRUE(load(make_module(song)));
    tick();
    song.rows = {{{36, 1}}};
    // A new module is loaded, and its plain note must still play with N48 from the earlier module.
    ASSERT_TRUE(load(make_module(song)));
    EXPECT_EQ(tick(), "V40 N48 S1 P428 O0");
}

TEST_F(PtPlayer, ChannelsUseTheirOwnVoicesAndDefaultPanning) {
    song_plan song;
    song.channels = 8;
    song.rows = {{{36, 1}, {36, 1}, {36, 1}, {36, 1}, {36, 1}, {36, 1}, {36, 1}, {36, 1}}};
    ASSERT_TRUE(load(make_module(song)));
    // calls is cleared and pt_tick called directly, so calls_for can check all eight voices for
    // one tick.
    calls.clear();
    pt_tick();
    // Channels alternate 112 and 144 in the pattern left, right, right, left, repeated.
    const int32_t pannings[8] = {112, 144, 144, 112, 112, 144, 144, 112};
    for (int32_t c = 0; c < 8; c++)
        EXPECT_EQ(calls_for(c), "V40 N" + std::to_string(pannings[c]) + " S1 P428 O0") << c;
}

// An arpeggio past note 83 reads on into the next row of the table; past the
// table's very end it reads the last entry.
TEST_F(PtPlayer, ArpeggioPastTheLastNoteReadsOnThroughTheTable) {
    song_plan song;
    // samples[0] and samples[1] are samples 1 and 2 in the cells, with finetunes 1 and 15.
    song.samples[0].finetune = 1;
    song.samples[1].finetune = 15;
    song.rows = {{{80, 1, 0x0, 0xF0}}, {{83, 2, 0x0, 0xFF}}};
    ASSERT_TRUE(load(make_module(song)));
    // The row start. The arpeggio's next two ticks add 15 semitones and then 0.
    tick();
    const std::string p80 = std::to_string(pt_period_table[1][80]);
    EXPECT_EQ(tick(), "P" + std::to_string(pt_period_table[2][10]));  // 1 * 85 + 95 = 2 * 85 + 10
    EXPECT_EQ(tick(), "P" + p80);
    // Ticks 3 to 5 finish row 0; the next tick is row 1's start.
    for (int32_t t = 3; t < 6; t++) tick();
    tick();
    // Note 83 plus 15 lies past the table's end, and both arpeggio offsets are 15, so both ticks
    // send the last entry.
    EXPECT_EQ(tick(), "P" + std::to_string(pt_period_table[15][84]));
    EXPECT_EQ(tick(), "P" + std::to_string(pt_period_table[15][84]));
}

// A deep vibrato on the smallest period would send 0 or less; the voice gets 1.
TEST_F(PtPlayer, PeriodsBelowOneAreSentAsOne) {
    song_plan song;
    song.rows = {{{83, 1, 0x1, 0xFF}}, {{-1, 0, 0x4, 0x4F}}, {{-1, 0, 0x4, 0x00}}, {{-1, 0, 0x4, 0x00}}};
    ASSERT_TRUE(load(make_module(song)));
    // Slide up FF from note 83 is held at 27 by the first row's end.
    for (int32_t t = 0; t < 6; t++) tick();  // slid down to period 27
    std::vector<int64_t> sent;
    // 18 ticks span rows 1 to 3. Row starts send no period, so 15 values are expected.
    for (int32_t t = 0; t < 18; t++) {
        calls.clear();
        pt_tick();
        for (const call &c : calls)
            if (c.op == 'P' && c.voice == 0) sent.push_back(c.value);
    }
    // Sine positions 0, 4, .. 56 at depth 15 around 27: 27, 38, 48, 54, 57,
    // 54, 48, 38, 27, 16, 6, then 27 - 27 = 0 and 27 - 30 = -3, both sent as 1.
    const std::vector<int64_t> expected = {27, 38, 48, 54, 57, 54, 48, 38, 27, 16, 6, 1, 1, 1, 6};
    EXPECT_EQ(sent, expected);
}

// Slide down with 00 on a channel that never had a note keeps period 0;
// the voice is given 1.
TEST_F(PtPlayer, SlideOnAChannelWithoutANoteSendsPeriodOne) {
    song_plan song;
    // Slide down with parameter 00 on a channel with no note, so the period stays 0.
    song.rows = {{{-1, 0, 0x2, 0x00}}};
    ASSERT_TRUE(load(make_module(song)));
    // The row start sends nothing; the first per-tick update sends period 0 as 1.
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(tick(), "P1");
}

// E60 on a row that another channel's loop has just moved back would make
// row -1 the loop start; the start becomes row 0 and the song stays inside
// the pattern.
TEST_F(PtPlayer, LoopStartOnAJumpedRowIsRow0) {
    song_plan song;
    song.rows = {{{-1, 0, 0xD, 0x00}}, {{-1, 0, 0xE, 0x61}, {-1, 0, 0xE, 0x60}}};
    song.more_patterns = {{{{-1, 0, 0xD, 0x01}}}, {{{}, {-1, 0, 0xE, 0x61}}}};
    // Order 0 plays pattern 1, whose D01 goes to row 1 of pattern 0 at order 1. There E61 loops
    // back onto the E60 row, and the song then moves to pattern 2.
    song.orders = {1, 0, 2};
    ASSERT_TRUE(load(make_module(song)));
    EXPECT_EQ(steps_text(row_starts(6)), "1:0 0:1 0:0 2:0 2:0 2:1 ");
}

// A loop on the row of a position jump keeps the jump's order, p - 1. An
// order inside the 128-entry list is played even past the song length (here
// 2); -1 after B00 plays order 0, and 128 and above the restart position.
TEST_F(PtPlayer, LoopOnAJumpRowPlaysTheJumpsOrderInsideTheOrderList) {
    struct Case {
        uint8_t jump;
        int32_t order, pattern;
    };
    const Case cases[] = {
        {0x00, 0, 0},    // order -1
        {0x02, 1, 1},    // order 1, the song's last
        {0x06, 5, 2},    // order 5, past the song length
        {0x80, 127, 3},  // order 127, the list's last entry
        {0x81, 1, 1},    // order 128: the restart position
        {0xFF, 1, 1},    // order 254
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.jump));
        song_plan song;
        song.rows = {{{-1, 0, 0xE, 0x60}}, {{-1, 0, 0xB, c.jump}, {-1, 0, 0xE, 0x61}}};
        song.more_patterns = {{}, {}, {}};
        // The order list is written in full, 128 entries, with patterns 1, 2 and 3 placed at
        // orders 1, 5 and 127 so the played pattern shows which order was reached.
        song.orders.assign(128, 0);
        song.orders[1] = 1;
        song.orders[5] = 2;
        song.orders[127] = 3;
        song.restart = 1;
        std::vector<uint8_t> bytes = make_module(song);
        // The song length byte is set to 2 after writing, leaving orders 5 and 127 past the song's
        // end but inside the list.
        bytes[PT_SONG_LENGTH_AT] = 2;
        ASSERT_TRUE(load(bytes));
        // The third row start is the one that follows the row with both the jump and the E61.
        std::vector<song_step> steps = row_starts(3);
        ASSERT_EQ(steps.size(), 3u);
        EXPECT_EQ(steps[2].order, c.order);
        EXPECT_EQ(steps[2].pattern, c.pattern);
        EXPECT_EQ(steps[2].row, 0);
    }
}

// The waveforms written out by hand: sine (a quarter of it listed), ramp down,
// square, and the random table drawn from rand() as seeded.
int32_t wave_at(int32_t w, int32_t pos, const std::vector<int32_t> &random) {
    // A quarter of a sine, from 0 up to 255 over positions 0 to 16.
    static const int32_t quarter[17] = {0,   24,  49,  74,  97,  120, 141, 161, 180,
                                        197, 212, 224, 235, 244, 250, 253, 255};
    switch (w) {
    case 0: {
        // Positions 17 to 31 mirror the quarter, e.g. position 20 reads quarter[12] = 224.
        // Positions 32 to 63 repeat it negated, e.g. position 40 gives -180.
        const int32_t i = pos % 32, v = i <= 16 ? quarter[i] : quarter[32 - i];
        return pos < 32 ? v : -v;
    }
    // Falls from 255 at position 0 by 8 per position, to -249 at position 63.
    case 1: return 255 - 8 * pos;
    // Four runs of 16 positions: 0, 255, 0, -256.
    case 2: return pos < 16 ? 0 : pos < 32 ? 255 : pos < 48 ? 0 : -256;
    default: return random[size_t(pos)];
    }
}

// E4y and E7y choose waveform y AND 3; y = 0..3 also start it from position
// 0, y = 4..7 keep the position. A row of vibrato 48F (or tremolo 78F) leaves
// the position at 40; after the waveform row, 400 (or 700) goes on from 0 or
// from 40.
TEST_F(PtPlayer, WaveformCommandsRestartThePositionOnlyForY0To3) {
    constexpr uint32_t seed = 11;
    for (int32_t tremolo = 0; tremolo < 2; tremolo++) {
        for (int32_t y = 0; y < 8; y++) {
            SCOPED_TRACE(testing::Message() << (tremolo ? "E7" : "E4") << y);
            const uint8_t effect = tremolo ? 0x7 : 0x4;
            song_plan song;
            song.rows = {{{36, 1, effect, 0x8F}},
                         {{-1, 0, 0xE, uint8_t((tremolo ? 0x70 : 0x40) + y)}},
                         {{-1, 0, effect, 0x00}}};
            std::vector<uint8_t> bytes = make_module(song);
            // Seeding before the load and again before the test's own 64 draws makes them the same
            // sequence rand() gives from that seed during load.
            std::srand(seed);
            ASSERT_TRUE(load(bytes));
            std::srand(seed);
            std::vector<int32_t> random;
            for (int32_t i = 0; i < 64; i++) random.push_back(std::rand() % 511 - 256);

            // Rows 0 and 1 take 12 ticks; the six checked ticks are row 2, whose start sends
            // nothing.
            for (int32_t t = 0; t < 12; t++) tick();
            std::vector<std::string> seen, expected;
            for (int32_t t = 0; t < 6; t++) seen.push_back(tick());
            expected.push_back("");
            for (int32_t k = 0; k < 5; k++) {
                // Speed 8 moves the position by 8 a tick, from 0 or 40, wrapped to 0..63. For
                // example y = 5 and k = 3 give 64 & 63 = 0.
                const int32_t pos = ((y <= 3 ? 0 : 40) + 8 * k) & 63;
                const int32_t v = wave_at(y & 3, pos, random);
                // Tremolo depth 15 scales by 30 / 127 around volume 40 and is clamped to 0..64,
                // e.g. 180 gives 40 + 42 = 82, sent as 64. Vibrato scales by 15 / 127 around
                // period 428, e.g. 180 gives 428 + 21.
                if (tremolo)
                    expected.push_back("V" + std::to_string(std::clamp(40 + v * 30 / 127, 0, 64)));
                else
                    expected.push_back("P" + std::to_string(428 + v * 15 / 127));
            }
            EXPECT_EQ(seen, expected);
        }
    }
}

}  // namespace

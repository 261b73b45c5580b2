// The frame loop's test-first semantics, driven by a scripted clock table.
#include <gtest/gtest.h>

#include <vector>

#include "app/loop.h"
#include "app/script.h"

namespace {

// A scripted run: the clock advances by a fixed step per reading, the music
// position follows the number of frames presented, and the key is pressed at
// a chosen present.
struct Script {
    uint32_t clock = 1000;
    uint32_t clock_step = 3;
    uint32_t setup_cost = 0;  // clock units that each section's set-up takes
    std::vector<uint32_t> positions;  // position for frame k (the last one repeats)
    int32_t key_at = -1;              // present index after which the key is down
    int32_t presents = 0;
    int32_t position_reads = 0;
};
Script script;

uint32_t fake_clock() {
    uint32_t now = script.clock;
    script.clock += script.clock_step;
    return now;
}
uint32_t fake_position() {
    script.position_reads++;
    size_t k = size_t(script.presents);
    return k < script.positions.size() ? script.positions[k] : script.positions.back();
}
void fake_present(const pixel32 *) { script.presents++; }
int32_t fake_key() { return script.key_at >= 0 && script.presents > script.key_at; }
const demo_loop_ops fake_ops = {fake_clock, fake_position, fake_present, fake_key};

// Sections that count what the loop asks of them.
struct Counts {
    int32_t setups = 0;
    std::vector<int32_t> t;  // section time of every frame drawn
    std::vector<uint32_t> positions;
};
Counts counts[DEMO_SECTIONS];
pixel32 image[FRAME_PIXELS];

template <int I>
void count_setup() {
    counts[I].setups++;
    script.clock += script.setup_cost;  // tables and picture changes take time
}
template <int I>
const pixel32 *count_frame(const demo_frame_ctx *ctx) {
    counts[I].t.push_back(ctx->t);
    counts[I].positions.push_back(ctx->position);
    return image;
}

template <int... I>
std::vector<demo_section> make_sections(std::integer_sequence<int, I...>) {
    return {demo_section{demo_sections[I].bound, count_setup<I>, count_frame<I>}...};
}

class LoopTest : public ::testing::Test {
protected:
    std::vector<demo_section> sections =
        make_sections(std::make_integer_sequence<int, DEMO_SECTIONS>{});
    void SetUp() override {
        script = Script{};
        for (Counts &c : counts) c = Counts{};
        demo_running = 1;
    }
    void run() { demo_run_sections(&fake_ops, sections.data(), DEMO_SECTIONS); }
};

TEST(DemoSections, BoundsInOrder) {
    const uint32_t bounds[DEMO_SECTIONS] = {199, 599, 999, 1499, 1899, 2299, 2348, 2356};
    for (int i = 0; i < DEMO_SECTIONS; i++) EXPECT_EQ(demo_sections[i].bound, bounds[i]) << i;
}

// A key during section 1: that frame is the last one presented; every later
// section still runs its set-up but draws nothing.
TEST_F(LoopTest, KeyPressEndsTheRunWithinOneFrame) {
    script.positions = {0};
    script.key_at = 2;  // the key is down after the third present
    run();
    EXPECT_EQ(demo_running, 0);
    EXPECT_EQ(script.presents, 3);
    EXPECT_EQ(counts[0].t.size(), 3u);
    for (int i = 0; i < DEMO_SECTIONS; i++) {
        EXPECT_EQ(counts[i].setups, 1) << i;
        if (i > 0) {
            EXPECT_TRUE(counts[i].t.empty()) << i;
        }
    }
}

// Each section plays while the position is at or below its bound, and a
// section whose bound has already passed when it starts draws nothing.
TEST_F(LoopTest, SectionsEndOnTheirBoundsAndSkipPassedOnes) {
    // Frames 0-2 in section 1, then the music jumps past sections 2 and 3.
    script.positions = {0, 150, 199, 1200, 1400, 1499, 2300, 2348, 2349, 2356, 2357};
    run();
    auto frames = [](int i) { return counts[i].positions; };
    EXPECT_EQ(frames(0), (std::vector<uint32_t>{0, 150, 199}));
    EXPECT_TRUE(frames(1).empty());
    EXPECT_TRUE(frames(2).empty());
    EXPECT_EQ(frames(3), (std::vector<uint32_t>{1200, 1400, 1499}));
    EXPECT_TRUE(frames(4).empty());
    EXPECT_TRUE(frames(5).empty());
    EXPECT_EQ(frames(6), (std::vector<uint32_t>{2300, 2348}));
    EXPECT_EQ(frames(7), (std::vector<uint32_t>{2349, 2356}));
    for (const Counts &c : counts) EXPECT_EQ(c.setups, 1);
    EXPECT_EQ(demo_running, 1);
}

// The bound test is unsigned: -37 (before the first tick) is past every bound.
TEST_F(LoopTest, NegativePositionIsPastEveryBound) {
    script.positions = {uint32_t(-37)};
    run();
    EXPECT_EQ(script.presents, 0);
}

// Section time is the frame's clock reading minus the reading taken after the
// section's set-up; each section records its start.
TEST_F(LoopTest, SectionTimeCountsFromTheSectionStart) {
    script.positions = {0, 0, 0, 600, 2357};
    script.clock = 4294967290u;  // the clock wraps during the run: differences still hold
    script.clock_step = 5;
    run();
    EXPECT_EQ(counts[0].t, (std::vector<int32_t>{5, 10, 15}));
    EXPECT_EQ(demo_section_start[0], 4294967290u);
    EXPECT_EQ(counts[2].t, (std::vector<int32_t>{5}));
    EXPECT_EQ(demo_section_start[2], 4294967290u + 5 * 5);
}

// A set-up that takes time (the panorama tables, the overlay's rotation) must not
// eat into its section: the start is read after the set-up, so the first frame
// of every section sees t = one clock step, not the set-up's duration.
TEST_F(LoopTest, SectionTimeStartsAfterTheSetUp) {
    script.positions = {0, 0, 300, 700, 2357};  // two frames in section 1, one in 2 and 3
    script.clock = 1000;
    script.clock_step = 5;
    script.setup_cost = 700;
    run();
    EXPECT_EQ(counts[0].t, (std::vector<int32_t>{5, 10}));
    EXPECT_EQ(counts[1].t, (std::vector<int32_t>{5}));
    EXPECT_EQ(counts[2].t, (std::vector<int32_t>{5}));
    // 1000 + 700 of set-up; then start, two frames (10) and section 2's set-up.
    EXPECT_EQ(demo_section_start[0], 1700u);
    EXPECT_EQ(demo_section_start[1], 1700u + 15 + 700);
    EXPECT_EQ(demo_section_start[2], 1700u + 15 + 700 + 10 + 700);
}

// Driven a frame at a time (as the browser drives it), the run presents
// exactly one frame per step, in the same order and with the same times as
// the loop run whole, and then stays over.
TEST_F(LoopTest, SteppingPresentsOneFrameAStepAsTheWholeRunDoes) {
    const std::vector<uint32_t> positions = {0, 150, 1200, 1499, 2300, 2348, 2349, 2357};
    script.positions = positions;
    run();
    std::vector<std::vector<int32_t>> whole;
    for (const Counts &c : counts) whole.push_back(c.t);

    SetUp();
    script.positions = positions;
    demo_run r;
    demo_run_begin(&r, sections.data(), DEMO_SECTIONS);
    int32_t steps = 0;
    while (demo_run_step(&r, &fake_ops)) {
        steps++;
        EXPECT_EQ(script.presents, steps);
    }
    EXPECT_EQ(steps, 7);
    for (int i = 0; i < DEMO_SECTIONS; i++) {
        EXPECT_EQ(counts[i].t, whole[size_t(i)]) << i;
        EXPECT_EQ(counts[i].setups, 1) << i;
    }
    EXPECT_EQ(demo_run_step(&r, &fake_ops), 0);
    EXPECT_EQ(script.presents, 7);
}

// One pass of the wait reads the position twice and judges the second reading.
TEST(DemoWaitFirstRow, APassJudgesItsSecondReading) {
    static std::vector<uint32_t> readings;
    static size_t next;
    demo_loop_ops ops = fake_ops;
    ops.position = [] { return readings.at(next++); };
    readings = {0, uint32_t(-37), uint32_t(-37), 500};
    next = 0;
    EXPECT_EQ(demo_first_row_reached(&ops), 0);
    EXPECT_EQ(demo_first_row_reached(&ops), 1);
    EXPECT_EQ(next, 4u);
}

TEST(DemoWaitFirstRow, LeavesOnTheSecondReadingOfAPass) {
    struct Case {
        std::vector<uint32_t> readings;
        int32_t reads;  // how many readings the wait takes
    };
    const uint32_t before = uint32_t(-37);
    const Case cases[] = {
        {{0, 0}, 2},                                // immediately
        {{before, 500}, 2},                         // 500 is still "started"
        {{before, before, before, 3}, 4},           // one pass more
        {{0, before, 0, 501, before, 1, 9}, 6},     // only the second reading counts
    };
    for (const Case &k : cases) {
        static std::vector<uint32_t> readings;
        static size_t next;
        readings = k.readings;
        next = 0;
        demo_loop_ops ops = fake_ops;
        ops.position = [] { return readings.at(next++); };
        demo_wait_first_row(&ops);
        EXPECT_EQ(int32_t(next), k.reads);
    }
}

}  // namespace

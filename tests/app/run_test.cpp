// The real velmora7, started as a process on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/run_program.h"

namespace {

using namespace test_support;

// Reads width and height from a BMP header.
std::pair<int32_t, int32_t> bmp_size(const fs::path &p) {
    std::string b = read_file(p);
    if (b.size() < 26 || b.compare(0, 2, "BM") != 0) return {0, 0};
    auto le32 = [&](size_t o) {
        return int32_t(uint8_t(b[o]) | uint8_t(b[o + 1]) << 8 | uint8_t(b[o + 2]) << 16 |
                       uint32_t(uint8_t(b[o + 3])) << 24);
    };
    return {le32(18), std::abs(le32(22))};
}

// A key (here SIGINT, which SDL delivers as a quit event, like the close
// button) ends the run with the greeting and exit code 0.
TEST(Velmora7Run, KeyEndsTheRunWithTheGreetingAndExitCodeZero) {
    launch_plan plan;
    plan.program = VELMORA7_PATH;
    plan.name = "key";
    plan.input = "0\n";
    plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1"};
    plan.interrupt_when = first_frame_shown;
    run_result r = run_program(plan);
    ASSERT_TRUE(r.exited_with(0)) << "status " << r.status << "\nstderr: " << r.err;
    // The greeting ends the output: a line break, one line of text, two line breaks.
    ASSERT_GE(r.out.size(), greeting().size());
    EXPECT_EQ(r.out.substr(r.out.size() - greeting().size()), greeting());
    EXPECT_EQ(r.err, "");
    // What the window showed: 640x480 frames.
    auto [w, h] = bmp_size(r.dir / "SDL_window1-00000001.bmp");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    fs::remove_all(r.dir);
}

// The whole production with 16-bit sound on SDL's disk driver: it follows the
// music to its end by itself, exits 0 with the greeting, and the sound that
// went out is music, not silence.
TEST(Velmora7Run, LongWholeRunWithSoundEndsByItself) {
    launch_plan plan;
    plan.program = VELMORA7_PATH;
    plan.name = "whole";
    plan.input = "2\n";
    plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw"};
    plan.limit_seconds = 600;  // the music lasts about three and a half minutes
    run_result r = run_program(plan);
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(r.exited_with(0)) << "status " << r.status << "\nstderr: " << r.err;
    ASSERT_GE(r.out.size(), greeting().size());
    EXPECT_EQ(r.out.substr(r.out.size() - greeting().size()), greeting());
    std::string audio = read_file(r.dir / "audio.raw");
    ASSERT_GE(audio.size(), 44100u * 2 * 10);
    int64_t loud = 0;
    for (size_t i = 0; i + 1 < audio.size(); i += 2) {
        int16_t s = int16_t(uint8_t(audio[i]) | uint8_t(audio[i + 1]) << 8);
        loud += s > 2000 || s < -2000;
    }
    EXPECT_GT(loud, int64_t(audio.size() / 2 / 20)) << "mostly silent";
    fs::remove_all(r.dir);
}

}  // namespace

namespace {

using namespace test_support;

// With no display and no driver asked for, SDL would fall back to drawing
// into memory and the whole run would play unseen; instead the run ends at
// once with the display error, which says how to run headless.
TEST(Velmora7Run, NoDisplayIsADisplayErrorNotAnInvisibleRun) {
    launch_plan plan;
    plan.program = VELMORA7_PATH;
    plan.name = "nodisplay";
    plan.input = "0\n";
    plan.drop_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    plan.limit_seconds = 30;  // a run that did start would last minutes
    run_result r = run_program(plan);
    ASSERT_FALSE(r.timed_out) << "the production ran without a window";
    EXPECT_TRUE(r.exited_with(1)) << "status " << r.status << "\nstderr: " << r.err;
    // The system's own libraries may complain while SDL looks for a screen;
    // ours is the last line and the only one of its kind.
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("display error: no display available", 0), 0u) << r.err;
    EXPECT_NE(lines.back().find("SDL_VIDEODRIVER=dummy"), std::string::npos) << r.err;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("display error:", 0) == 0; }),
              1);
    EXPECT_EQ(r.out.find("Velmora 7 has ended"), std::string::npos) << r.out;
    fs::remove_all(r.dir);
}

}  // namespace

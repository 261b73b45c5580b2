// velmora7-capture: the whole production offline, its files, and its options.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using namespace test_support;

struct log_line {
    uint64_t frame, ms;
    int32_t section, t;
    uint32_t position;
    int32_t age;
};

std::vector<log_line> read_log(const fs::path &p) {
    std::vector<log_line> lines;
    std::istringstream in(read_file(p));
    log_line l;
    while (in >> l.frame >> l.ms >> l.section >> l.t >> l.position >> l.age) lines.push_back(l);
    return lines;
}

run_result capture(const std::string &name, std::vector<std::string> args) {
    launch_plan plan;
    plan.program = VELMORA7_CAPTURE;
    plan.name = name;
    plan.args = std::move(args);
    plan.limit_seconds = 900;
    return run_program(plan);
}

// RGB pixels of an 8-bit RGB PNG, empty when it cannot be read.
std::vector<uint8_t> read_png(const fs::path &p, uint32_t *w, uint32_t *h) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    *w = image.width;
    *h = image.height;
    return px;
}

const uint32_t bounds[8] = {199, 599, 999, 1499, 1899, 2299, 2348, 2356};

// The whole run, twice: the same files both times; the log follows the
// sections in order, each ending where the music passes its bound; the first
// frame is black (section 1 fades in); the music is in the WAV file.
TEST(Capture, WholeRunIsDeterministicAndFollowsTheMusic) {
    run_result a = capture("cap-a", {"--out", ".", "--every", "100000"});
    run_result b = capture("cap-b", {"--out", ".", "--every", "100000"});
    ASSERT_TRUE(a.exited_with(0)) << a.err;
    ASSERT_TRUE(b.exited_with(0)) << b.err;
    for (const char *f : {"frames.log", "music.wav", "frame_000000.png"})
        EXPECT_EQ(read_file(a.dir / f), read_file(b.dir / f)) << f;

    std::vector<log_line> log = read_log(a.dir / "frames.log");
    ASSERT_GT(log.size(), 100u);
    for (size_t i = 0; i < log.size(); i++) {
        const log_line &l = log[i];
        ASSERT_EQ(l.frame, i);
        EXPECT_EQ(l.ms, i * 1000 / 50);
        ASSERT_GE(l.section, 1);
        ASSERT_LE(l.section, 8);
        EXPECT_LE(l.position, bounds[l.section - 1]) << "frame " << i;
        if (i > 0 && l.section != log[i - 1].section) {
            EXPECT_GT(l.section, log[i - 1].section);
            EXPECT_EQ(l.t, 0) << "section " << l.section << " starts at t 0";
            // Every section between the two had already passed its bound.
            for (int32_t s = log[i - 1].section; s < l.section; s++)
                EXPECT_GT(l.position, bounds[s - 1]) << "frame " << i;
        }
    }
    EXPECT_EQ(log.front().section, 1);
    EXPECT_EQ(log.back().section, 8);

    uint32_t w = 0, h = 0;
    std::vector<uint8_t> first = read_png(a.dir / "frame_000000.png", &w, &h);
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    EXPECT_EQ(first, std::vector<uint8_t>(640 * 480 * 3, 0));

    std::string wav = read_file(a.dir / "music.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    auto le32 = [&](size_t o) {
        return uint32_t(uint8_t(wav[o])) | uint32_t(uint8_t(wav[o + 1])) << 8 |
               uint32_t(uint8_t(wav[o + 2])) << 16 | uint32_t(uint8_t(wav[o + 3])) << 24;
    };
    EXPECT_EQ(le32(24), 44100u);
    EXPECT_EQ(le32(40), wav.size() - 44);
    // As long as the run, give or take the last audio buffer.
    double secs = double(wav.size() - 44) / 88200.0;
    EXPECT_NEAR(secs, log.back().ms / 1000.0, 0.1);
    int64_t loud = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        loud += std::abs(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8)) > 2000;
    EXPECT_GT(loud, int64_t((wav.size() - 44) / 2 / 20));
    fs::remove_all(a.dir);
    fs::remove_all(b.dir);
}

TEST(Capture, WindowAndStrideChooseTheFramesWritten) {
    run_result r = capture("cap-window", {"--out", "out", "--fps", "25", "--from", "0.4", "--to", "1",
                                          "--every", "3"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    // 25 frames per second up to 1 s: frames 0..24; written from 0.4 s (frame 10)
    // every third frame number.
    std::vector<log_line> log = read_log(r.dir / "out/frames.log");
    EXPECT_EQ(log.size(), 25u);
    std::vector<std::string> pngs;
    for (const auto &e : fs::directory_iterator(r.dir / "out"))
        if (e.path().extension() == ".png") pngs.push_back(e.path().filename().string());
    std::sort(pngs.begin(), pngs.end());
    EXPECT_EQ(pngs, (std::vector<std::string>{"frame_000012.png", "frame_000015.png",
                                              "frame_000018.png", "frame_000021.png",
                                              "frame_000024.png"}));
    fs::remove_all(r.dir);
}

TEST(Capture, OptionsAreCheckedAndExplained) {
    run_result help = capture("cap-help", {"--help"});
    EXPECT_TRUE(help.exited_with(0));
    EXPECT_NE(help.out.find("--every"), std::string::npos);
    const std::vector<std::vector<std::string>> bad = {
        {},  // --out missing
        {"--out", "x", "--fps", "0"},
        {"--out", "x", "--fps", "2.5"},
        {"--out", "x", "--every", "-1"},
        {"--out", "x", "--from"},
        {"--out", "x", "--bogus"},
        {"--out", "x", "--to", "soon"},
    };
    for (const auto &args : bad) {
        run_result r = capture("cap-bad", args);
        EXPECT_TRUE(r.exited_with(2)) << args.size();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        fs::remove_all(r.dir);
    }
    fs::remove_all(help.dir);
}

}  // namespace

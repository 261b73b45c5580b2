// velmora7-capture: the whole production offline, its files, and its options.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/sha256.h"
#include "tests/support/png_file.h"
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

uint32_t le32(const std::string &b, size_t o) {
    return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 | uint32_t(uint8_t(b[o + 2])) << 16 |
           uint32_t(uint8_t(b[o + 3])) << 24;
}

// What a run that stopped early must leave in dir: a music.wav whose header
// tells its true size, a log of whole lines naming consecutive frames from 0,
// every PNG decoding to a whole 640x480 picture of a frame the log names,
// and no temporary file. Returns the log.
std::vector<log_line> expect_whole_files(const fs::path &dir) {
    EXPECT_TRUE(files_ending(dir, ".part").empty());
    std::string wav = read_file(dir / "music.wav");
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() >= 44) {
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(wav, 4), wav.size() - 8);
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(le32(wav, 40), wav.size() - 44);
        EXPECT_EQ(wav.size() % 2, 0u);
    }
    std::string text = read_file(dir / "frames.log");
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the log ends inside a line";
    std::vector<log_line> log = read_log(dir / "frames.log");
    EXPECT_EQ(log.size(), size_t(std::count(text.begin(), text.end(), '\n')));
    for (size_t i = 0; i < log.size(); i++) EXPECT_EQ(log[i].frame, i);
    for (const std::string &n : files_ending(dir, ".png")) {
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(read_png(dir / n, &w, &h).empty()) << n << " does not decode";
        EXPECT_EQ(w, 640u) << n;
        EXPECT_EQ(h, 480u) << n;
    }
    return log;
}

std::string sha256_hex(const void *data, size_t size) {
    demo_sha256 s;
    demo_sha256_begin(&s);
    demo_sha256_add(&s, data, size);
    uint8_t sum[DEMO_SHA256_BYTES];
    demo_sha256_end(&s, sum);
    char hex[DEMO_SHA256_HEX + 1];
    demo_sha256_hex(sum, hex);
    return hex;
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
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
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
        {"--out", "x", "--out"},
        // Windows with no frame in them: --to at or before --from, --from past
        // the end of the production (3'38.78").
        {"--out", "x", "--from", "10", "--to", "5"},
        {"--out", "x", "--from", "5", "--to", "5"},
        {"--out", "x", "--to", "0"},
        {"--out", "x", "--from", "218.8"},
        {"--out", "x", "--from", "1000", "--to", "2000"},
    };
    for (const auto &args : bad) {
        run_result r = capture("cap-bad", args);
        EXPECT_TRUE(r.exited_with(2)) << args.size();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(r.dir / "x")) << r.err;  // refused before anything is written
        fs::remove_all(r.dir);
    }
    // The last moment of the production still has a frame to write.
    run_result last = capture("cap-last", {"--out", "x", "--from", "218.71"});
    EXPECT_TRUE(last.exited_with(0)) << last.err;
    EXPECT_EQ(files_ending(last.dir / "x", ".png"), std::vector<std::string>{"frame_010936.png"});
    fs::remove_all(last.dir);
    // A folder below a regular file cannot be made, even by root: one line,
    // before any of the work.
    run_result nowhere = capture("cap-nowhere", {"--out", "stdin/x"});
    EXPECT_TRUE(nowhere.exited_with(1));
    EXPECT_EQ(nowhere.err, "velmora7-capture: cannot write into stdin/x: Not a directory\n");
    fs::remove_all(nowhere.dir);
    fs::remove_all(help.dir);
}

// --digest prints, for the same options, a line per PNG the files capture
// writes (the SHA-256 of its decoded RGB pixels) and one for the samples of
// its music.wav, and writes no file.
TEST(Capture, DigestLinesAreThoseOfTheFilesWritten) {
    const std::vector<std::string> window = {"--fps", "10", "--from", "1.2", "--to", "3", "--every", "4"};
    std::vector<std::string> files_args = {"--out", "out"}, digest_args = {"--digest"};
    files_args.insert(files_args.end(), window.begin(), window.end());
    digest_args.insert(digest_args.end(), window.begin(), window.end());
    run_result files = capture("cap-files", files_args);
    run_result digest = capture("cap-digest", digest_args);
    ASSERT_TRUE(files.exited_with(0)) << files.err;
    ASSERT_TRUE(digest.exited_with(0)) << digest.err;
    std::vector<std::string> want;
    for (const std::string &png : files_ending(files.dir / "out", ".png")) {
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> rgb = read_png(files.dir / "out" / png, &w, &h);
        ASSERT_EQ(rgb.size(), 640u * 480u * 3u) << png;
        want.push_back("frame " + png.substr(6, 6) + " " + sha256_hex(rgb.data(), rgb.size()));
    }
    // 10 frames a second up to 3 s, kept from 1.2 s: frames 12, 16, 20, 24 and 28.
    ASSERT_EQ(want.size(), 5u);
    EXPECT_EQ(want.front().substr(0, 12), "frame 000012");
    std::string wav = read_file(files.dir / "out/music.wav");
    ASSERT_GT(wav.size(), 44u);
    want.push_back("music " + sha256_hex(wav.data() + 44, wav.size() - 44));
    EXPECT_EQ(lines_of(digest.out), want);
    EXPECT_EQ(files_ending(digest.dir, ""), (std::vector<std::string>{"stderr", "stdin", "stdout"}));
    fs::remove_all(files.dir);
    fs::remove_all(digest.dir);
}

// A digest is its own mode, and its lines are output like any file: a
// standard output that cannot take them ends the run with exit code 1.
TEST(Capture, DigestModeIsAloneAndItsOutputChecked) {
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--digest", "--out", "x"},
                                                 std::vector<std::string>{"--out", "x", "--digest"}}) {
        run_result r = capture("cap-digest-out", args);
        EXPECT_TRUE(r.exited_with(2)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(r.dir / "x"));
        fs::remove_all(r.dir);
    }
    launch_plan plan = capture_plan("cap-digest-full", {"-c", "exec \"$0\" --digest --to 1 > /dev/full",
                                                        VELMORA7_CAPTURE});
    plan.program = "/bin/bash";
    run_result full = run_program(plan);
    EXPECT_TRUE(full.exited_with(1)) << full.err;
    std::vector<std::string> lines = lines_of(full.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "velmora7-capture: cannot write standard output: No space left on device");
    fs::remove_all(full.dir);
}

// SIGINT or SIGTERM while frames are being written: the run stops at the next
// frame, finishes the frames in flight, says where it stopped and exits 130;
// every file left is whole and the sound matches the frames logged.
TEST(Capture, AStopSignalEndsTheRunWithWholeFiles) {
    for (int sig : {SIGINT, SIGTERM}) {
        launch_plan plan = capture_plan("cap-signal", {"--out", "out"});
        plan.interrupt_signal = sig;
        plan.interrupt_when = [](const fs::path &dir) { return fs::exists(dir / "out/frame_000040.png"); };
        run_result r = run_program(plan);
        ASSERT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited_with(130)) << "signal " << sig << " status " << r.status << "\n" << r.err;
        std::vector<std::string> lines = lines_of(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("velmora7-capture: interrupted; stopped before frame ", 0), 0u) << r.err;
        std::vector<log_line> log = expect_whole_files(r.dir / "out");
        ASSERT_GE(log.size(), 41u) << "signal " << sig;
        EXPECT_LT(log.size(), 10000u) << "the run went on to the end";
        EXPECT_NE(lines.back().find("frame " + std::to_string(log.size()) + " "), std::string::npos) << r.err;
        // Every frame is written (one PNG per frame), and each PNG is of a logged frame.
        std::vector<std::string> pngs = files_ending(r.dir / "out", ".png");
        EXPECT_EQ(pngs.size(), log.size());
        char last[32];
        std::snprintf(last, sizeof last, "frame_%06zu.png", log.size() - 1);
        EXPECT_EQ(pngs.back(), last);
        // The sound reaches the last frame, within one audio buffer (2048 samples).
        double sound_s = double(fs::file_size(r.dir / "out/music.wav") - 44) / 88200.0;
        EXPECT_NEAR(sound_s, double(log.back().ms + 20) / 1000.0, 2048.0 / 44100.0);
        fs::remove_all(r.dir);
    }
}

// Under a file size limit of 1 MiB the music file is the first to reach it,
// 11.9 seconds in: the run stops there with one line naming it, the WAV
// keeps a header true to the sound in it, and every other file is whole.
TEST(Capture, AFileSizeLimitStopsTheRunAtTheFirstFailedWrite) {
    launch_plan plan = with_file_size_limit(capture_plan("cap-ulimit", {"--out", "out", "--every", "50"}), 1024);
    run_result r = run_program(plan);
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited_with(1)) << r.err;
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "velmora7-capture: cannot write out/music.wav: File too large");
    std::vector<log_line> log = expect_whole_files(r.dir / "out");
    EXPECT_LE(fs::file_size(r.dir / "out/music.wav"), 1024u * 1024u);
    EXPECT_GT(fs::file_size(r.dir / "out/music.wav"), 1024u * 1024u - 4096u);  // filled to the last whole buffer
    // Frames whose PNGs were still waiting when the write failed are dropped,
    // so the log may end a little before the sound, never after it. On two
    // cores up to six stills (a second each here) wait in the encoder's queue
    // or in its hands; a loaded machine leaves all six waiting.
    ASSERT_FALSE(log.empty());
    EXPECT_LE(log.back().ms, 11889u) << "the run went on after the failure";
    EXPECT_GT(log.back().ms, 4000u);
    fs::remove_all(r.dir);
}

// A limit of 20 KiB stops it at the first PNG that needs more: that frame's
// file is not there, and the log ends before it.
TEST(Capture, APngOverTheLimitIsNotLeftBehind) {
    launch_plan plan = with_file_size_limit(capture_plan("cap-ulimit-png", {"--out", "out"}), 20);
    run_result r = run_program(plan);
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited_with(1)) << r.err;
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    const std::string prefix = "velmora7-capture: cannot write out/frame_";
    ASSERT_EQ(lines.back().rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(lines.back().find(".png: File too large"), std::string::npos) << r.err;
    uint64_t failed = std::stoull(lines.back().substr(prefix.size(), 6));
    EXPECT_FALSE(fs::exists(r.dir / "out" / lines.back().substr(prefix.size() - 6, 16)));
    std::vector<log_line> log = expect_whole_files(r.dir / "out");
    EXPECT_LE(log.size(), failed);
    fs::remove_all(r.dir);
}

}  // namespace

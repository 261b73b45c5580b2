// velmora7-capture --video, read back with Debian's ffmpeg and ffprobe: the
// lossless file gives back the PNG capture's frames and music.wav's samples
// exactly, the MP4 is what players and video sites expect, --scale repeats
// pixels, and interrupts, failed writes and bad options leave a whole file or
// none.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;

constexpr size_t FRAME_BYTES = 640 * 480 * 3;

std::string quoted(const fs::path &p) { return "'" + p.string() + "'"; }

// The video's frames as RGB bytes, one after the other, and its sound as
// 16-bit little-endian samples.
std::string frames_of(const fs::path &video) {
    return output_of(std::string(VELMORA7_FFMPEG) + " -v error -i " + quoted(video) +
                     " -f rawvideo -pix_fmt rgb24 -");
}
std::string sound_of(const fs::path &video) {
    return output_of(std::string(VELMORA7_FFMPEG) + " -v error -i " + quoted(video) +
                     " -f s16le -acodec pcm_s16le -");
}

// ffprobe's view: one map of fields per stream, in order, and the container's.
struct probe {
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> format;
};
probe probe_of(const fs::path &video) {
    std::string text = output_of(std::string(VELMORA7_FFPROBE) +
                                 " -v error -count_frames -show_streams -show_format -of flat=s=_ " + quoted(video));
    probe p;
    for (const std::string &line : lines_of(text)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (key.rfind("streams_stream_", 0) == 0) {
            size_t index_end = key.find('_', 15);
            size_t index = std::stoul(key.substr(15, index_end - 15));
            if (p.streams.size() <= index) p.streams.resize(index + 1);
            p.streams[index][key.substr(index_end + 1)] = value;
        } else if (key.rfind("format_", 0) == 0) {
            p.format[key.substr(7)] = value;
        }
    }
    return p;
}

std::string pngs_as_rgb(const fs::path &dir, size_t *count) {
    std::string all;
    *count = 0;
    for (const std::string &name : files_ending(dir, ".png")) {
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> rgb = read_png(dir / name, &w, &h);
        EXPECT_EQ(rgb.size(), size_t(w) * h * 3) << name;
        all.append(reinterpret_cast<const char *>(rgb.data()), rgb.size());
        (*count)++;
    }
    return all;
}

// music.wav's samples from ms_from to ms_to, as the video takes them.
std::string wav_slice(const fs::path &wav, uint64_t ms_from, uint64_t ms_to) {
    std::string all = read_file(wav);
    const size_t a = 44 + 2 * size_t(ms_from * 44100 / 1000), b = 44 + 2 * size_t(ms_to * 44100 / 1000);
    EXPECT_LE(b, all.size());
    return b <= all.size() ? all.substr(a, b - a) : std::string();
}

std::vector<std::string> window(const char *from, const char *to) { return {"--from", from, "--to", to}; }

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Across the change from section 1 to 2 (frame 1691, 33.82 s): every frame
// and every sample of the lossless video equals the PNG capture's.
TEST(Video, LosslessMkvGivesBackThePngCaptureExactly) {
    const std::vector<std::string> span = window("33.5", "34.3");
    run_result pngs = capture("video-pngs", with({"--out", "out"}, span));
    run_result mkv = capture("video-mkv", with({"--video", "v.mkv"}, span));
    ASSERT_TRUE(pngs.exited_with(0)) << pngs.err;
    ASSERT_TRUE(mkv.exited_with(0)) << mkv.err;
    EXPECT_EQ(files_ending(mkv.dir, ".part"), std::vector<std::string>{});

    size_t count = 0;
    const std::string want = pngs_as_rgb(pngs.dir / "out", &count);
    EXPECT_EQ(count, 40u);  // 33.5 s to 34.3 s at 50 frames a second
    const std::string got = frames_of(mkv.dir / "v.mkv");
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < count; k++)
        EXPECT_TRUE(got.compare(k * FRAME_BYTES, FRAME_BYTES, want, k * FRAME_BYTES, FRAME_BYTES) == 0)
            << "frame " << 1675 + k;
    // The two sections are both in it: the last frame is not black.
    EXPECT_NE(want.substr(want.size() - FRAME_BYTES), std::string(FRAME_BYTES, '\0'));

    EXPECT_EQ(sound_of(mkv.dir / "v.mkv"), wav_slice(pngs.dir / "out/music.wav", 33500, 34300));
    probe p = probe_of(mkv.dir / "v.mkv");
    ASSERT_EQ(p.streams.size(), 2u);
    EXPECT_EQ(p.streams[0]["codec_name"], "ffv1");
    EXPECT_EQ(p.streams[1]["codec_name"], "flac");
    fs::remove_all(pngs.dir);
    fs::remove_all(mkv.dir);
}

// H.264 4:2:0 tagged BT.709 limited range, AAC at 44.1 kHz, of the same
// length to within a frame, the index in front of the data.
TEST(Video, Mp4HasOneH264AndOneAacStreamInStep) {
    run_result r = capture("video-mp4", with({"--video", "v.mp4", "--fps", "25"}, window("100", "103")));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    probe p = probe_of(r.dir / "v.mp4");
    ASSERT_EQ(p.streams.size(), 2u);
    std::map<std::string, std::string> &v = p.streams[0], &a = p.streams[1];
    EXPECT_EQ(v["codec_type"], "video");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "640");
    EXPECT_EQ(v["height"], "480");
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    EXPECT_EQ(v["nb_read_frames"], "75");
    EXPECT_EQ(v["color_space"], "bt709");
    EXPECT_EQ(v["color_primaries"], "bt709");
    EXPECT_EQ(v["color_transfer"], "bt709");
    EXPECT_EQ(v["color_range"], "tv");
    EXPECT_EQ(a["codec_type"], "audio");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "1");
    EXPECT_NEAR(std::stod(v["duration"]), 3.0, 1e-6);
    EXPECT_NEAR(std::stod(a["duration"]), std::stod(v["duration"]), 1.0 / 25);
    std::string bytes = read_file(r.dir / "v.mp4");
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "the index is not in front";
    fs::remove_all(r.dir);
}

// --scale 2: 1280x960, every 2x2 block one pixel of the 640x480 frame, in
// the video and in PNGs alike.
TEST(Video, ScaleRepeatsEveryPixel) {
    const std::vector<std::string> span = window("150", "150.1");
    run_result plain = capture("video-plain", with({"--out", "out"}, span));
    run_result big = capture("video-scaled", with({"--video", "v.mkv", "--scale", "2"}, span));
    run_result big_pngs = capture("video-scaled-pngs", with({"--out", "out", "--scale", "2"}, span));
    ASSERT_TRUE(plain.exited_with(0)) << plain.err;
    ASSERT_TRUE(big.exited_with(0)) << big.err;
    ASSERT_TRUE(big_pngs.exited_with(0)) << big_pngs.err;
    size_t count = 0, big_count = 0;
    const std::string small = pngs_as_rgb(plain.dir / "out", &count);
    const std::string scaled_pngs = pngs_as_rgb(big_pngs.dir / "out", &big_count);
    ASSERT_EQ(count, 5u);
    ASSERT_EQ(big_count, 5u);
    probe p = probe_of(big.dir / "v.mkv");
    ASSERT_FALSE(p.streams.empty());
    EXPECT_EQ(p.streams[0]["width"], "1280");
    EXPECT_EQ(p.streams[0]["height"], "960");
    const std::string video = frames_of(big.dir / "v.mkv");
    ASSERT_EQ(video.size(), 4 * small.size());
    EXPECT_EQ(scaled_pngs, video);
    size_t wrong = 0;
    for (size_t k = 0; k < count; k++)
        for (size_t y = 0; y < 960; y++)
            for (size_t x = 0; x < 1280; x++)
                wrong += video.compare(k * 4 * FRAME_BYTES + (y * 1280 + x) * 3, 3, small,
                                       k * FRAME_BYTES + ((y / 2) * 640 + x / 2) * 3, 3) != 0;
    EXPECT_EQ(wrong, 0u);
    fs::remove_all(plain.dir);
    fs::remove_all(big.dir);
    fs::remove_all(big_pngs.dir);
}

// Ctrl-C or SIGTERM: the video ends at the next frame, playable, with its
// sound, under its own name; exit code 130 and where it stopped.
TEST(Video, AnInterruptEndsAWholeVideo) {
    for (int sig : {SIGINT, SIGTERM}) {
        launch_plan plan = capture_plan("video-signal", {"--video", "v.mp4"});
        plan.interrupt_signal = sig;
        plan.interrupt_when = [](const fs::path &dir) {
            std::error_code ec;
            return fs::file_size(dir / "v.mp4.part", ec) > 300000 && !ec;
        };
        run_result r = run_program(plan);
        ASSERT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited_with(130)) << "signal " << sig << "\n" << r.err;
        std::vector<std::string> lines = lines_of(r.err);
        ASSERT_FALSE(lines.empty());
        const std::string said = "velmora7-capture: interrupted; stopped before frame ";
        ASSERT_EQ(lines.back().rfind(said, 0), 0u) << r.err;
        const uint64_t frames = std::stoull(lines.back().substr(said.size()));
        EXPECT_FALSE(fs::exists(r.dir / "v.mp4.part"));
        probe p = probe_of(r.dir / "v.mp4");
        ASSERT_EQ(p.streams.size(), 2u) << "signal " << sig;
        EXPECT_EQ(p.streams[0]["nb_read_frames"], std::to_string(frames));
        EXPECT_LT(frames, 10000u) << "the run went on to the end";
        EXPECT_NEAR(std::stod(p.streams[1]["duration"]), double(frames) / 50, 1.0 / 50);
        fs::remove_all(r.dir);
    }
}

// A file size limit: the run stops at the failed write with one line naming
// the file, and no video is left, whole or partial.
TEST(Video, AFailedWriteLeavesNoVideo) {
    for (const char *name : {"v.mkv", "v.mp4"}) {
        launch_plan plan = with_file_size_limit(capture_plan("video-ulimit", {"--video", name, "--to", "60"}), 256);
        run_result r = run_program(plan);
        ASSERT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited_with(1)) << r.err;
        std::vector<std::string> lines = lines_of(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "velmora7-capture: cannot write " + std::string(name) + ": File too large");
        EXPECT_FALSE(fs::exists(r.dir / name));
        EXPECT_FALSE(fs::exists(r.dir / (std::string(name) + ".part")));
        fs::remove_all(r.dir);
    }
}

TEST(Video, OptionsAreCheckedFirst) {
    const std::vector<std::vector<std::string>> bad = {
        {"--video", "v.avi"},
        {"--video", "v"},
        {"--video", "v.mp4", "--every", "2"},
        {"--video", "v.mp4", "--out", "x"},
        {"--video", "v.mp4", "--digest"},
        {"--video", "v.mp4", "--fps", "61"},
        {"--video", "v.mkv", "--scale", "5"},
        {"--out", "x", "--scale", "0"},
        {"--digest", "--scale", "2"},
    };
    for (const auto &args : bad) {
        run_result r = capture("video-bad", args);
        EXPECT_TRUE(r.exited_with(2)) << args[1] << " " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(files_ending(r.dir, ""), (std::vector<std::string>{"stderr", "stdin", "stdout"}));
        fs::remove_all(r.dir);
    }
    run_result avi = capture("video-avi", {"--video", "v.avi"});
    EXPECT_NE(avi.err.find(".mp4"), std::string::npos) << avi.err;
    EXPECT_NE(avi.err.find(".mkv"), std::string::npos) << avi.err;
    fs::remove_all(avi.dir);
    // A folder that is not there: one line before any of the work.
    run_result nowhere = capture("video-nowhere", {"--video", "nowhere/v.mp4"});
    EXPECT_TRUE(nowhere.exited_with(1));
    EXPECT_EQ(nowhere.err, "velmora7-capture: cannot write nowhere/v.mp4: No such file or directory\n");
    fs::remove_all(nowhere.dir);
}

}  // namespace

// The sound prompt of the real velmora7: bad answers end the program before
// any window; answers 1 and 2 open the audio output (SDL's disk driver, so no
// sound card is needed) in the format of the mode; without sound the timer
// carries the music to its end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

namespace {

using namespace test_support;

const char prompt_text[] =
    "Select your sound device:\n0 - None\n1 - 8-bit 22kHz\n2 - 16-bit 44kHz\n";

// velmora7 with answer on its standard input, on the dummy video driver (every
// window update saved as a BMP) and the disk audio driver writing audio.raw.
// Once a frame shows, SIGINT ends the run through SDL's quit event.
run_result run_velmora7(const std::string &name, const std::string &answer) {
    launch_plan plan;
    plan.program = VELMORA7_PATH;
    plan.name = "sound-" + name;
    plan.input = answer;
    plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=disk",
                    "SDL_DISKAUDIOFILE=audio.raw"};
    plan.interrupt_when = first_frame_shown;
    return run_program(plan);
}

TEST(SndProgram, AnswerOtherThan012EndsBeforeAnyWindowWithMinusOne) {
    const char *answers[] = {"3\n", "a\n", "-\n", ""};
    for (const char *answer : answers) {
        SCOPED_TRACE(testing::Message() << "answer \"" << answer << "\"");
        run_result r = run_velmora7("bad", answer);
        EXPECT_TRUE(r.exited_with(255)) << "status " << r.status;
        EXPECT_EQ(r.err, "Music device failure.\n");
        EXPECT_EQ(r.out, prompt_text);
        EXPECT_FALSE(first_frame_shown(r.dir));
        EXPECT_FALSE(fs::exists(r.dir / "audio.raw"));
        fs::remove_all(r.dir);
    }
}

TEST(SndProgram, Answers1And2OpenTheOutputInTheirFormat) {
    struct Case {
        const char *answer;
        size_t buffer_bytes;  // 2048 samples of 8 or 16 bits
        char silence;         // what a paused output writes
    };
    const Case cases[] = {{"1\n", 2048, char(128)}, {"2\n", 4096, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer);
        run_result r = run_velmora7("good", c.answer);
        EXPECT_TRUE(first_frame_shown(r.dir));
        ASSERT_TRUE(r.exited_with(0)) << "status " << r.status << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(prompt_text, 0), 0u) << r.out;
        EXPECT_EQ(r.err.find("Music device failure."), std::string::npos) << r.err;
        // The output was open, wrote whole buffers of the mode's format and was
        // closed; it opens paused, so the first buffer is the format's silence.
        std::string audio = read_file(r.dir / "audio.raw");
        ASSERT_GE(audio.size(), c.buffer_bytes);
        EXPECT_EQ(audio.size() % c.buffer_bytes, 0u) << audio.size();
        EXPECT_EQ(audio.substr(0, c.buffer_bytes), std::string(c.buffer_bytes, c.silence));
        fs::remove_all(r.dir);
    }
}

// --sound N answers the question in advance: no prompt, and the standard
// input (here closed) is never read. Each mode opens its own output.
TEST(SndProgram, SoundOptionSkipsThePromptWithStandardInputClosed) {
    struct Case {
        const char *mode;
        size_t buffer_bytes;  // 0: no audio output is opened
    };
    const Case cases[] = {{"0", 0}, {"1", 2048}, {"2", 4096}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "--sound " << c.mode);
        launch_plan plan;
        plan.program = VELMORA7_PATH;
        plan.args = {"--sound", c.mode};
        plan.name = "sound-option";
        plan.close_stdin = true;
        plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=disk",
                        "SDL_DISKAUDIOFILE=audio.raw"};
        plan.interrupt_when = first_frame_shown;
        run_result r = run_program(plan);
        EXPECT_TRUE(first_frame_shown(r.dir));
        ASSERT_TRUE(r.exited_with(0)) << "status " << r.status << "\n" << r.err;
        EXPECT_EQ(r.out, greeting());  // no prompt before it
        // (SDL's disk driver announces itself on stderr; nothing of ours is there.)
        EXPECT_EQ(r.err.find("Music device failure."), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("velmora7:"), std::string::npos) << r.err;
        if (c.buffer_bytes == 0) {
            EXPECT_FALSE(fs::exists(r.dir / "audio.raw"));
        } else {
            std::string audio = read_file(r.dir / "audio.raw");
            ASSERT_GE(audio.size(), c.buffer_bytes);
            EXPECT_EQ(audio.size() % c.buffer_bytes, 0u) << audio.size();
        }
        fs::remove_all(r.dir);
    }
}

// --sound 2 on SDL's disk driver with no standard input plays the music: after
// a few seconds the output holds loud 16-bit samples, not only silence.
TEST(SndProgram, SoundOptionTwoPlaysTheMusic) {
    constexpr size_t seconds_of_sound = 6;
    launch_plan plan;
    plan.program = VELMORA7_PATH;
    plan.args = {"--sound", "2"};
    plan.name = "sound-option-music";
    plan.close_stdin = true;
    plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw"};
    plan.interrupt_when = [](const fs::path &dir) {
        std::error_code ec;
        return fs::file_size(dir / "audio.raw", ec) >= seconds_of_sound * 44100 * 2 && !ec;
    };
    run_result r = run_program(plan);
    ASSERT_TRUE(r.exited_with(0)) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(r.out, greeting());
    std::string audio = read_file(r.dir / "audio.raw");
    ASSERT_GE(audio.size(), seconds_of_sound * 44100 * 2);
    int64_t loud = 0;
    for (size_t i = 0; i + 1 < audio.size(); i += 2) {
        int16_t v = int16_t(uint8_t(audio[i]) | uint8_t(audio[i + 1]) << 8);
        loud += v > 2000 || v < -2000;
    }
    // A second of loud samples at least, out of six.
    EXPECT_GT(loud, int64_t(44100)) << "mostly silent";
    fs::remove_all(r.dir);
}

// With no sound the timer drives the music through every section bound: the
// program ends by itself, exit code 0, the greeting last on its output. At 50
// ticks per second that takes about three and a quarter minutes.
TEST(SndProgram, LongSilentRunFollowsTheMusicToTheEndByItself) {
    launch_plan plan;
    plan.program = VELMORA7_PATH;
    plan.name = "sound-end";
    plan.input = "0\n";
    plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    plan.limit_seconds = 400;  // only against a hang
    run_result r = run_program(plan);
    ASSERT_FALSE(r.timed_out) << "still running after 400 s";
    ASSERT_TRUE(r.exited_with(0)) << "status " << r.status << "\n" << r.err;
    ASSERT_GE(r.out.size(), greeting().size());
    EXPECT_EQ(r.out.substr(r.out.size() - greeting().size()), greeting());
    EXPECT_EQ(r.out.rfind(prompt_text, 0), 0u);
    fs::remove_all(r.dir);
}

}  // namespace

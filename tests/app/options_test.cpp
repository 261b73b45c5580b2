// The command line of velmora7: what it asks for, and that a mistake ends the
// program with one line and exit code 2 before anything opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;

struct Parsed {
    int32_t result;
    demo_options options;
    std::string out, err;
};

// Each call prepends the program name as argv[0], so the cases list only the real arguments; the
// vector is not resized after that insert, so args.data() stays valid for the parser.
Parsed parse(std::vector<const char *> args) {
    args.insert(args.begin(), "velmora7");
    Parsed p;
    // A sentinel: every case expects DEMO_SOUND_ASK or 0 for fullscreen, so a field the parser
    // never writes shows up as 99 and fails the comparison.
    p.options = {99, 99};
    // Both streams are captured before the call and read back after it, so any text the parser
    // prints, even on success, is compared against what the case expects.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.result = demo_parse_options(int(args.size()), args.data(), &p.options);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

TEST(DemoOptions, WhatTheCommandLineAsksFor) {
    struct Case {
        std::vector<const char *> args;
        int32_t sound, fullscreen;
    };
    // Repeats are legal: a later --sound replaces an earlier one, and a second --fullscreen
    // changes nothing.
    const Case cases[] = {
        {{}, DEMO_SOUND_ASK, 0},  // the plain run: the prompt and a window
        {{"--sound", "0"}, 0, 0},
        {{"--sound", "1"}, 1, 0},
        {{"--sound", "2"}, 2, 0},
        {{"--fullscreen"}, DEMO_SOUND_ASK, 1},
        {{"--fullscreen", "--sound", "2"}, 2, 1},
        {{"--sound", "0", "--fullscreen"}, 0, 1},
        {{"--sound", "1", "--sound", "2"}, 2, 0},  // the last one counts
        {{"--fullscreen", "--fullscreen"}, DEMO_SOUND_ASK, 1},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        // All cases share one loop body, so the trace labels a failure with the argument count and
        // expected sound to tell the cases apart.
        SCOPED_TRACE(testing::Message() << c.args.size() << " arguments, sound " << c.sound);
        // Streaming p.err shows the parser's own message if a valid command line is rejected.
        EXPECT_EQ(p.result, DEMO_OPTIONS_RUN) << p.err;
        EXPECT_EQ(p.options.sound, c.sound);
        EXPECT_EQ(p.options.fullscreen, c.fullscreen);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }
}

// Anything else is one line on stderr, naming what was wrong.
TEST(DemoOptions, MistakesAreOneLineOnStderr) {
    struct Case {
        std::vector<const char *> args;
        const char *err;
    };
    // The values test the edges of the check: '/' sits just below '0' in ASCII, '10' and '2x'
    // start with a valid digit, and '' is empty; each must be refused whole and quoted as given.
    const Case cases[] = {
        {{"--sound", "7"}, "velmora7: --sound takes 0, 1 or 2, not '7' (see --help)\n"},
        {{"--sound", "3"}, "velmora7: --sound takes 0, 1 or 2, not '3' (see --help)\n"},
        {{"--sound", "-1"}, "velmora7: --sound takes 0, 1 or 2, not '-1' (see --help)\n"},
        {{"--sound", "10"}, "velmora7: --sound takes 0, 1 or 2, not '10' (see --help)\n"},  // the prompt would take it
        {{"--sound", "2x"}, "velmora7: --sound takes 0, 1 or 2, not '2x' (see --help)\n"},
        {{"--sound", ""}, "velmora7: --sound takes 0, 1 or 2, not '' (see --help)\n"},
        {{"--sound", "/"}, "velmora7: --sound takes 0, 1 or 2, not '/' (see --help)\n"},  // just below '0'
        {{"--sound"}, "velmora7: --sound needs a value: 0, 1 or 2 (see --help)\n"},
        {{"--fullscreen", "--sound"}, "velmora7: --sound needs a value: 0, 1 or 2 (see --help)\n"},
        {{"--window"}, "velmora7: unknown option '--window' (see --help)\n"},
        {{"-h"}, "velmora7: unknown option '-h' (see --help)\n"},
        {{"2"}, "velmora7: unknown option '2' (see --help)\n"},
        {{"--sound=2"}, "velmora7: unknown option '--sound=2' (see --help)\n"},
        {{"--sound", "2", "--fast"}, "velmora7: unknown option '--fast' (see --help)\n"},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, DEMO_OPTIONS_BAD) << c.err;
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(p.out, "");
    }
}

// The help names every option, the keys and the environment variables.
TEST(DemoOptions, HelpListsOptionsKeysAndEnvironment) {
    // --help wins even when it follows valid options.
    for (std::vector<const char *> args : {std::vector<const char *>{"--help"},
                                           std::vector<const char *>{"--sound", "1", "--help"}}) {
        Parsed p = parse(args);
        EXPECT_EQ(p.result, DEMO_OPTIONS_HELP);
        EXPECT_EQ(p.err, "");
        // rfind with a start of 0 only matches at the beginning, so this checks that the output
        // starts with the usage line.
        EXPECT_EQ(p.out.rfind("usage: velmora7", 0), 0u) << p.out;
        for (const char *word : {"--fullscreen", "--sound N", "--help", "0 none", "1 8-bit 22 kHz",
                                 "2 16-bit 44 kHz", "any key ends the run", "SDL_VIDEODRIVER=dummy",
                                 "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE"})
            EXPECT_NE(p.out.find(word), std::string::npos) << word;
    }
}

// The real program: a mistake costs no prompt, no window and no sound output.
TEST(Velmora7Options, MistakesExitWithTwoBeforeAnythingOpens) {
    const std::vector<std::string> cases[] = {
        {"--sound", "7"}, {"--sound"}, {"--bogus"}, {"--fullscreen", "--sound", "12"}};
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
        launch_plan plan;
        plan.program = VELMORA7_PATH;
        plan.args = args;
        plan.name = "options-bad";
        // An answer for the sound prompt is supplied, so a program that wrongly got past parsing
        // would go on to open a window and sound, which the checks below would see.
        plan.input = "2\n";
        // The dummy video driver saves frames and the disk audio driver writes audio.raw, giving
        // on-disk evidence of whether either device was opened.
        plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=disk",
                        "SDL_DISKAUDIOFILE=audio.raw"};
        plan.limit_seconds = 20;
        run_result r = run_program(plan);
        // Exit code 2 is the contract for a bad command line; the status and stderr are printed to
        // explain a failure.
        EXPECT_TRUE(r.exited_with(2)) << "status " << r.status << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("velmora7: ", 0), 0u) << r.err;
        EXPECT_FALSE(first_frame_shown(r.dir));
        EXPECT_FALSE(fs::exists(r.dir / "audio.raw"));
        // Each case leaves a run directory behind, removed here so the next case starts without
        // its files.
        fs::remove_all(r.dir);
    }
}

TEST(Velmora7Options, HelpExitsWithZeroBeforeAnythingOpens) {
    launch_plan plan;
    plan.program = VELMORA7_PATH;
    plan.args = {"--help"};
    plan.name = "options-help";
    // With stdin closed, a program that reached the prompt would get no answer; the check on the
    // prompt text below shows help exits before asking.
    plan.close_stdin = true;
    plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=dummy"};
    plan.limit_seconds = 20;
    run_result r = run_program(plan);
    EXPECT_TRUE(r.exited_with(0)) << "status " << r.status;
    EXPECT_EQ(r.out.rfind("usage: velmora7", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Select your sound device"), std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(first_frame_shown(r.dir));
    fs::remove_all(r.dir);
}

}  // namespace

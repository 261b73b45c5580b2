// velmora7-modtrace on small modules written here: its lines, its options and
// its answers to files that are not modules.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sound/pt_fixture.h"

namespace {

using namespace pt_test;
namespace fs = std::filesystem;

// code stays -1 unless the shell exited normally, so a trace killed by a signal never matches an
// expected exit code.
struct run_result {
    int code = -1;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// tests read as "nothing printed".
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a scratch directory named after the process id, and TearDown removes it with
// everything the runs wrote into it.
class PtModtrace : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velmora7-modtrace-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string &name, const std::vector<uint8_t> &bytes) {
        fs::path p = dir / name;
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 std::streamsize(bytes.size()));
        return p;
    }

    // args is pasted into a shell command unquoted. Each run overwrites the same out and err
    // files, so a result must be read before the next run.
    run_result run(const std::string &args) {
        std::string cmd = std::string(VELMORA7_MODTRACE) + " " + args + " >" + (dir / "out").string() +
                          " 2>" + (dir / "err").string();
        int status = std::system(cmd.c_str());
        run_result r;
        // WEXITSTATUS is only meaningful after WIFEXITED; otherwise code keeps its -1.
        if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
        r.out = read_file(dir / "out");
        r.err = read_file(dir / "err");
        return r;
    }
};

TEST_F(PtModtrace, PrintsWhatEveryVoiceWasLastGivenTickByTick) {
    song_plan song;
    // Row 0 holds two cells: channel 0 plays note 36 with sample 1 and arpeggio 047, and channel 1
    // plays note 40 with sample 2 and set volume 0x20. Row 1 puts volume slide A02 on channel 0
    // with no note (-1).
    song.rows = {{{36, 1, 0x0, 0x47}, {40, 2, 0xC, 0x20}}, {{-1, 0, 0xA, 0x02}}};
    fs::path mod = write("tiny.mod", make_module(song));
    run_result r = run(mod.string() + " --ticks 8");
    ASSERT_EQ(r.code, 0) << r.err;
    // Channel 1: note 40 with sample 2 (finetune +2) and volume 0x20.
    const std::string ch1 = " | 2 " + std::to_string(pt_period_table[2][40]) + " 32 | 0 0 0 | 0 0 0\n";
    // Each line starts with the tick count, order, row and tick in row. A group then follows for
    // each of the four channels: sample, period, volume. At the default speed of 6, tick 6 is row
    // 1, tick 0, and the slide first shows at tick 7 (40 - 2 = 38).
    const std::string expected = "0 0 0 0 | 1 428 40" + ch1 +  // the arpeggio's row start: the note
                                 "1 0 0 1 | 1 339 40" + ch1 +  // + 4 semitones
                                 "2 0 0 2 | 1 285 40" + ch1 +  // + 7
                                 "3 0 0 3 | 1 428 40" + ch1 +
                                 "4 0 0 4 | 1 339 40" + ch1 +
                                 "5 0 0 5 | 1 285 40" + ch1 +
                                 "6 0 1 0 | 1 285 40" + ch1 +  // row 1: a volume slide, 2 down a tick
                                 "7 0 1 1 | 1 285 38" + ch1;
    EXPECT_EQ(r.out, expected);
}

TEST_F(PtModtrace, Runs3000TicksUnlessToldOtherwise) {
    song_plan song;
    fs::path mod = write("empty.mod", make_module(song));
    run_result r = run(mod.string());
    ASSERT_EQ(r.code, 0) << r.err;
    size_t lines = 0;
    // One line per tick, so counting newlines counts ticks.
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, 3000u);
    // Only the first 38 characters are compared: tick 0 at order 0 row 0, then four channels with
    // no sample, period or volume.
    EXPECT_EQ(r.out.substr(0, 38), "0 0 0 0 | 0 0 0 | 0 0 0 | 0 0 0 | 0 0 ");
}

TEST_F(PtModtrace, AFileThatIsNotAModuleGivesTheLoadersReason) {
    // 2000 bytes of 0x55 carry no known signature, so the loader's own message must reach stderr
    // and exit code 1, with nothing on stdout.
    fs::path junk = write("junk.mod", std::vector<uint8_t>(2000, 0x55));
    run_result r = run(junk.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("pt_takemod error: unknown module type!"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    // A path that does not exist also gives code 1; only a non-empty message is required.
    r = run((dir / "missing.mod").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.empty());
}

TEST_F(PtModtrace, ACutModuleStillPlays) {
    song_plan song;
    song.rows = {{{36, 1}, {40, 2}}, {{38, 3}}};
    std::vector<uint8_t> bytes = make_module(song);
    // Dropping the last 1500 bytes cuts into the end of the file, yet the trace must still load it
    // and print every tick.
    bytes.resize(bytes.size() - 1500);
    fs::path mod = write("cut.mod", bytes);
    run_result r = run(mod.string() + " --ticks 20");
    ASSERT_EQ(r.code, 0) << r.err;
    size_t lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, 20u);
    // Tick 19 at speed 6 is 3 * 6 + 1: order 0, row 3, tick 1.
    EXPECT_NE(r.out.find("\n19 0 3 1 | "), std::string::npos) << r.out;
}

// Output to a full disk ends the trace at the first failed write, with one
// line that says why. A billion ticks would run for many minutes, so a trace
// that went on to its end is caught by the time-out (exit code 124).
TEST_F(PtModtrace, AFullDiskStopsTheTraceWithOneLine) {
    song_plan song;
    fs::path mod = write("full.mod", make_module(song));
    // Every write to /dev/full fails with ENOSPC. timeout 300 bounds a trace that ignores the
    // failures.
    std::string cmd = "timeout 300 " + std::string(VELMORA7_MODTRACE) + " " + mod.string() +
                      " --ticks 1000000000 >/dev/full 2>" + (dir / "err").string();
    int status = std::system(cmd.c_str());
    // If timeout killed the trace, the code would be 124 and not the expected 1.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_file(dir / "err"), "velmora7-modtrace: cannot write the trace: No space left on device\n");
}

TEST_F(PtModtrace, BadOptionsGiveOneLineAndCode2) {
    song_plan song;
    fs::path mod = write("ok.mod", make_module(song));
    // The cases are: no file, --ticks with no value, a value that is not a number, a negative
    // count, an unknown option and two files.
    const std::string cases[] = {"",
                                 mod.string() + " --ticks",
                                 mod.string() + " --ticks x",
                                 mod.string() + " --ticks -5",
                                 mod.string() + " --bogus",
                                 mod.string() + " " + mod.string()};
    for (const std::string &args : cases) {
        run_result r = run(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        ASSERT_FALSE(r.err.empty()) << args;
        // The first newline must be the last character, so the message is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
    }
    // --help is not an error: code 0, with the usage on stdout.
    run_result help = run("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: velmora7-modtrace FILE [--ticks N]"), std::string::npos);
}

}  // namespace

// velmora7-fxview: its stills, and what it leaves when it cannot write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;

launch_plan fxview(const std::string &name, std::vector<std::string> args) {
    launch_plan plan;
    plan.program = VELMORA7_FXVIEW;
    plan.name = name;
    plan.args = std::move(args);
    return plan;
}

// Every file present is a whole 320x240 picture; nothing half-written hides
// under a temporary name either.
void expect_only_whole_stills(const fs::path &dir) {
    EXPECT_TRUE(files_ending(dir, ".part").empty());
    for (const std::string &n : files_ending(dir, ".png")) {
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(read_png(dir / n, &w, &h).empty()) << n << " does not decode";
        EXPECT_EQ(w, 320u) << n;
        EXPECT_EQ(h, 240u) << n;
    }
}

TEST(Fxview, WritesEveryStillWhole) {
    run_result r = run_program(fxview("fxview-all", {"--out", "out"}));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_GE(files_ending(r.dir / "out", ".png").size(), 40u);
    EXPECT_EQ(files_ending(r.dir / "out", "").size(), files_ending(r.dir / "out", ".png").size());
    expect_only_whole_stills(r.dir / "out");
    fs::remove_all(r.dir);
}

// The first still over the file size limit (120 KiB: the pictures and
// captions fit, the first zoom does not) ends the run with one line that
// names it; the stills before it are whole and it is not there at all.
TEST(Fxview, AFileSizeLimitStopsAtTheFirstStillWithOneLine) {
    run_result r = run_program(with_file_size_limit(fxview("fxview-ulimit", {"--out", "out"}), 120));
    ASSERT_TRUE(r.exited_with(1)) << r.err;
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    const std::string prefix = "velmora7-fxview: cannot write out/";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(lines[0].find(": File too large"), std::string::npos) << r.err;
    std::string failed = lines[0].substr(prefix.size(), lines[0].find(':', prefix.size()) - prefix.size());
    EXPECT_FALSE(fs::exists(r.dir / "out" / failed)) << failed;
    EXPECT_GE(files_ending(r.dir / "out", ".png").size(), 10u);
    expect_only_whole_stills(r.dir / "out");
    fs::remove_all(r.dir);
}

TEST(Fxview, BadFoldersAndOptionsGiveOneLine) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char *says;
    } cases[] = {
        {{"--out"}, 2, "velmora7-fxview: --out needs a folder\n"},
        {{}, 2, "velmora7-fxview: --out DIR is required (see --help)\n"},
        {{"--bogus"}, 2, "velmora7-fxview: unknown argument '--bogus' (see --help)\n"},
        // A folder below a regular file cannot be made, even by root.
        {{"--out", "stdin/x"}, 1, "velmora7-fxview: cannot write into stdin/x: Not a directory\n"},
    };
    for (const auto &c : cases) {
        run_result r = run_program(fxview("fxview-bad", c.args));
        EXPECT_TRUE(r.exited_with(c.code)) << c.says;
        EXPECT_EQ(r.err, c.says);
        fs::remove_all(r.dir);
    }
}

}  // namespace

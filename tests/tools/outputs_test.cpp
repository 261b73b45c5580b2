// Every tool against hostile places to write to: what a user finds afterwards
// (the link and its target, the files and their sizes, the message and the
// exit code) when an output is a link, a pipe, a device, a folder, a link to
// nothing, or over the file size limit; when the standard output is full; and
// after Ctrl-C or SIGTERM in the middle of a run. Devices are nodes of our
// own in a scratch folder, never real ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/material_fixtures.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;

const std::string assets = VELMORA7_ASSET_DIR;

// A tool and its arguments, "@" standing for the output's name.
struct tool_call {
    const char *what;
    std::string program;
    std::vector<std::string> args;
    std::string magic;  // how the output's first bytes begin
    bool needs_a_file;  // a video: its index is written last
};

std::vector<tool_call> file_outputs() {
    return {
        {"picture", VELMORA7_PICTURE, {assets + "/demo_stucco.iff", "@"}, "\x89PNG", false},
        {"texture", VELMORA7_PICTURE, {assets + "/demo_stucco.iff", "@", "--texture"}, "\x89PNG", false},
        {"scene png", VELMORA7_SCENE, {assets + "/demo_scene_a.3ds", "--png", "@"}, "\x89PNG", false},
        {"video", VELMORA7_CAPTURE, {"--video", "@", "--to", "0.5"}, "\x1A\x45\xDF\xA3", true},
    };
}

launch_plan plan_for(const tool_call &t, const std::string &name, const std::string &out) {
    launch_plan plan;
    plan.program = t.program;
    plan.name = name;
    for (const std::string &a : t.args) plan.args.push_back(a == "@" ? out : a);
    plan.limit_seconds = 300;
    return plan;
}

std::string last_line(const std::string &text) {
    std::vector<std::string> lines = lines_of(text);
    return lines.empty() ? "" : lines.back();
}

// Runs t with its output named `out` inside the run's folder, after set_up
// has made whatever stands there.
run_result run_with(const tool_call &t, const std::string &case_name, const std::string &out,
                    std::function<void(const fs::path &)> set_up) {
    launch_plan plan = plan_for(t, std::string("outputs-") + case_name, out);
    plan.prepare = std::move(set_up);
    return run_program(plan);
}

TEST(Outputs, ALinkReplacesTheFileItPointsToAndStays) {
    for (const tool_call &t : file_outputs()) {
        SCOPED_TRACE(t.what);
        run_result r = run_with(t, "link", "out.mkv", [](const fs::path &dir) {
            std::ofstream(dir / "real.mkv") << "old";
            fs::create_symlink("real.mkv", dir / "out.mkv");
        });
        EXPECT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_TRUE(fs::is_symlink(r.dir / "out.mkv"));
        EXPECT_EQ(read_file(r.dir / "real.mkv").substr(0, t.magic.size()), t.magic);
        EXPECT_TRUE(files_ending(r.dir, ".part").empty());
        fs::remove_all(r.dir);
    }
}

// Refused with one line naming the output and why, exit code 1, and nothing
// made: a folder, a link to nothing, a loop of links; a pipe or a device
// where the output's index is written last.
TEST(Outputs, NamesThatCannotBeWrittenAreRefused) {
    struct refusal {
        const char *kind, *why;
        void (*make)(const fs::path &);
    };
    const refusal kinds[] = {
        {"folder", "Is a directory", [](const fs::path &d) { fs::create_directories(d / "out.mkv"); }},
        {"dangling", "a symbolic link to nothing",
         [](const fs::path &d) { fs::create_symlink("nowhere.mkv", d / "out.mkv"); }},
        {"loop", "a loop of symbolic links", [](const fs::path &d) { fs::create_symlink("out.mkv", d / "out.mkv"); }},
    };
    for (const tool_call &t : file_outputs()) {
        for (const refusal &k : kinds) {
            SCOPED_TRACE(std::string(t.what) + ", " + k.kind);
            run_result r = run_with(t, k.kind, "out.mkv", k.make);
            EXPECT_TRUE(r.exited_with(1)) << r.err;
            EXPECT_NE(last_line(r.err).find("out.mkv"), std::string::npos) << r.err;
            EXPECT_NE(last_line(r.err).find(k.why), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(r.dir / "nowhere.mkv"));
            EXPECT_TRUE(files_ending(r.dir, ".part").empty());
            fs::remove_all(r.dir);
        }
    }
}

// A FIFO is written to as it is (a reader gets the file's bytes and the FIFO
// stays), except by an output that must seek back, which says so first.
TEST(Outputs, APipeTakesTheBytesOrIsRefusedFirst) {
    for (const tool_call &t : file_outputs()) {
        SCOPED_TRACE(t.what);
        const fs::path dir = fs::temp_directory_path() / ("velmora7-outputs-pipe-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path fifo = dir / "out.mkv";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A writer of ours keeps the reader from waiting for one that never comes.
        const int ours = open(fifo.c_str(), O_RDWR);
        ASSERT_GE(ours, 0);
        std::string got;
        std::thread reader([&] { got = read_file(fifo); });
        run_result r = run_program(plan_for(t, "outputs-fifo", fifo.string()));
        close(ours);
        reader.join();
        EXPECT_TRUE(fs::is_fifo(fifo));
        if (t.needs_a_file) {
            EXPECT_TRUE(r.exited_with(1)) << r.err;
            EXPECT_NE(last_line(r.err).find("not a regular file"), std::string::npos) << r.err;
            EXPECT_EQ(got, "");
        } else {
            EXPECT_TRUE(r.exited_with(0)) << r.err;
            EXPECT_EQ(got.substr(0, t.magic.size()), t.magic);
        }
        fs::remove_all(dir);
        fs::remove_all(r.dir);
    }
}

// Devices of our own: the null device takes the output and stays a device;
// the full device's failure is one line and exit code 1.
TEST(Outputs, ADeviceIsWrittenAsItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    for (const tool_call &t : file_outputs()) {
        for (const auto &[name, minor] : {std::pair<const char *, int>{"null", 3}, {"full", 7}}) {
            SCOPED_TRACE(std::string(t.what) + ", " + name);
            run_result r = run_with(t, name, "out.mkv", [minor](const fs::path &d) {
                ASSERT_EQ(mknod((d / "out.mkv").c_str(), S_IFCHR | 0666, makedev(1, minor)), 0);
            });
            EXPECT_TRUE(fs::is_character_file(r.dir / "out.mkv"));
            if (t.needs_a_file) {
                EXPECT_TRUE(r.exited_with(1)) << r.err;
                EXPECT_NE(last_line(r.err).find("not a regular file"), std::string::npos) << r.err;
            } else if (minor == 3) {
                EXPECT_TRUE(r.exited_with(0)) << r.err;
            } else {
                EXPECT_TRUE(r.exited_with(1)) << r.err;
                EXPECT_NE(last_line(r.err).find("out.mkv: No space left on device"), std::string::npos) << r.err;
            }
            fs::remove_all(r.dir);
        }
    }
}

// Over the file size limit: one line, exit code 1, neither the file nor its
// temporary left behind.
TEST(Outputs, AFullDiskLeavesNothing) {
    for (const tool_call &t : file_outputs()) {
        SCOPED_TRACE(t.what);
        launch_plan plan = with_file_size_limit(plan_for(t, "outputs-ulimit", "out.mkv"), 4);
        run_result r = run_program(plan);
        EXPECT_TRUE(r.exited_with(1)) << r.err;
        EXPECT_NE(last_line(r.err).find("out.mkv: File too large"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(r.dir / "out.mkv"));
        EXPECT_TRUE(files_ending(r.dir, ".part").empty());
        fs::remove_all(r.dir);
    }
}

// A standard output that cannot take the text: every tool says so in one
// line and ends with exit code 1, its help text included.
TEST(Outputs, AFullStandardOutputIsAFailure) {
    // The production's scenes carry no material entries: a scene that does.
    const fs::path materials = fs::temp_directory_path() / ("velmora7-outputs-" + std::to_string(getpid()) + ".3ds");
    const material_fixtures::bytes scene = material_fixtures::scene_file({{"HIEKKA", {235, 159, 114}, {}, "", "", ""}}, false);
    std::ofstream(materials, std::ios::binary)
        .write(reinterpret_cast<const char *>(scene.data()), std::streamsize(scene.size()));
    const std::vector<std::vector<std::string>> calls = {
        {VELMORA7_CAPTURE, "--digest", "--to", "0.2"},
        {VELMORA7_CAPTURE, "--help"},
        {VELMORA7_PICTURE, "--help"},
        {VELMORA7_SCENE, "--help"},
        {VELMORA7_SCENE, assets + "/demo_scene_a.3ds"},
        {VELMORA7_SCENE, materials.string(), "--write-materials"},
        {VELMORA7_FXVIEW, "--help"},
        {VELMORA7_FORGE, "--help"},
        {VELMORA7_MODTRACE, "--help"},
        {VELMORA7_MODTRACE, assets + "/demo_module.mod"},
    };
    for (const std::vector<std::string> &call : calls) {
        SCOPED_TRACE(call[0] + " " + call[1]);
        launch_plan plan;
        plan.name = "outputs-stdout";
        plan.program = "/bin/bash";
        plan.args = {"-c", "exec \"$0\" \"$@\" > /dev/full"};
        plan.args.insert(plan.args.end(), call.begin(), call.end());
        run_result r = run_program(plan);
        EXPECT_TRUE(r.exited_with(1)) << r.err;
        EXPECT_NE(last_line(r.err).find("No space left on device"), std::string::npos) << r.err;
        // One message (the capture's progress line aside).
        size_t messages = 0;
        for (const std::string &line : lines_of(r.err)) messages += line.rfind("velmora7-", 0) == 0;
        EXPECT_EQ(messages, 1u) << r.err;
        fs::remove_all(r.dir);
    }
    fs::remove(materials);
}

// Ctrl-C or SIGTERM in the middle of a run: the whole files written so far
// stay, no temporary one, a line saying where it stopped, exit code 130.
TEST(Outputs, AnInterruptLeavesWholeFilesAndSaysWhere) {
    struct long_run {
        const char *what;
        std::vector<std::string> call;  // program and arguments, in the run's folder
        const char *wait_for;           // a file whose appearance means the run is under way
    };
    const std::vector<long_run> runs = {
        {"scene frames", {VELMORA7_SCENE, assets + "/demo_scene_b.3ds", "--frames", "3000", "--out", "f"},
         "f/frame_0005.png"},
        {"fxview", {VELMORA7_FXVIEW, "--out", "f"}, "f/blur_h_0001.png"},
        {"forge", {VELMORA7_FORGE, "--out", "f"}, "f/demo_pic_intro.png"},
    };
    for (const long_run &l : runs) {
        for (int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(l.what) + ", signal " + std::to_string(sig));
            launch_plan plan;
            plan.name = "outputs-signal";
            plan.program = l.call[0];
            plan.args.assign(l.call.begin() + 1, l.call.end());
            plan.interrupt_signal = sig;
            const std::string marker = l.wait_for;
            plan.interrupt_when = [marker](const fs::path &dir) { return fs::exists(dir / marker); };
            plan.limit_seconds = 300;
            run_result r = run_program(plan);
            EXPECT_TRUE(r.exited_with(130)) << r.err;
            EXPECT_NE(last_line(r.err).find("interrupted; stopped"), std::string::npos) << r.err;
            EXPECT_TRUE(files_ending(r.dir / "f", ".part").empty());
            for (const std::string &png : files_ending(r.dir / "f", ".png")) {
                uint32_t w = 0, h = 0;
                EXPECT_FALSE(read_png(r.dir / "f" / png, &w, &h).empty()) << png;
            }
            fs::remove_all(r.dir);
        }
    }
    // The trace: whole lines only, however far it got.
    launch_plan trace;
    trace.name = "outputs-trace";
    trace.program = "/bin/bash";
    trace.args = {"-c", "exec \"$0\" \"$@\" > trace.txt", VELMORA7_MODTRACE, assets + "/demo_module.mod", "--ticks",
                  "100000000"};
    trace.interrupt_when = [](const fs::path &dir) {
        std::error_code ec;
        return fs::file_size(dir / "trace.txt", ec) > 100000 && !ec;
    };
    run_result r = run_program(trace);
    EXPECT_TRUE(r.exited_with(130)) << r.err;
    EXPECT_NE(last_line(r.err).find("interrupted; stopped after tick "), std::string::npos) << r.err;
    const std::string text = read_file(r.dir / "trace.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    fs::remove_all(r.dir);
}

}  // namespace

// The real velmora7, started as a process on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
    int status = -1;
    std::string out, err;
    fs::path dir;
};

// Starts velmora7 in its own scratch folder with stdin from a file. The dummy
// driver writes every window update as a BMP there; once the first one shows,
// the window is up and its events are SDL's, so SIGINT becomes a quit event.
RunResult run_until_first_frame_then_interrupt(const std::string &answer) {
    RunResult r;
    r.dir = fs::temp_directory_path() / ("velmora7-run-" + std::to_string(getpid()));
    fs::remove_all(r.dir);
    fs::create_directories(r.dir);
    { std::ofstream(r.dir / "stdin") << answer; }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (r.dir / "stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (r.dir / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (r.dir / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, r.dir.c_str());

    std::vector<std::string> env_store;
    for (char **e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("SDL_", 0) != 0) env_store.push_back(v);
    }
    env_store.push_back("SDL_VIDEODRIVER=dummy");
    env_store.push_back("SDL_AUDIODRIVER=dummy");
    env_store.push_back("SDL_VIDEO_DUMMY_SAVE_FRAMES=1");
    std::vector<char *> envp;
    for (std::string &v : env_store) envp.push_back(v.data());
    envp.push_back(nullptr);

    char *argv[] = {const_cast<char *>(VELMORA7_PATH), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, VELMORA7_PATH, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << VELMORA7_PATH;
        return r;
    }
    const fs::path first = r.dir / "SDL_window1-00000001.bmp";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool shown = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(first)) {
            shown = true;
            break;
        }
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) {  // ended on its own
            r.status = st;
            r.out = read_file(r.dir / "stdout");
            r.err = read_file(r.dir / "stderr");
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(shown) << "no frame within 20 s";
    kill(pid, SIGINT);
    waitpid(pid, &r.status, 0);
    r.out = read_file(r.dir / "stdout");
    r.err = read_file(r.dir / "stderr");
    return r;
}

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

TEST(Velmora7Run, KeyEndsTheRunWithTheGreetingAndExitCodeZero) {
    RunResult r = run_until_first_frame_then_interrupt("0\n");
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status << "\nstderr: " << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    // The greeting ends the output: a line break, one line of text, two line breaks.
    ASSERT_GE(r.out.size(), 3u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
    std::string body = r.out.substr(0, r.out.size() - 2);
    size_t before = body.rfind('\n');
    ASSERT_NE(before, std::string::npos) << r.out;
    std::string line = body.substr(before + 1);
    EXPECT_NE(line.find("Velmora 7"), std::string::npos) << line;
    EXPECT_EQ(r.err, "");
    // What the window showed: 640x480 frames.
    auto [w, h] = bmp_size(r.dir / "SDL_window1-00000001.bmp");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    fs::remove_all(r.dir);
}

}  // namespace

// run_program.h -- starts a program of ours as a child process in a scratch
// folder, with a given standard input and SDL environment, and collects its
// exit status and output.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace test_support {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct launch_plan {
    std::string program;
    std::vector<std::string> args;
    std::string name;   // names the scratch folder
    std::string input;  // standard input
    bool close_stdin = false;  // start with no standard input at all instead
    // SDL_* variables to set; every other SDL_* variable of ours is dropped.
    std::vector<std::string> sdl_env;
    // Other variables of ours to leave out (DISPLAY, to have no screen).
    std::vector<std::string> drop_env;
    // Called every few milliseconds while the child runs; returning true sends
    // it interrupt_signal (SIGINT: SDL turns it into a quit event, like a key press).
    std::function<bool(const fs::path &dir)> interrupt_when;
    int interrupt_signal = SIGINT;
    int32_t limit_seconds = 60;  // against hangs only: the child is killed then
    // Called once the scratch folder exists, before the child starts: what
    // the run should find there.
    std::function<void(const fs::path &dir)> prepare;
};

struct run_result {
    int status = -1;
    bool timed_out = false;
    std::string out, err;
    fs::path dir;
    bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

inline run_result run_program(const launch_plan &plan) {
    run_result r;
    r.dir = fs::temp_directory_path() / ("velmora7-" + plan.name + "-" + std::to_string(getpid()));
    fs::remove_all(r.dir);
    fs::create_directories(r.dir);
    { std::ofstream(r.dir / "stdin") << plan.input; }
    if (plan.prepare) plan.prepare(r.dir);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (plan.close_stdin)
        posix_spawn_file_actions_addclose(&actions, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, (r.dir / "stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (r.dir / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (r.dir / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, r.dir.c_str());

    std::vector<std::string> env_store;
    for (char **e = environ; *e; e++) {
        std::string v = *e;
        bool dropped = v.rfind("SDL_", 0) == 0;
        for (const std::string &name : plan.drop_env) dropped = dropped || v.rfind(name + "=", 0) == 0;
        if (!dropped) env_store.push_back(v);
    }
    for (const std::string &v : plan.sdl_env) env_store.push_back(v);
    std::vector<char *> envp;
    for (std::string &v : env_store) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_store = {plan.program};
    arg_store.insert(arg_store.end(), plan.args.begin(), plan.args.end());
    std::vector<char *> argv;
    for (std::string &a : arg_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawn(&pid, plan.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << plan.program;
        return r;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(plan.limit_seconds);
    bool ended = false, interrupted = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (!interrupted && plan.interrupt_when && plan.interrupt_when(r.dir)) {
            kill(pid, plan.interrupt_signal);
            interrupted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        r.timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &r.status, 0);
    }
    r.out = read_file(r.dir / "stdout");
    r.err = read_file(r.dir / "stderr");
    return r;
}

// The same plan run by bash under a file size limit of blocks * 1024 bytes
// (ulimit -f), which then applies to every file the program writes.
inline launch_plan with_file_size_limit(launch_plan plan, int blocks) {
    std::vector<std::string> args = {"-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"",
                                     plan.program};
    args.insert(args.end(), plan.args.begin(), plan.args.end());
    plan.program = "/bin/bash";
    plan.args = args;
    return plan;
}

// What a shell command prints on its standard output, bytes as they come.
inline std::string output_of(const std::string &command) {
    std::string out;
    if (std::FILE *p = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

#ifdef VELMORA7_CAPTURE
// velmora7-capture in a scratch folder of its own, with time for a whole run.
inline launch_plan capture_plan(const std::string &name, std::vector<std::string> args) {
    launch_plan plan;
    plan.program = VELMORA7_CAPTURE;
    plan.name = name;
    plan.args = std::move(args);
    plan.limit_seconds = 900;
    return plan;
}

inline run_result capture(const std::string &name, std::vector<std::string> args) {
    return run_program(capture_plan(name, std::move(args)));
}
#endif

// Files in dir (not below it) whose names end with suffix, sorted.
inline std::vector<std::string> files_ending(const fs::path &dir, const std::string &suffix) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Lines of text (each ended by a line break); a last line without one counts.
inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The dummy video driver saves every window update as a BMP in the working
// folder: the first one shows the window is up and SDL handles SIGINT.
inline bool first_frame_shown(const fs::path &dir) {
    return fs::exists(dir / "SDL_window1-00000001.bmp");
}

// What velmora7 prints at a normal end.
inline const std::string &greeting() {
    static const std::string g =
        "\nVelmora 7 has ended. Thank you for watching, and see you at the next party!\n\n";
    return g;
}

}  // namespace test_support

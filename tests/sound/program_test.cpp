// The sound prompt of the real velmora7: bad answers end the program before
// any window; answers 1 and 2 open the audio output (SDL's disk driver, so no
// sound card is needed) in the format of the mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const char prompt_text[] =
    "Select your sound device:\n0 - None\n1 - 8-bit 22kHz\n2 - 16-bit 44kHz\n";

std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct run_result {
    int status = -1;
    bool framed = false;  // the window showed a frame
    std::string out, err;
    fs::path dir;
};

// Starts velmora7 in a scratch folder with answer as its standard input, on
// SDL's dummy video driver (which saves every window update as a BMP there)
// and the disk audio driver writing to audio.raw there. Once a frame shows,
// SIGINT ends the run through SDL's quit event; a run that ends by itself is
// simply waited for.
run_result run_velmora7(const std::string &name, const std::string &answer) {
    run_result r;
    r.dir = fs::temp_directory_path() / ("velmora7-sound-" + name + "-" + std::to_string(getpid()));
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
    env_store.push_back("SDL_VIDEO_DUMMY_SAVE_FRAMES=1");
    env_store.push_back("SDL_AUDIODRIVER=disk");
    env_store.push_back("SDL_DISKAUDIOFILE=" + (r.dir / "audio.raw").string());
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (fs::exists(first)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.framed = fs::exists(first);
    if (!ended) {
        if (!r.framed) ADD_FAILURE() << "neither a frame nor an exit within 60 s";
        kill(pid, SIGINT);
        waitpid(pid, &r.status, 0);
    }
    r.out = read_file(r.dir / "stdout");
    r.err = read_file(r.dir / "stderr");
    return r;
}

TEST(SndProgram, AnswerOtherThan012EndsBeforeAnyWindowWithMinusOne) {
    const char *answers[] = {"3\n", "a\n", "-\n", ""};
    for (const char *answer : answers) {
        SCOPED_TRACE(testing::Message() << "answer \"" << answer << "\"");
        run_result r = run_velmora7("bad", answer);
        ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
        EXPECT_EQ(WEXITSTATUS(r.status), 255);
        EXPECT_EQ(r.err, "Music device failure.\n");
        EXPECT_EQ(r.out, prompt_text);
        EXPECT_FALSE(r.framed);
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
        EXPECT_TRUE(r.framed);
        ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status << "\n" << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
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

// With no sound the timer drives the music, and the placeholder module runs
// through every section bound: the program ends by itself, exit code 0, the
// greeting last on its output.
TEST(SndProgram, SilentRunFollowsTheMusicToTheEndByItself) {
    fs::path dir = fs::temp_directory_path() / ("velmora7-sound-end-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    { std::ofstream(dir / "stdin") << "0\n"; }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / "stdin").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env_store;
    for (char **e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("SDL_", 0) != 0) env_store.push_back(v);
    }
    env_store.push_back("SDL_VIDEODRIVER=dummy");
    env_store.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char *> envp;
    for (std::string &v : env_store) envp.push_back(v.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(VELMORA7_PATH), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, VELMORA7_PATH, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // A generous limit only against a hang: the music takes about half a minute.
    int status = -1;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running after 150 s";
    std::string out = read_file(dir / "stdout"), err = read_file(dir / "stderr");
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    const std::string greeting =
        "\nVelmora 7 has ended. Thank you for watching, and see you at the next party!\n\n";
    ASSERT_GE(out.size(), greeting.size());
    EXPECT_EQ(out.substr(out.size() - greeting.size()), greeting);
    EXPECT_EQ(out.rfind(prompt_text, 0), 0u);
    fs::remove_all(dir);
}

}  // namespace

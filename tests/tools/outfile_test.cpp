// Whole files or none: what is left under a final name when writes succeed,
// when the file size limit stops them, and when the folder cannot take files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tools/outfile.h"
#include "tools/png.h"

namespace {

using namespace test_support;

// A scratch folder and, while it lives, a file size limit of `limit` bytes
// for this process (writes past it fail with EFBIG once tool_files_begin has
// run); the limit is lifted again at the end.
class OutfileTest : public ::testing::Test {
protected:
    fs::path dir;
    rlimit saved{};
    void SetUp() override {
        tool_files_begin();
        dir = fs::temp_directory_path() / ("velmora7-outfile-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        getrlimit(RLIMIT_FSIZE, &saved);
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &saved);
        fs::remove_all(dir);
    }
    void limit_file_size(rlim_t bytes) {
        rlimit r = saved;
        r.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    std::vector<std::string> names() {
        std::vector<std::string> n;
        for (const auto &e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

TEST_F(OutfileTest, AWholeFileAppearsOnlyUnderItsFinalName) {
    std::string bytes(5000, 'v');
    std::string why;
    ASSERT_TRUE(tool_write_file((dir / "a.bin").string(), bytes.data(), bytes.size(), &why)) << why;
    EXPECT_EQ(read_file(dir / "a.bin"), bytes);
    EXPECT_EQ(names(), std::vector<std::string>{"a.bin"});
}

// Sizes around the limit of 4096 bytes: at the limit the file is written, one
// byte past it nothing is left, neither the file nor its temporary.
TEST_F(OutfileTest, AFileOverTheSizeLimitLeavesNothing) {
    const struct {
        size_t size;
        bool fits;
    } cases[] = {{4095, true}, {4096, true}, {4097, false}, {20000, false}};
    limit_file_size(4096);
    for (const auto &c : cases) {
        std::string bytes(c.size, 'x');
        std::string why;
        fs::path p = dir / ("f" + std::to_string(c.size));
        EXPECT_EQ(tool_write_file(p.string(), bytes.data(), bytes.size(), &why), c.fits) << c.size;
        if (c.fits) {
            EXPECT_EQ(read_file(p), bytes) << c.size;
        } else {
            EXPECT_FALSE(fs::exists(p)) << c.size;
            EXPECT_EQ(why, std::strerror(EFBIG)) << c.size;
        }
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"f4095", "f4096"}));
}

// A record that does not fit is taken back whole: the file keeps the records
// before it, and commits under its final name with exactly those.
TEST_F(OutfileTest, AFailedRecordIsTakenBackAndTheRestStaysWhole) {
    limit_file_size(1000);
    tool_outfile f;
    ASSERT_TRUE(tool_out_open(&f, (dir / "log").string()));
    std::string line(300, 'l');
    line.back() = '\n';
    EXPECT_TRUE(tool_out_write(&f, line.data(), line.size()));
    EXPECT_TRUE(tool_out_write(&f, line.data(), line.size()));
    EXPECT_TRUE(tool_out_write(&f, line.data(), line.size()));
    EXPECT_FALSE(tool_out_write(&f, line.data(), line.size()));  // 1200 > 1000
    EXPECT_FALSE(tool_out_write(&f, "x\n", 2));                  // nothing after a failure
    EXPECT_EQ(f.bytes, 900u);
    EXPECT_EQ(tool_out_reason(&f), std::strerror(EFBIG));
    EXPECT_FALSE(fs::exists(dir / "log"));  // not in place before the commit
    EXPECT_TRUE(tool_out_rewrite(&f, 0, "H", 1));
    EXPECT_TRUE(tool_out_commit(&f));
    EXPECT_EQ(read_file(dir / "log"), "H" + line.substr(1) + line + line);
    EXPECT_EQ(names(), std::vector<std::string>{"log"});
}

TEST_F(OutfileTest, DiscardLeavesNothing) {
    tool_outfile f;
    ASSERT_TRUE(tool_out_open(&f, (dir / "gone").string()));
    EXPECT_TRUE(tool_out_write(&f, "abc", 3));
    tool_out_discard(&f);
    EXPECT_TRUE(names().empty());
}

// A PNG either decodes whole to the pixels given, or is not there.
TEST_F(OutfileTest, APngIsWholeOrAbsent) {
    std::vector<pixel32> px(64 * 48);
    std::mt19937 noise(7);
    for (pixel32 &p : px) p = noise() & 0x00FFFFFFu;
    std::string why;
    ASSERT_TRUE(tool_write_png((dir / "ok.png").string(), px.data(), 64, 48, 1, &why)) << why;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb = read_png(dir / "ok.png", &w, &h);
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 48u);
    // Pixel 100 = 0x00RRGGBB read back as R, G, B.
    uint32_t p = px[100];
    EXPECT_EQ(rgb[300], uint8_t(p >> 16));
    EXPECT_EQ(rgb[301], uint8_t(p >> 8));
    EXPECT_EQ(rgb[302], uint8_t(p));

    limit_file_size(2000);  // noise does not compress: the PNG needs about 9 KB
    EXPECT_FALSE(tool_write_png((dir / "big.png").string(), px.data(), 64, 48, 1, &why));
    EXPECT_EQ(why, std::strerror(EFBIG));
    EXPECT_EQ(names(), std::vector<std::string>{"ok.png"});
}

TEST_F(OutfileTest, AFolderThatCannotTakeFilesIsFoundBeforeAnyWork) {
    std::string why;
    EXPECT_TRUE(tool_folder_ready((dir / "new" / "deeper").string(), &why)) << why;
    EXPECT_TRUE(fs::is_directory(dir / "new" / "deeper"));
    EXPECT_TRUE(fs::is_empty(dir / "new" / "deeper"));  // the proof file is gone
    // Below a regular file nothing can be made, not even by root.
    std::ofstream(dir / "plain") << "x";
    EXPECT_FALSE(tool_folder_ready((dir / "plain" / "sub").string(), &why));
    EXPECT_EQ(why, std::strerror(ENOTDIR));
}

// Only a regular file is ever replaced. Each kind of name an output can be
// given, and what a user finds there afterwards: the bytes, the link still a
// link, the FIFO still a FIFO, nothing made where the name is refused.
TEST_F(OutfileTest, OnlyARegularFileIsEverReplaced) {
    const std::string bytes = "whole\n";
    std::string why;

    // A link to a file: the file is replaced whole beside itself, the link stays.
    fs::create_directories(dir / "real");
    std::ofstream(dir / "real" / "target") << "old";
    fs::create_symlink(dir / "real" / "target", dir / "link");
    fs::create_symlink(dir / "link", dir / "link2");  // and a link to that link
    ASSERT_TRUE(tool_write_file((dir / "link2").string(), bytes.data(), bytes.size(), &why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir / "link2"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(dir / "real" / "target"), bytes);
    EXPECT_EQ(names(), (std::vector<std::string>{"link", "link2", "real"}));

    // Refused, naming why, and nothing made: a link to nothing, a loop, a folder.
    const struct {
        const char *name;
        const char *why;
    } refused[] = {{"dangling", "a symbolic link to nothing"}, {"loop", "a loop of symbolic links"},
                   {"folder", "Is a directory"}};
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_symlink(dir / "loop", dir / "loop");
    fs::create_directories(dir / "folder");
    for (const auto &c : refused) {
        EXPECT_FALSE(tool_write_file((dir / c.name).string(), bytes.data(), bytes.size(), &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_FALSE(fs::exists(dir / "dangling.part"));

    // A temporary name that a stopped run (or someone else) left as a link is
    // not followed: the file it points to keeps its bytes.
    std::ofstream(dir / "precious") << "keep";
    fs::create_symlink(dir / "precious", dir / "out.part");
    ASSERT_TRUE(tool_write_file((dir / "out").string(), bytes.data(), bytes.size(), &why)) << why;
    EXPECT_EQ(read_file(dir / "precious"), "keep");
    EXPECT_EQ(read_file(dir / "out"), bytes);
    EXPECT_FALSE(fs::exists(dir / "out.part"));
}

// A FIFO is written to directly: the reader gets the bytes, the FIFO stays,
// no temporary appears. A file finished by rewriting its start refuses it
// before anything is opened (opening a FIFO would wait for a reader).
TEST_F(OutfileTest, APipeIsWrittenDirectlyUnlessTheFileIsRewritten) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tool_outfile header_last;
    EXPECT_FALSE(tool_out_open(&header_last, fifo.string(), TOOL_OUT_REWRITES));
    EXPECT_NE(tool_out_reason(&header_last).find("not a regular file"), std::string::npos);

    // A writer of our own keeps the reader's open from waiting (and lets it
    // end, should the FIFO have been replaced instead of written).
    const int ours = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(ours, 0);
    std::string got;
    std::thread reader([&] { got = read_file(fifo); });
    const std::string bytes(100000, 'p');  // more than a pipe holds at once
    std::string why;
    EXPECT_TRUE(tool_write_file(fifo.string(), bytes.data(), bytes.size(), &why)) << why;
    close(ours);
    reader.join();
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names(), std::vector<std::string>{"fifo"});
}

// Devices of our own making (root only: never a real one): the null device
// takes the bytes and stays a device; the full device's failure is reported.
TEST_F(OutfileTest, ADeviceIsWrittenDirectlyAndItsFailureReported) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    const fs::path null_dev = dir / "null", full_dev = dir / "full";
    ASSERT_EQ(mknod(null_dev.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(full_dev.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const std::string bytes(5000, 'd');
    std::string why;
    EXPECT_TRUE(tool_write_file(null_dev.string(), bytes.data(), bytes.size(), &why)) << why;
    EXPECT_FALSE(tool_write_file(full_dev.string(), bytes.data(), bytes.size(), &why));
    EXPECT_EQ(why, std::strerror(ENOSPC));
    for (const fs::path &p : {null_dev, full_dev}) EXPECT_TRUE(fs::is_character_file(p)) << p;
    EXPECT_EQ(names(), (std::vector<std::string>{"full", "null"}));
}

}  // namespace

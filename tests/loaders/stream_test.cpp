// Byte streams: every read on both kinds from the same bytes, which must
// agree, including reads past the end of the data.
#include "loaders/stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/r3d.h"

namespace {

// One open stream of either kind over the given bytes.
class Stream {
public:
    Stream(bool memory, std::vector<uint8_t> bytes) : memory_(memory), bytes_(std::move(bytes)) {
        ops = memory ? &stream_mem_ops : &stream_file_ops;
        if (memory) {
            block_ = {bytes_.data(), uint32_t(bytes_.size())};
            handle = ops->open(&block_, "rb");
        } else {
            path_ = testing::TempDir() + "stream_test_" + std::to_string(getpid()) + ".bin";
            FILE *f = std::fopen(path_.c_str(), "wb");
            if (!bytes_.empty()) std::fwrite(bytes_.data(), 1, bytes_.size(), f);
            std::fclose(f);
            handle = ops->open(path_.c_str(), "rb");
        }
    }
    ~Stream() {
        if (handle) ops->close(handle);
        if (!memory_) std::remove(path_.c_str());
    }
    const stream_ops *ops;
    void *handle;

private:
    bool memory_;
    std::vector<uint8_t> bytes_;
    stream_block block_{};
    std::string path_;
};

class BothKinds : public testing::TestWithParam<bool> {};

TEST_P(BothKinds, ReadItemsOfEverySize) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int32_t size, count;
        std::vector<uint8_t> stored;  // the destination afterwards (filled with 0xAA before)
        int32_t position;             // after the read
    } cases[] = {
        {"16-bit little-endian", {1, 2, 3, 4, 5, 6}, 2, 3, {1, 2, 3, 4, 5, 6}, 6},
        {"32-bit", {0x78, 0x56, 0x34, 0x12}, 4, 1, {0x78, 0x56, 0x34, 0x12}, 4},
        {"bytes", {9, 8, 7}, 1, 2, {9, 8, 0xAA}, 2},
        {"size 3 stores nothing but consumes", {1, 2, 3, 4, 5, 6, 7}, 3, 2, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, 6},
        // Past the end every byte is -1, added in: 0x0201 + 0xFFFF0000 + 0xFF000000.
        {"32-bit across the end", {1, 2}, 4, 1, {0x01, 0x02, 0xFF, 0xFE}, 2},
        {"16-bit past the end", {}, 2, 2, {0xFF, 0xFE, 0xFF, 0xFE}, 0},
        {"one byte past the end", {5}, 1, 2, {5, 0xFF, 0xAA}, 1},
    };
    for (const Case &c : cases) {
        Stream s(GetParam(), c.bytes);
        ASSERT_NE(s.handle, nullptr);
        std::vector<uint8_t> dst(c.stored.size(), 0xAA);
        EXPECT_EQ(s.ops->read_items(dst.data(), c.size, c.count, s.handle), c.count) << c.what;
        EXPECT_EQ(dst, c.stored) << c.what;
        EXPECT_EQ(s.ops->tell(s.handle), c.position) << c.what;
    }
}

TEST_P(BothKinds, BytesThenMinusOneAtTheEnd) {
    Stream s(GetParam(), {0, 255, 128});
    EXPECT_EQ(s.ops->read_byte(s.handle), 0);
    EXPECT_EQ(s.ops->read_byte(s.handle), 255);
    EXPECT_EQ(s.ops->read_byte(s.handle), 128);
    EXPECT_EQ(s.ops->read_byte(s.handle), -1);
    EXPECT_EQ(s.ops->read_byte(s.handle), -1);
}

TEST_P(BothKinds, SeekAndTell) {
    Stream s(GetParam(), {10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    s.ops->seek(s.handle, 8, 0);
    EXPECT_EQ(s.ops->tell(s.handle), 8);
    s.ops->seek(s.handle, -6, 1);  // back six bytes
    EXPECT_EQ(s.ops->tell(s.handle), 2);
    EXPECT_EQ(s.ops->read_byte(s.handle), 12);
    s.ops->seek(s.handle, 4, 1);
    EXPECT_EQ(s.ops->read_byte(s.handle), 17);
    s.ops->seek(s.handle, -1, 2);  // from the end
    EXPECT_EQ(s.ops->read_byte(s.handle), 19);
    s.ops->seek(s.handle, 1, 0);
    EXPECT_EQ(s.ops->read_byte(s.handle), 11);
}

INSTANTIATE_TEST_SUITE_P(Stream, BothKinds, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "Memory" : "File"; });

// The memory position never leaves the data, whatever a reader asks for.
TEST(MemoryStream, SeekStaysInsideTheData) {
    Stream s(true, {1, 2, 3, 4});
    struct Case {
        int32_t offset, origin, position;
    } cases[] = {{2, 0, 2}, {5, 0, 4}, {-1, 0, 0}, {3, 0, 3}, {-10, 1, 0}, {2, 1, 2}, {100, 1, 4},
                 {-2, 2, 2}, {1, 2, 4},  {-9, 2, 0}, {0x7FFFFFFF, 1, 4}, {int32_t(0x80000000), 1, 0}};
    for (const Case &c : cases) {
        s.ops->seek(s.handle, c.offset, c.origin);
        EXPECT_EQ(s.ops->tell(s.handle), c.position) << c.offset << " from " << c.origin;
    }
    s.ops->seek(s.handle, 100, 0);
    EXPECT_EQ(s.ops->read_byte(s.handle), -1);
}

TEST(MemoryStream, OpenNeedsABlock) {
    EXPECT_EQ(stream_mem_ops.open(nullptr, "rb"), nullptr);
    stream_block no_data = {nullptr, 4};
    EXPECT_EQ(stream_mem_ops.open(&no_data, "rb"), nullptr);
    stream_block empty = {nullptr, 0};
    void *h = stream_mem_ops.open(&empty, "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(stream_mem_ops.read_byte(h), -1);
    stream_mem_ops.close(h);
}

TEST(MemoryStream, FailedAllocation) {
    uint8_t data[2] = {1, 2};
    stream_block block = {data, 2};
    r3d_alloc_hook = [](size_t) { return false; };
    EXPECT_EQ(stream_mem_ops.open(&block, "rb"), nullptr);
    r3d_alloc_hook = nullptr;
}

// A file stream reads in two windows of its own: seeks that land inside
// either, before them, past them and past the end, and reads across a
// window's end, give the same bytes as memory.
TEST(FileStream, SeeksInsideAndOutsideItsWindow) {
    std::vector<uint8_t> bytes(20000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 % 251);
    Stream file(false, bytes), memory(true, bytes);
    ASSERT_NE(file.handle, nullptr);
    uint32_t seed = 99;
    for (int32_t i = 0; i < 3000; i++) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t origin = int32_t(seed >> 30) % 3;
        const int32_t position = file.ops->tell(file.handle);
        // Targets from the start to a little past the end, never before the start.
        const int32_t to = int32_t((seed >> 4) % 20100);
        const int32_t offset = origin == 0 ? to : origin == 1 ? to - position : to - 20000;
        file.ops->seek(file.handle, offset, origin);
        memory.ops->seek(memory.handle, to, 0);  // memory stops at the end
        ASSERT_EQ(file.ops->tell(file.handle), to) << i;
        // Mostly a few bytes; now and then a run across a window's end.
        const int32_t count = seed % 8 == 0 ? 4500 : int32_t(seed % 5);
        for (int32_t k = 0; k < count; k++)
            ASSERT_EQ(file.ops->read_byte(file.handle), memory.ops->read_byte(memory.handle)) << i;
    }
    file.ops->seek(file.handle, 100, 0);
    file.ops->seek(file.handle, -200, 1);  // before the start: nothing changes, as for the platform's seek
    EXPECT_EQ(file.ops->tell(file.handle), 100);
    EXPECT_EQ(file.ops->read_byte(file.handle), bytes[100]);
}

TEST(FileStream, MissingFile) {
    EXPECT_EQ(stream_file_ops.open("/nonexistent/velmora7/missing.bin", "rb"), nullptr);
}

TEST(StreamSelect, OnlyZeroAndOneSelect) {
    EXPECT_EQ(stream_current, &stream_file_ops);  // at program start
    struct Case {
        int32_t which;
        const stream_ops *current;
    } cases[] = {{1, &stream_mem_ops}, {2, &stream_mem_ops}, {-1, &stream_mem_ops}, {0, &stream_file_ops},
                 {2, &stream_file_ops}, {1, &stream_mem_ops}, {0, &stream_file_ops}};
    for (const Case &c : cases) {
        stream_select(c.which);
        EXPECT_EQ(stream_current, c.current) << c.which;
    }
}

TEST(StreamPictures, NothingDecodesYet) {
    uint8_t data[12] = {'F', 'O', 'R', 'M'};
    stream_block block = {data, sizeof data};
    EXPECT_EQ(stream_mem_ops.load_picture(&block, nullptr, nullptr), 0);
    EXPECT_EQ(stream_file_ops.load_picture("/nonexistent/velmora7/picture.iff", nullptr, nullptr), 0);
}

}  // namespace

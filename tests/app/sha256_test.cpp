// SHA-256 against Debian's sha256sum: lengths around every block and padding
// boundary, data added whole and in pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/sha256.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;

// Feeds data to the hash in the given piece sizes, then adds whatever the pieces leave over as one
// final call, so with no pieces the whole buffer goes in at once. The pieces must sum to at most
// data.size(), or the pointer runs past the buffer. For example, 10 bytes with pieces {3, 0, 4}
// are added as 3, 0, 4 and then the remaining 3.
std::string hex_of(const std::vector<uint8_t> &data, const std::vector<size_t> &pieces) {
    demo_sha256 s;
    demo_sha256_begin(&s);
    size_t at = 0;
    for (size_t n : pieces) {
        demo_sha256_add(&s, data.data() + at, n);
        at += n;
    }
    demo_sha256_add(&s, data.data() + at, data.size() - at);
    uint8_t sum[DEMO_SHA256_BYTES];
    demo_sha256_end(&s, sum);
    // The extra char leaves room for the terminator that the return relies on, since it builds the
    // std::string from hex as a C string.
    char hex[DEMO_SHA256_HEX + 1];
    demo_sha256_hex(sum, hex);
    return hex;
}

TEST(DemoSha256, KnownDigests) {
    auto text = [](const std::string &t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    EXPECT_EQ(hex_of(text(""), {}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex_of(text("abc"), {}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex_of(text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), {}),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(DemoSha256, AgreesWithSha256sum) {
    std::vector<size_t> lengths;
    // Every length from 0 to 200 crosses several 64-byte block ends and the points where padding
    // spills into another block: 55 bytes still fit one block, while 56 need two.
    for (size_t n = 0; n <= 200; n++) lengths.push_back(n);
    for (size_t n : {1000u, 4096u, 65535u, 921600u}) lengths.push_back(n);
    std::mt19937 random(27);
    // The process id in the folder name keeps concurrent runs from sharing files.
    fs::path dir = fs::temp_directory_path() / ("velmora7-sha256-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::vector<uint8_t>> data;
    // Running sha256sum inside the folder with bare file names makes each output line the digest
    // followed by the file's index into data.
    std::string command = "cd '" + dir.string() + "' && sha256sum";
    for (size_t i = 0; i < lengths.size(); i++) {
        std::vector<uint8_t> d(lengths[i]);
        for (uint8_t &b : d) b = uint8_t(random());
        std::FILE *f = std::fopen((dir / std::to_string(i)).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A zero-length file is made by fopen alone.
        if (!d.empty()) {
            ASSERT_EQ(std::fwrite(d.data(), 1, d.size(), f), d.size());
        }
        std::fclose(f);
        command += " " + std::to_string(i);
        data.push_back(std::move(d));
    }
    std::FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    size_t checked = 0;
    while (std::fgets(line, sizeof line, p)) {
        char hex[65];
        unsigned index = 0;
        // %64s takes the digest, and %u takes the file name back as an index.
        ASSERT_EQ(std::sscanf(line, "%64s %u", hex, &index), 2) << line;
        ASSERT_LT(index, data.size());
        const std::vector<uint8_t> &d = data[index];
        EXPECT_EQ(hex_of(d, {}), hex) << d.size() << " bytes";
        // The same bytes in uneven pieces, some empty, some across blocks.
        std::vector<size_t> pieces;
        for (size_t at = 0, k = 0; at < d.size(); k++) {
            // The modulo allows zero-length pieces, and min caps the last piece at what remains.
            // The pieces therefore sum exactly to d.size(), and the final add in hex_of is empty.
            size_t n = std::min(d.size() - at, size_t(random() % 150));
            pieces.push_back(n);
            at += n;
        }
        EXPECT_EQ(hex_of(d, pieces), hex) << d.size() << " bytes in pieces";
        checked++;
    }
    EXPECT_EQ(pclose(p), 0);
    // The count confirms that sha256sum printed a line for every file written.
    EXPECT_EQ(checked, data.size());
    fs::remove_all(dir);
}

}  // namespace

// Depth ordering: the radix sort against a plain stable sort, and the draw
// order the keys give with and without a z-buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/poly.h"

namespace {

// The face numbers in draw order: the sorted pairs from the last to the first.
std::vector<uint32_t> draw_order(const std::vector<int32_t> &keys) {
    for (size_t i = 0; i < keys.size(); i++) poly_face_key[i] = keys[i];
    r3d_state.face_count = int32_t(keys.size());
    poly_sort_faces();
    std::vector<uint32_t> order;
    for (size_t i = keys.size(); i-- > 0;) order.push_back(poly_sorted_faces[i].face);
    return order;
}

struct order_case {
    const char *what;
    std::vector<int32_t> keys;
    std::vector<uint32_t> drawn;  // face numbers, first drawn first
};

TEST(PolySort, DrawOrderOfKeys) {
    const order_case cases[] = {
        {"empty list", {}, {}},
        {"key 1 is drawn after key 256", {1, 256}, {1, 0}},
        {"painter: larger depth sum first", {158, 316, 0}, {1, 0, 2}},
        // Bits above 23 do not count: both sort as 5 and keep their list
        // order, so the later one is drawn first.
        {"keys equal in the low 24 bits", {0x01000005, 0x00000005}, {1, 0}},
        {"equal keys keep their order", {7, 7, 7, 3, 7}, {4, 2, 1, 0, 3}},
        // Z-buffer: one-sided sums 40560 and 81120 give keys -159 and -317;
        // two-sided faces keep small positive keys and come after both.
        {"z-buffer: near one-sided, far one-sided, then two-sided", {158, -317, 316, -159},
         {3, 1, 2, 0}},
        {"z-buffer: a one-sided sum clamped to 0 comes last", {0, -1, 5}, {1, 2, 0}},
    };
    for (const order_case &c : cases) EXPECT_EQ(draw_order(c.keys), c.drawn) << c.what;
}

TEST(PolySort, MatchesAStableSortOnTheLow24Bits) {
    std::mt19937 rng(16);
    for (int32_t n : {1, 2, 3, 255, 256, 257, 4096, 65536}) {
        std::vector<int32_t> keys(static_cast<size_t>(n));
        for (int32_t &k : keys) k = int32_t(rng() % 7 == 0 ? rng() % 4 : rng());  // many ties
        std::vector<uint32_t> want(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) want[size_t(i)] = uint32_t(i);
        std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
            return (uint32_t(keys[a]) & 0xFFFFFF) < (uint32_t(keys[b]) & 0xFFFFFF);
        });
        std::reverse(want.begin(), want.end());
        // Drawing runs backwards, so the stable order reverses within equal keys too.
        std::vector<uint32_t> got = draw_order(keys);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            ASSERT_EQ(uint32_t(keys[got[i]]) & 0xFFFFFF, uint32_t(keys[want[i]]) & 0xFFFFFF) << n;
        }
        // Within a run of equal keys the later face is drawn first.
        for (size_t i = 1; i < got.size(); i++) {
            if ((uint32_t(keys[got[i]]) & 0xFFFFFF) == (uint32_t(keys[got[i - 1]]) & 0xFFFFFF)) {
                ASSERT_LT(got[i], got[i - 1]);
            }
        }
    }
}

TEST(PolySort, PassCountsAndHalves) {
    const int32_t keys[4] = {0x04030201, 0x01020304, 0x02010403, 0x03040102};
    std::vector<poly_sort_pair> buffer(8);
    EXPECT_EQ(poly_radix_sort(4, keys, buffer.data(), 0), nullptr);
    EXPECT_EQ(poly_radix_sort(4, keys, buffer.data(), 5), nullptr);
    // Pass p sorts on byte p - 1 (stable): the order after p passes is the
    // order by the low p bytes. Results alternate between the two halves.
    const std::vector<uint32_t> want[4] = {{0, 3, 2, 1}, {3, 0, 1, 2}, {2, 1, 0, 3}, {1, 2, 3, 0}};
    for (int32_t passes = 1; passes <= 4; passes++) {
        poly_sort_pair *out = poly_radix_sort(4, keys, buffer.data(), passes);
        ASSERT_EQ(out, buffer.data() + (passes & 1 ? 4 : 0)) << passes;
        std::vector<uint32_t> faces;
        for (int32_t i = 0; i < 4; i++) {
            faces.push_back(out[i].face);
            EXPECT_EQ(out[i].key, keys[out[i].face]);
        }
        EXPECT_EQ(faces, want[passes - 1]) << passes << " passes";
    }
}

TEST(PolySort, OnePassIsStableOnItsByte) {
    const poly_sort_pair src[5] = {{0x0100, 0}, {0x0001, 1}, {0x0200, 2}, {0x0101, 3}, {0x0000, 4}};
    poly_sort_pair dst[5];
    ASSERT_EQ(poly_radix_pass(5, 1, src, dst), dst);
    const uint32_t want[5] = {1, 4, 0, 3, 2};  // byte 1: 0, 0, 1, 1, 2
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(dst[i].face, want[i]) << i;
}

}  // namespace

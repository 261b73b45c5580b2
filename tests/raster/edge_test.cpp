// Edge walkers: which table and rows an edge writes, the sub-row offset, the
// top and bottom clip, the depth guard, and the values of both walkers worked
// out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raster/fill.h"

namespace {

constexpr int32_t SENTINEL = 0x5A5A5A5A;

// A clean pair of tables, the output height and the key whose list the walker follows.
struct Walk {
    explicit Walk(int32_t key, int32_t height = 240) {
        r3d_engine_start();
        r3d_state.width = r3d_state.clip_width = 320;
        r3d_state.height = r3d_state.clip_height = height;
        r3d_state.depth = 32;
        r3d_state.zbuffer = nullptr;
        EXPECT_EQ(poly_select_filler(key), 0) << key;  // the key, its attribute list and walker
        for (int32_t r = 0; r < RAST_EDGE_ROWS; r++)
            for (int32_t k = 0; k < RAST_EDGE_WORDS; k++) rast_left_edges[r][k] = rast_right_edges[r][k] = SENTINEL;
    }
    // Rows of a table that the walker wrote.
    static std::vector<int32_t> written(const int32_t (*table)[RAST_EDGE_WORDS]) {
        std::vector<int32_t> rows;
        for (int32_t r = 0; r < RAST_EDGE_ROWS; r++)
            if (table[r][0] != SENTINEL) rows.push_back(r);
        return rows;
    }
};

std::vector<int32_t> range(int32_t from, int32_t to) {  // from .. to-1
    std::vector<int32_t> v;
    for (int32_t i = from; i < to; i++) v.push_back(i);
    return v;
}

poly_vertex corner(float x, float y, float depth = 1000.0f) { return {x, y, 0, 0, 0, 0, 0, depth}; }

TEST(EdgeWalk, RowsAndTablesOfAnEdge) {
    struct rows_case {
        const char *what;
        poly_vertex first, second;
        int32_t height;
        std::vector<int32_t> left, right;
    };
    const rows_case cases[] = {
        {"level edge, both corners in row 10", corner(0, 2560), corner(5000, 2815), 240, {}, {}},
        {"level edge running up inside one row", corner(0, 2815), corner(5000, 2560), 240, {}, {}},
        {"downwards from 10.5 to 20.5 px goes right", corner(0, 2688), corner(2560, 5248), 240, {}, range(10, 20)},
        {"upwards goes left", corner(2560, 5248), corner(0, 2688), 240, range(10, 20), {}},
        {"horizontal to the pixel is downwards", corner(0, 2560), corner(100, 2560), 240, {}, {}},
        {"200/256 px tall across a row boundary", corner(1000, 2500), corner(1200, 2700), 240, {}, {9}},
        {"from row -5 to row 3: clipped at the top", corner(0, -1280), corner(2048, 768), 240, {}, range(0, 3)},
        {"wholly above the output", corner(0, -2560), corner(0, -1), 240, {}, {}},
        {"ending at row 0's top boundary", corner(0, -2560), corner(0, 0), 240, {}, {}},
        {"from row 230 past the bottom: clipped", corner(0, 230 * 256), corner(0, 250 * 256), 240, {}, range(230, 240)},
        {"starting in the last row", corner(0, 239 * 256 + 10), corner(0, 300 * 256), 240, {}, {239}},
        {"starting at the bottom row H", corner(0, 240 * 256), corner(0, 300 * 256), 240, {}, {}},
        {"a taller output keeps more rows", corner(0, 230 * 256), corner(0, 250 * 256), 480, {}, range(230, 250)},
        {"a wild corner far below saturates", corner(0, 100 * 256), corner(0, 3e12f), 240, {}, range(100, 240)},
    };
    for (const rows_case &c : cases) {
        for (bool perspective : {false, true}) {
            Walk w(perspective ? 0x0C4 : 0x004, c.height);
            if (perspective)
                rast_edge_perspective(&c.first, &c.second);
            else
                rast_edge_affine(&c.first, &c.second);
            EXPECT_EQ(Walk::written(rast_left_edges), c.left) << c.what << (perspective ? " (perspective)" : "");
            EXPECT_EQ(Walk::written(rast_right_edges), c.right) << c.what << (perspective ? " (perspective)" : "");
        }
    }
}

TEST(EdgeWalk, AffineValuesFromTheLowerRowBoundary) {
    struct value_case {
        const char *what;
        poly_vertex top, bottom;
        int32_t row;
        int32_t x, u, v;  // words 0, 1, 2 of that row
    };
    const value_case cases[] = {
        // 1 px right per row; row 10's value is the edge's at y = 11.0 px.
        {"10.5 to 20.5 px, row 10", {0, 2688, 256, 0, 0, 0, 0, 0}, {2560, 5248, 2816, 2560, 0, 0, 0, 0}, 10,
         32768, 256 * 256 + 128 * 256, 128 * 256},
        {"10.5 to 20.5 px, row 19", {0, 2688, 256, 0, 0, 0, 0, 0}, {2560, 5248, 2816, 2560, 0, 0, 0, 0}, 19,
         32768 + 9 * 65536, 256 * 256 + 128 * 256 + 9 * 65536, 128 * 256 + 9 * 65536},
        // No sub-row offset below one row: the top corner's own values.
        {"200/256 px tall", {1000, 2500, 300, 40, 0, 0, 0, 0}, {1200, 2700, 500, 40, 0, 0, 0, 0}, 9, 256000, 76800,
         10240},
        // Rows -5 .. -1 cut: row 0 holds the value at y = 1.0 px, six rows on.
        {"row -5 to 3, row 0", {0, -1280, 0, 0, 0, 0, 0, 0}, {2048, 768, 2048, -2048, 0, 0, 0, 0}, 0, 6 * 65536,
         6 * 65536, -6 * 65536},
        {"row -5 to 3, row 2", {0, -1280, 0, 0, 0, 0, 0, 0}, {2048, 768, 2048, -2048, 0, 0, 0, 0}, 2, 8 * 65536,
         8 * 65536, -8 * 65536},
        // A corner off the row grid on the left of zero: s = (y mod 256) - 256.
        // Row -2's value is at y = -256, 44/256 px below the corner; row 0 two rows on.
        {"negative top y", {512, -300, 0, 0, 0, 0, 0, 0}, {2812, 2000, 0, 0, 0, 0, 0, 0}, 0, (556 + 512) * 256, 0,
         0},
    };
    for (const value_case &c : cases) {
        Walk w(0x004);  // x, u, v
        rast_edge_affine(&c.top, &c.bottom);
        EXPECT_EQ(rast_right_edges[c.row][0], c.x) << c.what;
        EXPECT_EQ(rast_right_edges[c.row][1], c.u) << c.what;
        EXPECT_EQ(rast_right_edges[c.row][2], c.v) << c.what;
    }
}

TEST(EdgeWalk, AffineShadeAndDepth) {
    // Gouraud with a z-buffer: words x, shade (level in bits 16..23), 256/depth.
    Walk w(0x042);
    const poly_vertex top{0, -1280, 0, 0, 0, 0, 0x1000, 1000}, bottom{2048, 768, 0, 0, 0, 0, 0x9000, 2000};
    rast_edge_affine(&top, &bottom);
    // 0x8000 * 256 over 2048 / 256 = 8 rows: 0x100000 a row; row 0 is six rows on.
    EXPECT_EQ(rast_right_edges[0][1], 0x100000 + 6 * 0x100000);
    // 256/depth runs from 0.256 to 0.128 over eight rows: 0.16 at y = 1.0 px.
    EXPECT_NEAR(rast_word_float(rast_right_edges[0][2]), 0.16f, 1e-6f);
    EXPECT_NEAR(rast_word_float(rast_right_edges[2][2]), 0.128f, 1e-6f);
    EXPECT_EQ(rast_right_edges[3][0], SENTINEL);
}

TEST(EdgeWalk, DepthGuard) {
    struct guard_case {
        const char *what;
        int32_t key;
        bool perspective;
        float depth_top, depth_bottom;
        bool writes;
    };
    const guard_case cases[] = {
        {"affine, z-buffer, corner at depth 0", 0x041, false, 0, 1000, false},
        {"affine, z-buffer, corner behind the eye", 0x042, false, 1000, -5, false},
        {"affine, z-buffer, both in front", 0x041, false, 1000, 0.001f, true},
        {"affine without z-buffer ignores depth", 0x002, false, 0, -1000, true},
        {"perspective, corner at depth 0", 0x0C4, true, 1000, 0, false},
        {"perspective, corner behind", 0x0C4, true, -1, 1000, false},
        {"perspective, both in front", 0x0C4, true, 1000, 2000, true},
    };
    for (const guard_case &c : cases) {
        Walk w(c.key);
        const poly_vertex a = corner(0, 256, c.depth_top), b = corner(0, 2560, c.depth_bottom);
        if (c.perspective)
            rast_edge_perspective(&a, &b);
        else
            rast_edge_affine(&a, &b);
        EXPECT_EQ(!Walk::written(rast_right_edges).empty(), c.writes) << c.what;
    }
}

TEST(EdgeWalk, PerspectiveQuotientsByHand) {
    // Key 0x0C6: x, u, v, shade over depth, then 256/depth.
    Walk w(0x0C6);
    const poly_vertex top{0, 2688, 256, 0, 0, 0, 512, 2}, bottom{2560, 5248, 1024, 0, 0, 0, 512, 4};
    rast_edge_perspective(&top, &bottom);
    // r = 256 / 2560 = 0.1; the first row is half a row below the corner: v = -0.5.
    EXPECT_EQ(rast_right_edges[10][0], 32768);
    // u/depth * 256: 32768 at the top, 65536 at the bottom: 3276.8 a row.
    EXPECT_NEAR(rast_word_float(rast_right_edges[10][1]), 32768.0f + 0.5f * 3276.8f, 0.01f);
    EXPECT_NEAR(rast_word_float(rast_right_edges[19][1]), 32768.0f + 9.5f * 3276.8f, 0.05f);
    EXPECT_EQ(rast_word_float(rast_right_edges[10][2]), 0.0f);
    // shade 512 * 256 / depth: 65536 to 32768, -3276.8 a row.
    EXPECT_NEAR(rast_word_float(rast_right_edges[10][3]), 65536.0f - 0.5f * 3276.8f, 0.01f);
    // 256/depth: 128 to 64, -6.4 a row.
    EXPECT_NEAR(rast_word_float(rast_right_edges[10][4]), 124.8f, 1e-4f);
    EXPECT_NEAR(rast_word_float(rast_right_edges[19][4]), 67.2f, 1e-4f);
    EXPECT_EQ(rast_right_edges[20][0], SENTINEL);
}

TEST(EdgeWalk, PerspectiveTopClipAdvancesEveryQuotient) {
    Walk w(0x0C4);
    // Rows -5 .. 2; 256/depth from 0.256 to 0.128, 0.016 a row; the offset
    // v = -1 (the corner sits on a row boundary).
    const poly_vertex top{0, -1280, 0, 0, 0, 0, 0, 1000}, bottom{2048, 768, 2048, 0, 0, 0, 0, 2000};
    rast_edge_perspective(&top, &bottom);
    EXPECT_EQ(Walk::written(rast_right_edges), range(0, 3));
    EXPECT_EQ(rast_right_edges[0][0], 6 * 65536);
    EXPECT_NEAR(rast_word_float(rast_right_edges[0][3]), 0.16f, 1e-6f);
    // u * 256 / depth: 0 to 262.144, a share of 32.768 a row.
    EXPECT_NEAR(rast_word_float(rast_right_edges[0][1]), 6 * 32.768f, 1e-3f);
}

}  // namespace

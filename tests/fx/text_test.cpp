// Bitmap text: the glyph index, the clipping at every edge, the advance, and
// the blend, against a pixel-by-pixel reference.
#include "fx/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/bank.h"

namespace {

struct Image {
    int32_t w, h;
    std::vector<pixel32> px;
    pixel32 &at(int32_t x, int32_t y) { return px[size_t(y) * w + x]; }
};

Image random_image(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Image img{w, h, std::vector<pixel32>(size_t(w) * h)};
    for (pixel32 &p : img.px) p = rng();
    return img;
}

// The font as the reference sees it: records up to the end record, the last
// one for a code winning.
const fx_glyph *find_glyph(const std::vector<fx_glyph> &table, uint8_t ch) {
    const fx_glyph *found = nullptr;
    for (const fx_glyph &g : table) {
        if (g.code == 0) break;
        if (g.code == ch) found = &g;
    }
    return found;
}

// Every sheet pixel of the glyph that lands inside the image is blended with
// (255 - a) * s / 255 + a * d / 255 per colour channel.
int32_t draw_glyph_ref(Image &img, int32_t x, int32_t y, uint8_t ch,
                       const std::vector<fx_glyph> &table, const uint8_t *sheet, int32_t sheet_w) {
    const fx_glyph *g = find_glyph(table, ch);
    if (!g) return ch == ' ' ? x + 6 : x;
    for (int32_t gy = g->top; gy <= g->bottom; gy++)
        for (int32_t gx = g->left; gx <= g->right; gx++) {
            int32_t px = x + gx - g->left, py = y - g->baseline + gy;
            if (px < 0 || px >= img.w || py < 0 || py >= img.h) continue;
            const uint8_t *s = sheet + (size_t(gy) * sheet_w + gx) * 4;
            pixel32 &d = img.at(px, py);
            pixel32 out = d & 0xFF000000;
            for (int c = 0; c < 3; c++) {
                int32_t db = d >> (8 * c) & 255;
                out |= pixel32((255 - s[3]) * s[c] / 255 + s[3] * db / 255) << (8 * c);
            }
            d = out;
        }
    return std::min(x + g->right - g->left + 1, img.w);
}

int32_t draw_text_ref(Image &img, int32_t x, int32_t y, const std::string &text,
                      const std::vector<fx_glyph> &table, const uint8_t *sheet, int32_t sheet_w) {
    for (char c : text) x = draw_glyph_ref(img, x, y, uint8_t(c), table, sheet, sheet_w);
    return x;
}

constexpr int32_t SHEET_W = 40, SHEET_H = 12;
constexpr int32_t DST_W = 30, DST_H = 20;

// A small font put into the bank's glyph table for the duration of a test (the
// table is writable, and fx_font_setup always walks it).
class FxText : public ::testing::Test {
   protected:
    std::vector<int32_t> saved{demo_glyph_table, demo_glyph_table + (DEMO_GLYPHS + 1) * 6};
    std::vector<fx_glyph> table = {
        {'A', 0, 4, 0, 6, 5},                            // 5 x 7, two rows below the baseline
        {'C', 30, 31, 0, 1, 1},                          // replaced by the next 'C'
        {'B', 5, 11, 0, 9, 8},                           // 7 x 10
        {'C', 12, 14, 2, 4, 4},                          // 3 x 3, all above the baseline
        {0xC5, 15, 29, 0, 11, 9},                        // 15 x 12, a code above 127
        {0, 0, 0, 0, 0, 0},       {'D', 0, 4, 0, 6, 5},  // after the end: not part of the font
    };
    std::vector<uint8_t> sheet = std::vector<uint8_t>(SHEET_W * SHEET_H * 4);

    void SetUp() override {
        std::memcpy(demo_glyph_table, table.data(), table.size() * sizeof(fx_glyph));
        std::mt19937 rng(9);
        // Clear, opaque and part-covering pixels in about equal numbers, in
        // runs of one to eight pixels, as glyph strokes and gaps come.
        uint32_t kind = 0, run = 0;
        for (size_t i = 0; i < sheet.size(); i += 4, run--) {
            if (run == 0) kind = rng() % 3, run = 1 + rng() % 8;
            for (int c = 0; c < 3; c++) sheet[i + c] = uint8_t(rng());
            sheet[i + 3] = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(rng());
        }
        fx_font_setup(DST_W, DST_H, SHEET_W, SHEET_H, sheet.data());
    }
    void TearDown() override {
        std::copy(saved.begin(), saved.end(), demo_glyph_table);
        fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);
    }
};

TEST_F(FxText, MultiplicationTable) {
    for (int32_t i = 0; i < 256; i++)
        for (int32_t j = 0; j < 256; j++)
            ASSERT_EQ(fx_mul_table[i][j], i * j / 255) << i << " " << j;
    EXPECT_EQ(fx_mul_table[255][255], 255);
    EXPECT_EQ(fx_mul_table[128][255], 128);
    EXPECT_EQ(fx_mul_table[127][1], 0);
}

// Glyph 'A' (5 x 7, baseline offset 5) placed everywhere around the edges.
TEST_F(FxText, ClippingAtEveryEdge) {
    struct Case {
        int32_t x, y, next;
    };
    const Case cases[] = {
        {10, 10, 15},               // inside
        {-2, 10, 3},                // left: two columns hidden, the advance is still x + 5
        {-5, 10, 0},                // just beyond the left edge
        {-9, 10, -4},               // far beyond it
        {27, 10, 30},               // right: cut, the next glyph starts at the edge
        {30, 10, 30},               // at the right edge: nothing drawn
        {45, 10, 30}, {10, 2, 15},  // top: rows -3..3, the first three cut
        {10, -1, 15},               // rows -6..0: only the glyph's bottom row shows
        {10, -2, 15},               // rows -7..-1: entirely above
        {10, 18, 15},               // rows 13..19: just fits
        {10, 20, 15},               // rows 15..21, the last two cut
        {10, 25, 15},               // rows 20..26, entirely below
        {-3, 1, 2},                 // top-left corner
        {28, 22, 30},               // bottom-right corner
    };
    for (const Case &k : cases) {
        Image got = random_image(DST_W, DST_H, 21), want = got;
        int32_t next = fx_draw_glyph(got.px.data(), k.x, k.y, 'A');
        int32_t want_next = draw_glyph_ref(want, k.x, k.y, 'A', table, sheet.data(), SHEET_W);
        EXPECT_EQ(next, k.next) << k.x << "," << k.y;
        EXPECT_EQ(want_next, k.next) << k.x << "," << k.y;
        ASSERT_EQ(got.px, want.px) << k.x << "," << k.y;
    }
}

// The larger glyphs, over every position that touches the destination.
TEST_F(FxText, EveryPlacementOfEveryGlyph) {
    for (uint8_t ch : {uint8_t('A'), uint8_t('B'), uint8_t('C'), uint8_t(0xC5)})
        for (int32_t y = -14; y <= DST_H + 14; y++)
            for (int32_t x = -17; x <= DST_W + 2; x++) {
                Image got = random_image(DST_W, DST_H, uint32_t(x * 131 + y)), want = got;
                int32_t next = fx_draw_glyph(got.px.data(), x, y, ch);
                ASSERT_EQ(next, draw_glyph_ref(want, x, y, ch, table, sheet.data(), SHEET_W));
                ASSERT_EQ(got.px, want.px) << int(ch) << " at " << x << "," << y;
            }
}

TEST_F(FxText, IndexAndCharactersWithoutGlyph) {
    Image img = random_image(DST_W, DST_H, 4);
    const std::vector<pixel32> before = img.px;
    EXPECT_EQ(fx_draw_glyph(img.px.data(), 7, 10, ' '), 13);  // space: 6, nothing drawn
    EXPECT_EQ(fx_draw_glyph(img.px.data(), 7, 10, 'D'), 7);   // after the end record
    EXPECT_EQ(fx_draw_glyph(img.px.data(), 7, 10, 'a'), 7);
    EXPECT_EQ(fx_draw_glyph(img.px.data(), 7, 10, 0xFF), 7);
    EXPECT_EQ(img.px, before);
    EXPECT_EQ(fx_draw_glyph(img.px.data(), 7, 10, 'C'), 10);  // the later 'C' is 3 wide
    EXPECT_EQ(fx_draw_glyph(img.px.data(), 0, 10, 0xC5), 15);
}

// A glyph crossing the right edge is cut there and ends the line: later
// glyphs start at the destination width and draw nothing.
TEST_F(FxText, TextAdvancesAndStopsAtTheRightEdge) {
    const std::string lines[] = {"AB C",
                                 "A\xC5"
                                 "BBB",
                                 "CC  CD A", "BB",
                                 "A\x7F"
                                 "A"};
    for (int32_t x : {-20, -6, 0, 3, 12, 29})
        for (int32_t y : {-3, 4, 9, 19})
            for (const std::string &s : lines) {
                Image got = random_image(DST_W, DST_H, 77), want = got;
                fx_draw_text(got.px.data(), x, y, s.c_str());
                draw_text_ref(want, x, y, s, table, sheet.data(), SHEET_W);
                ASSERT_EQ(got.px, want.px) << '"' << s << "\" at " << x << "," << y;
            }
    Image img = random_image(DST_W, DST_H, 5);
    std::vector<pixel32> right_of_cut(img.px);
    // 'B' at 25 is cut after five columns; the 'A' that follows would start at 30.
    fx_draw_text(img.px.data(), 25, 9, "BA");
    for (int32_t y = 0; y < DST_H; y++)
        for (int32_t x = 0; x < 25; x++)
            ASSERT_EQ(img.at(x, y), right_of_cut[size_t(y) * DST_W + x]);
}

TEST_F(FxText, ClearPixelsKeepAndOpaquePixelsReplace) {
    // Glyph 'C' covers sheet columns 12..14 on rows 2..4; give it one pixel of
    // each kind on its first row.
    uint8_t *row = &sheet[(2 * SHEET_W + 12) * 4];
    const uint8_t kinds[3][4] = {{10, 20, 30, 255}, {255, 0, 128, 0}, {200, 100, 50, 128}};
    std::memcpy(row, kinds, sizeof kinds);
    Image img{DST_W, DST_H, std::vector<pixel32>(DST_W * DST_H, 0xAB406080)};
    fx_draw_glyph(img.px.data(), 0, 4, 'C');  // the glyph's top row lands on row 2
    EXPECT_EQ(img.at(0, 2), 0xAB406080u);     // transparency 255: unchanged
    EXPECT_EQ(img.at(1, 2), 0xAB8000FFu);     // transparency 0: the sheet's colour, top byte kept
    // 127 * s / 255 + 128 * d / 255: blue 99 + 64, green 49 + 48, red 24 + 32.
    EXPECT_EQ(img.at(2, 2), 0xAB3861A3u);
}

// The production's own font on a whole frame, walked by the reference from
// the bank's table.
TEST(FxTextBankFont, CaptionOnAFrame) {
    fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);
    std::vector<fx_glyph> table(DEMO_GLYPHS + 1);
    std::memcpy(table.data(), demo_glyph_table, table.size() * sizeof(fx_glyph));
    const std::string text = "Never fade, Velmora \xC5\xE4\xF6 7!";
    for (int32_t x : {-7, 10, 200})
        for (int32_t y : {15, 120, 250}) {
            Image got = random_image(FRAME_W, FRAME_H, 8), want = got;
            fx_draw_text(got.px.data(), x, y, text.c_str());
            draw_text_ref(want, x, y, text, table, demo_font_image, DEMO_FONT_W);
            ASSERT_EQ(got.px, want.px) << x << "," << y;
        }
}

}  // namespace

// Box blurs and the division table, against a window-by-window reference.
#include "fx/blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr pixel32 UNTOUCHED = 0xDEADBEEF;

struct Image {
    int32_t w, h;
    std::vector<pixel32> px;
    Image(int32_t w_, int32_t h_, pixel32 fill = 0) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
    pixel32 &at(int32_t x, int32_t y) { return px[size_t(y) * w + x]; }
};

Image random_image(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Image img(w, h);
    for (pixel32 &p : img.px) p = rng();  // top bytes too: the blurs must ignore them
    return img;
}

struct Rect {
    int32_t sx, sy, dx, dy, w, h;
};

// The blur as defined: for every output pixel, the quotients byte / n of the
// samples in its window that lie inside the segment, added up per channel.
void blur_ref(const Image &src, Image &dst, Rect r, int32_t n, bool vertical) {
    int32_t segments = vertical ? r.w : r.h, len = vertical ? r.h : r.w;
    for (int32_t s = 0; s < segments; s++)
        for (int32_t x = 0; x < len; x++) {
            int32_t lo = std::max(0, x + (n >> 1) - n + 1), hi = std::min(len - 1, x + (n >> 1));
            int32_t sum[3] = {0, 0, 0};
            for (int32_t k = lo; k <= hi; k++) {
                pixel32 p = vertical ? src.px[size_t(r.sy + k) * src.w + r.sx + s]
                                     : src.px[size_t(r.sy + s) * src.w + r.sx + k];
                for (int c = 0; c < 3; c++) sum[c] += int32_t(p >> (8 * c) & 255) / n;
            }
            pixel32 out = pixel32(sum[2] << 16 | sum[1] << 8 | sum[0]);
            if (vertical)
                dst.px[size_t(r.dy + x) * dst.w + r.dx + s] = out;
            else
                dst.px[size_t(r.dy + s) * dst.w + r.dx + x] = out;
        }
}

void blur(const Image &src, Image &dst, Rect r, int32_t n, bool vertical) {
    (vertical ? fx_blur_v : fx_blur_h)(src.px.data(), dst.px.data(), r.sx, r.sy, r.dx, r.dy, r.w,
                                       r.h, src.w, n);
}

class FxBlur : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { fx_div_table_fill(); }
};

TEST_F(FxBlur, DivisionTable) {
    for (int32_t v = 0; v < 256; v++) {
        ASSERT_EQ(fx_div_table[0][v], 255) << v;
        for (int32_t n = 1; n < FX_DIV_ROWS; n++)
            ASSERT_EQ(fx_div_table[n][v], v / n) << n << " " << v;
    }
    EXPECT_EQ(fx_div_table[1][255], 255);
    EXPECT_EQ(fx_div_table[4][255], 63);
    EXPECT_EQ(fx_div_table[3][2], 0);
    EXPECT_EQ(fx_div_table[639][255], 0);
}

// A one-pixel-long segment shows the quotient of its only sample: every byte
// value against every width, through both blurs (the columns take the
// four-at-a-time path, the rows the table).
TEST_F(FxBlur, QuotientOfEveryByteForEveryWidth) {
    Image src(256, 1), dst(256, 1);
    for (int32_t v = 0; v < 256; v++)
        src.px[v] = pixel32(v | (255 - v) << 8 | ((v * 7) & 255) << 16);
    for (int32_t n = 1; n <= 700; n++) {
        for (bool vertical : {false, true}) {
            std::fill(dst.px.begin(), dst.px.end(), UNTOUCHED);
            if (vertical)
                fx_blur_v(src.px.data(), dst.px.data(), 0, 0, 0, 0, 256, 1, 256, n);
            else
                for (int32_t v = 0; v < 256; v++)
                    fx_blur_h(src.px.data(), dst.px.data(), v, 0, v, 0, 1, 1, 256, n);
            for (int32_t v = 0; v < 256; v++) {
                int32_t q[3] = {v / n, (255 - v) / n, ((v * 7) & 255) / n};
                ASSERT_EQ(dst.px[v], pixel32(q[2] << 16 | q[1] << 8 | q[0]))
                    << "n " << n << " v " << v << (vertical ? " columns" : " rows");
            }
        }
    }
}

// Rows of white: the window of pixel x covers x - 1 .. x + 2 for n = 4.
TEST_F(FxBlur, WhiteRowWidthFourHasDarkerEnds) {
    const int32_t w = 12;
    Image src(w, 1, 0x00FFFFFF), dst(w, 1, UNTOUCHED);
    fx_blur_h(src.px.data(), dst.px.data(), 0, 0, 0, 0, w, 1, w, 4);
    EXPECT_EQ(dst.px[0], 0x00BDBDBDu);  // 189: three samples, x - 1 is outside
    for (int32_t x = 1; x < w - 2; x++) EXPECT_EQ(dst.px[x], 0x00FCFCFCu) << x;  // 4 * 63 = 252
    EXPECT_EQ(dst.px[w - 2], 0x00BDBDBDu);
    EXPECT_EQ(dst.px[w - 1], 0x007E7E7Eu);  // 126: two samples
}

// One bright sample at k0 reaches exactly the pixels whose window holds it:
// x .. x + 1 for n = 2, x - 1 .. x + 2 for n = 4, x - 2 .. x + 2 for n = 5.
TEST_F(FxBlur, WindowPlacement) {
    struct Case {
        int32_t n, first, last;  // pixels reached, relative to the sample
    };
    const Case cases[] = {{1, 0, 0}, {2, -1, 0}, {4, -2, 1}, {5, -2, 2}, {6, -3, 2}, {9, -4, 4}};
    const int32_t len = 31, k0 = 15;
    for (bool vertical : {false, true})
        for (const Case &c : cases) {
            Image src(vertical ? 4 : len, vertical ? len : 1, 0xFF000000);
            for (int32_t i = 0; i < (vertical ? 4 : 1); i++)
                (vertical ? src.at(i, k0) : src.at(k0, 0)) = 0xFF0000F0;
            Image dst(src.w, src.h, UNTOUCHED);
            blur(src, dst, {0, 0, 0, 0, src.w, src.h}, c.n, vertical);
            for (int32_t x = 0; x < len; x++) {
                pixel32 want = x - k0 >= c.first && x - k0 <= c.last ? pixel32(0xF0 / c.n) : 0;
                for (int32_t i = 0; i < (vertical ? 4 : 1); i++)
                    ASSERT_EQ(vertical ? dst.at(i, x) : dst.at(x, 0), want)
                        << "n " << c.n << " x " << x << (vertical ? " columns" : " rows");
            }
        }
}

TEST_F(FxBlur, WidthOneCopiesColourAndClearsTopByte) {
    Image src = random_image(17, 9, 5), dst(17, 9, UNTOUCHED);
    for (bool vertical : {false, true}) {
        blur(src, dst, {0, 0, 0, 0, 17, 9}, 1, vertical);
        for (size_t i = 0; i < src.px.size(); i++)
            ASSERT_EQ(dst.px[i], src.px[i] & 0x00FFFFFF) << i;
    }
}

// Whole images and sub-rectangles, odd sizes (the column path takes four
// columns at a time and finishes the rest one by one), widths from 1 up to the
// segment, beyond it and beyond the table. Nothing outside the destination
// rectangle may change.
TEST_F(FxBlur, MatchesTheDefinition) {
    const Rect rects[] = {
        {0, 0, 0, 0, 37, 29},  // the whole image
        {5, 3, 2, 7, 23, 19},  // moved within the image
        {0, 0, 0, 0, 1, 29},   // one column
        {0, 0, 0, 0, 37, 1},   // one row
        {9, 2, 0, 0, 28, 27},  // shifted left
    };
    const int32_t widths[] = {1,  2,  3,  4,  5,  6,   7,   8,   13,  16,  19,  23,  28,
                              29, 37, 38, 60, 79, 128, 200, 255, 256, 300, 639, 640, 5000};
    Image src = random_image(37, 29, 7);
    for (bool vertical : {false, true})
        for (const Rect &r : rects)
            for (int32_t n : widths) {
                Image dst(37, 29, UNTOUCHED), want(37, 29, UNTOUCHED);
                blur(src, dst, r, n, vertical);
                blur_ref(src, want, r, n, vertical);
                ASSERT_EQ(dst.px, want.px)
                    << "n " << n << " rect " << r.sx << "," << r.sy << " " << r.w << "x" << r.h
                    << (vertical ? " columns" : " rows");
            }
}

// Segments much longer than 256 samples with the widest windows, across a
// whole frame: the windows wrap their sample store many times over.
TEST_F(FxBlur, WholeFrameWideWindows) {
    Image src = random_image(FRAME_W, FRAME_H, 11);
    for (bool vertical : {false, true})
        for (int32_t n : {41, 79, 129, 240, 255}) {
            Image dst(FRAME_W, FRAME_H, UNTOUCHED), want(FRAME_W, FRAME_H, UNTOUCHED);
            blur(src, dst, {0, 0, 0, 0, FRAME_W, FRAME_H}, n, vertical);
            blur_ref(src, want, {0, 0, 0, 0, FRAME_W, FRAME_H}, n, vertical);
            ASSERT_EQ(dst.px, want.px) << "n " << n << (vertical ? " columns" : " rows");
        }
}

// Rows longer than the blur keeps whole take the sample-by-sample way.
TEST_F(FxBlur, VeryLongRows) {
    Image src = random_image(2600, 2, 17);
    for (int32_t n : {2, 5, 128, 254, 255}) {
        Image dst(2600, 2, UNTOUCHED), want(2600, 2, UNTOUCHED);
        blur(src, dst, {0, 0, 0, 0, 2600, 2}, n, false);
        blur_ref(src, want, {0, 0, 0, 0, 2600, 2}, n, false);
        ASSERT_EQ(dst.px, want.px) << "n " << n;
    }
}

// n = 0 picks the row of 255s, whose samples are added and taken out again;
// a negative width has no row and is black as well.
TEST_F(FxBlur, ZeroAndNegativeWidthsAreBlack) {
    Image src = random_image(20, 10, 3);
    for (bool vertical : {false, true})
        for (int32_t n : {0, -1, -2, -255}) {
            Image dst(20, 10, UNTOUCHED);
            blur(src, dst, {0, 0, 2, 1, 18, 9}, n, vertical);
            for (int32_t y = 0; y < 10; y++)
                for (int32_t x = 0; x < 20; x++)
                    ASSERT_EQ(dst.at(x, y), x >= 2 && y >= 1 ? 0u : UNTOUCHED)
                        << "n " << n << " at " << x << "," << y;
        }
}

// The finale's shake: reading from source x d into destination x 0 moves the
// blurred picture left by d and leaves the last d columns alone.
TEST_F(FxBlur, ShiftedRectangle) {
    Image src = random_image(FRAME_W, 6, 13);
    const int32_t n = 13;
    for (int32_t d : {1, 7, 40}) {
        Image left(FRAME_W, 6, UNTOUCHED), whole(FRAME_W - d, 6);
        fx_blur_h(src.px.data(), left.px.data(), d, 0, 0, 0, FRAME_W - d, 6, FRAME_W, n);
        // The same blur on a picture that starts at the source's column d.
        Image cut(FRAME_W - d, 6);
        for (int32_t y = 0; y < 6; y++)
            for (int32_t x = 0; x < FRAME_W - d; x++) cut.at(x, y) = src.at(x + d, y);
        blur_ref(cut, whole, {0, 0, 0, 0, FRAME_W - d, 6}, n, false);
        for (int32_t y = 0; y < 6; y++)
            for (int32_t x = 0; x < FRAME_W; x++)
                ASSERT_EQ(left.at(x, y), x < FRAME_W - d ? whole.at(x, y) : UNTOUCHED)
                    << "d " << d << " at " << x << "," << y;
        // And the other way: source x 0 into destination x d.
        Image right(FRAME_W, 6, UNTOUCHED);
        fx_blur_h(src.px.data(), right.px.data(), 0, 0, d, 0, FRAME_W - d, 6, FRAME_W, n);
        Image head(FRAME_W - d, 6), whole_r(FRAME_W - d, 6);
        for (int32_t y = 0; y < 6; y++)
            for (int32_t x = 0; x < FRAME_W - d; x++) head.at(x, y) = src.at(x, y);
        blur_ref(head, whole_r, {0, 0, 0, 0, FRAME_W - d, 6}, n, false);
        for (int32_t y = 0; y < 6; y++)
            for (int32_t x = 0; x < FRAME_W; x++)
                ASSERT_EQ(right.at(x, y), x >= d ? whole_r.at(x - d, y) : UNTOUCHED)
                    << "d " << d << " at " << x << "," << y;
    }
}

TEST_F(FxBlur, EmptyRectangleWritesNothing) {
    Image src = random_image(8, 8, 1), dst(8, 8, UNTOUCHED);
    for (bool vertical : {false, true}) {
        blur(src, dst, {0, 0, 0, 0, 0, 8}, 3, vertical);
        blur(src, dst, {0, 0, 0, 0, 8, 0}, 3, vertical);
        blur(src, dst, {0, 0, 0, 0, -4, 8}, 3, vertical);
    }
    for (pixel32 p : dst.px) ASSERT_EQ(p, UNTOUCHED);
}

}  // namespace

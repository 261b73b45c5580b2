// Rotating cards: the quad filler on hand-worked quads and its wrap at the
// frame's sides, and whole frames against a reference that follows the
// formulas row by row and pixel by pixel.
#include "fx/cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "assets/bank.h"

namespace {

constexpr int32_t TEX = 256 * 256;
constexpr pixel32 GUARD = 0xDEADBEEF;
constexpr int32_t MARGIN = 1024;  // pixels of guard before and after the frame

// Texel i holds i: texel (u, v) = v * 256 + u; only texel 0 is the key.
std::vector<pixel32> coded_texture() {
    std::vector<pixel32> tex(TEX);
    for (int32_t i = 0; i < TEX; i++) tex[i] = pixel32(i);
    return tex;
}

// A frame with guard zones on both sides, to catch writes outside it.
struct Guarded {
    std::vector<pixel32> px = std::vector<pixel32>(FRAME_PIXELS + 2 * MARGIN, GUARD);
    pixel32 *frame() { return px.data() + MARGIN; }
    pixel32 &at(int32_t x, int32_t y) { return frame()[y * FRAME_W + x]; }
    bool guards_intact() const {
        return std::all_of(px.begin(), px.begin() + MARGIN, [](pixel32 p) { return p == GUARD; }) &&
               std::all_of(px.end() - MARGIN, px.end(), [](pixel32 p) { return p == GUARD; });
    }
};

std::vector<pixel32> random_frame(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<pixel32> f(FRAME_PIXELS);
    for (pixel32 &p : f) p = rng();
    return f;
}

// --- reference -------------------------------------------------------------

struct SpanRef {
    int32_t lx = 32767, rx = -32768, lu = 0, lv = 0, ru = 0, rv = 0;
};

void edge_ref(std::vector<SpanRef> &sp, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua,
              int32_t va, int32_t ub, int32_t vb) {
    if (ya > yb) {
        std::swap(xa, xb), std::swap(ya, yb), std::swap(ua, ub), std::swap(va, vb);
    }
    int64_t dx = 0, du = 0, dv = 0;
    if (ya != yb) {
        dx = int64_t(xb - xa) * 65536 / (yb - ya);
        du = int64_t(ub - ua) * 65536 / (yb - ya);
        dv = int64_t(vb - va) * 65536 / (yb - ya);
    }
    int64_t x = int64_t(xa) * 65536, u = int64_t(ua) * 65536, v = int64_t(va) * 65536;
    for (int32_t y = ya; y <= yb; y++, x += dx, u += du, v += dv) {
        if (y < 0 || y > 239) continue;
        int32_t xi = int32_t(x >> 16);
        if (xi <= sp[y].lx) sp[y].lx = xi, sp[y].lu = int32_t(u >> 16), sp[y].lv = int32_t(v >> 16);
        if (xi >= sp[y].rx) sp[y].rx = xi, sp[y].ru = int32_t(u >> 16), sp[y].rv = int32_t(v >> 16);
    }
}

void draw_ref(pixel32 *dst, int32_t x, int32_t y, pixel32 texel, pixel32 key, bool shadow) {
    int32_t at = y * 320 + x;
    if (texel == key || at < 0 || at >= FRAME_PIXELS) return;
    dst[at] = shadow ? (dst[at] >> 1) & 0x007F7F7F : texel;
}

void quad_ref(pixel32 *dst, const int32_t x[4], const int32_t y[4], const pixel32 *tex,
              bool shadow) {
    std::vector<SpanRef> sp(240);
    const int32_t uv[4][2] = {{1, 1}, {255, 1}, {255, 255}, {1, 255}};
    for (int k = 0; k < 4; k++) {
        int n = (k + 1) % 4;
        edge_ref(sp, x[k], y[k], x[n], y[n], uv[k][0], uv[k][1], uv[n][0], uv[n][1]);
    }
    for (int32_t r = 0; r < 240; r++) {
        const SpanRef &s = sp[r];
        if (s.lx == s.rx) {
            draw_ref(dst, s.lx, r, tex[s.lv * 256 + s.lu], tex[0], shadow);
            continue;
        }
        if (s.lx > s.rx) continue;
        int64_t du = int64_t(s.ru - s.lu) * 65536 / (s.rx - s.lx);
        int64_t dv = int64_t(s.rv - s.lv) * 65536 / (s.rx - s.lx);
        for (int32_t c = s.lx; c <= s.rx; c++) {
            int64_t u = int64_t(s.lu) * 65536 + (c - s.lx) * du,
                    v = int64_t(s.lv) * 65536 + (c - s.lx) * dv;
            draw_ref(dst, c, r, tex[(v >> 16) * 256 + (u >> 16)], tex[0], shadow);
        }
    }
}

void crossfade_ref(const pixel32 *a, const pixel32 *b, pixel32 *dst, int32_t alpha) {
    for (int32_t i = 0; i < FRAME_PIXELS; i++) {
        pixel32 o = 0;
        for (int c = 0; c < 4; c++) {
            int32_t x = a[i] >> (8 * c) & 255, y = b[i] >> (8 * c) & 255;
            o |= pixel32(x * (255 - alpha) / 255 + y * alpha / 255) << (8 * c);
        }
        dst[i] = o;
    }
}

// The half-width of card i at time t, as the cards use it.
int32_t card_c(int32_t i, int32_t t) {
    return int32_t(
        std::cos(static_cast<long double>(i) + static_cast<long double>(t % 700) * 0.05) * 128);
}

std::vector<pixel32> cards_ref(int32_t t, const std::vector<pixel32> &bg, bool fade = true) {
    std::vector<pixel32> dst = bg;
    int32_t a = t % 700;
    const pixel32 *tex = a <= 349 ? demo_tex_card_1 : demo_tex_card_2;
    int32_t dir = a <= 349 ? -1 : 1;
    for (int32_t i = 0; i < 6; i++) {
        int32_t c = card_c(i, t), e = 36 * i + 58, f = (dir * a + 300 * i + 1000000) % 512;
        int32_t xs[4] = {e - c, e + c, e + c, e - c}, ys[4] = {f - 256, f - 256, f, f};
        quad_ref(dst.data(), xs, ys, tex, true);
        for (int32_t &x : xs) x += 20;
        quad_ref(dst.data(), xs, ys, tex, false);
    }
    int32_t a2 = a % 350;
    if (fade && a2 <= 15) crossfade_ref(bg.data(), dst.data(), dst.data(), 16 * a2);
    if (fade && a2 >= 334) crossfade_ref(dst.data(), bg.data(), dst.data(), 16 * (a2 - 334));
    return dst;
}

// --- quads -----------------------------------------------------------------

const std::vector<pixel32> coded = coded_texture();

// All corners on row 50: only the end points of each edge count, so the span
// runs from corner 3 (x 5, texel (1, 255)) to corner 2 (x 30, texel (255, 255)).
TEST(FxQuad, AllCornersOnOneRow) {
    Guarded g;
    std::vector<pixel32> bg = random_frame(1);
    std::copy(bg.begin(), bg.end(), g.frame());
    const int32_t xs[4] = {10, 20, 30, 5}, ys[4] = {50, 50, 50, 50};
    fx_quad_fill(g.frame(), xs, ys, coded.data(), 0);
    // du = (254 << 16) / 25 = 665845: texel u at x is (65536 + (x - 5) * 665845) >> 16.
    EXPECT_EQ(g.at(5, 50), 255u * 256 + 1);
    EXPECT_EQ(g.at(6, 50), 255u * 256 + 11);
    EXPECT_EQ(g.at(30, 50), 255u * 256 + 254);
    for (int32_t y = 0; y < FRAME_H; y++)
        for (int32_t x = 0; x < FRAME_W; x++)
            if (y != 50 || x < 5 || x > 30) {
                ASSERT_EQ(g.at(x, y), bg[y * FRAME_W + x]) << x << "," << y;
            }
    EXPECT_TRUE(g.guards_intact());
}

// c = 0: a card seen edge on is one column wide, and each row draws the
// texel at its left end, which the last edge (corner 3 to 0, u = 1) sets.
TEST(FxQuad, EdgeOnCardIsOneColumn) {
    Guarded g;
    std::vector<pixel32> bg = random_frame(2);
    std::copy(bg.begin(), bg.end(), g.frame());
    const int32_t xs[4] = {58, 58, 58, 58}, ys[4] = {-100, -100, 156, 156};
    fx_quad_fill(g.frame(), xs, ys, coded.data(), 0);
    for (int32_t y = 0; y < FRAME_H; y++)
        for (int32_t x = 0; x < FRAME_W; x++) {
            pixel32 want = bg[y * FRAME_W + x];
            if (x == 58 && y <= 156) {
                // v runs from 1 at row -100 to 255 at row 156: dv = (254 << 16) / 256.
                int32_t v = (65536 + (y + 100) * 65024) >> 16;
                want = pixel32(v * 256 + 1);
            }
            ASSERT_EQ(g.at(x, y), want) << x << "," << y;
        }
}

// Span parts beyond the sides land in the neighbouring rows; beyond the
// frame's first and last pixel they are dropped.
TEST(FxQuad, SpansWrapIntoNeighbouringRows) {
    struct Case {
        int32_t x0, x1, y0, y1;
    };
    const Case cases[] = {
        {-10, 10, 100, 120},   // left part: end of the row above
        {310, 330, 100, 120},  // right part: start of the row below
        {-70, 186, 0, 3},      // card 0's shadow at its widest, on the top rows
        {200, 385, 236, 239},  // card 5 at its widest, on the bottom rows
        {-300, 600, -5, 300},  // wider than the frame on every row
        {-400, -330, 10, 20},  // entirely in the rows above
    };
    for (const Case &c : cases) {
        for (int32_t shadow : {0, 1}) {
            Guarded g;
            std::vector<pixel32> bg = random_frame(3);
            std::copy(bg.begin(), bg.end(), g.frame());
            std::vector<pixel32> want = bg;
            const int32_t xs[4] = {c.x0, c.x1, c.x1, c.x0}, ys[4] = {c.y0, c.y0, c.y1, c.y1};
            fx_quad_fill(g.frame(), xs, ys, coded.data(), shadow);
            quad_ref(want.data(), xs, ys, coded.data(), shadow);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), g.frame()))
                << c.x0 << ".." << c.x1 << " rows " << c.y0 << ".." << c.y1 << " shadow " << shadow;
            ASSERT_TRUE(g.guards_intact()) << c.x0 << ".." << c.x1;
        }
    }
    // Hand-worked: row 100 of the first quad spans x -10..10 with u from 1 to
    // 255 (du = (254 << 16) / 20 = 832307) and v = 1. Its column -5 (u = 64)
    // is pixel 315 of row 99; column -10 (u = 1) pixel 310; 309 stays.
    Guarded left;
    std::fill(left.frame(), left.frame() + FRAME_PIXELS, 0x00FFFFFF);
    const int32_t xl[4] = {-10, 10, 10, -10}, ys[4] = {100, 100, 120, 120};
    fx_quad_fill(left.frame(), xl, ys, coded.data(), 0);
    EXPECT_EQ(left.at(315, 99), 1u * 256 + 64);
    EXPECT_EQ(left.at(310, 99), 1u * 256 + 1);
    EXPECT_EQ(left.at(309, 99), 0x00FFFFFFu);
    // The same span at x 310..330: column 320 (u = 127) is pixel 0 of row 101,
    // column 330 (u = 254) pixel 10; pixel 11 stays.
    Guarded right;
    std::fill(right.frame(), right.frame() + FRAME_PIXELS, 0x00FFFFFF);
    const int32_t xr[4] = {310, 330, 330, 310};
    fx_quad_fill(right.frame(), xr, ys, coded.data(), 0);
    EXPECT_EQ(right.at(0, 101), 1u * 256 + 127);
    EXPECT_EQ(right.at(10, 101), 1u * 256 + 254);
    EXPECT_EQ(right.at(11, 101), 0x00FFFFFFu);
}

// Key texels leave the destination alone in both modes, so the shadow has
// exactly the card's outline; elsewhere the shadow halves every channel.
TEST(FxQuad, ShadowHasTheCardsOutline) {
    std::vector<pixel32> tex = coded;
    for (int32_t i = 0; i < TEX; i++)
        if ((i / 256 / 16 + i % 256 / 16) % 2) tex[i] = tex[0];  // a checkerboard of holes
    const int32_t xs[4] = {40, 260, 250, 60}, ys[4] = {-20, 10, 250, 200};
    std::vector<pixel32> shadow(FRAME_PIXELS, 0xFFFFFFFF), card(FRAME_PIXELS, 0xFFFFFFFF);
    fx_quad_fill(shadow.data(), xs, ys, tex.data(), 1);
    fx_quad_fill(card.data(), xs, ys, tex.data(), 0);
    int32_t covered = 0, holes = 0;
    for (int32_t i = 0; i < FRAME_PIXELS; i++) {
        ASSERT_EQ(shadow[i] != 0xFFFFFFFF, card[i] != 0xFFFFFFFF) << i;
        if (shadow[i] != 0xFFFFFFFF) {
            ASSERT_EQ(shadow[i], 0x007F7F7Fu) << i;
            covered++;
        }
    }
    std::vector<pixel32> want(FRAME_PIXELS, 0xFFFFFFFF);
    quad_ref(want.data(), xs, ys, tex.data(), false);
    EXPECT_EQ(card, want);
    for (int32_t y = 0; y < FRAME_H; y++)  // holes inside the outline
        for (int32_t x = 100; x < 200; x++) holes += card[y * FRAME_W + x] == 0xFFFFFFFF;
    EXPECT_GT(covered, 20000);
    EXPECT_GT(holes, 2000);
}

// --- whole frames ----------------------------------------------------------

TEST(FxCards, FadeWindows) {
    const std::vector<pixel32> bg = random_frame(4);
    std::vector<pixel32> frame(FRAME_PIXELS);
    fx_cards_render(frame.data(), 0, bg.data());  // a2 = 0: alpha 0, the background itself
    EXPECT_EQ(frame, bg);
    fx_cards_render(frame.data(), 350, bg.data());
    EXPECT_EQ(frame, bg);
    // a2 = 334 fades out with alpha 0, and 16..333 are not faded at all.
    for (int32_t t : {16, 100, 333, 334, 366, 683, 684}) {
        fx_cards_render(frame.data(), t, bg.data());
        ASSERT_EQ(frame, cards_ref(t, bg, false)) << t;
    }
    // a2 = 15: the cards at alpha 240; a2 = 349: the background at alpha 240.
    std::vector<pixel32> want(FRAME_PIXELS);
    for (int32_t t : {15, 365}) {
        std::vector<pixel32> plain = cards_ref(t, bg, false);
        crossfade_ref(bg.data(), plain.data(), want.data(), 240);
        fx_cards_render(frame.data(), t, bg.data());
        ASSERT_EQ(frame, want) << t;
    }
    for (int32_t t : {349, 699}) {
        std::vector<pixel32> plain = cards_ref(t, bg, false);
        crossfade_ref(plain.data(), bg.data(), want.data(), 240);
        fx_cards_render(frame.data(), t, bg.data());
        ASSERT_EQ(frame, want) << t;
    }
}

TEST(FxCards, MatchesTheDefinition) {
    // At t = 0 card 0's shadow reaches x = -70; at t = 25 card 5 is at its
    // widest, reaching x = 238 + 127 + 20 = 385.
    ASSERT_EQ(58 - card_c(0, 0), -70);
    ASSERT_EQ(238 + card_c(5, 25) + 20, 385);
    const std::vector<pixel32> bg = random_frame(5);
    std::vector<pixel32> frame(FRAME_PIXELS);
    for (int32_t t : {1, 8, 25, 40, 90, 200, 301, 351, 420, 500, 640, 700, 1049, 12345, 99999}) {
        fx_cards_render(frame.data(), t, bg.data());
        ASSERT_EQ(frame, cards_ref(t, bg)) << t;
    }
    // Cards seen edge on (c = 0) and mirrored (c < 0).
    ASSERT_EQ(card_c(5, 57), 0);
    ASSERT_LT(card_c(0, 40), 0);
    for (int32_t t : {57, 157, 40, 440}) {
        fx_cards_render(frame.data(), t, bg.data());
        ASSERT_EQ(frame, cards_ref(t, bg)) << t;
    }
    // The bank's card textures do cover a good part of the frame.
    fx_cards_render(frame.data(), 200, bg.data());
    int32_t changed = 0;
    for (int32_t i = 0; i < FRAME_PIXELS; i++) changed += frame[i] != bg[i];
    EXPECT_GT(changed, FRAME_PIXELS / 10);
}

// Card textures with clear texels inside the card as well as at its sides.
TEST(FxCards, TexturesWithHoles) {
    std::vector<pixel32> saved1(demo_tex_card_1, demo_tex_card_1 + TEX);
    std::vector<pixel32> saved2(demo_tex_card_2, demo_tex_card_2 + TEX);
    for (pixel32 *tex : {demo_tex_card_1, demo_tex_card_2})
        for (int32_t v = 0; v < 256; v++)
            for (int32_t u = 0; u < 256; u++)
                if ((u / 8 + v / 8) % 3 == 0 || (v > 100 && v < 110)) tex[v * 256 + u] = tex[0];
    const std::vector<pixel32> bg = random_frame(6);
    std::vector<pixel32> frame(FRAME_PIXELS);
    for (int32_t t : {20, 57, 100, 200, 400, 555}) {
        fx_cards_render(frame.data(), t, bg.data());
        EXPECT_EQ(frame, cards_ref(t, bg)) << t;
    }
    std::copy(saved1.begin(), saved1.end(), demo_tex_card_1);
    std::copy(saved2.begin(), saved2.end(), demo_tex_card_2);
}

}  // namespace

// The scene script, frame by frame, with scripted time and music position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/bank.h"
#include "app/demo.h"
#include "app/scenes.h"
#include "app/script.h"
#include "assets/captions.h"
#include "fx/blend.h"
#include "fx/blur.h"
#include "fx/cards.h"
#include "fx/flares.h"
#include "fx/panorama.h"
#include "fx/text.h"
#include "fx/zoom.h"
#include "sound/pt.h"

namespace {

using frame = std::vector<pixel32>;

uint32_t scripted_clock_value = 0;
uint32_t scripted_clock(void) { return scripted_clock_value; }
uint32_t no_position(void) { return 0; }
void no_present(const pixel32 *) {}
int32_t no_key(void) { return 0; }
const demo_loop_ops scripted_ops = {scripted_clock, no_position, no_present, no_key};

// The tables and the prepared assets of a real start-up, once for all tests.
class ScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool ready = false;
        if (ready) return;
        ready = true;
        demo_begin();
        fx_div_table_fill();
        demo_prepare_assets();
        fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);
        demo_sections[1].setup();  // panorama tables and the zoom's size
    }
    void SetUp() override {
        for (int i = 0; i < 32; i++) instrument_age[i].store(999999);
        for (uint32_t &s : demo_section_start) s = 0;
    }
    // Draws one frame of section s (1-based) at section time t and position p.
    static const pixel32 *draw(int s, int32_t t, uint32_t p) {
        demo_frame_ctx ctx;
        ctx.ops = &scripted_ops;
        ctx.t = t;
        ctx.position = p;
        scripted_clock_value = demo_section_start[s - 1] + uint32_t(t);
        return demo_sections[s - 1].frame(&ctx);
    }
    static frame copy(const pixel32 *p) { return frame(p, p + FRAME_PIXELS); }
};

int32_t rise(int32_t x) { return int32_t(128.0L - 127.0L * std::cos(x * 0.025L)); }

frame faded(const frame &a, int32_t alpha) {
    frame out(FRAME_PIXELS);
    frame black(FRAME_PIXELS, 0);
    fx_crossfade(a.data(), black.data(), out.data(), FRAME_PIXELS, alpha);
    return out;
}

// ---- Plain references for what the script composes ----
// The effects themselves are held by their own tests; here they only supply
// layers (panorama, cards, zoom). How the script weights, fades, blurs and
// places them is worked out below from the formulas, byte by byte.

int32_t byte_of(pixel32 p, int k) { return int32_t(p >> (8 * k) & 255); }

// A weighted add of one pixel: each product truncated and capped, the sum capped.
pixel32 add_ref(pixel32 a, pixel32 b, int32_t wa, int32_t wb) {
    pixel32 out = 0;
    for (int k = 0; k < 4; k++) {
        int32_t ta = std::min(255, byte_of(a, k) * wa / 255), tb = std::min(255, byte_of(b, k) * wb / 255);
        out |= pixel32(std::min(255, ta + tb)) << (8 * k);
    }
    return out;
}

// A cross-fade of one pixel: two separately truncated products.
pixel32 mix_ref(pixel32 a, pixel32 b, int32_t alpha) {
    pixel32 out = 0;
    for (int k = 0; k < 4; k++)
        out |= pixel32(byte_of(a, k) * (255 - alpha) / 255 + byte_of(b, k) * alpha / 255) << (8 * k);
    return out;
}

// A black frame with src blurred along rows (window x + n/2 - n + 1 .. x + n/2,
// each sample divided by n first, samples past the segment count as nothing)
// and moved sideways by shift; the uncovered strip stays black.
frame shifted_blur_ref(const pixel32 *src, int32_t shift, int32_t n) {
    frame out(FRAME_PIXELS, 0);
    int32_t d = std::abs(shift), w = FRAME_W - d;
    int32_t sx = shift >= 0 ? 0 : d, dx = shift >= 0 ? shift : 0;
    for (int32_t y = 0; y < FRAME_H; y++)
        for (int32_t x = 0; x < w; x++) {
            pixel32 p = 0;
            for (int k = 0; k < 3; k++) {
                int32_t sum = 0;
                for (int32_t i = x + n / 2 - n + 1; i <= x + n / 2; i++)
                    if (i >= 0 && i < w) sum += byte_of(src[y * FRAME_W + sx + i], k) / n;
                p |= pixel32(sum) << (8 * k);
            }
            out[y * FRAME_W + dx + x] = p;
        }
    return out;
}

// A line of text as the glyph sheet lays it out: each glyph's box cut from the
// sheet with its baseline row on y, the boxes side by side from x, a space 6
// wide. Kept: the box around the line and the fully inked pixels, which a
// drawn text shows in the sheet's own colour whatever lies under it.
struct text_ink {
    int32_t x0, x1, y0, y1;                       // box: x0 <= x < x1, y0 <= y <= y1
    std::vector<std::pair<int32_t, pixel32>> px;  // frame index, colour
};

text_ink ink_of(const char *text, int32_t x, int32_t y) {
    text_ink ink{x, x, y, y, {}};
    for (const char *p = text; *p; p++) {
        const int32_t *g = nullptr;  // a later record for a code replaces an earlier one
        for (const int32_t *rec = demo_glyph_table; rec[0] != 0; rec += 6)
            if (rec[0] == uint8_t(*p)) g = rec;
        if (!g) {
            x += *p == ' ' ? 6 : 0;
            continue;
        }
        const int32_t left = g[1], right = g[2], top = g[3], bottom = g[4], baseline = g[5];
        ink.y0 = std::min(ink.y0, y - (baseline - top));
        ink.y1 = std::max(ink.y1, y + (bottom - baseline));
        for (int32_t sy = top; sy <= bottom; sy++)
            for (int32_t sx = left; sx <= right; sx++) {
                const uint8_t *s = &demo_font_image[(sy * DEMO_FONT_W + sx) * 4];
                int32_t fx = x + sx - left, fy = y + sy - baseline;
                if (s[3] == 0 && fx >= 0 && fx < FRAME_W && fy >= 0 && fy < FRAME_H)
                    ink.px.push_back({fy * FRAME_W + fx, pixel32(s[2] << 16 | s[1] << 8 | s[0])});
            }
        x += right - left + 1;
    }
    ink.x1 = x;
    return ink;
}

// How many of the text's inked pixels the frame shows in the ink's colour.
size_t inked(const pixel32 *f, const text_ink &ink) {
    size_t n = 0;
    for (auto [i, colour] : ink.px) n += (f[i] & 0x00FFFFFF) == colour;
    return n;
}

// The text is there (every inked pixel), or it is not (hardly any).
void expect_text(const pixel32 *f, const text_ink &ink, bool shown, const std::string &what) {
    ASSERT_GT(ink.px.size(), 20u) << what;
    if (shown)
        EXPECT_EQ(inked(f, ink), ink.px.size()) << what << " should show";
    else
        EXPECT_LT(inked(f, ink), ink.px.size() / 4) << what << " should not show";
}

bool in_box(int32_t i, const text_ink &ink) {
    int32_t x = i % FRAME_W, y = i / FRAME_W;
    return x >= ink.x0 && x < ink.x1 && y >= ink.y0 && y <= ink.y1;
}

// Every pixel outside the given texts' boxes as the reference has it.
void expect_outside(const pixel32 *f, const frame &want, const std::vector<text_ink> &texts,
                    const std::string &what) {
    for (int32_t i = 0; i < FRAME_PIXELS; i++) {
        if (std::any_of(texts.begin(), texts.end(), [&](const text_ink &t) { return in_box(i, t); }))
            continue;
        ASSERT_EQ(f[i], want[i]) << what << " at " << i % FRAME_W << "," << i / FRAME_W;
    }
}

// Where each credit's name and role go: name x, y, then role x, y.
const int32_t credit_places[DEMO_CREDITS][4] = {
    {10, 40, 10, 80}, {220, 80, 170, 120}, {10, 110, 10, 150}, {260, 145, 130, 185}, {10, 170, 10, 210}};

TEST_F(ScriptTest, SectionOneOpensBlackAndShowsTheIntroUnblurredAt500) {
    demo_sections[0].setup();
    EXPECT_EQ(copy(draw(1, 0, 0)), frame(FRAME_PIXELS, 0));
    // W is 1 between 421 and 629: the picture itself, colour channels unchanged.
    frame at500 = copy(draw(1, 500, 0));
    for (int i = 0; i < FRAME_PIXELS; i++)
        ASSERT_EQ(at500[i], demo_pic_intro[i] & 0x00FFFFFF) << i;
}

// The fade-out starts at the first frame past position 120 and reaches black
// 255 units later, whatever the position then.
TEST_F(ScriptTest, SectionOneFadesOutFromTheFirstPositionAbove120) {
    demo_sections[0].setup();
    frame plain = copy(draw(1, 300, 120));  // W = trunc(30 sin 7.5 + 10 sin 30 + 41)
    frame start = copy(draw(1, 300, 121));
    EXPECT_EQ(start, plain);  // alpha 0 on the first frame
    EXPECT_EQ(copy(draw(1, 400, 130)), faded(copy(draw(1, 400, 0)), 100));
    EXPECT_EQ(copy(draw(1, 555, 140)), frame(FRAME_PIXELS, 0));
    EXPECT_EQ(copy(draw(1, 900, 121)), frame(FRAME_PIXELS, 0));
}

TEST_F(ScriptTest, SectionOneFlashesCaptionSixAfterTheSnare) {
    demo_sections[0].setup();
    frame quiet = copy(draw(1, 500, 0));
    for (int32_t age : {-1, 0, 6, 7, 15, 16}) {
        instrument_age[6].store(age);
        frame f = copy(draw(1, 500, 0));
        frame want = quiet;
        if (age > 6 && age <= 15) fx_draw_text(want.data(), 100, 100, demo_captions[5]);
        EXPECT_EQ(f, want) << "age " << age;
    }
}

// The fade-out waits for the first position past 120: frames at 120 stay
// unfaded however long the music sits there. Between t = 421 and 629 the
// frame is the intro picture itself (W = 1), so each faded byte is
// v * (255 - alpha) / 255. The frames run in order: the marker carries over.
TEST_F(ScriptTest, SectionOneFadeOutStartsAtPosition121) {
    struct Case {
        int32_t t;
        uint32_t position;
        int32_t alpha;  // -1: no fade
    };
    const Case cases[] = {
        {430, 119, -1}, {440, 120, -1}, {450, 120, -1}, {460, 121, 0},
        {470, 121, 10}, {500, 150, 40}, {600, 199, 140},
    };
    demo_sections[0].setup();
    for (const Case &k : cases) {
        const pixel32 *f = draw(1, k.t, k.position);
        for (int32_t i = 0; i < FRAME_PIXELS; i++) {
            pixel32 want = demo_pic_intro[i] & 0x00FFFFFF;
            if (k.alpha >= 0) want = mix_ref(want, 0, k.alpha);
            ASSERT_EQ(f[i], want) << "t " << k.t << " position " << k.position << " pixel " << i;
        }
    }
}

// Captions 7 to 12 in pairs, each pair for one pattern of the music: checked
// on both sides of every change of pattern.
TEST_F(ScriptTest, SectionTwoCaptionsFollowTheMusicPosition) {
    struct Case {
        uint32_t position;
        int first;  // the first caption of the pair shown; 0: none
    };
    const Case cases[] = {{299, 0}, {300, 7}, {399, 7}, {400, 9}, {499, 9}, {500, 11}, {599, 11}};
    const int32_t places[6][2] = {{50, 40}, {70, 70}, {20, 100}, {85, 130}, {10, 160}, {20, 190}};
    for (const Case &k : cases) {
        const pixel32 *f = draw(2, 300, k.position);
        for (int c = 7; c <= 12; c++) {
            bool shown = k.first && (c == k.first || c == k.first + 1);
            expect_text(f, ink_of(demo_captions[c - 1], places[c - 7][0], places[c - 7][1]), shown,
                        "position " + std::to_string(k.position) + " caption " + std::to_string(c));
        }
    }
}

// The cards fade in over t = 0..127 (alpha 2t, on top of the cards' own
// fade); each credit shows from its first time unit to its last, after the
// fade, and nothing else is drawn over the cards.
TEST_F(ScriptTest, SectionFiveFadesInAndShowsEachCreditForItsTime) {
    struct Case {
        int32_t t;
        int32_t fade;    // alpha of the fade-in; -1: none
        int32_t change;  // alpha from the first card picture to the second; -1: none yet
        int credit;      // 0: none
    };
    const Case cases[] = {
        {0, 0, -1, 0},      {1, 2, -1, 0},      {64, 128, -1, 0},   {127, 254, -1, 0},
        {128, -1, -1, 0},   {349, -1, -1, 0},   {350, -1, -1, 1},   {699, -1, -1, 1},
        {700, -1, -1, 2},   {701, -1, 1, 2},    {1049, -1, 77, 2},  {1050, -1, 78, 3},
        {1749, -1, 247, 4}, {1750, -1, 246, 5}, {2099, -1, 134, 5}, {2100, -1, 133, 0},
    };
    frame background(FRAME_PIXELS), cards(FRAME_PIXELS);
    for (const Case &k : cases) {
        for (int32_t i = 0; i < FRAME_PIXELS; i++)
            background[i] = k.change < 0 ? demo_pic_cards[i]
                                         : mix_ref(demo_pic_cards[i], demo_pic_cards_b[i], k.change);
        fx_cards_render(cards.data(), k.t, background.data());
        frame want = cards;
        if (k.fade >= 0)
            for (pixel32 &p : want) p = mix_ref(0, p, k.fade);
        const pixel32 *f = draw(5, k.t, 1600);
        std::vector<text_ink> shown;
        for (int c = 1; c <= DEMO_CREDITS; c++) {
            const int32_t *p = credit_places[c - 1];
            std::string what = "t " + std::to_string(k.t) + " credit " + std::to_string(c);
            text_ink name = ink_of(demo_credits[c - 1].name, p[0], p[1]);
            text_ink role = ink_of(demo_credits[c - 1].role, p[2], p[3]);
            expect_text(f, name, c == k.credit, what + " name");
            expect_text(f, role, c == k.credit, what + " role");
            if (c == k.credit) shown = {name, role};
        }
        expect_outside(f, want, shown, "t " + std::to_string(k.t));
    }
}

// Section 6 from its layers: panorama and cards weighted (80 + s, 80 - s),
// brightened over the zoom (256, 200), the turned overlay added at rise(t);
// until t = 209 the cards of section 5 (at t5) dissolve into it with weights
// 250 and t; from t = 1681 it fades into the finale picture, which is
// blurred along rows n wide and shifted sideways.
TEST_F(ScriptTest, SectionSixDissolvesTheCardsAndEndsOnTheShakenFinale) {
    struct Case {
        int32_t t, age;
        int32_t wa, wb, rise;  // weights of panorama and cards; overlay weight
        int32_t finale;        // alpha into the finale picture; -1: the caption instead
        int32_t shift, n;
    };
    const Case cases[] = {
        {0, 999999, 80, 80, 1, -1, 0, 0},       // only the dissolving cards (weight 0 for the rest)
        {100, 999999, 3, 156, 229, -1, 0, 0},
        {209, 999999, 11, 148, 65, -1, 0, 0},   // the dissolve's last frame
        {210, 999999, 9, 150, 62, -1, 0, 0},    // the composite alone
        {1680, 0, 138, 21, 178, -1, 0, 0},      // the caption's last frame
        {1681, 0, 135, 24, 175, 1, 9, 11},      // the finale's first frame
        {1681, -1, 135, 24, 175, 1, 9, 13},     // the age raised to 0 for the shift only
        {1700, 0, 65, 94, 116, 20, -4, 11},
        {2000, 3, 39, 120, 5, 255, 0, 7},       // the finale picture alone
        {2001, 0, 42, 117, 4, 255, -5, 11},
        {5000, 45, 2, 157, 27, 255, 0, 2},
    };
    // Section 5 ran for 2123 units before this section started (not a whole
    // number of card cycles, so its cards differ from this section's own).
    demo_section_start[4] = 1000;
    demo_section_start[5] = 3123;
    frame overlay(demo_pic_overlay, demo_pic_overlay + FRAME_PIXELS);
    demo_sections[5].setup();  // turns the overlay by 180 degrees
    frame pan(FRAME_PIXELS), cards(FRAME_PIXELS), zoom(FRAME_PIXELS), cards5(FRAME_PIXELS);
    for (const Case &k : cases) {
        instrument_age[6].store(k.age);
        fx_pan_render(pan.data(), uint32_t(k.t));
        fx_cards_render(cards.data(), k.t, demo_pic_cards);
        fx_zoom_render(zoom.data(), k.t, 5.0, nullptr, nullptr, nullptr);
        fx_cards_render(cards5.data(), 2123 + k.t, demo_pic_cards);
        frame want(FRAME_PIXELS);
        for (int32_t i = 0; i < FRAME_PIXELS; i++) {
            pixel32 p = add_ref(add_ref(pan[i], cards[i], k.wa, k.wb), zoom[i], 256, 200);
            p = add_ref(p, overlay[FRAME_PIXELS - 1 - i], 255, k.rise);
            if (k.t <= 209) p = add_ref(cards5[i], p, 250, k.t);
            if (k.finale >= 0) p = mix_ref(p, demo_pic_finale[i], k.finale);
            want[i] = p;
        }
        if (k.finale >= 0) want = shifted_blur_ref(want.data(), k.shift, k.n);
        const pixel32 *f = draw(6, k.t, 2000);
        std::string what = "t " + std::to_string(k.t) + " age " + std::to_string(k.age);
        std::vector<text_ink> caption;
        if (k.finale < 0) {
            caption.push_back(ink_of(demo_caption_buf, 100, 220));
            expect_text(f, caption[0], true, what + " caption 20");
        }
        expect_outside(f, want, caption, what);
    }
    demo_rotate_overlay();  // back as the other tests expect it
    demo_caption_fill();
}

// Section 7: the finale picture blurred n wide and shifted sideways, the shift
// divided down by the snare's age (-1 counts as 0).
TEST_F(ScriptTest, SectionSevenShakesAndSharpens) {
    struct Case {
        int32_t t, age;
        // trunc(40 sin(0.2425 t) / (age + 1)), trunc((150 sin(t / 7) + 151) / (2t + 10) + 1)
        int32_t shift, n;
    };
    const Case cases[] = {
        {0, 999999, 0, 16}, {5, 0, 37, 13}, {5, 3, 9, 13},   {15, 0, -19, 7},
        {15, -1, -19, 7},   {100, 0, -30, 2}, {40, 7, -1, 1},
    };
    for (const Case &k : cases) {
        instrument_age[6].store(k.age);
        EXPECT_EQ(copy(draw(7, k.t, 2320)), shifted_blur_ref(demo_pic_finale, k.shift, k.n))
            << "t " << k.t << " age " << k.age;
    }
}

// Section 8: the finale picture blurred t + 1 wide, unshifted.
TEST_F(ScriptTest, SectionEightWidensItsBlurByOnePerUnit) {
    struct Case {
        int32_t t, n;
    };
    for (Case k : {Case{0, 1}, Case{1, 2}, Case{4, 5}, Case{39, 40}})
        EXPECT_EQ(copy(draw(8, k.t, 2350)), shifted_blur_ref(demo_pic_finale, 0, k.n)) << "t " << k.t;
}

// Caption 13 types one character per 35 units from 490.
TEST_F(ScriptTest, CaptionThirteenIsTypedOut) {
    demo_sections[2].setup();
    struct Case {
        int32_t t;
        size_t chars;
    };
    for (Case k : {Case{490, 0}, Case{524, 0}, Case{525, 1}, Case{945, 13}, Case{1500, 13}}) {
        frame want(FRAME_PIXELS);
        fx_zoom_render(want.data(), 76800 - k.t, 5.0, nullptr, nullptr, nullptr);
        std::string typed(demo_captions[12], k.chars);
        fx_draw_text(want.data(), 10, 220, typed.c_str());
        fx_weighted_add(want.data(), demo_pic_overlay, want.data(), FRAME_PIXELS, 255, rise(k.t));
        EXPECT_EQ(copy(draw(3, k.t, 700)), want) << "t " << k.t;
    }
}

// From the first frame at position 801 a vertical blur, 60 wide and sharpening
// by one per unit, is presented instead of the frame, until position 810.
TEST_F(ScriptTest, SectionThreeBlursBetween801And809) {
    demo_sections[2].setup();
    const pixel32 *shown = draw(3, 600, 801);
    ASSERT_EQ(shown, demo_work_a);
    frame want(FRAME_PIXELS);
    fx_blur_v(demo_frame, want.data(), 0, 0, 0, 0, 320, 240, 320, 60);
    EXPECT_EQ(copy(shown), want);
    shown = draw(3, 610, 805);
    fx_blur_v(demo_frame, want.data(), 0, 0, 0, 0, 320, 240, 320, 50);
    EXPECT_EQ(copy(shown), want);
    shown = draw(3, 700, 809);  // m would be -40: one pixel, the frame itself
    EXPECT_EQ(shown, demo_work_a);
    EXPECT_EQ(copy(shown), copy(demo_frame));
    EXPECT_EQ(draw(3, 620, 810), demo_frame);
}

TEST_F(ScriptTest, SectionFourFadesFrom1431AndKeepsItsCaptionsBright) {
    struct Case {
        uint32_t position;
        int32_t alpha;
    };
    // The second 3D scene as start-up builds it (unless another test has).
    if (!demo_scene_b_view()->objects) demo_build_scene_b(demo_frame);
    for (Case k : {Case{1430, 0}, Case{1431, 8}, Case{1461, 248}, Case{1462, 255}, Case{1490, 255}}) {
        const int32_t t = 400;
        // The scene is drawn over the blue, into the frame it was built with.
        std::fill(demo_frame, demo_frame + FRAME_PIXELS, 0x000000B4u);
        demo_scene_b_frame(t);
        frame want = copy(demo_frame);
        fx_flares(want.data(), t);
        if (k.alpha) want = faded(want, k.alpha);
        fx_draw_text(want.data(), 130, 40, demo_captions[18]);
        EXPECT_EQ(copy(draw(4, t, k.position)), want) << k.position;
    }
}

TEST_F(ScriptTest, CreditsChangeEvery350Units) {
    struct Case {
        int32_t t;
        int credit;  // 0: none
    };
    for (Case k : {Case{349, 0}, Case{350, 1}, Case{699, 1}, Case{700, 2}, Case{2099, 5}, Case{2100, 0}}) {
        frame background(FRAME_PIXELS);
        if (k.t <= 700) {
            std::memcpy(background.data(), demo_pic_cards, FRAME_BYTES);
        } else {
            int32_t a = int32_t(128.0L - 127.0L * std::cos((k.t - 700) * 0.0033333333333333335L));
            fx_crossfade(demo_pic_cards, demo_pic_cards_b, background.data(), FRAME_PIXELS, a);
        }
        frame want(FRAME_PIXELS);
        fx_cards_render(want.data(), k.t, background.data());
        if (k.credit) {
            const int32_t *p = credit_places[k.credit - 1];
            fx_draw_text(want.data(), p[0], p[1], demo_credits[k.credit - 1].name);
            fx_draw_text(want.data(), p[2], p[3], demo_credits[k.credit - 1].role);
        }
        EXPECT_EQ(copy(draw(5, k.t, 1600)), want) << "t " << k.t;
    }
}

// Caption 20's letters flip case in the buffer, and the flips persist.
TEST_F(ScriptTest, CaptionTwentyFlipsCaseInPlace) {
    std::memcpy(demo_caption_buf, "nEVER FADE", 11);
    draw(6, 0, 1900);  // letter 0 up, letter (100 / 13) mod 10 = 7 down
    EXPECT_STREQ(demo_caption_buf, "NEVER FaDE");
    draw(6, 10, 1900);  // letter 1 up (already), letter 8 down
    EXPECT_STREQ(demo_caption_buf, "NEVER FadE");
    // When both changes pick one letter, the lower case wins.
    int32_t t = 0;
    while ((t / 10) % 10 != ((t + 100) / 13) % 10) t++;
    ASSERT_LE(t, 1680);
    std::memcpy(demo_caption_buf, "NEVER FADE", 11);
    draw(6, t, 1900);
    int32_t letter = (t / 10) % 10;
    EXPECT_EQ(demo_caption_buf[letter], std::tolower("NEVER FADE"[letter])) << "t " << t;
    demo_caption_fill();
    EXPECT_STREQ(demo_caption_buf, demo_captions[19]);
}

// A stalled loop can make t jump by minutes: every blur width stays inside its
// row, so section 8 at any time is the widest blur the row allows, and the
// finales keep their shaken, sharpened picture whatever the snare's age.
TEST_F(ScriptTest, BlurWidthsStayInsideTheirSegmentsWhenTimeJumps) {
    frame widest(FRAME_PIXELS);
    fx_blur_h(demo_pic_finale, widest.data(), 0, 0, 0, 0, 320, 240, 320, 320);
    for (int32_t t : {319, 400, 100000, 2000000000}) EXPECT_EQ(copy(draw(8, t, 2350)), widest) << t;
    demo_sections[0].setup();
    for (int32_t t : {0, 1, 1681, 5000, 123456789}) {
        for (int32_t age : {-1, 0, 3, 999999}) {
            instrument_age[6].store(age);
            std::string what = "t " + std::to_string(t) + " age " + std::to_string(age);
            int32_t g = std::max(age, 0);
            // Section 1: black at t = 0, nearly so at t = 1 (alpha 1 leaves every
            // byte 0 or 1); later on, captions 3, 4 and 5 over the pictures.
            const pixel32 *f = draw(1, t, 0);
            if (t <= 1) {
                const pixel32 above = t == 0 ? 0xFFFFFFFF : 0xFEFEFEFE;
                for (int32_t i = 0; i < FRAME_PIXELS; i++) ASSERT_EQ(f[i] & above, 0u) << what;
            } else {
                expect_text(f, ink_of(demo_captions[2], 30, 100), true, what + " caption 3");
                expect_text(f, ink_of(demo_captions[3], 60, 130), true, what + " caption 4");
                expect_text(f, ink_of(demo_captions[4], 110, 160), true, what + " caption 5");
            }
            int32_t shift7 = int32_t(40.0L * std::sin(t * 0.24254183846713556L) / (g + 1));
            int32_t n7 =
                int32_t((150.0L * std::sin(t * 0.14285714285714285L) + 151.0L) / (2.0L * t + 10.0L) + 1.0L);
            EXPECT_EQ(copy(draw(7, t, 2320)), shifted_blur_ref(demo_pic_finale, shift7, n7)) << what;
            if (t >= 1935) {  // the finale picture alone
                int32_t shift6 = int32_t(10.0L * std::sin(t * 0.8904719501335708L) / (8 * g + 1));
                int32_t n6 = 100 / (2 * age + 10) + 1;
                EXPECT_EQ(copy(draw(6, t, 2000)), shifted_blur_ref(demo_pic_finale, shift6, n6)) << what;
            }
        }
    }
}

}  // namespace

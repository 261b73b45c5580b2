// The scene script, frame by frame, with scripted time and music position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/bank.h"
#include "app/demo.h"
#include "app/script.h"
#include "assets/captions.h"
#include "fx/blend.h"
#include "fx/blur.h"
#include "fx/cards.h"
#include "fx/flares.h"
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
    for (Case k : {Case{1430, 0}, Case{1431, 8}, Case{1461, 248}, Case{1462, 255}, Case{1490, 255}}) {
        const int32_t t = 400;
        frame want(FRAME_PIXELS, 0x000000B4);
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
        const int32_t places[5][4] = {
            {10, 40, 10, 80}, {220, 80, 170, 120}, {10, 110, 10, 150}, {260, 145, 130, 185}, {10, 170, 10, 210}};
        if (k.credit) {
            const int32_t *p = places[k.credit - 1];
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
// row, so section 8 at any time is the widest blur the row allows.
TEST_F(ScriptTest, BlurWidthsStayInsideTheirSegmentsWhenTimeJumps) {
    frame widest(FRAME_PIXELS);
    fx_blur_h(demo_pic_finale, widest.data(), 0, 0, 0, 0, 320, 240, 320, 320);
    for (int32_t t : {319, 400, 100000, 2000000000}) EXPECT_EQ(copy(draw(8, t, 2350)), widest) << t;
    for (int32_t t : {0, 1, 1681, 5000, 123456789}) {
        for (int32_t age : {-1, 0, 3, 999999}) {
            instrument_age[6].store(age);
            for (int s : {1, 6, 7}) ASSERT_NE(draw(s, t, 0), nullptr);
        }
    }
}

}  // namespace

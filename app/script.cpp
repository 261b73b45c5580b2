// script.cpp -- the eight sections, each a set-up and a frame recipe keyed to
// the section time t (14 ms units) and the music position.
#include "app/script.h"

#include <cmath>
#include <cstring>

#include "app/bank.h"
#include "app/scenes.h"
#include "assets/captions.h"
#include "fx/blend.h"
#include "fx/blur.h"
#include "fx/cards.h"
#include "fx/flares.h"
#include "fx/panorama.h"
#include "fx/text.h"
#include "fx/zoom.h"
#include "sound/pt.h"

char demo_caption_buf[11];

namespace {

// The snare: its age (player ticks since the last strike) flashes a caption
// and shakes the finale.
constexpr int32_t FLASH_INSTRUMENT = 6;
// The zoom runs backwards from a multiple of its three-texture cycle (768).
constexpr int32_t ZOOM_ORIGIN = 76800;
constexpr pixel32 SCENE_B_BACKGROUND = 0x000000B4;

// A time-triggered effect's first firing, per section; -1 until then.
int32_t demo_marker = -1;

int32_t trunc_int(long double v) { return int32_t(v); }

// The two fade curves: rise goes 1 -> 255 -> 1 over about 251 units, fall 255 -> 1 -> 255.
int32_t rise(int32_t x) { return trunc_int(128.0L - 127.0L * std::cos(x * 0.025L)); }
int32_t fall(int32_t x) { return trunc_int(127.0L * std::cos(x * 0.025L) + 128.0L); }

int32_t age(int32_t instrument) {
    return instrument_age[instrument].load(std::memory_order_relaxed);
}

// Blur widths stay inside the segment they blur (a late frame can make t jump,
// and the width of a window must be at least one pixel).
int32_t blur_width(int32_t n, int32_t segment) { return n < 1 ? 1 : n > segment ? segment : n; }

void blur_h(const pixel32 *src, pixel32 *dst, int32_t n) {
    fx_blur_h(src, dst, 0, 0, 0, 0, FRAME_W, FRAME_H, FRAME_W, blur_width(n, FRAME_W));
}
void blur_v(const pixel32 *src, pixel32 *dst, int32_t n) {
    fx_blur_v(src, dst, 0, 0, 0, 0, FRAME_W, FRAME_H, FRAME_W, blur_width(n, FRAME_H));
}

// Moves the picture sideways by shift pixels while blurring it along rows; the
// uncovered strip stays as dst was (the callers clear it to black).
void shifted_blur_h(const pixel32 *src, pixel32 *dst, int32_t shift, int32_t n) {
    int32_t d = shift < 0 ? -shift : shift;
    if (d >= FRAME_W) return;
    int32_t w = FRAME_W - d;
    int32_t src_x = shift >= 0 ? 0 : d, dst_x = shift >= 0 ? shift : 0;
    fx_blur_h(src, dst, src_x, 0, dst_x, 0, w, FRAME_H, FRAME_W, blur_width(n, w));
}

void zoom(pixel32 *dst, int32_t t) {
    fx_zoom_render(dst, t, FX_ZOOM_EXPONENT, nullptr, nullptr, nullptr);
}

void caption(int32_t k, int32_t x, int32_t y) { fx_draw_text(demo_frame, x, y, demo_captions[k - 1]); }

void clear(pixel32 *dst, pixel32 value) {
    for (int32_t i = 0; i < FRAME_PIXELS; i++) dst[i] = value;
}

// Fresh clock reading relative to an earlier section's start.
int32_t since(const demo_frame_ctx *ctx, int32_t section) {
    return int32_t(ctx->ops->clock() - demo_section_start[section]);
}

// ---- Section 1: opening pictures ----

void section1_setup(void) { demo_marker = -1; }

const pixel32 *section1_frame(const demo_frame_ctx *ctx) {
    int32_t t = ctx->t;
    int32_t w = trunc_int(30.0L * std::sin(t * 0.025L) + 10.0L * std::sin(t * 0.1L) + 41.0L);
    if (t >= 421 && t <= 629) w = 1;
    if (t <= 629) {
        blur_h(demo_pic_intro, demo_frame, w);
    } else if (t <= 1330) {
        fx_crossfade(demo_pic_intro, demo_pic_intro_b, demo_work_a, FRAME_PIXELS, rise(t - 630));
        blur_v(demo_work_a, demo_frame, w / 2);
        if (t <= 839) caption(1, 30, 130);
        if (t >= 981) caption(2, 30, 130);
    } else {
        fx_crossfade(demo_pic_intro_inv, demo_pic_intro, demo_work_a, FRAME_PIXELS, fall(t - 1330));
        fx_crossfade(demo_work_a, demo_pic_intro_b, demo_work_a, FRAME_PIXELS, rise(t - 630));
        blur_h(demo_work_a, demo_frame, w);
        caption(3, 30, 100);
        if (t >= 1401) caption(4, 60, 130);
        if (t >= 1611) caption(5, 110, 160);
    }
    if (t <= 209) fx_crossfade(demo_black, demo_frame, demo_frame, FRAME_PIXELS, t);
    if (ctx->position > 120) {
        if (demo_marker == -1) demo_marker = t;
        int32_t a = t - demo_marker;
        fx_crossfade(demo_frame, demo_black, demo_frame, FRAME_PIXELS, a > 255 ? 255 : a);
    }
    int32_t g = age(FLASH_INSTRUMENT);
    if (g > 6 && g <= 15) caption(6, 100, 100);
    return demo_frame;
}

// ---- Section 2: panorama and the first 3D scene ----

void section2_setup(void) {
    fx_pan_tables_fill();
    fx_zoom_set_size(FRAME_W, FRAME_H);
}

const pixel32 *section2_frame(const demo_frame_ctx *ctx) {
    int32_t t = ctx->t;
    fx_pan_render(demo_work_a, uint32_t(t));
    blur_h(demo_work_a, demo_frame, 4);
    demo_scene_a_frame(8 * t);
    switch (ctx->position / 100) {
    case 3:
        caption(7, 50, 40);
        caption(8, 70, 70);
        break;
    case 4:
        caption(9, 20, 100);
        caption(10, 85, 130);
        break;
    case 5:
        caption(11, 10, 160);
        caption(12, 20, 190);
        break;
    default:
        break;
    }
    return demo_frame;
}

// ---- Section 3: panorama into the zoom ----

void section3_setup(void) { demo_marker = -1; }

const pixel32 *section3_frame(const demo_frame_ctx *ctx) {
    int32_t t = ctx->t;
    if (t <= 255) {
        fx_pan_render(demo_frame, uint32_t(since(ctx, 1)));
        blur_h(demo_frame, demo_work_a, 4);
        zoom(demo_frame, ZOOM_ORIGIN - t);
        fx_crossfade(demo_work_a, demo_frame, demo_frame, FRAME_PIXELS, t);
    } else {
        zoom(demo_frame, ZOOM_ORIGIN - t);
    }
    // Caption 13 is typed out, one character per 35 units, then stays.
    const char *words = demo_captions[12];
    if (t >= 490 && t <= 979) {
        char typed[32];
        size_t k = size_t((t - 490) / 35);
        k = k < std::strlen(words) ? k : std::strlen(words);
        std::memcpy(typed, words, k);
        typed[k] = 0;
        fx_draw_text(demo_frame, 10, 220, typed);
    } else if (t >= 980) {
        fx_draw_text(demo_frame, 10, 220, words);
    }
    fx_weighted_add(demo_frame, demo_pic_overlay, demo_frame, FRAME_PIXELS, 255, rise(t));
    // A vertical blur 60 pixels wide that sharpens by one pixel per unit,
    // from the first frame of position 801 while the music stays before 810.
    if (ctx->position >= 801 && ctx->position <= 809) {
        if (demo_marker == -1) demo_marker = t;
        int32_t m = demo_marker + 60 - t;
        if (m <= 0) m = 1;
        blur_v(demo_frame, demo_work_a, m);
        return demo_work_a;
    }
    return demo_frame;
}

// ---- Section 4: the second 3D scene with flares ----

void section4_setup(void) {}

const pixel32 *section4_frame(const demo_frame_ctx *ctx) {
    int32_t t = ctx->t;
    uint32_t position = ctx->position;
    clear(demo_frame, SCENE_B_BACKGROUND);
    demo_scene_b_frame(t);
    fx_flares(demo_frame, t);
    if (position > 1430) {
        int32_t a = 8 * int32_t(position) - 11440;
        fx_crossfade(demo_frame, demo_black, demo_frame, FRAME_PIXELS, a > 255 ? 255 : a);
    }
    // Drawn after the fade, so the captions stay bright while the picture goes.
    switch ((int32_t(position) - 1000) / 100) {
    case 0:
        caption(14, 40, 40);
        break;
    case 1:
        caption(15, 100, 40);
        caption(16, 195, 70);
        break;
    case 2:
        caption(17, 170, 40);
        break;
    case 3:
        caption(18, 65, 40);
        break;
    case 4:
        caption(19, 130, 40);
        break;
    default:
        break;
    }
    if (t <= 255) {
        zoom(demo_work_a, ZOOM_ORIGIN - since(ctx, 2));
        fx_crossfade(demo_work_a, demo_frame, demo_frame, FRAME_PIXELS, t);
    }
    return demo_frame;
}

// ---- Section 5: cards and credits ----

void section5_setup(void) {}

const pixel32 *section5_frame(const demo_frame_ctx *ctx) {
    int32_t t = ctx->t;
    const pixel32 *background = demo_pic_cards;
    if (t >= 701) {
        int32_t a = trunc_int(128.0L - 127.0L * std::cos((t - 700) * 0.0033333333333333335L));
        fx_crossfade(demo_pic_cards, demo_pic_cards_b, demo_work_a, FRAME_PIXELS, a);
        background = demo_work_a;
    }
    fx_cards_render(demo_frame, t, background);
    if (t <= 127) fx_crossfade(demo_black, demo_frame, demo_frame, FRAME_PIXELS, 2 * t);
    struct place {
        int32_t name_x, name_y, role_x, role_y;
    };
    static const place places[DEMO_CREDITS] = {
        {10, 40, 10, 80}, {220, 80, 170, 120}, {10, 110, 10, 150}, {260, 145, 130, 185}, {10, 170, 10, 210},
    };
    int32_t k = t / 350;
    if (k >= 1 && k <= DEMO_CREDITS) {
        const place &p = places[k - 1];
        fx_draw_text(demo_frame, p.name_x, p.name_y, demo_credits[k - 1].name);
        fx_draw_text(demo_frame, p.role_x, p.role_y, demo_credits[k - 1].role);
    }
    return demo_frame;
}

// ---- Section 6: everything together, then the finale picture ----

void section6_setup(void) { demo_rotate_overlay(); }

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

const pixel32 *section6_frame(const demo_frame_ctx *ctx) {
    int32_t t = ctx->t;
    long double s = std::sin(t * 0.05L) * 80.0L;
    fx_pan_render(demo_work_a, uint32_t(t));
    fx_cards_render(demo_work_b, t, demo_pic_cards);
    zoom(demo_frame, t);
    fx_weighted_add(demo_work_a, demo_work_b, demo_work_b, FRAME_PIXELS, trunc_int(80.0L + s),
                    trunc_int(80.0L - s));
    fx_weighted_add(demo_work_b, demo_frame, demo_frame, FRAME_PIXELS, 256, 200);
    fx_weighted_add(demo_frame, demo_pic_overlay, demo_frame, FRAME_PIXELS, 255, rise(t));
    if (t <= 209) {
        // The cards of section 5 carry on and dissolve into the composite.
        fx_cards_render(demo_work_a, since(ctx, 4), demo_pic_cards);
        fx_weighted_add(demo_work_a, demo_frame, demo_frame, FRAME_PIXELS, 250, t);
    }
    if (t >= 1681) {
        int32_t a = t - 1680;
        fx_crossfade(demo_frame, demo_pic_finale, demo_work_a, FRAME_PIXELS, a > 255 ? 255 : a);
        int32_t published = age(FLASH_INSTRUMENT);
        int32_t g = published < 0 ? 0 : published;
        int32_t shift = trunc_int(10.0L * std::sin(t * 0.8904719501335708L) / (8 * g + 1));
        clear(demo_frame, 0);
        int32_t divisor = 2 * published + 10;
        shifted_blur_h(demo_work_a, demo_frame, shift, 100 / (divisor > 0 ? divisor : 1) + 1);
    } else {
        // Caption 20 flickers: one letter goes up, another down, and the
        // changes stay in the buffer from frame to frame.
        demo_caption_buf[(t / 10) % 10] = upper(demo_caption_buf[(t / 10) % 10]);
        demo_caption_buf[((t + 100) / 13) % 10] = lower(demo_caption_buf[((t + 100) / 13) % 10]);
        fx_draw_text(demo_frame, 100, 220, demo_caption_buf);
    }
    return demo_frame;
}

// ---- Section 7: the finale shakes ----

void section7_setup(void) {}

const pixel32 *section7_frame(const demo_frame_ctx *ctx) {
    int32_t t = ctx->t;
    // The counter reads -1 only inside the player's tick that struck it;
    // raised to 0 like section 6 does, the divisor never reaches 0.
    int32_t g = age(FLASH_INSTRUMENT);
    g = g < 0 ? 0 : g;
    int32_t shift = trunc_int(40.0L * std::sin(t * 0.24254183846713556L) / (g + 1));
    int32_t n = trunc_int((150.0L * std::sin(t * 0.14285714285714285L) + 151.0L) / (2.0L * t + 10.0L) + 1.0L);
    clear(demo_frame, 0);
    shifted_blur_h(demo_pic_finale, demo_frame, shift, n);
    return demo_frame;
}

// ---- Section 8: the finale dissolves ----

void section8_setup(void) {}

const pixel32 *section8_frame(const demo_frame_ctx *ctx) {
    blur_h(demo_pic_finale, demo_frame, ctx->t + 1);
    return demo_frame;
}

}  // namespace

void demo_caption_fill(void) {
    static_assert(demo_caption_lengths[19] + 1 == sizeof demo_caption_buf);
    std::memcpy(demo_caption_buf, demo_captions[19], sizeof demo_caption_buf - 1);
    demo_caption_buf[sizeof demo_caption_buf - 1] = 0;
}

// Each section ends at the first frame at which the music has passed its bound:
// positions 200, 600, 1000, 1500, 1900, 2300, 2349 and 2357.
const demo_section demo_sections[DEMO_SECTIONS] = {
    {199, section1_setup, section1_frame},   // opening pictures
    {599, section2_setup, section2_frame},   // panorama and the first 3D scene
    {999, section3_setup, section3_frame},   // panorama into the zoom
    {1499, section4_setup, section4_frame},  // the second 3D scene with flares
    {1899, section5_setup, section5_frame},  // cards and credits
    {2299, section6_setup, section6_frame},  // everything together, the finale picture
    {2348, section7_setup, section7_frame},  // the finale shakes
    {2356, section8_setup, section8_frame},  // the finale dissolves
};

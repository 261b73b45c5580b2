// fxview.cpp -- writes PNG stills of every 2D effect at a few moments, drawn
// from the real asset bank the way the scene script draws them, so that the
// effects can be looked at without running the production.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/bank.h"
#include "assets/captions.h"
#include "fx/blend.h"
#include "fx/blur.h"
#include "fx/cards.h"
#include "fx/flares.h"
#include "fx/panorama.h"
#include "fx/text.h"
#include "fx/zoom.h"
#include "tools/outfile.h"
#include "tools/png.h"

namespace {

std::string out_dir;

// One frame320 as a PNG (the top bytes are not shown). The first still that
// cannot be written ends the run; the ones before it are whole.
void write_frame(const std::string &name, const pixel32 *frame) {
    // Every still goes to `out_dir/name.png`. The stop check comes before each write, so an
    // interrupt exits with 130 only between stills and never leaves one half written.
    const std::string path = out_dir + "/" + name + ".png";
    if (tool_stop_requested()) {
        std::fprintf(stderr, "velmora7-fxview: interrupted; stopped before %s, the stills before it are whole\n",
                     path.c_str());
        std::exit(130);
    }
    std::string why;
    // Level 6 is passed as the PNG compression level. Any write failure ends the whole run at once
    // rather than skipping that still.
    if (!tool_write_png(path, frame, FRAME_W, FRAME_H, 6, &why)) {
        std::fprintf(stderr, "velmora7-fxview: cannot write %s: %s\n", path.c_str(), why.c_str());
        // `std::exit` is used because `write_frame` is called from deep inside the effect
        // functions, which have no way to pass a failure back to `main`.
        std::exit(1);
    }
}

// Zero-pads to at least four digits so the file names sort in numeric order, e.g. 41 gives "0041"
// and 768 gives "0768". A value over 9999 simply prints wider.
std::string padded(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", v);
    return buf;
}

void blurs() {
    // Each horizontal strength n (the last argument) gets its own still from the intro picture,
    // e.g. n 16 becomes `blur_h_0016`.
    for (int32_t n : {1, 4, 16, 41, 79}) {
        fx_blur_h(demo_pic_intro, demo_frame, 0, 0, 0, 0, FRAME_W, FRAME_H, FRAME_W, n);
        write_frame("blur_h_" + padded(n), demo_frame);
    }
    for (int32_t n : {2, 10, 30, 60}) {
        fx_blur_v(demo_pic_intro, demo_frame, 0, 0, 0, 0, FRAME_W, FRAME_H, FRAME_W, n);
        write_frame("blur_v_" + padded(n), demo_frame);
    }
    // The finale's shake: moved right by 12 and left by 12, the strip black.
    for (int32_t shift : {12, -12}) {
        // `d` is the size of the shift, e.g. -12 gives 12. For a left shift the first offset is
        // `d` and the third 0, for a right shift the reverse. The width `FRAME_W - d` keeps the
        // copied span inside the row.
        const int32_t d = shift < 0 ? -shift : shift;
        // The frame is cleared first because the blur covers only `FRAME_W - d` columns. The d
        // columns it leaves out stay black.
        std::memset(demo_frame, 0, FRAME_BYTES);
        fx_blur_h(demo_pic_finale, demo_frame, shift < 0 ? d : 0, 0, shift < 0 ? 0 : d, 0,
                  FRAME_W - d, FRAME_H, FRAME_W, 9);
        write_frame(std::string("blur_shift_") + (shift < 0 ? "left" : "right"), demo_frame);
    }
}

void text() {
    struct Caption {
        const pixel32 *picture;
        int32_t number, x, y;  // caption number 1..20, baseline position
    };
    // The number picks `demo_captions[number - 1]`, so caption 11 is entry 10. Numbers outside
    // 1..20 would index outside the table.
    const Caption captions[] = {{demo_pic_intro, 1, 30, 130},    {demo_pic_intro_b, 2, 30, 130},
                                {demo_pic_intro, 3, 30, 100},    {demo_pic_intro, 4, 60, 130},
                                {demo_pic_intro, 5, 110, 160},   {demo_pic_overlay, 11, 10, 160},
                                {demo_pic_overlay, 12, 20, 190}, {demo_pic_finale, 20, 100, 220}};
    for (const Caption &c : captions) {
        // The background is copied afresh for each caption because `fx_draw_text` draws into the
        // frame. Without the copy, captions would pile up on one another.
        std::memcpy(demo_frame, c.picture, FRAME_BYTES);
        fx_draw_text(demo_frame, c.x, c.y, demo_captions[c.number - 1]);
        write_frame("caption_" + padded(c.number), demo_frame);
    }
    // Credits over the cards, and text cut at every edge.
    std::memcpy(demo_frame, demo_pic_cards, FRAME_BYTES);
    fx_draw_text(demo_frame, 10, 40, demo_credits[0].name);
    fx_draw_text(demo_frame, 10, 80, demo_credits[0].role);
    fx_draw_text(demo_frame, 130, 185, demo_credits[3].role);
    write_frame("credits", demo_frame);
    std::memcpy(demo_frame, demo_pic_cards_b, FRAME_BYTES);
    // A negative x and positions near the bottom and right edges exercise the text clipping on
    // every side.
    fx_draw_text(demo_frame, -25, 12, "Clipped at the top");
    fx_draw_text(demo_frame, 200, 120, "and the right edge");
    fx_draw_text(demo_frame, -12, 160, "left edge");
    fx_draw_text(demo_frame, 40, 250,
                 "bottom AOU \xC5\xC4\xD6 \xE5\xE4\xF6 0123456789,.-!?#\"+*<>=&");
    write_frame("text_clipped", demo_frame);
}

void panorama() {
    // The panorama tables are filled once, before the first `fx_pan_render`.
    fx_pan_tables_fill();
    for (uint32_t t : {0u, 100u, 491u, 982u, 1500u}) {
        fx_pan_render(demo_frame, t);
        write_frame("panorama_" + padded(int32_t(t)), demo_frame);
    }
    // As section 2 shows it: smeared a little along the rows.
    fx_pan_render(demo_work_a, 300);
    fx_blur_h(demo_work_a, demo_frame, 0, 0, 0, 0, FRAME_W, FRAME_H, FRAME_W, 4);
    write_frame("panorama_0300_blurred", demo_frame);
}

void zoom() {
    // The zoom size is set before any render. The moments listed include each side of 256, 512 and
    // 768.
    fx_zoom_set_size(FRAME_W, FRAME_H);
    for (int32_t t : {0, 64, 128, 200, 255, 256, 384, 511, 512, 600, 767, 768}) {
        fx_zoom_render(demo_frame, t, FX_ZOOM_EXPONENT, nullptr, nullptr, nullptr);
        write_frame("zoom_" + padded(t), demo_frame);
    }
    // Running backwards from the script's start value.
    for (int32_t back : {100, 300}) {
        // The moment is counted down from 76800, e.g. back 100 renders t 76700 and is written as
        // `zoom_76800_minus_0100`.
        fx_zoom_render(demo_frame, 76800 - back, FX_ZOOM_EXPONENT, nullptr, nullptr, nullptr);
        write_frame("zoom_76800_minus_" + padded(back), demo_frame);
    }
}

void cards() {
    for (int32_t t : {0, 8, 57, 100, 200, 340, 400, 520, 690}) {
        fx_cards_render(demo_frame, t, demo_pic_cards);
        write_frame("cards_" + padded(t), demo_frame);
    }
}

void flares() {
    for (int32_t t : {0, 100, 400, 1000, 2500}) {
        // Every moment starts from the same uniform fill, so nothing from the previous moment's
        // flares remains in the still.
        for (pixel32 &p : demo_frame) p = 0x000000B4;
        fx_flares(demo_frame, t);
        write_frame("flares_" + padded(t), demo_frame);
    }
}

const char help_text[] =
    "usage: velmora7-fxview --out DIR\n"
    "Writes PNG stills of the 2D effects (blurs, captions, panorama, zoom, cards,\n"
    "flares) at a few moments each into DIR. Each is written under a temporary\n"
    "name and renamed into place when whole; the first that cannot be written\n"
    "ends the run with exit code 1. Ctrl-C or SIGTERM stops it before the next\n"
    "still with exit code 130.\n";

}  // namespace

int main(int argc, char **argv) {
    tool_files_begin();
    tool_stops_begin();
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--out") == 0) {
            // A missing value and an empty one are both refused, as either would leave `out_dir`
            // empty.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fputs("velmora7-fxview: --out needs a folder\n", stderr);
                return 2;
            }
            out_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            if (tool_print(help_text) && tool_print_done()) return 0;
            std::fprintf(stderr, "velmora7-fxview: cannot write standard output: %s\n",
                         tool_stdout_reason().c_str());
            return 1;
        } else {
            std::fprintf(stderr, "velmora7-fxview: unknown argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
    }
    // `out_dir` is still empty only when `--out` was never given.
    if (out_dir.empty()) {
        std::fputs("velmora7-fxview: --out DIR is required (see --help)\n", stderr);
        return 2;
    }
    std::string why;
    if (!tool_folder_ready(out_dir, &why)) {
        std::fprintf(stderr, "velmora7-fxview: cannot write into %s: %s\n", out_dir.c_str(), why.c_str());
        return 1;
    }
    // The start-up steps of the production that the effects depend on.
    fx_div_table_fill();
    demo_prepare_assets();
    fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);

    blurs();
    text();
    panorama();
    zoom();
    cards();
    flares();
    return 0;
}

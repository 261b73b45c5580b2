// bank.h -- the generated assets, each a writable block reached by its role name.
// Sizes and layouts here are what the generator writes and the effects read.
#pragma once

#include <cstdint>

#include "display/frame.h"

constexpr int32_t DEMO_PAN_W = 982, DEMO_PAN_H = 240;  // panorama layers
constexpr int32_t DEMO_TEX_SIZE = 256;                 // zoom and card textures, square
constexpr int32_t DEMO_FLARE_SIZE = 32;                // flare sprite, square
constexpr int32_t DEMO_FONT_W = 638, DEMO_FONT_H = 122;
constexpr int32_t DEMO_GLYPHS = 81;  // glyphs in the table, before its end record

extern "C" {
extern pixel32 demo_pic_intro[FRAME_PIXELS];
extern pixel32 demo_pic_intro_b[FRAME_PIXELS];
extern pixel32 demo_pic_overlay[FRAME_PIXELS];
extern pixel32 demo_pic_cards[FRAME_PIXELS];
extern pixel32 demo_pic_cards_b[FRAME_PIXELS];
extern pixel32 demo_pic_finale[FRAME_PIXELS];
// Front layer: its pixel (0, 0) is the transparent colour.
extern pixel32 demo_pan_back[DEMO_PAN_W * DEMO_PAN_H];
extern pixel32 demo_pan_front[DEMO_PAN_W * DEMO_PAN_H];
// Tile in both directions, in the order the zoom cycles through them.
extern pixel32 demo_tex_zoom_1[DEMO_TEX_SIZE * DEMO_TEX_SIZE];
extern pixel32 demo_tex_zoom_2[DEMO_TEX_SIZE * DEMO_TEX_SIZE];
extern pixel32 demo_tex_zoom_3[DEMO_TEX_SIZE * DEMO_TEX_SIZE];
// Texel (0, 0) is the transparent colour.
extern pixel32 demo_tex_card_1[DEMO_TEX_SIZE * DEMO_TEX_SIZE];
extern pixel32 demo_tex_card_2[DEMO_TEX_SIZE * DEMO_TEX_SIZE];
extern pixel32 demo_flare_sprite[DEMO_FLARE_SIZE * DEMO_FLARE_SIZE];
// Pixels of blue, green, red, transparency (255 = fully transparent).
extern uint8_t demo_font_image[DEMO_FONT_W * DEMO_FONT_H * 4];
// Glyph records of six int32: code, left, right, top, bottom, baseline (sheet
// pixels, right and bottom inclusive); a record with code 0 ends the table.
extern int32_t demo_glyph_table[(DEMO_GLYPHS + 1) * 6];
}

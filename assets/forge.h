// forge.h -- the asset generator's catalogue: one function per asset, each
// returning the asset in its exact binary form. Everything is computed; the
// same build always writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A raster of 0x00RRGGBB pixels, rows top to bottom without gaps.
struct forge_image {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    forge_image() = default;
    forge_image(int32_t width, int32_t height) : w(width), h(height), px(size_t(width) * height) {}
    uint32_t &at(int32_t x, int32_t y) { return px[size_t(y) * w + x]; }
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * w + x]; }
};

// Pictures (320x240), one source each group.
forge_image forge_pic_intro(void);
forge_image forge_pic_intro_b(void);
forge_image forge_pic_overlay(void);
forge_image forge_pic_cards(void);
forge_image forge_pic_cards_b(void);
forge_image forge_pic_finale(void);

// The program's icon, size x size: the title's chrome 7 in its ring on a
// starry violet sky, rendered at each size. The sizes the forge writes
// (velmora7-icon-N.png): the desktop's usual ones, Apple's touch icon (180)
// and a web app's (192, 512).
forge_image forge_icon(int32_t size);
constexpr int32_t FORGE_ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 180, 192, 256, 512};

// Panorama layers, 982x240; the front layer's pixel (0, 0) is its key colour.
forge_image forge_pan_back(void);
forge_image forge_pan_front(void);

// Textures, 256x256: three tileable zoom textures; two card textures whose
// texel (0, 0) is their key colour; the 32x32 flare sprite.
forge_image forge_tex_zoom(int32_t which);  // 1..3
forge_image forge_tex_card(int32_t which);  // 1..2
forge_image forge_flare_sprite(void);

// The caption font: a 638x122 sheet of blue, green, red, transparency bytes
// (255 = transparent) and the glyph table of 24-byte records ended by code 0.
struct forge_font {
    std::vector<uint8_t> sheet;   // 638 * 122 * 4 bytes
    std::vector<uint8_t> glyphs;  // records of six little-endian int32
};
forge_font forge_make_font(void);

// The music: a 10-channel MOD file ("10CH"), exactly the bytes the bank embeds.
std::vector<uint8_t> forge_make_module(void);

// The second 3D scene's picture: a 166 x 182 PBM of 256 colours that tiles,
// the palette indices, the palette (red, green, blue) and a preview.
constexpr int32_t FORGE_STUCCO_W = 166, FORGE_STUCCO_H = 182;
struct forge_stucco {
    std::vector<uint8_t> indices;  // W x H, rows of exactly W bytes
    std::vector<uint8_t> palette;  // 768 bytes
    forge_image preview;
};
forge_stucco forge_make_stucco(void);
// The IFF FORM of type PBM: BMHD, CMAP, then a ByteRun1 BODY packed row by row.
std::vector<uint8_t> forge_pbm_write(const forge_stucco &s);
// ByteRun1: literal packets n - 1 (0..127) then n bytes, repeat packets
// -(n - 1) (-127..-2) then the byte.
std::vector<uint8_t> forge_byterun1(const uint8_t *data, size_t size);

// The materials of both 3D scenes, one line each, colours in this order; the
// sand is the only one with a texture (its environment map, the stucco
// picture registered as "STUCCO.JPG").
#define FORGE_MAT_BLUE "SININEN"
#define FORGE_MAT_RED "PUNAINEN"
#define FORGE_MAT_WHITE "VALKOINEN"
#define FORGE_MAT_SAND "HIEKKA"
#define FORGE_MAT_DARK_SAND "TUMMAHIEKKA"
#define FORGE_MAT_PINK "PINKKI"
#define FORGE_MAT_YELLOW "Material #11"
#define FORGE_MAT_MAGENTA "Material #12"
#define FORGE_MAT_CYAN "Material #13"
std::string forge_materials_text(void);

// The two 3D scenes as 3DS files (see scenes3d.cpp for their design).
std::vector<uint8_t> forge_make_scene_a(void);
std::vector<uint8_t> forge_make_scene_b(void);

// PNG previews, each written whole or not at all (false with the reason in
// *why). Keyed images show their key colour as a checkerboard; the font sheet
// shows its transparency the same way.
bool forge_write_png(const std::string &path, const forge_image &img, bool keyed, std::string *why);
bool forge_write_png_sheet(const std::string &path, const uint8_t *bgrt, int32_t w, int32_t h,
                           std::string *why);

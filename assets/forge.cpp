// forge.cpp -- velmora7-forge: writes every generated asset in its exact binary
// form as DIR/<role name>.bin, with a PNG beside each picture, layer, texture,
// sprite and the font sheet, and the music also as DIR/demo_module.mod and as
// DIR/demo_module.wav, rendered through the program's own player and mixer.
// The 3D scenes' data also go out under their own kinds' names
// (demo_scene_a.3ds, demo_scene_b.3ds, demo_materials.txt, demo_stucco.iff),
// with PNG previews of the picture and of each scene as the demo renders it,
// and the program's icon at every size a desktop, a phone or a page asks for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "assets/forge.h"
#include "assets/music.h"
#include "app/scenes.h"
#include "tools/outfile.h"
#include "tools/png.h"

namespace {

constexpr int32_t PNG_LEVEL = 6;

struct raster_entry {
    const char *name;
    forge_image (*make)(void);
    int32_t w, h;
    bool keyed;  // pixel (0, 0) is the transparent colour
};

forge_image zoom_1() { return forge_tex_zoom(1); }
forge_image zoom_2() { return forge_tex_zoom(2); }
forge_image zoom_3() { return forge_tex_zoom(3); }
forge_image card_1() { return forge_tex_card(1); }
forge_image card_2() { return forge_tex_card(2); }

const raster_entry rasters[] = {
    {"demo_pic_intro", forge_pic_intro, 320, 240, false},
    {"demo_pic_intro_b", forge_pic_intro_b, 320, 240, false},
    {"demo_pic_overlay", forge_pic_overlay, 320, 240, false},
    {"demo_pic_cards", forge_pic_cards, 320, 240, false},
    {"demo_pic_cards_b", forge_pic_cards_b, 320, 240, false},
    {"demo_pic_finale", forge_pic_finale, 320, 240, false},
    {"demo_pan_back", forge_pan_back, 982, 240, false},
    {"demo_pan_front", forge_pan_front, 982, 240, true},
    {"demo_tex_zoom_1", zoom_1, 256, 256, false},
    {"demo_tex_zoom_2", zoom_2, 256, 256, false},
    {"demo_tex_zoom_3", zoom_3, 256, 256, false},
    {"demo_tex_card_1", card_1, 256, 256, true},
    {"demo_tex_card_2", card_2, 256, 256, true},
    {"demo_flare_sprite", forge_flare_sprite, 32, 32, false},
};

// The first file that cannot be written ends the run: the build must stop
// rather than embed a half-written set.
[[noreturn]] void cannot_write(const std::string &path, const std::string &why) {
    std::fprintf(stderr, "velmora7-forge: cannot write %s: %s\n", path.c_str(), why.c_str());
    std::exit(1);
}

// Ctrl-C or SIGTERM: the files written so far are whole; the build fails.
void stop_if_asked(const std::string &path) {
    if (!tool_stop_requested()) return;
    std::fprintf(stderr, "velmora7-forge: interrupted; stopped before %s, the files before it are whole\n",
                 path.c_str());
    std::exit(130);
}

void write_file(const std::string &path, const void *data, size_t size) {
    stop_if_asked(path);
    std::string why;
    if (!tool_write_file(path, data, size, &why)) cannot_write(path, why);
}

// Little-endian bytes of the pixels, whatever the host.
std::vector<uint8_t> raster_bytes(const forge_image &img) {
    std::vector<uint8_t> out(img.px.size() * 4);
    for (size_t i = 0; i < img.px.size(); i++) {
        uint32_t p = img.px[i];
        out[4 * i] = uint8_t(p);
        out[4 * i + 1] = uint8_t(p >> 8);
        out[4 * i + 2] = uint8_t(p >> 16);
        out[4 * i + 3] = uint8_t(p >> 24);
    }
    return out;
}

// Light and dark grey squares of 8 pixels, where transparency shows.
uint8_t checker(int32_t x, int32_t y) { return ((x >> 3) + (y >> 3)) & 1 ? 0x99 : 0x66; }

}  // namespace

bool forge_write_png(const std::string &path, const forge_image &img, bool keyed, std::string *why) {
    std::vector<uint8_t> rgb(size_t(img.w) * img.h * 3);
    uint32_t key = img.px.empty() ? 0 : img.px[0];
    for (int32_t y = 0; y < img.h; y++)
        for (int32_t x = 0; x < img.w; x++) {
            uint32_t p = img.at(x, y);
            uint8_t *o = &rgb[(size_t(y) * img.w + x) * 3];
            if (keyed && p == key) {
                o[0] = o[1] = o[2] = checker(x, y);
            } else {
                o[0] = uint8_t(p >> 16);
                o[1] = uint8_t(p >> 8);
                o[2] = uint8_t(p);
            }
        }
    return tool_write_png_rgb(path, rgb.data(), img.w, img.h, PNG_LEVEL, why);
}

bool forge_write_png_sheet(const std::string &path, const uint8_t *bgrt, int32_t w, int32_t h,
                           std::string *why) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const uint8_t *s = bgrt + (size_t(y) * w + x) * 4;
            uint8_t *o = &rgb[(size_t(y) * w + x) * 3];
            int32_t t = s[3], bg = checker(x, y);
            for (int32_t c = 0; c < 3; c++)  // the sheet's colour over the checkerboard
                o[c] = uint8_t((s[2 - c] * (255 - t) + bg * t) / 255);
        }
    return tool_write_png_rgb(path, rgb.data(), w, h, PNG_LEVEL, why);
}

namespace {

// Each scene as the demo draws it at time value a, over the colour it is
// drawn over in the production (a dark grey stands in for scene A's panorama).
forge_image render_scene(bool second, const demo_scene_data &d, int32_t a) {
    static pixel32 frame[FRAME_PIXELS];
    static bool built[2];
    std::fill(frame, frame + FRAME_PIXELS, second ? 0x000000B4u : 0x00303840u);
    if (!built[second]) {
        if (second)
            demo_build_scene_b_from(frame, &d);
        else
            demo_build_scene_a_from(frame, &d);
        built[second] = true;
    }
    if (second)
        demo_scene_b_frame(a);
    else
        demo_scene_a_frame(a);
    forge_image img(FRAME_W, FRAME_H);
    std::copy(frame, frame + FRAME_PIXELS, img.px.begin());
    return img;
}

}  // namespace

static const char help_text[] =
    "usage: velmora7-forge --out DIR\n"
    "Writes every generated asset of Velmora 7 as DIR/<role name>.bin, with a\n"
    "PNG beside each picture, layer, texture, sprite and the font sheet, and\n"
    "the music also as DIR/demo_module.mod (for any MOD player) and as\n"
    "DIR/demo_module.wav (44100 Hz, 16-bit, mono), rendered through the\n"
    "production's own player and mixer as its 16-bit mode plays it.\n"
    "The 3D scenes' data go out again as demo_scene_a.3ds, demo_scene_b.3ds,\n"
    "demo_materials.txt and demo_stucco.iff, with PNG previews of the picture\n"
    "(demo_stucco.png) and of the scenes as the demo renders them\n"
    "(demo_scene_a.png, demo_scene_b.png).\n"
    "The program's icon goes out as velmora7-icon-N.png at 16, 24, 32, 48, 64,\n"
    "128, 180, 192, 256 and 512 pixels square.\n"
    "Every file is written under a temporary name and renamed into place when\n"
    "whole; the first one that cannot be written ends the run with exit code 1,\n"
    "and Ctrl-C or SIGTERM stops it before the next file with exit code 130.\n";

static void write_png(const std::string &path, const forge_image &img, bool keyed) {
    stop_if_asked(path);
    std::string why;
    if (!forge_write_png(path, img, keyed, &why)) cannot_write(path, why);
}

int main(int argc, char **argv) {
    tool_files_begin();
    tool_stops_begin();
    std::string out;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--out") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fputs("velmora7-forge: --out needs a folder\n", stderr);
                return 2;
            }
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            if (tool_print(help_text) && tool_print_done()) return 0;
            std::fprintf(stderr, "velmora7-forge: cannot write standard output: %s\n",
                         tool_stdout_reason().c_str());
            return 1;
        } else {
            std::fprintf(stderr, "velmora7-forge: unknown argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs("velmora7-forge: --out DIR is required (see --help)\n", stderr);
        return 2;
    }
    // Before any of the work: a folder that cannot take files fails at once.
    std::string why;
    if (!tool_folder_ready(out, &why)) {
        std::fprintf(stderr, "velmora7-forge: cannot write into %s: %s\n", out.c_str(), why.c_str());
        return 1;
    }
    for (const raster_entry &e : rasters) {
        forge_image img = e.make();
        if (img.w != e.w || img.h != e.h || img.px.size() != size_t(e.w) * e.h) {
            std::fprintf(stderr, "velmora7-forge: %s came out %dx%d, not %dx%d\n", e.name, img.w,
                         img.h, e.w, e.h);
            return 1;
        }
        std::vector<uint8_t> bytes = raster_bytes(img);
        write_file(out + "/" + e.name + ".bin", bytes.data(), bytes.size());
        write_png(out + "/" + e.name + ".png", img, e.keyed);
    }
    forge_font font = forge_make_font();
    if (font.sheet.size() != 638u * 122u * 4u || font.glyphs.size() % 24 != 0) {
        std::fprintf(stderr, "velmora7-forge: the font came out with wrong sizes\n");
        return 1;
    }
    write_file(out + "/demo_font_image.bin", font.sheet.data(), font.sheet.size());
    const std::string sheet_png = out + "/demo_font_image.png";
    stop_if_asked(sheet_png);
    if (!forge_write_png_sheet(sheet_png, font.sheet.data(), 638, 122, &why)) cannot_write(sheet_png, why);
    write_file(out + "/demo_glyph_table.bin", font.glyphs.data(), font.glyphs.size());
    std::vector<uint8_t> module = forge_make_module();
    if (module.empty()) {
        std::fprintf(stderr, "velmora7-forge: the module could not be written\n");
        return 1;
    }
    // The same bytes twice: .bin for the bank, .mod for any player.
    write_file(out + "/demo_module.bin", module.data(), module.size());
    write_file(out + "/demo_module.mod", module.data(), module.size());
    forge_music_render render = forge_music_render_module(module);
    if (render.pcm.empty()) {
        std::fprintf(stderr, "velmora7-forge: the module did not play\n");
        return 1;
    }
    std::vector<uint8_t> wav = forge_music_wav(render.pcm);
    write_file(out + "/demo_module.wav", wav.data(), wav.size());

    const std::string materials = forge_materials_text();
    const forge_stucco stucco = forge_make_stucco();
    const std::vector<uint8_t> stucco_iff = forge_pbm_write(stucco);
    const std::vector<uint8_t> scene_a = forge_make_scene_a(), scene_b = forge_make_scene_b();
    const struct {
        const char *role, *file;
        const void *data;
        size_t size;
    } blocks[] = {
        {"demo_scene_a", "demo_scene_a.3ds", scene_a.data(), scene_a.size()},
        {"demo_scene_b", "demo_scene_b.3ds", scene_b.data(), scene_b.size()},
        {"demo_materials_text", "demo_materials.txt", materials.data(), materials.size()},
        {"demo_stucco_iff", "demo_stucco.iff", stucco_iff.data(), stucco_iff.size()},
    };
    for (const auto &b : blocks) {
        write_file(out + "/" + b.role + ".bin", b.data, b.size);
        write_file(out + "/" + b.file, b.data, b.size);
    }
    write_png(out + "/demo_stucco.png", stucco.preview, false);
    const auto *text = reinterpret_cast<const uint8_t *>(materials.data());
    const demo_scene_data a = {"demo_scene_a", scene_a.data(), uint32_t(scene_a.size()), text,
                               uint32_t(materials.size()), nullptr, 0};
    const demo_scene_data b = {"demo_scene_b", scene_b.data(), uint32_t(scene_b.size()), text,
                               uint32_t(materials.size()), stucco_iff.data(), uint32_t(stucco_iff.size())};
    write_png(out + "/demo_scene_a.png", render_scene(false, a, 0), false);
    write_png(out + "/demo_scene_b.png", render_scene(true, b, 0), false);
    for (int32_t size : FORGE_ICON_SIZES)
        write_png(out + "/velmora7-icon-" + std::to_string(size) + ".png", forge_icon(size), false);
    return 0;
}

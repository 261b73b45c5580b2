// The generated assets: sizes, the glyph table, the words, key colours, seams,
// and a generator that writes the same bytes every time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/bank.h"
#include "assets/captions.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;

// One generated asset: its name, the exact byte size of its .bin, and whether a .png is written
// beside it.
struct Sized {
    const char *name;
    size_t bytes;
    bool png;
};
// The sizes are width times height times four bytes per pixel, for example 320*240*4 = 307200 and
// 256*256*4 = 262144. The glyph table is 82 records of 24 bytes each: the 81 codes of
// expected_codes plus one more record.
const Sized sized[] = {
    {"demo_pic_intro", 307200, true},       {"demo_pic_intro_b", 307200, true},
    {"demo_pic_overlay", 307200, true},     {"demo_pic_cards", 307200, true},
    {"demo_pic_cards_b", 307200, true},     {"demo_pic_finale", 307200, true},
    {"demo_pan_back", 982 * 240 * 4, true}, {"demo_pan_front", 982 * 240 * 4, true},
    {"demo_tex_zoom_1", 262144, true},      {"demo_tex_zoom_2", 262144, true},
    {"demo_tex_zoom_3", 262144, true},      {"demo_tex_card_1", 262144, true},
    {"demo_tex_card_2", 262144, true},      {"demo_flare_sprite", 4096, true},
    {"demo_font_image", 638 * 122 * 4, true}, {"demo_glyph_table", 82 * 24, false},
};

// Icon edge lengths in pixels, used both in the icon file names and as their expected square
// sizes.
const int32_t icon_sizes[] = {16, 24, 32, 48, 64, 128, 180, 192, 256, 512};

// Runs the generator into a fresh folder; the build's own output must match it
// byte for byte, and so must a second run.
TEST(ForgeProgram, WritesEveryAssetWithItsExactSizeTheSameEveryTime) {
    fs::path base = fs::temp_directory_path() / ("velmora7-forge-" + std::to_string(getpid()));
    // Clears anything a previous run with the same pid left behind.
    fs::remove_all(base);
    // Two separate runs, a and b, so that every file can be compared across runs for
    // repeatability.
    for (const char *run : {"a", "b"}) {
        fs::create_directories(base / run);
        std::string cmd = std::string(VELMORA7_FORGE) + " --out " + (base / run).string();
        int status = std::system(cmd.c_str());
        // system returns a wait status: WIFEXITED rules out death by a signal before the exit code
        // is read.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    }
    for (const Sized &s : sized) {
        std::string bin = std::string(s.name) + ".bin";
        std::string a = read_file(base / "a" / bin);
        EXPECT_EQ(a.size(), s.bytes) << s.name;
        EXPECT_EQ(a, read_file(base / "b" / bin)) << s.name << " differs between runs";
        // The build's checked-in asset folder must hold the same bytes as a fresh run.
        EXPECT_EQ(a, read_file(fs::path(VELMORA7_ASSET_DIR) / bin)) << s.name;
        if (s.png) {
            std::string png = read_file(base / "a" / (std::string(s.name) + ".png"));
            // Only the signature is compared here; the full bytes are compared across runs on the
            // next line.
            EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << s.name;
            EXPECT_EQ(png, read_file(base / "b" / (std::string(s.name) + ".png"))) << s.name;
        }
    }
    // The 3D scenes' data, also under their kinds' names, and the previews of
    // the picture and of the scenes as the engine draws them: the same bytes
    // in both runs, so the built scenes draw the same pixels every time.
    const std::pair<const char *, const char *> scene_files[] = {
        {"demo_scene_a", "demo_scene_a.3ds"},
        {"demo_scene_b", "demo_scene_b.3ds"},
        {"demo_materials_text", "demo_materials.txt"},
        {"demo_stucco_iff", "demo_stucco.iff"},
    };
    // Each scene is written twice, under its role's .bin name and under its file name, and both
    // copies must be identical and the same in both runs.
    for (const auto &[role, file] : scene_files) {
        std::string a = read_file(base / "a" / (std::string(role) + ".bin"));
        EXPECT_FALSE(a.empty()) << role;
        EXPECT_EQ(a, read_file(base / "a" / file)) << file;
        EXPECT_EQ(a, read_file(base / "b" / file)) << file << " differs between runs";
        EXPECT_EQ(a, read_file(fs::path(VELMORA7_ASSET_DIR) / (std::string(role) + ".bin"))) << role;
    }
    std::vector<std::string> previews = {"demo_stucco.png", "demo_scene_a.png", "demo_scene_b.png"};
    // One icon preview per size in icon_sizes.
    for (int32_t size : icon_sizes) previews.push_back("velmora7-icon-" + std::to_string(size) + ".png");
    for (const std::string &png : previews) {
        std::string a = read_file(base / "a" / png);
        EXPECT_EQ(a.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << png;
        EXPECT_EQ(a, read_file(base / "b" / png)) << png << " differs between runs";
    }
    fs::remove_all(base);
}

TEST(ForgeProgram, UnknownOptionIsRefused) {
    // stderr is discarded, so only the exit status is checked: 2 for a usage error.
    std::string cmd = std::string(VELMORA7_FORGE) + " --bogus 2>/dev/null";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// Wraps a forge invocation for run_program, with a 300 second limit on the run.
launch_plan forge(const std::string &name, std::vector<std::string> args) {
    launch_plan plan;
    plan.program = VELMORA7_FORGE;
    plan.name = name;
    plan.args = std::move(args);
    plan.limit_seconds = 300;
    return plan;
}

// Usage errors exit with 2 and folder errors with 1. Each case must print exactly its one line on
// stderr, and its run folder is removed afterwards.
TEST(ForgeProgram, BadOptionsAndFoldersGiveOneLineBeforeAnyWork) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char *says;
    } cases[] = {
        {{"--out"}, 2, "velmora7-forge: --out needs a folder\n"},
        {{"--out", ""}, 2, "velmora7-forge: --out needs a folder\n"},
        {{}, 2, "velmora7-forge: --out DIR is required (see --help)\n"},
        // A folder below a regular file cannot be made, even by root.
        {{"--out", "stdin/x"}, 1, "velmora7-forge: cannot write into stdin/x: Not a directory\n"},
    };
    for (const auto &c : cases) {
        run_result r = run_program(forge("forge-bad", c.args));
        EXPECT_TRUE(r.exited_with(c.code)) << c.says;
        EXPECT_EQ(r.err, c.says);
        fs::remove_all(r.dir);
    }
}

// Under a file size limit of 300 KiB the pictures' .bin files (exactly
// 300 KiB) and their PNGs fit and the first panorama layer does not: the
// forge stops there with one line naming it, and every file left is whole.
TEST(ForgeProgram, AFileSizeLimitStopsAtTheFirstFileThatDoesNotFit) {
    // 300 KiB is 300*1024 = 307200 bytes, exactly one picture's .bin, so every picture fits while
    // the 982*240*4-byte panorama that follows them does not.
    run_result r = run_program(with_file_size_limit(forge("forge-ulimit", {"--out", "out"}), 300));
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited_with(1));
    EXPECT_EQ(r.err, "velmora7-forge: cannot write out/demo_pan_back.bin: File too large\n");
    const fs::path out = r.dir / "out";
    // No .part file may be left behind, and the .bin that failed must not exist at all.
    EXPECT_TRUE(files_ending(out, ".part").empty());
    EXPECT_FALSE(fs::exists(out / "demo_pan_back.bin"));
    std::vector<std::string> bins = files_ending(out, ".bin");
    EXPECT_EQ(bins.size(), 6u);  // the six pictures
    for (const Sized &s : sized) {
        fs::path bin = out / (std::string(s.name) + ".bin");
        if (fs::exists(bin)) {
            // Each .bin that was written before the limit was hit must match the build's copy.
            EXPECT_EQ(read_file(bin), read_file(fs::path(VELMORA7_ASSET_DIR) / bin.filename())) << s.name;
        }
    }
    // Every surviving PNG must decode at the pictures' 320 by 240 size.
    for (const std::string &n : files_ending(out, ".png")) {
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(read_png(out / n, &w, &h).empty()) << n << " does not decode";
        EXPECT_EQ(w, 320u) << n;
        EXPECT_EQ(h, 240u) << n;
    }
    EXPECT_EQ(files_ending(out, ".png").size(), 6u);
    fs::remove_all(r.dir);
}

// The icon at every size is the chrome 7 lit up in the middle of a violet
// sky that darkens downwards: a bright middle, dark lower corners, and many
// colours.
TEST(Forge, IconsShowTheSevenAtEverySize) {
    // Luminance uses the Rec. 709 weights. u and v run from -0.5 to 0.5 across the image, with v
    // growing downwards, so the middle is the central 40% square and the corners are the
    // bottom-left and bottom-right regions beyond 0.3. For size 16, pixel x = 0 gives u = 0.5/16 -
    // 0.5 = -0.46875. The colour count must exceed a quarter of the pixels, so more than 64
    // colours at size 16.
    for (int32_t size : icon_sizes) {
        const fs::path png = fs::path(VELMORA7_ASSET_DIR) / ("velmora7-icon-" + std::to_string(size) + ".png");
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> rgb = read_png(png, &w, &h);
        ASSERT_FALSE(rgb.empty()) << png;
        EXPECT_EQ(w, uint32_t(size)) << png;
        EXPECT_EQ(h, uint32_t(size)) << png;
        double middle = 0, corners = 0;
        int32_t n_middle = 0, n_corners = 0;
        std::set<uint32_t> colours;
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                const uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
                // Packs R, G and B into one 24-bit value so that distinct colours can be counted
                // in the set.
                colours.insert(uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
                const double lum = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                const double u = (x + 0.5) / w - 0.5, v = (y + 0.5) / h - 0.5;
                if (std::abs(u) < 0.2 && std::abs(v) < 0.2) {
                    middle += lum;
                    n_middle++;
                } else if (std::abs(u) > 0.3 && v > 0.3) {
                    corners += lum;
                    n_corners++;
                }
            }
        EXPECT_GT(middle / n_middle, 100) << png;
        EXPECT_LT(corners / n_corners, 0.4 * (middle / n_middle)) << png;
        EXPECT_GT(colours.size(), size_t(size * size / 4)) << png;
    }
}

// A generated picture with its size. Later tests pick entries by position in rasters: 6 and 7 are
// the panoramas, 8 to 10 the zoom textures, 11 and 12 the cards, and 13 the flare.
struct Raster {
    const char *name;
    const pixel32 *px;
    int32_t w, h;
};
const Raster rasters[] = {
    {"intro", demo_pic_intro, 320, 240},          {"intro_b", demo_pic_intro_b, 320, 240},
    {"overlay", demo_pic_overlay, 320, 240},      {"cards", demo_pic_cards, 320, 240},
    {"cards_b", demo_pic_cards_b, 320, 240},      {"finale", demo_pic_finale, 320, 240},
    {"pan_back", demo_pan_back, 982, 240},        {"pan_front", demo_pan_front, 982, 240},
    {"zoom_1", demo_tex_zoom_1, 256, 256},        {"zoom_2", demo_tex_zoom_2, 256, 256},
    {"zoom_3", demo_tex_zoom_3, 256, 256},        {"card_1", demo_tex_card_1, 256, 256},
    {"card_2", demo_tex_card_2, 256, 256},        {"flare", demo_flare_sprite, 32, 32},
};

// Pictures are real images: top bytes 0, and far from flat.
TEST(Forge, RastersHaveTopByteZeroAndContent) {
    for (const Raster &r : rasters) {
        std::set<pixel32> colours;
        for (int32_t i = 0; i < r.w * r.h; i++) {
            // The pixels are 32-bit, with colour in the low three bytes, and the top byte must be
            // zero.
            ASSERT_EQ(r.px[i] >> 24, 0u) << r.name << " pixel " << i;
            colours.insert(r.px[i]);
        }
        // The 32 by 32 flare needs more than 40 colours, and every larger picture more than 1000.
        EXPECT_GT(colours.size(), size_t(r.w == 32 ? 40 : 1000)) << r.name;
    }
}

// The colour step between two neighbouring columns (or rows), summed along them.
int64_t step(const Raster &r, int32_t a, int32_t b, bool columns) {
    // Sums the absolute differences of the three low colour bytes. With columns true it compares
    // column a with column b down all rows, and otherwise row a with row b across all columns.
    int64_t sum = 0;
    int32_t n = columns ? r.h : r.w;
    for (int32_t k = 0; k < n; k++) {
        pixel32 p = columns ? r.px[k * r.w + a] : r.px[a * r.w + k];
        pixel32 q = columns ? r.px[k * r.w + b] : r.px[b * r.w + k];
        for (int s = 0; s < 24; s += 8) sum += std::abs(int32_t(p >> s & 255) - int32_t(q >> s & 255));
    }
    return sum;
}

// The wrap from the last column (row) to the first is no rougher than the
// roughest one percent of the steps inside the image.
void expect_seamless(const Raster &r, bool columns) {
    int32_t n = columns ? r.w : r.h;
    std::vector<int64_t> inside;
    for (int32_t i = 0; i + 1 < n; i++) inside.push_back(step(r, i, i + 1, columns));
    std::sort(inside.begin(), inside.end());
    // The 99th-percentile step: for the 982-wide panorama there are 981 steps inside, and index
    // 981*99/100 = 971 of the sorted list is the limit.
    int64_t limit = inside[inside.size() * 99 / 100];
    EXPECT_LE(step(r, n - 1, 0, columns), limit)
        << r.name << (columns ? ": column seam" : ": row seam") << " (median step "
        << inside[inside.size() / 2] << ")";
}

TEST(Forge, PanoramaAndZoomTexturesJoinWithoutSeams) {
    // The panoramas only have to wrap sideways, while the zoom textures must wrap both across and
    // down.
    expect_seamless(rasters[6], true);
    expect_seamless(rasters[7], true);
    for (int i = 8; i <= 10; i++) {
        expect_seamless(rasters[i], true);
        expect_seamless(rasters[i], false);
    }
}

// Key-coloured pixels reachable from the border through key-coloured pixels.
std::vector<bool> key_region_from_border(const Raster &r, bool wrap_x) {
    // Treats the top-left pixel as the key colour and flood-fills from every border pixel with an
    // explicit stack. wrap_x joins the left edge to the right, so x = -1 becomes w - 1, while y
    // never wraps. A pixel is marked seen when it is pushed, so each pixel is pushed at most once.
    pixel32 key = r.px[0];
    std::vector<bool> seen(size_t(r.w) * r.h);
    std::vector<int32_t> todo;
    auto push = [&](int32_t x, int32_t y) {
        if (wrap_x) x = (x + r.w) % r.w;
        if (x < 0 || y < 0 || x >= r.w || y >= r.h) return;
        size_t i = size_t(y) * r.w + x;
        if (seen[i] || r.px[i] != key) return;
        seen[i] = true;
        todo.push_back(int32_t(i));
    };
    // Seeds the fill from all four borders; corner pixels are offered twice, but seen drops the
    // repeat.
    for (int32_t x = 0; x < r.w; x++) push(x, 0), push(x, r.h - 1);
    for (int32_t y = 0; y < r.h; y++) push(0, y), push(r.w - 1, y);
    while (!todo.empty()) {
        int32_t i = todo.back();
        todo.pop_back();
        int32_t x = i % r.w, y = i / r.w;
        push(x - 1, y), push(x + 1, y), push(x, y - 1), push(x, y + 1);
    }
    return seen;
}

// The key colour is the transparent background: present, and never inside the
// opaque design (every key pixel joins the surrounding background).
TEST(Forge, KeyColoursOnlyInTheTransparentParts) {
    // Checks the front panorama and the two cards. The key colour must cover between 10% and 90%
    // of the pixels, and any key pixel the border fill cannot reach counts as a hole.
    for (int i : {7, 11, 12}) {
        const Raster &r = rasters[i];
        pixel32 key = r.px[0];
        int64_t keyed = std::count(r.px, r.px + r.w * r.h, key);
        EXPECT_GT(keyed, r.w * r.h / 10) << r.name;
        EXPECT_LT(keyed, r.w * r.h * 9 / 10) << r.name;
        // Only the panorama (index 7) is filled with sideways wrapping.
        std::vector<bool> outside = key_region_from_border(r, i == 7);
        int64_t holes = 0;
        for (int32_t k = 0; k < r.w * r.h; k++) holes += r.px[k] == key && !outside[k];
        EXPECT_EQ(holes, 0) << r.name << ": key colour inside the opaque parts";
    }
    // The cards' bodies are solid down their middle.
    for (int i : {11, 12}) {
        const Raster &r = rasters[i];
        // Rows 32 to 223 of column 128, the centre column of a 256-wide card, must never be the
        // key colour.
        for (int32_t y = 32; y < 224; y++)
            ASSERT_NE(r.px[y * 256 + 128], r.px[0]) << r.name << " row " << y;
    }
}

TEST(Forge, FlareIsARoundLightBlackAtItsEdge) {
    const pixel32 *f = demo_flare_sprite;
    // Every pixel on the four edges of the 32 by 32 sprite must be exactly zero.
    for (int32_t k = 0; k < 32; k++) {
        EXPECT_EQ(f[k], 0u);
        EXPECT_EQ(f[31 * 32 + k], 0u);
        EXPECT_EQ(f[k * 32], 0u);
        EXPECT_EQ(f[k * 32 + 31], 0u);
    }
    auto brightness = [&](int x, int y) {
        pixel32 p = f[y * 32 + x];
        return int32_t(p >> 16 & 255) + int32_t(p >> 8 & 255) + int32_t(p & 255);
    };
    // The sum of three channels is at most 765. The centre must exceed 500, and brightness must
    // fall going up column 16 from row 16 to row 8 to row 3.
    EXPECT_GT(brightness(16, 16), 500);
    EXPECT_GT(brightness(16, 16), brightness(16, 8));
    EXPECT_GT(brightness(16, 8), brightness(16, 3));
}

// One 24-byte record of the glyph table. The bounds are inclusive pixel coordinates in the font
// sheet, so a glyph is right - left + 1 pixels wide.
struct Glyph {
    int32_t code, left, right, top, bottom, baseline;
};
// Reads the generated table's bytes directly as Glyph records.
const Glyph *glyphs() { return reinterpret_cast<const Glyph *>(demo_glyph_table); }

// The glyph order the table must follow: uppercase letters, three further codes, lowercase
// letters, three more, digits, then punctuation, 81 codes in all.
std::vector<int32_t> expected_codes() {
    std::vector<int32_t> codes;
    for (int c = 'A'; c <= 'Z'; c++) codes.push_back(c);
    codes.insert(codes.end(), {0xC5, 0xC4, 0xD6});
    for (int c = 'a'; c <= 'z'; c++) codes.push_back(c);
    codes.insert(codes.end(), {0xE5, 0xE4, 0xF6});
    for (int c = '0'; c <= '9'; c++) codes.push_back(c);
    // The cast keeps punctuation codes non-negative where char is signed.
    for (char c : std::string(",.-!?#\"+*<>=&")) codes.push_back(uint8_t(c));
    return codes;
}

TEST(Forge, GlyphTableHoldsTheFontInOrderInsideTheSheet) {
    std::vector<int32_t> codes = expected_codes();
    ASSERT_EQ(codes.size(), size_t(DEMO_GLYPHS));
    for (int32_t i = 0; i < DEMO_GLYPHS; i++) {
        const Glyph &g = glyphs()[i];
        EXPECT_EQ(g.code, codes[i]) << "record " << i;
        EXPECT_GE(g.left, 0);
        EXPECT_LE(g.left, g.right) << i;
        EXPECT_LT(g.right, DEMO_FONT_W) << i;
        EXPECT_GE(g.top, 0);
        EXPECT_LE(g.top, g.bottom) << i;
        EXPECT_LT(g.bottom, DEMO_FONT_H) << i;
        EXPECT_GE(g.baseline, g.top) << i;
        EXPECT_LE(g.baseline, g.bottom) << i;
        for (int32_t j = 0; j < i; j++) {  // no two glyphs share sheet pixels
            const Glyph &o = glyphs()[j];
            // The bounds are inclusive, so two boxes are apart only when one ends strictly before
            // the other begins on some axis.
            bool apart = g.right < o.left || o.right < g.left || g.bottom < o.top || o.bottom < g.top;
            EXPECT_TRUE(apart) << "records " << j << " and " << i << " overlap";
        }
        // Every glyph but the smallest marks has some opaque ink.
        int32_t ink = 0;
        for (int32_t y = g.top; y <= g.bottom; y++)
            for (int32_t x = g.left; x <= g.right; x++)
                ink += demo_font_image[(y * DEMO_FONT_W + x) * 4 + 3] < 128;
        EXPECT_GT(ink, 4) << "record " << i;
    }
    // The record after the last glyph must hold code 0.
    EXPECT_EQ(glyphs()[DEMO_GLYPHS].code, 0);
}

// Width of a text in the font: glyph widths, six for a space.
int32_t text_width(const char *text) {
    // Adds each glyph's inclusive width, plus 6 for every space, so "A B" is width(A) + 6 +
    // width(B). Characters with no glyph add nothing, which is why drawable is checked separately.
    int32_t w = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++) {
        if (*c == ' ') {
            w += 6;
            continue;
        }
        for (int32_t i = 0; i < DEMO_GLYPHS; i++)
            if (glyphs()[i].code == *c) w += glyphs()[i].right - glyphs()[i].left + 1;
    }
    return w;
}

bool drawable(const char *text) {
    // A text is drawable when every character other than a space appears in the font's code list.
    std::vector<int32_t> codes = expected_codes();
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; c++)
        if (*c != ' ' && std::find(codes.begin(), codes.end(), *c) == codes.end()) return false;
    return true;
}

// Every caption and credit has its length, only characters of the font, and
// fits inside the frame where the script draws it.
TEST(Forge, CaptionsAndCreditsFitTheirPlaces) {
    // The x position of each caption. The caption must end by x = 320, the frame's width.
    const int32_t caption_x[DEMO_CAPTIONS] = {30, 30, 30,  60,  110, 100, 50, 70,  20, 85,
                                              10, 20, 10,  40,  100, 195, 170, 65, 130, 100};
    for (int32_t k = 0; k < DEMO_CAPTIONS; k++) {
        const char *c = demo_captions[k];
        EXPECT_EQ(int32_t(std::strlen(c)), demo_caption_lengths[k]) << "caption " << k + 1;
        EXPECT_TRUE(drawable(c)) << "caption " << k + 1 << ": " << c;
        EXPECT_LE(caption_x[k] + text_width(c), 320) << "caption " << k + 1 << ": " << c;
    }
    // The x positions of each credit's name and role, one entry per credit; both must also end by
    // x = 320.
    const int32_t name_x[DEMO_CREDITS] = {10, 220, 10, 260, 10};
    const int32_t role_x[DEMO_CREDITS] = {10, 170, 10, 130, 10};
    const char *roles[DEMO_CREDITS] = {"Code & Design", "Graphics", "Music & Add. code",
                                       "3D & Design", "3D code"};
    for (int32_t k = 0; k < DEMO_CREDITS; k++) {
        const demo_credit &c = demo_credits[k];
        EXPECT_EQ(int32_t(std::strlen(c.name)), demo_credit_name_lengths[k]) << k;
        EXPECT_STREQ(c.role, roles[k]);
        EXPECT_TRUE(drawable(c.name) && drawable(c.role)) << k;
        EXPECT_LE(name_x[k] + text_width(c.name), 320) << c.name;
        EXPECT_LE(role_x[k] + text_width(c.role), 320) << c.role;
    }
}

}  // namespace

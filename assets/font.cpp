// font.cpp -- the caption font: DejaVu Sans Bold rasterised by FreeType into
// three rows of glyph cells, a light gradient fill over a dark outline and a
// soft drop shadow, so that captions read over dark and bright pictures alike.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/captions.h"
#include "assets/forge.h"

namespace {

constexpr int32_t SHEET_W = 638, SHEET_H = 122;
constexpr int32_t ROW_H = 40;           // one row of cells; the three rows start at row 1
constexpr int32_t PIXEL_SIZE = 24;      // em size; the widest texts keep 7 px to the screen edge
constexpr int32_t TRACKING = 1;         // added to every advance so neighbouring outlines breathe
constexpr int32_t SPACE_ADVANCE = 6;    // the text renderer's fixed step for a space
constexpr int32_t SCREEN_W = 320;
constexpr double OUTLINE_RADIUS = 1.0;  // pixels around the fill
constexpr int32_t SHADOW_DX = 1, SHADOW_DY = 2;
constexpr double SHADOW_OPACITY = 0.6;

// Fill at the top of the capitals, fill at the baseline, outline (0..1, RGB).
constexpr double FILL_TOP[3] = {1.0, 1.0, 1.0};
constexpr double FILL_BASE[3] = {1.0, 0.84, 0.52};
constexpr double OUTLINE_RGB[3] = {0.05, 0.04, 0.10};

// The glyph set, one string per sheet row, in ISO 8859-1.
const char *const sheet_rows[3] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC5\xC4\xD6",
    "abcdefghijklmnopqrstuvwxyz\xE5\xE4\xF6",
    "0123456789,.-!?#\"+*<>=&",
};

// Coverage 0..1 on a pixel grid; x to the right of the pen position, y down
// from the baseline: row -1 is the last row above the baseline.
struct coverage {
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<double> a;
    double at(int32_t x, int32_t y) const {
        x -= x0;
        y -= y0;
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0;
        return a[size_t(y) * w + x];
    }
};

struct glyph_art {
    uint8_t code = 0;
    int32_t advance = 0;  // whole pixels, tracking included
    coverage fill, outline;
};

// Renders an outline glyph (consumed) into a coverage grid.
bool render_coverage(FT_Glyph g, coverage *out) {
    if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_LIGHT, nullptr, 1) != 0) {
        FT_Done_Glyph(g);
        return false;
    }
    const FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(g);
    const FT_Bitmap &bm = bg->bitmap;
    bool ok = bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256;
    if (ok) {
        out->x0 = bg->left;
        out->y0 = -bg->top;
        out->w = int32_t(bm.width);
        out->h = int32_t(bm.rows);
        out->a.assign(size_t(out->w) * out->h, 0.0);
        for (int32_t y = 0; y < out->h; y++)
            for (int32_t x = 0; x < out->w; x++)
                out->a[size_t(y) * out->w + x] = bm.buffer[y * bm.pitch + x] / 255.0;
    }
    FT_Done_Glyph(g);
    return ok;
}

bool make_glyph(FT_Face face, FT_Stroker stroker, uint8_t code, glyph_art *out) {
    // Vertical-only hinting: crisp baselines and stems, shapes and advances as designed.
    if (FT_Load_Char(face, code, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    out->code = code;
    out->advance = int32_t(std::lround(face->glyph->linearHoriAdvance / 65536.0)) + TRACKING;
    FT_Glyph shape = nullptr, border = nullptr;
    if (FT_Get_Glyph(face->glyph, &shape) != 0) return false;
    if (FT_Glyph_Copy(shape, &border) != 0) {
        FT_Done_Glyph(shape);
        return false;
    }
    // The outer border of the stroke is the shape grown by the radius, holes shrunk.
    if (FT_Glyph_StrokeBorder(&border, stroker, 0, 1) != 0) {
        FT_Done_Glyph(shape);
        FT_Done_Glyph(border);
        return false;
    }
    bool ok = render_coverage(shape, &out->fill);
    return render_coverage(border, &out->outline) && ok;
}

// Sheet pixels of one glyph, composited back to front: shadow, outline, fill.
struct glyph_pixel {
    double a;       // opacity
    double rgb[3];  // premultiplied by a
};

glyph_pixel shade(const glyph_art &g, int32_t x, int32_t y, double cap_height) {
    static constexpr double k[3] = {0.25, 0.5, 0.25};  // the shadow's softening
    double s = 0.0;
    for (int32_t j = 0; j < 3; j++)
        for (int32_t i = 0; i < 3; i++)
            s += k[i] * k[j] * g.outline.at(x - SHADOW_DX + 1 - i, y - SHADOW_DY + 1 - j);
    s *= SHADOW_OPACITY;
    double o = g.outline.at(x, y), f = g.fill.at(x, y);
    // Row y covers heights -y-1 .. -y above the baseline; take its middle.
    double v = std::clamp((-y - 0.5) / cap_height, 0.0, 1.0);
    glyph_pixel p{s, {0.0, 0.0, 0.0}};  // the shadow is black
    for (int32_t c = 0; c < 3; c++) {
        p.rgb[c] = OUTLINE_RGB[c] * o + p.rgb[c] * (1 - o);
        double fill = FILL_BASE[c] + (FILL_TOP[c] - FILL_BASE[c]) * v;
        p.rgb[c] = fill * f + p.rgb[c] * (1 - f);
    }
    p.a = o + p.a * (1 - o);
    p.a = f + p.a * (1 - f);
    return p;
}

void put_le32(std::vector<uint8_t> *out, int32_t v) {
    for (int32_t i = 0; i < 4; i++) out->push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// The script's placements; a caption running past the right edge of the
// screen would be cut, so the generator refuses such a font.
struct placed_text {
    const char *text;
    int32_t x;
    bool flickers;  // letters drawn in either case
};

bool check_placements(const int32_t widths[256]) {
    static constexpr int32_t caption_x[DEMO_CAPTIONS] = {30, 30, 30,  60,  110, 100, 50,
                                                         70, 20, 85,  10,  20,  10,  40,
                                                         100, 195, 170, 65, 130, 100};
    static constexpr int32_t name_x[DEMO_CREDITS] = {10, 220, 10, 260, 10};
    static constexpr int32_t role_x[DEMO_CREDITS] = {10, 170, 10, 130, 10};
    std::vector<placed_text> all;
    for (int32_t k = 0; k < DEMO_CAPTIONS; k++)
        all.push_back({demo_captions[k], caption_x[k], k == DEMO_CAPTIONS - 1});
    for (int32_t k = 0; k < DEMO_CREDITS; k++) {
        all.push_back({demo_credits[k].name, name_x[k], false});
        all.push_back({demo_credits[k].role, role_x[k], false});
    }
    bool ok = true;
    for (const placed_text &p : all) {
        int32_t right = p.x;
        for (const char *s = p.text; *s; s++) {
            uint8_t ch = uint8_t(*s);
            if (ch == ' ') {
                right += SPACE_ADVANCE;
                continue;
            }
            int32_t w = widths[ch];
            if (p.flickers && ch >= 'a' && ch <= 'z') w = std::max(w, widths[ch - 32]);
            if (p.flickers && ch >= 'A' && ch <= 'Z') w = std::max(w, widths[ch + 32]);
            if (w < 0) {
                std::fprintf(stderr, "velmora7-forge: \"%s\" has a character outside the font\n",
                             p.text);
                ok = false;
            }
            right += w;
        }
        if (right > SCREEN_W) {
            std::fprintf(stderr, "velmora7-forge: \"%s\" at x %d ends at %d, past %d\n", p.text,
                         p.x, right, SCREEN_W);
            ok = false;
        }
    }
    return ok;
}

bool build(FT_Face face, FT_Stroker stroker, forge_font *font) {
    std::vector<glyph_art> rows[3];
    for (int32_t r = 0; r < 3; r++)
        for (const char *s = sheet_rows[r]; *s; s++) {
            glyph_art g;
            if (!make_glyph(face, stroker, uint8_t(*s), &g)) {
                std::fprintf(stderr, "velmora7-forge: no glyph for character 0x%02X\n",
                             unsigned(uint8_t(*s)));
                return false;
            }
            rows[r].push_back(std::move(g));
        }
    if (FT_Load_Char(face, 'H', FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return false;
    const double cap_height = face->glyph->metrics.horiBearingY / 64.0;

    // One baseline for all rows, so that every cell has the same height above
    // and below it: the tallest accent and the deepest descender with its
    // shadow both fit, centred in the row.
    int32_t above = 0, below = 0;  // rows above the baseline, rows from the baseline down
    for (const auto &row : rows)
        for (const glyph_art &g : row) {
            above = std::max(above, -g.outline.y0);
            below = std::max(below, g.outline.y0 + g.outline.h + SHADOW_DY + 1);
        }
    if (above + below > ROW_H) {
        std::fprintf(stderr, "velmora7-forge: glyphs %d px high do not fit a %d px row\n",
                     above + below, ROW_H);
        return false;
    }
    const int32_t above_pad = above + (ROW_H - above - below) / 2;

    font->sheet.assign(size_t(SHEET_W) * SHEET_H * 4, 0);
    for (size_t i = 3; i < font->sheet.size(); i += 4) font->sheet[i] = 255;
    font->glyphs.clear();
    int32_t widths[256];
    std::fill(widths, widths + 256, -1);

    for (int32_t r = 0; r < 3; r++) {
        const int32_t top = 1 + r * ROW_H, bottom = top + ROW_H - 1;
        const int32_t baseline = top + above_pad - 1;  // the row that rests on the baseline
        // A cell spans the advance, widened where ink or outline reaches past it.
        struct span {
            int32_t left, width;
        };
        std::vector<span> cells;
        int32_t total = 0;
        for (const glyph_art &g : rows[r]) {
            int32_t l = std::min(0, g.outline.x0);
            int32_t rgt = std::max(g.advance, g.outline.x0 + g.outline.w);
            cells.push_back({l, rgt - l});
            total += rgt - l;
        }
        const int32_t n = int32_t(cells.size());
        const int32_t gap = total + (n + 1) <= SHEET_W ? 1 : 0;  // keeps the preview legible
        if (total + (n + 1) * gap > SHEET_W) {
            std::fprintf(stderr, "velmora7-forge: sheet row %d is %d px wide\n", r + 1, total);
            return false;
        }
        int32_t x = gap;
        for (int32_t i = 0; i < n; i++) {
            const glyph_art &g = rows[r][size_t(i)];
            const int32_t pen = x - cells[size_t(i)].left, right = x + cells[size_t(i)].width - 1;
            for (int32_t sy = top; sy <= bottom; sy++)
                for (int32_t sx = x; sx <= right; sx++) {
                    glyph_pixel p = shade(g, sx - pen, sy - baseline - 1, cap_height);
                    int32_t opacity = int32_t(std::lround(std::clamp(p.a, 0.0, 1.0) * 255));
                    if (opacity == 0) continue;  // stays fully transparent and black
                    uint8_t *d = &font->sheet[(size_t(sy) * SHEET_W + sx) * 4];
                    for (int32_t c = 0; c < 3; c++) {
                        double straight = std::clamp(p.rgb[c] / p.a, 0.0, 1.0);
                        d[2 - c] = uint8_t(std::lround(straight * 255));
                    }
                    d[3] = uint8_t(255 - opacity);
                }
            put_le32(&font->glyphs, g.code);
            put_le32(&font->glyphs, x);
            put_le32(&font->glyphs, right);
            put_le32(&font->glyphs, top);
            put_le32(&font->glyphs, bottom);
            put_le32(&font->glyphs, baseline);
            widths[g.code] = cells[size_t(i)].width;
            x = right + 1 + gap;
        }
    }
    for (int32_t i = 0; i < 6; i++) put_le32(&font->glyphs, 0);
    return check_placements(widths);
}

}  // namespace

forge_font forge_make_font(void) {
    forge_font font;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    const std::string path = std::string(VELMORA_FONT_DIR) + "/DejaVuSans-Bold.ttf";
    bool ok = FT_Init_FreeType(&lib) == 0;
    if (ok && FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "velmora7-forge: cannot open %s\n", path.c_str());
        ok = false;
    }
    ok = ok && FT_Set_Pixel_Sizes(face, 0, PIXEL_SIZE) == 0 && FT_Stroker_New(lib, &stroker) == 0;
    if (ok) {
        FT_Stroker_Set(stroker, FT_Fixed(OUTLINE_RADIUS * 64), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        ok = build(face, stroker, &font);
    }
    if (stroker) FT_Stroker_Done(stroker);
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
    if (!ok) return forge_font{};  // the caller reports the missing font
    return font;
}

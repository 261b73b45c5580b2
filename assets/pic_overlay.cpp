// pic_overlay.cpp -- the title overlay: chrome tube letters "VELMORA 7" with
// a deep extrusion, a thin ring round them, neon glow, a lens streak and a
// few sparkles, all on black. The picture is added onto others, so black is
// exact black wherever nothing shines.
#include <cmath>
#include <vector>

#include "assets/pic_kit.h"

using namespace pic;

namespace {

struct seg {
    double ax, ay, bx, by;
    int32_t letter;
};

// Letter skeletons in a box one unit high (y up), as polylines.
struct glyph_def {
    char ch;
    double width;
    std::vector<std::vector<double>> lines;  // x0 y0 x1 y1 ... per polyline
};

std::vector<double> arc(double cx, double cy, double r, double a0, double a1, int32_t n) {
    std::vector<double> pts;
    for (int32_t i = 0; i <= n; i++) {
        double a = (a0 + (a1 - a0) * i / n) * PI / 180;
        pts.push_back(cx + r * std::cos(a));
        pts.push_back(cy + r * std::sin(a));
    }
    return pts;
}

std::vector<double> join(std::vector<double> a, const std::vector<double> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<glyph_def> make_glyphs() {
    std::vector<glyph_def> g;
    g.push_back({'V', 0.72, {{0, 1, 0.36, 0, 0.72, 1}}});
    g.push_back({'E', 0.6, {{0.6, 1, 0, 1, 0, 0, 0.6, 0}, {0, 0.52, 0.46, 0.52}}});
    g.push_back({'L', 0.56, {{0, 1, 0, 0, 0.56, 0}}});
    g.push_back({'M', 0.86, {{0, 0, 0, 1, 0.43, 0.38, 0.86, 1, 0.86, 0}}});
    // The O: a stadium, straight flanks and round ends.
    g.push_back({'O',
                 0.72,
                 {join(join(arc(0.36, 0.64, 0.36, 0, 180, 10), {0, 0.36}),
                       join(arc(0.36, 0.36, 0.36, 180, 360, 10), {0.72, 0.64}))}});
    g.push_back({'R',
                 0.66,
                 {{0, 0, 0, 1, 0.4, 1},
                  join(arc(0.4, 0.745, 0.255, 90, -90, 10), {0, 0.49}),
                  {0.3, 0.49, 0.66, 0}}});
    g.push_back({'A', 0.74, {{0, 0, 0.37, 1, 0.74, 0}, {0.16, 0.38, 0.58, 0.38}}});
    g.push_back({' ', 0.3, {}});
    g.push_back({'7', 0.66, {{0, 1, 0.66, 1, 0.22, 0}}});
    return g;
}

struct letter_box {
    double x0, y0, x1, y1;
    size_t first, last;  // its segments
};

struct overlay_scene {
    std::vector<seg> segs;
    std::vector<letter_box> boxes;
    double radius;                  // tube radius, pixels
    double ext_x, ext_y;            // extrusion direction per pixel of depth
    double depth;                   // extrusion depth, pixels
    double minx, miny, maxx, maxy;  // bounds of the skeleton
    // The ring: centre, radii, tilt.
    double rcx, rcy, ra, rb, rtilt;
    int32_t accent = -1;  // the letter in rose gold (the 7)
    // Pixels of this picture per pixel of the 320x240 title: every glow,
    // streak and search range is measured in the title's pixels.
    double scale = 1;
};

// Distance to the nearest skeleton and the unit vector from it to p.
double skeleton(const overlay_scene &s, double x, double y, double *dx, double *dy,
                int32_t *letter) {
    double best = 1e30;
    *dx = 0;
    *dy = -1;
    *letter = -1;
    const double reach = 40 * s.scale;
    if (x < s.minx - reach || x > s.maxx + reach || y < s.miny - reach || y > s.maxy + reach)
        return best;
    for (const letter_box &b : s.boxes) {
        double bx = std::max(std::max(b.x0 - x, x - b.x1), 0.0);
        double by = std::max(std::max(b.y0 - y, y - b.y1), 0.0);
        if (bx * bx + by * by >= best) continue;  // nothing of this letter is nearer
        for (size_t i = b.first; i < b.last; i++) {
            const seg &g = s.segs[i];
            double px = x - g.ax, py = y - g.ay, vx = g.bx - g.ax, vy = g.by - g.ay;
            double h = clamp((px * vx + py * vy) / (vx * vx + vy * vy), 0.0, 1.0);
            double qx = px - vx * h, qy = py - vy * h;
            double d2 = qx * qx + qy * qy;
            if (d2 < best) {
                best = d2;
                *dx = qx;
                *dy = qy;
                *letter = g.letter;
            }
        }
    }
    double d = std::sqrt(best);
    if (d > 1e-9) {
        *dx /= d;
        *dy /= d;
    }
    return d;
}

// The chrome environment: a pale sky over a sharp horizon and a warm ground.
vec3 chrome_env(double rx, double ry, double rz) {
    double up = -ry;  // screen y points down
    vec3 c;
    if (up > 0) {
        c = mix(vec3(0.9, 0.95, 1.1), vec3(0.08, 0.16, 0.55), std::pow(up, 0.6));
    } else {
        double dn = -up;
        c = mix(vec3(1.3, 0.6, 0.25), vec3(0.12, 0.03, 0.10), std::pow(dn, 0.45));
    }
    // A bright window light up and to the left.
    double l = rx * -0.45 + ry * -0.55 + rz * 0.7;
    c += vec3(3.0, 2.8, 2.6) * std::pow(std::max(l, 0.0), 60);
    return c;
}

vec3 letter_face(const overlay_scene &s, double y, double d, double gx, double gy, int32_t letter) {
    double k = clamp(d / s.radius, 0.0, 0.999);
    double nx = gx * k, ny = gy * k, nz = std::sqrt(1 - k * k);
    // Reflect the view ray (0, 0, -1) about the tube normal; the letters lean
    // back a little from top to bottom, which sweeps the horizon through them.
    double lean = clamp((y - (s.miny + s.maxy) * 0.5) / (s.maxy - s.miny), -0.5, 0.5) * 1.3;
    vec3 r = normalize(vec3(2 * nz * nx, 2 * nz * ny * 0.7 + lean, -1 + 2 * nz * nz));
    vec3 c = chrome_env(r.x, r.y, r.z);
    if (letter == s.accent) c = c * vec3(1.25, 0.55, 1.05);
    return c * 0.95;
}

// Smooth falloff that reaches exactly zero at range.
double falloff(double d, double range) {
    if (d >= range) return 0;
    double t = 1 - d / range;
    return t * t * t;
}

vec3 overlay_shade(const void *scene, double x, double y) {
    const overlay_scene &s = *static_cast<const overlay_scene *>(scene);
    double gx, gy;
    int32_t letter;
    double d = skeleton(s, x, y, &gx, &gy, &letter);

    // The ring, split into its far half (behind the letters) and near half.
    double cx = x - s.rcx, cy = y - s.rcy;
    double ct = std::cos(s.rtilt), st = std::sin(s.rtilt);
    double qx = cx * ct + cy * st, qy = -cx * st + cy * ct;
    double f = (qx * qx) / (s.ra * s.ra) + (qy * qy) / (s.rb * s.rb) - 1;
    double fx = 2 * qx / (s.ra * s.ra), fy = 2 * qy / (s.rb * s.rb);
    double rd = std::fabs(f) / std::max(std::sqrt(fx * fx + fy * fy), 1e-9);
    // Brightest on the near side, towards the viewer's right.
    double ang = std::atan2(qy / s.rb, qx / s.ra);
    double ring_i = 0.35 + 0.65 * std::pow(0.5 + 0.5 * std::sin(ang + 0.4), 2);
    const double k = s.scale;
    vec3 ring = vec3(1.0, 0.75, 1.3) * (ring_i * (1.6 * falloff(rd, 1.3 * k) + 0.25 * falloff(rd, 6 * k)));
    bool ring_front = qy > 0;

    vec3 col;
    bool covered = false;
    if (d < s.radius) {
        col = letter_face(s, y, d, gx, gy, letter);
        covered = true;
    } else if (d < s.radius + s.depth * 2.2) {
        // Extrusion: the nearest depth at which the shifted outline covers p,
        // found in steps of a title pixel and then narrowed down by halving.
        double lo = 0, hi = -1;
        for (double e = k; e <= s.depth; e += k) {
            double ex, ey;
            int32_t el;
            if (skeleton(s, x - s.ext_x * e, y - s.ext_y * e, &ex, &ey, &el) < s.radius) {
                hi = e;
                break;
            }
            lo = e;
        }
        if (hi > 0) {
            for (int32_t i = 0; i < 4; i++) {
                double m = 0.5 * (lo + hi), ex, ey;
                int32_t el;
                if (skeleton(s, x - s.ext_x * m, y - s.ext_y * m, &ex, &ey, &el) < s.radius)
                    hi = m;
                else
                    lo = m;
            }
            double ex, ey;
            int32_t el;
            skeleton(s, x - s.ext_x * hi, y - s.ext_y * hi, &ex, &ey, &el);
            double side = hi / s.depth;
            double shade = 0.5 + 0.5 * (ex * -0.3 + ey * 0.95);  // lit from below
            vec3 base = el == s.accent ? vec3(0.35, 0.05, 0.18) : vec3(0.10, 0.04, 0.30);
            col = base * ((1.3 - side) * (0.4 + 0.9 * shade));
            col += vec3(0.5, 0.3, 1.0) * falloff(s.depth - hi, 1.5 * k) * 0.6;  // back rim
            covered = true;
        }
    }
    if (!covered) {
        // Neon glow round the letters: cyan, warming to magenta on the 7.
        double g = d - s.radius;
        vec3 gc = letter == s.accent ? vec3(1.0, 0.25, 0.7) : vec3(0.25, 0.6, 1.0);
        col += gc * (0.35 * falloff(g, 14 * k) + 0.5 * falloff(g, 3 * k));
        col += ring;
    } else if (ring_front) {
        col += ring;
    }

    // A lens streak and sparkles where light catches the letters.
    struct spark {
        double x, y, power, len;
    };
    const spark sparks[] = {{s.minx + 2 * k, s.miny + 1 * k, 2.2, 26 * k},
                            {s.maxx - 2 * k, s.miny, 3.0, 40 * k},
                            {s.rcx + s.ra * 0.62, s.rcy + s.rb * 0.8, 1.6, 22 * k},
                            // by the M's foot, where there is an M
                            {s.boxes.size() > 3 ? s.boxes[3].x1 + 3 * k : -1e9, s.maxy, 1.2, 16 * k}};
    for (const spark &p : sparks) {
        double ax = std::fabs(x - p.x), ay = std::fabs(y - p.y);
        double core = p.power * falloff(std::sqrt(ax * ax + ay * ay), 4.5 * k);
        double cross = p.power * 0.5 *
                       (falloff(ay, 0.9 * k) * falloff(ax, p.len) +
                        falloff(ax, 0.9 * k) * falloff(ay, p.len * 0.6));
        col += vec3(1.0, 0.95, 1.0) * (core * core + cross);
    }
    // The long anamorphic streak through the brightest sparkle.
    {
        double ay = std::fabs(y - s.miny);
        double ax = std::fabs(x - (s.maxx - 2 * k));
        col += vec3(0.35, 0.55, 1.2) * (0.9 * falloff(ay, 1.4 * k) * falloff(ax, 150 * k));
    }
    return col;
}

// The letters of title, size pixels high, their extruded feet on the line
// base and the block centred on x = centre; then their bounds.
void lay_out(overlay_scene &s, const char *title, double size, double gap, double centre,
             double base) {
    std::vector<glyph_def> glyphs = make_glyphs();
    double total = 0;
    int32_t count = 0;
    for (const char *c = title; *c; c++) {
        for (const glyph_def &g : glyphs)
            if (g.ch == *c) total += g.width;
        count++;
    }
    total += gap * (count - 1);
    double left = centre - total * size * 0.5 - s.ext_x * s.depth * 0.5;
    double pen = 0;
    int32_t index = 0;
    for (const char *c = title; *c; c++, index++) {
        for (const glyph_def &g : glyphs) {
            if (g.ch != *c) continue;
            if (*c == '7') s.accent = index;
            letter_box box{left + pen * size,
                           base - size,
                           left + (pen + g.width) * size,
                           base,
                           s.segs.size(),
                           0};
            for (const std::vector<double> &line : g.lines)
                for (size_t i = 0; i + 3 < line.size(); i += 2) {
                    seg sg;
                    sg.ax = left + (pen + line[i]) * size;
                    sg.ay = base - line[i + 1] * size;
                    sg.bx = left + (pen + line[i + 2]) * size;
                    sg.by = base - line[i + 3] * size;
                    sg.letter = index;
                    s.segs.push_back(sg);
                }
            pen += g.width + gap;
            box.last = s.segs.size();
            if (box.last > box.first) s.boxes.push_back(box);
        }
    }
    s.minx = s.miny = 1e30;
    s.maxx = s.maxy = -1e30;
    for (const seg &g : s.segs) {
        s.minx = std::min(s.minx, std::min(g.ax, g.bx));
        s.maxx = std::max(s.maxx, std::max(g.ax, g.bx));
        s.miny = std::min(s.miny, std::min(g.ay, g.by));
        s.maxy = std::max(s.maxy, std::max(g.ay, g.by));
    }
}

// The icon's sky: deep violet fading to near black at the bottom, with the
// production's stars, seen through a narrow lens.
vec3 icon_sky(double u, double v) {
    vec3 c = mix(vec3(0.10, 0.035, 0.20), vec3(0.012, 0.008, 0.03), clamp(v, 0.0, 1.0));
    vec3 rd = normalize(vec3((u - 0.5) * 0.9, (0.5 - v) * 0.9, 1.0));
    return c + starfield(rd, 0.006, 0.09, 0x1C0Bu);
}

struct icon_scene {
    overlay_scene title;
    double size;  // pixels across
};

vec3 icon_shade(const void *scene, double x, double y) {
    const icon_scene &s = *static_cast<const icon_scene *>(scene);
    return icon_sky(x / s.size, y / s.size) + overlay_shade(&s.title, x, y);
}

}  // namespace

forge_image forge_pic_overlay(void) {
    overlay_scene s;
    const double size = 34, base = 136;
    s.radius = 3.3;
    s.ext_x = 0.55;
    s.ext_y = 0.85;
    s.depth = 9;
    lay_out(s, "VELMORA 7", size, 0.26, 160, base);
    s.rcx = 160;
    s.rcy = base - size * 0.45;
    s.ra = 152;
    s.rb = 34;
    s.rtilt = -0.09;

    sampling sm;
    sm.base = 2;
    sm.extra = 3;
    sm.threshold = 0.02;
    sm.seed = 31;
    hdr_image img = render(320, 240, overlay_shade, &s, sm);
    bloom(img, 0.9, 3, 0.25);
    for (vec3 &c : img.px) {
        c = filmic(c * 1.1);
        // Whatever is too faint to see is made truly black: it is added.
        if (c.x < 0.004 && c.y < 0.004 && c.z < 0.004) c = vec3();
    }
    return quantize(img, 0x0BE7u);
}

forge_image forge_icon(int32_t px) {
    // The title's 7 alone, as tall as 58% of the icon, rendered at the icon's
    // own size rather than scaled, so that every size is sharp.
    icon_scene s;
    s.size = px;
    const double height = 0.58 * px, k = height / 34;
    overlay_scene &t = s.title;
    t.scale = k;
    t.radius = 2.8 * k;
    t.ext_x = 0.55;
    t.ext_y = 0.85;
    t.depth = 9 * k;
    lay_out(t, "7", height, 0.26, 0.5 * px, 0.5 * px + 0.5 * height - 0.5 * t.ext_y * t.depth);
    // The ring round it, as round the title, wide enough to be seen.
    t.rcx = 0.5 * px;
    t.rcy = t.maxy - height * 0.45;
    t.ra = 0.44 * px;
    t.rb = 0.13 * px;
    t.rtilt = -0.3;

    sampling sm;
    sm.base = 2;
    sm.extra = 3;
    sm.threshold = 0.02;
    sm.seed = 0x1C0Bu + uint32_t(px);
    hdr_image img = render(px, px, icon_shade, &s, sm);
    bloom(img, 0.9, 3 * k, 0.25);
    for (vec3 &c : img.px) c = filmic(c * 1.1);
    return quantize(img, 0x1C0Bu);
}

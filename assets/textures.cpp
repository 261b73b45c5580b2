// textures.cpp -- the three zoom textures, the two card textures and the flare
// sprite.
//
// The zoom textures tile in both directions (the zoom wraps its coordinates),
// so every pattern in them repeats after 256 texels: noise and cells take a
// period that divides the texture, and distances are measured the short way
// round the torus. Their mean brightness is matched, which keeps the
// cross-fade between two of them from pumping.
//
// The cards turn, and are seen from both sides: their designs are built from
// |x| about the vertical axis, so a mirrored card is the same card.
#include <algorithm>
#include <vector>

#include "assets/art.h"
#include "assets/forge.h"
#include "assets/paint.h"

namespace {

using art::clamp;
using art::mix;
using art::smoothstep;
using art::vec3;

constexpr int32_t tex_size = 256;
constexpr double two_pi = 6.283185307179586;

// Scale a linear-light image so that its mean sRGB luma is `target` (0..255).
void match_brightness(std::vector<vec3> &lin, double target) {
    auto mean_luma = [&](double gain) {
        double sum = 0;
        for (const vec3 &c : lin) {
            uint32_t p = art::to_pixel(art::tonemap(c * gain));
            sum += 0.2126 * (p >> 16 & 255) + 0.7152 * (p >> 8 & 255) + 0.0722 * (p & 255);
        }
        return sum / double(lin.size());
    };
    double lo = 0.25, hi = 4.0;
    for (int32_t i = 0; i < 14; i++) {
        double mid = std::sqrt(lo * hi);
        (mean_luma(mid) < target ? lo : hi) = mid;
    }
    double gain = std::sqrt(lo * hi);
    for (vec3 &c : lin) c = c * gain;
}

forge_image to_image(const std::vector<vec3> &lin) {
    forge_image img(tex_size, tex_size);
    for (size_t i = 0; i < lin.size(); i++) img.px[i] = art::to_pixel(art::tonemap(lin[i]));
    return img;
}

// The mean brightness all three zoom textures share.
constexpr double zoom_mean_luma = 92.0;

// ----------------------------------------------------------------------------
// Zoom texture 1: a mosaic of cut crystals. Each cell of a periodic Voronoi
// pattern is a low pyramid of facets around its seed, lit from one side and
// glowing from within; the seams between the crystals burn bright.

vec3 crystal_sample(double x, double y) {
    constexpr int32_t period = 7;
    double px = x * period / tex_size, py = y * period / tex_size;
    paint::cell_hit h = paint::cells(px, py, 4242u, period, period, 0.85);
    uint32_t id = art::hash(h.cx, h.cy, 4243u);
    static const vec3 jewels[] = {
        vec3(0.42, 0.10, 0.90), vec3(0.10, 0.28, 1.00), vec3(0.04, 0.70, 0.80),
        vec3(0.85, 0.10, 0.60), vec3(0.25, 0.15, 0.95), vec3(0.05, 0.45, 0.95),
        vec3(1.00, 0.55, 0.12),
    };
    vec3 base = jewels[id % 7];
    if (id % 7 == 6 && (id >> 8) % 3) base = jewels[(id >> 12) % 6];  // gold stays rare

    // Facets: the direction from the seed picks one of n planes.
    double vx = -h.dx, vy = -h.dy;  // from the seed to the sample
    int32_t n = 5 + int32_t((id >> 4) % 3);
    double rot = art::hash01(art::hash(id)) * two_pi;
    double ang = std::atan2(vy, vx) + rot;
    double facet = std::floor(ang / (two_pi / n) + 0.5);
    double fa = facet * (two_pi / n) - rot;
    vec3 normal = art::normalize(vec3(std::cos(fa) * 0.55, std::sin(fa) * 0.55, 1.0));
    vec3 light = art::normalize(vec3(-0.55, -0.65, 0.6));
    double diffuse = clamp(art::dot(normal, light), 0.0, 1.0);
    double shine = std::pow(
        clamp(art::dot(art::reflect(light * -1.0, normal), vec3(0, 0, 1)), 0.0, 1.0), 12.0);

    double core = std::exp(-h.f1 * 3.2);
    vec3 c = base * (0.05 + 0.55 * diffuse * diffuse + 0.45 * core) +
             vec3(0.9, 0.95, 1.0) * (shine * 0.5);
    // Facet ridges: a faint line where two planes meet.
    double edge_ang =
        std::fabs(ang / (two_pi / n) + 0.5 - std::floor(ang / (two_pi / n) + 0.5) - 0.5);
    double ridge = std::exp(-edge_ang * h.f1 * 40.0) * smoothstep(0.05, 0.25, h.f1);
    c += base * (ridge * 0.35);

    // Seams between crystals: a hot line with a soft halo.
    double seam = h.f2 - h.f1;
    c = c * smoothstep(0.0, 0.08, seam);
    c += vec3(0.55, 0.85, 1.0) * (std::exp(-seam * 60.0) * 1.6 + std::exp(-seam * 14.0) * 0.25);
    return c;
}

std::vector<vec3> zoom_crystals() {
    std::vector<vec3> out(size_t(tex_size) * tex_size);
    for (int32_t y = 0; y < tex_size; y++)
        for (int32_t x = 0; x < tex_size; x++) {
            vec3 sum;
            for (int32_t j = 0; j < 3; j++)
                for (int32_t i = 0; i < 3; i++)
                    sum += crystal_sample(x + (i + 0.5) / 3, y + (j + 0.5) / 3);
            out[size_t(y) * tex_size + x] = sum / 9.0;
        }
    return out;
}

// ----------------------------------------------------------------------------
// Zoom texture 2: swirling marble. Periodic noise warped by itself twice; the
// warps are periodic too, so the swirls tile. Lit from its own slope like a
// polished, veined stone.

struct marble_value {
    double f, qx, qy, rx;
};
marble_value marble_field(double x, double y) {
    constexpr int32_t period = 4;
    double px = x * period / tex_size, py = y * period / tex_size;
    // Few octaves in the warps: each warp multiplies the detail of the next.
    auto fb = [](double a, double b, int32_t oct, uint32_t seed) {
        return paint::fbm(a, b, oct, seed, period, period, 0.45);
    };
    double qx = fb(px, py, 3, 601u), qy = fb(px + 5.2, py + 1.3, 3, 602u);
    double rx = fb(px + 1.6 * qx + 1.7, py + 1.6 * qy + 9.2, 3, 603u);
    double ry = fb(px + 1.6 * qx + 8.3, py + 1.6 * qy + 2.8, 3, 604u);
    double f = fb(px + 1.8 * rx, py + 1.8 * ry, 3, 605u);
    return {f, qx, qy, rx};
}

std::vector<vec3> zoom_marble() {
    std::vector<marble_value> field(size_t(tex_size) * tex_size);
    for (int32_t y = 0; y < tex_size; y++)
        for (int32_t x = 0; x < tex_size; x++)
            field[size_t(y) * tex_size + x] = marble_field(x + 0.5, y + 0.5);
    std::vector<vec3> out(field.size());
    static const vec3 body[] = {
        paint::srgb(0x070A2Eu),
        paint::srgb(0x10306Eu),
        paint::srgb(0x147C94u),
        paint::srgb(0x7FD8D0u),
    };
    const vec3 wine = paint::srgb(0x6A1850u), gold = paint::srgb(0xF2B24Au),
               cream = paint::srgb(0xFFF4DCu);
    const vec3 light = art::normalize(vec3(-0.5, -0.6, 0.8));
    for (int32_t y = 0; y < tex_size; y++)
        for (int32_t x = 0; x < tex_size; x++) {
            const marble_value &m = field[size_t(y) * tex_size + x];
            const marble_value &mx = field[size_t(y) * tex_size + ((x + 1) & 255)];
            const marble_value &my = field[size_t((y + 1) & 255) * tex_size + x];
            vec3 c = paint::ramp(body, smoothstep(-0.45, 0.4, m.f));
            c = mix(c, wine, smoothstep(0.15, 0.55, std::sqrt(m.qx * m.qx + m.qy * m.qy)) * 0.8);
            c = mix(c, gold, smoothstep(0.05, 0.4, m.rx) * 0.85);
            // A thin bright vein where the field crosses one level.
            c = mix(c, cream, std::exp(-std::fabs(m.f - 0.12) * 30.0) * 0.6);
            // Polish: light from the slope of the field.
            vec3 nrm = art::normalize(vec3((m.f - mx.f) * 7.0, (m.f - my.f) * 7.0, 1.0));
            double diffuse = clamp(art::dot(nrm, light), 0.0, 1.0);
            double shine = std::pow(
                clamp(art::dot(art::reflect(light * -1.0, nrm), vec3(0, 0, 1)), 0.0, 1.0), 30.0);
            out[size_t(y) * tex_size + x] =
                c * (0.4 + 0.75 * diffuse) + vec3(1.0, 0.95, 0.9) * (shine * 0.35);
        }
    return out;
}

// ----------------------------------------------------------------------------
// Zoom texture 3: a glowing circuit. Traces walk a 32x32 grid of 8-texel steps
// in straight and diagonal runs, wrapping round the edges; they end in pads,
// start at the pins of a few chips, and glow over a dark woven board.

constexpr int32_t grid_n = 32, grid_step = tex_size / grid_n;

struct trace_seg {
    double ax, ay, bx, by;  // texel positions; b may lie outside the texture (wraps)
    int32_t net;
};
struct pad {
    double x, y;
    int32_t net;
};
struct chip {
    double x0, y0, x1, y1;  // texel rectangle inside the texture
};
struct board {
    std::vector<trace_seg> segs;
    std::vector<pad> pads;
    std::vector<chip> chips;
    std::vector<int32_t> bins[grid_n][grid_n];      // segments near each grid cell
    std::vector<int32_t> pad_bins[grid_n][grid_n];  // pads near each grid cell
};

// Wrapped difference on the torus of the texture.
double torus_d(double d) {
    d = std::fmod(d, double(tex_size));
    if (d < -tex_size / 2.0) d += tex_size;
    if (d > tex_size / 2.0) d -= tex_size;
    return d;
}

board make_board() {
    board b;
    std::vector<uint8_t> used(grid_n * grid_n, 0);
    auto cell = [&](int32_t gx, int32_t gy) -> uint8_t & {
        return used[size_t(paint::wrap(gy, grid_n) * grid_n + paint::wrap(gx, grid_n))];
    };
    art::rng r(9001u);
    // Chips first: they claim their grid nodes.
    const int32_t chip_at[3][4] = {{3, 4, 6, 4}, {18, 15, 4, 5}, {22, 3, 5, 3}};  // gx, gy, w, h
    std::vector<std::pair<int32_t, int32_t>> pins;
    for (const auto &ch : chip_at) {
        for (int32_t j = -1; j <= ch[3]; j++)
            for (int32_t i = -1; i <= ch[2]; i++) cell(ch[0] + i, ch[1] + j) = 1;
        b.chips.push_back({ch[0] * grid_step + 2.0, ch[1] * grid_step + 2.0,
                           (ch[0] + ch[2]) * grid_step - 2.0, (ch[1] + ch[3]) * grid_step - 2.0});
        for (int32_t i = 0; i < ch[2]; i++) {
            pins.push_back({ch[0] + i, ch[1] - 2});
            pins.push_back({ch[0] + i, ch[1] + ch[3] + 1});
        }
        for (int32_t j = 0; j < ch[3]; j++) {
            pins.push_back({ch[0] - 2, ch[1] + j});
            pins.push_back({ch[0] + ch[2] + 1, ch[1] + j});
        }
    }
    static const int32_t dirs[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                       {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    auto walk = [&](int32_t gx, int32_t gy, int32_t dir, int32_t len, int32_t net) {
        if (cell(gx, gy)) return;
        cell(gx, gy) = 1;
        b.pads.push_back({gx * grid_step + grid_step / 2.0, gy * grid_step + grid_step / 2.0, net});
        double sx = gx * grid_step + grid_step / 2.0, sy = gy * grid_step + grid_step / 2.0;
        for (int32_t step = 0; step < len; step++) {
            // Mostly straight on, sometimes a 45 degree bend; never into used ground.
            int32_t tries[3] = {dir, (dir + 1) & 7, (dir + 7) & 7};
            if (r.uniform() < 0.25) std::swap(tries[0], tries[r.uniform() < 0.5 ? 1 : 2]);
            bool moved = false;
            for (int32_t d : tries) {
                int32_t nx = gx + dirs[d][0], ny = gy + dirs[d][1];
                if (cell(nx, ny)) continue;
                // A diagonal step must not cross another diagonal.
                if (dirs[d][0] && dirs[d][1] && cell(gx + dirs[d][0], gy) &&
                    cell(gx, gy + dirs[d][1]))
                    continue;
                cell(nx, ny) = 1;
                double ex = sx + dirs[d][0] * grid_step, ey = sy + dirs[d][1] * grid_step;
                b.segs.push_back({sx, sy, ex, ey, net});
                sx = ex;
                sy = ey;
                gx = nx;
                gy = ny;
                dir = d;
                moved = true;
                break;
            }
            if (!moved) break;
        }
        b.pads.push_back({sx, sy, net});
    };
    for (size_t i = 0; i < pins.size(); i++) {
        if (r.uniform() < 0.35) continue;
        int32_t gx = pins[i].first, gy = pins[i].second;
        // Head away from the chip the pin belongs to.
        int32_t dir = 0;
        for (const auto &ch : chip_at) {
            if (gy == ch[1] - 2 && gx >= ch[0] && gx < ch[0] + ch[2]) dir = 6;
            if (gy == ch[1] + ch[3] + 1 && gx >= ch[0] && gx < ch[0] + ch[2]) dir = 2;
            if (gx == ch[0] - 2 && gy >= ch[1] && gy < ch[1] + ch[3]) dir = 4;
            if (gx == ch[0] + ch[2] + 1 && gy >= ch[1] && gy < ch[1] + ch[3]) dir = 0;
        }
        walk(gx, gy, dir, 3 + int32_t(r.next() % 12), int32_t(r.next() % 3));
    }
    for (int32_t k = 0; k < 90; k++)
        walk(int32_t(r.next() % grid_n), int32_t(r.next() % grid_n), int32_t(r.next() % 8),
             2 + int32_t(r.next() % 14), int32_t(r.next() % 3));
    // Bin the segments by the grid cells their neighbourhood touches.
    for (size_t i = 0; i < b.segs.size(); i++) {
        const trace_seg &s = b.segs[i];
        double mx = (s.ax + s.bx) / 2, my = (s.ay + s.by) / 2;
        int32_t cx = int32_t(std::floor(mx / grid_step)), cy = int32_t(std::floor(my / grid_step));
        for (int32_t j = -2; j <= 2; j++)
            for (int32_t k = -2; k <= 2; k++)
                b.bins[paint::wrap(cy + j, grid_n)][paint::wrap(cx + k, grid_n)].push_back(
                    int32_t(i));
    }
    for (size_t i = 0; i < b.pads.size(); i++) {
        int32_t cx = int32_t(std::floor(b.pads[i].x / grid_step)),
                cy = int32_t(std::floor(b.pads[i].y / grid_step));
        for (int32_t j = -1; j <= 1; j++)
            for (int32_t k = -1; k <= 1; k++)
                b.pad_bins[paint::wrap(cy + j, grid_n)][paint::wrap(cx + k, grid_n)].push_back(
                    int32_t(i));
    }
    return b;
}

double seg_dist(double px, double py, const trace_seg &s) {
    // Work relative to the segment start, on the torus.
    double ox = torus_d(px - s.ax), oy = torus_d(py - s.ay);
    double vx = s.bx - s.ax, vy = s.by - s.ay;
    double t = clamp((ox * vx + oy * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    double dx = ox - vx * t, dy = oy - vy * t;
    return std::sqrt(dx * dx + dy * dy);
}

vec3 circuit_sample(const board &b, double x, double y) {
    static const vec3 glows[3] = {vec3(0.10, 0.95, 0.85), vec3(0.55, 1.0, 0.15),
                                  vec3(1.0, 0.55, 0.10)};
    // Woven board: a fine cross weave under a faint grid.
    double weave = 0.5 + 0.25 * std::sin(x * 1.5708) * std::sin(y * 1.5708) +
                   0.25 * paint::noise(x / 16.0, y / 16.0, 77u, 16, 16);
    vec3 c = vec3(0.008, 0.030, 0.030) * (0.7 + 0.6 * weave);
    double gxl = std::fabs(std::fmod(x, double(grid_step)) - grid_step / 2.0);
    double gyl = std::fabs(std::fmod(y, double(grid_step)) - grid_step / 2.0);
    c += vec3(0.0, 0.02, 0.02) * (std::exp(-gxl * 3) + std::exp(-gyl * 3));

    int32_t cx = paint::wrap(int32_t(std::floor(x / grid_step)), grid_n);
    int32_t cy = paint::wrap(int32_t(std::floor(y / grid_step)), grid_n);
    double best = 1e9;
    int32_t best_net = 0;
    vec3 halo;
    for (int32_t i : b.bins[cy][cx]) {
        const trace_seg &s = b.segs[size_t(i)];
        double d = seg_dist(x, y, s);
        // A halo that ends within the binned neighbourhood, so no bin edge shows.
        double k = std::max(0.0, 1 - d / 10.0);
        halo += glows[s.net] * (k * k * k);
        if (d < best) best = d, best_net = s.net;
    }
    c += halo * 0.16;
    // Copper trace with a hot core.
    double trace = smoothstep(1.6, 1.0, best);
    vec3 copper = vec3(0.55, 0.36, 0.12) + glows[best_net] * 0.45;
    c = mix(c, copper, trace);
    c += glows[best_net] * (std::exp(-best * best / 0.5) * 0.9);

    // Pads: bright rings with a dark drill hole.
    for (int32_t i : b.pad_bins[cy][cx]) {
        const pad &p = b.pads[size_t(i)];
        double dx = torus_d(x - p.x), dy = torus_d(y - p.y);
        if (std::fabs(dx) > 8 || std::fabs(dy) > 8) continue;
        double d = std::sqrt(dx * dx + dy * dy);
        c += glows[p.net] * (0.25 * std::exp(-d / 2.5));
        if (d < 3.3)
            c = d < 1.3 ? vec3(0.004, 0.006, 0.006) : vec3(0.95, 0.75, 0.35) + glows[p.net] * 0.5;
    }
    // Chips: black bodies with a bevel and gold legs.
    for (const chip &ch : b.chips) {
        bool inside = x >= ch.x0 && x < ch.x1 && y >= ch.y0 && y < ch.y1;
        if (inside) {
            double ex = std::min(x - ch.x0, ch.x1 - x), ey = std::min(y - ch.y0, ch.y1 - y);
            double edge = std::min(ex, ey);
            vec3 body = vec3(0.012, 0.012, 0.016) +
                        vec3(0.02, 0.02, 0.025) * paint::noise(x / 6, y / 6, 78u);
            if (edge < 1.5)
                body += (x - ch.x0 < 1.5 || y - ch.y0 < 1.5) ? vec3(0.18, 0.2, 0.22)
                                                             : vec3(0.03, 0.03, 0.035);
            double dot_d = std::hypot(x - ch.x0 - 6, y - ch.y0 - 6);
            if (dot_d < 2.2) body = vec3(0.05, 0.05, 0.06);
            c = body;
        }
        // Legs on all four sides, one per grid step.
        double lx = std::fmod(x - ch.x0 + grid_step / 2.0, double(grid_step));
        bool along_x = x > ch.x0 + 2 && x < ch.x1 - 2 && lx > 2.5 && lx < 5.5;
        double ly = std::fmod(y - ch.y0 + grid_step / 2.0, double(grid_step));
        bool along_y = y > ch.y0 + 2 && y < ch.y1 - 2 && ly > 2.5 && ly < 5.5;
        bool leg = (along_x && ((y >= ch.y0 - 5 && y < ch.y0) || (y >= ch.y1 && y < ch.y1 + 5))) ||
                   (along_y && ((x >= ch.x0 - 5 && x < ch.x0) || (x >= ch.x1 && x < ch.x1 + 5)));
        if (leg) c = vec3(0.85, 0.66, 0.30);
    }
    return c;
}

std::vector<vec3> zoom_circuit() {
    const board b = make_board();
    std::vector<vec3> out(size_t(tex_size) * tex_size);
    for (int32_t y = 0; y < tex_size; y++)
        for (int32_t x = 0; x < tex_size; x++) {
            vec3 sum;
            for (int32_t j = 0; j < 2; j++)
                for (int32_t i = 0; i < 2; i++)
                    sum += circuit_sample(b, x + 0.25 + 0.5 * i, y + 0.25 + 0.5 * j);
            out[size_t(y) * tex_size + x] = sum / 4.0;
        }
    return out;
}

// ----------------------------------------------------------------------------
// Cards: a sun card (gold on crimson) and a moon card (silver on midnight blue)
// with the same frame, filigree and layout. Shapes are signed distances; each
// texel averages 4x4 samples, and only texels mostly inside the card are opaque.

constexpr uint32_t card_key = 0x00FF00FFu;
constexpr double card_hx = 74.0, card_hy = 120.0, card_round = 16.0;  // half sizes
constexpr double frame_w = 9.0;

double sd_round_rect(double x, double y, double hx, double hy, double r) {
    double qx = std::fabs(x) - hx + r, qy = std::fabs(y) - hy + r;
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

struct card_theme {
    vec3 metal_dark, metal_mid, metal_light;  // the frame's metal
    vec3 field_in, field_out;                 // the panel, centre and edge
    bool sun;
};

// Polished metal: brightness from a profile's slope, light from above.
vec3 metal(const card_theme &th, double slope_x, double slope_y, double extra) {
    vec3 n = art::normalize(vec3(slope_x, slope_y, 1.0));
    double l =
        clamp(0.55 + 0.45 * art::dot(n, art::normalize(vec3(0.0, -0.7, 0.7))) + extra, 0.0, 1.2);
    vec3 c = l < 0.5 ? mix(th.metal_dark, th.metal_mid, l / 0.5)
                     : mix(th.metal_mid, th.metal_light, (l - 0.5) / 0.5);
    double shine =
        std::pow(clamp(art::dot(n, art::normalize(vec3(0.0, -0.35, 1.0))), 0.0, 1.0), 30.0);
    return c + th.metal_light * (shine * 0.6);
}

// A small four-pointed sparkle at the origin, size s.
double sparkle(double x, double y, double s) {
    double ax = std::fabs(x) / s, ay = std::fabs(y) / s;
    double star = std::max(0.0, 1 - (std::sqrt(ax) + std::sqrt(ay)));
    return star * star;
}

// One sample of a card at (x, y) relative to its centre; false outside.
bool card_sample(const card_theme &th, double x, double y, vec3 *out) {
    double d = sd_round_rect(x, y, card_hx, card_hy, card_round);
    if (d > 0) return false;
    double ax = std::fabs(x);

    // Frame: a rounded bevel with a groove, bright outer lip.
    if (d > -frame_w) {
        double t = -d / frame_w;  // 0 at the edge, 1 inside
        // Central differences keep the slope exactly mirrored about the axis.
        double dd = 0.5;
        double gx = (sd_round_rect(x + dd, y, card_hx, card_hy, card_round) -
                     sd_round_rect(x - dd, y, card_hx, card_hy, card_round)) /
                    (2 * dd);
        double gy = (sd_round_rect(x, y + dd, card_hx, card_hy, card_round) -
                     sd_round_rect(x, y - dd, card_hx, card_hy, card_round)) /
                    (2 * dd);
        // Profile: up, a groove at t = 0.55, up again, down to the panel.
        double slope = t < 0.3 ? -2.0 : t < 0.5 ? 1.2 : t < 0.6 ? -1.2 : 1.5 * (t - 0.6) / 0.4;
        vec3 c = metal(th, -gx * slope, -gy * slope, 0);
        // Beads along the frame.
        double along = std::atan2(y, ax) * 60.0;
        double bead = std::fabs(t - 0.78) < 0.14 ? 0.5 + 0.5 * std::cos(along) : 0;
        c = c * (0.8 + 0.4 * bead);
        if (std::fabs(t - 0.55) < 0.07) c = c * 0.35;  // the groove
        *out = c;
        return true;
    }

    // Panel: a deep field with rays (sun) or stars (moon).
    double ey = y + 8;  // emblem centre, a little above the middle
    double r = std::sqrt(x * x + ey * ey);
    double ang = std::atan2(ax, -ey);  // 0 straight up, pi straight down; mirrored
    vec3 c = mix(th.field_in, th.field_out, smoothstep(20, 130, r));
    if (th.sun) {
        c = c * (0.85 + 0.3 * (0.5 + 0.5 * std::cos(ang * 24.0)) * std::exp(-r / 110.0));
    } else {
        // Stars scattered symmetrically; a few brighter sparkles.
        int32_t sx = int32_t(ax / 6.0), sy = int32_t(std::floor((y + 128) / 6.0));
        uint32_t h = art::hash(sx, sy, 3131u);
        if (art::hash01(h) < 0.22) {
            double ox = (sx + 0.2 + 0.6 * art::hash01(art::hash(h))) * 6.0;
            double oy = (sy + 0.2 + 0.6 * art::hash01(art::hash(h + 1))) * 6.0 - 128;
            double sd = std::hypot(ax - ox, y - oy);
            c += vec3(0.8, 0.85, 1.0) *
                 (std::exp(-sd * sd / 0.35) * (0.3 + 0.7 * art::hash01(h >> 3)));
        }
    }
    // Inner filigree line, inset from the frame, with corner curls.
    double d_in = d + 15;
    double line = std::exp(-d_in * d_in / 0.45);
    vec3 accent = th.metal_light;
    c = mix(c, accent * 0.9, line);
    {
        double ay = std::fabs(y);
        double cx = card_hx - 26, cy = card_hy - 26;  // curl centres near the corners
        double rr = std::hypot(ax - cx, ay - cy);
        double ring =
            std::exp(-std::pow(rr - 7.0, 2) / 0.5) + std::exp(-std::pow(rr - 3.2, 2) / 0.4);
        // A scroll reaching from the curl along both edges.
        double sx = std::exp(-std::pow(ay - cy - 7.0, 2) / 0.5) * smoothstep(cx + 1, cx - 4, ax) *
                    smoothstep(10, 30, ax);
        double sy = std::exp(-std::pow(ax - cx - 7.0, 2) / 0.5) * smoothstep(cy + 1, cy - 4, ay) *
                    smoothstep(40, 70, ay);
        c = mix(c, accent, clamp(ring + sx + sy, 0.0, 1.0) * 0.9);
        // Small diamonds at the top and bottom of the panel.
        double dm = std::fabs(ax) + std::fabs(ay - (card_hy - 30));
        if (dm < 6) c = metal(th, 0, 0, 0.2 - dm * 0.05);
        if (dm < 2) c = th.metal_light * 1.2;
    }

    // Sparkles round the emblem, and a filigree bar through each diamond.
    {
        static const double spots[4][3] = {{0, 70, 10}, {34, 60, 7}, {46, -74, 7}, {22, 80, 5}};
        for (const auto &sp : spots)
            c = mix(c, th.metal_light * 1.3,
                    clamp(sparkle(ax - sp[0], y - sp[1], sp[2]) * 4, 0.0, 1.0));
        double ay = std::fabs(y), by = card_hy - 30;
        double bar =
            std::exp(-std::pow(ay - by, 2) / 0.35) * smoothstep(9, 11, ax) * smoothstep(34, 30, ax);
        double knob = std::hypot(ax - 36, ay - by);
        bar = std::max(bar, std::exp(-std::pow(knob - 2.2, 2) / 0.4));
        c = mix(c, th.metal_light, clamp(bar, 0.0, 1.0) * 0.85);
    }

    // Ring of beads around the emblem.
    {
        double ring_r = 50;
        double on_ring = std::fabs(r - ring_r);
        double bead_ang = std::fmod(ang + two_pi / 48, two_pi / 24) - two_pi / 48;
        double bx = bead_ang * ring_r;
        double bd = std::sqrt(bx * bx + on_ring * on_ring);
        if (bd < 2.4) c = metal(th, bx * 0.4, on_ring * 0.4, 0.15);
        c += th.metal_light * (std::exp(-std::pow(r - 56, 2) / 0.5) * 0.6);
    }

    if (th.sun) {
        // Sun: rays alternating long straight and short wavy, a glowing disc.
        double k = 16;
        double sector = ang * k / two_pi;
        double idx = std::floor(sector + 0.5);
        bool long_ray = int32_t(idx) % 2 == 0;
        double wav = long_ray ? 0 : 0.06 * std::sin(r * 0.45);
        double off = std::fabs(sector - idx - wav * k / two_pi) * two_pi / k * r;  // arc distance
        double r0 = 30, r1 = long_ray ? 46 : 41;
        double half = (long_ray ? 5.0 : 3.5) * clamp((r1 - r) / (r1 - r0), 0.0, 1.0);
        if (r > r0 - 2 && off < half) c = metal(th, 0, 0, 0.25 - 0.5 * (r - r0) / (r1 - r0));
        c += vec3(1.0, 0.45, 0.1) * (0.35 * std::exp(-std::max(0.0, r - 30) / 12.0));
        if (r < 30) {
            double t = r / 30;
            vec3 disc = mix(vec3(3.0, 2.4, 1.2), vec3(1.0, 0.35, 0.05), t * t);
            double inner = std::exp(-std::pow(r - 22.0, 2) / 0.6);  // an engraved inner ring
            disc = mix(disc, th.metal_light * 1.3, inner * 0.5);
            double rim = std::exp(-std::pow(r - 28.5, 2) / 0.8);
            *out = mix(disc, th.metal_light, rim);
            return true;
        }
    } else {
        // Moon: a crescent with its horns up, the dark part faintly lit.
        double mr = 30;
        bool in_disc = r < mr;
        double cut = std::hypot(x, ey + 17);
        bool lit = in_disc && cut > 24;
        c += vec3(0.3, 0.5, 1.0) * (0.3 * std::exp(-std::max(0.0, r - mr) / 10.0));
        // Fine rays between the moon and the ring of beads.
        double sector = ang * 16 / two_pi;
        double off = std::fabs(sector - std::floor(sector + 0.5)) * two_pi / 16 * r;
        double len = int32_t(std::floor(sector + 0.5)) % 2 == 0 ? 45 : 40;
        if (r > mr + 3 && r < len && off < 0.7)
            c = mix(c, th.metal_light, 0.85 * smoothstep(len, len - 4, r));
        if (in_disc) {
            double crater = paint::fbm(ax / 7.0, ey / 7.0, 3, 3232u);
            double spots = smoothstep(0.1, 0.3, paint::noise(ax / 5.0, ey / 5.0, 3233u));
            vec3 surface = vec3(0.85, 0.88, 0.95) * (0.8 + 0.25 * crater - 0.18 * spots);
            double limb = std::sqrt(std::max(0.0, 1 - (r / mr) * (r / mr)));
            if (lit) {
                double terminator = smoothstep(24, 29, cut);
                *out = surface * (1.2 * (0.55 + 0.45 * limb) * (0.4 + 0.6 * terminator));
            } else {
                *out = surface * 0.07 + vec3(0.01, 0.02, 0.05);
            }
            double rim = std::exp(-std::pow(r - mr + 0.5, 2) / 0.6);
            *out = *out + vec3(0.4, 0.55, 0.9) * (rim * 0.5);
            return true;
        }
    }
    *out = c;
    return true;
}

forge_image card_image(const card_theme &th) {
    forge_image img(tex_size, tex_size);
    for (int32_t y = 0; y < tex_size; y++)
        for (int32_t x = 0; x < tex_size; x++) {
            // The card's axis lies between texels 127 and 128. Samples are added
            // in mirrored pairs, so texel 255 - x sums exactly what texel x does.
            vec3 sum;
            int32_t covered = 0;
            for (int32_t j = 0; j < 4; j++) {
                vec3 s[4];
                for (int32_t i = 0; i < 4; i++) {
                    if (card_sample(th, x + (i + 0.5) / 4 - 128.0, y + (j + 0.5) / 4 - 128.0,
                                    &s[i]))
                        covered++;
                    else
                        s[i] = vec3();
                }
                sum += (s[0] + s[3]) + (s[1] + s[2]);
            }
            uint32_t p = card_key;
            if (covered * 2 >= 16) {
                p = art::to_pixel(art::tonemap(sum / covered));
                if (p == card_key) p ^= 0x00010000u;  // never the key colour
            }
            img.at(x, y) = p;
        }
    return img;
}

}  // namespace

forge_image forge_tex_zoom(int32_t which) {
    std::vector<vec3> lin = which == 2   ? zoom_marble()
                            : which == 3 ? zoom_circuit()
                                         : zoom_crystals();
    match_brightness(lin, zoom_mean_luma);
    return to_image(lin);
}

forge_image forge_tex_card(int32_t which) {
    card_theme th;
    if (which == 2) {
        th = {paint::srgb(0x2A2F3Cu),    paint::srgb(0x8D97AAu),    paint::srgb(0xE8F0FFu),
              vec3(0.030, 0.060, 0.190), vec3(0.004, 0.008, 0.035), false};
    } else {
        th = {paint::srgb(0x3A2208u),   paint::srgb(0xB07A22u),    paint::srgb(0xFFE9A0u),
              vec3(0.30, 0.035, 0.030), vec3(0.045, 0.004, 0.012), true};
    }
    return card_image(th);
}

// A soft round light: a white-hot core in an amber halo with a faint outer
// ring, all brought smoothly to zero before the sprite's border.
forge_image forge_flare_sprite(void) {
    forge_image img(32, 32);
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) {
            double r = std::hypot(x - 15.5, y - 15.5) / 15.5;
            double window = r < 1 ? (1 - r * r) * (1 - r * r) : 0;
            vec3 c = vec3(1.0, 0.95, 0.9) * (1.2 * std::exp(-r * r / 0.015)) +
                     vec3(1.0, 0.52, 0.25) * (0.7 * std::exp(-r * r / 0.11)) +
                     vec3(1.0, 0.35, 0.55) * (0.06 * std::exp(-std::pow((r - 0.62) / 0.09, 2)));
            img.at(x, y) = art::to_pixel(c * window);
        }
    return img;
}

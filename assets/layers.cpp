// layers.cpp -- the two panorama layers. The back layer is a dusk sky all
// round the viewer: a setting sun behind hazy mountain ranges, a ringed giant
// planet on the far side, aurora curtains, clouds and stars. The front layer is
// a city skyline whose sky is the key colour, so the back layer shows through.
//
// The panorama is a full cylinder: column 981 continues into column 0. Every
// horizontal position is therefore an angle, all noise repeats after 982
// columns and every distance along a row is measured the short way round.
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

constexpr int32_t pan_w = 982, pan_h = 240;

// Where things stand on the cylinder (layer columns and rows).
constexpr double sun_col = 280.0;
constexpr double planet_col = 792.0, planet_row = 64.0, planet_radius = 50.0;
constexpr double horizon_row = 176.0;      // the water's edge below the last mountains
constexpr double sky_horizon_row = 150.0;  // where the sky meets the far ranges
constexpr double rows_per_radian = 220.0;

// Signed columns from c0 to c, the short way round: -491..491.
double col_delta(double c, double c0) {
    double d = std::fmod(c - c0, double(pan_w));
    if (d < -pan_w / 2.0) d += pan_w;
    if (d > pan_w / 2.0) d -= pan_w;
    return d;
}

// Noise that wraps with the cylinder: `cells` lattice cells across the full turn.
double pan_noise(double col, double y, double cells, uint32_t seed) {
    return paint::noise(col * cells / pan_w, y, seed, int32_t(cells), 0);
}
double pan_fbm(double col, double y, double cells, int32_t octaves, uint32_t seed,
               double gain = 0.5) {
    return paint::fbm(col * cells / pan_w, y, octaves, seed, int32_t(cells), 0, gain);
}

// How much the sun's warmth reaches a column: near, and broad.
double sun_near(double col) {
    double d = col_delta(col, sun_col) / 90.0;
    return std::exp(-d * d);
}
double sun_wide(double col) {
    double d = col_delta(col, sun_col) / 230.0;
    return std::exp(-d * d);
}

// The clear sky: a gradient by elevation, warm towards the sun.
vec3 sky_base(double col, double row) {
    double e = (sky_horizon_row - row) / rows_per_radian;  // elevation, radians
    double t = clamp(e / 0.62, 0.0, 1.0);
    double wide = sun_wide(col), near = sun_near(col);
    vec3 zenith(0.004, 0.005, 0.022);
    vec3 high = vec3(0.012, 0.014, 0.055) + vec3(0.03, 0.008, 0.03) * wide;
    vec3 low = vec3(0.035, 0.030, 0.10) + vec3(0.40, 0.09, 0.12) * wide;
    vec3 horizon =
        vec3(0.085, 0.055, 0.14) + vec3(0.85, 0.30, 0.07) * wide + vec3(1.3, 0.55, 0.10) * near;
    vec3 c;
    if (t < 0.12)
        c = mix(horizon, low, smoothstep(0.0, 0.12, t));
    else if (t < 0.45)
        c = mix(low, high, smoothstep(0.12, 0.45, t));
    else
        c = mix(high, zenith, smoothstep(0.45, 1.0, t));
    return c;
}

// ----------------------------------------------------------------------------
// Mountains: three ranges, each a crest line (the row of its top per column).

struct range_def {
    double base, height, cells;  // lowest crest row, peak height, crest detail
    uint32_t seed;
    double haze;  // how far the air veils it
    vec3 rock;
};
constexpr range_def ranges[3] = {
    {150, 46, 16, 311u, 0.58, vec3(0.020, 0.016, 0.036)},
    {162, 40, 11, 312u, 0.34, vec3(0.010, 0.008, 0.020)},
    {176, 34, 8, 313u, 0.14, vec3(0.004, 0.003, 0.008)},
};
constexpr int32_t ridge_sub = 4;  // crest samples per column, for smooth crests

double ridge_row(const range_def &r, double col) {
    double n = paint::ridged(col * r.cells / pan_w, 3.7, 6, r.seed, int32_t(r.cells), 0, 0.52);
    double swell = 0.5 + 0.5 * pan_noise(col, 9.1, 3, r.seed + 5);  // whole massifs
    return r.base - r.height * (n * n * 1.2) * (0.45 + 0.75 * swell);
}

// The lens shows about 1.1 layer rows per screen pixel and one column per
// pixel, so round things are drawn that much taller to look round.
constexpr double lens_rows = 1.1;

// The sun sits on the far ridge, half set.
double sun_row() {
    static const double row = ridge_row(ranges[0], sun_col) - 1.0;
    return row;
}

vec3 sun_glow(double col, double row) {
    double dx = col_delta(col, sun_col), dy = (row - sun_row()) / lens_rows * 1.3;
    double r = std::sqrt(dx * dx + dy * dy);
    return vec3(1.0, 0.50, 0.16) * (1.6 * std::exp(-r / 9.0)) +
           vec3(0.9, 0.36, 0.10) * (0.45 * std::exp(-r / 38.0)) +
           vec3(0.5, 0.16, 0.08) * (0.22 * std::exp(-r / 120.0));
}

// ----------------------------------------------------------------------------
// The ringed planet, in its own frame: x right, y up, z towards the viewer,
// lengths in planet radii.

constexpr double ring_in = 1.32, ring_out = 2.25;
const vec3 planet_light = art::normalize(vec3(-0.78, -0.22, 0.42));  // from the low sun
const vec3 ring_normal = art::normalize(vec3(0.20, 1.0, 0.30));

// Ring opacity by radius: bands, a dark gap, soft ends.
double ring_density(double r) {
    if (r < ring_in || r > ring_out) return 0;
    double t = (r - ring_in) / (ring_out - ring_in);
    double bands =
        0.55 + 0.3 * paint::noise(t * 9.0, 0.5, 77u) + 0.2 * paint::noise(t * 31.0, 0.5, 78u);
    double gap = 1 - 0.9 * std::exp(-std::pow((t - 0.68) / 0.025, 2.0));
    double ends = smoothstep(0.0, 0.06, t) * smoothstep(1.0, 0.9, t);
    return clamp(bands * gap * ends, 0.0, 1.0);
}

// Whether a ray from p along d meets the unit sphere ahead of p.
bool sphere_hit(vec3 p, vec3 d) {
    double b = art::dot(p, d), c = art::dot(p, p) - 1;
    double disc = b * b - c;
    return disc >= 0 && -b - std::sqrt(disc) > 1e-6;
}

// The planet and its rings over `behind` (the sky) at (px, py).
vec3 planet_sample(double px, double py, vec3 behind) {
    const vec3 n = ring_normal, light = planet_light;
    // Where the line of sight crosses the ring plane.
    vec3 rp(px, py, -(n.x * px + n.y * py) / n.z);
    double rr = art::length(rp), dens = ring_density(rr) * 0.85;
    double r2 = px * px + py * py;
    double sz = r2 < 1 ? std::sqrt(1 - r2) : -1e9;  // the sphere's near surface
    auto ring_colour = [&]() {
        double shade = sphere_hit(rp, light) ? 0.08 : 1.0;  // the planet's shadow
        double t = (rr - ring_in) / (ring_out - ring_in);
        vec3 tint = mix(vec3(0.75, 0.62, 0.48), vec3(0.55, 0.58, 0.70), t);
        double lit = 0.25 + 0.75 * std::fabs(art::dot(n, light));
        return tint * (lit * shade * 0.9) + vec3(0.02, 0.02, 0.04);
    };
    vec3 c = behind;
    if (dens > 0 && rp.z < sz) c = mix(c, ring_colour(), dens);  // the far side of the rings
    if (r2 < 1) {
        vec3 nn(px, py, sz);
        // Cloud bands run parallel to the rings, stirred by a little turbulence.
        double lat = art::dot(nn, n);
        vec3 east = art::normalize(art::cross(n, vec3(0, 0, 1)));
        double lon = std::atan2(art::dot(nn, east), nn.z);
        double b = lat * 3.4 + 0.10 * paint::fbm(lon * 2.0, lat * 5.0, 4, 91u);
        static const vec3 bands[] = {paint::srgb(0xC9B08Au), paint::srgb(0x9A6B4Cu),
                                     paint::srgb(0xE3D2B0u), paint::srgb(0x7C5240u),
                                     paint::srgb(0xD8C09Au), paint::srgb(0x8E8AA0u),
                                     paint::srgb(0xCBB79Cu)};
        double bt = 0.5 + 0.5 * std::sin(b * 2.1 + 1.3 * paint::noise(b * 1.7, 0.3, 93u));
        vec3 albedo = paint::ramp(bands, bt) * (0.85 + 0.15 * paint::noise(lon * 6, lat * 40, 94u));
        double ndl = art::dot(nn, light);
        double diffuse = smoothstep(-0.12, 0.35, ndl) * (0.35 + 0.65 * clamp(ndl, 0.0, 1.0));
        // The rings' shadow on the disc.
        double ring_shadow = 0, ln = art::dot(light, n);
        if (std::fabs(ln) > 1e-6) {
            double t = -art::dot(nn, n) / ln;
            if (t > 0) ring_shadow = 0.8 * ring_density(art::length(nn + light * t));
        }
        c = albedo * (diffuse * (1 - ring_shadow) * 1.1) + albedo * vec3(0.010, 0.010, 0.018);
        c += vec3(0.25, 0.45, 0.95) * (std::pow(1 - sz, 3.0) * 0.6 * smoothstep(-0.2, 0.4, ndl));
        if (dens > 0 && rp.z > sz) c = mix(c, ring_colour(), dens);  // the near side
    } else {
        // A thin lit haze round the limb.
        double r = std::sqrt(r2);
        double lit = smoothstep(-0.3, 0.5, art::dot(vec3(px / r, py / r, 0), light));
        c += vec3(0.20, 0.35, 0.80) * (0.35 * lit * std::exp(-(r - 1) * 28.0));
        if (dens > 0) c = mix(c, ring_colour(), dens);
    }
    return c;
}

// ----------------------------------------------------------------------------
// The back layer, from the farthest element to the nearest.

// Aurora: curtains on the dark side, the lower edge sharp, rays fading up,
// brighter where a curtain folds back on itself.
vec3 aurora(double col, double row) {
    const double centres[2] = {560.0, 20.0}, widths[2] = {110.0, 85.0};
    vec3 sum;
    for (int32_t k = 0; k < 2; k++) {
        double dcol = col_delta(col, centres[k]) / widths[k];
        if (std::fabs(dcol) > 1.3) continue;
        double env = std::exp(-dcol * dcol * 2.0);
        for (int32_t layer = 0; layer < 2; layer++) {
            uint32_t seed = 500u + uint32_t(k * 10 + layer * 3);
            auto edge_at = [&](double cc) {
                return 74 + 12 * k + 10 * layer + 22 * pan_fbm(cc, 1.3, 9, 3, seed);
            };
            double edge = edge_at(col);
            double fold = std::fabs(edge_at(col + 1) - edge);
            double up = edge - row;  // rows above the lower edge
            double fall = up >= 0 ? std::exp(-up / (24.0 + 12 * layer)) : std::exp(up / 1.6);
            double rays = 0.5 + 0.5 * pan_noise(col, row / 120.0, 130, seed + 1);
            rays *= 0.75 + 0.25 * pan_noise(col, row / 60.0, 47, seed + 2);
            double a = env * fall * rays * (0.8 + clamp(fold * 1.5, 0.0, 1.6)) *
                       (layer ? 0.6 : 1.0) * (k ? 0.75 : 1.0);
            sum += mix(vec3(0.12, 1.0, 0.42), vec3(0.60, 0.14, 0.80), smoothstep(6, 50, up)) * a;
        }
    }
    return sum * 0.30;
}

// Stars and a faint band of the galaxy, hidden where the sky is bright.
vec3 stars(int32_t x, int32_t y, double sky_luma) {
    double col = x, row = y;
    double dark = clamp(1 - sky_luma * 14, 0.0, 1.0) * smoothstep(8, 60, horizon_row - row);
    double band_d = (row - (40 + 60 * std::sin(col / pan_w * 6.283185307179586 + 0.9))) / 30.0;
    double band = std::exp(-band_d * band_d) * (0.5 + 0.5 * pan_fbm(col, row / 18.0, 40, 4, 540u));
    double dust = smoothstep(0.1, 0.5, pan_fbm(col, row / 10.0, 70, 4, 541u));
    vec3 c = vec3(0.020, 0.018, 0.030) * (band * (1 - 0.7 * dust) * dark);
    uint32_t h = art::hash(x, y, 550u);
    if (art::hash01(h) < 0.010 + 0.02 * band) {
        double b = std::pow(art::hash01(art::hash(h)), 5.0) * 2.5 + 0.04;
        vec3 tint = mix(vec3(0.7, 0.8, 1.0), vec3(1.0, 0.85, 0.65), art::hash01(art::hash(h + 1)));
        c += tint * (b * dark);
    }
    return c;
}

// High thin streaks of cloud catching the sun.
vec3 cirrus(double col, double row, vec3 c) {
    double band = smoothstep(16, 36, row) * smoothstep(98, 66, row);
    if (band <= 0) return c;
    double bend = 9 * pan_noise(col, 0.5, 5, 601u);
    double d = smoothstep(0.12, 0.55, pan_fbm(col, (row + bend) / 4.5, 9, 5, 600u, 0.55)) * band;
    vec3 lit = vec3(1.0, 0.40, 0.40) * (0.5 * sun_wide(col)) +
               vec3(1.0, 0.62, 0.3) * (0.6 * sun_near(col));
    return mix(c, vec3(0.05, 0.05, 0.10) + lit, d * 0.45);
}

// A low bank of cloud, lit from below by the setting sun: a sample of its
// density towards the sun tells how much cloud the light passes first.
vec3 cloud_bank(double col, double row, vec3 c) {
    double band = smoothstep(96, 114, row) * smoothstep(152, 126, row);
    if (band <= 0) return c;
    double shape = pan_fbm(col, row / 10.0, 13, 5, 700u, 0.5);
    double d = smoothstep(0.08, 0.32, shape - 0.3 * (1 - band)) * band;
    if (d <= 0) return c;
    double toward = col_delta(sun_col, col) > 0 ? 1.0 : -1.0;
    double occl = pan_fbm(col + toward * 6, (row + 4) / 10.0, 13, 5, 700u, 0.5);
    double lightness = clamp(0.9 - (occl - shape) * 5 - (shape - 0.1) * 1.5, 0.0, 1.0);
    vec3 warm = vec3(1.0, 0.42, 0.16) * (1.5 * sun_near(col) + 0.35 * sun_wide(col));
    vec3 cloud = vec3(0.020, 0.014, 0.032) + (warm + vec3(0.05, 0.05, 0.11)) * lightness;
    return mix(c, cloud, d * 0.9);
}

// One mountain range over c: backlit crests, spurs lit from the sun's side,
// mist settling in the valleys. `crest` holds ridge_sub rows per column.
vec3 mountain(int32_t k, const std::vector<double> &crest, int32_t x, double row, vec3 c) {
    const range_def &rd = ranges[k];
    double col = x, cover = 0, crest_row = 0;
    for (int32_t s = 0; s < ridge_sub; s++) {
        double cr = crest[size_t(x * ridge_sub + s)];
        cover += clamp(row + 0.5 - cr, 0.0, 1.0);
        crest_row += cr;
    }
    cover /= ridge_sub;
    crest_row /= ridge_sub;
    if (cover <= 0) return c;
    double near = sun_near(col), wide = sun_wide(col);
    double toward = col_delta(sun_col, col) > 0 ? 1.0 : -1.0;
    double slope = crest[size_t(((x + 1) % pan_w) * ridge_sub)] - crest[size_t(x * ridge_sub)];
    double facing = clamp(slope * toward * 0.6, -1.0, 1.0);  // the crest turns to the sun
    double depth = row - crest_row;
    // Spurs and gullies: a rough field lit by its sideways slope.
    double cells = 50.0 + 20 * k;
    double f0 = pan_fbm(col, row / 11.0, cells, 3, 800u + k, 0.45);
    double f1 = pan_fbm(col + 1.5, row / 11.0, cells, 3, 800u + k, 0.45);
    double spur = clamp((f1 - f0) * toward * 8.0, -1.0, 1.0);
    double light = clamp(0.45 + 0.5 * facing * std::exp(-depth / 14.0) + 0.35 * spur, 0.0, 1.0);
    vec3 m = rd.rock + vec3(0.9, 0.40, 0.14) * (light * (0.55 * near + 0.12 * wide) * 0.3) +
             vec3(0.015, 0.018, 0.04) * light;
    m += vec3(1.0, 0.55, 0.2) *
         (std::exp(-depth / 1.2) * (1.2 * near + 0.12 * wide) * (1.0 - 0.25 * k));
    vec3 haze_c = sky_base(col, sky_horizon_row - 14) * (0.8 - 0.15 * k) + sun_glow(col, row) * 0.3;
    double mist = smoothstep(4, 34, depth) * (0.30 + 0.12 * k);
    double haze = clamp(rd.haze + mist * (1 - rd.haze), 0.0, 0.95);
    return mix(c, mix(m, haze_c, haze), cover);
}

// Still water below the last range mirrors the sky, broken by ripples.
vec3 water(double col, double row, vec3 c) {
    if (row <= horizon_row + 2) return c;
    double depth = row - horizon_row;
    double ripple = 3.0 * pan_noise(col, row * row / 400.0, 120, 900u);
    double mirror = horizon_row - depth * 1.6;
    vec3 refl = sky_base(col + ripple, mirror) + sun_glow(col + ripple, mirror) * 0.6;
    vec3 w = vec3(0.006, 0.006, 0.012) + refl * (0.45 * std::exp(-depth / 40.0));
    return mix(c, w, clamp(row - (horizon_row + 2), 0.0, 1.0));
}

}  // namespace

forge_image forge_pan_back(void) {
    std::vector<double> crest[3];
    for (int32_t k = 0; k < 3; k++) {
        crest[k].resize(size_t(pan_w) * ridge_sub);
        for (int32_t i = 0; i < pan_w * ridge_sub; i++)
            crest[k][size_t(i)] = ridge_row(ranges[k], (i + 0.5) / ridge_sub - 0.5);
    }
    forge_image img(pan_w, pan_h);
    for (int32_t y = 0; y < pan_h; y++)
        for (int32_t x = 0; x < pan_w; x++) {
            double col = x, row = y;
            vec3 c = sky_base(col, row);
            const vec3 glow = sun_glow(col, row);
            c += aurora(col, row);
            c += stars(x, y, paint::luma(c + glow));
            // The planet, 3x3 samples a pixel: its limb and rings are thin.
            double pdx = col_delta(col, planet_col), pdy = (row - planet_row) / lens_rows;
            if (std::fabs(pdx) < planet_radius * 2.5 && std::fabs(pdy) < planet_radius * 1.4) {
                vec3 acc;
                for (int32_t j = 0; j < 3; j++)
                    for (int32_t i = 0; i < 3; i++)
                        acc += planet_sample((pdx + (i - 1) / 3.0) / planet_radius,
                                             -(pdy + (j - 1) / 3.0 / lens_rows) / planet_radius, c);
                c = acc / 9.0;
            }
            c = cirrus(col, row, c);
            // The sun: its glow, and the disc above the far ridge (the ranges cover the rest).
            c += glow;
            double sdx = col_delta(col, sun_col), sdy = (row - sun_row()) / lens_rows;
            c = mix(c, vec3(5.0, 3.2, 1.5),
                    clamp(7.5 - std::sqrt(sdx * sdx + sdy * sdy), 0.0, 1.0));
            c = cloud_bank(col, row, c);
            for (int32_t k = 0; k < 3; k++) c = mountain(k, crest[size_t(k)], x, row, c);
            c = water(col, row, c);
            img.at(x, y) = art::to_pixel(art::tonemap(c * 1.15));
        }
    return img;
}

// ----------------------------------------------------------------------------
// The city. Towers stand in three rows: a hazy far row, the glass towers of the
// centres, and low dark blocks in front; an elevated road runs between the
// last two. Each pixel averages 4x4 samples, so edges inside the city are
// smooth, while against the sky a pixel is either city or key colour.

namespace {

constexpr uint32_t front_key = 0x00FF00FFu;
constexpr int32_t ss = 4;               // samples per pixel side
constexpr double ground_row = 240.0;    // towers reach below the last row
constexpr double far_base_row = 150.0;  // the hazy city fills everything below
constexpr double road_row = 186.0;      // top of the elevated road deck

enum tower_kind { kind_block, kind_setback, kind_taper, kind_dome, kind_slant, kind_needle };
enum tower_style { style_grid, style_ribbon, style_curtain };

struct tower {
    double x0 = 0, w = 0, top = 0;  // left column, width, roof row
    int32_t kind = kind_block, style = style_grid, tier = 1;
    uint32_t seed = 0;
    double spire = 0, spire_u = 0.5;  // antenna height above the roof, place across
    double floor_h = 3, win_w = 3, lit_share = 0.3;
    vec3 window, accent, glass;
    double slant_dir = 1, slant = 0.5;  // which way a slanted roof rises, how steeply
};

struct city {
    std::vector<tower> towers;
    std::vector<int32_t> columns[3][pan_w];  // per tier, per column: towers, nearest first
};

// The half-width a tower has at a row (0 where it has none), relative to its axis.
double tower_half_width(const tower &t, double row) {
    double h = ground_row - t.top, hw = t.w / 2;
    double v = row - t.top;
    switch (t.kind) {
        case kind_setback:
            if (v < 0) return 0;
            if (v < 0.16 * h) return hw * 0.46;
            if (v < 0.36 * h) return hw * 0.74;
            return hw;
        case kind_taper:
            if (v < 0) return 0;
            return hw * (0.55 + 0.45 * clamp(v / h, 0.0, 1.0));
        case kind_dome: {
            double cap = t.w * 0.42;
            if (v >= cap) return hw;
            if (v < 0) return 0;
            double q = (cap - v) / cap;
            return hw * std::sqrt(std::max(0.0, 1 - q * q));
        }
        case kind_needle: {
            double cone = t.w * 1.6;
            if (v >= cone) return hw;
            if (v < 0) return 0;
            return hw * std::sqrt(v / cone);
        }
        default:
            return v >= 0 ? hw : 0;
    }
}

// Is a sample (u across the tower from its left edge, row) inside the tower?
bool tower_inside(const tower &t, double u, double row) {
    if (u < 0 || u >= t.w) return false;
    double a = u - t.w / 2;
    // Antenna: a thin mast from the roof.
    if (t.spire > 0) {
        double mast_x = (t.spire_u - 0.5) * t.w;
        double mast_w = t.tier == 1 ? 0.75 : 0.55;
        if (row >= t.top - t.spire && std::fabs(a - mast_x) < mast_w) return true;
    }
    if (t.kind == kind_slant) {
        double roof = t.top + (t.slant_dir > 0 ? u : t.w - u) * t.slant;
        return row >= roof;
    }
    return std::fabs(a) < tower_half_width(t, row);
}

// Light around the city: haze colour for the far rows and the sky reflected in glass.
vec3 city_haze(double col, double row) {
    return sky_base(col, std::min(row, sky_horizon_row - 12)) * 0.7 +
           vec3(0.45, 0.20, 0.07) * (0.2 * sun_wide(col));
}

vec3 shade_tower(const tower &t, double col, double u, double row) {
    double a = u - t.w / 2;
    double v = row - t.top;
    double hw = std::max(0.5, tower_half_width(t, std::max(row, t.top)));
    double toward = col_delta(sun_col, col) > 0 ? 1.0 : -1.0;  // sun to the right: +1
    double near = sun_near(col), wide = sun_wide(col);
    double height = clamp(v / (ground_row - t.top), 0.0, 1.0);

    // Antenna mast and its beacon.
    bool on_body = t.kind == kind_slant ? row >= t.top + (t.slant_dir > 0 ? u : t.w - u) * t.slant
                                        : std::fabs(a) < tower_half_width(t, row);
    if (!on_body) {
        double tip = t.top - t.spire;
        if (row < tip + 1.6) return vec3(2.2, 0.10, 0.06);  // red warning light
        double lit = (a - (t.spire_u - 0.5) * t.w) * toward > 0 ? 1.0 : 0.35;
        return vec3(0.015, 0.014, 0.025) + vec3(0.8, 0.4, 0.18) * (lit * 0.4 * near) +
               vec3(0.02, 0.02, 0.04) * lit;
    }

    // Which face: the part towards the sun is a side face in warm light.
    double across = a / hw;  // -1..1 over the face at this row
    bool sunny_side = across * toward > 0.28;
    double rim = std::exp(-(1 - std::fabs(across)) * hw / 0.7) * (across * toward > 0 ? 1 : 0.25);

    // Darker towards the street, where less sky reaches.
    vec3 glass = t.glass * (1.25 - 0.75 * std::sqrt(height));
    // The glass mirrors the sky behind the viewer; panels tilt a little each.
    int32_t panel_x = int32_t(std::floor(u / (t.win_w * 2))),
            panel_y = int32_t(std::floor(v / (t.floor_h * 3)));
    double tilt = 0.75 + 0.5 * art::hash01(art::hash(panel_x, panel_y, t.seed + 9));
    double mirror_row = t.top - 30 + 0.4 * v;
    vec3 refl =
        sky_base(col + pan_w / 2.0, mirror_row) + sun_glow(col + pan_w / 2.0, mirror_row) * 0.5;
    double refl_share = (t.style == style_curtain ? 0.32 : 0.13) * (1 - 0.6 * height) * tilt;
    if (t.tier == 2) refl_share *= 0.5;
    vec3 c = glass + refl * refl_share;

    // Warm light on the sunward face, fading down the tower as others shade it.
    if (sunny_side) {
        double fall = std::exp(-height * 2.5);
        c = c * 0.8 + vec3(0.9, 0.40, 0.15) * ((0.35 * near + 0.08 * wide) * fall) +
            vec3(0.015, 0.012, 0.03);
    } else {
        c = c * 0.85;
    }
    c = c * (t.tier == 2 ? 0.55 : 0.8);

    // Windows.
    double fu = u / t.win_w, fv = v / t.floor_h;
    int32_t wx = int32_t(std::floor(fu)), wy = int32_t(std::floor(fv));
    double in_u = fu - wx, in_v = fv - wy;
    bool window = false;
    if (v > 1.2) {
        switch (t.style) {
            case style_ribbon:
                window = in_v < 0.55;
                break;
            case style_curtain:
                window = in_v < 0.5 && in_u < 0.7;
                break;
            default:
                window = in_v < 0.6 && in_u < 0.62;
                break;
        }
    }
    if (window) {
        uint32_t h = art::hash(t.style == style_ribbon ? wx / 3 : wx, wy, t.seed);
        double floor_mood = art::hash01(art::hash(wy, 7, t.seed));  // some floors empty
        double share = t.lit_share * (0.4 + 1.2 * floor_mood);
        if (art::hash01(h) < share) {
            double b = 0.45 + 0.55 * art::hash01(art::hash(h));
            vec3 wc =
                art::hash01(art::hash(h + 3)) < 0.85 ? t.window : vec3(0.75, 0.85, 1.0) * 0.28;
            c = wc * b * (1.0 - 0.35 * height);
        } else {
            c = c * 0.7 + refl * 0.08;
        }
    } else if (t.style != style_curtain) {
        c = c * 0.8;  // the frame between windows
    }

    // An accent light line up the middle of curtain-walled towers.
    if (t.style == style_curtain && std::fabs(a) < 0.6 && v > 2) c += t.accent * 0.8;

    // Rim light on the sunward edge, cool sky light on the roof edge.
    c += vec3(1.0, 0.55, 0.25) * (rim * (0.9 * near + 0.15 * wide + 0.05));
    double roof_edge = 0;
    if (t.kind == kind_slant) {
        double roof = t.top + (t.slant_dir > 0 ? u : t.w - u) * t.slant;
        roof_edge = std::exp(-(row - roof) / 0.8);
    } else {
        double hw_above = tower_half_width(t, row - 1.0);
        if (std::fabs(a) >= hw_above) roof_edge = 1;  // a ledge or the roof itself
    }
    c += (vec3(0.10, 0.09, 0.16) + vec3(0.8, 0.4, 0.2) * (0.4 * near)) * (roof_edge * 0.8);

    // Distance haze and the glow of the streets rising from below.
    double haze = t.tier == 0 ? 0.62 : t.tier == 1 ? 0.08 : 0.0;
    c = mix(c, city_haze(col, row), haze);
    c += vec3(0.35, 0.16, 0.06) * (0.10 * std::exp(-(ground_row - row) / 30.0));
    return c;
}

// The elevated road: a deck with head- and tail-light streaks, on pillars.
bool road_inside(double col, double row) {
    if (row >= road_row && row < road_row + 6) return true;
    double p = std::fmod(col, 491.0 / 11.0);  // 22 pillars round the turn
    return row >= road_row + 6 && p < 3.5;
}
vec3 shade_road(double col, double row) {
    double v = row - road_row;
    double near = sun_near(col);
    if (v >= 6) {  // pillar
        double p = std::fmod(col, 491.0 / 11.0);
        return vec3(0.006, 0.006, 0.010) +
               vec3(0.6, 0.3, 0.12) * (0.06 * near * (p < 1.2 ? 1 : 0.2));
    }
    vec3 c(0.008, 0.008, 0.014);
    if (v < 0.8)
        return c + vec3(0.12, 0.10, 0.16) + vec3(0.8, 0.4, 0.2) * (0.3 * near);  // lit rail
    if (v >= 1.8 && v < 3.3) {
        // Traffic: dashes of light in both lanes.
        bool lane = v >= 2.6;
        int32_t seg = int32_t(std::floor(col / (lane ? 5.0 : 7.0)));
        uint32_t h = art::hash(seg, lane ? 1 : 2, 1201u);
        if (art::hash01(h) < 0.45) {
            double b = 0.5 + 0.8 * art::hash01(art::hash(h));
            return lane ? vec3(1.0, 0.06, 0.03) * b : vec3(1.0, 0.85, 0.55) * b;
        }
        return c + vec3(0.05, 0.03, 0.02);
    }
    if (v >= 4 && v < 4.8) return c + vec3(0.02, 0.03, 0.05);  // lower lip
    return c;
}

// The hazy spread of the far city below the towers: dark, with many small lights.
vec3 shade_far_ground(double col, double row) {
    vec3 c = mix(vec3(0.012, 0.010, 0.022), city_haze(col, row),
                 0.45 * std::exp(-(row - far_base_row) / 10.0));
    uint32_t h = art::hash(int32_t(std::floor(col * 1.5)), int32_t(std::floor(row)), 1301u);
    double odds = 0.06 + 0.25 * smoothstep(far_base_row, 235, row);
    if (art::hash01(h) < odds)
        c += vec3(1.0, 0.62, 0.28) * (0.12 + 0.35 * art::hash01(art::hash(h)));
    return c;
}

city build_city() {
    city ct;
    art::rng r(4711u);
    // Downtown centres: tall towers crowd there, the skyline drops between them.
    const double centres[4] = {95, 395, 640, 860}, spans[4] = {70, 55, 80, 48},
                 peak[4] = {1.0, 0.85, 0.95, 0.7};
    auto envelope = [&](double col) {
        double e = 0;
        for (int32_t k = 0; k < 4; k++) {
            double d = col_delta(col, centres[k]) / spans[k];
            e = std::max(e, peak[k] * std::exp(-d * d));
        }
        return e;
    };
    const vec3 warm(1.0, 0.66, 0.30), cool(0.55, 0.75, 1.0), amber(1.0, 0.48, 0.12);
    const vec3 glass_tints[5] = {vec3(0.010, 0.014, 0.030), vec3(0.008, 0.020, 0.026),
                                 vec3(0.022, 0.015, 0.012), vec3(0.016, 0.012, 0.030),
                                 vec3(0.012, 0.012, 0.016)};
    const vec3 accents[4] = {vec3(0.1, 0.8, 1.0), vec3(1.0, 0.12, 0.5), vec3(0.6, 0.3, 1.0),
                             vec3(0.2, 1.0, 0.6)};

    // Each row starts at its own column and runs once round, so no seam of
    // tower edges lines up anywhere, the wrap included.
    // Far row: many narrow hazy blocks.
    const double far_start = r.uniform(5, 30);
    for (double col = far_start; col < far_start + pan_w;) {
        tower t;
        t.tier = 0;
        t.w = r.uniform(7, 20);
        t.x0 = std::fmod(col, double(pan_w));
        t.top = r.uniform(116, 146) - 10 * envelope(col + t.w / 2);
        t.kind = r.uniform() < 0.25 ? kind_slant : r.uniform() < 0.2 ? kind_setback : kind_block;
        t.slant_dir = r.uniform() < 0.5 ? -1 : 1;
        t.slant = r.uniform(0.3, 0.6);
        t.style = style_grid;
        t.seed = r.next();
        t.floor_h = 3;
        t.win_w = 2.5;
        t.lit_share = 0.18;
        t.window = warm * 0.35;
        t.glass = vec3(0.02, 0.018, 0.035);
        if (r.uniform() < 0.15) t.spire = r.uniform(4, 10), t.spire_u = r.uniform(0.3, 0.7);
        ct.towers.push_back(t);
        col += t.w * r.uniform(0.55, 0.95);
    }
    // Middle row: the glass towers.
    const double mid_start = r.uniform(5, 30);
    for (double col = mid_start; col < mid_start + pan_w - 10;) {
        double e = envelope(col);
        if (e < 0.2 && r.uniform() < 0.7) {  // between the centres only the far row stands
            col += r.uniform(8, 20);
            continue;
        }
        tower t;
        t.tier = 1;
        t.w = r.uniform(13, 26) + 14 * e * r.uniform();
        t.x0 = std::fmod(col, double(pan_w));
        double tall = e * r.uniform(0.6, 1.0);
        t.top = 138 - 84 * tall - r.uniform(0, 8);
        double pick = r.uniform();
        t.kind = pick < 0.30   ? kind_block
                 : pick < 0.50 ? kind_setback
                 : pick < 0.63 ? kind_taper
                 : pick < 0.74 ? kind_dome
                 : pick < 0.88 ? kind_slant
                               : kind_needle;
        t.slant_dir = r.uniform() < 0.5 ? -1 : 1;
        t.slant = r.uniform(0.4, 0.9);
        double sp = r.uniform();
        t.style = sp < 0.45 ? style_grid : sp < 0.75 ? style_ribbon : style_curtain;
        t.seed = r.next();
        t.floor_h = r.uniform() < 0.5 ? 3 : 4;
        t.win_w = r.uniform(2.5, 4.0);
        t.lit_share = r.uniform(0.15, 0.5);
        double wc = r.uniform();
        t.window = (wc < 0.55 ? warm : wc < 0.85 ? cool : amber) * r.uniform(0.35, 0.6);
        t.accent = accents[r.next() % 4];
        t.glass = glass_tints[r.next() % 5];
        if (t.kind != kind_needle && t.kind != kind_dome && r.uniform() < 0.5 + 0.4 * e)
            t.spire = r.uniform(5, 12 + 22 * e),
            t.spire_u = r.uniform() < 0.6 ? 0.5 : r.uniform(0.25, 0.75);
        ct.towers.push_back(t);
        col += t.w * r.uniform(0.6, 1.05) + (e < 0.4 ? r.uniform(4, 20) : r.uniform(0, 5));
    }
    // Front row: low dark blocks with bright windows.
    const double near_start = r.uniform(5, 30);
    for (double col = near_start; col < near_start + pan_w;) {
        tower t;
        t.tier = 2;
        t.w = r.uniform(22, 52);
        t.x0 = std::fmod(col, double(pan_w));
        t.top = r.uniform(194, 218);
        t.kind = r.uniform() < 0.3 ? kind_slant : r.uniform() < 0.3 ? kind_setback : kind_block;
        t.slant_dir = r.uniform() < 0.5 ? -1 : 1;
        t.slant = r.uniform(0.15, 0.35);
        t.style = r.uniform() < 0.5 ? style_grid : style_ribbon;
        t.seed = r.next();
        t.floor_h = 4;
        t.win_w = r.uniform(3.5, 5.5);
        t.lit_share = r.uniform(0.15, 0.4);
        t.window = (r.uniform() < 0.7 ? warm : cool) * r.uniform(0.3, 0.5);
        t.accent = accents[r.next() % 4];
        t.glass = glass_tints[r.next() % 5] * 0.8;
        if (r.uniform() < 0.4) t.spire = r.uniform(4, 9), t.spire_u = r.uniform(0.2, 0.8);
        ct.towers.push_back(t);
        col += t.w * r.uniform(0.7, 1.0);
    }
    // Nearest first within a row: later-placed towers of a row stand in front.
    for (int32_t i = int32_t(ct.towers.size()) - 1; i >= 0; i--) {
        const tower &t = ct.towers[size_t(i)];
        int32_t c0 = int32_t(std::floor(t.x0)), c1 = int32_t(std::floor(t.x0 + t.w));
        if (c1 - c0 >= pan_w) c1 = c0 + pan_w - 1;
        for (int32_t cc = c0; cc <= c1; cc++)
            ct.columns[t.tier][paint::wrap(cc, pan_w)].push_back(i);
    }
    return ct;
}

// Colour of one sample, or false where the sky shows.
bool city_sample(const city &ct, double col, double row, vec3 *out) {
    int32_t ci = paint::wrap(int32_t(std::floor(col)), pan_w);
    auto try_tier = [&](int32_t tier) {
        for (int32_t i : ct.columns[tier][ci]) {
            const tower &t = ct.towers[size_t(i)];
            double u = col - t.x0;
            if (u < 0) u += pan_w;
            if (tower_inside(t, u, row)) {
                *out = shade_tower(t, col, u, row);
                return true;
            }
        }
        return false;
    };
    if (try_tier(2)) return true;
    if (road_inside(col, row)) {
        *out = shade_road(col, row);
        return true;
    }
    if (try_tier(1) || try_tier(0)) return true;
    if (row >= far_base_row) {
        *out = shade_far_ground(col, row);
        return true;
    }
    return false;
}

}  // namespace

forge_image forge_pan_front(void) {
    forge_image img(pan_w, pan_h);
    const city ct = build_city();
    for (int32_t y = 0; y < pan_h; y++)
        for (int32_t x = 0; x < pan_w; x++) {
            vec3 sum;
            int32_t covered = 0;
            for (int32_t j = 0; j < ss; j++)
                for (int32_t i = 0; i < ss; i++) {
                    vec3 c;
                    if (city_sample(ct, x + (i + 0.5) / ss, y + (j + 0.5) / ss, &c)) {
                        sum += c;
                        covered++;
                    }
                }
            uint32_t p = front_key;
            if (covered * 2 >= ss * ss) {
                p = art::to_pixel(art::tonemap(sum / covered * 1.15));
                if (p == front_key) p ^= 0x00010000u;  // never the key colour
            }
            img.at(x, y) = p;
        }
    return img;
}

// pic_finale.cpp -- the closing picture: the sun going down into a sea of
// clouds, the ringed giant filling the sky, and a lone spire with its beacon
// rising from the clouds. Big shapes, so it survives shaking and blurring.
#include <cmath>

#include "assets/pic_kit.h"

using namespace pic;

namespace {

struct finale_scene {
    heightfield sea;
    camera cam;
    vec3 sun;
    ringed_planet planet;
    vec3 spire;        // foot of the spire, deep below the cloud tops
    double spire_h;    // its crown above the foot
    double sea_level;  // mean cloud top, for beyond the grid
};

// Billowed cloud tops: folded noise gives round heads and sharp creases.
double cloud_tops(const void *, double x, double z) {
    double px = x * 0.07, pz = z * 0.07;
    double h = 0, amp = 1, norm = 0;
    for (int32_t o = 0; o < 5; o++) {
        h += amp * std::fabs(gnoise2(px, pz));
        norm += amp;
        amp *= 0.5;
        double nx = 1.6 * px - 1.2 * pz, nz = 1.2 * px + 1.6 * pz;
        px = nx + 2.1;
        pz = nz - 4.7;
    }
    h /= norm;
    double swell = fbm2(x * 0.012 + 3, z * 0.012, 3);
    // A bank of cloud heaped round the foot of the spire.
    double sx = x + 7, sz = z - 24;
    double bank = std::exp(-(sx * sx + sz * sz) * 0.03);
    return 3.2 * h + 2.5 * swell + 4.0 * bank * (0.6 + h);
}

vec3 sunset_sky(const finale_scene &s, vec3 rd) {
    double e = rd.y;
    double mu = dot(rd, s.sun);
    double toward = std::pow(
        std::max(dot(normalize(vec3(rd.x, 0, rd.z)), normalize(vec3(s.sun.x, 0, s.sun.z))), 0.0),
        2);
    double ee = std::max(e, 0.0);
    vec3 zenith(0.012, 0.018, 0.075), mid(0.20, 0.06, 0.19), low(1.2, 0.40, 0.15);
    vec3 col = mix(low, mid, smoothstep(0.0, 0.16, std::pow(ee, 0.8)));
    col = mix(col, zenith, smoothstep(0.08, 0.42, ee));
    col += vec3(1.6, 0.7, 0.25) * (toward * std::exp(-ee * 16) * 0.5);
    double g = std::max(mu, 0.0);
    col += vec3(2.2, 1.0, 0.4) * (0.22 * std::pow(g, 12) + 0.9 * std::pow(g, 120));
    // The giant lies beyond the air, so much of the sky's glow stays in front.
    double pcover = 0;
    vec3 pc = planet_sample(s.planet, rd, &pcover);
    col = col * (1 - 0.55 * pcover) + pc;
    // The sun: a big soft disc, flattened by the thick air near the horizon.
    vec3 sd = rd - s.sun;
    double dd = std::sqrt(sd.x * sd.x + sd.y * sd.y * 1.3 + sd.z * sd.z);
    col += vec3(14, 9, 4.5) * smoothstep(0.032, 0.028, dd);
    // Bands of high cloud catching the last light.
    if (e > 0.01) {
        double k = 1 / (e + 0.04);
        double px = rd.x * k * 1.6, pz = rd.z * k * 1.6;
        double c = fbm2(px * 0.35 + 7, pz * 2.4, 6);
        double band =
            smoothstep(0.0, 0.5, c) * smoothstep(0.01, 0.06, e) * (1 - smoothstep(0.1, 0.25, e));
        vec3 lit =
            mix(vec3(0.35, 0.10, 0.22), vec3(2.4, 0.9, 0.35), std::pow(std::max(mu, 0.0), 3));
        col = mix(col, lit * (0.4 + 0.6 * c), band * 0.6 * (1 - 0.6 * pcover));
    }
    // The first stars at the top, away from the sun.
    double dark = smoothstep(0.35, 0.7, ee) * (1 - pcover);
    if (dark > 0) col += starfield(rd, 0.007, 0.06, 61) * (dark * 0.4);
    return col;
}

// Sunset haze between the eye and t, golden towards the sun.
vec3 air(const finale_scene &s, vec3 rd, double t, vec3 col) {
    double mu = std::max(dot(rd, s.sun), 0.0);
    double haze = 1 - std::exp(-t * 0.0045);
    vec3 hc = mix(vec3(0.32, 0.10, 0.18), vec3(1.7, 0.75, 0.32), std::pow(mu, 6));
    return mix(col, hc, haze);
}

vec3 cloud_shade(const finale_scene &s, vec3 p, vec3 rd) {
    vec3 n = hf_normal(s.sea, p.x, p.z);
    // Soft small-scale relief in the shading only.
    double e = 0.02, f = 0.9;
    double d0 = fbm2(p.x * f, p.z * f, 4);
    double ddx = (fbm2((p.x + e) * f, p.z * f, 4) - d0) / e;
    double ddz = (fbm2(p.x * f, (p.z + e) * f, 4) - d0) / e;
    n = normalize(n + vec3(-ddx, 0, -ddz) * 0.1);

    double vis = hf_sun(s.sea, p.x, p.z);
    double wrap = clamp((dot(n, s.sun) + 0.12) / 1.12, 0.0, 1.0);
    double mu = std::max(dot(rd, s.sun), 0.0);
    vec3 sun_col(3.0, 1.35, 0.55);
    const heightfield &hf = s.sea;
    double cell = hf.size / (hf.n - 1) * 4;
    double avg = 0.25 * (hf_height(hf, p.x + cell, p.z) + hf_height(hf, p.x - cell, p.z) +
                         hf_height(hf, p.x, p.z + cell) + hf_height(hf, p.x, p.z - cell));
    double ao = clamp(0.55 + (p.y - avg) * 1.2, 0.2, 1.0);
    vec3 light = sun_col * (wrap * wrap * vis);
    light += vec3(0.05, 0.045, 0.13) * ((0.3 + 0.7 * n.y) * ao);  // the deepening upper sky
    // The glowing west lights whatever faces it, even in the shadows.
    vec3 west = normalize(vec3(s.sun.x, 0, s.sun.z));
    light += vec3(0.30, 0.12, 0.08) * (std::max(dot(n, west), 0.0) * ao);
    // Silver lining: sunlight through the thin crests of the heads, seen
    // against the sun.
    double crest = smoothstep(0.0, 0.35, p.y - avg);
    double away = 1 - std::max(dot(n, -rd), 0.0);  // turned from the eye
    light += sun_col * (std::pow(mu, 6) * crest * (0.3 + 0.7 * away) * vis * 2.2);
    return vec3(0.9, 0.86, 0.9) * light;
}

// The spire: a slender tapered needle with rings and a crown, as a distance
// field. Heights are measured down from its crown.
double spire_dist(const finale_scene &s, vec3 p) {
    vec3 q = p - s.spire;
    double top = s.spire_h;
    double r = std::sqrt(q.x * q.x + q.z * q.z);
    double down = top - q.y;  // distance below the crown
    double radius = 0.11 + 0.05 * std::max(down, 0.0);
    double body = std::max(r - radius, std::max(-q.y, q.y - top));
    // Three thin rings round the upper shaft, narrowing upwards.
    for (int32_t k = 0; k < 3; k++) {
        double dy = down - (3.0 + 1.1 * k);
        double ring_r = 0.62 + 0.16 * k;
        body = std::min(body, std::max(std::fabs(dy) - 0.045, r - ring_r));
    }
    // The crown: a bulb and a needle above it.
    double by = down - 1.4;
    body = std::min(body, std::sqrt(r * r + by * by * 0.35) - 0.3);
    double ny = q.y - (top + 0.9);
    body = std::min(body, std::max(r - 0.025, std::fabs(ny) - 0.9));
    return body;
}

double spire_march(const finale_scene &s, vec3 ro, vec3 rd, double tmax) {
    // Only rays that pass near its axis need marching.
    vec3 oc = ro - s.spire;
    double a = rd.x * rd.x + rd.z * rd.z;
    if (a < 1e-12) return -1;
    double b = oc.x * rd.x + oc.z * rd.z;
    double c = oc.x * oc.x + oc.z * oc.z - 1.0;
    double disc = b * b - a * c;
    if (disc < 0) return -1;
    double t0 = (-b - std::sqrt(disc)) / a, t1 = (-b + std::sqrt(disc)) / a;
    double t = std::max(t0, 0.0);
    t1 = std::min(t1, tmax);
    for (int32_t i = 0; i < 96 && t < t1; i++) {
        double d = spire_dist(s, ro + rd * t);
        if (d < 0.0015 * t) return t;
        t += d * 0.8;
    }
    return -1;
}

vec3 spire_shade(const finale_scene &s, vec3 p, vec3 rd) {
    const double e = 0.002;
    double d0 = spire_dist(s, p);
    vec3 n =
        normalize(vec3(spire_dist(s, p + vec3(e, 0, 0)) - d0, spire_dist(s, p + vec3(0, e, 0)) - d0,
                       spire_dist(s, p + vec3(0, 0, e)) - d0));
    // A dark silhouette with a hot rim where it faces the low sun.
    double rim = std::pow(1 - std::max(dot(n, -rd), 0.0), 5) * std::max(dot(n, s.sun) + 0.1, 0.0);
    vec3 col = vec3(0.012, 0.008, 0.018) + vec3(0.03, 0.015, 0.04) * (0.5 + 0.5 * n.y);
    col += vec3(2.5, 1.1, 0.45) * rim;
    // Lit windows down the shaft.
    vec3 q = p - s.spire;
    double row = fract(q.y * 1.3);
    double col_a = fract(std::atan2(q.z, q.x) * 6 / (2 * PI));
    double win = smoothstep(0.12, 0.06, std::fabs(row - 0.5)) *
                 smoothstep(0.12, 0.06, std::fabs(col_a - 0.5));
    bool lit = hash21(int32_t(std::floor(q.y * 1.3)),
                      int32_t(std::floor(std::atan2(q.z, q.x) * 6 / (2 * PI) + 6)), 9) > 0.55;
    if (lit) col += vec3(1.8, 1.0, 0.45) * (win * 0.5);
    return col;
}

vec3 finale_shade(const void *scene, double x, double y) {
    const finale_scene &s = *static_cast<const finale_scene *>(scene);
    vec3 ro = s.cam.pos, rd = camera_ray(s.cam, x, y);
    double tc = hf_march(s.sea, ro, rd, 260);
    double far_t = -1;
    if (tc < 0 && rd.y < 0) far_t = (s.sea_level - ro.y) / rd.y;  // past the grid
    double tlimit = tc > 0 ? tc : (far_t > 0 ? far_t : 400);
    double ts = spire_march(s, ro, rd, tlimit);
    vec3 col;
    if (ts > 0) {
        col = air(s, rd, ts * 0.3, spire_shade(s, ro + rd * ts, rd));
    } else if (tc > 0) {
        col = air(s, rd, tc, cloud_shade(s, ro + rd * tc, rd));
    } else if (far_t > 0) {
        col = air(s, rd, far_t, vec3(0.5, 0.3, 0.35));
    } else {
        col = sunset_sky(s, rd);
    }
    // The beacon on the crown.
    vec3 tip = s.spire + vec3(0, s.spire_h + 1.8, 0);
    vec3 to = tip - ro;
    double along = dot(to, rd);
    if (along > 0 && (ts < 0 || along < ts + 0.5)) {
        double miss2 = dot(to, to) - along * along;
        double ang2 = miss2 / (along * along);
        col += vec3(1.0, 0.35, 0.3) * (0.00003 / (ang2 + 0.000012));
    }
    return col;
}

}  // namespace

forge_image forge_pic_finale(void) {
    finale_scene s;
    s.sun = sky_direction(-6, 3.5);
    hf_build(s.sea, 768, -90, 0, 180, cloud_tops, nullptr);
    hf_build_sun(s.sea, s.sun, 12, 40);
    s.sea_level = 0.5 * (s.sea.hmin + s.sea.hmax);
    vec3 eye(0, s.sea.hmax + 3.0, 2);
    s.cam = make_camera(eye, eye + vec3(0.02, 0.0, 1), 52);
    s.spire = vec3(-7, s.sea.hmin - 20, 24);
    s.spire_h = (eye.y - s.spire.y) + 4.5;

    ringed_planet &p = s.planet;
    p.dir = sky_direction(19, 14.5);
    p.radius = 0.185;
    p.pole = normalize(vec3(0.35, 1, -0.3));
    p.ring_in = 1.35;
    p.ring_out = 2.4;
    p.sun = s.sun;
    p.sun_col = vec3(4.5, 2.6, 1.5);
    p.band_a = vec3(0.60, 0.42, 0.36);
    p.band_b = vec3(0.30, 0.28, 0.40);
    p.band_c = vec3(0.80, 0.62, 0.48);
    p.ring_col = vec3(0.80, 0.62, 0.52);
    p.night = vec3(0.015, 0.01, 0.03);
    p.rim = vec3(1.4, 0.6, 0.4);

    sampling sm;
    sm.base = 2;
    sm.extra = 3;
    sm.threshold = 0.03;
    sm.seed = 61;
    hdr_image img = render(320, 240, finale_shade, &s, sm);
    bloom(img, 1.2, 5, 0.3);
    finish(img, 1.0, 0.4);
    return quantize(img, 0xF1A1u);
}

// pic_intro.cpp -- the two opening pictures: the seventh dawn over the
// mountains of Velmora, and the same world from a lake shore at blue hour.
#include <cmath>

#include "assets/pic_kit.h"

using namespace pic;

namespace {

// ---------------------------------------------------------------- the land

// Eroded-looking mountains: octaves are damped where the slope built up by
// the coarser ones is steep, so flanks stay smooth and crests stay sharp.
double mountains(double x, double z, int32_t octaves) {
    double px = x * 0.075, pz = z * 0.075;
    double a = 0, b = 1, gx = 0, gz = 0;
    for (int32_t o = 0; o < octaves; o++) {
        double dx, dz;
        double n = vnoise2d(px, pz, &dx, &dz);
        gx += dx;
        gz += dz;
        a += b * n / (1 + gx * gx + gz * gz);
        b *= 0.5;
        double nx = 1.6 * px - 1.2 * pz, nz = 1.2 * px + 1.6 * pz;
        px = nx + 3.7;
        pz = nz - 1.3;
    }
    return a;
}

// Depth bands of the dawn view: the ridge we stand on, a misty valley, the
// high range in the light, and a faint far range closing the horizon.
double dawn_land(const void *, double x, double z) {
    // Seven octaves: finer ones would fall between the grid points.
    double m = mountains(x, z, 7);
    double r = ridged2(x * 0.035 + 1.7, z * 0.035 - 0.4, 6);
    double near = 1 - smoothstep(6, 16, z);
    double range = smoothstep(32, 52, z) * (1 - 0.45 * smoothstep(70, 95, z));
    double far = smoothstep(92, 118, z);
    double base = -3.0 + 3.6 * near + 2.0 * far;
    double h = base + 2.2 * m;
    h += range * (15 * r * r + 5 * m);
    h += far * (9 * r * r + 3 * m);
    h += near * (1.6 * m);
    double mid = smoothstep(8, 18, z) * (1 - smoothstep(34, 48, z));
    h += mid * (2.2 * m + 3.0 * r * r);
    return h;
}

struct dawn_scene {
    heightfield land;
    camera cam;
    vec3 sun;
    ringed_planet planet, moon;
};

vec3 dawn_sky(const dawn_scene &s, vec3 rd) {
    double e = rd.y;
    double mu = dot(rd, s.sun);
    double sunside = std::pow(0.5 + 0.5 * mu, 5);
    vec3 zenith(0.006, 0.008, 0.035), mid(0.05, 0.035, 0.13);
    vec3 hz_away(0.22, 0.13, 0.28), hz_sun(1.35, 0.62, 0.30);
    vec3 hz = mix(hz_away, hz_sun, sunside);
    double ee = std::max(e, 0.0);
    vec3 col = mix(hz, mid, smoothstep(0.0, 0.28, std::pow(ee, 0.8)));
    col = mix(col, zenith, smoothstep(0.15, 0.85, ee));
    // A warm band right on the horizon under the sun.
    col += vec3(1.2, 0.5, 0.2) * (std::exp(-ee * 28) * 0.6 * sunside);

    // The giant and its small moon, seen through a little of the sky's glow.
    double pcover = 0, mcover = 0;
    vec3 mc = planet_sample(s.moon, rd, &mcover);
    col = col * (1 - 0.85 * mcover) + mc;
    vec3 pc = planet_sample(s.planet, rd, &pcover);
    col = col * (1 - 0.9 * pcover) + pc;
    pcover = std::max(pcover, mcover);
    // Stars where the sky is still dark.
    double dark = smoothstep(0.12, 0.5, ee) * (1 - smoothstep(0.2, 0.8, sunside));
    if (dark > 0) {
        vec3 st = starfield(rd, 0.0075, 0.09, 71) + starfield(rd, 0.0041, 0.05, 72) * 0.5;
        col += st * (dark * (1 - pcover) * 0.6);  // never through the planet
    }
    // High thin clouds catching the first light.
    if (e > 0.015) {
        double k = 1 / (e + 0.05);
        double px = rd.x * k * 2.2, pz = rd.z * k * 2.2;
        double c = fbm2(px * 0.55 + 3, pz * 2.1, 6);
        double wisp = smoothstep(0.05, 0.55, c + 0.15 * fbm2(px * 3, pz * 9, 3));
        wisp *= smoothstep(0.015, 0.07, e) * (1 - smoothstep(0.1, 0.22, e));
        vec3 lit = mix(vec3(0.30, 0.16, 0.32), vec3(2.2, 0.95, 0.55), std::pow(0.5 + 0.5 * mu, 3));
        col = mix(col, lit * (0.5 + 0.5 * c), wisp * 0.5 * (1 - 0.75 * pcover));
    }
    // The sun itself, just clearing the range, and its glow.
    double g = std::max(mu, 0.0);
    col += vec3(1.6, 0.85, 0.45) * (0.45 * std::pow(g, 14) + 1.5 * std::pow(g, 420));
    col += vec3(30, 22, 14) * smoothstep(0.99991, 0.99995, mu);
    return col;
}

// Light scattered in by the haze and the valley mist between the eye and t.
vec3 dawn_air(const dawn_scene &s, vec3 ro, vec3 rd, double t, vec3 col) {
    double mu = dot(rd, s.sun);
    // Haze everywhere, thicker far away.
    double haze = 1 - std::exp(-t * 0.0065);
    // Mist lying in the valleys: density a * exp(-b * y), integrated along the ray.
    const double a = 0.3, b = 1.0, floor_y = -0.5;
    double ry = std::fabs(rd.y) < 1e-5 ? 1e-5 : rd.y;
    double mist = a / b * std::exp(-b * (ro.y - floor_y)) * (1 - std::exp(-b * ry * t)) / ry;
    // Patches: the mist is looked up where the ray passes its upper layer.
    double cross_y = floor_y + 1.6;
    double tc = (cross_y - ro.y) / ry;
    {
        vec3 q = ro + rd * (tc > 0 ? std::min(tc, t) : t);
        double patch = fbm2(q.x * 0.09, q.z * 0.16, 5);
        mist *= clamp(0.75 + 1.3 * patch, 0.25, 1.6);
    }
    mist = 1 - std::exp(-std::max(mist, 0.0));
    vec3 haze_col =
        mix(vec3(0.16, 0.11, 0.24), vec3(0.8, 0.45, 0.30), std::pow(std::max(mu, 0.0), 10));
    vec3 mist_col =
        mix(vec3(0.20, 0.17, 0.32), vec3(1.25, 0.70, 0.45), std::pow(std::max(mu, 0.0), 4));
    col = mix(col, haze_col, haze);
    col = mix(col, mist_col, mist * 0.85);
    return col;
}

vec3 dawn_ground(const dawn_scene &s, vec3 p, vec3 rd) {
    const heightfield &hf = s.land;
    vec3 n = hf_normal(hf, p.x, p.z);
    // Fine detail below the grid: bumps in the shading only.
    double e = 0.01;
    double d0 = fbm2(p.x * 2.3, p.z * 2.3, 5);
    double ddx = (fbm2((p.x + e) * 2.3, p.z * 2.3, 5) - d0) / e;
    double ddz = (fbm2(p.x * 2.3, (p.z + e) * 2.3, 5) - d0) / e;
    n = normalize(n + vec3(-ddx, 0, -ddz) * 0.09);

    double slope = n.y;
    double cell = hf.size / (hf.n - 1);
    double avg = 0.25 * (hf_height(hf, p.x + 3 * cell, p.z) + hf_height(hf, p.x - 3 * cell, p.z) +
                         hf_height(hf, p.x, p.z + 3 * cell) + hf_height(hf, p.x, p.z - 3 * cell));
    double ao = clamp(0.65 + (p.y - avg) * 2.5, 0.15, 1.0);

    vec3 rock(0.12, 0.095, 0.11);
    vec3 dust(0.30, 0.13, 0.075);
    vec3 frost(0.55, 0.56, 0.66);
    double strata = 0.5 + 0.5 * gnoise2(p.y * 6 + 0.5 * d0, p.x * 0.05);
    double grit = fbm2(p.x * 9, p.z * 9, 3);
    vec3 alb = rock * (0.75 + 0.5 * strata) * (0.8 + 0.4 * grit);
    alb = mix(alb, dust * (0.85 + 0.3 * grit), smoothstep(0.7, 0.9, slope + 0.15 * d0));
    double snow_line = 8.5 + 2.5 * d0;
    alb =
        mix(alb, frost, smoothstep(snow_line, snow_line + 1.5, p.y) * smoothstep(0.55, 0.8, slope));

    double sun_vis = hf_sun(hf, p.x, p.z);
    double diff = std::max(dot(n, s.sun), 0.0);
    vec3 back = normalize(vec3(-s.sun.x, 0, -s.sun.z));
    vec3 light = vec3(2.6, 1.45, 0.85) * (diff * sun_vis);
    light += vec3(0.11, 0.10, 0.22) * ((0.6 + 0.4 * n.y) * ao);            // the violet sky
    light += vec3(0.10, 0.05, 0.04) * (std::max(dot(n, back), 0.0) * ao);  // glow off the land
    // Rim of light on crests against the sun.
    double rim = std::pow(1 - std::max(dot(n, -rd), 0.0), 4) * sun_vis;
    vec3 col = alb * light +
               vec3(1.0, 0.55, 0.3) * (rim * 0.35 * std::pow(std::max(dot(rd, s.sun), 0.0), 2));
    return col;
}

vec3 dawn_shade(const void *scene, double x, double y) {
    const dawn_scene &s = *static_cast<const dawn_scene *>(scene);
    vec3 rd = camera_ray(s.cam, x, y);
    vec3 ro = s.cam.pos;
    double t = hf_march(s.land, ro, rd, 170);
    if (t > 0) return dawn_air(s, ro, rd, t, dawn_ground(s, ro + rd * t, rd));
    return dawn_sky(s, rd);
}

}  // namespace

forge_image forge_pic_intro(void) {
    dawn_scene s;
    s.sun = sky_direction(50, 12);
    hf_build(s.land, 896, -64, -6, 130, dawn_land, nullptr);
    hf_build_sun(s.land, s.sun, 8, 22);
    vec3 eye(0, 0, 0);
    eye.y = hf_height(s.land, 0, 0) + 2.4;
    s.cam = make_camera(eye, eye + vec3(0.05, 0.0, 1), 48);

    ringed_planet &p = s.planet;
    p.dir = sky_direction(-13, 11.5);
    p.radius = 0.13;
    p.pole = normalize(vec3(-0.45, 1, -0.12));
    p.ring_in = 1.35;
    p.ring_out = 2.35;
    p.sun = s.sun;
    p.sun_col = vec3(1.5, 1.05, 0.8);
    p.band_a = vec3(0.55, 0.45, 0.40);
    p.band_b = vec3(0.22, 0.34, 0.38);
    p.band_c = vec3(0.75, 0.62, 0.50);
    p.ring_col = vec3(0.75, 0.6, 0.52);
    p.night = vec3(0.006, 0.006, 0.016);
    p.rim = vec3(0.9, 0.5, 0.4);

    ringed_planet &m = s.moon;
    m = p;
    m.dir = sky_direction(24, 17);
    m.radius = 0.022;
    m.ring_in = m.ring_out = 0;  // no rings
    m.band_a = vec3(0.5, 0.48, 0.5);
    m.band_b = vec3(0.42, 0.40, 0.45);
    m.band_c = vec3(0.6, 0.55, 0.55);
    m.sun_col = vec3(4.0, 3.0, 2.4);
    m.night = vec3(0.05, 0.045, 0.07);  // shine from the giant

    sampling sm;
    sm.base = 2;
    sm.extra = 3;
    sm.threshold = 0.03;
    sm.seed = 11;
    hdr_image img = render(320, 240, dawn_shade, &s, sm);
    bloom(img, 1.0, 5, 0.35);
    finish(img, 1.0, 0.35);
    return quantize(img, 0x1A7u);
}

// ---------------------------------------------------------------- blue hour

namespace {

// The lake: still water at y = 0, a far shore of high peaks, a rocky spit on
// the right where the beacon stands.
double lake_land(const void *, double x, double z) {
    double m = mountains(x * 1.3 + 40, z * 1.3, 7);
    double r = ridged2(x * 0.03 - 3.1, z * 0.03 + 2.2, 6);
    double shore = z - 34 - 7 * gnoise2(x * 0.04, 0.3);
    double far = smoothstep(-4, 22, shore);
    double h = -2.2 + 1.2 * m;
    h += far * (17 * r * r + 6 * m + 3);
    // Banks to either side, low so they frame the water without closing it.
    h += 3.0 * smoothstep(14, 30, std::fabs(x + 2)) * (0.7 + 0.5 * m);
    // The spit: a low mound reaching in from the right.
    double sx = x - 9.5, sz = z - 17;
    h += 3.0 * std::exp(-(sx * sx * 0.05 + sz * sz * 0.02)) * (0.8 + 0.4 * m);
    return h;
}

struct lake_scene {
    heightfield land;
    camera cam;
    ringed_planet planet;
    vec3 moonlight;  // towards the giant, which lights the land
    vec3 beacon;     // base of the monolith
    double beacon_h = 3.6, beacon_w = 0.6, beacon_d = 0.22;
};

constexpr vec3 BEACON_GLOW(0.25, 0.95, 1.1);

vec3 aurora(vec3 rd) {
    if (rd.y <= 0.02) return vec3();
    // The curtains hang about 60 ahead, swaying by up to 17: rays that pass
    // their heights well before or beyond that see none of them.
    double z_low = rd.z * 10 / rd.y, z_high = rd.z * 22 / rd.y;
    if (std::max(z_low, z_high) < 60 - 42 || std::min(z_low, z_high) > 60 + 42) return vec3();
    vec3 acc;
    // Curtains between two heights, sampled in slices along the ray.
    const int32_t steps = 8;
    // Slices shifted by a per-ray amount, so the supersampling blends them
    // instead of showing them as bands.
    double jitter = art::hash01(art::hash(int32_t(rd.x * 1e7), int32_t(rd.y * 1e7), 17u));
    for (int32_t i = 0; i < steps; i++) {
        double hgt = 10 + (i + jitter) * (12.0 / steps);
        double t = hgt / rd.y;
        double x = rd.x * t, z = rd.z * t;
        double wave = z - 60 - 14 * gnoise2(x * 0.018 + 1.3, 0.7) - 3 * gnoise2(x * 0.09, 2.2);
        double band = std::exp(-wave * wave * 0.02);
        double rays = 0.55 + 0.45 * gnoise2(x * 0.35, hgt * 0.02 + 5.1);
        double k = double(i) / steps;
        vec3 c = mix(vec3(0.15, 1.0, 0.55), vec3(0.55, 0.25, 1.0), k * k);
        acc += c * (band * rays * (1 - k) * (0.4 + 0.6 * k * (1 - k) * 4));
    }
    return acc * (0.079 * smoothstep(0.02, 0.15, rd.y));
}

vec3 night_sky(const lake_scene &s, vec3 rd) {
    double e = std::max(rd.y, 0.0);
    vec3 col =
        mix(vec3(0.035, 0.05, 0.10), vec3(0.006, 0.009, 0.028), smoothstep(0.0, 0.5, std::sqrt(e)));
    // The last of the dusk, low on the left.
    double dusk =
        std::pow(std::max(0.0, dot(normalize(vec3(rd.x, 0, rd.z)), sky_direction(-60, 0))), 3);
    col += vec3(0.10, 0.05, 0.12) * (dusk * std::exp(-e * 9));
    col += aurora(rd);
    double cover = 0;
    vec3 pc = planet_sample(s.planet, rd, &cover);
    vec3 st = starfield(rd, 0.006, 0.035, 91) + starfield(rd, 0.0035, 0.03, 92) * 0.5 +
              starfield(rd, 0.011, 0.03, 93);
    col += st * (smoothstep(0.01, 0.15, e) * (1 - cover) * 0.22);
    // A faint band of the galaxy behind it all.
    double band = dot(rd, normalize(vec3(0.5, 0.35, -0.8)));
    double milky =
        std::exp(-band * band * 18) * (0.5 + 0.5 * fbm2(rd.x * 6, rd.y * 6 + rd.z * 3, 5));
    col += vec3(0.05, 0.045, 0.07) * (milky * (1 - cover) * smoothstep(0.02, 0.3, e));
    return col * (1 - 0.92 * cover) + pc;
}

// Ray against the monolith (an axis-aligned slab); returns t and the normal.
double beacon_hit(const lake_scene &s, vec3 ro, vec3 rd, vec3 *n) {
    vec3 lo = s.beacon - vec3(s.beacon_w, 0.5, s.beacon_d);
    vec3 hi = s.beacon + vec3(s.beacon_w, s.beacon_h, s.beacon_d);
    double t0 = -1e30, t1 = 1e30;
    int32_t axis = 0;
    double sign = 1;
    double o[3] = {ro.x, ro.y, ro.z}, d[3] = {rd.x, rd.y, rd.z};
    double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int32_t k = 0; k < 3; k++) {
        if (std::fabs(d[k]) < 1e-12) {
            if (o[k] < l[k] || o[k] > h[k]) return -1;
            continue;
        }
        double a = (l[k] - o[k]) / d[k], b = (h[k] - o[k]) / d[k];
        double sg = -1;
        if (a > b) {
            double tmp = a;
            a = b;
            b = tmp;
            sg = 1;
        }
        if (a > t0) {
            t0 = a;
            axis = k;
            sign = sg;
        }
        t1 = std::min(t1, b);
    }
    if (t0 > t1 || t0 <= 1e-4) return -1;
    *n = vec3(axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0);
    return t0;
}

vec3 beacon_shade(const lake_scene &s, vec3 p, vec3 n, vec3 rd) {
    // A dark slab, a glowing seam up the middle of each face that brightens
    // towards the crown, and the crown itself alight.
    double u = n.z != 0 ? p.x - s.beacon.x : p.z - s.beacon.z;
    double v = p.y - s.beacon.y;
    double lines =
        smoothstep(0.03, 0.0, std::fabs(u)) * std::pow(clamp(v / s.beacon_h, 0.0, 1.0), 2);
    double top = smoothstep(s.beacon_h - 0.12, s.beacon_h, v);
    vec3 env = night_sky(s, reflect(rd, n)) * 0.25;
    vec3 col = vec3(0.012, 0.014, 0.02) + env;
    col += BEACON_GLOW * (lines * 3.5 + top * 4);
    return col;
}

vec3 lake_ground(const lake_scene &s, vec3 p) {
    const heightfield &hf = s.land;
    vec3 n = hf_normal(hf, p.x, p.z);
    double d0 = fbm2(p.x * 2.1, p.z * 2.1, 4);
    double e = 0.01;
    double ddx = (fbm2((p.x + e) * 2.1, p.z * 2.1, 4) - d0) / e;
    double ddz = (fbm2(p.x * 2.1, (p.z + e) * 2.1, 4) - d0) / e;
    n = normalize(n + vec3(-ddx, 0, -ddz) * 0.08);
    vec3 alb = vec3(0.10, 0.09, 0.11) * (0.8 + 0.4 * d0);
    double snow = smoothstep(9 + 2 * d0, 11 + 2 * d0, p.y) * smoothstep(0.5, 0.75, n.y);
    alb = mix(alb, vec3(0.55, 0.6, 0.7), snow);
    double vis = hf_sun(hf, p.x, p.z);
    vec3 light = vec3(0.55, 0.45, 0.38) * (std::max(dot(n, s.moonlight), 0.0) * vis);
    light += vec3(0.03, 0.045, 0.09) * (0.5 + 0.5 * n.y);
    // The beacon lights the rocks round it.
    vec3 bc = s.beacon + vec3(0, 1.8, 0);
    vec3 l = bc - p;
    double dd = dot(l, l);
    light += BEACON_GLOW * (0.9 * std::max(dot(n, l / std::sqrt(dd)), 0.0) / (1 + dd));
    vec3 col = alb * light;
    double haze = 1 - std::exp(-length(p - s.cam.pos) * 0.012);
    return mix(col, vec3(0.03, 0.045, 0.085), haze);
}

// Everything but the water: the view of a ray that left the lake.
vec3 lake_trace_dry(const lake_scene &s, vec3 ro, vec3 rd, double *hit_t) {
    vec3 bn;
    double tb = beacon_hit(s, ro, rd, &bn);
    double tl = hf_march(s.land, ro, rd, 160);
    if (tb > 0 && (tl < 0 || tb < tl)) {
        *hit_t = tb;
        return beacon_shade(s, ro + rd * tb, bn, rd);
    }
    if (tl > 0) {
        *hit_t = tl;
        return lake_ground(s, ro + rd * tl);
    }
    *hit_t = -1;
    return night_sky(s, rd);
}

// The beacon's halo in the air, added along any ray that passes near it.
vec3 beacon_halo(const lake_scene &s, vec3 ro, vec3 rd, double tmax) {
    vec3 c = s.beacon + vec3(0, s.beacon_h * 0.55, 0);
    double t = std::max(0.0, dot(c - ro, rd));
    if (tmax > 0) t = std::min(t, tmax);
    vec3 q = ro + rd * t - c;
    double dd = q.x * q.x * 1.0 + q.y * q.y * 0.25 + q.z * q.z;
    vec3 glow = BEACON_GLOW * (0.05 / (0.3 + dd));
    // The call to the stars: a thin beam straight up from the crown.
    double hx = rd.x, hz = rd.z, h2 = hx * hx + hz * hz;
    if (h2 > 1e-12) {
        double tb = ((s.beacon.x - ro.x) * hx + (s.beacon.z - ro.z) * hz) / h2;
        if (tb > 0 && (tmax <= 0 || tb < tmax)) {
            double dx = ro.x + hx * tb - s.beacon.x, dz = ro.z + hz * tb - s.beacon.z;
            double above = ro.y + rd.y * tb - (s.beacon.y + s.beacon_h);
            if (above > 0) {
                double d2 = dx * dx + dz * dz;
                double fade = std::exp(-above * 0.03);
                glow +=
                    BEACON_GLOW * (fade * (1.2 * std::exp(-d2 * 120) + 0.12 * std::exp(-d2 * 6)));
            }
        }
    }
    return glow;
}

vec3 lake_shade(const void *scene, double x, double y) {
    const lake_scene &s = *static_cast<const lake_scene *>(scene);
    vec3 ro = s.cam.pos, rd = camera_ray(s.cam, x, y);
    // Water first: if the ray meets it before anything else, reflect.
    double tw = rd.y < 0 ? -ro.y / rd.y : -1;
    if (tw > 0) {
        double tl = hf_march(s.land, ro, rd, tw);
        vec3 bn;
        double tb = beacon_hit(s, ro, rd, &bn);
        if ((tl > 0 && tl < tw) || (tb > 0 && tb < tw)) tw = -1;
    }
    if (tw > 0) {
        vec3 p = ro + rd * tw;
        // Slow swell and fine ripples, fading with distance to keep it calm.
        double amp = 0.05 / (1 + tw * 0.12);
        double e = 0.02;
        auto wave = [](double wx, double wz) {
            return fbm2(wx * 0.9, wz * 2.6, 4) + 0.3 * gnoise2(wx * 4, wz * 9);
        };
        double w0 = wave(p.x, p.z);
        double gx = (wave(p.x + e, p.z) - w0) / e, gz = (wave(p.x, p.z + e) - w0) / e;
        vec3 n = normalize(vec3(-gx * amp, 1, -gz * amp));
        vec3 rr = reflect(rd, n);
        if (rr.y < 0.002) rr = normalize(vec3(rr.x, 0.002, rr.z));
        double tr = 0;
        vec3 refl = lake_trace_dry(s, p + vec3(0, 0.001, 0), rr, &tr);
        refl += beacon_halo(s, p, rr, tr);
        double cosv = std::max(0.0, -dot(rd, n));
        double fres = 0.02 + 0.98 * std::pow(1 - cosv, 5);
        vec3 deep(0.004, 0.010, 0.016);
        vec3 col = deep * (1 - fres) + refl * (0.25 + 0.75 * fres);
        double haze = 1 - std::exp(-tw * 0.012);
        col = mix(col, vec3(0.03, 0.045, 0.085), haze * 0.7);
        return col + beacon_halo(s, ro, rd, tw);
    }
    double t_dry = -1;
    vec3 dry = lake_trace_dry(s, ro, rd, &t_dry);
    return dry + beacon_halo(s, ro, rd, t_dry);
}

}  // namespace

forge_image forge_pic_intro_b(void) {
    lake_scene s;
    s.moonlight = sky_direction(8, 26);
    hf_build(s.land, 768, -64, -4, 128, lake_land, nullptr);
    hf_build_sun(s.land, s.moonlight, 6, 30);
    s.beacon = vec3(9.5, 0, 17);
    s.beacon.y = hf_height(s.land, 9.5, 17) - 0.1;
    vec3 eye(0, 0.9, 0);
    s.cam = make_camera(eye, eye + vec3(0.12, 0.16, 1), 50);

    ringed_planet &p = s.planet;
    p.dir = sky_direction(6, 21);
    p.radius = 0.12;
    p.pole = normalize(vec3(0.35, 1, -0.22));
    p.ring_in = 1.4;
    p.ring_out = 2.4;
    p.sun = normalize(vec3(-1, 0.2, 0.15));
    p.sun_col = vec3(1.2, 1.0, 0.9);
    p.band_a = vec3(0.50, 0.46, 0.42);
    p.band_b = vec3(0.20, 0.32, 0.40);
    p.band_c = vec3(0.70, 0.60, 0.52);
    p.ring_col = vec3(0.62, 0.58, 0.56);
    p.night = vec3(0.004, 0.006, 0.014);
    p.rim = vec3(0.3, 0.5, 0.9);

    sampling sm;
    sm.base = 2;
    sm.extra = 3;
    sm.threshold = 0.03;
    sm.seed = 12;
    hdr_image img = render(320, 240, lake_shade, &s, sm);
    bloom(img, 0.6, 4, 0.5);
    finish(img, 1.6, 0.4);
    return quantize(img, 0x1A8u);
}

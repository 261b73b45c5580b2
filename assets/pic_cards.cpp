// pic_cards.cpp -- the two backgrounds behind the turning cards: chrome, glass
// and stone spheres on a polished marble floor under the ringed planet, and a
// nebula deep in space. Medium bright and calm, so cards and credits read.
#include <cmath>

#include "assets/pic_kit.h"

using namespace pic;

namespace {

// ---------------------------------------------------------------- spheres

enum material : int32_t { MAT_STONE, MAT_CHROME, MAT_GLASS, MAT_GOLD };

struct ball {
    vec3 c;
    double r;
    material m;
    vec3 col;
};

struct sphere_scene {
    camera cam;
    ball balls[7];
    int32_t count = 0;
    vec3 key;  // towards the key light
    ringed_planet planet;
};

const double FLOOR_Y = 0;

vec3 studio_sky(const sphere_scene &s, vec3 rd) {
    double e = rd.y;
    double ee = std::max(e, 0.0);
    vec3 col = mix(vec3(0.02, 0.05, 0.09), vec3(0.003, 0.008, 0.03), smoothstep(0.0, 0.45, ee));
    col += vec3(0.30, 0.11, 0.05) * std::exp(-ee * 35);  // the glow of a set sun
    col += vec3(0.06, 0.03, 0.08) * std::exp(-ee * 8);
    double cover = 0;
    vec3 pc = planet_sample(s.planet, rd, &cover);
    vec3 st = starfield(rd, 0.006, 0.05, 51) * 0.35;
    col += st * ((1 - cover) * smoothstep(0.05, 0.3, e));
    return col * (1 - 0.9 * cover) + pc;
}

// Marble: folded veins of light stone in a dark violet-blue slab, cut in
// large tiles with hairline seams.
vec3 marble(double x, double z, double *seam) {
    double tx = std::floor(x / 2.5), tz = std::floor(z / 2.5);
    double fx = x / 2.5 - tx, fz = z / 2.5 - tz;
    double edge = std::min(std::min(fx, 1 - fx), std::min(fz, 1 - fz)) * 2.5;
    *seam = smoothstep(0.0, 0.025, edge);
    double ox = hash21(int32_t(tx), int32_t(tz), 5) * 40,
           oz = hash21(int32_t(tx), int32_t(tz), 6) * 40;
    double px = x + ox, pz = z + oz;
    // Veins follow the zero lines of warped noise: a branching network.
    double wx = fbm2(px * 0.2, pz * 0.2, 4), wz = fbm2(px * 0.2 + 5.7, pz * 0.2 + 1.9, 4);
    double n1 =
        fbm2(px * 0.13 + 1.2 * wx, pz * 0.13 + 1.2 * wz, 4) + 0.03 * gnoise2(px * 3, pz * 3);
    double n2 = fbm2(px * 0.3 + 2.0 * wz + 3.3, pz * 0.3 + 2.0 * wx, 4);
    double vein = smoothstep(0.975, 0.997, 1 - std::fabs(n1));
    double fine = smoothstep(0.988, 0.999, 1 - std::fabs(n2));
    double cloud = 0.5 + 0.5 * fbm2(px * 0.5 + 9, pz * 0.5, 4);
    vec3 base = mix(vec3(0.010, 0.010, 0.020), vec3(0.045, 0.035, 0.07), cloud * cloud);
    base = mix(base, vec3(0.50, 0.47, 0.52), vein * 0.55);
    base = mix(base, vec3(0.55, 0.42, 0.25), fine * 0.3);
    return base;
}

double hit_ball(const ball &b, vec3 ro, vec3 rd) { return ray_sphere(ro, rd, b.c, b.r); }

// Nearest hit: index of the ball, -2 for the floor, -1 for nothing.
int32_t nearest(const sphere_scene &s, vec3 ro, vec3 rd, double *t, int32_t skip) {
    int32_t which = -1;
    double best = 1e30;
    for (int32_t i = 0; i < s.count; i++) {
        if (i == skip) continue;
        double ti = hit_ball(s.balls[i], ro, rd);
        if (ti > 0 && ti < best) {
            best = ti;
            which = i;
        }
    }
    if (rd.y < 0) {
        double tf = (FLOOR_Y - ro.y) / rd.y;
        if (tf > 1e-6 && tf < best) {
            best = tf;
            which = -2;
        }
    }
    *t = best;
    return which;
}

// Soft shadows of the balls towards a light of some angular size: how far
// the light ray misses each ball, against how far along it passes.
double soft_shadow(const sphere_scene &s, vec3 p, vec3 l, int32_t skip) {
    const double spread = 0.09;
    double res = 1;
    for (int32_t i = 0; i < s.count; i++) {
        if (i == skip) continue;
        const ball &b = s.balls[i];
        vec3 oc = p - b.c;
        double along = -dot(oc, l);
        if (along <= 0) continue;  // the ball lies behind the light ray
        double miss = std::sqrt(std::max(dot(oc, oc) - along * along, 0.0)) - b.r;
        res = std::min(res, smoothstep(0.0, 1.0, miss / (spread * along)));
    }
    return res;
}

double occlusion(const sphere_scene &s, vec3 p, vec3 n, int32_t skip) {
    double occ = 0;
    for (int32_t i = 0; i < s.count; i++) {
        if (i == skip) continue;
        const ball &b = s.balls[i];
        vec3 d = b.c - p;
        double l = length(d);
        double nl = dot(n, d / l);
        occ += std::max(nl, 0.0) * (b.r * b.r) / (l * l);
    }
    return clamp(1 - occ, 0.0, 1.0);
}

// Diffuse light at p: the key light with soft shadows, the sky dome and a
// cool rim light, both dimmed by the balls' occlusion.
vec3 lighting(const sphere_scene &s, vec3 p, vec3 n, int32_t self) {
    double sh = soft_shadow(s, p + n * 1e-4, s.key, self);
    double ao = occlusion(s, p, n, self);
    double diff = std::max(dot(n, s.key), 0.0) * sh;
    vec3 light = vec3(1.8, 1.5, 1.25) * diff;
    light += vec3(0.07, 0.10, 0.18) * ((0.6 + 0.4 * n.y) * ao);  // the sky dome
    vec3 rim_dir = normalize(vec3(0.7, 0.35, 0.6));
    light += vec3(0.25, 0.35, 0.7) * (std::pow(std::max(dot(n, rim_dir), 0.0), 2) * 0.5 * ao);
    return light;
}

// The key light's highlight (normalised Blinn-Phong), in its shadow too.
double highlight(const sphere_scene &s, vec3 p, vec3 n, vec3 rd, int32_t self, double gloss) {
    double sh = soft_shadow(s, p + n * 1e-4, s.key, self);
    vec3 h = normalize(s.key - rd);
    return std::pow(std::max(dot(n, h), 0.0), gloss) * sh * (gloss + 8) / 25;
}

vec3 trace(const sphere_scene &s, vec3 ro, vec3 rd, int32_t depth, int32_t skip);

vec3 shade_floor(const sphere_scene &s, vec3 p, vec3 rd, int32_t depth) {
    double seam;
    vec3 alb = marble(p.x, p.z, &seam);
    vec3 n(0, 1, 0);
    vec3 light = lighting(s, p, n, -1);
    double shine = highlight(s, p, n, rd, -1, 80);
    vec3 col = alb * light * (0.4 + 0.6 * seam);
    double cosv = std::max(-rd.y, 0.0);
    double fres = (0.05 + 0.95 * std::pow(1 - cosv, 5)) * seam;
    if (depth < 3) {
        // Polished stone: a steady share of mirror light, rising towards
        // grazing angles; the seams do not shine.
        vec3 rr = reflect(rd, n);
        col = col * (1 - fres * 0.7) +
              trace(s, p + n * 1e-4, rr, depth + 1, -1) * (0.22 + fres * 0.7);
    }
    col += vec3(1.8, 1.5, 1.25) * (shine * 0.4 * seam);
    double dist = length(p - s.cam.pos);
    double fog = 1 - std::exp(-dist * 0.012);
    return mix(col, studio_sky(s, vec3(0, 0.001, 1)) * 0.8, fog);
}

vec3 shade_ball(const sphere_scene &s, int32_t i, vec3 p, vec3 rd, int32_t depth) {
    const ball &b = s.balls[i];
    vec3 n = normalize(p - b.c);
    double cosv = std::max(-dot(rd, n), 0.0);
    if (b.m == MAT_STONE) {
        // Banded stone, like a tiny planet.
        double lat = n.y + 0.15 * fbm3(n.x * 3, n.y * 3, n.z * 3, 4);
        double band = 0.5 + 0.5 * std::sin(lat * 14 + 2 * fbm3(n.x * 2, n.y * 2, n.z * 2, 3));
        vec3 alb = b.col * (0.65 + 0.5 * band);
        vec3 col = alb * lighting(s, p, n, i) +
                   vec3(1.6, 1.4, 1.2) * (highlight(s, p, n, rd, i, 40) * 0.35);
        if (depth < 3) {
            double fres = 0.04 + 0.96 * std::pow(1 - cosv, 5);
            col += trace(s, p + n * 1e-4, reflect(rd, n), depth + 1, i) * (fres * 0.7);
        }
        return col;
    }
    if (b.m == MAT_CHROME || b.m == MAT_GOLD) {
        double shine = highlight(s, p, n, rd, i, 300);
        vec3 tint = b.col;
        double fres = std::pow(1 - cosv, 5);
        tint = tint + (vec3(1, 1, 1) - tint) * fres;
        vec3 col;
        if (depth < 3)
            col = trace(s, p + n * 1e-4, reflect(rd, n), depth + 1, i) * tint;
        else
            col = studio_sky(s, reflect(rd, n)) * tint;
        return col + vec3(2.5, 2.2, 1.9) * shine;
    }
    // Glass: reflection plus the view bent through the ball.
    const double eta = 1 / 1.5;
    double fres = 0.04 + 0.96 * std::pow(1 - cosv, 5);
    vec3 col;
    if (depth < 3) {
        vec3 refl = trace(s, p + n * 1e-4, reflect(rd, n), depth + 1, i);
        // Refract in, cross the ball, refract out.
        double ci = -dot(rd, n);
        double k = 1 - eta * eta * (1 - ci * ci);
        vec3 inside = normalize(rd * eta + n * (eta * ci - std::sqrt(std::max(k, 0.0))));
        vec3 oc = p - b.c;
        double bb = dot(oc, inside);
        double tout = -2 * bb;  // second intersection from the surface point
        vec3 q = p + inside * tout;
        vec3 n2 = normalize(b.c - q);  // inward normal at the exit
        double c2 = -dot(inside, n2);
        double eta2 = 1.5;
        double k2 = 1 - eta2 * eta2 * (1 - c2 * c2);
        vec3 out = k2 < 0 ? reflect(inside, n2)
                          : normalize(inside * eta2 + n2 * (eta2 * c2 - std::sqrt(k2)));
        vec3 refr = trace(s, q - n2 * 1e-4, out, depth + 1, i) * b.col;
        col = refl * fres + refr * (1 - fres);
    } else {
        col = studio_sky(s, rd);
    }
    return col + vec3(2.5, 2.2, 1.9) * highlight(s, p, n, rd, i, 400);
}

vec3 trace(const sphere_scene &s, vec3 ro, vec3 rd, int32_t depth, int32_t skip) {
    double t;
    int32_t w = nearest(s, ro, rd, &t, skip);
    if (w == -1) return studio_sky(s, rd);
    vec3 p = ro + rd * t;
    if (w == -2) return shade_floor(s, p, rd, depth);
    return shade_ball(s, w, p, rd, depth);
}

vec3 spheres_shade(const void *scene, double x, double y) {
    const sphere_scene &s = *static_cast<const sphere_scene *>(scene);
    return trace(s, s.cam.pos, camera_ray(s.cam, x, y), 0, -1);
}

}  // namespace

forge_image forge_pic_cards(void) {
    sphere_scene s;
    s.cam = make_camera(vec3(0.4, 2.6, -10.5), vec3(0, 1.2, 0), 44);
    s.key = normalize(vec3(-0.6, 0.75, -0.25));
    const ball balls[] = {
        {vec3(0.3, 1.3, 1.0), 1.3, MAT_CHROME, vec3(0.92, 0.92, 0.98)},
        {vec3(-2.9, 0.8, -0.6), 0.8, MAT_GLASS, vec3(0.85, 0.95, 1.0)},
        {vec3(2.9, 0.6, -1.4), 0.6, MAT_STONE, vec3(0.10, 0.40, 0.45)},
        {vec3(4.6, 1.1, 3.4), 1.1, MAT_GOLD, vec3(1.0, 0.70, 0.36)},
        {vec3(-1.2, 0.42, -2.9), 0.42, MAT_STONE, vec3(0.55, 0.18, 0.28)},
        {vec3(1.4, 0.3, -3.6), 0.3, MAT_CHROME, vec3(0.9, 0.85, 1.0)},
    };
    for (const ball &b : balls) s.balls[s.count++] = b;

    ringed_planet &p = s.planet;
    p.dir = normalize(vec3(-0.32, 0.2, 1));
    p.radius = 0.085;
    p.pole = normalize(vec3(-0.3, 1, -0.35));
    p.ring_in = 1.35;
    p.ring_out = 2.3;
    p.sun = s.key;
    p.sun_col = vec3(1.3, 1.1, 0.95);
    p.band_a = vec3(0.50, 0.40, 0.42);
    p.band_b = vec3(0.22, 0.30, 0.42);
    p.band_c = vec3(0.72, 0.58, 0.50);
    p.ring_col = vec3(0.7, 0.6, 0.58);
    p.night = vec3(0.01, 0.01, 0.025);
    p.rim = vec3(0.5, 0.4, 0.8);

    sampling sm;
    sm.base = 2;
    sm.extra = 3;
    sm.threshold = 0.03;
    sm.seed = 41;
    hdr_image img = render(320, 240, spheres_shade, &s, sm);
    bloom(img, 1.2, 3, 0.3);
    finish(img, 1.3, 0.3);
    return quantize(img, 0xCA4Du);
}

// ---------------------------------------------------------------- nebula

namespace {

struct nebula_scene {
    double core_x, core_y;  // the young cluster that lights the gas, pixels
};

// A star with its glow, optionally with four diffraction spikes.
vec3 star_at(double x, double y, double sx, double sy, vec3 col, double power, double spikes) {
    double dx = x - sx, dy = y - sy;
    double d2 = dx * dx + dy * dy;
    double v = std::exp(-d2 * 2.2) * power + std::exp(-d2 * 0.08) * power * 0.05;
    if (spikes > 0) {
        double ax = std::fabs(dx), ay = std::fabs(dy);
        v += spikes * (std::exp(-ay * 3.5) * std::exp(-ax * 0.12) +
                       std::exp(-ax * 3.5) * std::exp(-ay * 0.12));
    }
    return col * v;
}

vec3 nebula_shade(const void *scene, double x, double y) {
    const nebula_scene &s = *static_cast<const nebula_scene *>(scene);
    double px = x / 160.0, py = y / 160.0;
    // One fold of domain warping: soft clouds drawn out into streamers.
    double wx = fbm2(px * 0.9 + 1.3, py * 0.9 + 7.1, 5),
           wy = fbm2(px * 0.9 + 6.2, py * 0.9 + 2.4, 5);
    double c = fbm2(px * 1.1 + 0.9 * wx, py * 1.1 + 0.9 * wy, 7);
    // The overall shape: a lobe of gas round the cluster, trailing down-left.
    double ex = (x - s.core_x) / 150, ey = (y - s.core_y) / 150;
    double ax = ex * 0.8 + ey * 0.6, ay = -ex * 0.6 + ey * 0.8;  // along and across the trail
    double lobe = std::exp(-(ax * ax * 0.9 + ay * ay * 3.2));
    // A second, fainter cloud to the left.
    double lx = (x - 70) / 150, ly = (y - 150) / 150;
    double lobe2 = std::exp(-(lx * lx * 2.5 + ly * ly * 1.6));
    lobe = std::max(lobe, 0.75 * lobe2);
    double gas = smoothstep(-0.3, 0.65, c + 0.2 * lobe) * (0.2 + 0.8 * lobe);
    gas = gas * gas * 1.6;
    // Fine filaments where the gas thins.
    double fil = 1 - std::fabs(fbm2(px * 3.2 + 1.5 * wx, py * 3.2 + 1.5 * wy, 5));
    fil = std::pow(fil, 6) * smoothstep(0.0, 0.4, gas) * (1 - smoothstep(0.5, 0.9, gas));
    double cdx = (x - s.core_x) / 95, cdy = (y - s.core_y) / 95;
    double near_core = std::exp(-(cdx * cdx + cdy * cdy));

    // Hydrogen red-magenta outside, oxygen teal near the hot core.
    vec3 ha(1.0, 0.16, 0.42), oiii(0.2, 0.85, 0.85), gold(1.0, 0.7, 0.4);
    vec3 tint = mix(ha, oiii, clamp(1.3 * near_core + 0.4 * wx, 0.0, 1.0));
    vec3 col = tint * (gas * (0.26 + 0.5 * near_core)) + gold * (fil * 0.3 * (0.3 + lobe));

    // Dust lanes in front, with lit edges where the core's light grazes them.
    double dn = fbm2(px * 1.6 + 0.7 * wy + 4.4, py * 1.6 + 0.7 * wx, 6);
    double dust = smoothstep(0.12, 0.42, dn);
    double edge = smoothstep(0.04, 0.14, dn) * (1 - smoothstep(0.14, 0.3, dn));
    col = col * (1 - 0.85 * dust) + vec3(1.0, 0.6, 0.4) * (edge * 0.18 * near_core * gas);

    // Background: a faint veil of very distant stars.
    double veil = 0.5 + 0.5 * fbm2(px * 0.7 + 11, py * 0.7 + 3, 4);
    col += vec3(0.015, 0.018, 0.04) * veil * (1 - 0.7 * dust);

    // Stars on a jittered grid of 6-pixel cells; the dust dims the far ones.
    const double cell = 6;
    int32_t cx = int32_t(std::floor(x / cell)), cy = int32_t(std::floor(y / cell));
    for (int32_t j = -1; j <= 1; j++)
        for (int32_t i = -1; i <= 1; i++) {
            uint32_t h = art::hash(cx + i, cy + j, 77u);
            double r = art::hash01(h);
            if (r > 0.22) continue;
            double sx = (cx + i + 0.15 + 0.7 * art::hash01(art::hash(h + 1))) * cell;
            double sy = (cy + j + 0.15 + 0.7 * art::hash01(art::hash(h + 2))) * cell;
            double b = std::pow(art::hash01(art::hash(h + 3)), 9);
            double temp = art::hash01(art::hash(h + 4));
            vec3 sc = mix(vec3(1.0, 0.75, 0.55), vec3(0.7, 0.85, 1.1), temp);
            double power = 0.04 + 1.8 * b;
            col += star_at(x, y, sx, sy, sc, power * (1 - 0.6 * dust), 0);
        }
    // A few bright foreground stars with spikes.
    struct bright {
        double x, y, p;
        vec3 c;
    };
    const bright stars[] = {{s.core_x - 6, s.core_y + 4, 9, vec3(0.8, 0.9, 1.2)},
                            {s.core_x + 14, s.core_y - 9, 5, vec3(1.0, 0.95, 1.0)},
                            {58, 172, 4, vec3(1.2, 0.85, 0.6)},
                            {262, 205, 3, vec3(0.8, 0.9, 1.2)},
                            {120, 38, 2.5, vec3(1.0, 0.9, 0.85)}};
    for (const bright &b : stars) col += star_at(x, y, b.x, b.y, b.c, b.p, b.p * 0.035);
    return col;
}

}  // namespace

forge_image forge_pic_cards_b(void) {
    nebula_scene s;
    s.core_x = 205;
    s.core_y = 88;
    sampling sm;
    sm.base = 2;
    sm.extra = 3;
    sm.threshold = 0.04;
    sm.seed = 42;
    hdr_image img = render(320, 240, nebula_shade, &s, sm);
    bloom(img, 0.8, 4, 0.4);
    finish(img, 1.3, 0.25);
    return quantize(img, 0xCA4Eu);
}

// pictures.cpp -- the toolkit behind the six pictures (the pictures themselves
// live in pic_*.cpp): noise tables, the two-thread supersampling renderer,
// the heightfield marcher, bloom and quantisation.
#include <algorithm>
#include <cmath>
#include <thread>

#include "assets/pic_kit.h"

namespace pic {

namespace {

// Built before main; only read afterwards, so both threads may share it.
struct noise_tables {
    // perm holds a shuffle of 0..255 written twice, so chained lookups such as perm[perm[ix] + iy
    // + 1] reach at most index 511 and need no second mask.
    uint16_t perm[512];
    double g2[256][2];
    double g3[256][3];
    double val[256];
    noise_tables() {
        // The fixed seed gives the same tables on every run, so every picture built from this
        // noise comes out the same each time.
        art::rng r(0x7E1A0u);
        for (int32_t i = 0; i < 256; i++) perm[i] = uint16_t(i);
        // Each pass swaps entry i with a j drawn from 0..i, so every position can receive any of
        // the values not yet placed.
        for (int32_t i = 255; i > 0; i--) {  // Fisher-Yates with our own generator
            int32_t j = int32_t(r.next() % uint32_t(i + 1));
            uint16_t t = perm[i];
            perm[i] = perm[j];
            perm[j] = t;
        }
        for (int32_t i = 0; i < 256; i++) perm[256 + i] = perm[i];
        for (int32_t i = 0; i < 256; i++) {
            // The half-step offset places gradient i at angle (i + 0.5) * 2π/256, so none lies
            // exactly on an axis; i = 0 gives about 0.0123 rad.
            double a = (i + 0.5) * (2 * PI / 256);
            g2[i][0] = std::cos(a);
            g2[i][1] = std::sin(a);
            // Fibonacci sphere: evenly spread gradient directions.
            double z = 1 - (i + 0.5) * (2.0 / 256);
            double rr = std::sqrt(1 - z * z);
            double phi = i * 2.399963229728653;
            g3[i][0] = rr * std::cos(phi);
            g3[i][1] = rr * std::sin(phi);
            g3[i][2] = z;
            val[i] = r.uniform(-1.0, 1.0);
        }
    }
};
const noise_tables nt;

// The quintic 6t^5 - 15t^4 + 10t^3 is 0 at t = 0 and 1 at t = 1, with zero first and second
// derivatives at both ends, so neighbouring cells join without creases.
inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double gnoise2(double x, double y) {
    double fx = std::floor(x), fy = std::floor(y);
    // Casting to int64 before masking makes negative cells wrap; floor(-0.5) = -1 masks to 255.
    // The noise therefore repeats every 256 units.
    int32_t ix = int32_t(int64_t(fx) & 255), iy = int32_t(int64_t(fy) & 255);
    double dx = x - fx, dy = y - fy;
    // a and b hash the two x columns; adding iy or iy + 1 and looking up perm once more picks one
    // gradient per corner.
    int32_t a = nt.perm[ix] + iy, b = nt.perm[ix + 1] + iy;
    const double *g00 = nt.g2[nt.perm[a]], *g01 = nt.g2[nt.perm[a + 1]];
    const double *g10 = nt.g2[nt.perm[b]], *g11 = nt.g2[nt.perm[b + 1]];
    // Each corner contributes its gradient dotted with the offset from that corner, which is zero
    // at the corner itself, so the noise is 0 at every integer point.
    double n00 = g00[0] * dx + g00[1] * dy;
    double n10 = g10[0] * (dx - 1) + g10[1] * dy;
    double n01 = g01[0] * dx + g01[1] * (dy - 1);
    double n11 = g11[0] * (dx - 1) + g11[1] * (dy - 1);
    double u = fade(dx), v = fade(dy);
    return 1.41421356 * mix(mix(n00, n10, u), mix(n01, n11, u), v);
}

// The 3D version uses the same scheme. Corner (i, j, k) is hashed by three chained perm lookups
// and dotted with the offset (dx - i, dy - j, dz - k).
double gnoise3(double x, double y, double z) {
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int32_t ix = int32_t(int64_t(fx) & 255), iy = int32_t(int64_t(fy) & 255),
            iz = int32_t(int64_t(fz) & 255);
    double dx = x - fx, dy = y - fy, dz = z - fz;
    double u = fade(dx), v = fade(dy), w = fade(dz);
    double c[2][2][2];
    for (int32_t i = 0; i < 2; i++) {
        int32_t pi = nt.perm[ix + i];
        for (int32_t j = 0; j < 2; j++) {
            int32_t pj = nt.perm[pi + iy + j];
            for (int32_t k = 0; k < 2; k++) {
                const double *g = nt.g3[nt.perm[pj + iz + k]];
                c[i][j][k] = g[0] * (dx - i) + g[1] * (dy - j) + g[2] * (dz - k);
            }
        }
    }
    // a blends the four corners of the z = 0 face and b those of the z = 1 face; the last mix
    // across w joins them.
    double a = mix(mix(c[0][0][0], c[1][0][0], u), mix(c[0][1][0], c[1][1][0], u), v);
    double b = mix(mix(c[0][0][1], c[1][0][1], u), mix(c[0][1][1], c[1][1][1], u), v);
    return 1.5 * mix(a, b, w);
}

// Value noise: a fade-weighted bilinear blend of random corner values. It also writes the exact
// partial derivatives through ddx and ddy, so both pointers must be valid.
double vnoise2d(double x, double y, double *ddx, double *ddy) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(int64_t(fx) & 255), iy = int32_t(int64_t(fy) & 255);
    double dx = x - fx, dy = y - fy;
    double ux = fade(dx), uy = fade(dy);
    // dux is the derivative of fade, 30t^4 - 60t^3 + 30t^2, factored as 30t^2(t^2 - 2t + 1).
    double dux = 30 * dx * dx * (dx * (dx - 2) + 1), duy = 30 * dy * dy * (dy * (dy - 2) + 1);
    int32_t a = nt.perm[ix] + iy, b = nt.perm[ix + 1] + iy;
    double va = nt.val[nt.perm[a]], vb = nt.val[nt.perm[b]];
    double vc = nt.val[nt.perm[a + 1]], vd = nt.val[nt.perm[b + 1]];
    // With va at (ix, iy), vb at (ix+1, iy), vc at (ix, iy+1) and vd at (ix+1, iy+1), the blend is
    // va + k1·ux + k2·uy + k4·ux·uy. Its x derivative is therefore dux·(k1 + k4·uy).
    double k1 = vb - va, k2 = vc - va, k4 = va - vb - vc + vd;
    *ddx = dux * (k1 + k4 * uy);
    *ddy = duy * (k2 + k4 * ux);
    return va + k1 * ux + k2 * uy + k4 * ux * uy;
}

// Sums octaves whose amplitude is multiplied by gain each step, then divides by the total
// amplitude so the result stays on the scale of one octave; 3 octaves at gain 0.5 give norm 1.75.
double fbm2(double x, double y, int32_t octaves, double gain) {
    double sum = 0, amp = 1, norm = 0;
    for (int32_t o = 0; o < octaves; o++) {
        sum += amp * gnoise2(x, y);
        norm += amp;
        amp *= gain;
        double nx = 1.6 * x - 1.2 * y, ny = 1.2 * x + 1.6 * y;  // x2 and a turn of 37 degrees
        // The shift stops the origin from mapping onto itself. Without it, every octave would sit
        // on a lattice point at (0, 0), where the noise is always 0.
        x = nx + 17.31;
        y = ny - 9.77;
    }
    return sum / norm;
}

double fbm3(double x, double y, double z, int32_t octaves, double gain) {
    double sum = 0, amp = 1, norm = 0;
    for (int32_t o = 0; o < octaves; o++) {
        sum += amp * gnoise3(x, y, z);
        norm += amp;
        amp *= gain;
        // An orthonormal turn, times two.
        double nx = 2 * (0.00 * x + 0.80 * y + 0.60 * z);
        double ny = 2 * (-0.80 * x + 0.36 * y - 0.48 * z);
        double nz = 2 * (-0.60 * x - 0.48 * y + 0.64 * z);
        // These offsets play the same part as in fbm2: the origin does not stay on a lattice point
        // in every octave.
        x = nx + 3.1;
        y = ny - 7.3;
        z = nz + 1.7;
    }
    return sum / norm;
}

// 1 - |n| peaks where the noise crosses zero, and squaring sharpens those peaks into ridges. prev
// starts at 1, so the first octave has full weight; the gain is fixed at 0.5.
double ridged2(double x, double y, int32_t octaves) {
    double sum = 0, amp = 1, norm = 0, prev = 1;
    for (int32_t o = 0; o < octaves; o++) {
        double r = 1 - std::fabs(gnoise2(x, y));
        r *= r;
        sum += amp * r * prev;  // finer ridges only where coarser ones stand
        prev = r;
        norm += amp;
        amp *= 0.5;
        double nx = 1.6 * x - 1.2 * y, ny = 1.2 * x + 1.6 * y;
        x = nx + 5.3;
        y = ny + 11.1;
    }
    return sum / norm;
}

double hash21(int32_t x, int32_t y, uint32_t seed) { return art::hash01(art::hash(x, y, seed)); }

// ---------------------------------------------------------------- threads

namespace {
// Both threads share this context and only read it.
struct row_job {
    int32_t rows;
    void (*row)(void *, int32_t);
    void *ctx;
};
void run_half(row_job *j, int32_t first) {
    for (int32_t y = first; y < j->rows; y += 2) j->row(j->ctx, y);
}
}  // namespace

// Splits the rows by parity: a second thread takes the odd rows while the caller takes the even
// ones. row may run concurrently for different rows, so each call must write only data belonging
// to its own row. With rows = 1 the extra thread does nothing.
void run_rows(int32_t rows, void (*row)(void *ctx, int32_t y), void *ctx) {
    row_job j{rows, row, ctx};
    std::thread other(run_half, &j, 1);
    run_half(&j, 0);
    // The join must come before returning, because the thread holds a pointer to j on this stack
    // frame.
    other.join();
}

// ---------------------------------------------------------------- renderer

namespace {

// Rec. 709 luminance mapped through l / (1 + l) into [0, 1), so a few very bright samples cannot
// dominate the variance estimate. The negated test also sends NaN to 0.
double tone_lum(vec3 c) {
    double l = 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z;
    if (!(l > 0)) return 0;
    return l / (1 + l);
}

// sum and count accumulate over both passes, while mean and dev hold tone-mapped luminance
// statistics from the first pass only. The second pass reads neighbours' mean but never writes it,
// so its threads do not race.
struct render_job {
    int32_t w, h;
    shade_fn shade;
    const void *scene;
    sampling s;
    std::vector<vec3> sum;
    std::vector<int32_t> count;
    std::vector<double> mean, dev;
};

// n x n stratified samples, jittered inside their strata by the hash.
void take_samples(render_job *j, int32_t x, int32_t y, int32_t n, uint32_t salt, vec3 *acc,
                  double *lsum, double *lsq) {
    // Sample (sx, sy) lands at x + (sx + jx)/n; for example n = 2, sx = 1 and jx = 0.3 give x +
    // 0.65. The salt changes the hash, so second-pass samples fall at new positions rather than
    // repeating the first pass.
    for (int32_t sy = 0; sy < n; sy++)
        for (int32_t sx = 0; sx < n; sx++) {
            uint32_t hh = art::hash(x, y, sy * n + sx, j->s.seed ^ salt);
            // Re-hashing hh gives jy its own value, so the x and y jitters do not move together.
            double jx = art::hash01(hh), jy = art::hash01(art::hash(hh));
            vec3 c = j->shade(j->scene, x + (sx + jx) / n, y + (sy + jy) / n);
            *acc += c;
            double l = tone_lum(c);
            *lsum += l;
            *lsq += l * l;
        }
}

// Takes base × base samples per pixel and records the luminance mean and standard deviation; base
// must be at least 1, or n*n is zero.
void render_first(void *ctx, int32_t y) {
    auto *j = static_cast<render_job *>(ctx);
    int32_t n = j->s.base;
    for (int32_t x = 0; x < j->w; x++) {
        vec3 acc;
        double ls = 0, lq = 0;
        take_samples(j, x, y, n, 0x1234u, &acc, &ls, &lq);
        size_t i = size_t(y) * j->w + x;
        j->sum[i] = acc;
        j->count[i] = n * n;
        double m = ls / (n * n);
        j->mean[i] = m;
        // The variance E[l²] - m² can come out slightly negative through rounding, hence the clamp
        // at zero.
        j->dev[i] = std::sqrt(std::max(0.0, lq / (n * n) - m * m));
    }
}

// Refines a pixel when its own deviation, or half the mean difference to any of its four
// neighbours, exceeds the threshold. For instance, mean 0.2 beside 0.6 gives 0.2, which is refined
// at threshold 0.1.
void render_second(void *ctx, int32_t y) {
    auto *j = static_cast<render_job *>(ctx);
    int32_t n = j->s.extra;
    for (int32_t x = 0; x < j->w; x++) {
        size_t i = size_t(y) * j->w + x;
        double m = j->mean[i], worst = j->dev[i];
        for (int32_t k = 0; k < 4; k++) {
            // k = 0 is the right neighbour, 1 the left, 2 the one below and 3 the one above;
            // neighbours outside the image are skipped.
            int32_t nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
            if (nx < 0 || ny < 0 || nx >= j->w || ny >= j->h) continue;
            worst = std::max(worst, 0.5 * std::fabs(j->mean[size_t(ny) * j->w + nx] - m));
        }
        if (worst <= j->s.threshold) continue;
        vec3 acc;
        double ls = 0, lq = 0;
        take_samples(j, x, y, n, 0xABCDu, &acc, &ls, &lq);
        j->sum[i] += acc;
        j->count[i] += n * n;
    }
}

}  // namespace

// Runs the first pass over all rows, then the second only when extra > 0. It can read neighbours'
// statistics because run_rows returns only after every row is done.
hdr_image render(int32_t w, int32_t h, shade_fn shade, const void *scene, const sampling &s) {
    render_job j{w, h, shade, scene, s, {}, {}, {}, {}};
    size_t n = size_t(w) * h;
    j.sum.assign(n, vec3());
    j.count.assign(n, 0);
    j.mean.assign(n, 0);
    j.dev.assign(n, 0);
    run_rows(h, render_first, &j);
    if (s.extra > 0) run_rows(h, render_second, &j);
    hdr_image out(w, h);
    // count is at least base² for every pixel, so this average never divides by zero.
    for (size_t i = 0; i < n; i++) out.px[i] = j.sum[i] / j.count[i];
    return out;
}

// ---------------------------------------------------------------- post

namespace {
// One dimension of a separable convolution. k holds the weights for offsets 0..r and is used for
// both signs; reads past the border are clamped to the edge pixel. src and dst must be different
// buffers.
void blur_pass(const std::vector<vec3> &src, std::vector<vec3> &dst, int32_t w, int32_t h,
               const std::vector<double> &k, bool horizontal) {
    int32_t r = int32_t(k.size()) - 1;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            vec3 acc;
            for (int32_t d = -r; d <= r; d++) {
                int32_t sx = x, sy = y;
                if (horizontal)
                    sx = std::clamp(x + d, 0, w - 1);
                else
                    sy = std::clamp(y + d, 0, h - 1);
                acc += src[size_t(sy) * w + sx] * k[size_t(d < 0 ? -d : d)];
            }
            dst[size_t(y) * w + x] = acc;
        }
}
}  // namespace

// Keeps only the part of each channel above threshold, blurs it with a Gaussian of the given sigma
// as a horizontal then a vertical pass, and adds it back scaled by strength. sigma must be above
// zero.
void bloom(hdr_image &img, double threshold, double sigma, double strength) {
    std::vector<vec3> bright(img.px.size()), tmp(img.px.size());
    for (size_t i = 0; i < img.px.size(); i++) {
        vec3 c = img.px[i];
        bright[i] = vec3(std::max(c.x - threshold, 0.0), std::max(c.y - threshold, 0.0),
                         std::max(c.z - threshold, 0.0));
    }
    // The kernel radius is 3 sigma; sigma = 1.5 gives r = 5, which is 11 taps per pass.
    int32_t r = int32_t(std::ceil(sigma * 3));
    std::vector<double> k(size_t(r) + 1);
    double norm = 0;
    for (int32_t d = 0; d <= r; d++) {
        k[size_t(d)] = std::exp(-0.5 * d * d / (sigma * sigma));
        // Every offset except 0 appears on both sides, so it counts twice and the full kernel sums
        // to 1.
        norm += d == 0 ? k[0] : 2 * k[size_t(d)];
    }
    for (double &v : k) v /= norm;
    blur_pass(bright, tmp, img.w, img.h, k, true);
    blur_pass(tmp, bright, img.w, img.h, k, false);
    for (size_t i = 0; i < img.px.size(); i++) img.px[i] += bright[i] * strength;
}

vec3 filmic(vec3 c) {
    // A fitted ACES-like curve: soft toe, long shoulder.
    auto f = [](double v) {
        if (!(v > 0)) return 0.0;
        // Applied to each channel separately; v = 1 maps to 2.54 / 3.16 ≈ 0.80, and the clamp
        // keeps the output within [0, 1].
        return clamp(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14), 0.0, 1.0);
    };
    return {f(c.x), f(c.y), f(c.z)};
}

void finish(hdr_image &img, double exposure, double vignette) {
    for (int32_t y = 0; y < img.h; y++)
        for (int32_t x = 0; x < img.w; x++) {
            double u = (x + 0.5) / img.w - 0.5, v = (y + 0.5) / img.h - 0.5;
            // u² + v² reaches 0.5 at the corners, giving 1 - 1.1·vignette. Above about 0.91 the
            // corners go negative, and filmic turns them into 0.
            double vig = 1 - vignette * (u * u + v * v) * 2.2;
            img.at(x, y) = filmic(img.at(x, y) * (exposure * vig));
        }
}

// Encodes each channel with the sRGB transfer curve, adds triangular dither (two uniforms minus
// 1), and packs the channels with the first in bits 16-23. Values at or below zero, and NaN,
// become 0 with no dither.
forge_image quantize(const hdr_image &img, uint32_t seed) {
    forge_image out(img.w, img.h);
    for (int32_t y = 0; y < img.h; y++)
        for (int32_t x = 0; x < img.w; x++) {
            vec3 c = img.at(x, y);
            double ch[3] = {c.x, c.y, c.z};
            uint32_t p = 0;
            for (int32_t k = 0; k < 3; k++) {
                double v = ch[k];
                uint32_t b = 0;
                if (v > 0) {
                    v = std::min(v, 1.0);
                    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                    uint32_t hh = art::hash(x, y, k, seed);
                    double d = art::hash01(hh) + art::hash01(art::hash(hh)) - 1;  // -1..1
                    double s = v * 255;
                    // Below s = 1 the dither shrinks with s; s = 0.2 moves by at most 0.15 and
                    // always rounds to 0, so black stays black.
                    s += d * 0.75 * std::min(1.0, s);  // no dither out of the dark
                    b = uint32_t(std::clamp(std::lround(s), 0L, 255L));
                }
                p = p << 8 | b;
            }
            out.at(x, y) = p;
        }
    return out;
}

// ---------------------------------------------------------------- geometry

double ray_sphere(vec3 ro, vec3 rd, vec3 c, double r) {
    // rd must be unit length, since the quadratic assumes a = 1. Returns the near root, or the far
    // root when the origin is inside the sphere, and -1 on a miss or when both roots lie behind.
    vec3 oc = ro - c;
    double b = dot(oc, rd), cc = dot(oc, oc) - r * r;
    double disc = b * b - cc;
    if (disc < 0) return -1;
    double s = std::sqrt(disc);
    double t = -b - s;
    if (t > 1e-6) return t;
    t = -b + s;
    return t > 1e-6 ? t : -1;
}

vec3 sky_direction(double azimuth_deg, double elevation_deg) {
    double az = azimuth_deg * PI / 180, el = elevation_deg * PI / 180;
    // y is up; azimuth turns from +z towards +x. Azimuth 0 at elevation 0 gives (0, 0, 1), and 90
    // gives (1, 0, 0).
    return vec3(std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el));
}

camera make_camera(vec3 pos, vec3 target, double vfov_deg) {
    camera c;
    c.pos = pos;
    c.fw = normalize(target - pos);
    // The right vector comes from world up (0, 1, 0) crossed with forward; up is then rebuilt
    // perpendicular to both.
    c.rt = normalize(cross(vec3(0, 1, 0), c.fw));
    c.up = cross(c.fw, c.rt);
    // vfov_deg·PI/360 is half the field of view in radians. w and h are not set here, yet
    // camera_ray reads them.
    c.tan_half = std::tan(vfov_deg * PI / 360);
    return c;
}

vec3 camera_ray(const camera &c, double x, double y) {
    // Pixel x from 0 to w maps to u from -tan_half·w/h to +tan_half·w/h. y grows downward, so the
    // top edge (y = 0) gets v = +tan_half.
    double u = (2 * x / c.w - 1) * c.tan_half * c.w / c.h;
    double v = (1 - 2 * y / c.h) * c.tan_half;
    return normalize(c.fw + c.rt * u + c.up * v);
}

// ---------------------------------------------------------------- heightfield

namespace {
inline double grid_sample(const std::vector<float> &g, int32_t n, double gx, double gz) {
    // Clamping to just under n - 1 keeps ix + 1 and the next row r0 + n inside the grid, so points
    // outside the field take edge values; n must be at least 2.
    gx = clamp(gx, 0.0, n - 1.000001);
    gz = clamp(gz, 0.0, n - 1.000001);
    int32_t ix = int32_t(gx), iz = int32_t(gz);
    double fx = gx - ix, fz = gz - iz;
    const float *r0 = &g[size_t(iz) * n + ix];
    const float *r1 = r0 + n;
    double a = r0[0] + (r0[1] - r0[0]) * fx;
    double b = r1[0] + (r1[1] - r1[0]) * fx;
    return a + (b - a) * fz;
}
inline double height_at(const heightfield &hf, double x, double z) {
    // n samples span size, so there are n - 1 intervals; inv converts world distance into grid
    // cells.
    double inv = (hf.n - 1) / hf.size;
    return grid_sample(hf.h, hf.n, (x - hf.x0) * inv, (z - hf.z0) * inv);
}
}  // namespace

namespace {
// One context serves both passes: f and ctx are used only by hf_row; sun, k, max_dist and sn only
// by hf_sun_row.
struct hf_job {
    heightfield *hf;
    height_fn f;
    const void *ctx;
    vec3 sun;
    double k, max_dist;
    int32_t sn;  // sun grid size
};

void hf_row(void *ctx, int32_t j) {
    auto *job = static_cast<hf_job *>(ctx);
    heightfield &hf = *job->hf;
    // Sample i sits at x0 + i·cell, so the last one lands exactly on x0 + size. f is called from
    // two threads at once.
    double cell = hf.size / (hf.n - 1);
    for (int32_t i = 0; i < hf.n; i++)
        hf.h[size_t(j) * hf.n + i] = float(job->f(job->ctx, hf.x0 + i * cell, hf.z0 + j * cell));
}

// Marches from each sun-grid point toward the sun and keeps the smallest k·d/t, which drops as the
// ray passes close to terrain relative to its distance. The march stops above hmax, beyond
// max_dist, or once res falls below -0.2.
void hf_sun_row(void *ctx, int32_t j) {
    auto *job = static_cast<hf_job *>(ctx);
    heightfield &hf = *job->hf;
    int32_t sn = job->sn;
    double cell = hf.size / (sn - 1);
    vec3 s = job->sun;
    for (int32_t i = 0; i < sn; i++) {
        double x = hf.x0 + i * cell, z = hf.z0 + j * cell;
        // The small lift keeps the starting point from beginning inside the terrain.
        double y = height_at(hf, x, z) + 0.002;
        double res = 1, t = cell * 0.5;
        while (t < job->max_dist) {
            double py = y + s.y * t;
            if (py > hf.hmax) break;
            double d = py - height_at(hf, x + s.x * t, z + s.z * t);
            res = std::min(res, job->k * d / t);
            if (res < -0.2) break;
            // The step grows with distance and with clearance above the ground, but never drops
            // below half a cell.
            t += std::max(std::max(cell * 0.5, t * 0.04), d * 0.4);
        }
        res = clamp(res, 0.0, 1.0);
        // Smoothstep res²(3 - 2·res) turns the clamped penumbra value into a soft edge.
        hf.sun[size_t(j) * sn + i] = float(res * res * (3 - 2 * res));
    }
}
}  // namespace

// Fills the grid in parallel, then scans it for hmin and hmax, which hf_march and hf_sun_row use
// to stop early. It clears sun, so hf_sun returns 1 until hf_build_sun runs again.
void hf_build(heightfield &hf, int32_t n, double x0, double z0, double size, height_fn f,
              const void *ctx) {
    hf.n = n;
    hf.x0 = x0;
    hf.z0 = z0;
    hf.size = size;
    hf.h.assign(size_t(n) * n, 0.0f);
    hf_job job{&hf, f, ctx, vec3(), 0, 0, 0};
    run_rows(n, hf_row, &job);
    hf.hmin = 1e30;
    hf.hmax = -1e30;
    for (float v : hf.h) {
        hf.hmin = std::min(hf.hmin, double(v));
        hf.hmax = std::max(hf.hmax, double(v));
    }
    hf.sun.clear();
}

void hf_build_sun(heightfield &hf, vec3 sun_dir, double k, double max_dist) {
    // The sun grid has n/2 + 1 points per side, for example n = 513 gives 257. hf_sun recomputes
    // this same size, so the two formulas must stay in step.
    hf_job job{&hf, nullptr, nullptr, normalize(sun_dir), k, max_dist, hf.n / 2 + 1};
    hf.sun.assign(size_t(job.sn) * job.sn, 1.0f);
    run_rows(job.sn, hf_sun_row, &job);
}

double hf_height(const heightfield &hf, double x, double z) { return height_at(hf, x, z); }

double hf_sun(const heightfield &hf, double x, double z) {
    // With no sun grid built, every point counts as fully lit.
    if (hf.sun.empty()) return 1;
    int32_t sn = hf.n / 2 + 1;
    double inv = (sn - 1) / hf.size;
    return grid_sample(hf.sun, sn, (x - hf.x0) * inv, (z - hf.z0) * inv);
}

vec3 hf_normal(const heightfield &hf, double x, double z) {
    double e = hf.size / (hf.n - 1);
    double dx = height_at(hf, x + e, z) - height_at(hf, x - e, z);
    double dz = height_at(hf, x, z + e) - height_at(hf, x, z - e);
    // Central differences taken one cell apart. (-dx, 2e, -dz) is the surface normal scaled by 2e,
    // so it only needs normalising.
    return normalize(vec3(-dx, 2 * e, -dz));
}

// Returns the distance to the first point below the terrain, or -1 on a miss. A ray starting above
// the highest peak jumps straight down to that height, or misses at once if it is not heading
// down.
double hf_march(const heightfield &hf, vec3 ro, vec3 rd, double tmax) {
    double t = 0.001;
    if (ro.y > hf.hmax) {
        if (rd.y >= 0) return -1;
        t = (ro.y - hf.hmax) / -rd.y;  // nothing to hit above the highest peak
    }
    double pt = t;
    bool have_prev = false;
    for (int32_t i = 0; i < 600 && t < tmax; i++) {
        vec3 p = ro + rd * t;
        if (p.y > hf.hmax && rd.y >= 0) return -1;
        double d = p.y - height_at(hf, p.x, p.z);
        if (d < 0) {
            // If the very first sample is already below ground, there is no point above to bisect
            // from, so t is returned as is.
            if (!have_prev) return t;
            double a = pt, b = t;  // bisect between the last point above and this one
            // Eight halvings shrink the bracket to 1/256 of the last step.
            for (int32_t k = 0; k < 8; k++) {
                double m = 0.5 * (a + b);
                vec3 q = ro + rd * m;
                if (q.y - height_at(hf, q.x, q.z) < 0)
                    b = m;
                else
                    a = m;
            }
            return 0.5 * (a + b);
        }
        pt = t;
        have_prev = true;
        // The step is half the vertical clearance, but at least a floor that grows with t;
        // together with the 600-step cap this bounds the work per ray.
        t += std::max(d * 0.5, 0.003 * t + 0.002);
    }
    return -1;
}

// ---------------------------------------------------------------- sky objects

namespace {
// Ring opacity across its width u (0 inner edge, 1 outer edge).
double ring_density(double u) {
    // Outside (0, 1) the density is 0, so callers may pass any radius mapped through ring_in and
    // ring_out.
    if (u <= 0 || u >= 1) return 0;
    double d = smoothstep(0.0, 0.04, u) * smoothstep(1.0, 0.95, u);
    d *= 0.6 + 0.4 * gnoise2(u * 23 + 0.5, 1.3);
    d *= 0.82 + 0.18 * gnoise2(u * 90 + 0.5, 4.2);
    d *= 1 - 0.92 * smoothstep(0.6, 0.615, u) * smoothstep(0.66, 0.645, u);  // the wide gap
    d *= 1 - 0.6 * smoothstep(0.85, 0.86, u) * smoothstep(0.875, 0.865, u);
    if (u < 0.22) d *= 0.25 + 0.75 * smoothstep(0.12, 0.22, u);  // faint inner veil
    return clamp(d * 1.15, 0.0, 0.95);
}
}  // namespace

// Places the planet 1000 units away along dir and writes its coverage through cover. With ring_out
// ≤ ring_in there are no rings; rd must be unit length for ray_sphere.
vec3 planet_sample(const ringed_planet &p, vec3 rd, double *cover) {
    const double dist = 1000;
    vec3 c = normalize(p.dir) * dist;
    // A sphere at distance d with radius d·sin(θ) subtends exactly angular radius θ from the
    // origin.
    double r = dist * std::sin(p.radius);
    vec3 n = normalize(p.pole);
    vec3 sun = normalize(p.sun);
    double ts = ray_sphere(vec3(), rd, c, r);

    vec3 ring_c;
    double ring_a = 0, tr = -1;
    double den = dot(rd, n);
    bool rings = p.ring_out > p.ring_in;
    // tr is the distance along rd to the ring plane through the centre; a ray nearly parallel to
    // that plane gets no ring hit.
    if (rings && std::fabs(den) > 1e-9) tr = dot(c, n) / den;
    if (tr > 0) {
        vec3 q = rd * tr;
        double rr = length(q - c) / r;
        // rr is measured in planet radii, and u maps ring_in to 0 and ring_out to 1.
        double u = (rr - p.ring_in) / (p.ring_out - p.ring_in);
        double dens = ring_density(u);
        if (dens > 0) {
            // The planet's shadow across the rings, with a soft edge.
            vec3 to_c = c - q;
            double along = dot(to_c, sun);
            double shade = 1;
            // A positive along means the planet lies sunward of the ring point. miss is the
            // distance from the centre to that sun ray: below 0.97r the point is fully shadowed,
            // above 1.03r fully lit.
            if (along > 0) {
                double miss = length(to_c - sun * along);
                shade = smoothstep(r * 0.97, r * 1.03, miss);
            }
            // fabs lights both faces of the ring alike, brighter the more face-on the sun is.
            double facing = std::fabs(dot(sun, n));
            vec3 light = p.sun_col * (0.35 + 0.65 * facing) * shade + p.night;
            double tint = 0.85 + 0.3 * gnoise2(u * 41, 7.7);
            ring_c = p.ring_col * light * tint;
            ring_a = dens;
        }
    }

    vec3 pc;
    double pa = 0;
    if (ts > 0) {
        vec3 pp = rd * ts;
        vec3 nn = (pp - c) / r;
        // lat is the cosine of the angle from the pole axis, so the albedo bands run parallel to
        // the ring plane, warped by the two fbm3 fields.
        double lat = dot(nn, n);
        double warp = fbm3(nn.x * 3.1, nn.y * 3.1, nn.z * 3.1, 4);
        double swirl = fbm3(nn.x * 9, nn.y * 9, nn.z * 9, 3);
        double b1 = 0.5 + 0.5 * gnoise2(lat * 7 + 0.25 * warp, 3.7);
        double b2 = 0.5 + 0.5 * gnoise2(lat * 29 + 0.6 * warp + 0.25 * swirl, 8.1);
        vec3 alb = mix(p.band_a, p.band_b, smoothstep(0.25, 0.75, b1));
        alb = mix(alb, p.band_c, 0.6 * smoothstep(0.55, 0.85, b2));
        alb = alb * (0.85 + 0.3 * b2);
        double diff = dot(nn, sun);
        double lit = smoothstep(-0.12, 0.3, diff) * std::pow(std::max(diff + 0.12, 0.0), 0.6);
        // The rings' shadow on the disc.
        double sden = dot(sun, n);
        if (rings && std::fabs(sden) > 1e-6) {
            // Follows the sun ray from the surface point to the ring plane; only when the plane
            // lies sunward (t > 0) can ring density dim the light, by up to 85%.
            double t = dot(c - pp, n) / sden;
            if (t > 0) {
                double rr = length(pp + sun * t - c) / r;
                lit *= 1 - 0.85 * ring_density((rr - p.ring_in) / (p.ring_out - p.ring_in));
            }
        }
        double view = std::max(0.0, dot(nn, -rd));
        double limb = std::pow(1 - view, 3);
        pc = alb * p.sun_col * lit + alb * p.night * (0.6 + 0.4 * view) +
             p.rim * limb * smoothstep(-0.25, 0.3, diff);
        pc = pc * (0.75 + 0.25 * std::sqrt(view));  // darker towards the limb
        pa = 1;
    }

    // The rings are drawn over the planet only when the planet is missed or the ring plane is
    // nearer; cover then follows the usual over rule.
    if (ring_a > 0 && (ts < 0 || tr < ts)) {
        *cover = ring_a + pa * (1 - ring_a);
        return ring_c * ring_a + pc * (1 - ring_a);
    }
    *cover = pa;
    return pc;
}

// Divides the scaled direction into unit cubes, and each cube holds a star with probability
// fraction. The star is jittered within the middle half of its cube, then pushed out to radius k
// so it shares the shell of a unit rd.
vec3 starfield(vec3 rd, double cell, double fraction, uint32_t seed) {
    double k = 1 / cell;
    vec3 q = rd * k;
    double fx = std::floor(q.x), fy = std::floor(q.y), fz = std::floor(q.z);
    uint32_t h = art::hash(int32_t(fx), int32_t(fy), int32_t(fz), seed);
    if (art::hash01(h) >= fraction) return vec3();
    uint32_t h1 = art::hash(h), h2 = art::hash(h1), h3 = art::hash(h2), h4 = art::hash(h3);
    vec3 s(fx + 0.25 + 0.5 * art::hash01(h1), fy + 0.25 + 0.5 * art::hash01(h2),
           fz + 0.25 + 0.5 * art::hash01(h3));
    s = normalize(s) * k;
    vec3 d = q - s;
    double d2 = dot(d, d);
    double sigma = 0.2;
    // The seventh power keeps most stars faint: a hash of 0.5 gives about 0.073, and only rare
    // ones reach 3.05.
    double b = std::pow(art::hash01(h4), 7) * 3 + 0.05;
    double temp = art::hash01(art::hash(h4));
    vec3 col = mix(vec3(1.0, 0.78, 0.6), vec3(0.7, 0.82, 1.0), temp);
    return col * (b * std::exp(-d2 / (2 * sigma * sigma)));
}

}  // namespace pic

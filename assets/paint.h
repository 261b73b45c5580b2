// paint.h -- helpers shared by the panorama layers and the textures: a fast
// gradient noise whose x and y periods are set apart (the panorama wraps only
// horizontally, and at 982 pixels), a periodic cellular pattern that names its
// cells, and small colour tools. Everything is a pure function of its inputs.
#pragma once

#include <cmath>
#include <cstdint>

#include "assets/art.h"

namespace paint {

using art::vec3;

inline int32_t wrap(int32_t i, int32_t period) {
    if (period <= 0) return i;
    i %= period;
    return i < 0 ? i + period : i;
}

// 256 unit gradients picked by hash: the noise then costs no trigonometry.
struct grad_table {
    double gx[256], gy[256];
    grad_table() {
        for (int32_t i = 0; i < 256; i++) {
            double a = (i + 0.5) * (6.283185307179586 / 256.0);
            gx[i] = std::cos(a);
            gy[i] = std::sin(a);
        }
    }
};
inline const grad_table &grads() {
    static const grad_table table;
    return table;
}

// Gradient noise, about -1..1; px / py > 0 make it repeat every px / py lattice cells.
inline double noise(double x, double y, uint32_t seed, int32_t px = 0, int32_t py = 0) {
    const grad_table &g = grads();
    double fx = std::floor(x), fy = std::floor(y);
    int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    double dx = x - fx, dy = y - fy;
    int32_t xa = wrap(x0, px), xb = wrap(x0 + 1, px);
    int32_t ya = wrap(y0, py), yb = wrap(y0 + 1, py);
    auto dot = [&](int32_t ix, int32_t iy, double ox, double oy) {
        uint32_t h = art::hash(ix, iy, seed) & 255u;
        return g.gx[h] * ox + g.gy[h] * oy;
    };
    double n00 = dot(xa, ya, dx, dy), n10 = dot(xb, ya, dx - 1, dy);
    double n01 = dot(xa, yb, dx, dy - 1), n11 = dot(xb, yb, dx - 1, dy - 1);
    double u = dx * dx * dx * (dx * (dx * 6 - 15) + 10);
    double v = dy * dy * dy * (dy * (dy * 6 - 15) + 10);
    double a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
    return 1.41421356 * (a + (b - a) * v);
}

// Octave sum; each octave doubles frequency and periods, so the sum tiles too.
inline double fbm(double x, double y, int32_t octaves, uint32_t seed, int32_t px = 0,
                  int32_t py = 0, double gain = 0.5) {
    double sum = 0, amp = 1, norm = 0;
    for (int32_t o = 0; o < octaves; o++) {
        sum += amp * noise(x, y, seed + uint32_t(o) * 7919u, px, py);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        px *= 2;
        py *= 2;
    }
    return sum / norm;
}

// Sharp crests where the noise crosses zero: mountain ridges, veins.
inline double ridged(double x, double y, int32_t octaves, uint32_t seed, int32_t px = 0,
                     int32_t py = 0, double gain = 0.5) {
    double sum = 0, amp = 1, norm = 0, weight = 1;
    for (int32_t o = 0; o < octaves; o++) {
        double n = 1 - std::fabs(noise(x, y, seed + uint32_t(o) * 7919u, px, py));
        n *= n;
        sum += amp * n * weight;
        weight = art::clamp(n * 1.5, 0.0, 1.0);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        px *= 2;
        py *= 2;
    }
    return sum / norm;
}

// The nearest and second-nearest feature points of a jittered grid (cell size
// 1), with the nearest cell's wrapped coordinates as its identity.
struct cell_hit {
    double f1 = 1e9, f2 = 1e9;  // distances
    double dx = 0, dy = 0;      // from the sample to the nearest point
    int32_t cx = 0, cy = 0;     // nearest cell, wrapped into the periods
};
inline cell_hit cells(double x, double y, uint32_t seed, int32_t px, int32_t py,
                      double jitter = 1.0) {
    cell_hit r;
    double fx = std::floor(x), fy = std::floor(y);
    int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    for (int32_t j = -2; j <= 2; j++)
        for (int32_t i = -2; i <= 2; i++) {
            int32_t cx = wrap(x0 + i, px), cy = wrap(y0 + j, py);
            uint32_t h = art::hash(cx, cy, seed);
            double ox = 0.5 + jitter * (art::hash01(h) - 0.5);
            double oy = 0.5 + jitter * (art::hash01(art::hash(h)) - 0.5);
            double vx = x0 + i + ox - x, vy = y0 + j + oy - y;
            double d = std::sqrt(vx * vx + vy * vy);
            if (d < r.f1) {
                r.f2 = r.f1;
                r.f1 = d;
                r.dx = vx;
                r.dy = vy;
                r.cx = cx;
                r.cy = cy;
            } else if (d < r.f2) {
                r.f2 = d;
            }
        }
    return r;
}

// A colour ramp through evenly spaced stops, t in 0..1.
template <int N>
inline vec3 ramp(const vec3 (&stops)[N], double t) {
    t = art::clamp(t, 0.0, 1.0) * (N - 1);
    int32_t i = int32_t(t);
    if (i >= N - 1) return stops[N - 1];
    return art::mix(stops[i], stops[i + 1], t - i);
}

// A colour given in the usual 0..255 sRGB notation, as linear light.
inline vec3 srgb(uint32_t rgb) { return art::from_pixel(rgb & 0x00FFFFFFu); }

inline double luma(vec3 c) { return 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z; }

}  // namespace paint

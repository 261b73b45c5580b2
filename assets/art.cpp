// art.cpp -- noise for the asset generator.
#include "assets/art.h"

namespace art {

// Maps a lattice index into [0, period) so the noise tiles. C++ % keeps the sign, so wrap(-1, 8)
// gives -1 + 8 = 7. A period of zero or less returns the index unchanged, which means no tiling.
static inline int32_t wrap(int32_t i, int32_t period) {
    if (period <= 0) return i;
    i %= period;
    return i < 0 ? i + period : i;
}

// Turns the corner's hash into an angle and takes the dot product of that unit gradient with the
// offset from the corner.
static inline double grad2(int32_t ix, int32_t iy, uint32_t seed, double dx, double dy) {
    double a = hash01(hash(ix, iy, seed)) * 6.283185307179586;
    return std::cos(a) * dx + std::sin(a) * dy;
}

// The quintic 6t^5 - 15t^4 + 10t^3. It gives fade(0) = 0, fade(0.5) = 0.5 and fade(1) = 1, with
// flat first and second derivatives at both ends, so neighbouring cells join smoothly.
static inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double noise2(double x, double y, uint32_t seed, int32_t period) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    double dx = x - fx, dy = y - fy;
    // Only the hashed corner indices are wrapped. The offsets stay unwrapped, so the surface
    // repeats every period units.
    int32_t xa = wrap(x0, period), xb = wrap(x0 + 1, period);
    int32_t ya = wrap(y0, period), yb = wrap(y0 + 1, period);
    double n00 = grad2(xa, ya, seed, dx, dy);
    double n10 = grad2(xb, ya, seed, dx - 1, dy);
    double n01 = grad2(xa, yb, seed, dx, dy - 1);
    double n11 = grad2(xb, yb, seed, dx - 1, dy - 1);
    double u = fade(dx), v = fade(dy);
    return 1.41421356 * mix(mix(n00, n10, u), mix(n01, n11, u), v);
}

// A unit gradient: z comes from one hash, the azimuth from a hash of that hash, and r = sqrt(1 -
// z^2) keeps the length at 1.
static inline double grad3(int32_t ix, int32_t iy, int32_t iz, uint32_t seed, double dx,
                           double dy, double dz) {
    uint32_t h = hash(ix, iy, iz, seed);
    double z = hash01(h) * 2 - 1;
    double a = hash01(hash(h)) * 6.283185307179586;
    double r = std::sqrt(1 - z * z);
    return r * std::cos(a) * dx + r * std::sin(a) * dy + z * dz;
}

double noise3(double x, double y, double z, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int32_t x0 = int32_t(fx), y0 = int32_t(fy), z0 = int32_t(fz);
    double dx = x - fx, dy = y - fy, dz = z - fz;
    double u = fade(dx), v = fade(dy), w = fade(dz);
    // Indexed as [z][y][x]. It is blended along x, then y, then z.
    double c[2][2][2];
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++)
                c[k][j][i] = grad3(x0 + i, y0 + j, z0 + k, seed, dx - i, dy - j, dz - k);
    double a = mix(mix(c[0][0][0], c[0][0][1], u), mix(c[0][1][0], c[0][1][1], u), v);
    double b = mix(mix(c[1][0][0], c[1][0][1], u), mix(c[1][1][0], c[1][1][1], u), v);
    return 1.5 * mix(a, b, w);
}

double fbm2(double x, double y, int32_t octaves, uint32_t seed, int32_t period, double gain) {
    double sum = 0, amp = 1, norm = 0;
    for (int32_t o = 0; o < octaves; o++) {
        // Each octave's seed is shifted by 1013 so that octaves are uncorrelated.
        sum += amp * noise2(x, y, seed + uint32_t(o) * 1013u, period);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        // Doubling the period together with the frequency keeps every octave tiling over the same
        // original span.
        if (period > 0) period *= 2;
    }
    // Dividing by the sum of the amplitudes keeps the range independent of the octave count. For
    // example, 3 octaves at gain 0.5 give a norm of 1.75.
    return sum / norm;
}

double fbm3(double x, double y, double z, int32_t octaves, uint32_t seed, double gain) {
    double sum = 0, amp = 1, norm = 0;
    for (int32_t o = 0; o < octaves; o++) {
        sum += amp * noise3(x, y, z, seed + uint32_t(o) * 1013u);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        z *= 2;
    }
    return sum / norm;
}

void cells2(double x, double y, uint32_t seed, int32_t period, double *f1, double *f2) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    double d1 = 1e9, d2 = 1e9;
    // Each cell has one hashed feature point. The 3x3 neighbourhood around the sample holds the
    // nearest points.
    for (int32_t j = -1; j <= 1; j++)
        for (int32_t i = -1; i <= 1; i++) {
            uint32_t h = hash(wrap(x0 + i, period), wrap(y0 + j, period), seed);
            double px = x0 + i + hash01(h), py = y0 + j + hash01(hash(h));
            double d = std::hypot(x - px, y - py);
            // Keeps the two smallest distances. A new nearest distance pushes the old one into
            // second place.
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    *f1 = d1;
    *f2 = d2;
}

}  // namespace art

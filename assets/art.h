// art.h -- small tools for making pictures in code: vectors, colour, hashing
// and noise (plain and periodic, for textures that tile).
#pragma once

#include <cmath>
#include <cstdint>

namespace art {

struct vec3 {
    double x = 0, y = 0, z = 0;
    constexpr vec3() = default;
    constexpr vec3(double a, double b, double c) : x(a), y(b), z(c) {}
    constexpr vec3 operator+(vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr vec3 operator-(vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr vec3 operator*(vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
    constexpr vec3 operator-() const { return {-x, -y, -z}; }
    vec3 &operator+=(vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    vec3 &operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
};
inline double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(vec3 a) { return std::sqrt(dot(a, a)); }
inline vec3 normalize(vec3 a) {
    double l = length(a);
    return l > 0 ? a / l : a;
}
inline vec3 reflect(vec3 d, vec3 n) { return d - n * (2 * dot(d, n)); }

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline vec3 mix(vec3 a, vec3 b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x) {
    double t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
inline double fract(double x) { return x - std::floor(x); }

// Linear-light colour (0..1, may exceed 1 before tone mapping) to a pixel.
inline uint32_t to_pixel(vec3 c) {
    auto ch = [](double v) {
        v = clamp(v, 0.0, 1.0);
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;  // sRGB
        return uint32_t(std::lround(v * 255.0));
    };
    return ch(c.x) << 16 | ch(c.y) << 8 | ch(c.z);
}
// Pixel back to linear light.
inline vec3 from_pixel(uint32_t p) {
    auto ch = [](uint32_t b) {
        double v = b / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return {ch(p >> 16 & 255), ch(p >> 8 & 255), ch(p & 255)};
}
// Soft shoulder for highlights: keeps darks, rolls bright values towards 1.
inline vec3 tonemap(vec3 c) {
    auto f = [](double v) { return v <= 0 ? 0.0 : 1.0 - std::exp(-v); };
    return {f(c.x), f(c.y), f(c.z)};
}

// Integer hash (deterministic everywhere) and values derived from it.
inline uint32_t hash(uint32_t x) {
    x ^= x >> 16; x *= 0x7FEB352Du;
    x ^= x >> 15; x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
inline uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
    return hash(uint32_t(x) * 0x9E3779B1u ^ hash(uint32_t(y) * 0x85EBCA77u ^ seed));
}
inline uint32_t hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    return hash(uint32_t(z) * 0xC2B2AE3Du ^ hash(x, y, seed));
}
inline double hash01(uint32_t h) { return (h >> 8) * (1.0 / 16777216.0); }

// A small deterministic generator for placing things.
struct rng {
    uint32_t state;
    explicit rng(uint32_t seed) : state(hash(seed + 0x632BE5ABu)) {}
    uint32_t next() { return state = hash(state + 0x9E3779B9u); }
    double uniform() { return hash01(next()); }                        // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

// Gradient noise in 2D and 3D, about -1..1. period > 0 makes the 2D noise tile
// with that period (in lattice cells) in both directions.
double noise2(double x, double y, uint32_t seed, int32_t period = 0);
double noise3(double x, double y, double z, uint32_t seed);
// Fractal sums of octaves; each octave doubles the frequency (and the period).
double fbm2(double x, double y, int32_t octaves, uint32_t seed, int32_t period = 0,
            double gain = 0.5);
double fbm3(double x, double y, double z, int32_t octaves, uint32_t seed, double gain = 0.5);
// Distance to the nearest and second-nearest feature point of a cellular
// pattern (cell size 1), optionally periodic.
void cells2(double x, double y, uint32_t seed, int32_t period, double *f1, double *f2);

}  // namespace art

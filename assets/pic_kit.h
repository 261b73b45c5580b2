// pic_kit.h -- tools shared by the six pictures: fast table noise, an adaptive
// supersampling renderer on two threads, a heightfield ray marcher, bloom, and
// the final dithered quantisation. Internal to the asset generator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assets/art.h"
#include "assets/forge.h"

namespace pic {

using art::clamp;
using art::cross;
using art::dot;
using art::fract;
using art::length;
using art::mix;
using art::normalize;
using art::reflect;
using art::smoothstep;
using art::vec3;

constexpr double PI = 3.14159265358979323846;

// Linear light per pixel, before tone mapping and quantisation.
struct hdr_image {
    int32_t w = 0, h = 0;
    std::vector<vec3> px;
    hdr_image() = default;
    hdr_image(int32_t width, int32_t height) : w(width), h(height), px(size_t(width) * height) {}
    vec3 &at(int32_t x, int32_t y) { return px[size_t(y) * w + x]; }
    vec3 at(int32_t x, int32_t y) const { return px[size_t(y) * w + x]; }
};

// Runs row(ctx, y) for every y in 0..rows-1, on this thread and one more.
// Rows must not depend on one another, so the result is the same however the
// two threads interleave.
void run_rows(int32_t rows, void (*row)(void *ctx, int32_t y), void *ctx);

// One sample of a scene at continuous pixel coordinates (0,0 = top left
// corner of the picture, 320,240 = bottom right).
using shade_fn = vec3 (*)(const void *scene, double x, double y);

// Supersampling: base x base stratified samples in every pixel, then extra x
// extra more where the first samples disagree among themselves or with the
// neighbours by more than threshold (in tone-mapped luminance).
struct sampling {
    int32_t base = 2;
    int32_t extra = 4;
    double threshold = 0.04;
    uint32_t seed = 1;
};
hdr_image render(int32_t w, int32_t h, shade_fn shade, const void *scene, const sampling &s);

// Adds a soft glow of everything brighter than threshold.
void bloom(hdr_image &img, double threshold, double sigma, double strength);
// Exposure, vignette and the filmic curve, in place.
void finish(hdr_image &img, double exposure, double vignette);
// Filmic curve, 0.. to 0..1 with a gentle toe and shoulder.
vec3 filmic(vec3 c);
// Linear 0..1 to sRGB pixels, top byte 0, with a one-step triangular dither
// against banding; exact black stays black.
forge_image quantize(const hdr_image &img, uint32_t seed);

// Gradient noise about -1..1, from tables (much faster than art::noise2).
double gnoise2(double x, double y);
double gnoise3(double x, double y, double z);
// Value noise -1..1 with its two partial derivatives.
double vnoise2d(double x, double y, double *dx, double *dy);
// Octave sums, each octave rotated against the last to hide the lattice.
double fbm2(double x, double y, int32_t octaves, double gain = 0.5);
double fbm3(double x, double y, double z, int32_t octaves, double gain = 0.5);
// 1 - |noise| folded: sharp crests.
double ridged2(double x, double y, int32_t octaves);
// A hashed value 0..1 for a lattice point.
double hash21(int32_t x, int32_t y, uint32_t seed);

// A square heightfield sampled on an n x n grid over [x0, x0+size] x [z0, z0+size].
struct heightfield {
    int32_t n = 0;
    double x0 = 0, z0 = 0, size = 1;
    double hmin = 0, hmax = 0;
    std::vector<float> h;
    std::vector<float> sun;  // soft sun visibility 0..1, (n/2+1)^2 points
};
using height_fn = double (*)(const void *ctx, double x, double z);
void hf_build(heightfield &hf, int32_t n, double x0, double z0, double size, height_fn f,
              const void *ctx);
// Soft shadows toward a low sun, marched from every other grid point (the
// shadows are soft, half the resolution does) up to max_dist; k sets the
// penumbra (smaller = softer).
void hf_build_sun(heightfield &hf, vec3 sun_dir, double k, double max_dist);
double hf_height(const heightfield &hf, double x, double z);  // bilinear
double hf_sun(const heightfield &hf, double x, double z);
vec3 hf_normal(const heightfield &hf, double x, double z);
// Distance along the ray to the surface, or -1 when it escapes before tmax.
double hf_march(const heightfield &hf, vec3 ro, vec3 rd, double tmax);

// Ray-sphere: nearest positive t or -1.
double ray_sphere(vec3 ro, vec3 rd, vec3 c, double r);

// Pinhole camera: ray direction through continuous pixel (x, y).
struct camera {
    vec3 pos, fw, rt, up;
    double tan_half = 0.5;
    int32_t w = 320, h = 240;
};
// Unit direction from degrees: azimuth from +z towards +x, elevation up.
vec3 sky_direction(double azimuth_deg, double elevation_deg);
camera make_camera(vec3 pos, vec3 target, double vfov_deg);
vec3 camera_ray(const camera &c, double x, double y);

// A ringed giant far away; everything is in directions seen from the viewer.
struct ringed_planet {
    vec3 dir;                              // towards the centre
    double radius = 0.2;                   // angular radius, radians
    vec3 pole;                             // normal of the ring plane
    double ring_in = 1.3, ring_out = 2.3;  // in planet radii; no rings unless out > in
    vec3 sun;                              // towards the sun
    vec3 sun_col;                          // light on the planet and rings
    vec3 band_a, band_b, band_c;           // cloud band palette
    vec3 ring_col;
    vec3 night;  // faint light on the dark side (ring shine)
    vec3 rim;    // atmosphere glow on the lit limb
};
// Colour of the planet and its rings along rd, premultiplied by cover (0..1).
vec3 planet_sample(const ringed_planet &p, vec3 rd, double *cover);

// Stars on the sky sphere: cells of about cell radians, a fraction of them
// lit; each star a small Gaussian so supersampling sees it smoothly.
vec3 starfield(vec3 rd, double cell, double fraction, uint32_t seed);

}  // namespace pic

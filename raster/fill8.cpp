// fill8.cpp -- the affine span fillers for 8-bit output: palette indices and
// byte textures.
//
// At 8 bits shading and combining are additions of indices modulo 256: the
// palette is laid out in ramps, so a level or a second texel added to an
// index moves along its ramp. The texture + Gouraud filler keeps its
// coordinates in 8.16 and its shade in 16.16, one byte finer than the others.
#include <cstring>

#include "raster/span.h"

namespace {

uint8_t *out_row(int32_t r) {
    return static_cast<uint8_t *>(r3d_state.output) + size_t(r) * size_t(r3d_state.clip_width);
}

const uint8_t *texture(int32_t slot) { return r3d_state.slot[slot - 1]; }

// Walks the packed pairs of every span (texture coordinate in the low halves,
// environment coordinate in the high halves), handing `pixel` the output
// pixel and the two words.
template <class Pixel>
void packed_spans(const rast::packed_steps &d, Pixel pixel) {
    rast::each_span(0, [&](const rast::span &s) {
        int32_t u = s.at_left(rast::packed_start(s.right, 1, 3), d.du);
        int32_t v = s.at_left(rast::packed_start(s.right, 2, 4), d.dv);
        uint8_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            pixel(p + j, u, v);
            u = rast_sub(u, d.du);
            v = rast_sub(v, d.dv);
        }
    });
}

}  // namespace

void rast_fill_flat8() {
    const uint8_t colour = uint8_t(rast_flat_colour);
    rast::each_span(0, [&](const rast::span &s) { std::memset(out_row(s.row) + s.xl, colour, size_t(s.count())); });
}

void rast_fill_gouraud8() {
    // Colour index plus level: byte 2 of (colour << 16) + the 16.16 shade.
    const uint32_t colour = rast_flat_colour << 16;
    rast::each_span(1, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 1);
        int32_t shade = s.at_left(s.right[1], step);
        uint8_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            p[j] = uint8_t((colour + uint32_t(shade)) >> 16);
            shade = rast_sub(shade, step);
        }
    });
}

void rast_fill_texture8() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint8_t *t1 = texture(1);
    rast::each_span(0, [&](const rast::span &s) {
        int32_t u = s.at_left(s.right[1] >> 8, rast_grad.du);
        int32_t v = s.at_left(s.right[2] >> 8, rast_grad.dv);
        uint8_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            p[j] = t1[rast::texel(u, v)];
            u = rast_sub(u, rast_grad.du);
            v = rast_sub(v, rast_grad.dv);
        }
    });
}

void rast_fill_texture_gouraud8() {
    // 8.16 coordinates over whole pixels of the middle row.
    rast::polygon_steps(1, 16, &rast_grad.du, &rast_grad.dv);
    const uint8_t *t1 = texture(1);
    rast::each_span(0, [&](const rast::span &s) {
        const int32_t step = rast::row_shade_step(s, 3);
        int32_t shade = s.at_left(s.right[3], step);
        int32_t u = s.at_left(s.right[1], rast_grad.du);
        int32_t v = s.at_left(s.right[2], rast_grad.dv);
        uint8_t *p = out_row(s.row) + s.xl;
        for (int32_t j = 0, n = s.count(); j < n; j++) {
            const uint32_t i = ((uint32_t(v) >> 8) & 0xFF00u) | ((uint32_t(u) >> 16) & 0xFFu);
            p[j] = uint8_t(t1[i] + (uint32_t(shade) >> 16));
            u = rast_sub(u, rast_grad.du);
            v = rast_sub(v, rast_grad.dv);
            shade = rast_sub(shade, step);
        }
    });
}

void rast_fill_texture_env8() {
    const uint8_t *t1 = texture(1), *t2 = texture(2);
    packed_spans(rast::packed_polygon_steps(), [&](uint8_t *p, int32_t u, int32_t v) {
        *p = uint8_t(t1[rast::texel(u, v)] + t2[rast::env_texel(u, v)]);
    });
}

void rast_fill_texture_env_keyed8() {
    // Texel 0 of the texture is transparent.
    const uint8_t *t1 = texture(1), *t2 = texture(2);
    packed_spans(rast::packed_polygon_steps(), [&](uint8_t *p, int32_t u, int32_t v) {
        const uint8_t t = t1[rast::texel(u, v)];
        if (t != 0) *p = uint8_t(t + t2[rast::env_texel(u, v)]);
    });
}

void rast_fill_bump_env8() {
    bool fresh = false;
    const rast::packed_steps d = rast::packed_polygon_steps(&fresh);
    rast::bump_direction(fresh);
    const int32_t a = rast_grad.bump_a, c = rast_grad.bump_c;
    const uint8_t *t1 = texture(1), *t2 = texture(2), *bump = texture(3);
    packed_spans(d, [&](uint8_t *p, int32_t u, int32_t v) {
        *p = uint8_t(t2[rast::bump_env_texel(bump, u, v, a, c)] + t1[rast::texel(u, v)]);
    });
}

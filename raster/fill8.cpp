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

uint8_t *out_row(int32_t r) { return rast::out_row<uint8_t>(r); }

const uint8_t *texture(int32_t slot) { return r3d_state.slot[slot - 1]; }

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
        const int32_t shade = s.at_left(s.right[1], step);
        uint8_t *p = out_row(s.row) + s.xl;
        const int32_t n = s.count();
        int32_t j = 0;
#ifdef __SSE2__
        // Sixteen pixels a step: bits 16..23 of colour + shade, narrowed twice.
        const __m128i c = _mm_set1_epi32(int32_t(colour)), low = _mm_set1_epi32(0xFF);
        rast::ramp r0(shade, step), r1(rast::rightwards(shade, step, 4), step), r2(rast::rightwards(shade, step, 8), step),
            r3(rast::rightwards(shade, step, 12), step);
        const __m128i step16 = _mm_set1_epi32(rast_mul(step, 16));
        for (; j + 16 <= n; j += 16) {
            auto index = [&](__m128i &v) {
                const __m128i i = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(v, c), 16), low);
                v = _mm_sub_epi32(v, step16);
                return i;
            };
            const __m128i a = _mm_packs_epi32(index(r0.value), index(r1.value));
            const __m128i b = _mm_packs_epi32(index(r2.value), index(r3.value));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + j), _mm_packus_epi16(a, b));
        }
#endif
        for (; j < n; j++) p[j] = uint8_t((colour + uint32_t(rast::rightwards(shade, step, j))) >> 16);
    });
}

void rast_fill_texture8() {
    rast::polygon_steps(1, 8, &rast_grad.du, &rast_grad.dv);
    const uint8_t *t1 = texture(1);
    rast::texture_spans<uint8_t>(
        1,
        [&](uint8_t *p, const auto &i) {
            // The eight texels put together for one store.
            uint64_t texels = 0;
#pragma GCC unroll 8
            for (int32_t k = 0; k < 8; k++) texels |= uint64_t(t1[i[k]]) << (8 * k);
            std::memcpy(p, &texels, 8);
        },
        [&](uint8_t *p, uint32_t i) { *p = t1[i]; });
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

namespace {

// Texture plus environment; keyed: texel 0 of the texture is transparent.
template <bool keyed>
void texture_env8() {
    const uint8_t *t1 = texture(1), *t2 = texture(2);
    auto one = [&](uint8_t *p, uint32_t tex, uint32_t env) {
        const uint8_t t = t1[tex];
        if (!keyed || t != 0) *p = uint8_t(t + t2[env]);
    };
    rast::packed_spans<uint8_t>(
        rast::packed_polygon_steps(),
        [&]([[maybe_unused]] uint8_t *p, [[maybe_unused]] const auto &w) {
#ifdef __SSE2__
            alignas(16) uint16_t tex[8], env[8];
            w.indices(tex, env);
            for (int32_t k = 0; k < 8; k++) one(p + k, tex[k], env[k]);
#endif
        },
        [&](uint8_t *p, int32_t u, int32_t v) { one(p, rast::texel(u, v), rast::env_texel(u, v)); });
}

}  // namespace

void rast_fill_texture_env8() { texture_env8<false>(); }

void rast_fill_texture_env_keyed8() { texture_env8<true>(); }

void rast_fill_bump_env8() {
    bool fresh = false;
    const rast::packed_steps d = rast::packed_polygon_steps(&fresh);
    rast::bump_direction(fresh);
    const int32_t a = rast_grad.bump_a, c = rast_grad.bump_c;
    const uint8_t *t1 = texture(1), *t2 = texture(2), *bump = texture(3);
    rast::packed_spans<uint8_t>(
        d,
        [&]([[maybe_unused]] uint8_t *p, [[maybe_unused]] const auto &w) {
#ifdef __SSE2__
            alignas(16) uint16_t tex[8], env[8], h[4][8];
            w.indices(tex, env);
            w.bump_indices(h, a, c);
            for (int32_t k = 0; k < 8; k++) p[k] = uint8_t(t2[rast::bump_env_index(bump, h, env[k], k)] + t1[tex[k]]);
#endif
        },
        [&](uint8_t *p, int32_t u, int32_t v) {
            *p = uint8_t(t2[rast::bump_env_texel(bump, u, v, a, c)] + t1[rast::texel(u, v)]);
        });
}

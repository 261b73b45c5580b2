// fill_persp.cpp -- the perspective-correct depth-tested span fillers at 8
// and 32 bits.
//
// A span's attribute quotients (a' = a * 256 / depth) and d' = 256 / depth
// are linear in screen space; the attributes themselves are not. Each span
// is cut, from its right end, into runs of 16 pixels (the last one shorter);
// at every run end the quotients are divided back by that end's own d', and
// inside the run the 8.8 attributes step linearly by a sixteenth of the
// difference. Each run-end attribute is divided by d' separately: a shared
// reciprocal multiplied in would be faster but truncates differently in the
// last bit. d' itself is stepped per pixel and tested against the z-buffer.
#include <algorithm>

#include "raster/fill_z.h"
#include "raster/span.h"

namespace {

constexpr int32_t RUN = 16;  // pixels between two divisions

template <class P>
P *out_row(int32_t r) {
    return static_cast<P *>(r3d_state.output) + size_t(r) * size_t(r3d_state.clip_width);
}

template <class P>
const P *texture(int32_t slot) {
    return reinterpret_cast<const P *>(r3d_state.slot[slot - 1]);
}

// Every span of the polygon with N attributes (row positions 1..N, d' at
// N + 1); `pixel(p, a)` draws one pixel from the 8.8 values a[0..N-1].
template <int32_t N, class P, class Pixel>
void persp_spans(Pixel pixel) {
    static_assert(N + 2 <= RAST_EDGE_WORDS);
    constexpr int32_t dpos = N + 1;
    rast::each_span(0, [&](const rast::span &s) {
        const float ld = rast_word_float(s.left[dpos]), rd = rast_word_float(s.right[dpos]);
        if (!(std::min(ld, rd) > 0.0f)) return;  // behind the eye (or no number)
        const float width = float(int64_t(s.right[0]) - int64_t(s.left[0]));
        const float frac = float(s.right[0] & 0xFFFF);
        // A quotient at the integer column xr (moved on to column W by a
        // right clip) and its step per pixel towards the left.
        auto start = [&](int32_t pos, float *step) {
            const float r = rast_word_float(s.right[pos]);
            *step = (rast_word_float(s.left[pos]) - r) * 65536.0f / width;
            float q = r + *step * frac / 65536.0f;
            if (s.skip) q = q + *step * float(s.skip);
            return q;
        };
        float dstep;
        float d = start(dpos, &dstep);
        float q[N], qstep[N];
        int32_t next[N];  // exact values at the start of the next run
        for (int32_t i = 0; i < N; i++) {
            q[i] = start(i + 1, &qstep[i]);
            next[i] = rast_trunc(q[i] / d);
            qstep[i] *= float(RUN);
        }
        float *zb = r3d_state.zbuffer + size_t(s.row) * size_t(r3d_state.clip_width);
        P *p = out_row<P>(s.row);
        int32_t a[N], inc[N];
        for (int32_t x = s.xr - 1, left = s.count(); left > 0; left -= RUN) {
            const float end_d = d + float(RUN) * dstep;
            for (int32_t i = 0; i < N; i++) {
                a[i] = next[i];
                q[i] += qstep[i];
                next[i] = rast_trunc(q[i] / end_d);
                inc[i] = rast_sub(next[i], a[i]) >> 4;
            }
            for (const int32_t stop = x - std::min(left, RUN); x > stop; x--) {
                if (d > zb[x]) {
                    zb[x] = d;
                    pixel(p + x, a);
                }
                for (int32_t i = 0; i < N; i++) a[i] = rast_add(a[i], inc[i]);
                d += dstep;
            }
        }
    });
}

// The bump direction from the texture gradient across the middle row: the
// exact u, v at its two ends, over its width in 8.8 pixels. None (A = C = 0)
// for a row narrower than 1/256 pixel or with an end behind the eye.
void persp_bump_direction() {
    rast_grad.bump_a = rast_grad.bump_c = 0;
    const int32_t *left = rast_left_edges[rast::middle_row()], *right = rast_right_edges[rast::middle_row()];
    const int64_t w = int64_t(right[0]) - int64_t(left[0]);
    const float ld = rast_word_float(left[5]), rd = rast_word_float(right[5]);
    if (w <= 255 || !(std::min(ld, rd) > 0.0f)) return;
    auto gradient = [&](int32_t pos) {
        const int64_t l = rast_trunc(rast_word_float(left[pos]) / ld), r = rast_trunc(rast_word_float(right[pos]) / rd);
        return int32_t(uint32_t(uint64_t((l - r) * 256 / (w >> 8))));  // 8.8 per pixel, wrapped
    };
    rast::bump_direction_of(gradient(1), gradient(2));
}

}  // namespace

void rast_fill_texture_persp8() {
    const uint8_t *t1 = texture<uint8_t>(1);
    persp_spans<2, uint8_t>([&](uint8_t *p, const int32_t *a) { *p = t1[rast::texel(a[0], a[1])]; });
}

void rast_fill_texture_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
    persp_spans<2, uint32_t>([&](uint32_t *p, const int32_t *a) { *p = t1[rast::texel(a[0], a[1])]; });
}

void rast_fill_texture_gouraud_persp8() {
    const uint8_t *t1 = texture<uint8_t>(1);
    persp_spans<3, uint8_t>(
        [&](uint8_t *p, const int32_t *a) { *p = uint8_t(t1[rast::texel(a[0], a[1])] + (a[2] >> 8)); });
}

void rast_fill_texture_gouraud_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
    persp_spans<3, uint32_t>([&](uint32_t *p, const int32_t *a) {
        *p = rast::scale(t1[rast::texel(a[0], a[1])], (uint32_t(a[2]) >> 8) & 0xFF);
    });
}

void rast_fill_texture_blend_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1);
    persp_spans<2, uint32_t>(
        [&](uint32_t *p, const int32_t *a) { *p = rast::multiply(*p, t1[rast::texel(a[0], a[1])]); });
}

void rast_fill_texture_env_persp8() {
    const uint8_t *t1 = texture<uint8_t>(1), *t2 = texture<uint8_t>(2);
    persp_spans<4, uint8_t>([&](uint8_t *p, const int32_t *a) {
        *p = uint8_t(t1[rast::texel(a[0], a[1])] + t2[rast::texel(a[2], a[3])]);
    });
}

void rast_fill_texture_env_persp32() {
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
    persp_spans<4, uint32_t>([&](uint32_t *p, const int32_t *a) {
        *p = rast::multiply(t1[rast::texel(a[0], a[1])], t2[rast::texel(a[2], a[3])]);
    });
}

void rast_fill_bump_env_persp8() {
    persp_bump_direction();
    const int32_t da = rast_grad.bump_a, dc = rast_grad.bump_c;
    const uint8_t *t1 = texture<uint8_t>(1), *t2 = texture<uint8_t>(2), *bump = texture<uint8_t>(3);
    persp_spans<4, uint8_t>([&](uint8_t *p, const int32_t *a) {
        const uint32_t e = rast::bump_texel(bump, a[0], a[1], a[2] >> 8, a[3] >> 8, da, dc);
        *p = uint8_t(t2[e] + t1[rast::texel(a[0], a[1])]);
    });
}

void rast_fill_bump_env_persp32() {
    persp_bump_direction();
    const int32_t da = rast_grad.bump_a, dc = rast_grad.bump_c;
    const uint32_t *t1 = texture<uint32_t>(1), *t2 = texture<uint32_t>(2);
    const uint8_t *bump = texture<uint8_t>(3);
    persp_spans<4, uint32_t>([&](uint32_t *p, const int32_t *a) {
        const uint32_t e = rast::bump_texel(bump, a[0], a[1], a[2] >> 8, a[3] >> 8, da, dc);
        *p = rast::multiply(t2[e], t1[rast::texel(a[0], a[1])]);
    });
}

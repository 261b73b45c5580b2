// cards.cpp -- the rotating cards and their quad filler.
//
// Edges and spans step in 16.16 fixed point, one division per edge and per
// row. Steps are added in unsigned arithmetic, which wraps exactly like the
// 32-bit sums they stand for; that lets a span or an edge start part-way
// along by one multiplication instead of stepping through every skipped pixel
// or row.
#include "fx/cards.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "assets/bank.h"
#include "fx/blend.h"

namespace {

constexpr int32_t FX_SPAN_EMPTY_LEFT = 32767, FX_SPAN_EMPTY_RIGHT = -32768;

// Per screen row: the span's left and right x and the texture coordinates
// (whole texels) at each end. Shared by all quads.
int32_t fx_span_lx[FRAME_H], fx_span_lu[FRAME_H], fx_span_lv[FRAME_H];
int32_t fx_span_rx[FRAME_H], fx_span_ru[FRAME_H], fx_span_rv[FRAME_H];

constexpr int32_t FX_CARD_TEX = 256;  // texture side, texels
// Texture coordinates of the quad's corners: one texel in from the border.
constexpr int32_t FX_CARD_UV[4][2] = {{1, 1}, {255, 1}, {255, 255}, {1, 255}};

constexpr int32_t FX_CARD_HEIGHT = 256;   // rows
constexpr int32_t FX_CARD_HALF_W = 128;   // half-width of a card seen face on
constexpr int32_t FX_CARD_SPACING = 36;   // columns between card axes
constexpr int32_t FX_CARD_FIRST = 58;     // axis of card 0
constexpr int32_t FX_CARD_SHADOW = 20;    // columns the card stands right of its shadow
constexpr int32_t FX_CARD_DRIFT = 512;    // rows a card travels before it comes round again
constexpr int32_t FX_CARD_STAGGER = 300;  // drift offset between neighbouring cards
constexpr int32_t FX_CARD_FADE = 16;      // time units of a fade; alpha grows 16 per unit
constexpr double FX_CARD_TURN = 0.05;     // radian per time unit

inline int32_t fixed(int32_t v) { return int32_t(uint32_t(v) << 16); }

// (to - from) in 16.16 per step over steps steps, truncated.
inline int32_t step16(int32_t from, int32_t to, int32_t steps) { return fixed(to - from) / steps; }

// Rows of a quad mostly repeat the texture step of the row before (an upright
// card has the same span on every row, and its v never changes along one), so
// the division is kept for reuse; a zero difference needs none.
struct span_steps {
    int32_t diff = 0, len = 1, step = 0;
    int32_t get(int32_t from, int32_t to, int32_t steps) {
        if (to == from) return 0;
        if (to - from != diff || steps != len) {
            diff = to - from;
            len = steps;
            step = step16(from, to, steps);
        }
        return step;
    }
};

// Per texture row, the first and last column whose texel is not the key; a
// wholly clear row has first > last. A card's texture is clear for almost
// half its width, at the sides, so its spans can start and end where the
// card does.
struct texel_run {
    int32_t first, last;
    bool solid;  // no key texel between first and last
};
texel_run fx_card_runs[FX_CARD_TEX];

void find_runs(const pixel32 *tex, pixel32 key, texel_run *runs) {
    for (int32_t v = 0; v < FX_CARD_TEX; v++) {
        const pixel32 *row = tex + v * FX_CARD_TEX;
        int32_t first = 0, last = FX_CARD_TEX - 1;
#ifdef __SSE2__
        const __m128i keys = _mm_set1_epi32(int32_t(key));
        auto clear4 = [&](int32_t c) {
            return _mm_movemask_epi8(_mm_cmpeq_epi32(
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c)), keys)) ==
                   0xFFFF;
        };
        while (first + 4 <= FX_CARD_TEX && clear4(first)) first += 4;
        while (last - 3 > first && clear4(last - 3)) last -= 4;
#endif
        while (first < FX_CARD_TEX && row[first] == key) first++;
        while (last >= first && row[last] == key) last--;
        int32_t c = first;
#ifdef __SSE2__
        auto any_clear4 = [&](int32_t at) {
            return _mm_movemask_epi8(_mm_cmpeq_epi32(
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + at)), keys)) != 0;
        };
        while (c + 4 <= last && !any_clear4(c)) c += 4;
#endif
        while (c <= last && row[c] != key) c++;
        runs[v] = {first, last, c > last};
    }
}

// Which pixels of a span sample which texture column: below[c] counts the
// span's pixels whose column is left of c. The columns are monotonic along the
// span, so the pixels that see columns first..last are one run, found in the
// table without a division. Upright cards have the same span on every row, so
// the table is built once per quad.
struct span_columns {
    uint32_t u0 = 0, du = 0;
    int32_t count = -1;
    int32_t below[FX_CARD_TEX + 1];

    void build(uint32_t u0_, uint32_t du_, int32_t count_) {
        if (u0_ == u0 && du_ == du && count_ == count) return;
        u0 = u0_, du = du_, count = count_;
        int32_t hist[FX_CARD_TEX] = {};
        for (int32_t k = 0; k < count; k++) hist[(u0 + uint32_t(k) * du) >> 16]++;
        below[0] = 0;
        for (int32_t c = 0; c < FX_CARD_TEX; c++) below[c + 1] = below[c] + hist[c];
    }
    // The pixels (0-based along the span) that see columns run.first..run.last.
    void pixels(texel_run run, int32_t &kf, int32_t &kl) const {
        if (int32_t(du) >= 0) {
            kf = below[run.first];
            kl = below[run.last + 1] - 1;
        } else {
            kf = count - below[run.last + 1];
            kl = count - below[run.first] - 1;
        }
    }
};
span_columns fx_card_columns;

// The shadow's darkening: every channel halved, the top byte cleared.
void halve(pixel32 *d, int32_t count) {
    int32_t c = 0;
#ifdef __SSE2__
    const __m128i half_mask = _mm_set1_epi32(0x007F7F7F);
    for (; c + 4 <= count; c += 4) {
        __m128i *p = reinterpret_cast<__m128i *>(d + c);
        _mm_storeu_si128(p, _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(p), 1), half_mask));
    }
#endif
    for (; c < count; c++) d[c] = (d[c] >> 1) & 0x007F7F7Fu;
}

// Pixels first..last of a span whose texels all come from one texture row.
// Four pixels at a time, the key test picks between the new and the old pixel
// without a branch. u stays between the texture coordinates of the span's
// ends, 1..255 texels, so it is never negative and shifts as unsigned.
template <bool SHADOW>
void span_row(pixel32 *d, int32_t first, int32_t last, const pixel32 *trow, uint32_t u, uint32_t du,
              pixel32 key) {
#ifdef __SSE2__
    const __m128i keys = _mm_set1_epi32(int32_t(key)), half_mask = _mm_set1_epi32(0x007F7F7F);
    for (; first + 3 <= last; first += 4) {
        const pixel32 t0 = trow[u >> 16];
        const pixel32 t1 = trow[(u + du) >> 16];
        const pixel32 t2 = trow[(u + 2 * du) >> 16];
        const pixel32 t3 = trow[(u + 3 * du) >> 16];
        u += 4 * du;
        const __m128i texels = _mm_set_epi32(int32_t(t3), int32_t(t2), int32_t(t1), int32_t(t0));
        const __m128i clear = _mm_cmpeq_epi32(texels, keys);
        __m128i *p = reinterpret_cast<__m128i *>(d + first);
        const __m128i old = _mm_loadu_si128(p);
        const __m128i ink = SHADOW ? _mm_and_si128(_mm_srli_epi32(old, 1), half_mask) : texels;
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, ink)));
    }
#endif
    for (int32_t c = first; c <= last; c++, u += du) {
        const pixel32 texel = trow[u >> 16];
        if (texel != key) d[c] = SHADOW ? (d[c] >> 1) & 0x007F7F7Fu : texel;
    }
}

}  // namespace

void fx_quad_edge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua, int32_t va,
                  int32_t ub, int32_t vb) {
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        std::swap(ua, ub);
        std::swap(va, vb);
    }
    int32_t dx = 0, du = 0, dv = 0;
    if (ya != yb) {
        dx = step16(xa, xb, yb - ya);
        du = step16(ua, ub, yb - ya);
        dv = step16(va, vb, yb - ya);
    }
    // Rows off the frame are stepped over, not folded.
    const int32_t first = std::max(ya, 0), last = std::min(yb, FRAME_H - 1);
    if (first > last) return;
    const uint32_t skip = uint32_t(first) - uint32_t(ya);
    uint32_t x = uint32_t(fixed(xa)) + skip * uint32_t(dx);
    uint32_t u = uint32_t(fixed(ua)) + skip * uint32_t(du);
    uint32_t v = uint32_t(fixed(va)) + skip * uint32_t(dv);
    for (int32_t y = first; y <= last;
         y++, x += uint32_t(dx), u += uint32_t(du), v += uint32_t(dv)) {
        const int32_t xi = int32_t(x) >> 16;
        if (xi <= fx_span_lx[y]) {
            fx_span_lx[y] = xi;
            fx_span_lu[y] = int32_t(u) >> 16;
            fx_span_lv[y] = int32_t(v) >> 16;
        }
        if (xi >= fx_span_rx[y]) {
            fx_span_rx[y] = xi;
            fx_span_ru[y] = int32_t(u) >> 16;
            fx_span_rv[y] = int32_t(v) >> 16;
        }
    }
}

namespace {

// fx_quad_fill; with runs (the texture's clear sides, from find_runs) rows on
// one texture row draw only the pixels between them.
void quad_fill(pixel32 *dst, const int32_t x[4], const int32_t y[4], const pixel32 *tex,
               int32_t shadow, const texel_run *runs) {
    const pixel32 key = tex[0];
    const int32_t ymin = std::max(0, std::min({y[0], y[1], y[2], y[3]}));
    const int32_t ymax = std::min(FRAME_H - 1, std::max({y[0], y[1], y[2], y[3]}));
    for (int32_t r = ymin; r <= ymax; r++) {
        fx_span_lx[r] = FX_SPAN_EMPTY_LEFT;
        fx_span_rx[r] = FX_SPAN_EMPTY_RIGHT;
    }
    for (int32_t k = 0; k < 4; k++) {
        const int32_t n = (k + 1) & 3;
        fx_quad_edge(x[k], y[k], x[n], y[n], FX_CARD_UV[k][0], FX_CARD_UV[k][1], FX_CARD_UV[n][0],
                     FX_CARD_UV[n][1]);
    }

    span_steps steps;
    for (int32_t r = ymin; r <= ymax; r++) {
        const int32_t L = fx_span_lx[r], R = fx_span_rx[r];
        if (L > R) continue;  // no edge reached this row
        uint32_t u = uint32_t(fixed(fx_span_lu[r])), v = uint32_t(fixed(fx_span_lv[r]));
        int32_t du = 0, dv = 0;
        if (L != R) {
            du = steps.get(fx_span_lu[r], fx_span_ru[r], R - L);
            dv = steps.get(fx_span_lv[r], fx_span_rv[r], R - L);
        }
        // Columns count on from the row's first pixel without clipping; only
        // what falls outside the frame as a whole is dropped.
        const int32_t base = r * FRAME_W;
        int32_t first = std::max(L, -base), last = std::min(R, FRAME_PIXELS - 1 - base);
        bool solid = false;
        if (runs && dv == 0) {
            // u has texel columns 1..255 here, so the table covers them all.
            fx_card_columns.build(u, uint32_t(du), R - L + 1);
            const texel_run run = runs[int32_t(v) >> 16];
            int32_t kf, kl;
            fx_card_columns.pixels(run, kf, kl);
            first = std::max(first, L + kf);
            last = std::min(last, L + kl);
            solid = run.solid;
        }
        if (first > last) continue;
        const uint32_t skip = uint32_t(first - L);
        u += skip * uint32_t(du);
        v += skip * uint32_t(dv);
        pixel32 *d = dst + base;
        if (dv == 0) {
            // Both ends on the same texture row, as on every row of an
            // upright card: the row is one stretch of texels.
            const pixel32 *trow = tex + (int32_t(v) >> 16) * FX_CARD_TEX;
            if (solid) {
                // Every pixel left sees a texel of the card: no key tests.
                if (shadow)
                    halve(d + first, last - first + 1);
                else
                    for (int32_t c = first; c <= last; c++, u += uint32_t(du)) d[c] = trow[u >> 16];
                continue;
            }
            if (shadow)
                span_row<true>(d, first, last, trow, u, uint32_t(du), key);
            else
                span_row<false>(d, first, last, trow, u, uint32_t(du), key);
            continue;
        }
        if (shadow) {
            for (int32_t c = first; c <= last; c++, u += uint32_t(du), v += uint32_t(dv)) {
                const pixel32 texel = tex[(int32_t(v) >> 16) * FX_CARD_TEX + (int32_t(u) >> 16)];
                if (texel != key) d[c] = (d[c] >> 1) & 0x007F7F7Fu;
            }
        } else {
            for (int32_t c = first; c <= last; c++, u += uint32_t(du), v += uint32_t(dv)) {
                const pixel32 texel = tex[(int32_t(v) >> 16) * FX_CARD_TEX + (int32_t(u) >> 16)];
                if (texel != key) d[c] = texel;
            }
        }
    }
}

}  // namespace

void fx_quad_fill(pixel32 *dst, const int32_t x[4], const int32_t y[4], const pixel32 *tex,
                  int32_t shadow) {
    quad_fill(dst, x, y, tex, shadow, nullptr);
}

void fx_cards_render(pixel32 *dst, int32_t t, const pixel32 *background) {
    if (dst != background) std::memcpy(dst, background, FRAME_BYTES);
    const int32_t a = t % FX_CARD_CYCLE;
    const int32_t half = FX_CARD_CYCLE / 2;
    // First half: texture 1, drifting up; second half: texture 2, drifting down.
    const pixel32 *tex = a < half ? demo_tex_card_1 : demo_tex_card_2;
    const int32_t direction = a < half ? -1 : 1;
    find_runs(tex, tex[0], fx_card_runs);
    for (int32_t i = 0; i < FX_CARD_COUNT; i++) {
        const int32_t c = int32_t(
            std::cos(static_cast<long double>(i) + static_cast<long double>(a) * FX_CARD_TURN) *
            FX_CARD_HALF_W);
        const int32_t e = FX_CARD_SPACING * i + FX_CARD_FIRST;
        // The large constant keeps the remainder positive for either direction.
        const int32_t f = (direction * a + FX_CARD_STAGGER * i + 1000000) % FX_CARD_DRIFT;
        int32_t xs[4] = {e - c, e + c, e + c, e - c};
        const int32_t ys[4] = {f - FX_CARD_HEIGHT, f - FX_CARD_HEIGHT, f, f};
        quad_fill(dst, xs, ys, tex, 1, fx_card_runs);
        for (int32_t &x : xs) x += FX_CARD_SHADOW;
        quad_fill(dst, xs, ys, tex, 0, fx_card_runs);
    }
    const int32_t a2 = a % half;
    if (a2 < FX_CARD_FADE)
        fx_crossfade(background, dst, dst, FRAME_PIXELS, FX_CARD_FADE * a2);
    else if (a2 >= half - FX_CARD_FADE)
        fx_crossfade(dst, background, dst, FRAME_PIXELS,
                     FX_CARD_FADE * (a2 - (half - FX_CARD_FADE)));
}

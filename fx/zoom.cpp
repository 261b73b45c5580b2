// zoom.cpp -- the endless zoom.
//
// Texture coordinates are 16.16 fixed point. The outer texture is sampled at
// the integer part and the inner one at the high byte of the fraction, so each
// outer texel holds a whole copy of the inner texture. Within a cycle the view's
// radius falls from 256 outer texels to about one, that is to about 256 texels
// of the inner texture: the scale at which the outer one started, so the next
// cycle can take the inner texture as its outer one without a jump.
#include "fx/zoom.h"

#include <cmath>
#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "assets/bank.h"

namespace {

int32_t fx_zoom_w, fx_zoom_h;

constexpr int32_t FX_ZOOM_CYCLE = 256;  // time units per texture pair
constexpr int32_t FX_ZOOM_PAIRS = 3;
// The view rocks about a mean angle with a period of 2 pi / 0.01953125 units.
constexpr double FX_ZOOM_ROCK = 0.01953125;
constexpr double FX_ZOOM_ANGLE = 3.7699104;
// Angle between the corners of the view seen from its centre: the top-left
// corner at A, the bottom-left at A - B, the top-right opposite the latter.
constexpr double FX_ZOOM_CORNER = 1.2083046153846153;
constexpr long double FX_ZOOM_CENTRE = 128.5;

inline int32_t channel(pixel32 p, int32_t shift) { return int32_t(p >> shift & 255); }

// Texels are fetched a stretch of a row at a time, then mixed.
constexpr int32_t FX_ZOOM_CHUNK = 64;
constexpr int32_t FX_ZOOM_BAND = 8;

#ifdef __SSE2__
// i * w / 255, truncated, for bytes i and a weight w of 1..254, is the high
// half of i * ceil(65536 * w / 255): the rounding up adds less than 256 / 65536
// = 1/256 to the quotient, and a quotient of i * w / 255 that is not whole
// lies at least 1/255 below the next integer.
inline uint16_t weight_magic(int32_t w) { return uint16_t((65536 * w + 254) / 255); }

// TP[p byte] + TQ[q byte] for four pixels' colour bytes, for 1 <= f <= 254:
// each term truncates on its own, as in the tables. The top bytes come out 0.
inline __m128i mix4(__m128i p, __m128i q, __m128i mp, __m128i mq) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(p, zero), mp),
                               _mm_mulhi_epu16(_mm_unpacklo_epi8(q, zero), mq));
    __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(p, zero), mp),
                               _mm_mulhi_epu16(_mm_unpackhi_epi8(q, zero), mq));
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}
#endif

}  // namespace

void fx_zoom_set_size(int32_t width, int32_t height) {
    fx_zoom_w = width;
    fx_zoom_h = height;
}

void fx_zoom_render(pixel32 *dst, int32_t t, double e, const pixel32 *tex1, const pixel32 *tex2,
                    const pixel32 *tex3) {
    const int32_t W = fx_zoom_w, H = fx_zoom_h;
    if (W <= 0 || H <= 0) return;
    const pixel32 *tex[FX_ZOOM_PAIRS] = {tex1 ? tex1 : demo_tex_zoom_1,
                                         tex2 ? tex2 : demo_tex_zoom_2,
                                         tex3 ? tex3 : demo_tex_zoom_3};
    // A negative remainder (t running below 0) stays with the first pair.
    const int32_t m = t % (FX_ZOOM_CYCLE * FX_ZOOM_PAIRS);
    const int32_t pair = m < FX_ZOOM_CYCLE ? 0 : m < 2 * FX_ZOOM_CYCLE ? 1 : 2;
    const pixel32 *P = tex[pair], *Q = tex[(pair + 1) % FX_ZOOM_PAIRS];

    const int32_t f = t & (FX_ZOOM_CYCLE - 1);
    int32_t TP[256], TQ[256];
    for (int32_t i = 0, vp = 0, vq = 0; i < 256; i++, vp += 255 - f, vq += f) {
        TP[i] = vp / 255;
        TQ[i] = vq / 255;
    }

    const long double A = std::cos(static_cast<long double>(t) * FX_ZOOM_ROCK) + FX_ZOOM_ANGLE;
    const long double le = e;
    const long double R =
        256 / (std::pow(static_cast<long double>(f), le) / (std::pow(256.0L, le) * 0.00390625) + 1);
    const long double B = FX_ZOOM_CORNER;
    const long double X0 = R * std::cos(A) + FX_ZOOM_CENTRE, Y0 = R * std::sin(A) + FX_ZOOM_CENTRE;
    const long double X1 = R * std::cos(A - B) + FX_ZOOM_CENTRE;
    const long double Y1 = R * std::sin(A - B) + FX_ZOOM_CENTRE;
    const long double X2 = FX_ZOOM_CENTRE - R * std::cos(A - B);
    const long double Y2 = FX_ZOOM_CENTRE - R * std::sin(A - B);

    // 16.16 steps; kept unsigned so that they wrap like the texture does.
    const uint32_t du = uint32_t(int32_t((X2 - X0) * 65536 / W));
    const uint32_t dv = uint32_t(int32_t((Y2 - Y0) * 65536 / W));
#ifdef __SSE2__
    // At f = 0 the outer texel passes unchanged (TP[i] = i, TQ[i] = 0), at
    // f = 255 the inner one; in between both are weighted.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i mp = _mm_set1_epi16(int16_t(f == 0 || f == 255 ? 0 : weight_magic(255 - f)));
    const __m128i mq = _mm_set1_epi16(int16_t(f == 0 || f == 255 ? 0 : weight_magic(f)));
    const __m128i du_ramp = _mm_set_epi32(int32_t(3 * du), int32_t(2 * du), int32_t(du), 0);
    const __m128i dv_ramp = _mm_set_epi32(int32_t(3 * dv), int32_t(2 * dv), int32_t(dv), 0);
    const __m128i du4 = _mm_set1_epi32(int32_t(4 * du)), dv4 = _mm_set1_epi32(int32_t(4 * dv));
#endif
    // Tiles of FX_ZOOM_BAND rows by FX_ZOOM_CHUNK columns: a row of the view
    // cuts across the textures, so neighbouring rows share texture lines only
    // over a short stretch. Each row's u and v carry on from tile to tile.
    for (int32_t j0 = 0; j0 < H; j0 += FX_ZOOM_BAND) {
        const int32_t rows = H - j0 < FX_ZOOM_BAND ? H - j0 : FX_ZOOM_BAND;
        uint32_t row_u[FX_ZOOM_BAND], row_v[FX_ZOOM_BAND];
        for (int32_t r = 0; r < rows; r++) {
            const int32_t j = j0 + r;
            row_u[r] = uint32_t(int32_t((X0 + (X1 - X0) * j / H) * 65536));
            row_v[r] = uint32_t(int32_t((Y0 + (Y1 - Y0) * j / H) * 65536));
        }
        for (int32_t x0 = 0; x0 < W; x0 += FX_ZOOM_CHUNK) {
            const int32_t n = W - x0 < FX_ZOOM_CHUNK ? W - x0 : FX_ZOOM_CHUNK;
            for (int32_t r = 0; r < rows; r++) {
                uint32_t u = row_u[r], v = row_v[r];
                alignas(16) pixel32 outer[FX_ZOOM_CHUNK], inner[FX_ZOOM_CHUNK];
                int32_t k = 0;
#ifdef __SSE2__
                // Texel addresses four at a time; the fetches stay one by one.
                __m128i u4 = _mm_add_epi32(_mm_set1_epi32(int32_t(u)), du_ramp);
                __m128i v4 = _mm_add_epi32(_mm_set1_epi32(int32_t(v)), dv_ramp);
                for (; k + 4 <= n; k += 4) {
                    // Interleaving the bytes of u and v makes each texel index
                    // one 16-bit word: byte 1 of v and of u is the inner index,
                    // byte 2 of each the outer one.
                    const __m128i uv01 = _mm_unpacklo_epi8(u4, v4),
                                  uv23 = _mm_unpackhi_epi8(u4, v4);
                    outer[k] = P[_mm_extract_epi16(uv01, 2)];
                    inner[k] = Q[_mm_extract_epi16(uv01, 1)];
                    outer[k + 1] = P[_mm_extract_epi16(uv01, 6)];
                    inner[k + 1] = Q[_mm_extract_epi16(uv01, 5)];
                    outer[k + 2] = P[_mm_extract_epi16(uv23, 2)];
                    inner[k + 2] = Q[_mm_extract_epi16(uv23, 1)];
                    outer[k + 3] = P[_mm_extract_epi16(uv23, 6)];
                    inner[k + 3] = Q[_mm_extract_epi16(uv23, 5)];
                    u4 = _mm_add_epi32(u4, du4);
                    v4 = _mm_add_epi32(v4, dv4);
                }
                u += uint32_t(k) * du;
                v += uint32_t(k) * dv;
#endif
                for (; k < n; k++, u += du, v += dv) {
                    outer[k] = P[(v >> 8 & 0xFF00) | (u >> 16 & 255)];  // integer parts
                    inner[k] = Q[(v & 0xFF00) | (u >> 8 & 255)];        // fractions' high bytes
                }
                row_u[r] = u;
                row_v[r] = v;
                pixel32 *d = dst + ptrdiff_t(j0 + r) * W + x0;
                k = 0;
#ifdef __SSE2__
                for (; k + 4 <= n; k += 4) {
                    const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i *>(outer + k));
                    const __m128i q = _mm_load_si128(reinterpret_cast<const __m128i *>(inner + k));
                    const __m128i o = f == 0     ? _mm_and_si128(p, colour)
                                      : f == 255 ? _mm_and_si128(q, colour)
                                                 : mix4(p, q, mp, mq);
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), o);
                }
#endif
                for (; k < n; k++) {
                    const pixel32 p = outer[k], q = inner[k];
                    d[k] = pixel32(TP[channel(p, 16)] + TQ[channel(q, 16)]) << 16 |
                           pixel32(TP[channel(p, 8)] + TQ[channel(q, 8)]) << 8 |
                           pixel32(TP[channel(p, 0)] + TQ[channel(q, 0)]);
                }
            }
        }
    }
}

// Endless zoom on textures whose texels carry their own coordinates and the
// texture's number, against a reference built from the formulas.
#include "fx/zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "assets/bank.h"

namespace {

constexpr int32_t TEX = 256 * 256;

// Texel (u, v) of texture k is k << 16 | v << 8 | u (with a top byte that the
// zoom must drop).
std::vector<pixel32> coded_texture(uint32_t k) {
    std::vector<pixel32> tex(TEX);
    for (uint32_t i = 0; i < TEX; i++) tex[i] = 0xA5000000 | k << 16 | i;
    return tex;
}

const std::vector<pixel32> tex1 = coded_texture(1), tex2 = coded_texture(2),
                           tex3 = coded_texture(3);

std::vector<pixel32> zoom_ref(int32_t W, int32_t H, int32_t t, double e, const pixel32 *t1,
                              const pixel32 *t2, const pixel32 *t3) {
    int32_t m = t % 768;
    const pixel32 *P = m <= 255 ? t1 : m <= 511 ? t2 : t3;
    const pixel32 *Q = m <= 255 ? t2 : m <= 511 ? t3 : t1;
    int32_t f = t & 255;
    long double A = std::cos(static_cast<long double>(t) * 0.01953125) + 3.7699104;
    long double R = 256 / (std::pow(static_cast<long double>(f), static_cast<long double>(e)) /
                               (std::pow(256.0L, static_cast<long double>(e)) * 0.00390625) +
                           1);
    long double B = 1.2083046153846153;
    long double X0 = R * std::cos(A) + 128.5, Y0 = R * std::sin(A) + 128.5;
    long double X1 = R * std::cos(A - B) + 128.5, Y1 = R * std::sin(A - B) + 128.5;
    long double X2 = 128.5 - R * std::cos(A - B), Y2 = 128.5 - R * std::sin(A - B);
    int64_t du = int32_t((X2 - X0) * 65536 / W), dv = int32_t((Y2 - Y0) * 65536 / W);
    std::vector<pixel32> out(size_t(W) * H);
    for (int32_t j = 0; j < H; j++) {
        int64_t u0 = int32_t((X0 + (X1 - X0) * j / H) * 65536);
        int64_t v0 = int32_t((Y0 + (Y1 - Y0) * j / H) * 65536);
        for (int32_t x = 0; x < W; x++) {
            int64_t u = u0 + x * du, v = v0 + x * dv;
            pixel32 p = P[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
            pixel32 q = Q[((v >> 8) & 255) * 256 + ((u >> 8) & 255)];
            pixel32 o = 0;
            for (int c = 0; c < 3; c++) {
                int32_t pc = p >> (8 * c) & 255, qc = q >> (8 * c) & 255;
                o |= pixel32(pc * (255 - f) / 255 + qc * f / 255) << (8 * c);
            }
            out[size_t(j) * W + x] = o;
        }
    }
    return out;
}

std::vector<pixel32> render(int32_t t) {
    std::vector<pixel32> out(FRAME_PIXELS);
    fx_zoom_render(out.data(), t, FX_ZOOM_EXPONENT, tex1.data(), tex2.data(), tex3.data());
    return out;
}

// How far a row's texture position travels from its first to its last pixel,
// in texels of the texture the pixels show (outer: integer coordinates in the
// low bytes; inner: the fraction's high byte, which the coded texels also
// carry in their low bytes).
double row_span(const std::vector<pixel32> &frame, int32_t row) {
    double su = 0, sv = 0;
    for (int32_t x = 1; x < FRAME_W; x++) {
        pixel32 a = frame[row * FRAME_W + x - 1], b = frame[row * FRAME_W + x];
        su += int8_t(uint8_t(b) - uint8_t(a));
        sv += int8_t(uint8_t(b >> 8) - uint8_t(a >> 8));
    }
    return std::sqrt(su * su + sv * sv);
}

class FxZoom : public ::testing::Test {
   protected:
    void SetUp() override { fx_zoom_set_size(FRAME_W, FRAME_H); }
};

// Which texture the whole frame shows at the ends of the cycles: the red byte
// of every pixel is the texture's number.
TEST_F(FxZoom, TexturePairs) {
    struct Case {
        int32_t t;
        uint32_t texture;
    };
    const Case cases[] = {
        {0, 1},               // texture 1 alone, radius 256
        {255, 2},             // the inner texture alone (TP all zero, TQ[i] = i)
        {256, 2},             // the next pair starts with texture 2 outside
        {511, 3},             //
        {512, 3},             //
        {767, 1},             // the third pair's inner texture is texture 1 again
        {768, 1},             // a full turn
        {76800, 1}, {-1, 2},  // a negative remainder keeps the first pair; f = 255
        {-256, 1},            // f = 0
        {-513, 2},
    };
    for (const Case &c : cases) {
        std::vector<pixel32> frame = render(c.t);
        for (int32_t i = 0; i < FRAME_PIXELS; i++)
            ASSERT_EQ(frame[i] >> 16, c.texture) << "t " << c.t << " pixel " << i;
    }
}

// t = 0 spans about 421 texels of texture 1 across a row; at t = 255 the
// inner texture is seen at nearly that scale again.
TEST_F(FxZoom, ScaleAtTheCycleEnds) {
    EXPECT_NEAR(row_span(render(0), 0), 421, 4);
    EXPECT_NEAR(row_span(render(0), 239), 421, 4);
    EXPECT_NEAR(row_span(render(255), 0), 421 * 1.016, 6);
    EXPECT_NEAR(row_span(render(256), 0), 421, 4);
}

TEST_F(FxZoom, MatchesTheDefinition) {
    for (int32_t t : {0,   1,   77,   128,         254, 255,  256,  300,  511,  512,  600,
                      767, 768, 1000, 76800 - 300, -1,  -100, -300, -600, -767, -768, -1000}) {
        ASSERT_EQ(render(t), zoom_ref(FRAME_W, FRAME_H, t, FX_ZOOM_EXPONENT, tex1.data(),
                                      tex2.data(), tex3.data()))
            << "t " << t;
    }
    for (double e : {1.0, 2.5, 8.0}) {
        std::vector<pixel32> frame(FRAME_PIXELS);
        fx_zoom_render(frame.data(), 200, e, tex1.data(), tex2.data(), tex3.data());
        ASSERT_EQ(frame, zoom_ref(FRAME_W, FRAME_H, 200, e, tex1.data(), tex2.data(), tex3.data()))
            << "e " << e;
    }
}

// Every weight of the cross-fade between the two textures, on textures of
// random bytes.
TEST_F(FxZoom, EveryCrossFadeWeight) {
    std::mt19937 rng(12);
    std::vector<pixel32> r1(TEX), r2(TEX), r3(TEX);
    for (auto *tex : {&r1, &r2, &r3})
        for (pixel32 &p : *tex) p = rng();
    fx_zoom_set_size(64, 32);
    std::vector<pixel32> frame(64 * 32);
    for (int32_t t = 0; t < 768; t++) {
        fx_zoom_render(frame.data(), t, 5.0, r1.data(), r2.data(), r3.data());
        ASSERT_EQ(frame, zoom_ref(64, 32, t, 5.0, r1.data(), r2.data(), r3.data())) << "t " << t;
    }
}

TEST_F(FxZoom, NullTexturesAreTheBanksOwn) {
    for (int32_t t : {100, 400, 700}) {
        std::vector<pixel32> with_null(FRAME_PIXELS), explicit_(FRAME_PIXELS);
        fx_zoom_render(with_null.data(), t, 5.0, nullptr, nullptr, nullptr);
        fx_zoom_render(explicit_.data(), t, 5.0, demo_tex_zoom_1, demo_tex_zoom_2, demo_tex_zoom_3);
        ASSERT_EQ(with_null, explicit_) << t;
        ASSERT_EQ(with_null, zoom_ref(FRAME_W, FRAME_H, t, 5.0, demo_tex_zoom_1, demo_tex_zoom_2,
                                      demo_tex_zoom_3))
            << t;
    }
}

// The output is exactly width * height pixels with rows of width pixels.
TEST_F(FxZoom, OtherSizes) {
    const int32_t sizes[][2] = {{37, 23}, {1, 1}, {5, 300}};
    for (const auto &s : sizes) {
        fx_zoom_set_size(s[0], s[1]);
        std::vector<pixel32> frame(size_t(s[0]) * s[1] + 16, 0xDEADBEEF);
        fx_zoom_render(frame.data(), 333, 5.0, tex1.data(), tex2.data(), tex3.data());
        std::vector<pixel32> want =
            zoom_ref(s[0], s[1], 333, 5.0, tex1.data(), tex2.data(), tex3.data());
        want.resize(want.size() + 16, 0xDEADBEEF);
        ASSERT_EQ(frame, want) << s[0] << "x" << s[1];
    }
    fx_zoom_set_size(0, 0);  // no size: nothing to draw
    std::vector<pixel32> frame(16, 0xDEADBEEF);
    fx_zoom_render(frame.data(), 333, 5.0, tex1.data(), tex2.data(), tex3.data());
    EXPECT_EQ(frame, std::vector<pixel32>(16, 0xDEADBEEF));
}

}  // namespace

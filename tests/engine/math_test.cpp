// Vectors, matrices and rotations: the cases by hand, the rotations against
// single-axis matrices, and the float-at-every-step arithmetic pinned to bits.
#include "engine/r3d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

r3d_matrix filled(float start) {
    r3d_matrix m;
    for (int i = 0; i < 16; i++) m.m[i] = start + float(i) * 0.5f;
    return m;
}

void expect_rows3(const r3d_matrix &m, const float (&rows)[9], float tolerance) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(m.m[r * 4 + c], rows[r * 3 + c], tolerance) << "row " << r << " column " << c;
}

// Plain 3 x 3 products of the usual right-handed single-axis rotations, in
// long double, as an independent reading of the three-angle rotation.
struct M3 {
    long double e[9];
};
M3 mul3(const M3 &a, const M3 &b) {
    M3 out{};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++) out.e[r * 3 + c] += a.e[r * 3 + k] * b.e[k * 3 + c];
    return out;
}
M3 rx(long double t) { return {{1, 0, 0, 0, cosl(t), -sinl(t), 0, sinl(t), cosl(t)}}; }
M3 ry(long double t) { return {{cosl(t), 0, sinl(t), 0, 1, 0, -sinl(t), 0, cosl(t)}}; }
M3 rz(long double t) { return {{cosl(t), -sinl(t), 0, sinl(t), cosl(t), 0, 0, 0, 1}}; }

constexpr long double TURN = 6.283185307179586476925286766559L / 1024;

TEST(Math, IdentityClearsEverythingElse) {
    r3d_matrix m = filled(3.0f);
    r3d_mat_identity(&m);
    for (int i = 0; i < 16; i++) EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST(Math, EulerMatchesSingleAxisProduct) {
    const float cases[][3] = {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {0, 0, 256}, {100, 37, 211}, {-300, 512, 77.5f},
                              {1023, -1, 640}};
    for (const auto &c : cases) {
        r3d_matrix m;
        r3d_mat_identity(&m);
        r3d_mat_euler(&m, c[0], c[1], c[2]);
        M3 ref = mul3(mul3(rz(-c[2] * TURN), rx(c[0] * TURN)), ry(-c[1] * TURN));
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(m.m[r * 4 + k], double(ref.e[r * 3 + k]), 2e-7)
                    << c[0] << "," << c[1] << "," << c[2] << " element " << r * 4 + k;
    }
}

TEST(Math, EulerQuarterTurnAboutZ) {
    r3d_matrix m;
    r3d_mat_identity(&m);
    r3d_mat_euler(&m, 0, 0, 256);
    expect_rows3(m, {0, 1, 0, -1, 0, 0, 0, 0, 1}, 1e-7f);
    // cos of a quarter turn comes from the double library function: not zero.
    EXPECT_EQ(m.m[0], float(std::cos(1.5707963267948966)));
}

TEST(Math, EulerKeepsTranslationAndRowThree) {
    r3d_matrix m = filled(1.0f), before = m;
    r3d_mat_euler(&m, 100, 200, 300);
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.m[i], before.m[i]) << i;
}

// Each float operation rounded on its own: these elements come out one unit
// in the last place away from what wider intermediates (the other reading)
// give, so the arithmetic convention is held here bit for bit.
TEST(Math, EulerRoundsEveryOperationToFloat) {
    r3d_matrix m;
    r3d_mat_identity(&m);
    r3d_mat_euler(&m, 300, 5, 999);
    EXPECT_EQ(std::bit_cast<uint32_t>(m.m[0]), 0x3F7E0804u);  // wider: 0x3F7E0803
    EXPECT_EQ(std::bit_cast<uint32_t>(m.m[2]), 0x3DEF5DECu);  // wider: 0x3DEF5DED
    EXPECT_EQ(std::bit_cast<uint32_t>(m.m[6]), 0xBF74EA25u);  // wider: 0xBF74EA26
    r3d_mat_euler(&m, 100, 37, 211);
    EXPECT_EQ(std::bit_cast<uint32_t>(m.m[0]), 0x3E104FE8u);  // wider: 0x3E104FE9
}

TEST(Math, NormalizeRoundsEveryOperationToFloat) {
    struct Case {
        r3d_vec3 v;
        int component;
        uint32_t bits;  // the wider reading is one unit off
    } cases[] = {{{3, 5, 7}, 1, 0x3F0C7F8Eu}, {{1000, 1, 1}, 0, 0x3F7FFFEFu}};
    for (const Case &c : cases) {
        r3d_vec3 v = c.v;
        r3d_normalize(&v);
        float got[3] = {v.x, v.y, v.z};
        EXPECT_EQ(std::bit_cast<uint32_t>(got[c.component]), c.bits);
    }
}

TEST(Math, Normalize) {
    struct Case {
        r3d_vec3 in, out;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}},  // no direction: the x axis
        {{0, 3, 4}, {0, 0.6f, 0.8f}},
        {{-2, 0, 0}, {-1, 0, 0}},
        {{0, 0, 1e-30f}, {1, 0, 0}},  // the squares vanish in float
    };
    for (const Case &c : cases) {
        r3d_vec3 v = c.in;
        r3d_normalize(&v);
        EXPECT_EQ(v.x, c.out.x);
        EXPECT_EQ(v.y, c.out.y);
        EXPECT_EQ(v.z, c.out.z);
    }
}

TEST(Math, DotAndCross) {
    r3d_vec3 a = {1, 2, 3}, b = {4, -5, 6}, out;
    EXPECT_EQ(r3d_dot(&a, &b), 12.0f);
    r3d_cross(&a, &b, &out);
    EXPECT_EQ(out.x, 27.0f);
    EXPECT_EQ(out.y, 6.0f);
    EXPECT_EQ(out.z, -13.0f);
    r3d_vec3 x = {1, 0, 0}, y = {0, 1, 0};
    r3d_cross(&x, &y, &out);
    EXPECT_EQ(out.z, 1.0f);  // right-handed
}

TEST(Math, MulByHandAndInPlace) {
    r3d_matrix a = filled(1.0f), b = filled(-2.0f), separate;
    r3d_mat_mul(&a, &b, &separate);
    // Element (1, 2): row 1 of a (3, 3.5, 4, 4.5) with column 2 of b (-1, 1, 3, 5).
    EXPECT_EQ(separate.m[6], -3.0f + 3.5f + 12.0f + 22.5f);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a.m[r * 4 + k] * b.m[k * 4 + c];
            EXPECT_EQ(separate.m[r * 4 + c], sum);
        }
    r3d_matrix left = a, right = b;
    r3d_mat_mul(&left, &b, &left);
    r3d_mat_mul(&a, &right, &right);
    EXPECT_EQ(std::memcmp(&left, &separate, sizeof left), 0);
    EXPECT_EQ(std::memcmp(&right, &separate, sizeof right), 0);
}

TEST(Math, TransformPointsInPlace) {
    r3d_matrix m = filled(0.25f);
    float in[12] = {1, 2, 3, -4, 5, -6, 0.5f, 0, 7, 100, 200, 300}, out[12], same[12];
    std::memcpy(same, in, sizeof in);
    r3d_transform_points(4, &m, in, out);
    r3d_transform_points(4, &m, same, same);
    EXPECT_EQ(std::memcmp(out, same, sizeof out), 0);
    // First point by hand: row 0 is 0.25 0.75 1.25 1.75.
    EXPECT_EQ(out[0], 0.25f * 1 + 0.75f * 2 + 1.25f * 3 + 1.75f);
    // Row 2 is 4.25 4.75 5.25 5.75; row 3 takes no part.
    EXPECT_EQ(out[11], 4.25f * 100 + 4.75f * 200 + 5.25f * 300 + 5.75f);
}

TEST(Math, RotateInverseUndoesRotation) {
    r3d_matrix m;
    r3d_mat_identity(&m);
    r3d_mat_euler(&m, 123, -45, 300);
    m.m[3] = 1000.0f;  // no translation is applied
    float p[3] = {10, -20, 30};
    float rotated[3];
    m.m[3] = 0.0f;
    r3d_transform_points(1, &m, p, rotated);
    m.m[3] = 1000.0f;
    r3d_vec3 in = {rotated[0], rotated[1], rotated[2]}, back;
    r3d_rotate_inverse(&m, &in, &back);
    EXPECT_NEAR(back.x, 10.0f, 1e-4f);
    EXPECT_NEAR(back.y, -20.0f, 1e-4f);
    EXPECT_NEAR(back.z, 30.0f, 1e-4f);
}

TEST(Math, AxisAngleNormalisesTheCallersAxis) {
    r3d_vec3 axis = {0, 0, 5};
    r3d_matrix m = filled(9.0f);
    r3d_mat_axis_angle(&axis, float(M_PI / 2), &m);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 1.0f);
    // A right-handed quarter turn about z takes x to y.
    expect_rows3(m, {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-7f);
    for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m.m[i], 0.0f) << i;
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Math, AxisAngleAgreesWithSingleAxisRotations) {
    struct Case {
        r3d_vec3 axis;
        float radians;
        M3 ref;
    } cases[] = {
        {{2, 0, 0}, 0.7f, rx(0.7L)},
        {{0, -3, 0}, 1.1f, ry(-1.1L)},
        {{0, 0, 1}, -2.5f, rz(-2.5L)},
    };
    for (Case &c : cases) {
        r3d_matrix m;
        r3d_mat_axis_angle(&c.axis, c.radians, &m);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) EXPECT_NEAR(m.m[r * 4 + k], double(c.ref.e[r * 3 + k]), 3e-7);
    }
}

TEST(Math, LookAlongDirections) {
    struct Case {
        r3d_vec3 direction;
        float roll;
        float rows[9];
    } cases[] = {
        {{0, 1, 0}, 0, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {{0, 0, -1}, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},  // along the up reference: row 0 from (0, 0, 0)
        {{0, 0, -7}, 256, {0, -1, 0, 1, 0, 0, 0, 0, 1}},  // a quarter turn of roll
    };
    for (const Case &c : cases) {
        r3d_matrix m;
        r3d_mat_identity(&m);
        m.m[3] = 5.0f;
        r3d_vec3 d = c.direction;
        r3d_mat_look(&m, &d, c.roll);
        expect_rows3(m, c.rows, 1e-7f);
        EXPECT_EQ(m.m[3], 5.0f);
        EXPECT_EQ(m.m[15], 1.0f);
        EXPECT_EQ(d.z, c.direction.z);  // the caller's direction is left alone
    }
}

TEST(Math, BasisFromDirectionAndUp) {
    r3d_matrix m = filled(2.0f);
    r3d_vec3 direction = {0, 0, -4}, up = {0, 2, 0};
    r3d_mat_basis(&m, &direction, &up);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(direction.z, -1.0f);
    expect_rows3(m, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, 0.0f);
    EXPECT_EQ(m.m[3], 3.5f);  // untouched
    EXPECT_EQ(m.m[12], 8.0f);
}

TEST(Math, RotateAndTranslatePoints) {
    float p[6] = {1, 0, 0, 0, 2, 0};
    r3d_rotate_points(2, p, p, 0, 0, 256);
    EXPECT_NEAR(p[1], -1.0f, 1e-7f);  // rows (0 1 0), (-1 0 0): x goes to -y
    EXPECT_NEAR(p[3], 2.0f, 1e-7f);
    r3d_vec3 offset = {10, 20, 30};
    r3d_translate_points(2, p, &offset);
    EXPECT_NEAR(p[0], 10.0f, 1e-6f);
    EXPECT_EQ(p[5], 30.0f);
}

}  // namespace

// math.cpp -- vectors, matrices and rotations in 1/1024 of a turn.
//
// Every expression is written in the order the engine's arithmetic is defined
// (left to right, float operands), so that with FLT_EVAL_METHOD 0 and no
// contraction each product and sum is rounded to float on its own. The sines
// and cosines and the square roots are the C library's double functions, and
// the angle conversion multiplies by a double constant: those few operations
// are double and are rounded to float when stored.
#include "engine/r3d.h"

#include <cmath>

namespace {

constexpr double R3D_ANGLE_TO_RADIANS = 0.006135923151542565;  // 2 pi / 1024

r3d_matrix r3d_product;  // r3d_mat_mul computes here, so out may be an input
r3d_matrix r3d_roll;     // r3d_mat_look's roll rotation
r3d_matrix r3d_rotation;  // r3d_rotate_points' rotation

const r3d_vec3 r3d_world_up = {0.0f, 0.0f, -1.0f};  // look-at reference

}  // namespace

void r3d_mat_identity(r3d_matrix *m) {
    for (float &e : m->m) e = 0.0f;
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

// Rz(-c) Rx(a) Ry(-b): a, b and c are the x, y and z of a rotation vector.
void r3d_mat_euler(r3d_matrix *m, float a, float b, float c) {
    float sa = float(std::sin(a * R3D_ANGLE_TO_RADIANS)), ca = float(std::cos(a * R3D_ANGLE_TO_RADIANS));
    float sb = float(std::sin(b * R3D_ANGLE_TO_RADIANS)), cb = float(std::cos(b * R3D_ANGLE_TO_RADIANS));
    float sc = float(std::sin(c * R3D_ANGLE_TO_RADIANS)), cc = float(std::cos(c * R3D_ANGLE_TO_RADIANS));
    float *e = m->m;
    e[0] = cb * cc - sa * sb * sc;
    e[1] = ca * sc;
    e[2] = -sa * sc * cb - cc * sb;
    e[4] = -sa * cc * sb - sc * cb;
    e[5] = ca * cc;
    e[6] = -sa * cc * cb + sc * sb;
    e[8] = ca * sb;
    e[9] = sa;
    e[10] = ca * cb;
}

void r3d_mat_mul(const r3d_matrix *a, const r3d_matrix *b, r3d_matrix *out) {
    const float *x = a->m, *y = b->m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            r3d_product.m[r * 4 + c] =
                x[r * 4] * y[c] + x[r * 4 + 1] * y[4 + c] + x[r * 4 + 2] * y[8 + c] + x[r * 4 + 3] * y[12 + c];
    *out = r3d_product;
}

// Last point first, each read whole before it is written: in and out may be
// the same array.
void r3d_transform_points(int32_t n, const r3d_matrix *m, const float *in, float *out) {
    const float *e = m->m;
    for (int32_t i = n - 1; i >= 0; i--) {
        float x = in[i * 3], y = in[i * 3 + 1], z = in[i * 3 + 2];
        out[i * 3] = e[0] * x + e[1] * y + e[2] * z + e[3];
        out[i * 3 + 1] = e[4] * x + e[5] * y + e[6] * z + e[7];
        out[i * 3 + 2] = e[8] * x + e[9] * y + e[10] * z + e[11];
    }
}

void r3d_rotate_inverse(const r3d_matrix *m, const r3d_vec3 *in, r3d_vec3 *out) {
    const float *e = m->m;
    float x = in->x, y = in->y, z = in->z;
    out->x = e[0] * x + e[4] * y + e[8] * z;
    out->y = e[1] * x + e[5] * y + e[9] * z;
    out->z = e[2] * x + e[6] * y + e[10] * z;
}

float r3d_dot(const r3d_vec3 *a, const r3d_vec3 *b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void r3d_cross(const r3d_vec3 *a, const r3d_vec3 *b, r3d_vec3 *out) {
    out->x = a->y * b->z - a->z * b->y;
    out->y = a->z * b->x - a->x * b->z;
    out->z = a->x * b->y - a->y * b->x;
}

// A zero vector has no direction; it becomes the x axis so that callers always
// get a unit vector back.
void r3d_normalize(r3d_vec3 *v) {
    float length = float(std::sqrt(double(v->x * v->x + v->y * v->y + v->z * v->z)));
    if (length <= 0.0f) {
        *v = {1.0f, 0.0f, 0.0f};
        return;
    }
    float inverse = 1.0f / length;
    v->x = v->x * inverse;
    v->y = v->y * inverse;
    v->z = v->z * inverse;
}

// Through the unit quaternion (cos(angle/2), axis sin(angle/2)).
void r3d_mat_axis_angle(r3d_vec3 *axis, float radians, r3d_matrix *out) {
    r3d_normalize(axis);
    float s = float(std::sin(radians / 2.0f)), c = float(std::cos(radians / 2.0f));
    float x = axis->x * s, y = axis->y * s, z = axis->z * s;
    float *e = out->m;
    for (float &v : out->m) v = 0.0f;
    e[0] = 1.0f - 2.0f * (y * y + z * z);
    e[1] = 2.0f * (x * y - c * z);
    e[2] = 2.0f * (x * z + c * y);
    e[4] = 2.0f * (x * y + c * z);
    e[5] = 1.0f - 2.0f * (x * x + z * z);
    e[6] = 2.0f * (y * z - c * x);
    e[8] = 2.0f * (x * z - c * y);
    e[9] = 2.0f * (y * z + c * x);
    e[10] = 1.0f - 2.0f * (x * x + y * y);
    e[15] = 1.0f;
}

namespace {

void r3d_set_row(r3d_matrix *m, int r, const r3d_vec3 &v) {
    m->m[r * 4] = v.x;
    m->m[r * 4 + 1] = v.y;
    m->m[r * 4 + 2] = v.z;
}

}  // namespace

// The camera looks along -z, so row 2 points back against the direction. A
// direction along the world up reference leaves row 0 zero, which normalising
// turns into the x axis.
void r3d_mat_look(r3d_matrix *m, const r3d_vec3 *direction, float roll) {
    r3d_vec3 back = {-direction->x, -direction->y, -direction->z}, side, up;
    r3d_normalize(&back);
    r3d_cross(&back, &r3d_world_up, &side);
    r3d_normalize(&side);
    r3d_cross(&back, &side, &up);
    r3d_normalize(&up);
    r3d_set_row(m, 0, side);
    r3d_set_row(m, 1, up);
    // The roll turns about row 2 itself, normalised once more on the way.
    r3d_mat_axis_angle(&back, float(roll * R3D_ANGLE_TO_RADIANS), &r3d_roll);
    r3d_set_row(m, 2, back);
    r3d_mat_mul(m, &r3d_roll, m);
}

void r3d_mat_basis(r3d_matrix *m, r3d_vec3 *direction, r3d_vec3 *up) {
    r3d_normalize(direction);
    r3d_normalize(up);
    r3d_vec3 side;
    r3d_cross(up, direction, &side);
    r3d_normalize(&side);
    r3d_set_row(m, 0, side);
    r3d_set_row(m, 1, *up);
    r3d_set_row(m, 2, *direction);
}

void r3d_rotate_points(int32_t n, const float *in, float *out, float a, float b, float c) {
    r3d_mat_identity(&r3d_rotation);
    r3d_mat_euler(&r3d_rotation, a, b, c);
    r3d_transform_points(n, &r3d_rotation, in, out);
}

void r3d_translate_points(int32_t n, float *points, const r3d_vec3 *offset) {
    for (int32_t i = 0; i < n; i++) {
        points[i * 3] += offset->x;
        points[i * 3 + 1] += offset->y;
        points[i * 3 + 2] += offset->z;
    }
}

// anim.cpp -- keyframe animation.
//
// Every call works from the tracks alone and keeps no state, so any frame may
// be shown at any time and in any order. Key lookup is a linear scan from the
// first key: the demo's tracks are short.
#include "engine/anim.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// r3d_tcb_interpolate reads a key's tension, continuity and bias right after
// its values.
static_assert(offsetof(r3d_key_pos, tension) == offsetof(r3d_key_pos, x) + 3 * sizeof(float));
static_assert(offsetof(r3d_key_pos, bias) == offsetof(r3d_key_pos, x) + 5 * sizeof(float));

constexpr int32_t R3D_TRACK_REPEAT = 2;  // flag: the time wraps at the last key's frame
constexpr int32_t R3D_TRACK_LOOP = 3;    // flags: and the neighbours wrap round the ends

// The four keys around a time and the fraction of the way from the second to
// the third.
struct neighbours {
    int32_t k[4];
    float u;
};

// With the repeat flag the time wraps at the last key's frame (a last frame of
// 0 leaves it: there is no period to wrap by).
template <typename K>
float track_time(const K *keys, int32_t count, int32_t flags, float t) {
    const int32_t last = keys[count - 1].frame;
    if ((flags & R3D_TRACK_REPEAT) && last != 0) t = std::fmod(t, float(last));
    return t;
}

float fraction(float t, int32_t from, int32_t to) {
    return float((double(t) - from) / (double(to) - from));
}

// Position and roll tracks, count >= 1.
template <typename K>
neighbours lookup(const K *keys, int32_t c, int32_t flags, float t) {
    t = track_time(keys, c, flags, t);
    int32_t i = 0;
    while (i < c && float(keys[i].frame) < t) i++;
    neighbours n;
    if ((flags & R3D_TRACK_LOOP) == R3D_TRACK_LOOP) {
        for (int32_t m = 0; m < 4; m++) n.k[m] = (c + i + m - 2) % c;
    } else {
        n.k[0] = std::max(i - 2, 0);
        n.k[1] = std::max(i - 1, 0);
        n.k[2] = std::min(i, c - 1);
        n.k[3] = std::min(i + 1, c - 1);
    }
    const int32_t f1 = keys[n.k[1]].frame, f2 = keys[n.k[2]].frame;
    n.u = i >= c || f1 == f2 ? 0.0f : fraction(t, f1, f2);
    return n;
}

void position_track(const r3d_key_pos *keys, int32_t count, int32_t flags, float t, r3d_vec3 *out) {
    if (!keys || count <= 0) return;
    if (count == 1) {
        *out = {keys[0].x, keys[0].y, keys[0].z};
        return;
    }
    const neighbours n = lookup(keys, count, flags, t);
    float v[3];
    r3d_tcb_interpolate(&keys[n.k[0]].x, &keys[n.k[1]].x, &keys[n.k[2]].x, &keys[n.k[3]].x, v, n.u, 3);
    *out = {v[0], v[1], v[2]};
}

void add_translation(r3d_matrix *m, float x, float y, float z) {
    m->m[3] += x;
    m->m[7] += y;
    m->m[11] += z;
}

// The rotation part of a matrix (transposed on request) with identity elsewhere.
r3d_matrix rotation_part(const r3d_matrix &m, bool transposed) {
    r3d_matrix r;
    r3d_mat_identity(&r);
    for (int32_t row = 0; row < 3; row++)
        for (int32_t col = 0; col < 3; col++)
            r.m[4 * row + col] = transposed ? m.m[4 * col + row] : m.m[4 * row + col];
    return r;
}

// The rotation track's share of the local matrix (count >= 2): the
// accumulated matrix of the last key passed, then the scaled step to the next.
void rotation_track(const r3d_node *node, float t, r3d_matrix *local) {
    const r3d_key_rot *keys = node->rotation_keys;
    const int32_t c = node->rotation_key_count;
    const int32_t flags = node->rotation_flags;
    t = track_time(keys, c, flags, t);
    int32_t j = 1;
    while (j < c && !(float(keys[j].frame) > t)) j++;
    const bool loop = (flags & R3D_TRACK_LOOP) == R3D_TRACK_LOOP;
    const r3d_key_rot &prev = keys[loop ? (c + j - 1) % c : std::max(j - 1, 0)];
    const r3d_key_rot &cur = keys[loop ? j % c : std::min(j, c - 1)];
    const float u = j >= c || prev.frame == cur.frame ? 0.0f : fraction(t, prev.frame, cur.frame);
    const r3d_vec3 &pivot = node->object->pivot;
    add_translation(local, -pivot.x, -pivot.y, -pivot.z);
    r3d_mat_mul(&keys[j - 1].matrix, local, local);
    r3d_matrix step;
    r3d_mat_identity(&step);
    r3d_mat_euler(&step, u * cur.x, u * cur.y, u * cur.z);
    r3d_mat_mul(&step, local, local);
    add_translation(local, pivot.x, pivot.y, pivot.z);
}

}  // namespace

void r3d_tcb_interpolate(const float *p0, const float *p1, const float *p2, const float *p3, float *out,
                         float u, int32_t n) {
    const float t1 = p1[n], c1 = p1[n + 1], b1 = p1[n + 2];
    const float t2 = p2[n], c2 = p2[n + 1], b2 = p2[n + 2];
    // The tangent at p1 leaves it, the one at p2 arrives: hence the swapped
    // pairing of continuity and bias at p2.
    const float w1 = (1 - t1) * (1 + c1) * (1 + b1) / 2;
    const float w2 = (1 - t1) * (1 - c1) * (1 - b1) / 2;
    const float w3 = (1 - t2) * (1 + c2) * (1 - b2) / 2;
    const float w4 = (1 - t2) * (1 - c2) * (1 + b2) / 2;
    for (int32_t k = 0; k < n; k++) {
        float a = p0[k], d = p3[k];
        const float b = p1[k], c = p2[k];
        // A repeated key at a clamped end: extrapolate instead.
        if (a == b) a = 2 * b - c;
        if (d == c) d = 2 * c - b;
        const float m1 = w1 * (b - a) + w2 * (c - b);
        const float m2 = w3 * (c - b) + w4 * (d - c);
        const float p = 2 * b - 2 * c + m1 + m2;
        const float q = 3 * c - 3 * b - 2 * m1 - m2;
        out[k] = ((p * u + q) * u + m1) * u + b;
    }
}

void r3d_camera_animate(r3d_scene *s, float frame) {
    position_track(s->position_keys, s->position_key_count, s->position_flags, frame, &s->camera_position);
    const r3d_key_scalar *roll = s->roll_keys;
    if (roll && s->roll_key_count == 1) {
        s->camera_angles.z = roll[0].value;
    } else if (roll && s->roll_key_count > 1) {
        const neighbours n = lookup(roll, s->roll_key_count, s->roll_flags, frame);
        const float v1 = roll[n.k[1]].value, v2 = roll[n.k[2]].value;
        s->camera_angles.z = v1 + n.u * (v2 - v1);
    }
    position_track(s->target_keys, s->target_key_count, s->target_flags, frame, &s->camera_target);
}

int32_t r3d_node_animate(r3d_node *n, float frame) {
    if (!n || !n->object) return 1;
    const bool moves = n->position_keys && n->position_key_count > 1;
    const bool turns = n->rotation_keys && n->rotation_key_count > 1;
    if (!moves && !turns) return 0;
    r3d_object *o = n->object;
    r3d_matrix *local = &o->local;
    const float tx = o->mesh.m[3], ty = o->mesh.m[7], tz = o->mesh.m[11];
    r3d_mat_identity(local);
    add_translation(local, tx, ty, tz);
    // A child of a non-root node works in its parent's mesh axes.
    const bool in_parent_axes = n->index >= 0 && n->parent && n->parent->index >= 0;
    if (in_parent_axes) {
        const r3d_matrix mt = rotation_part(o->mesh, true);
        r3d_mat_mul(&mt, local, local);
    }
    position_track(n->position_keys, n->position_key_count, n->position_flags, frame, &o->pending_translation);
    if (turns) rotation_track(n, frame, local);
    // Mesh vertices sit where the first position key puts them, so a mesh
    // moves by its displacement from that key; an object without vertices (a
    // dummy) goes to the whole position.
    r3d_vec3 first = {0, 0, 0};
    if (o->vertex_count > 0 && n->position_keys && n->position_key_count > 0)
        first = {n->position_keys[0].x, n->position_keys[0].y, n->position_keys[0].z};
    add_translation(local, o->pending_translation.x - first.x, o->pending_translation.y - first.y,
                    o->pending_translation.z - first.z);
    o->pending_translation = {0, 0, 0};
    if (in_parent_axes) {
        const r3d_matrix m = rotation_part(o->mesh, false);
        r3d_mat_mul(&m, local, local);
    }
    add_translation(local, -tx, -ty, -tz);
    return 0;
}

int32_t r3d_scene_animate(r3d_scene *s, float percent) {
    if (!s || !(percent >= 0.0f && percent <= 100.0f) || s->first_frame == s->last_frame) return 1;
    const float frame =
        float(s->first_frame + double(percent) * (double(s->last_frame) - s->first_frame) * 0.01);
    r3d_camera_animate(s, frame);
    if (s->objects)
        for (r3d_node *n = s->objects->first; n; n = n->next) r3d_node_animate(n, frame);
    return 0;
}

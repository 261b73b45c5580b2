// normals.cpp -- vertex normals, made once when an object is finished.
//
// A vertex normal is the plain mean of the normals of the first 15 faces
// around the vertex, each of length 30976 (121 x 256). The mean is not
// normalised again: its length stays at most 30976, which keeps environment
// coordinates (32768 plus or minus a component) between texels 7 and 249.
#include "engine/r3d.h"

namespace {

constexpr float R3D_NORMAL_LENGTH = 30976.0f;
constexpr int32_t R3D_FACES_PER_VERTEX = 15;  // faces a vertex normal averages
constexpr int32_t R3D_VERTEX_SLOTS = 1 + R3D_FACES_PER_VERTEX;  // a count, then face numbers

// Normals this call made (share count 0) go again when it fails.
int32_t r3d_normals_failed(r3d_object *o) {
    if (o->refs->normal_shares == 0) {
        r3d_release(o->normals);
        r3d_release(o->view_normals);
        o->normals = o->view_normals = nullptr;
    }
    return 1;
}

}  // namespace

int32_t r3d_object_normals(r3d_object *o) {
    int32_t vertices = o->vertex_count, faces = o->face_count;
    if (!o->normals) {
        o->refs->normal_shares = 0;
        o->normals = static_cast<float *>(r3d_calloc(size_t(vertices) * 3, sizeof(float)));
        if (o->normals) o->view_normals = static_cast<float *>(r3d_calloc(size_t(vertices) * 3, sizeof(float)));
        if (!o->view_normals) return r3d_normals_failed(o);
    }
    int32_t *table = static_cast<int32_t *>(r3d_calloc(size_t(vertices) * R3D_VERTEX_SLOTS, sizeof(int32_t)));
    float *face_normals = table ? static_cast<float *>(r3d_calloc(size_t(faces) * 3, sizeof(float))) : nullptr;
    if (!face_normals) {
        r3d_release(table);
        r3d_release(face_normals);
        return r3d_normals_failed(o);
    }
    const float *v = o->vertices;
    for (int32_t f = 0; f < faces; f++) {
        const int32_t *face = o->faces + f * 4;
        const float *a = v + face[0] * 3, *b = v + face[1] * 3, *c = v + face[2] * 3;
        r3d_vec3 ab = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac = {c[0] - a[0], c[1] - a[1], c[2] - a[2]}, n;
        r3d_cross(&ab, &ac, &n);
        r3d_normalize(&n);
        face_normals[f * 3] = n.x * R3D_NORMAL_LENGTH;
        face_normals[f * 3 + 1] = n.y * R3D_NORMAL_LENGTH;
        face_normals[f * 3 + 2] = n.z * R3D_NORMAL_LENGTH;
    }
    for (int32_t f = 0; f < faces; f++)
        for (int32_t k = 0; k < 4; k++) {
            int32_t vertex = o->faces[f * 4 + k];
            if (vertex < 0) continue;
            int32_t *slots = table + size_t(vertex) * R3D_VERTEX_SLOTS;
            if (slots[0] < R3D_FACES_PER_VERTEX) slots[1 + slots[0]++] = f;
        }
    for (int32_t i = 0; i < vertices; i++) {
        const int32_t *slots = table + size_t(i) * R3D_VERTEX_SLOTS;
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        for (int32_t k = 1; k <= slots[0]; k++) {
            const float *n = face_normals + slots[k] * 3;
            sx += n[0];
            sy += n[1];
            sz += n[2];
        }
        float *out = o->normals + i * 3;
        if (slots[0] == 0) {
            out[0] = out[1] = out[2] = 0.0f;
            continue;
        }
        float count = float(slots[0]);
        out[0] = sx / count;
        out[1] = sy / count;
        out[2] = sz / count;
    }
    r3d_release(table);
    r3d_release(face_normals);
    return 0;
}

// pipeline.cpp -- the frame pipeline up to the face list.
//
// Depth keys are integers (the sum of the first three corners' camera z,
// truncated after every addition, shifted by 8) so that the polygon stage can
// order the faces with a linear radix sort. With a z-buffer one-sided faces
// keep their negative sum and so sort to the top, drawn nearest first; the
// depth test then rejects most of the pixels behind them.
#include "engine/pipeline.h"

#include <algorithm>
#include <cmath>

#include "raster/poly.h"

namespace {

// Float to int32 toward zero, saturating (NaN gives 0): vertices from a
// damaged file must not make the conversion undefined.
int32_t trunc_sat(float f) {
    if (f != f) return 0;
    if (f <= -2147483648.0f) return INT32_MIN;
    if (f >= 2147483648.0f) return INT32_MAX;
    return int32_t(f);
}

const float *vertex_at(const float *a, int32_t i) { return a + size_t(i) * 3; }

// The scene's output description into the engine state, item by item, up to
// the first that is not usable.
bool copy_output(const r3d_scene *s) {
    if (s->aspect < 0) return false;
    r3d_state.aspect = s->aspect;
    if (s->depth < 8 || s->width < 1 || s->height < 1 || s->width > R3D_MAX_WIDTH ||
        s->height > R3D_MAX_HEIGHT)
        return false;
    r3d_state.width = r3d_state.clip_width = s->width;
    r3d_state.height = r3d_state.clip_height = s->height;
    r3d_state.depth = s->depth;
    if (!s->output) return false;
    r3d_state.output = s->output;
    r3d_state.zbuffer = s->zbuffer;
    return true;
}

// Matrices of every object and sphere culling. Without memory for the centres
// the previous frame's matrices and depths stay.
void prepare_frame(r3d_scene *s) {
    int32_t n = 0;
    for (r3d_node *node = s->objects->first; node; node = node->next) n++;
    float *centre = static_cast<float *>(r3d_calloc(size_t(std::max(n, 1)) * 3, sizeof(float)));
    if (!centre) return;
    r3d_camera_matrix(s);
    float *c = centre;
    for (r3d_node *node = s->objects->first; node; node = node->next, c += 3) {
        r3d_object *o = node->object;
        r3d_vec3 &rot = o->pending_rotation;
        if (rot.x != 0 || rot.y != 0 || rot.z != 0) {
            r3d_matrix r;
            r3d_mat_identity(&r);
            r3d_mat_euler(&r, rot.x, rot.y, rot.z);
            rot = {0, 0, 0};
            r3d_mat_mul(&r, &o->local, &o->local);
        }
        o->local.m[3] += o->pending_translation.x;
        o->local.m[7] += o->pending_translation.y;
        o->local.m[11] += o->pending_translation.z;
        o->pending_translation = {0, 0, 0};
        r3d_object_view(s, node);
        const float origin[3] = {-o->mesh.m[3], -o->mesh.m[7], -o->mesh.m[11]};
        r3d_transform_points(1, &o->view, origin, c);
    }
    const float k = float(s->aspect / 128);
    c = centre;
    for (r3d_node *node = s->objects->first; node; node = node->next, c += 3) {
        r3d_object *o = node->object;
        float cx = float(std::abs(int64_t(trunc_sat(c[0]))));
        float cy = float(std::abs(int64_t(trunc_sat(c[1]))));
        float z = -c[2];
        float r = R3D_CULL_FACTOR * o->radius;
        bool culled = z < cx - r || z < (cy - r) * k || o->vertex_count <= 0 || !o->vertices;
        o->depth = culled ? R3D_CULLED_DEPTH : z;
    }
    r3d_release(centre);
}

}  // namespace

bool r3d_face_valid(const r3d_object *o, int32_t offset) {
    if (!o->faces || offset < 0 || offset > (o->face_count - 1) * 4) return false;
    const int32_t *f = o->faces + offset;
    for (int32_t i = 0; i < 3; i++)
        if (f[i] < 0 || f[i] >= o->vertex_count) return false;
    return f[3] < o->vertex_count;
}

int32_t r3d_scene_collect(r3d_scene *s) {
    r3d_state.face_count = 0;
    if (!s || !s->objects) return 1;
    prepare_frame(s);
    // The engine state is copied even when the culling buffer was missing: a
    // frame drawn with another scene's output buffer and size could write
    // outside this scene's buffer.
    if (!copy_output(s)) return 1;
    for (r3d_node *node = s->objects->first; node; node = node->next) {
        r3d_object *o = node->object;
        if (!(o->depth < R3D_CULLED_DEPTH) || !o->view_vertices || !o->screen_vertices) continue;
        r3d_object_project(o, s->width, s->height, float(s->aspect));
        r3d_emit_faces(o);
        if (o->flags & (R3D_FLAT | R3D_GOURAUD)) r3d_object_light(o);
    }
    return 0;
}

int32_t r3d_scene_render(r3d_scene *s) {
    if (r3d_scene_collect(s)) return 1;
    return poly_render_faces();
}

void r3d_camera_matrix(r3d_scene *s) {
    r3d_matrix &m = s->camera;
    switch (s->camera_mode) {
    case 0: {
        r3d_vec3 dir = {s->camera_target.x - s->camera_position.x,
                        s->camera_target.y - s->camera_position.y,
                        s->camera_target.z - s->camera_position.z};
        r3d_mat_identity(&m);
        r3d_mat_look(&m, &dir, s->camera_angles.z);
        break;
    }
    case 1:
        r3d_mat_euler(&m, s->camera_angles.x, s->camera_angles.y, s->camera_angles.z);
        break;
    case 2:
        r3d_mat_identity(&m);
        r3d_mat_basis(&m, &s->camera_direction, &s->camera_up);
        break;
    default:
        break;
    }
    // The camera position is not in the matrix: each root object's view
    // subtracts it, which keeps large world coordinates out of the rotation.
    m.m[3] = -s->eye_offset.x;
    m.m[7] = -s->eye_offset.y;
    m.m[11] = -s->eye_offset.z;
}

void r3d_object_view(const r3d_scene *s, r3d_node *node) {
    r3d_object *o = node->object;
    r3d_matrix &v = o->view;
    v = o->local;
    if (node->parent) {
        r3d_mat_mul(&node->parent->object->view, &v, &v);
        return;
    }
    if (r3d_state.mirror)
        for (int32_t i = 8; i < 12; i++) v.m[i] = -v.m[i];
    v.m[3] += o->position.x - s->camera_position.x;
    v.m[7] += o->position.y - s->camera_position.y;
    v.m[11] += o->position.z - s->camera_position.z;
    r3d_mat_mul(&s->camera, &v, &v);
}

void r3d_object_project(r3d_object *o, int32_t width, int32_t height, float aspect) {
    const int32_t n = o->vertex_count;
    r3d_transform_points(n, &o->view, o->vertices, o->view_vertices);
    if ((o->flags & (R3D_ENVMAP | R3D_BUMP)) && o->view_normals && o->normals) {
        r3d_matrix turn = o->view;
        turn.m[3] = turn.m[7] = turn.m[11] = 0;
        r3d_transform_points(n, &turn, o->normals, o->view_normals);
    }
    const float fx = float(width * 192), cx = float(width * 128);
    const float fy = float(height) * aspect, cy = float(height * 128);
    for (int32_t i = 0; i < n; i++) {
        const float *v = vertex_at(o->view_vertices, i);
        float *p = o->screen_vertices + size_t(i) * 2;
        float z = -v[2];
        if (z < float(POLY_NEAR_Z)) {
            p[0] = cx;
            p[1] = cy;
        } else {
            p[0] = fx * v[0] / z + cx;
            p[1] = cy - fy * v[1] / z;
        }
    }
}

int32_t r3d_emit_faces(r3d_object *o) {
    const bool two_sided = o->flags & R3D_TWO_SIDED;
    const bool zflip = r3d_state.zbuffer && !two_sided;
    const float near = -float(POLY_NEAR_Z);
    for (int32_t f = 0; f < o->face_count * 4; f += 4) {
        if (!r3d_face_valid(o, f)) continue;
        const int32_t *e = o->faces + f;
        int32_t s = 0, hidden = 0;
        for (int32_t i = 0; i < 3; i++) {
            float z = vertex_at(o->view_vertices, e[i])[2];
            s = trunc_sat(float(s) + z);
            hidden += z > near;
        }
        if (hidden == 3) continue;
        // Faces cut by the near plane are not tested: their hidden corners sit
        // at the screen centre. The polygon stage clips them.
        bool front = hidden ? true : r3d_face_front(o, f);
        if (!front && !two_sided) continue;
        if (r3d_state.face_count > POLY_MAX_FACES - 1) break;
        int32_t key = zflip ? std::min(s, 0) >> 8 : int32_t(std::max(-int64_t(s), int64_t(0)) >> 8);
        int32_t i = r3d_state.face_count++;
        poly_face_key[i] = key;
        poly_face_ref[i] = front ? f : ~f;
        poly_face_object[i] = o;
    }
    return r3d_state.face_count;
}

int32_t r3d_face_front(const r3d_object *o, int32_t offset) {
    const int32_t *e = o->faces + offset;
    const float *a = o->screen_vertices + size_t(e[0]) * 2;
    const float *b = o->screen_vertices + size_t(e[1]) * 2;
    const float *c = o->screen_vertices + size_t(e[2]) * 2;
    float cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
    // Clockwise on screen (y down) is the front; a mirrored world turns it round.
    return r3d_state.mirror ? cross < 0 : cross >= 0;
}

void r3d_object_light(r3d_object *o) {
    r3d_vec3 l = {o->position.x - r3d_state.light.x, o->position.y - r3d_state.light.y,
                  o->position.z - r3d_state.light.z};
    r3d_rotate_inverse(&o->local, &l, &o->light_vector);
}

float r3d_shade(const r3d_object *o, int32_t entry) {
    const float ambient = r3d_state.ambient;
    r3d_vec3 n;
    if (o->flags & R3D_GOURAUD) {
        int32_t face = entry - (entry & 3);
        if (!o->normals || !r3d_face_valid(o, face) || o->faces[entry] < 0) return ambient;
        const float *vn = vertex_at(o->normals, o->faces[entry]);
        n = {vn[0], vn[1], vn[2]};
    } else {
        if (entry & 3 || !r3d_face_valid(o, entry)) return ambient;
        const int32_t *e = o->faces + entry;
        const float *a = vertex_at(o->vertices, e[0]), *b = vertex_at(o->vertices, e[1]),
                    *c = vertex_at(o->vertices, e[2]);
        r3d_vec3 ab = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        r3d_vec3 ac = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        r3d_cross(&ab, &ac, &n);
        r3d_normalize(&n);
    }
    const r3d_vec3 &l = o->light_vector;
    float s = std::sqrt(r3d_dot(&n, &n) * r3d_dot(&l, &l));
    // A light vector of length 0 (the light at the object's position) has no
    // direction: the surface gets the ambient level alone.
    float d = s != 0 ? r3d_dot(&n, &l) * r3d_state.range / s : 0.0f;
    return std::max(ambient, std::min(r3d_state.maximum, ambient + d));
}

// engine.cpp -- the engine state, scenes, objects and the list that ties them.
//
// Mesh arrays (faces, vertices, mapping coordinates, and usually the vertex
// normals) are shared between an object and its clones through one
// r3d_mesh_refs record; the per-instance arrays (view and screen vertices,
// view normals) belong to each object alone. The list count in the shared
// record is the number of list nodes, across every scene, that hold any object
// of the mesh: nothing of the mesh is freed while it is above zero.
#include "engine/r3d.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "raster/rast.h"

r3d_engine r3d_state = {
    0,                         // views
    {900.0f, 1000.0f, -400.0f},  // light
    0.0f,                      // ambient
    65280.0f,                  // maximum: 255 x 256
    65536.0f,                  // range: 256 x 256
    nullptr,                   // textures
    320, 200,                  // width, height
    256,                       // aspect
    0,                         // mirror
    0,                         // face count
    nullptr,                   // output
    {nullptr, nullptr, nullptr},
    nullptr,                   // zbuffer
    320, 200,                  // clip width, clip height
    8,                         // depth
};

bool (*r3d_alloc_hook)(size_t bytes) = nullptr;
void (*r3d_release_hook)(void *p) = nullptr;

// At least one byte is asked for, so that null always means failure.
void *r3d_alloc(size_t bytes) {
    if (r3d_alloc_hook && !r3d_alloc_hook(bytes)) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void *r3d_calloc(size_t count, size_t bytes) {
    if (count && bytes > SIZE_MAX / count) return nullptr;
    if (r3d_alloc_hook && !r3d_alloc_hook(count * bytes)) return nullptr;
    return count && bytes ? std::calloc(count, bytes) : std::calloc(1, 1);
}

void r3d_release(void *p) {
    if (p && r3d_release_hook) r3d_release_hook(p);
    std::free(p);
}

namespace {

template <typename T>
T *r3d_new_array(int32_t count, int32_t per_item) {
    return static_cast<T *>(r3d_calloc(size_t(count) * size_t(per_item), sizeof(T)));
}

// The size check shared by r3d_scene_set_size and the frame set-up; a valid
// size becomes the engine's current one.
int32_t r3d_validate_size(int32_t width, int32_t height, int32_t depth) {
    if (depth < 8 || width < 1 || height < 1 || width > R3D_MAX_WIDTH || height > R3D_MAX_HEIGHT) return 1;
    r3d_state.width = r3d_state.clip_width = width;
    r3d_state.height = r3d_state.clip_height = height;
    r3d_state.depth = depth;
    return 0;
}

float *r3d_new_zbuffer(const r3d_scene *s) { return r3d_new_array<float>(s->width, s->height); }

// Drops the object's reference on a texture and frees the texture with the
// last one.
void r3d_drop_texture(r3d_texture t) {
    if (t && r3d_texture_unref(t) == 0) r3d_texture_free(t);
}

// The arrays only this object uses.
void r3d_free_instance(r3d_object *o) {
    r3d_release(o->view_vertices);
    r3d_release(o->screen_vertices);
    r3d_release(o->view_normals);
    o->view_vertices = o->screen_vertices = o->view_normals = nullptr;
}

}  // namespace

int32_t r3d_engine_start() {
    rast_build_tables();
    return 0;
}

void r3d_engine_stop() {}

int32_t r3d_scene_init(r3d_scene *s) {
    if (!s) return 1;
    if (r3d_state.views == 0) r3d_engine_start();
    std::memset(s, 0, sizeof *s);
    s->objects = static_cast<r3d_object_list *>(r3d_calloc(1, sizeof(r3d_object_list)));
    if (!s->objects) return 1;
    s->camera_direction.z = -1.0f;
    s->camera_up.y = 1.0f;
    r3d_mat_identity(&s->camera);
    s->width = 320;
    s->height = 200;
    s->depth = 8;
    s->aspect = 256;
    r3d_state.views++;
    return 0;
}

int32_t r3d_scene_copy(r3d_scene *dst, const r3d_scene *src) {
    if (!dst || !src) return 1;
    *dst = *src;
    return 0;
}

// A scene that was never initialised, or was freed already, has no list; it
// does not count as a view.
int32_t r3d_scene_free(r3d_scene *s) {
    if (!s || !s->objects) return 1;
    r3d_scene_clear(s);
    r3d_release(s->objects);
    s->objects = nullptr;
    s->cursor = nullptr;
    if (--r3d_state.views == 0) r3d_engine_stop();
    return 0;
}

int32_t r3d_scene_release(r3d_scene *s) {
    if (!s) return 1;
    r3d_release(s->roll_keys);
    r3d_release(s->position_keys);
    r3d_release(s->target_keys);
    s->roll_keys = nullptr;
    s->position_keys = s->target_keys = nullptr;
    s->roll_key_count = s->position_key_count = s->target_key_count = 0;
    if (s->objects)
        for (r3d_node *n = s->objects->first; n; n = n->next) {
            r3d_release(n->rotation_keys);
            r3d_release(n->position_keys);
            n->rotation_keys = nullptr;
            n->position_keys = nullptr;
            n->rotation_key_count = n->position_key_count = 0;
        }
    return r3d_scene_zbuffer(s, 0);
}

// A new z-buffer is made before the old one goes, so a failed allocation
// leaves the scene as it was.
int32_t r3d_scene_set_size(r3d_scene *s, int32_t width, int32_t height, int32_t depth) {
    if (r3d_validate_size(width, height, depth)) return 1;
    float *zbuffer = nullptr;
    if (s->zbuffer) {
        zbuffer = r3d_new_array<float>(width, height);
        if (!zbuffer) return 1;
        r3d_release(s->zbuffer);
        s->zbuffer = zbuffer;
    }
    s->width = width;
    s->height = height;
    s->depth = depth;
    return 0;
}

int32_t r3d_scene_set_aspect(r3d_scene *s, int32_t aspect) {
    if (aspect < 0) return 1;
    r3d_state.aspect = aspect;
    s->aspect = aspect;
    return 0;
}

int32_t r3d_scene_set_output(r3d_scene *s, void *buffer) {
    if (!buffer) return 1;
    s->output = buffer;
    return 0;
}

int32_t r3d_scene_zbuffer(r3d_scene *s, int32_t on) {
    if (!on) {
        r3d_release(s->zbuffer);
        s->zbuffer = nullptr;
        return 0;
    }
    float *zbuffer = r3d_new_zbuffer(s);  // zeroed: every entry empty
    if (!zbuffer) return 1;
    r3d_release(s->zbuffer);
    s->zbuffer = zbuffer;
    return 0;
}

// The parent is the last node before the new one with a smaller hierarchy
// index, so a parent always precedes its children in the list.
//
// It is found by climbing from the last node through the parents. Every node
// between a node and its parent has an index no smaller than that node's, so
// the answer is never among the nodes a climb steps over; and once the new
// node is last, later climbs step from it straight to its parent, past the
// nodes this climb went through. Adding n nodes costs O(n) in all.
int32_t r3d_scene_add_object(r3d_scene *s, r3d_object *o, int32_t index) {
    if (!s || !o || !s->objects) return 1;
    r3d_node *node = static_cast<r3d_node *>(r3d_calloc(1, sizeof(r3d_node)));
    if (!node) return 1;
    node->object = o;
    node->index = index;
    r3d_object_list *list = s->objects;
    if (list->last) {
        r3d_node *p = list->last;
        while (p && p->index >= index) p = p->parent;
        node->parent = p;
        list->last->next = node;
        list->last = node;
    } else {
        r3d_node **tail = &list->first;
        for (; *tail; tail = &(*tail)->next)
            if ((*tail)->index < index) node->parent = *tail;
        // An empty list starts a climbable one; after a removal a parent
        // may have gone, so the list is walked until it is empty again.
        if (!list->first) list->last = node;
        *tail = node;
    }
    o->refs->lists++;
    list->count++;
    return 0;
}

// A cursor on the removed node steps back to the node before it, so that the
// walk goes on with the node after it instead of reading freed memory.
void r3d_scene_remove_object(r3d_scene *s, r3d_object *o) {
    if (!s || !o || !s->objects) return;
    r3d_node *previous = nullptr;
    for (r3d_node **link = &s->objects->first; *link; previous = *link, link = &(*link)->next) {
        r3d_node *node = *link;
        if (node->object != o) continue;
        *link = node->next;
        s->objects->last = nullptr;
        if (s->cursor == node) s->cursor = previous;
        r3d_release(node);
        o->refs->lists--;
        s->objects->count--;
        return;
    }
}

// Every node is unlinked before any object is freed: an original listed ahead
// of its clones would otherwise still count as listed when its turn comes, and
// never be freed. An object held by several nodes is freed once.
void r3d_scene_clear(r3d_scene *s) {
    if (!s || !s->objects) return;
    r3d_node *chain = s->objects->first;
    s->objects->first = nullptr;
    s->objects->last = nullptr;
    s->objects->count = 0;
    s->cursor = nullptr;
    for (r3d_node *n = chain; n; n = n->next) n->object->refs->lists--;
    for (r3d_node *n = chain; n; n = n->next)
        for (r3d_node *earlier = chain; earlier != n; earlier = earlier->next)
            if (earlier->object == n->object) {
                n->object = nullptr;
                break;
            }
    while (chain) {
        r3d_node *next = chain->next;
        r3d_object_free(chain->object);
        r3d_release(chain);
        chain = next;
    }
}

void r3d_scene_rewind(r3d_scene *s) { s->cursor = nullptr; }

r3d_object *r3d_scene_next_object(r3d_scene *s) {
    s->cursor = s->cursor ? s->cursor->next : (s->objects ? s->objects->first : nullptr);
    return s->cursor ? s->cursor->object : nullptr;
}

// Negative counts are refused like counts above the face limit. Every array is
// zeroed; a failed allocation frees what was made and gives null.
r3d_object *r3d_object_new(int32_t vertex_count, int32_t face_count, int32_t with_mapping) {
    if (vertex_count < 0 || face_count < 0 || face_count > R3D_MAX_FACES) return nullptr;
    r3d_object *o = static_cast<r3d_object *>(r3d_calloc(1, sizeof(r3d_object)));
    if (!o) return nullptr;
    r3d_mat_identity(&o->local);
    r3d_mat_identity(&o->mesh);
    o->refs = static_cast<r3d_mesh_refs *>(r3d_calloc(1, sizeof(r3d_mesh_refs)));
    bool ok = o->refs != nullptr;
    if (ok && with_mapping && vertex_count > 0) ok = (o->mapping = r3d_new_array<float>(vertex_count, 2)) != nullptr;
    if (ok && vertex_count > 0) ok = (o->view_vertices = r3d_new_array<float>(vertex_count, 3)) != nullptr;
    if (ok && vertex_count > 0) ok = (o->screen_vertices = r3d_new_array<float>(vertex_count, 2)) != nullptr;
    if (ok && face_count > 0) ok = (o->faces = r3d_new_array<int32_t>(face_count, 4)) != nullptr;
    if (ok && vertex_count > 0) ok = (o->vertices = r3d_new_array<float>(vertex_count, 3)) != nullptr;
    if (!ok) {
        r3d_release(o->refs);
        r3d_release(o->mapping);
        r3d_release(o->faces);
        r3d_release(o->vertices);
        r3d_free_instance(o);
        r3d_release(o);
        return nullptr;
    }
    o->vertex_count = vertex_count;
    o->face_count = face_count;
    return o;
}

// The files wind faces the other way round from the screen test, hence the
// reversal; the sphere is centred on the mesh origin, one unit generous.
void r3d_object_finish(r3d_object *o) {
    o->flags = R3D_FLAT;
    o->colour = 0x808080;
    o->depth = -o->position.z;
    r3d_mat_identity(&o->local);
    r3d_mat_identity(&o->view);
    for (int32_t f = 0; f < o->face_count; f++) {
        int32_t *face = o->faces + f * 4;
        int32_t first = face[0];
        face[0] = face[2];
        face[2] = first;
    }
    float tx = o->mesh.m[3], ty = o->mesh.m[7], tz = o->mesh.m[11], farthest = 0.0f;
    for (int32_t i = 0; i < o->vertex_count; i++) {
        const float *v = o->vertices + i * 3;
        float x = v[0] + tx, y = v[1] + ty, z = v[2] + tz;
        float d = x * x + y * y + z * z;
        if (d > farthest) farthest = d;
    }
    o->radius = o->vertex_count > 0 ? float(std::sqrt(double(farthest)) + 1) : 1.0f;
    if (o->vertex_count > 0) r3d_object_normals(o);
}

// Everything made here is undone when a later step fails, so the source's
// counters stay as they were.
r3d_object *r3d_object_clone(r3d_scene *s, r3d_object *src) {
    if (!src) return nullptr;
    r3d_object *o = static_cast<r3d_object *>(r3d_alloc(sizeof(r3d_object)));
    if (!o) return nullptr;
    *o = *src;
    o->view_normals = nullptr;
    int32_t n = src->vertex_count;
    o->view_vertices = o->screen_vertices = nullptr;
    bool ok = true;
    if (n > 0) ok = (o->view_vertices = r3d_new_array<float>(n, 3)) != nullptr;
    if (ok && n > 0) ok = (o->screen_vertices = r3d_new_array<float>(n, 2)) != nullptr;
    if (ok && src->normals && n > 0) ok = (o->view_normals = r3d_new_array<float>(n, 3)) != nullptr;
    if (!ok || r3d_scene_add_object(s, o, -1)) {
        r3d_free_instance(o);
        r3d_release(o);
        return nullptr;
    }
    if (src->normals) o->refs->normal_shares++;
    o->refs->clones++;
    if (o->env_texture) r3d_texture_ref(o->env_texture);
    if (o->texture) r3d_texture_ref(o->texture);
    if (o->bump_texture) r3d_texture_ref(o->bump_texture);
    return o;
}

void r3d_object_free(r3d_object *o) {
    if (!o || o->refs->lists != 0) return;
    r3d_mesh_refs *refs = o->refs;
    if (refs->normal_shares)
        refs->normal_shares--;
    else
        r3d_release(o->normals);
    if (refs->clones) {
        refs->clones--;
    } else {
        r3d_release(o->faces);
        r3d_release(o->vertices);
        r3d_release(o->mapping);
        r3d_release(refs);
    }
    r3d_free_instance(o);
    r3d_drop_texture(o->env_texture);
    r3d_drop_texture(o->texture);
    r3d_drop_texture(o->bump_texture);
    r3d_release(o);
}

void r3d_object_recenter(r3d_object *o) {
    if (o->vertex_count <= 0) return;
    float sx = 0.0f, sy = 0.0f;
    for (int32_t i = 0; i < o->vertex_count; i++) {
        sx += o->vertices[i * 3];
        sy += o->vertices[i * 3 + 1];
    }
    float mx = sx / float(o->vertex_count), my = sy / float(o->vertex_count);
    for (int32_t i = 0; i < o->vertex_count; i++) {
        o->vertices[i * 3] -= mx;
        o->vertices[i * 3 + 1] -= my;
    }
    o->position.x += mx;
    o->position.y += my;
}

void r3d_set_light(float x, float y, float z) { r3d_state.light = {x, y, z}; }

void r3d_set_light_levels(int32_t ambient, int32_t range) {
    if (ambient < 0 || range < 0) return;
    r3d_state.ambient = float(int64_t(ambient) * 256);
    r3d_state.range = float(int64_t(range) * 256);
    r3d_state.maximum = float((int64_t(ambient) + range - 1) * 256);
}

void r3d_set_mirror(int32_t flag) { r3d_state.mirror = flag != 0; }

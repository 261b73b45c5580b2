// r3d.h -- the 3D engine core: records and their lifecycle, vector and matrix
// math, keyframe records and the texture registry.
//
// Units: engine coordinates are 3DS units x 256; angles are 1/1024 of a turn
// (1024 = 360 degrees); light levels are 8.8 values held as floats (level in
// the high byte); screen positions are floats in 1/256 pixel.
//
// Matrices are 16 floats, row-major (element = row * 4 + column), applied to
// column vectors: p' = M * p. The translation lies in elements 3, 7 and 11;
// row 3 is 0 0 0 1 in every matrix the engine builds. The rows of a camera
// matrix are the camera's axes in world coordinates.
//
// Floating point: every operation between two floats is rounded to float
// (x86-64 SSE, FLT_EVAL_METHOD 0). A constant written with double digits or a
// double library result (sin, cos, sqrt of a double) makes that one operation
// double, as C does; results are rounded to float where they are stored. The
// whole tree builds with -ffp-contract=off and never with fast-math, so gcc,
// clang, the release and the sanitizer builds give the same bytes.
//
// Two values of the animation are the exceptions, carried in double and
// rounded to float once: the frame a percentage stands for,
// float(first + double(percent) * (double(last) - first) * 0.01), and a key
// fraction, float((double(t) - frame1) / (double(frame2) - frame1)). In
// float the percentage's frame would round twice, and frames 2^24 apart or
// more would lose their last digits before the division. The Hermite
// coefficients are summed left to right as written, each step rounded to
// float: P = ((2b - 2c) + m1) + m2, Q = ((3c - 3b) - 2 m1) - m2, then
// ((P u + Q) u + m1) u + b; the tangents m1 = w1 (b - a) + w2 (c - b) and
// m2 = w3 (c - b) + w4 (d - c). Another grouping gives other last bits.
//
// Ownership: scenes are the caller's; objects, nodes, mesh arrays, key arrays,
// z-buffers and textures are the engine's, shared arrays and textures counted.
// Single-threaded: the engine state, the scratch matrices and the registry are
// global.
//
// Results: 0 = success, 1 = failure, or a pointer that is null on failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/frame.h"

constexpr int32_t R3D_TEXTURE_SIZE = 256;     // textures are 256 x 256 texels
constexpr int32_t R3D_MAX_FACES = 65536;      // per object
constexpr int32_t R3D_MAX_WIDTH = 640;        // output size limits
constexpr int32_t R3D_MAX_HEIGHT = 480;
constexpr float R3D_CULLED_DEPTH = 2147483648.0f;  // object depth when culled (2^31)

// Render flags of an object.
constexpr int32_t R3D_FLAT = 0x001;
constexpr int32_t R3D_GOURAUD = 0x002;
constexpr int32_t R3D_TEXTURE = 0x004;
constexpr int32_t R3D_ENVMAP = 0x008;
constexpr int32_t R3D_BUMP = 0x010;       // with environment and colour texture
constexpr int32_t R3D_BACKDROP = 0x020;
constexpr int32_t R3D_ZBUFFER = 0x040;    // added by the polygon stage
constexpr int32_t R3D_PERSPECTIVE = 0x080;
constexpr int32_t R3D_TWO_SIDED = 0x100;
constexpr int32_t R3D_BLEND = 0x200;

struct r3d_vec3 {
    float x, y, z;
};

struct r3d_matrix {
    float m[16];  // row-major, column vectors
};

// A texture is a pointer to texel (0, 0) of a 256 x 256 block, always a
// multiple of 1024. Texel (x, y) is at y * 256 + x; (depth + 7) / 8 bytes a
// texel. Depth 8 keeps its 768-byte RGB palette right after the 65536 indices.
using r3d_texture = uint8_t *;

// Lies immediately before the texels: its last byte is the byte before texel
// (0, 0). The picture loader and the demo write `name` directly, so this
// layout is an interface.
struct r3d_texture_header {
    void *block;       // what the allocator returned; freeing the texture frees it
    uint8_t *palette;  // depth 8: texels + 65536; else null
    int32_t depth;     // 8, 16 or 32
    int32_t width;     // 256
    int32_t height;    // 256
    char name[16];     // lookups compare the first 13 bytes
};

// One registry entry; the list is headed by r3d_engine::textures.
struct r3d_texture_entry {
    r3d_texture_entry *next;
    r3d_texture texture;
    int32_t count;  // references
};

// Keyframe records. Frames are the 3DS keyframer's integer frame numbers.
struct r3d_key_pos {  // position and camera target keys
    int32_t frame;
    float x, y, z;  // engine units
    float tension, continuity, bias;  // 0 when the file has none
};

struct r3d_key_scalar {  // camera roll keys
    int32_t frame;
    float value;  // angle units
    float tension, continuity, bias;  // read, not used
};

struct r3d_key_rot {  // object rotation keys
    int32_t frame;
    float x, y, z;  // angle vector: this key's rotation relative to the previous key
    float tension, continuity, bias;  // read, not used
    r3d_matrix matrix;  // accumulated rotation from the first key through this one
};

// Counters shared by an object and all its clones.
struct r3d_mesh_refs {
    int32_t clones;         // clones made from the first object (which is not counted)
    int32_t normal_shares;  // clones sharing the vertex normal array
    int32_t lists;          // list memberships of every object using these arrays
};

struct r3d_object {
    int32_t vertex_count;
    int32_t face_count;  // at most R3D_MAX_FACES
    int32_t flags;       // render flags
    int32_t *faces;      // 4 per face: a, b, c, and d or -1 for a triangle (shared with clones)
    float *vertices;     // 3 per vertex, engine units (shared with clones)
    float *mapping;      // 2 per vertex (u, v), or null (shared with clones)
    float *normals;      // 3 per vertex, or null (may be shared with clones)
    r3d_vec3 position;            // world position of a root object
    r3d_vec3 pending_translation;  // added to the local translation at the next frame
    r3d_vec3 pending_rotation;     // angles pre-multiplied into the local matrix at the next frame
    r3d_matrix local;  // placement relative to the parent (or the world)
    r3d_matrix view;   // object to camera space, rebuilt every frame
    r3d_matrix mesh;   // the mesh's own axes from a 3DS file: rows are axes, translation is -origin x 256
    char name[11];           // at most 10 characters
    char material_name[17];  // at most 16 characters
    r3d_texture texture;      // colour texture, or null
    r3d_texture back_texture;  // back side of two-sided faces; no engine operation sets it
    r3d_texture env_texture;  // environment texture, or null
    r3d_texture bump_texture;  // 8-bit, or null
    int32_t colour;  // pixel32
    r3d_mesh_refs *refs;
    float radius;  // bounding sphere about the mesh origin
    float depth;   // distance in front of the camera at the last frame, R3D_CULLED_DEPTH when culled
    float *view_vertices;    // 3 per vertex, camera space (per instance)
    float *screen_vertices;  // 2 per vertex, 1/256 pixel (per instance)
    float *view_normals;     // 3 per vertex, or null (per instance)
    r3d_vec3 pivot;         // rotation pivot from the keyframer (x 256)
    r3d_vec3 light_vector;  // light direction in object space, rebuilt every frame
};

struct r3d_node {
    r3d_object *object;
    r3d_node *next;
    r3d_node *parent;  // null for a root
    int32_t index;     // hierarchy index (-1 for a root)
    int32_t rotation_key_count;
    int32_t position_key_count;
    int32_t rotation_flags;  // track flags: bit 1 = repeat, 3 = loop
    int32_t position_flags;
    r3d_key_rot *rotation_keys;
    r3d_key_pos *position_keys;
};

struct r3d_object_list {
    r3d_node *first;
    int32_t count;
    // The last node, kept while no node has been removed since the list was
    // last empty: every parent met climbing from it is then still listed, and
    // r3d_scene_add_object finds a new node's parent on that climb instead of
    // walking the whole list (a scene of n objects loads in time linear in n).
    // Null: walk the list.
    r3d_node *last;
};

struct r3d_scene {
    r3d_object_list *objects;  // shared by every copy of the scene
    r3d_node *cursor;          // position of r3d_scene_next_object
    int32_t camera_mode;       // 0 target, 1 three angles, 2 direction and up
    r3d_vec3 camera_position;
    r3d_vec3 camera_target;
    r3d_vec3 camera_up;
    r3d_vec3 camera_direction;
    r3d_vec3 camera_angles;  // mode 1's angles; z is also the roll of mode 0
    r3d_vec3 eye_offset;     // the camera translation is set to its negation every frame
    r3d_matrix camera;       // rebuilt every frame
    int32_t width;
    int32_t height;
    int32_t depth;   // output bits per pixel
    int32_t aspect;  // vertical projection scale, 256 = 1.0
    void *output;
    float *zbuffer;  // width x height values of 256/depth, 0 = empty; or null
    char camera_name[12];  // keys the camera tracks
    int32_t first_frame;
    int32_t last_frame;
    int32_t position_key_count;
    int32_t roll_key_count;
    int32_t target_key_count;
    int32_t position_flags;
    int32_t roll_flags;
    int32_t target_flags;
    r3d_key_scalar *roll_keys;
    r3d_key_pos *position_keys;
    r3d_key_pos *target_keys;
};

// The one engine-wide state.
struct r3d_engine {
    int32_t views;  // scenes initialised and not yet freed
    r3d_vec3 light;  // light position, engine units
    float ambient;   // lowest shade, 8.8
    float maximum;   // highest shade, 8.8
    float range;     // shade added for a surface facing the light squarely, 8.8
    r3d_texture_entry *textures;  // the registry
    int32_t width, height;  // size of the current frame
    int32_t aspect;
    int32_t mirror;  // 1: the world is mirrored along z
    int32_t face_count;  // faces collected for the current frame
    void *output;
    r3d_texture slot[3];  // textures of the polygon being drawn (slots 1-3)
    float *zbuffer;
    int32_t clip_width, clip_height;  // always set with width and height
    int32_t depth;  // bits per output pixel of the current frame
};

extern r3d_engine r3d_state;

// Every engine and loader allocation goes through these two, so that the
// tests can make any one allocation fail (r3d_alloc_hook returns false to
// fail it). The hook is null in the program.
void *r3d_alloc(size_t bytes);    // uninitialised, like malloc
void *r3d_calloc(size_t count, size_t bytes);  // zeroed
void r3d_release(void *p);
extern bool (*r3d_alloc_hook)(size_t bytes);
extern void (*r3d_release_hook)(void *p);  // sees every release of a non-null block; null in the program

// Math.
void r3d_mat_identity(r3d_matrix *m);
void r3d_mat_euler(r3d_matrix *m, float a, float b, float c);
void r3d_mat_mul(const r3d_matrix *a, const r3d_matrix *b, r3d_matrix *out);
void r3d_transform_points(int32_t n, const r3d_matrix *m, const float *in, float *out);
void r3d_rotate_inverse(const r3d_matrix *m, const r3d_vec3 *in, r3d_vec3 *out);
float r3d_dot(const r3d_vec3 *a, const r3d_vec3 *b);
void r3d_cross(const r3d_vec3 *a, const r3d_vec3 *b, r3d_vec3 *out);
void r3d_normalize(r3d_vec3 *v);
void r3d_mat_axis_angle(r3d_vec3 *axis, float radians, r3d_matrix *out);
void r3d_mat_look(r3d_matrix *m, const r3d_vec3 *direction, float roll);
void r3d_mat_basis(r3d_matrix *m, r3d_vec3 *direction, r3d_vec3 *up);
void r3d_rotate_points(int32_t n, const float *in, float *out, float a, float b, float c);
void r3d_translate_points(int32_t n, float *points, const r3d_vec3 *offset);

// Engine, scenes and objects.
int32_t r3d_engine_start();
void r3d_engine_stop();
int32_t r3d_scene_init(r3d_scene *s);
int32_t r3d_scene_copy(r3d_scene *dst, const r3d_scene *src);
int32_t r3d_scene_free(r3d_scene *s);
int32_t r3d_scene_release(r3d_scene *s);
int32_t r3d_scene_set_size(r3d_scene *s, int32_t width, int32_t height, int32_t depth);
int32_t r3d_scene_set_aspect(r3d_scene *s, int32_t aspect);
int32_t r3d_scene_set_output(r3d_scene *s, void *buffer);
int32_t r3d_scene_zbuffer(r3d_scene *s, int32_t on);
int32_t r3d_scene_add_object(r3d_scene *s, r3d_object *o, int32_t index);
void r3d_scene_remove_object(r3d_scene *s, r3d_object *o);
void r3d_scene_clear(r3d_scene *s);
void r3d_scene_rewind(r3d_scene *s);
r3d_object *r3d_scene_next_object(r3d_scene *s);
r3d_object *r3d_object_new(int32_t vertex_count, int32_t face_count, int32_t with_mapping);
void r3d_object_finish(r3d_object *o);
r3d_object *r3d_object_clone(r3d_scene *s, r3d_object *src);
void r3d_object_free(r3d_object *o);
void r3d_object_recenter(r3d_object *o);
void r3d_set_light(float x, float y, float z);
void r3d_set_light_levels(int32_t ambient, int32_t range);
void r3d_set_mirror(int32_t flag);
// Vertex normals, the mean of up to 15 face normals of length 30976 around
// each vertex; 1 if memory ran out. r3d_object_finish calls it.
int32_t r3d_object_normals(r3d_object *o);

// Texture registry.
r3d_texture r3d_texture_alloc(int32_t depth);
void r3d_texture_free(r3d_texture t);
r3d_texture_header *r3d_texture_head(r3d_texture t);  // the header before the texels
int32_t r3d_texture_ref(r3d_texture t);
int32_t r3d_texture_unref(r3d_texture t);
r3d_texture r3d_texture_find(const char *name, int32_t depth);
r3d_texture r3d_texture_get(const char *name, int32_t depth);
r3d_texture r3d_load_texture_mem(const void *data, uint32_t length, int32_t depth);
r3d_texture r3d_object_make_bump(r3d_object *o);
void r3d_object_drop_bump(r3d_object *o);

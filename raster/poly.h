// poly.h -- the polygon stage: the face list and its depth ordering, polygon
// set-up with near-plane clipping, filler selection, and the state the edge
// walkers and span fillers share.
//
// Per frame: the frame pipeline (engine/pipeline.h) empties the face list,
// appends every face that may be visible with its depth key, and calls
// poly_render_faces, which clears the z-buffer, radix-sorts the list and draws
// it from the largest key to the smallest. Every face becomes a polygon of at
// most five poly_vertex records (clockwise on screen for a front face); each
// edge goes through the current edge walker into the edge tables, then the
// current span filler fills the rows between them.
//
// Single-threaded: the face list, the sort buffer, the filler cache and the
// rasterizer state are engine-wide.
#pragma once

#include <cstdint>

#include "engine/r3d.h"

// The near plane: a vertex is in front of it when its camera z <= -POLY_NEAR_Z.
constexpr int32_t POLY_NEAR_Z = 13520;
constexpr float POLY_UNSET = 2147483648.0f;  // a crossing field not yet interpolated
constexpr int32_t POLY_MAX_CORNERS = 5;      // a quad with one corner cut becomes five

// One polygon corner. The field numbers (0..7) name the fields in the
// attribute masks and lists below; the layout is shared with the edge walkers.
struct poly_vertex {
    float x, y;          // 0, 1: screen position, 1/256 pixel
    float u, v;          // 2, 3: texture, 8.8 texels
    float env_u, env_v;  // 4, 5: environment map, 8.8 texels (32768 +- normal)
    float shade;         // 6: light level, 8.8 (level in the high byte)
    float depth;         // 7: minus camera z, positive in front of the camera
};

// The face list, filled by the frame pipeline: per face its key, the offset of
// its four entries in the object's faces array (bitwise complement for a face
// seen from behind) and its object. r3d_state.face_count entries are valid.
constexpr int32_t POLY_MAX_FACES = 65536;
extern int32_t poly_face_key[POLY_MAX_FACES];
extern int32_t poly_face_ref[POLY_MAX_FACES];
extern r3d_object *poly_face_object[POLY_MAX_FACES];

// Depth ordering: a stable least-significant-byte radix sort.
struct poly_sort_pair {
    int32_t key;
    uint32_t face;  // index in the face list
};
// Sorts count keys with 1..4 byte passes through buffer (2 x count pairs);
// returns the half holding the result in ascending key order (bytes taken as
// unsigned), or null for another number of passes.
poly_sort_pair *poly_radix_sort(uint32_t count, const int32_t *keys, poly_sort_pair *buffer,
                                int32_t passes);
// One stable counting pass on byte 0..3 of the keys; returns dst.
poly_sort_pair *poly_radix_pass(int32_t count, uint32_t byte, const poly_sort_pair *src,
                                poly_sort_pair *dst);
// Sorts the face list on the low 24 bits of its keys (three passes).
void poly_sort_faces();
extern const poly_sort_pair *poly_sorted_faces;  // the last sort's result

// What the emitter keeps while one face is written corner by corner. The
// hidden run of corners (behind the near plane) collapses into two records,
// the exit record at cut_slot and the entry record after it.
struct poly_clip_state {
    int32_t before_cut;    // vertex: last corner in front before the cut
    int32_t first_hidden;  // vertex: first hidden corner
    int32_t last_hidden;   // vertex: last hidden corner, -1 until a second is seen
    int32_t after_cut;     // vertex: first corner in front after the cut
    int32_t written;       // records written so far
    int32_t cut_slot;      // slot of the exit record, -1 while unset
    int32_t prev_front;    // the previous corner was in front
};

// Key bits that only select the filler, never corner attributes: flat,
// z-buffer, perspective, two-sided and blend. The rest of the flags is the mode.
constexpr int32_t POLY_MODE_MASK = 0x3C1;
// Fields (bit n = field n) the edge walker carries for key bits 0x001..0x100.
extern const int32_t poly_attr_mask[9];

int32_t poly_select_filler(int32_t key);  // 0 supported, 1 not (the face is skipped)
int32_t poly_set_texture(r3d_texture t, int32_t slot);  // slots 1..3; returns slot
int32_t poly_emit_vertex(const r3d_object *o, int32_t mode, poly_vertex *polygon, int32_t vertex,
                         int32_t corner, int32_t position, int32_t face_ref, poly_clip_state *clip);
void poly_clip_near(const r3d_object *o, poly_vertex *polygon, int32_t cut, int32_t count,
                    poly_clip_state *clip);
void poly_draw_polygon(int32_t count, const poly_vertex *polygon, uint32_t colour);
// The near plane's projection factors (1/256 pixel per camera unit) for the
// engine's current size and aspect; poly_draw_faces sets them once per frame.
void poly_near_scale();
void poly_clear_depth();
void poly_draw_faces();
int32_t poly_render_faces();  // clear depth, sort, draw; 0

// Rasterizer state shared by polygon set-up, the edge walkers and the fillers.
struct rast_box {
    int32_t top, bottom;  // pixel rows, bottom exclusive
    int32_t left, right;  // pixel columns, right exclusive
    int32_t middle;       // (top + bottom) >> 1
};
using rast_edge_fn = void (*)(const poly_vertex *first, const poly_vertex *second);
using rast_fill_fn = void (*)();

extern rast_box rast_span_box;
extern uint32_t rast_flat_colour;  // pixel32, or palette index at 8 bits
extern int32_t rast_attr_list[8];  // poly_vertex field numbers, ascending
extern int32_t rast_attr_count;
extern int32_t rast_key;           // the current filler key
extern rast_edge_fn rast_edge_walker;
extern rast_fill_fn rast_span_filler;

// A colour at a light level (0..255): at 8 bits the palette index plus the
// level, at 32 bits each of the three low bytes scaled through rast_mul_table
// (the top byte kept).
uint32_t rast_shade_colour(uint32_t colour, int32_t level);

// Stand-in rasterizer until the edge walkers and span fillers land: every
// supported key draws its polygon in one colour (see raster/standin.cpp).
void rast_edge_standin(const poly_vertex *first, const poly_vertex *second);
void rast_fill_standin();

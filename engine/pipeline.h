// pipeline.h -- the frame pipeline: from an animated scene to the face list.
//
// r3d_scene_render builds the camera matrix and every object's view matrix
// through the hierarchy, culls whole objects by their bounding sphere,
// transforms and projects the vertices of the rest, collects their visible
// faces with integer depth keys into the face list (raster/poly.h), rebuilds
// their light vectors and hands the list to the polygon stage.
//
// Camera space looks along -z; a point is in front of the near plane when its
// camera z <= -POLY_NEAR_Z. Screen positions are 1/256 pixel, y downward; a
// vertex nearer than the near plane is put at the screen centre, where the
// polygon stage's clipping expects it.
#pragma once

#include <cstdint>

#include "engine/r3d.h"

// The bounding-sphere test widens the view cones by this many radii (a bit
// more than sqrt 2, as the sphere may sit diagonally).
constexpr float R3D_CULL_FACTOR = 1.421875f;

// Renders the scene into its output; the polygon stage's result (0), or 1 when
// the scene's aspect, size or output buffer is not usable (nothing is drawn).
int32_t r3d_scene_render(r3d_scene *s);
// Everything before the polygon stage: prepares the frame, projects, lights
// and fills the face list. 0, or 1 as r3d_scene_render (the list is then empty).
int32_t r3d_scene_collect(r3d_scene *s);
void r3d_camera_matrix(r3d_scene *s);
void r3d_object_view(const r3d_scene *s, r3d_node *node);
void r3d_object_project(r3d_object *o, int32_t width, int32_t height, float aspect);
int32_t r3d_emit_faces(r3d_object *o);  // the face count after appending
int32_t r3d_face_front(const r3d_object *o, int32_t offset);
void r3d_object_light(r3d_object *o);
// Shade level (8.8) between the ambient and maximum levels: at one corner
// (Gouraud, the vertex normal of faces entry `entry`) or for the face whose
// first entry is `entry` (flat).
float r3d_shade(const r3d_object *o, int32_t entry);
// Whether the face at offset lies in the object's faces array and its entries
// name the object's vertices (the fourth may be negative: a triangle). Faces
// failing it are neither collected nor drawn, whatever the scene file said.
bool r3d_face_valid(const r3d_object *o, int32_t offset);

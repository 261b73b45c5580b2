// scene_fixtures.h -- the 3D scene files the tests load, built with the
// scene writer: the loader tests, the animation tests, the scene tool's tests
// and the fuzzers' seeds use the same ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/scene3ds.h"

namespace scene_fixtures {

// A box of 8 vertices and 12 faces from (0, 0, 0) to (w, h, d), with a
// mapping coordinate per vertex.
inline forge_3ds_mesh box(const std::string &name, float w, float h, float d) {
    forge_3ds_mesh m;
    m.name = name;
    for (int32_t i = 0; i < 8; i++) {
        m.vertices.push_back(i & 1 ? w : 0);
        m.vertices.push_back(i & 2 ? h : 0);
        m.vertices.push_back(i & 4 ? d : 0);
        m.mapping.push_back(i & 1 ? 1.0f : 0.0f);
        m.mapping.push_back(i & 2 ? 1.0f : 0.0f);
    }
    m.faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return m;
}

// A flat grid of n x n vertices in the z = 0 plane, (n - 1)^2 x 2 faces.
inline forge_3ds_mesh grid(const std::string &name, int32_t n, float step) {
    forge_3ds_mesh m;
    m.name = name;
    for (int32_t y = 0; y < n; y++)
        for (int32_t x = 0; x < n; x++) {
            m.vertices.insert(m.vertices.end(), {float(x) * step, float(y) * step, 0.0f});
            m.mapping.insert(m.mapping.end(), {float(x) / float(n - 1), float(y) / float(n - 1)});
        }
    for (int32_t y = 0; y + 1 < n; y++)
        for (int32_t x = 0; x + 1 < n; x++) {
            const uint16_t a = uint16_t(y * n + x), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
            m.faces.insert(m.faces.end(), {a, b, d, a, d, c});
        }
    return m;
}

inline forge_3ds_key key(int32_t frame, float x, float y = 0, float z = 0, float w = 0) {
    forge_3ds_key k;
    k.frame = frame;
    k.value[0] = x;
    k.value[1] = y;
    k.value[2] = z;
    k.value[3] = w;
    return k;
}

inline forge_3ds_track track(uint16_t id, std::vector<forge_3ds_key> keys, uint16_t flags = 0) {
    forge_3ds_track t;
    t.id = id;
    t.flags = flags;
    t.keys = std::move(keys);
    return t;
}

inline forge_3ds_node node(uint16_t id, const std::string &name, int16_t parent,
                           std::vector<forge_3ds_track> tracks) {
    forge_3ds_node n;
    n.id = id;
    n.name = name;
    n.parent = parent;
    n.tracks = std::move(tracks);
    return n;
}

// The whole scene: every feature of the reader once.
//   editor:    Box (8 vertices, 12 faces, mapping before the face list, two
//              material groups, mesh matrix with origin 1 2 3), Lid (grid of
//              3 x 3, face list after the mapping, a 16-character material),
//              Spare (no node: not loaded), cameras Eye and Far.
//   keyframer: segment 0..100; nodes Box (root, pivot 1 1 1), a dummy
//              "Handle" (child of node 0), Lid (child of node 1, pivot), the
//              camera and target nodes of Eye, and Box again (root).
inline forge_3ds_scene full_scene() {
    forge_3ds_scene s;
    forge_3ds_mesh b = box("Box", 2, 4, 6);
    b.groups = {{"Red", {0, 1, 2, 3, 4, 5}}, {"Blue", {6, 7, 8, 9, 10, 11}}};
    b.has_matrix = true;
    const float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    std::copy(matrix, matrix + 12, b.matrix);
    forge_3ds_mesh lid = grid("Lid", 3, 1);
    lid.faces_last = true;
    lid.groups = {{"SixteenCharsLong", {0, 1, 2, 3, 4, 5, 6, 7}}};
    s.meshes = {b, lid, box("Spare", 1, 1, 1)};
    forge_3ds_camera eye;
    eye.name = "Eye";
    eye.position[0] = 10, eye.position[1] = -20, eye.position[2] = 30;
    eye.target[0] = 1, eye.target[1] = 2, eye.target[2] = 3;
    eye.bank = 90;
    forge_3ds_camera far = eye;
    far.name = "Far";
    far.position[0] = 100;
    far.bank = -45;
    s.cameras = {eye, far};
    s.first_frame = 0;
    s.last_frame = 100;
    const uint16_t pos = FORGE_3DS_POSITION_TRACK, rot = FORGE_3DS_ROTATION_TRACK;
    forge_3ds_node box_node = node(FORGE_3DS_OBJECT_NODE, "Box", -1,
                                   {track(pos, {key(0, 0, 0, 0), key(50, 10, 0, 0), key(100, 10, 10, 0)}),
                                    track(rot, {key(0, 0, 0, 0, 1), key(100, 1.5707964f, 0, 0, 1)})});
    box_node.has_pivot = true;
    box_node.pivot[0] = box_node.pivot[1] = box_node.pivot[2] = 1;
    forge_3ds_node dummy = node(FORGE_3DS_OBJECT_NODE, "$$$DUMMY", 0,
                                {track(pos, {key(0, 5, 6, 7)}), track(rot, {key(0, 0, 0, 0, 1)})});
    dummy.instance = "Handle";
    forge_3ds_node lid_node = node(FORGE_3DS_OBJECT_NODE, "Lid", 1,
                                   {track(pos, {key(0, 1, 1, 1), key(20, 2, 2, 2)}, 2),
                                    track(rot, {key(0, 0, 0, 0, 1), key(10, 0.5f, 1, 0, 0), key(20, 0.5f, 1, 0, 0)}, 3)});
    lid_node.has_pivot = true;
    lid_node.pivot[0] = 0.5f;
    forge_3ds_node eye_node = node(FORGE_3DS_CAMERA_NODE, "Eye", -1,
                                   {track(pos, {key(0, 10, -20, 30), key(50, 0, -20, 30), key(100, -10, -20, 30)}),
                                    track(FORGE_3DS_ROLL_TRACK, {key(0, 0), key(100, 90)})});
    forge_3ds_node target_node = node(FORGE_3DS_TARGET_NODE, "Eye", -1,
                                      {track(pos, {key(0, 1, 2, 3), key(100, 1, 2, 4)})});
    forge_3ds_node again = node(FORGE_3DS_OBJECT_NODE, "Box", -1,
                                {track(pos, {key(0, 0, 0, 0)}), track(rot, {key(0, 0, 0, 0, 1)})});
    s.nodes = {box_node, dummy, lid_node, eye_node, target_node, again};
    return s;
}

// For a check with another 3DS reader: flat meshes whose vertices are all
// used and lie on no crease, so that a reader that splits vertices by face
// and joins identical ones again counts what the file holds.
inline forge_3ds_scene flat_scene() {
    forge_3ds_scene s;
    forge_3ds_mesh floor = grid("Floor", 4, 2);
    floor.groups = {{"Stone", {0, 1, 2, 3}}};
    forge_3ds_mesh wall = grid("Wall", 2, 5);
    wall.faces_last = true;
    wall.mapping.clear();
    forge_3ds_mesh sign = grid("Sign", 3, 1);
    sign.has_matrix = true;
    const float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 0, 0};
    std::copy(matrix, matrix + 12, sign.matrix);
    s.meshes = {floor, wall, sign};
    const uint16_t pos = FORGE_3DS_POSITION_TRACK, rot = FORGE_3DS_ROTATION_TRACK;
    s.nodes = {node(FORGE_3DS_OBJECT_NODE, "Floor", -1, {track(pos, {key(0, 0)}), track(rot, {key(0, 0, 0, 0, 1)})}),
               node(FORGE_3DS_OBJECT_NODE, "Wall", 0, {track(pos, {key(0, 0), key(100, 5)}), track(rot, {key(0, 0, 0, 0, 1)})}),
               node(FORGE_3DS_OBJECT_NODE, "Sign", 1, {track(pos, {key(0, 4)}), track(rot, {key(0, 0, 0, 0, 1)})})};
    return s;
}

// The name of object i of many_objects: "M" and the number, at most 10
// characters up to 999,999,999 objects.
inline std::string many_name(int32_t i) { return "M" + std::to_string(i); }

// A scene of n boxes, each with its keyframer node (position and rotation
// tracks of two keys), the camera "Eye" with its camera and target nodes
// after them, and a hierarchy: every fourth node a root, each other node a
// child of the node before it (past node 32,767, which a 16-bit parent field
// cannot name, all roots). For the loader's cost per object.
inline forge_3ds_scene many_objects(int32_t n) {
    forge_3ds_scene s;
    s.meshes.reserve(size_t(n));
    s.nodes.reserve(size_t(n) + 2);
    const uint16_t pos = FORGE_3DS_POSITION_TRACK, rot = FORGE_3DS_ROTATION_TRACK;
    for (int32_t i = 0; i < n; i++) {
        const float x = float(i % 100) * 3, y = float(i / 100) * 3;
        forge_3ds_mesh m = box(many_name(i), 1, 1, 1);
        m.groups = {{i % 2 ? "Odd" : "Even", {0, 1, 2}}};
        s.meshes.push_back(std::move(m));
        s.nodes.push_back(node(FORGE_3DS_OBJECT_NODE, many_name(i), int16_t(i % 4 && i <= 32767 ? i - 1 : -1),
                               {track(pos, {key(0, x, y, 0), key(100, x, y, 5)}),
                                track(rot, {key(0, 0, 0, 0, 1), key(100, 1.5707964f, 0, 0, 1)})}));
    }
    forge_3ds_camera eye;
    eye.name = "Eye";
    eye.position[2] = 50;
    s.cameras = {eye};
    s.nodes.push_back(node(FORGE_3DS_CAMERA_NODE, "Eye", -1,
                           {track(pos, {key(0, 0, 0, 50), key(100, 10, 0, 50)}),
                            track(FORGE_3DS_ROLL_TRACK, {key(0, 0)})}));
    s.nodes.push_back(node(FORGE_3DS_TARGET_NODE, "Eye", -1, {track(pos, {key(0, 0, 0, 0)})}));
    return s;
}

// A raw mesh: a square of two triangles, with or without mapping.
inline forge_raw_mesh raw_square(bool mapping) {
    forge_raw_mesh m;
    m.vertices = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    m.faces = {0, 1, 2, 0, 2, 3};
    if (mapping) m.mapping = {0, 0, 255, 0, 255, 255, 0, 255};
    return m;
}

// An object file of two objects: a triangle and a quadrilateral with mapping
// coordinates, normals and both extra sections.
inline std::vector<forge_object_entry> object_entries() {
    forge_object_entry tri;
    tri.name = "Tri";
    tri.vertices = {0, 0, 0, 4, 0, 0, 0, 4, 0};
    tri.faces = {0, 1, 2, 2};
    forge_object_entry quad;
    quad.name = "QuadTen_AB";
    quad.flags = 1 | 2 | 4 | 8 | 16;
    quad.vertices = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
    quad.u = {0, 1, 1, 0};
    quad.v = {0, 0, 1, 1};
    quad.divisor = 63;
    quad.normals = {0, 0, 63, 0, 0, 63, 0, 0, 63, 0, 0, 63};
    quad.faces = {0, 1, 2, 3};
    return {tri, quad};
}

}  // namespace scene_fixtures

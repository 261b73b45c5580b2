// scene3ds.h -- a writer of 3DS scene files and of the engine's raw mesh and
// object files: a scene description in, the exact file bytes out. The tests
// build every 3D fixture with it, the fuzzer its seeds, and the asset
// generator the demo's scenes.
//
// 3DS layout: chunks of a 16-bit ID, a 32-bit length that counts the 6-byte
// header, the body and every sub-chunk, then the body; little-endian; names
// are zero-terminated. What forge_3ds_write emits:
//
//   4D4D main
//     3D3D editor
//       4000 named object (name)            one per mesh and per camera
//         4100 triangle mesh
//           4110 vertex list (count, x y z floats)
//           4140 mapping coordinates (count, u v floats)      when present
//           4120 face list (count, a b c flags)              before or after 4140
//             4130 material group (name, count, face numbers) one per group
//           4160 mesh matrix (X, Y, Z axes, origin)          when present
//         4700 camera (position, target, bank degrees, lens)
//     B000 keyframer                                          when present
//       B00A header (revision, file name, last frame)
//       B008 segment (first, last frame)
//       B002/B003/B004 node, in the order given
//         B010 node header (name, flags 1 and 2, parent)
//         B011 instance name                                  when given
//         B013 pivot                                          when given
//         B020/B021/B024 tracks (flags, 8 unused bytes, key count, 2 unused
//           bytes, keys: frame, key flags, one float per flag bit 0-4 -
//           tension, continuity, bias, ease to, ease from - then the value)
//
// Keys hold values in file units: positions in 3DS units, roll in degrees,
// rotations as an angle in radians and an axis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Chunk IDs the writer uses.
constexpr uint16_t FORGE_3DS_MAIN = 0x4D4D;
constexpr uint16_t FORGE_3DS_VERSION = 0x0002;
constexpr uint16_t FORGE_3DS_EDITOR = 0x3D3D;
constexpr uint16_t FORGE_3DS_OBJECT = 0x4000;
constexpr uint16_t FORGE_3DS_MESH = 0x4100;
constexpr uint16_t FORGE_3DS_VERTICES = 0x4110;
constexpr uint16_t FORGE_3DS_FACES = 0x4120;
constexpr uint16_t FORGE_3DS_MATERIAL_GROUP = 0x4130;
constexpr uint16_t FORGE_3DS_MAPPING = 0x4140;
constexpr uint16_t FORGE_3DS_MESH_MATRIX = 0x4160;
constexpr uint16_t FORGE_3DS_CAMERA = 0x4700;
constexpr uint16_t FORGE_3DS_KEYFRAMER = 0xB000;
constexpr uint16_t FORGE_3DS_KF_HEADER = 0xB00A;
constexpr uint16_t FORGE_3DS_SEGMENT = 0xB008;
constexpr uint16_t FORGE_3DS_OBJECT_NODE = 0xB002;
constexpr uint16_t FORGE_3DS_CAMERA_NODE = 0xB003;
constexpr uint16_t FORGE_3DS_TARGET_NODE = 0xB004;
constexpr uint16_t FORGE_3DS_NODE_HEADER = 0xB010;
constexpr uint16_t FORGE_3DS_INSTANCE = 0xB011;
constexpr uint16_t FORGE_3DS_PIVOT = 0xB013;
constexpr uint16_t FORGE_3DS_POSITION_TRACK = 0xB020;
constexpr uint16_t FORGE_3DS_ROTATION_TRACK = 0xB021;
constexpr uint16_t FORGE_3DS_ROLL_TRACK = 0xB024;

// Chunk by chunk, for files the scene description cannot express (damaged
// ones in the tests). begin opens a chunk, end closes the innermost one and
// writes its length.
struct forge_3ds_bytes {
    std::vector<uint8_t> data;
    std::vector<size_t> open;  // header offsets of the open chunks
};
void forge_3ds_begin(forge_3ds_bytes &b, uint16_t id);
void forge_3ds_end(forge_3ds_bytes &b);
void forge_3ds_u16(forge_3ds_bytes &b, uint16_t v);
void forge_3ds_u32(forge_3ds_bytes &b, uint32_t v);
void forge_3ds_float(forge_3ds_bytes &b, float v);
void forge_3ds_name(forge_3ds_bytes &b, const std::string &name);  // with its zero

struct forge_3ds_group {
    std::string material;
    std::vector<uint16_t> faces;  // face numbers
};

struct forge_3ds_mesh {
    std::string name;
    std::vector<float> vertices;   // x, y, z per vertex, 3DS units
    std::vector<uint16_t> faces;   // a, b, c per face
    std::vector<float> mapping;    // u, v per vertex, or empty
    std::vector<forge_3ds_group> groups;
    bool has_matrix = false;
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // X, Y, Z axes, origin
    bool faces_last = false;  // the face list after the mapping coordinates, as many programs write it
    // For damaged files: counts to write in place of the real ones (-1: the
    // real ones), and lists left out.
    int32_t written_vertex_count = -1, written_face_count = -1, written_mapping_count = -1;
    bool vertex_list = true, face_list = true;
};

struct forge_3ds_camera {
    std::string name;
    float position[3] = {0, 0, 0};
    float target[3] = {0, 0, -1};
    float bank = 0;  // degrees
    float lens = 50;
};

// Key flag bits: which of the optional values follow the frame.
constexpr uint16_t FORGE_3DS_TENSION = 1;
constexpr uint16_t FORGE_3DS_CONTINUITY = 2;
constexpr uint16_t FORGE_3DS_BIAS = 4;
constexpr uint16_t FORGE_3DS_EASE_TO = 8;
constexpr uint16_t FORGE_3DS_EASE_FROM = 16;

struct forge_3ds_key {
    int32_t frame = 0;
    uint16_t flags = 0;  // FORGE_3DS_TENSION ...
    float tension = 0, continuity = 0, bias = 0, ease_to = 0, ease_from = 0;
    float value[4] = {0, 0, 0, 0};  // position x y z; roll degrees; rotation angle, axis x y z
};

struct forge_3ds_track {
    uint16_t id = FORGE_3DS_POSITION_TRACK;
    uint16_t flags = 0;  // 2 = repeat, 3 = loop
    std::vector<forge_3ds_key> keys;
    int32_t written_count = -1;  // the key count to write when not the keys' number (damaged files)
};

struct forge_3ds_node {
    uint16_t id = FORGE_3DS_OBJECT_NODE;
    std::string name;      // "$$$DUMMY" for a dummy
    std::string instance;  // instance name, or empty for none
    int16_t parent = -1;
    bool has_pivot = false;
    float pivot[3] = {0, 0, 0};
    std::vector<forge_3ds_track> tracks;
};

struct forge_3ds_scene {
    std::vector<forge_3ds_mesh> meshes;
    std::vector<forge_3ds_camera> cameras;  // written after the meshes
    bool keyframer = true;
    int32_t first_frame = 0, last_frame = 100;
    std::vector<forge_3ds_node> nodes;
};

std::vector<uint8_t> forge_3ds_write(const forge_3ds_scene &scene);

// The engine's raw mesh: counts, 16-bit coordinates, 16-bit face indices,
// then optional 8-bit mapping coordinates (u, v per vertex).
struct forge_raw_mesh {
    std::vector<int16_t> vertices;  // x, y, z per vertex
    std::vector<int16_t> faces;     // a, b, c per face
    std::vector<uint8_t> mapping;   // u, v per vertex, or empty
};
std::vector<uint8_t> forge_raw_mesh_write(const forge_raw_mesh &mesh);

// The engine's object file: a count, then per object its sequence number,
// a 10-byte name, flags, counts, 32-bit coordinates, optional 16-bit mapping
// coordinates and normals, optional unread sections, and four 16-bit indices
// per face (d = c for a triangle).
struct forge_object_entry {
    std::string name;     // up to 10 characters
    uint16_t flags = 1;   // bit 0 or 3 required; 2 mapping, 4 normals, 8 and 16 extra sections
    uint16_t sequence = 0xFFFF;  // 0xFFFF: the object's position in the file
    std::vector<int32_t> vertices;   // x, y, z per vertex
    std::vector<int16_t> u, v;       // per vertex, with flag 2
    uint16_t divisor = 126;          // with flag 4
    std::vector<int16_t> normals;    // x, y, z per vertex, with flag 4
    std::vector<uint16_t> faces;     // a, b, c, d per face
};
std::vector<uint8_t> forge_object_file_write(const std::vector<forge_object_entry> &objects);

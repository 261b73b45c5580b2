// scene3ds.cpp -- the 3DS, raw mesh and object file writers.
#include "assets/scene3ds.h"

#include <cstring>

namespace {

void put8(std::vector<uint8_t> &out, uint8_t v) { out.push_back(v); }

// Little-endian: 0x1234 is written as 34 12.
void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int32_t i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// After frame and flags, writes one float for each of the low five flag bits that is set, in the
// array's order, then values floats; flags 0x9 writes tension and ease_to.
void write_key(forge_3ds_bytes &b, const forge_3ds_key &k, int32_t values) {
    forge_3ds_u32(b, uint32_t(k.frame));
    forge_3ds_u16(b, k.flags);
    const float optional[5] = {k.tension, k.continuity, k.bias, k.ease_to, k.ease_from};
    for (int32_t bit = 0; bit < 5; bit++)
        if (k.flags & (1 << bit)) forge_3ds_float(b, optional[bit]);
    for (int32_t i = 0; i < values; i++) forge_3ds_float(b, k.value[i]);
}

int32_t track_values(uint16_t id) {
    switch (id) {
    // Rotation keys carry 4 floats, roll keys 1, and every other track 3.
    case FORGE_3DS_ROTATION_TRACK: return 4;
    case FORGE_3DS_ROLL_TRACK: return 1;
    default: return 3;
    }
}

void write_track(forge_3ds_bytes &b, const forge_3ds_track &t) {
    forge_3ds_begin(b, t.id);
    forge_3ds_u16(b, t.flags);
    for (int32_t i = 0; i < 8; i++) b.data.push_back(0);
    // A written_count of zero or more replaces the real count in the header, but every key in
    // t.keys is still written. The two u16 halves, low first, give the same bytes as one u32.
    uint32_t count = t.written_count >= 0 ? uint32_t(t.written_count) : uint32_t(t.keys.size());
    forge_3ds_u16(b, uint16_t(count));
    forge_3ds_u16(b, uint16_t(count >> 16));
    for (const forge_3ds_key &k : t.keys) write_key(b, k, track_values(t.id));
    forge_3ds_end(b);
}

void write_mesh(forge_3ds_bytes &b, const forge_3ds_mesh &m) {
    forge_3ds_begin(b, FORGE_3DS_OBJECT);
    forge_3ds_name(b, m.name);
    forge_3ds_begin(b, FORGE_3DS_MESH);
    // The count lambda narrows either source to 16 bits.
    auto count = [](int32_t written, size_t real) { return uint16_t(written >= 0 ? uint32_t(written) : real); };
    if (m.vertex_list) {
        forge_3ds_begin(b, FORGE_3DS_VERTICES);
        forge_3ds_u16(b, count(m.written_vertex_count, m.vertices.size() / 3));
        for (float v : m.vertices) forge_3ds_float(b, v);
        forge_3ds_end(b);
    }
    auto faces = [&] {
        if (!m.face_list) return;
        forge_3ds_begin(b, FORGE_3DS_FACES);
        forge_3ds_u16(b, count(m.written_face_count, m.faces.size() / 3));
        // Only whole triples are written; each face is followed by fixed edge flags.
        for (size_t f = 0; f + 2 < m.faces.size(); f += 3) {
            forge_3ds_u16(b, m.faces[f]);
            forge_3ds_u16(b, m.faces[f + 1]);
            forge_3ds_u16(b, m.faces[f + 2]);
            forge_3ds_u16(b, 7);  // edge visibility flags
        }
        // Material groups are nested inside the faces chunk, so each is closed before the faces
        // chunk itself ends.
        for (const forge_3ds_group &g : m.groups) {
            forge_3ds_begin(b, FORGE_3DS_MATERIAL_GROUP);
            forge_3ds_name(b, g.material);
            forge_3ds_u16(b, uint16_t(g.faces.size()));
            for (uint16_t f : g.faces) forge_3ds_u16(b, f);
            forge_3ds_end(b);
        }
        forge_3ds_end(b);
    };
    // faces_last moves the face chunk after the mapping chunk; otherwise it follows the vertices.
    if (!m.faces_last) faces();
    if (!m.mapping.empty()) {
        forge_3ds_begin(b, FORGE_3DS_MAPPING);
        forge_3ds_u16(b, count(m.written_mapping_count, m.mapping.size() / 2));
        for (float v : m.mapping) forge_3ds_float(b, v);
        forge_3ds_end(b);
    }
    if (m.faces_last) faces();
    if (m.has_matrix) {
        forge_3ds_begin(b, FORGE_3DS_MESH_MATRIX);
        for (float v : m.matrix) forge_3ds_float(b, v);
        forge_3ds_end(b);
    }
    // Closes the mesh chunk, then the object chunk, in the reverse order of opening.
    forge_3ds_end(b);
    forge_3ds_end(b);
}

void write_camera(forge_3ds_bytes &b, const forge_3ds_camera &c) {
    forge_3ds_begin(b, FORGE_3DS_OBJECT);
    forge_3ds_name(b, c.name);
    forge_3ds_begin(b, FORGE_3DS_CAMERA);
    for (float v : c.position) forge_3ds_float(b, v);
    for (float v : c.target) forge_3ds_float(b, v);
    forge_3ds_float(b, c.bank);
    forge_3ds_float(b, c.lens);
    forge_3ds_end(b);
    forge_3ds_end(b);
}

void write_node(forge_3ds_bytes &b, const forge_3ds_node &n) {
    forge_3ds_begin(b, n.id);
    forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
    forge_3ds_name(b, n.name);
    forge_3ds_u16(b, 0x4000);  // flags 1, 2: what modelling programs write for a plain node
    forge_3ds_u16(b, 0);
    // A parent of -1 wraps to 0xFFFF in 16 bits.
    forge_3ds_u16(b, uint16_t(n.parent));
    forge_3ds_end(b);
    if (!n.instance.empty()) {
        forge_3ds_begin(b, FORGE_3DS_INSTANCE);
        forge_3ds_name(b, n.instance);
        forge_3ds_end(b);
    }
    if (n.has_pivot) {
        forge_3ds_begin(b, FORGE_3DS_PIVOT);
        for (float v : n.pivot) forge_3ds_float(b, v);
        forge_3ds_end(b);
    }
    for (const forge_3ds_track &t : n.tracks) write_track(b, t);
    forge_3ds_end(b);
}

}  // namespace

// Pushes the chunk's start offset and writes its id with a zero length placeholder; each begin
// must be matched by one end, innermost first.
void forge_3ds_begin(forge_3ds_bytes &b, uint16_t id) {
    b.open.push_back(b.data.size());
    put16(b.data, id);
    put32(b.data, 0);
}

void forge_3ds_end(forge_3ds_bytes &b) {
    const size_t at = b.open.back();
    b.open.pop_back();
    // The length covers the 6-byte header plus everything written since, nested chunks included; a
    // chunk holding one u16 gets 8, patched in at offset +2.
    const uint32_t length = uint32_t(b.data.size() - at);
    for (int32_t i = 0; i < 4; i++) b.data[at + 2 + i] = uint8_t(length >> (8 * i));
}

void forge_3ds_u16(forge_3ds_bytes &b, uint16_t v) { put16(b.data, v); }
void forge_3ds_u32(forge_3ds_bytes &b, uint32_t v) { put32(b.data, v); }

void forge_3ds_float(forge_3ds_bytes &b, float v) {
    uint32_t bits;
    // memcpy copies the float's bit pattern into an integer, which is then stored little-endian.
    std::memcpy(&bits, &v, 4);
    put32(b.data, bits);
}

void forge_3ds_name(forge_3ds_bytes &b, const std::string &name) {
    for (char c : name) put8(b.data, uint8_t(c));
    // Names end with a NUL byte.
    put8(b.data, 0);
}

// Every chunk opened here is closed before returning, so the open stack is empty again.
std::vector<uint8_t> forge_3ds_write(const forge_3ds_scene &scene) {
    forge_3ds_bytes b;
    forge_3ds_begin(b, FORGE_3DS_MAIN);
    forge_3ds_begin(b, FORGE_3DS_VERSION);
    forge_3ds_u32(b, 3);
    forge_3ds_end(b);
    forge_3ds_begin(b, FORGE_3DS_EDITOR);
    for (const forge_3ds_mesh &m : scene.meshes) write_mesh(b, m);
    for (const forge_3ds_camera &c : scene.cameras) write_camera(b, c);
    forge_3ds_end(b);
    if (scene.keyframer) {
        forge_3ds_begin(b, FORGE_3DS_KEYFRAMER);
        forge_3ds_begin(b, FORGE_3DS_KF_HEADER);
        forge_3ds_u16(b, 5);  // revision
        forge_3ds_name(b, "velmora7");
        forge_3ds_u32(b, uint32_t(scene.last_frame));
        forge_3ds_end(b);
        forge_3ds_begin(b, FORGE_3DS_SEGMENT);
        forge_3ds_u32(b, uint32_t(scene.first_frame));
        forge_3ds_u32(b, uint32_t(scene.last_frame));
        forge_3ds_end(b);
        for (const forge_3ds_node &n : scene.nodes) write_node(b, n);
        forge_3ds_end(b);
    }
    forge_3ds_end(b);
    return b.data;
}

// Two 16-bit counts of vertex and face triples are followed by the raw data, with no chunk
// headers.
std::vector<uint8_t> forge_raw_mesh_write(const forge_raw_mesh &mesh) {
    std::vector<uint8_t> out;
    put16(out, uint16_t(mesh.vertices.size() / 3));
    put16(out, uint16_t(mesh.faces.size() / 3));
    for (int16_t v : mesh.vertices) put16(out, uint16_t(v));
    for (int16_t f : mesh.faces) put16(out, uint16_t(f));
    for (uint8_t m : mesh.mapping) put8(out, m);
    return out;
}

std::vector<uint8_t> forge_object_file_write(const std::vector<forge_object_entry> &objects) {
    std::vector<uint8_t> out;
    put16(out, uint16_t(objects.size()));
    for (size_t i = 0; i < objects.size(); i++) {
        const forge_object_entry &o = objects[i];
        const size_t vertex_count = o.vertices.size() / 3;
        // A sequence of 0xFFFF is replaced by the entry's index.
        put16(out, o.sequence == 0xFFFF ? uint16_t(i) : o.sequence);
        // The name field is always 10 bytes: longer names are cut, shorter ones padded with zeros,
        // with no terminator at exactly 10.
        for (size_t c = 0; c < 10; c++) put8(out, c < o.name.size() ? uint8_t(o.name[c]) : 0);
        put16(out, o.flags);
        put16(out, uint16_t(vertex_count));
        // Each face takes four u16 values, so the face count is size/4.
        put16(out, uint16_t(o.faces.size() / 4));
        for (int32_t v : o.vertices) put32(out, uint32_t(v));
        if (o.flags & 2) {
            for (int16_t u : o.u) put16(out, uint16_t(u));
            for (int16_t v : o.v) put16(out, uint16_t(v));
        }
        if (o.flags & 4) {
            put16(out, o.divisor);
            for (int16_t n : o.normals) put16(out, uint16_t(n));
        }
        // Flags 8 and 16 reserve zero-filled space, 1 and 6 bytes per vertex respectively.
        if (o.flags & 8) out.insert(out.end(), vertex_count, 0);
        if (o.flags & 16) out.insert(out.end(), vertex_count * 6, 0);
        for (uint16_t f : o.faces) put16(out, f);
    }
    return out;
}

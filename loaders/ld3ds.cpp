// ld3ds.cpp -- the 3DS scene reader, the raw mesh and the object file.
//
// Chunk positions are kept as absolute offsets: a chunk is its header offset,
// its body offset and its end. Every chunk a search meets must lie inside the
// chunk being searched (a length of at least 6 that does not pass the parent's
// end), and the main chunk inside the data, so no read of a checked body goes
// past the data and every walk moves forward. A chunk that breaks this makes
// the load fail, whatever was being searched for.
//
// Objects and tracks are found by name. A load reads the editor's named
// objects and the keyframer's nodes once, into an index sorted by name, and
// answers every object and node from it as a search from the start would;
// searching the file again for each one made a scene of n objects cost n^2.
#include "loaders/ld3ds.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "loaders/stream.h"

char ld3ds_status[LD3DS_STATUS_SIZE] = "";

namespace {

constexpr float LD3DS_COORD_SCALE = 256.0f;      // 3DS units to engine units
constexpr float LD3DS_MAPPING_SCALE = 65536.0f;  // mapping coordinates to 16.16 texels
constexpr float LD3DS_DEGREES = 2.8444445f;      // 1024 / 360
constexpr double LD3DS_RADIANS = 0.3183098861837907;  // 1 / pi; with 512, radians to angle units
constexpr int32_t LD3DS_NAME = 10;            // object, node and camera names
constexpr int32_t LD3DS_MATERIAL_NAME = 16;
constexpr int32_t LD3DS_TRACK_HEAD = 14;      // flags, 8 unused bytes, 32-bit key count
constexpr int32_t LD3DS_CAMERA_READ = 28;     // position, target, bank: 7 floats
constexpr char LD3DS_DUMMY[] = "$$$DUMMY";   // node name prefix of a dummy
constexpr int32_t LD3DS_DUMMY_LENGTH = 8;

struct chunk {
    int32_t start;  // header
    int32_t body;   // after the header
    int32_t end;    // past the last byte
};

// Search results.
constexpr int32_t FOUND = 1;
constexpr int32_t ABSENT = 0;
constexpr int32_t DAMAGED = -1;

// The last damaged chunk a walk met, for the status text: set by chunk_at.
struct damage_note {
    int32_t at;       // where its header starts
    bool cut;         // the data end inside its header
    uint16_t id;
    uint32_t length;  // as written: under 6, or past its parent's end
};
damage_note last_damage;

int32_t tell(void *h) { return stream_current->tell(h); }
void seek(void *h, int32_t position) { stream_current->seek(h, position, 0); }
void skip(void *h, int32_t bytes) { stream_current->seek(h, bytes, 1); }

uint32_t read_u32(void *h) {
    uint32_t v = 0;
    stream_current->read_items(&v, 4, 1, h);
    return v;
}

uint16_t read_u16(void *h) {
    uint16_t v = 0;
    stream_current->read_items(&v, 2, 1, h);
    return v;
}

int32_t read_s16(void *h) { return int16_t(read_u16(h)); }

float read_float(void *h) {
    uint32_t bits = read_u32(h);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A chunk header through the byte reader, which tells the end of the data.
bool read_chunk_header(void *h, uint16_t *id, uint32_t *length) {
    uint8_t b[LD3DS_HEADER];
    for (uint8_t &v : b) {
        int32_t c = stream_current->read_byte(h);
        if (c < 0) return false;
        v = uint8_t(c);
    }
    *id = uint16_t(b[0] | b[1] << 8);
    *length = uint32_t(b[2]) | uint32_t(b[3]) << 8 | uint32_t(b[4]) << 16 | uint32_t(b[5]) << 24;
    return true;
}

// The chunk at position, which must lie inside [position, end).
int32_t chunk_at(void *h, int32_t position, int32_t end, uint16_t *id, chunk *c) {
    seek(h, position);
    uint32_t length = 0;
    *id = 0;
    const bool whole = read_chunk_header(h, id, &length);
    if (!whole || length < uint32_t(LD3DS_HEADER) || length > uint32_t(end - position)) {
        last_damage = {position, !whole, *id, length};
        return DAMAGED;
    }
    *c = {position, position + LD3DS_HEADER, position + int32_t(length)};
    return FOUND;
}

// The first chunk with that ID among the chunks that fill [from, end); the
// stream is left after its header.
int32_t find(void *h, uint16_t id, int32_t from, int32_t end, chunk *c) {
    for (int32_t p = from; end - p >= LD3DS_HEADER;) {
        uint16_t got;
        if (chunk_at(h, p, end, &got, c) != FOUND) return DAMAGED;
        if (got == id) return FOUND;
        p = c->end;
    }
    return ABSENT;
}

// A name that ends at a zero, at a tab, line feed or carriage return (put
// back), at the end of the data or at end; at most maximum bytes are stored.
void read_name(void *h, char *buffer, int32_t maximum, int32_t end) {
    int32_t stored = 0;
    while (tell(h) < end) {
        int32_t c = stream_current->read_byte(h);
        if (c == '\t' || c == '\n' || c == '\r') {
            skip(h, -1);
            c = 0;
        }
        if (c < 0) c = 0;
        if (stored < maximum) buffer[stored++] = char(c);
        if (c == 0) return;
    }
    if (stored < maximum) buffer[stored] = 0;
}

bool is_dummy(const char *name) { return std::memcmp(name, LD3DS_DUMMY, LD3DS_DUMMY_LENGTH) == 0; }

// What a status text is about: "object Box", "camera Eye". A name's bytes
// that would not print show as '?'.
struct subject {
    char text[48];
};

subject plain(const char *text) {
    subject s;
    std::snprintf(s.text, sizeof s.text, "%s", text);
    return s;
}

subject about(const char *kind, const char *name) {
    subject s;
    int32_t n = std::snprintf(s.text, sizeof s.text, "%s ", kind);
    for (int32_t i = 0; i < LD3DS_NAME && name[i]; i++)
        s.text[n++] = name[i] >= 0x20 && name[i] < 0x7F ? name[i] : '?';
    s.text[n] = 0;
    return s;
}

// "SUBJECT: WHAT" into ld3ds_status.
[[gnu::format(printf, 2, 3)]] void set_status(const subject &about_what, const char *format, ...) {
    const int32_t n = std::snprintf(ld3ds_status, LD3DS_STATUS_SIZE, "%s: ", about_what.text);
    va_list args;
    va_start(args, format);
    std::vsnprintf(ld3ds_status + n, size_t(LD3DS_STATUS_SIZE - n), format, args);
    va_end(args);
}

// WHAT alone into ld3ds_status, for what is about the whole file.
[[gnu::format(printf, 1, 2)]] void set_reason(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(ld3ds_status, LD3DS_STATUS_SIZE, format, args);
    va_end(args);
}

void set_damage_status(const subject &about_what, const damage_note &d) {
    if (d.cut)
        set_status(about_what, "the chunk at byte %d is cut off by the end of the data", d.at);
    else if (d.length < uint32_t(LD3DS_HEADER))
        set_status(about_what, "chunk %04X at byte %d has a length of %u, shorter than its header", d.id, d.at,
                   d.length);
    else
        set_status(about_what, "chunk %04X at byte %d has a length of %u, past the end of the chunk around it", d.id,
                   d.at, d.length);
}

// Opens a 3DS file: the main chunk must come first and lie whole inside the
// data. With explain, why not goes into ld3ds_status.
void *open_main(const void *name, chunk *main, bool explain = false) {
    void *h = stream_current->open(name, "rb");
    if (!h) {
        if (explain) set_reason("it cannot be opened");
        return nullptr;
    }
    uint16_t id = 0;
    uint32_t length = 0;
    const bool whole = read_chunk_header(h, &id, &length);
    if (whole && id == LD3DS_MAIN && length >= uint32_t(LD3DS_HEADER) && length <= uint32_t(INT32_MAX)) {
        seek(h, int32_t(length - 1));
        if (stream_current->read_byte(h) >= 0) {
            *main = {0, LD3DS_HEADER, int32_t(length)};
            return h;
        }
    }
    if (!explain) {
    } else if (!whole || id != LD3DS_MAIN) {
        set_reason("it does not begin with a main chunk (%04X)", LD3DS_MAIN);
    } else if (length < uint32_t(LD3DS_HEADER)) {
        set_reason("its main chunk %04X has a length of %u, shorter than its header", LD3DS_MAIN, length);
    } else {
        set_reason("its main chunk %04X has a length of %u, past the end of the data", LD3DS_MAIN, length);
    }
    stream_current->close(h);
    return nullptr;
}

// A chunk searched for inside another, the whole file's load depending on
// it: false, and why into ld3ds_status, when it is not FOUND.
bool required(int32_t found, const char *inside, uint16_t id, const char *what) {
    if (found == FOUND) return true;
    if (found == DAMAGED) set_damage_status(plain(inside), last_damage);
    else set_status(plain(inside), "no %s (%04X)", what, id);
    return false;
}

// The triangle mesh of a named object: vertex list, face list, mapping
// coordinates and mesh matrix are each searched from the mesh body's start,
// since programs write them in different orders.
// A counted list (vertices, faces) that its chunk must hold: count items of
// size bytes after the 16-bit count. False, with why, when it does not.
bool counted(void *h, const subject &who, const chunk &c, const char *what, int32_t size, int32_t *count) {
    *count = c.end - c.body >= 2 ? read_s16(h) : -1;
    if (*count >= 0 && 2 + size * *count <= c.end - c.body) return true;
    if (c.end - c.body < 2)
        set_status(who, "%s at byte %d is too short for its count", what, c.start);
    else
        set_status(who, "%s at byte %d: a count of %d that its %d bytes do not hold", what, c.start, *count,
                   c.end - c.body);
    return false;
}

// A chunk that, when there, must hold bytes: false, with why, when it is
// damaged or shorter.
bool optional_holds(int32_t found, const chunk &c, int32_t bytes, const subject &who, const char *what) {
    if (found == DAMAGED) set_damage_status(who, last_damage);
    else if (found == FOUND && c.end - c.body < bytes)
        set_status(who, "%s at byte %d holds %d bytes, not %d", what, c.start, c.end - c.body, bytes);
    else return true;
    return false;
}

r3d_object *read_mesh(void *h, const chunk &mesh, const subject &who) {
    chunk vertices, faces, mapping, matrix;
    const int32_t has_vertices = find(h, LD3DS_VERTICES, mesh.body, mesh.end, &vertices);
    if (!required(has_vertices, who.text, LD3DS_VERTICES, "vertex list")) return nullptr;
    int32_t v, f;
    if (!counted(h, who, vertices, "vertex list 4110", 12, &v)) return nullptr;
    const int32_t has_faces = find(h, LD3DS_FACES, mesh.body, mesh.end, &faces);
    if (!required(has_faces, who.text, LD3DS_FACES, "face list")) return nullptr;
    if (!counted(h, who, faces, "face list 4120", 8, &f)) return nullptr;
    const int32_t has_mapping = find(h, LD3DS_MAPPING, mesh.body, mesh.end, &mapping);
    if (!optional_holds(has_mapping, mapping, 2 + 8 * v, who, "mapping coordinates 4140")) return nullptr;
    const int32_t has_matrix = find(h, LD3DS_MESH_MATRIX, mesh.body, mesh.end, &matrix);
    if (!optional_holds(has_matrix, matrix, 48, who, "mesh matrix 4160")) return nullptr;
    const int32_t groups_at = faces.body + 2 + 8 * f;
    chunk group;
    const int32_t has_group = find(h, LD3DS_MATERIAL_GROUP, groups_at, faces.end, &group);
    if (!optional_holds(has_group, group, 0, who, "material group 4130")) return nullptr;

    r3d_object *o = r3d_object_new(v, f, has_mapping == FOUND);
    if (!o) {
        set_status(who, "no memory for %d vertices and %d faces", v, f);
        return nullptr;
    }
    seek(h, vertices.body + 2);
    for (int32_t i = 0; i < 3 * v; i++) o->vertices[i] = read_float(h) * LD3DS_COORD_SCALE;
    seek(h, faces.body + 2);
    for (int32_t i = 0; i < f; i++) {
        int32_t *face = o->faces + 4 * i;
        for (int32_t k = 0; k < 3; k++) {
            face[k] = read_s16(h);
            if (face[k] < 0 || face[k] >= v) {
                set_status(who, "face %d names vertex %d of %d", i, face[k], v);
                r3d_object_free(o);
                return nullptr;
            }
        }
        face[3] = -1;
        read_u16(h);  // face flags
    }
    if (has_group == FOUND) {
        seek(h, group.body);
        read_name(h, o->material_name, LD3DS_MATERIAL_NAME, group.end);
    }
    if (has_mapping == FOUND) {
        seek(h, mapping.body + 2);
        for (int32_t i = 0; i < 2 * v; i++) o->mapping[i] = read_float(h) * LD3DS_MAPPING_SCALE;
    }
    r3d_mat_identity(&o->mesh);
    if (has_matrix == FOUND) {
        seek(h, matrix.body);
        float m[12];
        for (float &e : m) e = read_float(h);
        for (int32_t r = 0; r < 3; r++) {
            for (int32_t c = 0; c < 3; c++) o->mesh.m[4 * r + c] = m[3 * r + c];
            o->mesh.m[4 * r + 3] = -m[9 + r] * LD3DS_COORD_SCALE;
        }
    }
    return o;
}

// A chunk index: the chunks of one walk that a load looks up by name, each
// read once per load, so that a load costs the same for every object or
// node of a file however many come before it. A lookup gives the answer a
// search from the walk's start would: the first chunk of that ID with that
// name, unless a chunk of that ID that could not be read (or a damaged chunk
// of any ID) comes first.
struct entry {
    chunk c;
    uint16_t id;
    int32_t status;  // FOUND: the name was read; ABSENT or DAMAGED: what stopped its reading
    uint16_t missing;  // the chunk whose absence stopped it, or 0
    damage_note note;  // the damaged chunk that stopped it
    chunk inner;     // a named object's triangle mesh
    char name[LD3DS_NAME + 1];  // zero after the name, so that 10 bytes compare as the names do
    bool first_of_name;         // no earlier entry of this ID has this name
};

// A named entry in lookup order. Keys are small and sorted in place, so that
// sorting and searching touch few cache lines however large the file.
struct index_key {
    uint16_t id;
    char name[LD3DS_NAME];
    int32_t entry;
};

bool key_less(const index_key &a, const index_key &b) {
    if (a.id != b.id) return a.id < b.id;
    const int32_t c = std::memcmp(a.name, b.name, LD3DS_NAME);
    return c != 0 ? c < 0 : a.entry < b.entry;
}

// Slots of the IDs looked up, for the first entry of each that could not be read.
constexpr uint16_t LD3DS_LOOKED_UP[] = {LD3DS_OBJECT, LD3DS_OBJECT_NODE, LD3DS_CAMERA_NODE, LD3DS_TARGET_NODE};
constexpr int32_t LD3DS_SLOTS = 4;
constexpr int32_t NONE = INT32_MAX;

struct chunk_index {
    entry *entries;
    int32_t count;
    int32_t capacity;
    index_key *sorted;  // the entries that were read, by ID, name and position
    int32_t named;
    int32_t hint;  // the entry after the last one found: files list nodes in their objects' order
    int32_t unreadable[LD3DS_SLOTS];  // per looked-up ID, the first entry not read, or NONE
    bool damaged;  // the walk ended at a damaged chunk, after every entry
    damage_note walk;  // that chunk
};

void index_free(chunk_index *x) {
    r3d_release(x->entries);
    r3d_release(x->sorted);
    *x = {};
}

// A new entry at the end, zeroed; null when memory runs out.
entry *index_add(chunk_index *x) {
    if (x->count == x->capacity) {
        const int32_t capacity = x->capacity ? 2 * x->capacity : 64;
        entry *grown = static_cast<entry *>(r3d_alloc(size_t(capacity) * sizeof(entry)));
        if (!grown) return nullptr;
        if (x->count) std::memcpy(grown, x->entries, size_t(x->count) * sizeof(entry));
        r3d_release(x->entries);
        x->entries = grown;
        x->capacity = capacity;
    }
    entry *e = &x->entries[x->count++];
    std::memset(e, 0, sizeof *e);
    return e;
}

int32_t slot(uint16_t id) {
    for (int32_t i = 0; i < LD3DS_SLOTS; i++)
        if (LD3DS_LOOKED_UP[i] == id) return i;
    return -1;
}

// Orders the entries for lookups; false when memory runs out.
bool index_sort(chunk_index *x) {
    for (int32_t &u : x->unreadable) u = NONE;
    x->sorted = static_cast<index_key *>(r3d_alloc(size_t(x->count ? x->count : 1) * sizeof(index_key)));
    if (!x->sorted) return false;
    x->named = 0;
    for (int32_t i = 0; i < x->count; i++) {
        const entry &e = x->entries[i];
        if (e.status == FOUND) {
            index_key &k = x->sorted[x->named++];
            k.id = e.id;
            std::memcpy(k.name, e.name, LD3DS_NAME);
            k.entry = i;
            continue;
        }
        const int32_t k = slot(e.id);
        if (k >= 0 && x->unreadable[k] == NONE) x->unreadable[k] = i;
    }
    std::sort(x->sorted, x->sorted + x->named, key_less);
    for (int32_t i = 0; i < x->named; i++) {
        const index_key &k = x->sorted[i], *before = i > 0 ? &x->sorted[i - 1] : nullptr;
        x->entries[k.entry].first_of_name =
            !before || before->id != k.id || std::memcmp(before->name, k.name, LD3DS_NAME) != 0;
    }
    x->hint = 0;
    return true;
}

// The name as a lookup compares it: at most 10 characters, zero after them.
void name_key(const char *name, char key[LD3DS_NAME + 1]) {
    std::memset(key, 0, LD3DS_NAME + 1);
    std::memcpy(key, name, strnlen(name, LD3DS_NAME));
}

// FOUND and the entry of the first chunk of that ID called name. Else what a
// search from the walk's start would have stopped at: DAMAGED at the first
// chunk of that ID that could not be read (its entry in at) or at a damaged
// chunk that ended the walk (at -1); ABSENT at the walk's end.
int32_t index_lookup(chunk_index &x, uint16_t id, const char *name, int32_t *at) {
    index_key key = {id, {}, -1};  // before every entry of that ID and name
    char zeroed[LD3DS_NAME + 1];
    name_key(name, zeroed);
    std::memcpy(key.name, zeroed, LD3DS_NAME);
    int32_t named = -1;
    if (x.hint < x.count) {
        const entry &e = x.entries[x.hint];
        if (e.status == FOUND && e.first_of_name && e.id == id && std::memcmp(e.name, key.name, LD3DS_NAME) == 0)
            named = x.hint;
    }
    if (named < 0) {
        const index_key *first = std::lower_bound(x.sorted, x.sorted + x.named, key, key_less);
        if (first != x.sorted + x.named && first->id == id && std::memcmp(first->name, key.name, LD3DS_NAME) == 0)
            named = first->entry;
    }
    const int32_t k = slot(id);
    const int32_t unreadable = k >= 0 ? x.unreadable[k] : NONE;
    if (named >= 0 && named < unreadable) {
        *at = named;
        x.hint = named + 1;
        return FOUND;
    }
    *at = unreadable != NONE ? unreadable : -1;
    return unreadable != NONE || x.damaged ? DAMAGED : ABSENT;
}

// Why a lookup that was not FOUND stopped, into ld3ds_status.
void set_lookup_status(const chunk_index &x, int32_t at, const subject &about_what) {
    if (at < 0) return set_damage_status(about_what, x.walk);
    const entry &e = x.entries[at];
    if (e.missing == LD3DS_NODE_HEADER)
        set_status(about_what, "node %04X at byte %d has no node header (%04X)", e.id, e.c.start, e.missing);
    else if (e.missing == LD3DS_INSTANCE)
        set_status(about_what, "dummy node %04X at byte %d has no instance name (%04X)", e.id, e.c.start, e.missing);
    else
        set_damage_status(about_what, e.note);
}

// The editor's named objects that hold a triangle mesh (or whose search for
// one met a damaged chunk), under the names they are looked up by.
bool index_editor(void *h, const chunk &editor, chunk_index *x) {
    chunk c;
    uint16_t id;
    for (int32_t p = editor.body; editor.end - p >= LD3DS_HEADER; p = c.end) {
        if (chunk_at(h, p, editor.end, &id, &c) != FOUND) {
            x->damaged = true;
            x->walk = last_damage;
            break;
        }
        if (id != LD3DS_OBJECT) continue;
        char name[LD3DS_NAME + 1] = {};
        read_name(h, name, LD3DS_NAME, c.end);
        chunk mesh;
        const int32_t has_mesh = find(h, LD3DS_MESH, tell(h), c.end, &mesh);
        if (has_mesh == ABSENT) continue;
        entry *e = index_add(x);
        if (!e) return false;
        *e = {c, id, has_mesh, 0, has_mesh == DAMAGED ? last_damage : damage_note{}, mesh, {}, false};
        std::memcpy(e->name, name, sizeof name);
    }
    return index_sort(x);
}

bool is_node(uint16_t id) { return id >= 0xB001 && id <= 0xB007; }

// The object, camera and target nodes among the chunks that fill
// [from, end), under their names (a dummy's instance name).
bool index_nodes(void *h, int32_t from, int32_t end, chunk_index *x) {
    chunk c;
    uint16_t id;
    for (int32_t p = from; end - p >= LD3DS_HEADER; p = c.end) {
        if (chunk_at(h, p, end, &id, &c) != FOUND) {
            x->damaged = true;
            x->walk = last_damage;
            break;
        }
        if (id != LD3DS_OBJECT_NODE && id != LD3DS_CAMERA_NODE && id != LD3DS_TARGET_NODE) continue;
        entry *e = index_add(x);
        if (!e) return false;
        e->c = c;
        e->id = id;
        chunk found;
        uint16_t wanted = LD3DS_NODE_HEADER;
        e->status = find(h, wanted, c.body, c.end, &found);
        if (e->status == FOUND) {
            read_name(h, e->name, LD3DS_NAME, found.end);
            if (!is_dummy(e->name)) continue;
            wanted = LD3DS_INSTANCE;
            e->status = find(h, wanted, c.body, c.end, &found);
            std::memset(e->name, 0, sizeof e->name);
            if (e->status == FOUND) read_name(h, e->name, LD3DS_NAME, found.end);
        }
        if (e->status == ABSENT) e->missing = wanted;
        if (e->status == DAMAGED) e->note = last_damage;
    }
    return index_sort(x);
}

// The first named object of the editor called name that holds a triangle
// mesh, loaded; its name into found. The editor is indexed at the first call.
r3d_object *load_named_mesh(void *h, const chunk &editor, chunk_index *objects, const char *name, char *found) {
    const subject who = about("object", name);
    if (!objects->sorted && !index_editor(h, editor, objects)) {
        set_status(who, "no memory for an index of the editor's objects");
        return nullptr;
    }
    int32_t at;
    const int32_t r = index_lookup(*objects, LD3DS_OBJECT, name, &at);
    if (r == DAMAGED) set_lookup_status(*objects, at, who);
    if (r == ABSENT)
        set_status(who, "its keyframer node names no named object (%04X) with a triangle mesh (%04X) in the editor",
                   LD3DS_OBJECT, LD3DS_MESH);
    if (r != FOUND) return nullptr;
    const entry &e = objects->entries[at];
    std::memcpy(found, e.name, LD3DS_NAME);
    return read_mesh(h, e.inner, who);
}

// One object node: ordinal is its place among the keyframer's nodes, which
// its parent must precede.
bool read_node(void *h, const chunk &node, int32_t ordinal, const chunk &editor, chunk_index *objects,
               r3d_scene *s) {
    chunk header;
    char at[32];
    std::snprintf(at, sizeof at, "object node at byte %d", node.start);
    if (!required(find(h, LD3DS_NODE_HEADER, node.body, node.end, &header), at, LD3DS_NODE_HEADER, "node header"))
        return false;
    char name[LD3DS_NAME + 1] = {};
    read_name(h, name, LD3DS_NAME, header.end);
    const subject who = about("node", name);
    if (header.end - tell(h) < 6) {
        set_status(who, "node header at byte %d is too short for its flags and parent", header.start);
        return false;
    }
    skip(h, 4);  // node flags
    const int32_t parent = read_s16(h);
    if (parent < -1 || parent >= ordinal) {
        set_status(who, "its parent %d is not one of the %d nodes before it", parent, ordinal);
        return false;
    }

    r3d_vec3 pivot = {0, 0, 0};
    chunk p;
    const int32_t has_pivot = find(h, LD3DS_PIVOT, node.body, node.end, &p);
    if (!optional_holds(has_pivot, p, 12, who, "pivot B013")) return false;
    if (has_pivot == FOUND) {
        pivot.x = read_float(h);
        pivot.y = read_float(h);
        pivot.z = read_float(h);
    }

    char object_name[LD3DS_NAME + 1] = {};
    r3d_object *o;
    if (is_dummy(name)) {
        chunk instance;
        if (!required(find(h, LD3DS_INSTANCE, node.body, node.end, &instance), who.text, LD3DS_INSTANCE,
                      "instance name of a dummy node"))
            return false;
        read_name(h, object_name, LD3DS_NAME, instance.end);
        o = r3d_object_new(0, 0, 0);
        if (!o) set_status(who, "no memory for its object");
    } else {
        o = load_named_mesh(h, editor, objects, name, object_name);
    }
    if (!o) return false;
    if (r3d_scene_add_object(s, o, parent) != 0) {
        set_status(who, "the scene cannot take its object (no memory)");
        r3d_object_free(o);
        return false;
    }
    r3d_object_finish(o);
    std::memcpy(o->name, object_name, LD3DS_NAME);
    o->pivot = {pivot.x * LD3DS_COORD_SCALE, pivot.y * LD3DS_COORD_SCALE, pivot.z * LD3DS_COORD_SCALE};
    return true;
}

struct track_kind {
    uint16_t node;
    uint16_t track;
    int32_t key_size;
    int32_t values;    // floats of a key's value in the file
    const char *what;  // in status texts
};

constexpr track_kind LD3DS_KINDS[] = {
    {LD3DS_CAMERA_NODE, LD3DS_POSITION_TRACK, sizeof(r3d_key_pos), 3, "position track"},
    {LD3DS_CAMERA_NODE, LD3DS_ROLL_TRACK, sizeof(r3d_key_scalar), 1, "roll track"},
    {LD3DS_TARGET_NODE, LD3DS_POSITION_TRACK, sizeof(r3d_key_pos), 3, "target track"},
    {LD3DS_OBJECT_NODE, LD3DS_POSITION_TRACK, sizeof(r3d_key_pos), 3, "position track"},
    {LD3DS_OBJECT_NODE, LD3DS_ROTATION_TRACK, sizeof(r3d_key_rot), 4, "rotation track"},
};

// Key counts are 32 bits in the file; the engine's are signed 16-bit.
constexpr uint32_t LD3DS_MAX_KEYS = 32767;

// Reads count keys of the kind from the track body at the stream's position.
bool read_keys(void *h, int32_t kind, void *keys, int32_t count, int32_t end) {
    const int32_t values = LD3DS_KINDS[kind].values;
    for (int32_t i = 0; i < count; i++) {
        if (end - tell(h) < 6) return false;
        const int32_t frame = int32_t(read_u32(h));
        const uint16_t flags = read_u16(h);
        int32_t floats = values;
        for (int32_t bit = 0; bit < 5; bit++) floats += (flags >> bit) & 1;
        if (end - tell(h) < 4 * floats) return false;
        float optional[5] = {0, 0, 0, 0, 0};  // tension, continuity, bias, ease to, ease from
        for (int32_t bit = 0; bit < 5; bit++)
            if (flags & (1 << bit)) optional[bit] = read_float(h);
        float v[4] = {0, 0, 0, 0};
        for (int32_t k = 0; k < values; k++) v[k] = read_float(h);
        switch (kind) {
        case LD3DS_CAMERA_ROLL: {
            r3d_key_scalar &key = static_cast<r3d_key_scalar *>(keys)[i];
            key = {frame, v[0] * LD3DS_DEGREES, optional[0], optional[1], optional[2]};
            break;
        }
        case LD3DS_OBJECT_ROTATION: {
            r3d_key_rot *k = static_cast<r3d_key_rot *>(keys);
            r3d_key_rot &key = k[i];
            key.frame = frame;
            key.x = float(-v[0] * v[1] * 512 * LD3DS_RADIANS);
            key.y = float(-v[0] * v[2] * 512 * LD3DS_RADIANS);
            key.z = float(-v[0] * v[3] * 512 * LD3DS_RADIANS);
            key.tension = optional[0];
            key.continuity = optional[1];
            key.bias = optional[2];
            // Each key's matrix is the rotation of every key so far; the
            // first key's angles do not count.
            r3d_mat_identity(&key.matrix);
            if (i > 0) {
                r3d_mat_euler(&key.matrix, key.x, key.y, key.z);
                r3d_mat_mul(&key.matrix, &k[i - 1].matrix, &key.matrix);
            }
            break;
        }
        default: {
            r3d_key_pos &key = static_cast<r3d_key_pos *>(keys)[i];
            key = {frame,       v[0] * LD3DS_COORD_SCALE, v[1] * LD3DS_COORD_SCALE, v[2] * LD3DS_COORD_SCALE,
                   optional[0], optional[1],              optional[2]};
            break;
        }
        }
    }
    return true;
}

// The track of the kind in an indexed node. A track that is there but
// cannot be read is DAMAGED, with the reason in ld3ds_status.
int32_t read_node_track(void *h, const entry &node, int32_t kind, const subject &about_what, void **keys,
                        int32_t *flags, int32_t *count) {
    const track_kind &k = LD3DS_KINDS[kind];
    chunk track;
    const int32_t r = find(h, k.track, node.c.body, node.c.end, &track);
    if (r == DAMAGED) set_damage_status(about_what, last_damage);
    if (r != FOUND) return r;
    if (track.end - track.body < LD3DS_TRACK_HEAD) {
        set_status(about_what, "%s %04X at byte %d is too short for its header", k.what, k.track, track.start);
        return DAMAGED;
    }
    const int32_t track_flags = read_s16(h);
    skip(h, 8);
    const uint32_t low = read_u16(h);
    const uint32_t n = low | uint32_t(read_u16(h)) << 16;
    if (n == 0) return ABSENT;  // as no track: a track without keys drives nothing
    if (n > LD3DS_MAX_KEYS) {
        set_status(about_what, "%s %04X at byte %d: too many keys (%u, at most %u)", k.what, k.track, track.start, n,
                   LD3DS_MAX_KEYS);
        return DAMAGED;
    }
    void *array = nullptr;
    // The smallest key is a frame, its flags and the value.
    bool ok = int64_t(n) * (6 + 4 * k.values) <= track.end - tell(h);
    if (ok) {
        array = r3d_calloc(size_t(n), size_t(k.key_size));
        if (!array) {
            set_status(about_what, "%s %04X at byte %d: no memory for %u keys", k.what, k.track, track.start, n);
            return DAMAGED;
        }
        ok = read_keys(h, kind, array, int32_t(n), track.end);
    }
    if (!ok) {
        r3d_release(array);
        set_status(about_what, "%s %04X at byte %d: its %u keys run past its end", k.what, k.track, track.start, n);
        return DAMAGED;
    }
    *keys = array;
    *flags = track_flags;
    *count = int32_t(n);
    return FOUND;
}

// The track of the kind in the node named name among the indexed nodes, as a
// search from the first node would find it.
int32_t read_track(void *h, chunk_index &nodes, const char *name, int32_t kind, const subject &about_what,
                   void **keys, int32_t *flags, int32_t *count) {
    *keys = nullptr;
    *flags = 0;
    *count = 0;
    int32_t at;
    const int32_t r = index_lookup(nodes, LD3DS_KINDS[kind].node, name, &at);
    if (r == FOUND) return read_node_track(h, nodes.entries[at], kind, about_what, keys, flags, count);
    if (r == DAMAGED) set_lookup_status(nodes, at, about_what);
    return r;
}

// Tracks read together: FOUND when all were, else DAMAGED if one is damaged
// (the first, whose reason is the status), else ABSENT. The keys read stay
// in keys either way.
int32_t read_tracks(void *h, chunk_index &nodes, const char *name, int32_t first_kind, int32_t kinds,
                    const subject &about_what, void **keys, int32_t *flags, int32_t *counts) {
    int32_t result = FOUND;
    for (int32_t i = 0; i < kinds && result != DAMAGED; i++) {
        const int32_t r = read_track(h, nodes, name, first_kind + i, about_what, &keys[i], &flags[i], &counts[i]);
        if (r != FOUND) result = r;
    }
    return result;
}

// An object's position and rotation tracks into the node; its fields stay as
// they were unless both are read.
int32_t object_tracks(void *h, chunk_index &nodes, const char *object, r3d_node *node) {
    void *keys[2] = {nullptr, nullptr};
    int32_t flags[2] = {0, 0}, counts[2] = {0, 0};
    const int32_t r = read_tracks(h, nodes, object, LD3DS_OBJECT_POSITION, 2, about("object", object), keys, flags,
                                  counts);
    if (r != FOUND) {
        for (void *k : keys) r3d_release(k);
        return r;
    }
    node->position_keys = static_cast<r3d_key_pos *>(keys[0]);
    node->rotation_keys = static_cast<r3d_key_rot *>(keys[1]);
    node->position_key_count = counts[0];
    node->rotation_key_count = counts[1];
    node->position_flags = flags[0];
    node->rotation_flags = flags[1];
    return FOUND;
}

// The camera's three tracks and the segment into the scene's track fields,
// which stay as they were unless all are read.
int32_t camera_tracks(void *h, chunk_index &nodes, const chunk &keyframer, const chunk &header, const char *camera,
                      r3d_scene *tracks) {
    const subject who = about("camera", camera);
    void *keys[3] = {nullptr, nullptr, nullptr};
    int32_t flags[3] = {0, 0, 0}, counts[3] = {0, 0, 0};
    int32_t r = read_tracks(h, nodes, camera, LD3DS_CAMERA_POSITION, 3, who, keys, flags, counts);
    chunk segment;
    if (r != DAMAGED) {
        const int32_t has_segment = find(h, LD3DS_SEGMENT, header.end, keyframer.end, &segment);
        if (has_segment == DAMAGED) {
            set_damage_status(who, last_damage);
            r = DAMAGED;
        } else if (has_segment == FOUND && segment.end - segment.body < 8) {
            set_status(who, "segment chunk %04X at byte %d is too short for its two frames", LD3DS_SEGMENT,
                       segment.start);
            r = DAMAGED;
        } else if (has_segment == ABSENT) {
            r = ABSENT;
        }
    }
    if (r != FOUND) {
        for (void *k : keys) r3d_release(k);
        return r;
    }
    tracks->first_frame = int32_t(read_u32(h));
    tracks->last_frame = int32_t(read_u32(h));
    tracks->position_keys = static_cast<r3d_key_pos *>(keys[0]);
    tracks->roll_keys = static_cast<r3d_key_scalar *>(keys[1]);
    tracks->target_keys = static_cast<r3d_key_pos *>(keys[2]);
    tracks->position_key_count = counts[0];
    tracks->roll_key_count = counts[1];
    tracks->target_key_count = counts[2];
    tracks->position_flags = flags[0];
    tracks->roll_flags = flags[1];
    tracks->target_flags = flags[2];
    return FOUND;
}

// Every node's object's tracks; a node whose tracks are absent keeps none.
// DAMAGED at the first track that is there but cannot be read.
int32_t node_tracks(void *h, chunk_index &nodes, r3d_scene *s) {
    int32_t r = FOUND;
    for (r3d_node *n = s->objects->first; n && r != DAMAGED; n = n->next)
        if (n->object) r = object_tracks(h, nodes, n->object->name, n);
    return r == DAMAGED ? DAMAGED : FOUND;
}

// Opens a 3DS file and indexes the nodes after its keyframer header; null
// without a keyframer and its header, and when a damaged chunk or a lack of
// memory keeps them from being read (the status then says which, about
// what the load was for).
void *open_nodes(const void *name, const subject &about_what, chunk *keyframer, chunk *header, chunk_index *nodes) {
    chunk main;
    void *h = open_main(name, &main);
    if (!h) return nullptr;
    int32_t r = find(h, LD3DS_KEYFRAMER, main.body, main.end, keyframer);
    if (r == FOUND) r = find(h, LD3DS_KF_HEADER, keyframer->body, keyframer->end, header);
    if (r == DAMAGED) set_damage_status(about_what, last_damage);
    if (r == FOUND && index_nodes(h, header->end, keyframer->end, nodes)) return h;
    if (r == FOUND) set_status(about_what, "no memory for an index of the keyframer's nodes");
    index_free(nodes);
    stream_current->close(h);
    return nullptr;
}

// Runs a file-form loader on memory data, leaving file streams selected.
template <typename F>
auto on_memory(const void *data, uint32_t length, F load) {
    const stream_block block = {static_cast<const uint8_t *>(data), length};
    stream_select(1);
    auto result = load(&block);
    stream_select(0);
    return result;
}

// The raw mesh, decoded from its bytes: the size says whether mapping
// coordinates follow.
r3d_object *decode_mesh(const uint8_t *b, int64_t size) {
    if (size < 4) {
        set_reason("its %lld bytes are fewer than its vertex and face counts (4)", (long long)size);
        return nullptr;
    }
    auto s16 = [&](int64_t at) { return int32_t(int16_t(uint16_t(b[at] | b[at + 1] << 8))); };
    const int32_t v = s16(0), f = s16(2);
    if (v < 0 || f < 0) {
        set_reason("a negative count (%d vertices, %d faces)", v, f);
        return nullptr;
    }
    const int64_t plain = 4 + 6 * int64_t(v + f);
    int32_t with_mapping;
    if (size == plain) {
        with_mapping = 0;
    } else if (size == plain + 2 * int64_t(v)) {
        with_mapping = 1;
    } else {
        set_reason("its %lld bytes are neither the %lld of %d vertices and %d faces nor the %lld with mapping "
                   "coordinates", (long long)size, (long long)plain, v, f, (long long)(plain + 2 * int64_t(v)));
        return nullptr;
    }
    r3d_object *o = r3d_object_new(v, f, with_mapping);
    if (!o) {
        set_reason("no memory for %d vertices and %d faces", v, f);
        return nullptr;
    }
    int64_t at = 4;
    for (int32_t i = 0; i < 3 * v; i++, at += 2) o->vertices[i] = float(s16(at)) * 256.0f;
    for (int32_t i = 0; i < f; i++) {
        for (int32_t k = 0; k < 3; k++, at += 2) {
            const int32_t index = s16(at);
            if (index < 0 || index >= v) {
                set_reason("face %d names vertex %d of %d", i, index, v);
                r3d_object_free(o);
                return nullptr;
            }
            o->faces[4 * i + k] = index;
        }
        o->faces[4 * i + 3] = -1;
    }
    if (with_mapping)
        for (int32_t i = 0; i < 2 * v; i++) o->mapping[i] = float(b[at++]) * 256.0f;
    r3d_object_finish(o);
    return o;
}

// Whether bytes more bytes follow the stream's position.
bool available(void *h, int64_t bytes) {
    if (bytes <= 0) return true;
    const int32_t p = tell(h);
    if (p + bytes > INT32_MAX) return false;
    seek(h, int32_t(p + bytes - 1));
    const bool there = stream_current->read_byte(h) >= 0;
    seek(h, p);
    return there;
}

// One object of the object file, read whole and checked before it joins
// the scene.
bool read_file_object(void *h, int32_t sequence, r3d_scene *s) {
    char at[40];
    std::snprintf(at, sizeof at, "object %d at byte %d", sequence, tell(h));
    const subject who = plain(at);
    if (!available(h, 18)) {
        set_status(who, "its 18-byte header runs past the end of the data");
        return false;
    }
    const int32_t number = read_u16(h);
    char name[LD3DS_NAME] = {};
    stream_current->read_items(name, 1, LD3DS_NAME, h);
    const int32_t flags = read_u16(h);
    const int32_t v = read_u16(h);
    const int32_t f = read_u16(h);
    if (number != sequence) {
        set_status(who, "sequence number %d, not %d", number, sequence);
        return false;
    }
    if (!(flags & 9)) {
        set_status(who, "flags %04X set neither bit 0 nor bit 3", unsigned(flags));
        return false;
    }
    int64_t body = 12 * int64_t(v) + 8 * int64_t(f);
    if (flags & 2) body += 4 * int64_t(v);
    if (flags & 4) body += 2 + 6 * int64_t(v);
    if (flags & 8) body += v;
    if (flags & 16) body += 6 * int64_t(v);
    if (!available(h, body)) {
        set_status(who, "its %d vertices and %d faces (flags %04X) run past the end of the data", v, f,
                   unsigned(flags));
        return false;
    }

    r3d_object *o = r3d_object_new(v, f, flags & 2);
    if (!o) {
        set_status(who, "no memory for %d vertices and %d faces", v, f);
        return false;
    }
    bool ok = true;
    if ((flags & 4) && v > 0) {
        o->normals = static_cast<float *>(r3d_alloc(size_t(v) * 3 * sizeof(float)));
        o->view_normals = static_cast<float *>(r3d_alloc(size_t(v) * 3 * sizeof(float)));
        ok = o->normals && o->view_normals;
        if (!ok) set_status(who, "no memory for its normals");
    }
    for (int32_t i = 0; ok && i < 3 * v; i++) o->vertices[i] = float(int32_t(read_u32(h))) * 256.0f;
    if (ok && (flags & 2)) {
        for (int32_t i = 0; i < v; i++) o->mapping[2 * i] = float(read_s16(h) * 256);
        for (int32_t i = 0; i < v; i++) o->mapping[2 * i + 1] = float(read_s16(h) * 256);
    }
    if (ok && (flags & 4)) {
        const int32_t divisor = read_u16(h);
        for (int32_t i = 0; i < 3 * v; i++) {
            const int32_t n = read_s16(h);
            // A divisor of 0 leaves them as read: r3d_object_finish
            // recomputes them from the faces anyway.
            o->normals[i] = float(divisor ? n * 126 / divisor : n);
        }
    }
    if (flags & 8) skip(h, v);
    if (flags & 16) skip(h, 6 * v);
    for (int32_t i = 0; ok && i < f; i++) {
        int32_t corner[4];
        for (int32_t &c : corner) {
            c = read_u16(h);
            if (ok && c >= v) set_status(who, "face %d names vertex %d of %d", i, c, v);
            ok = ok && c < v;
        }
        int32_t *face = o->faces + 4 * i;
        face[0] = corner[0];
        face[1] = corner[1];
        face[2] = corner[2];
        face[3] = corner[3] == corner[2] ? -1 : corner[3];
    }
    if (ok && r3d_scene_add_object(s, o, -1) != 0) {
        set_status(who, "the scene cannot take it (no memory)");
        ok = false;
    }
    if (!ok) {
        r3d_object_free(o);
        return false;
    }
    r3d_object_finish(o);
    std::memcpy(o->name, name, LD3DS_NAME);
    return true;
}

}  // namespace

int32_t ld3ds_find_chunk(void *stream, uint16_t id, int32_t budget) {
    const int32_t from = tell(stream);
    const int32_t end = budget > INT32_MAX - from ? INT32_MAX : from + budget;
    chunk c;
    for (int32_t p = from; end - p >= LD3DS_HEADER; p = c.end) {
        uint16_t got;
        if (chunk_at(stream, p, end, &got, &c) != FOUND) return 0;
        if (got == id) return c.end - c.start;
    }
    return 0;
}

int32_t ld3ds_read_header(void *stream, uint16_t id) {
    if (read_u16(stream) != id) return 0;
    const uint32_t length = read_u32(stream);
    return length > uint32_t(INT32_MAX) ? 0 : int32_t(length);
}

void ld3ds_read_string(void *stream, char *buffer, int32_t maximum) {
    read_name(stream, buffer, maximum, INT32_MAX);
}

void ld3ds_read_name(void *stream, char *buffer, int32_t maximum, int32_t end) {
    read_name(stream, buffer, maximum, end);
}

void *ld3ds_read_track(void *stream, const char *node, int32_t *flags, int32_t *count, int32_t kind,
                       int32_t budget) {
    ld3ds_status[0] = 0;
    if (kind < 0 || kind > LD3DS_OBJECT_ROTATION) return nullptr;
    const int32_t from = tell(stream);
    const int32_t end = budget > INT32_MAX - from ? INT32_MAX : from + budget;
    void *keys = nullptr;
    *flags = 0;
    *count = 0;
    chunk_index nodes = {};
    if (index_nodes(stream, from, end, &nodes))
        read_track(stream, nodes, node, kind, about("node", node), &keys, flags, count);
    index_free(&nodes);
    seek(stream, from);
    return keys;
}

int32_t ld3ds_remaining(void *stream, int32_t start, int32_t length) {
    return start + length - tell(stream);
}

int32_t ld3ds_read_objects(const void *name, r3d_scene *s) {
    ld3ds_status[0] = 0;
    if (!s || !s->objects) return 1;
    chunk main;
    void *h = open_main(name, &main, true);
    if (!h) return 1;
    const int32_t before = s->objects->count;
    chunk editor = {}, keyframer = {}, header = {};
    bool ok = required(find(h, LD3DS_EDITOR, main.body, main.end, &editor), "main chunk", LD3DS_EDITOR, "editor");
    const int32_t has_keyframer = ok ? find(h, LD3DS_KEYFRAMER, main.body, main.end, &keyframer) : ABSENT;
    if (ok && has_keyframer == ABSENT) {
        set_status(plain("main chunk"), "no keyframer (%04X): only the meshes that a keyframer lists are loaded",
                   LD3DS_KEYFRAMER);
        ok = false;
    }
    ok = ok && required(has_keyframer, "main chunk", LD3DS_KEYFRAMER, "keyframer") &&
         required(find(h, LD3DS_KF_HEADER, keyframer.body, keyframer.end, &header), "keyframer", LD3DS_KF_HEADER,
                  "keyframer header");
    // Every node after the header counts in the parents' numbering; the
    // object nodes become objects in file order.
    int32_t ordinal = 0;
    chunk c;
    chunk_index objects = {};
    for (int32_t p = header.end; ok && keyframer.end - p >= LD3DS_HEADER; p = c.end) {
        uint16_t id;
        ok = chunk_at(h, p, keyframer.end, &id, &c) == FOUND;
        if (!ok) set_damage_status(plain("keyframer"), last_damage);
        if (ok && id == LD3DS_OBJECT_NODE) ok = read_node(h, c, ordinal, editor, &objects, s);
        if (is_node(id)) ordinal++;
    }
    if (ok && s->objects->count == before)
        set_status(plain("keyframer"), "no object node (%04X), so no object", LD3DS_OBJECT_NODE);
    index_free(&objects);
    stream_current->close(h);
    return ok ? 0 : 1;
}

int32_t r3d_read_object_file(const void *name, r3d_scene *s) {
    ld3ds_status[0] = 0;
    if (!s) return 1;
    void *h = stream_current->open(name, "rb");
    if (!h) {
        set_reason("it cannot be opened");
        return 1;
    }
    bool ok = available(h, 2);
    if (!ok) set_reason("it is shorter than its 2-byte object count");
    const int32_t count = ok ? read_u16(h) : 0;
    if (ok && count == 0) set_reason("its object count is 0");
    for (int32_t i = 0; ok && i < count; i++) ok = read_file_object(h, i, s);
    stream_current->close(h);
    return ok ? 0 : 1;
}

int32_t r3d_load_objects(const void *name, r3d_scene *s) {
    if (ld3ds_read_objects(name, s) == 0) return 0;
    return r3d_read_object_file(name, s);
}

int32_t r3d_load_objects_mem(const void *data, uint32_t length, r3d_scene *s) {
    return on_memory(data, length, [&](const void *b) { return r3d_load_objects(b, s); });
}

int32_t r3d_load_camera(const void *name, int32_t n, r3d_scene *s) {
    ld3ds_status[0] = 0;
    if (n < 1 || !s) return 1;
    chunk main, editor;
    void *h = open_main(name, &main);
    if (!h) return 1;
    const int32_t has_editor = find(h, LD3DS_EDITOR, main.body, main.end, &editor);
    if (has_editor != FOUND) {
        if (has_editor == DAMAGED) set_damage_status(plain("main chunk"), last_damage);
        stream_current->close(h);
        return 1;
    }
    // Whatever cannot be read before the n-th camera might have been one:
    // the load fails saying what it was, not as if there were no camera.
    int32_t cameras = 0;
    chunk c;
    for (int32_t p = editor.body; editor.end - p >= LD3DS_HEADER; p = c.end) {
        uint16_t id;
        if (chunk_at(h, p, editor.end, &id, &c) != FOUND) {
            set_damage_status(plain("editor"), last_damage);
            break;
        }
        if (id != LD3DS_OBJECT) continue;
        std::memset(s->camera_name, 0, sizeof s->camera_name);
        read_name(h, s->camera_name, LD3DS_NAME, c.end);
        chunk camera;
        const int32_t r = find(h, LD3DS_CAMERA, tell(h), c.end, &camera);
        if (r == DAMAGED) {
            set_damage_status(about("named object", s->camera_name), last_damage);
            break;
        }
        if (r == FOUND && camera.end - camera.body < LD3DS_CAMERA_READ) {
            set_status(about("camera", s->camera_name), "camera chunk %04X at byte %d holds %d bytes, not the %d of "
                       "its position, target and bank", LD3DS_CAMERA, camera.start, camera.end - camera.body,
                       LD3DS_CAMERA_READ);
            break;
        }
        if (r != FOUND || ++cameras < n) continue;
        float v[7];
        for (float &f : v) f = read_float(h);
        s->camera_position = {v[0] * LD3DS_COORD_SCALE, v[1] * LD3DS_COORD_SCALE, v[2] * LD3DS_COORD_SCALE};
        s->camera_target = {v[3] * LD3DS_COORD_SCALE, v[4] * LD3DS_COORD_SCALE, v[5] * LD3DS_COORD_SCALE};
        s->camera_angles.z = v[6] * LD3DS_DEGREES;
        stream_current->close(h);
        return 0;
    }
    // Not that many cameras, or a damaged one: the scene goes.
    r3d_scene_free(s);
    stream_current->close(h);
    return 1;
}

int32_t r3d_load_camera_mem(const void *data, uint32_t length, int32_t n, r3d_scene *s) {
    return on_memory(data, length, [&](const void *b) { return r3d_load_camera(b, n, s); });
}

int32_t r3d_load_camera_tracks(const void *name, const char *camera, r3d_scene *tracks) {
    ld3ds_status[0] = 0;
    if (!camera || !tracks) return 1;
    chunk keyframer, header;
    chunk_index nodes = {};
    void *h = open_nodes(name, about("camera", camera), &keyframer, &header, &nodes);
    if (!h) return 1;
    const int32_t r = camera_tracks(h, nodes, keyframer, header, camera, tracks);
    index_free(&nodes);
    stream_current->close(h);
    return r == FOUND ? 0 : 1;
}

int32_t r3d_load_camera_tracks_mem(const void *data, uint32_t length, const char *camera,
                                   r3d_scene *tracks) {
    return on_memory(data, length, [&](const void *b) { return r3d_load_camera_tracks(b, camera, tracks); });
}

int32_t r3d_load_object_tracks(const void *name, const char *object, r3d_node *node) {
    ld3ds_status[0] = 0;
    if (!object || !node) return 1;
    chunk keyframer, header;
    chunk_index nodes = {};
    void *h = open_nodes(name, about("object", object), &keyframer, &header, &nodes);
    if (!h) return 1;
    const int32_t r = object_tracks(h, nodes, object, node);
    index_free(&nodes);
    stream_current->close(h);
    return r == FOUND ? 0 : 1;
}

int32_t r3d_load_object_tracks_mem(const void *data, uint32_t length, const char *object,
                                   r3d_node *node) {
    return on_memory(data, length, [&](const void *b) { return r3d_load_object_tracks(b, object, node); });
}

int32_t r3d_load_node_tracks(const void *name, r3d_scene *s) {
    ld3ds_status[0] = 0;
    if (!s || !s->objects) return 1;
    chunk keyframer, header;
    chunk_index nodes = {};
    void *h = open_nodes(name, plain("keyframer"), &keyframer, &header, &nodes);
    if (!h) return 1;
    const int32_t r = node_tracks(h, nodes, s);
    index_free(&nodes);
    stream_current->close(h);
    return r == DAMAGED ? 1 : 0;
}

// The camera's and the nodes' tracks from one index of the file's nodes.
int32_t r3d_load_tracks(const void *name, r3d_scene *s) {
    ld3ds_status[0] = 0;
    if (!s || !s->objects) return 1;
    chunk keyframer, header;
    chunk_index nodes = {};
    void *h = open_nodes(name, about("camera", s->camera_name), &keyframer, &header, &nodes);
    if (!h) return 1;
    int32_t r = camera_tracks(h, nodes, keyframer, header, s->camera_name, s);
    if (r == FOUND) r = node_tracks(h, nodes, s) == DAMAGED ? DAMAGED : FOUND;
    index_free(&nodes);
    stream_current->close(h);
    return r == FOUND ? 0 : 1;
}

int32_t r3d_load_tracks_mem(const void *data, uint32_t length, r3d_scene *s) {
    return on_memory(data, length, [&](const void *b) { return r3d_load_tracks(b, s); });
}

r3d_object *r3d_load_mesh(const void *name) {
    ld3ds_status[0] = 0;
    if (stream_current == &stream_mem_ops) {
        const stream_block *b = static_cast<const stream_block *>(name);
        return b ? decode_mesh(b->data, b->length) : nullptr;
    }
    void *h = stream_current->open(name, "rb");
    if (!h) {
        set_reason("it cannot be opened");
        return nullptr;
    }
    stream_current->seek(h, 0, 2);
    const int32_t size = tell(h);
    seek(h, 0);
    uint8_t *bytes = size > 0 ? static_cast<uint8_t *>(r3d_alloc(size_t(size))) : nullptr;
    if (bytes) stream_current->read_items(bytes, 1, size, h);
    stream_current->close(h);
    if (!bytes && size > 0) set_reason("no memory for its %d bytes", size);
    r3d_object *o = bytes || size <= 0 ? decode_mesh(bytes, size < 0 ? 0 : size) : nullptr;
    r3d_release(bytes);
    return o;
}

r3d_object *r3d_load_mesh_mem(const void *data, uint32_t length) {
    return on_memory(data, length, [&](const void *b) { return r3d_load_mesh(b); });
}

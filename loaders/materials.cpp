// materials.cpp -- the materials text reader and writer.
//
// The reader rescans the text from its start for every object, so the first
// matching line wins. The writer searches each material entry's sub-chunks
// only, never beyond the entry's end: an entry without a colour or a map
// without a file name leaves that field out, and a name without its zero
// ends with its chunk, instead of printing the bytes of whatever chunk
// follows.
#include "loaders/materials.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "loaders/iff.h"
#include "loaders/ld3ds.h"
#include "loaders/stream.h"

namespace {

constexpr int32_t MATERIAL_MATCHED = 16;  // bytes of a material name compared
constexpr int32_t MATERIAL_WRITTEN = 17;  // bytes of a 3DS material name written
constexpr int32_t TEXTURE_NAME = 13;      // bytes of a texture name
constexpr int32_t NAME_COLUMN = 21;       // tabs after a name reach column 24 for names up to 20 characters
constexpr int32_t TAB = 8;
constexpr int32_t DIGITS_KEPT = 3;

int32_t read_byte(void *h) { return stream_current->read_byte(h); }
int32_t tell(void *h) { return stream_current->tell(h); }
void seek(void *h, int32_t position) { stream_current->seek(h, position, 0); }

void skip_line(void *h) {
    for (int32_t c = read_byte(h); c >= 0 && c != '\n'; c = read_byte(h)) {
    }
}

// Where a line's texture failures go: the line's number and the report.
struct failure_note {
    int32_t line;
    r3d_materials_report *report;  // or null
};

// Why a picture file that opens gave no texture, in the decoder's words
// where it has them.
std::string undecodable(const std::string &path) {
    const stream_ops *previous = stream_current;
    stream_select(0);
    const int32_t kind = iff_file_kind(path.c_str());
    stream_current = previous;
    if (kind == IFF_KIND_JPEG) return "a JPEG picture, and only IFF pictures are read";
    if (kind != IFF_KIND_IFF) return "not an IFF picture (it does not begin with \"FORM\")";
    // A header that was read whole leaves these: the picture was refused
    // for its size, which only memory limits.
    if (!iff_status || iff_status == IFF_HEADER_ONLY || iff_status == IFF_LOADED) return "no memory for it";
    return iff_status;
}

// One failure into the report, each line's field and name once: every
// object of that material meets it again.
void note_failure(const failure_note &note, int32_t field, const char *name, const std::string &why) {
    r3d_materials_report *r = note.report;
    if (!r) return;
    char text[R3D_MATERIALS_FAILURE_SIZE];
    std::snprintf(text, sizeof text, "line %d: texture %s (%c) %s", note.line, name, char(field), why.c_str());
    const int32_t kept = r->failures < R3D_MATERIALS_FAILURES ? r->failures : R3D_MATERIALS_FAILURES;
    for (int32_t i = 0; i < kept; i++)
        if (std::strcmp(r->failure[i], text) == 0) return;
    if (r->failures < R3D_MATERIALS_FAILURES) std::memcpy(r->failure[r->failures], text, sizeof text);
    r->failures++;
}

// The texture named in a text: from the registry, else the picture file of
// that name (in the text's folder when the text is a file). Registered with
// one more reference, or null (a freshly loaded one that cannot be
// registered is freed; a registered one is never freed here).
r3d_texture take_texture(const char *name, int32_t field, int32_t depth, const std::string &folder,
                         const failure_note &note) {
    r3d_texture t = r3d_texture_find(name, depth);
    const bool registered = t != nullptr;
    const std::string path = folder + name;
    if (!t) t = r3d_texture_get(path.c_str(), depth);
    if (t && r3d_texture_ref(t) > 0) return t;
    if (t && !registered) r3d_texture_free(t);
    if (t) {
        note_failure(note, field, name, "cannot be registered: no memory");
    } else if (void *f = stream_file_ops.open(path.c_str(), "rb")) {
        stream_file_ops.close(f);
        note_failure(note, field, name, "cannot be decoded: " + undecodable(path));
    } else {
        note_failure(note, field, name, "was not found (neither registered nor a file " + path + ")");
    }
    return nullptr;
}

// Decimal digits up to a non-digit (consumed), of which the first three
// count; the non-digit is stored in *ended.
uint32_t read_number(void *h, int32_t *ended) {
    uint32_t value = 0;
    int32_t digits = 0, c;
    while ((c = read_byte(h)) >= '0' && c <= '9')
        if (digits++ < DIGITS_KEPT) value = value * 10 + uint32_t(c - '0');
    *ended = c;
    return value;
}

// The rest of the line that matched o's material.
bool apply_line(void *h, r3d_object *o, const std::string &folder, const failure_note &note) {
    bool ok = true;
    for (int32_t c = read_byte(h); c >= 0 && c != '\n'; c = read_byte(h)) {
        if (c == 'T' || c == 'B' || c == 'E') {
            read_byte(h);
            read_byte(h);
            char name[TEXTURE_NAME + 1] = {};
            ld3ds_read_string(h, name, TEXTURE_NAME);
            r3d_texture t = take_texture(name, c, c == 'B' ? 8 : 32, folder, note);
            if (!t) {
                ok = false;
            } else if (c == 'T') {
                o->texture = t;
                o->flags = (o->flags & R3D_ENVMAP) | R3D_TEXTURE;
            } else if (c == 'E') {
                o->env_texture = t;
                o->flags = (o->flags & R3D_TEXTURE) | R3D_ENVMAP;
            } else {
                o->bump_texture = t;
                o->flags = R3D_BUMP;
            }
        } else if (c == 'C') {
            read_byte(h);
            read_byte(h);
            // A value above 255 is not clamped: it carries into the next byte.
            uint32_t colour = 0;
            int32_t ended = 0;
            for (int32_t k = 0; k < 3; k++) colour = colour * 256 + read_number(h, &ended);
            o->colour = int32_t(colour);
            if (ended == '\n' || ended < 0) break;
        }
    }
    return ok;
}

// The folder a text file lies in, with its '/', or "" (also for memory).
std::string folder_of(const void *text) {
    if (stream_current != &stream_file_ops) return "";
    const std::string path = static_cast<const char *>(text);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The sub-chunk id among the chunks from the stream's position to end; its
// end in *chunk_end, the stream after its header. False if absent.
bool find_in(void *h, uint16_t id, int32_t end, int32_t *chunk_end) {
    const int32_t length = ld3ds_find_chunk(h, id, end - tell(h));
    if (length == 0) return false;
    *chunk_end = tell(h) - LD3DS_HEADER + length;
    return true;
}

// One material entry's line, the stream at the entry's body.
void write_entry(void *h, int32_t end, std::FILE *out) {
    const int32_t body = tell(h);
    int32_t chunk_end;
    char name[MATERIAL_WRITTEN + 1] = {};
    if (find_in(h, LD3DS_MATERIAL_NAME, end, &chunk_end)) ld3ds_read_name(h, name, MATERIAL_WRITTEN, chunk_end);
    std::fprintf(out, "M: %s", name);
    for (int32_t pad = NAME_COLUMN - int32_t(std::strlen(name)); pad > 0; pad -= TAB) std::fputc('\t', out);

    // Files carry the linear colour, the plain one or both.
    seek(h, body);
    int32_t ambient_end;
    if (find_in(h, LD3DS_AMBIENT, end, &ambient_end)) {
        const int32_t inside = tell(h);
        bool found = find_in(h, LD3DS_LINEAR_COLOUR_24, ambient_end, &chunk_end);
        if (!found) {
            seek(h, inside);
            found = find_in(h, LD3DS_COLOUR_24, ambient_end, &chunk_end);
        }
        if (found && chunk_end - tell(h) >= 3) {
            const int32_t r = read_byte(h), g = read_byte(h), b = read_byte(h);
            std::fprintf(out, "C: %i %i %i", r, g, b);
        }
    }

    // Each map is searched for after the last one found.
    const struct {
        uint16_t id;
        char field;
    } maps[] = {{LD3DS_TEXTURE_MAP, 'T'}, {LD3DS_BUMP_MAP, 'B'}, {LD3DS_REFLECTION_MAP, 'E'}};
    int32_t from = body;
    for (const auto &m : maps) {
        seek(h, from);
        int32_t map_end;
        if (!find_in(h, m.id, end, &map_end)) continue;
        from = map_end;
        if (!find_in(h, LD3DS_MAP_NAME, map_end, &chunk_end)) continue;
        char file[TEXTURE_NAME + 1] = {};
        ld3ds_read_name(h, file, TEXTURE_NAME, chunk_end);
        std::fprintf(out, "\t%c: %s", m.field, file);
    }
    std::fputc('\n', out);
}

// The entries of the text and where and how it ends for the reader, as the
// reader sees it: every line up to the first that does not begin "M: ".
void measure_text(void *h, r3d_materials_report *r) {
    seek(h, 0);
    r->end_line = 1;
    r->end_kind = R3D_TEXT_END_DATA;
    auto space = [](int32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (;; r->end_line++) {
        int32_t c = read_byte(h);
        if (c < 0) return;
        char head[3] = {};
        int32_t kept = 0;
        bool blank = true;
        for (; c >= 0 && c != '\n'; c = read_byte(h)) {
            if (kept < 3) head[kept++] = char(c);
            blank = blank && space(c);
        }
        if (kept == 3 && std::memcmp(head, "M: ", 3) == 0) {
            r->entries++;
            continue;
        }
        r->end_kind = blank ? R3D_TEXT_END_BLANK : R3D_TEXT_END_OTHER;
        while ((c = read_byte(h)) >= 0)
            if (!space(c)) r->unread = true;
        return;
    }
}

}  // namespace

int32_t r3d_load_materials(const void *text, r3d_scene *s, r3d_materials_report *report) {
    if (report) *report = {};
    if (!s || !s->objects || !text) return 1;
    void *h = stream_current->open(text, "rb");
    if (!h) return 1;
    if (report) measure_text(h, report);
    const std::string folder = folder_of(text);
    bool ok = true;
    for (r3d_node *n = s->objects->first; n; n = n->next) {
        r3d_object *o = n->object;
        if (!o || o->texture || o->env_texture || o->bump_texture) continue;
        seek(h, 0);
        for (int32_t line = 1;; line++) {
            const int32_t m = read_byte(h), colon = read_byte(h), space = read_byte(h);
            if (m != 'M' || colon != ':' || space != ' ') break;
            char name[MATERIAL_MATCHED + 1] = {};
            ld3ds_read_string(h, name, MATERIAL_MATCHED);
            if (std::strncmp(name, o->material_name, MATERIAL_MATCHED) != 0) {
                skip_line(h);
                continue;
            }
            ok = apply_line(h, o, folder, {line, report}) && ok;
            if (report) {
                report->objects++;
                report->faces += o->face_count;
            }
            break;
        }
    }
    stream_current->close(h);
    return ok ? 0 : 1;
}

int32_t r3d_load_materials_mem(const void *data, uint32_t length, r3d_scene *s, r3d_materials_report *report) {
    const stream_block block = {static_cast<const uint8_t *>(data), length};
    stream_select(1);
    const int32_t r = r3d_load_materials(&block, s, report);
    stream_select(0);
    return r;
}

int32_t r3d_write_materials(const void *source, const char *text) {
    void *h = source ? stream_current->open(source, "rb") : nullptr;
    if (!h) {
        errno = 0;
        return 0;
    }
    // Material entries lie in a material library, or in a scene's editor.
    int32_t length = ld3ds_read_header(h, LD3DS_MATERIAL_LIBRARY);
    if (length < LD3DS_HEADER) {
        seek(h, 0);
        const int32_t main = ld3ds_read_header(h, LD3DS_MAIN);
        length = main >= LD3DS_HEADER ? ld3ds_find_chunk(h, LD3DS_EDITOR, main - LD3DS_HEADER) : 0;
    }
    if (length < LD3DS_HEADER) {
        stream_current->close(h);
        errno = 0;
        return 0;
    }
    const int32_t end = tell(h) - LD3DS_HEADER + length;
    std::FILE *out = text ? std::fopen(text, "wt") : stdout;
    if (!out) {
        stream_current->close(h);
        return 0;
    }
    int32_t written = 0, entry_end;
    while (find_in(h, LD3DS_MATERIAL, end, &entry_end)) {
        write_entry(h, entry_end, out);
        written++;
        seek(h, entry_end);
    }
    errno = 0;
    bool failed = std::ferror(out) != 0;
    if (text)
        failed = std::fclose(out) != 0 || failed;
    else
        failed = std::fflush(out) != 0 || failed;
    // The caller tells a failed write from a file without entries by errno.
    const int write_error = failed ? (errno ? errno : EIO) : 0;
    stream_current->close(h);
    errno = write_error;
    return failed ? 0 : written;
}

int32_t r3d_write_materials_mem(const void *data, uint32_t length, const char *text) {
    const stream_block block = {static_cast<const uint8_t *>(data), length};
    stream_select(1);
    const int32_t r = r3d_write_materials(&block, text);
    stream_select(0);
    return r;
}

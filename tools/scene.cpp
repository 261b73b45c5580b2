// scene.cpp -- velmora7-scene: loads a scene file the way the engine does (a
// 3DS scene, an engine object file or a raw mesh) and prints what the engine
// makes of it, one item per line, so that a scene's author can check a file.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/r3d.h"
#include "loaders/iff.h"
#include "loaders/ld3ds.h"
#include "loaders/materials.h"
#include "tools/outfile.h"
#include "tools/scene_view.h"

namespace {

const char help_text[] =
    "usage: velmora7-scene FILE [--camera N] [--texture NAME=FILE ...] [--materials TEXT ...]\n"
    "                           [rendering options]\n"
    "       velmora7-scene FILE --write-materials\n"
    "\n"
    "Loads FILE through the engine's loaders - a 3DS scene, else an engine\n"
    "object file, else a raw mesh - and prints one item per line:\n"
    "\n"
    "  objects N segment FIRST LAST\n"
    "  object I NAME vertices V faces F parent P material MAT\n"
    "  camera NAME position X Y Z target X Y Z roll R\n"
    "  track camera position K roll K target K\n"
    "  track object I position K rotation K\n"
    "\n"
    "Numbers are in engine units (3DS units x 256, angles in 1024ths of a turn),\n"
    "floats with three decimals. I counts objects from 0 in list order; P is the\n"
    "parent's I, -1 for none; a missing name or material prints as '-'. K are\n"
    "key counts. The camera and track lines are left out when the file has none.\n"
    "FIRST LAST is the segment that --png --percent, --frames and --window animate\n"
    "over: the 3DS file's keyframe segment whenever it has one, with or without a\n"
    "camera; 0 0 for a file without one (nothing moves then).\n"
    "\n"
    "  --camera N          the 3DS file's N-th camera (default 1, the first); a\n"
    "                      number beyond the file's cameras: exit code 1, saying\n"
    "                      how many it has\n"
    "  --texture NAME=FILE register the IFF picture FILE under the texture name\n"
    "                      NAME (1 to 13 characters, as a materials text writes\n"
    "                      it) before any text is applied, for whatever use a text\n"
    "                      makes of it: colour, environment or bump map (may be\n"
    "                      given again, for other names)\n"
    "  --materials TEXT    apply the materials text TEXT to the objects (may be\n"
    "                      given again; applied in order) and print for each text\n"
    "                      materials TEXT entries N objects M faces F\n"
    "                      (its entries, and the objects and faces they were applied\n"
    "                      to), then for each object\n"
    "                      material I colour RRGGBB flags F texture T environment E bump B\n"
    "                      (F in hex, texture names or '-'). Texture names are looked up\n"
    "                      among the --texture names, then as picture files beside\n"
    "                      TEXT. A texture that is not found or cannot be decoded:\n"
    "                      a line naming it and why, exit code 1 after the output.\n"
    "                      The first line that does not begin with \"M: \" (a blank\n"
    "                      line, say) ends a text; a text that ends before its\n"
    "                      first entry: a line naming it, exit code 1.\n"
    "  --write-materials   print the materials text of the 3DS file's (or material\n"
    "                      library's) material entries instead, and nothing else;\n"
    "                      it takes no other option\n"
    "  --help              this text\n"
    "\n"
    "A file that yields no object: what each reader tried made of it, exit code\n"
    "1. A camera or track that is there but cannot be read: one line naming it\n"
    "and the chunk, exit code 1. Bad options, and options that would be\n"
    "ignored: one line naming the option and why, exit code 2.\n"
    "\n";

// One formatted line of the summary; a failed write is reported once, at the end.
[[gnu::format(printf, 1, 2)]] void print_line(const char *format, ...) {
    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(size_t(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.pop_back();
    tool_print(line);
}

int stdout_failed() {
    std::fprintf(stderr, "velmora7-scene: cannot write standard output: %s\n", tool_stdout_reason().c_str());
    return 1;
}

int usage_error(const std::string &what) {
    std::fprintf(stderr, "velmora7-scene: %s (see --help)\n", what.c_str());
    return 2;
}

bool parse_camera(const char *text, int32_t *n) {
    if (*text == '\0') return false;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9') return false;
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    if (errno != 0 || v < 1 || v > 65535) return false;
    *n = int32_t(v);
    return true;
}

// A texture name as a materials text holds it and the registry compares it.
constexpr size_t TEXTURE_NAME_MAX = 13;

// A picture given with --texture: registered under the name a text uses.
struct named_picture {
    std::string name, file;
};

bool parse_named_picture(const char *text, named_picture *p) {
    const char *eq = std::strchr(text, '=');
    if (!eq) return false;
    p->name.assign(text, eq);
    p->file = eq + 1;
    return !p->name.empty() && p->name.size() <= TEXTURE_NAME_MAX && !p->file.empty();
}

// Registers the picture at both depths a text may ask for it: 32 bits for a
// colour or environment map, 8 for a bump map (and for every map of an 8-bit
// render). The tool's own references go into held; false with a message.
bool register_picture(const named_picture &p, std::vector<r3d_texture> *held) {
    if (std::FILE *f = std::fopen(p.file.c_str(), "rb")) {
        std::fclose(f);
    } else {
        std::fprintf(stderr, "velmora7-scene: cannot open %s: %s\n", p.file.c_str(), std::strerror(errno));
        return false;
    }
    for (int32_t depth : {32, 8}) {
        r3d_texture t = iff_load_texture(p.file.c_str(), depth);
        if (!t) {
            std::fprintf(stderr, "velmora7-scene: %s: cannot be decoded: %s\n", p.file.c_str(),
                         iff_file_kind(p.file.c_str()) != IFF_KIND_IFF ? "not an IFF picture" : iff_status);
            return false;
        }
        r3d_texture_header *h = r3d_texture_head(t);
        std::memset(h->name, 0, sizeof h->name);
        std::memcpy(h->name, p.name.data(), p.name.size());
        if (r3d_texture_ref(t) <= 0) {
            r3d_texture_free(t);
            std::fputs("velmora7-scene: out of memory\n", stderr);
            return false;
        }
        held->push_back(t);
    }
    return true;
}

void drop_textures(const std::vector<r3d_texture> &held) {
    for (r3d_texture t : held)
        if (r3d_texture_unref(t) == 0) r3d_texture_free(t);
}

// The folder a text lies in, with its '/', or "": where the loader looks for
// the pictures the text names.
std::string folder_of(const char *text) {
    const char *slash = std::strrchr(text, '/');
    return slash ? std::string(text, size_t(slash - text) + 1) : std::string();
}

// The texts give colour and environment maps at 32 bits, as the engine's
// loader does; the 8-bit fillers take 8-bit textures (palette indices) and
// leave out faces whose textures are not. Each such map is replaced by the
// same picture at 8 bits: registered under its name (--texture), else loaded
// again from the folder of a text, as the loader found it. False, with a
// message, when one cannot be had at 8 bits.
bool textures_at_8_bits(r3d_scene *s, const std::vector<const char *> &texts) {
    std::set<std::string> missing;
    for (r3d_node *n = s->objects->first; n; n = n->next)
        for (r3d_texture *slot : {&n->object->texture, &n->object->env_texture}) {
            const r3d_texture t = *slot;
            if (!t || r3d_texture_head(t)->depth == 8) continue;
            const std::string name(r3d_texture_head(t)->name, strnlen(r3d_texture_head(t)->name, TEXTURE_NAME_MAX));
            r3d_texture t8 = r3d_texture_find(name.c_str(), 8);
            const bool registered = t8 != nullptr;
            for (size_t i = 0; !t8 && i < texts.size(); i++) t8 = r3d_texture_get((folder_of(texts[i]) + name).c_str(), 8);
            if (!t8 || r3d_texture_ref(t8) <= 0) {
                if (t8 && !registered) r3d_texture_free(t8);
                missing.insert(name);
                continue;
            }
            if (r3d_texture_unref(t) == 0) r3d_texture_free(t);
            *slot = t8;
        }
    for (const std::string &name : missing)
        std::fprintf(stderr, "velmora7-scene: texture %s cannot be loaded at 8 bits; its faces are left out\n",
                     name.c_str());
    return missing.empty();
}

// How many cameras a 3DS file has: cameras 1 to N load, N + 1 does not.
int32_t camera_count(const char *path) {
    int32_t n = 0;
    for (bool more = true; more; n += more) {
        r3d_scene cam{};
        more = r3d_scene_init(&cam) == 0 && r3d_load_camera(path, n + 1, &cam) == 0;
        r3d_scene_free(&cam);  // nothing when a failed load has freed it already
    }
    return n;
}

std::string shown(const char *name, size_t size) {
    std::string s(name, strnlen(name, size));
    return s.empty() ? "-" : s;
}

// A float with three decimals, never "-0.000".
std::string num(float v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", double(v));
    return std::strcmp(b, "-0.000") == 0 ? "0.000" : b;
}

std::string texture_name(r3d_texture t) {
    return t ? shown(r3d_texture_head(t)->name, sizeof r3d_texture_head(t)->name) : "-";
}

std::string vec(const r3d_vec3 &v) { return num(v.x) + " " + num(v.y) + " " + num(v.z); }

// Loads the objects through the readers in turn, until one yields an
// object. When none does, says what each reader tried made of the file (a
// file of four zero bytes is a valid object file and a valid raw mesh, both
// empty) and returns false.
bool load_objects(const char *path, r3d_scene *s, bool *from_3ds) {
    std::vector<std::string> tried;
    auto refused = [&](const char *reader, std::string why) {
        if (s->objects->count > 0) why += " (after " + std::to_string(s->objects->count) + " objects)";
        tried.push_back(std::string(reader) + ": " + why);
    };
    *from_3ds = ld3ds_read_objects(path, s) == 0 && s->objects->count > 0;
    if (*from_3ds) return true;
    refused("3DS scene", ld3ds_status);
    if (s->objects->count == 0) {
        if (r3d_read_object_file(path, s) == 0 && s->objects->count > 0) return true;
        refused("engine object file", ld3ds_status);
    }
    if (s->objects->count == 0) {
        r3d_object *o = r3d_load_mesh(path);
        std::string why = ld3ds_status;
        if (o && o->vertex_count == 0 && o->face_count == 0) {
            why = "no vertices and no faces";
        } else if (o && r3d_scene_add_object(s, o, -1) == 0) {
            return true;
        } else if (o) {
            why = "the scene cannot take it (no memory)";
        }
        r3d_object_free(o);
        refused("raw mesh", why);
    }
    std::fprintf(stderr, "velmora7-scene: %s: cannot be loaded; the readers tried:\n", path);
    for (const std::string &line : tried) std::fprintf(stderr, "  %s\n", line.c_str());
    return false;
}

// What a materials text gave, said once it is applied: the summary's line
// into *line, the failures and an early end on the standard error. False
// when no entry could be read from it at all, which is an error.
bool report_materials(const char *text, const r3d_materials_report &r, std::string *line) {
    // How the line that ended the text for the reader is, by end_kind.
    static const char *const ends[] = {"", "is blank", "does not begin with \"M: \""};
    if (r.entries == 0) {
        if (r.end_kind == R3D_TEXT_END_DATA)
            std::fprintf(stderr, "velmora7-scene: %s: line %d: the text is empty, no material entry\n", text,
                         r.end_line);
        else
            std::fprintf(stderr, "velmora7-scene: %s: line %d %s and ends the text: no material entry\n", text,
                         r.end_line, ends[r.end_kind]);
        return false;
    }
    if (r.unread)
        std::fprintf(stderr, "velmora7-scene: %s: line %d %s and ends the text; the lines after it are not read\n",
                     text, r.end_line, ends[r.end_kind]);
    for (int32_t i = 0; i < r.failures && i < R3D_MATERIALS_FAILURES; i++)
        std::fprintf(stderr, "velmora7-scene: %s: %s\n", text, r.failure[i]);
    if (r.failures > R3D_MATERIALS_FAILURES)
        std::fprintf(stderr, "velmora7-scene: %s: %d more textures not obtained\n", text,
                     r.failures - R3D_MATERIALS_FAILURES);
    *line = "materials " + std::string(text) + " entries " + std::to_string(r.entries) + " objects " +
            std::to_string(r.objects) + " faces " + std::to_string(r.faces);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    // Stops (Ctrl-C, SIGTERM) are taken where frames are written; a window
    // ends on them through its own quit event.
    tool_files_begin();
    const char *path = nullptr;
    int32_t camera = 1;
    bool camera_given = false, write_materials = false;
    std::vector<const char *> materials;
    std::vector<named_picture> pictures;
    std::vector<std::string> others;  // every option but --write-materials, for its check
    scene_view_options view;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1] != '\0' && std::strcmp(argv[i], "--write-materials") != 0)
            others.push_back(argv[i]);
        const char *bad = nullptr;
        int32_t used = scene_view_option(argc, argv, i, &view, &bad);
        if (used < 0) return usage_error(bad);
        if (used > 0) {
            i += used - 1;
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            if (tool_print(help_text) && tool_print(scene_view_help) && tool_print_done()) return 0;
            return stdout_failed();
        }
        if (std::strcmp(argv[i], "--write-materials") == 0) {
            write_materials = true;
        } else if (std::strcmp(argv[i], "--materials") == 0) {
            if (i + 1 >= argc) return usage_error("--materials needs a text file");
            materials.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--texture") == 0) {
            named_picture p;
            if (i + 1 >= argc || !parse_named_picture(argv[++i], &p))
                return usage_error("--texture needs NAME=FILE, NAME of 1 to 13 characters");
            for (const named_picture &q : pictures)
                if (q.name == p.name) return usage_error("--texture " + p.name + " given twice");
            pictures.push_back(p);
        } else if (std::strcmp(argv[i], "--camera") == 0) {
            if (i + 1 >= argc || !parse_camera(argv[++i], &camera)) return usage_error("--camera needs a number from 1");
            camera_given = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage_error(std::string("unknown option ") + argv[i]);
        } else if (path) {
            return usage_error("one FILE only");
        } else {
            path = argv[i];
        }
    }
    if (!path) return usage_error("no FILE given");
    if (write_materials && !others.empty())
        return usage_error("--write-materials takes no other option (" + others[0] + " given)");
    if (const std::string bad = scene_view_check(view); !bad.empty()) return usage_error(bad);
    if (std::FILE *f = std::fopen(path, "rb")) {
        std::fclose(f);
    } else {
        std::fprintf(stderr, "velmora7-scene: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    for (const char *text : materials) {
        if (std::FILE *f = std::fopen(text, "rb")) {
            std::fclose(f);
        } else {
            std::fprintf(stderr, "velmora7-scene: cannot open %s: %s\n", text, std::strerror(errno));
            return 1;
        }
    }
    if (write_materials) {
        if (r3d_write_materials(path, nullptr) > 0) return 0;
        if (errno != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "velmora7-scene: cannot write standard output: %s\n",
                         std::strerror(errno ? errno : EIO));
            return 1;
        }
        std::fprintf(stderr, "velmora7-scene: %s: no material entries (or not a 3DS scene or material library)\n",
                     path);
        return 1;
    }

    r3d_scene scene;
    if (r3d_scene_init(&scene) != 0) {
        std::fputs("velmora7-scene: out of memory\n", stderr);
        return 1;
    }
    bool from_3ds = false;
    if (!load_objects(path, &scene, &from_3ds)) {
        r3d_scene_free(&scene);
        return 1;
    }

    // The camera goes into a scene of its own: a file with fewer cameras
    // frees the scene it was loading into. A camera or track that is absent
    // leaves its line out; one that is there but cannot be read is an error.
    bool has_camera = false, has_camera_tracks = false, damaged = false;
    if (from_3ds) {
        r3d_scene cam{};
        if (r3d_scene_init(&cam) == 0) {
            if (r3d_load_camera(path, camera, &cam) == 0) {
                has_camera = true;
                std::memcpy(scene.camera_name, cam.camera_name, sizeof scene.camera_name);
                scene.camera_position = cam.camera_position;
                scene.camera_target = cam.camera_target;
                scene.camera_angles = cam.camera_angles;
                has_camera_tracks = r3d_load_camera_tracks(path, scene.camera_name, &scene) == 0;
            }
            damaged = !has_camera_tracks && ld3ds_status[0];
        }
        r3d_scene_free(&cam);  // nothing when a failed load has freed it already
        if (!damaged) damaged = r3d_load_node_tracks(path, &scene) != 0 && ld3ds_status[0];
    }
    // A camera asked for by number that the file does not have is known
    // only now; the default camera may be absent.
    if (!damaged && camera_given && !has_camera) {
        if (from_3ds) {
            const int32_t n = camera_count(path);
            std::fprintf(stderr, "velmora7-scene: %s: no camera %d: the file has %d camera%s\n", path, camera, n,
                         n == 1 ? "" : "s");
        } else {
            std::fprintf(stderr, "velmora7-scene: %s: no camera %d: the file is not a 3DS scene and has no cameras\n",
                         path, camera);
        }
        damaged = true;
    } else if (damaged) {
        std::fprintf(stderr, "velmora7-scene: %s: %s\n", path, ld3ds_status);
    }
    std::vector<r3d_texture> held;
    for (size_t k = 0; !damaged && k < pictures.size(); k++) damaged = !register_picture(pictures[k], &held);
    if (damaged) {
        r3d_scene_release(&scene);
        r3d_scene_free(&scene);
        drop_textures(held);
        return 1;
    }
    if (from_3ds && scene.first_frame == scene.last_frame) scene_view_segment(path, &scene);

    bool textures_found = true, entries_read = true;
    std::vector<std::string> applied;
    for (const char *text : materials) {
        r3d_materials_report report;
        textures_found = r3d_load_materials(text, &scene, &report) == 0 && textures_found;
        applied.emplace_back();
        entries_read = report_materials(text, report, &applied.back()) && entries_read;
    }
    if (!entries_read) {
        r3d_scene_release(&scene);
        r3d_scene_free(&scene);
        return 1;
    }
    if (view.renders()) {
        // The frames are the output: what the texts gave goes with the other notes.
        for (const std::string &line : applied) std::fprintf(stderr, "velmora7-scene: %s\n", line.c_str());
        if (view.depth == 8 && !textures_at_8_bits(&scene, materials)) textures_found = false;
        int code = scene_view_run(&scene, has_camera, view);
        if (code == 0 && !textures_found) code = 1;
        r3d_scene_release(&scene);
        r3d_scene_free(&scene);
        drop_textures(held);
        return code;
    }

    print_line("objects %d segment %d %d\n", scene.objects->count, scene.first_frame, scene.last_frame);
    int32_t i = 0;
    for (r3d_node *n = scene.objects->first; n; n = n->next, i++) {
        int32_t parent = -1, j = 0;
        for (r3d_node *m = scene.objects->first; m != n; m = m->next, j++)
            if (m == n->parent) parent = j;
        const r3d_object *o = n->object;
        print_line("object %d %s vertices %d faces %d parent %d material %s\n", i,
                   shown(o->name, sizeof o->name).c_str(), o->vertex_count, o->face_count, parent,
                   shown(o->material_name, sizeof o->material_name).c_str());
    }
    if (has_camera)
        print_line("camera %s position %s target %s roll %s\n",
                   shown(scene.camera_name, sizeof scene.camera_name).c_str(), vec(scene.camera_position).c_str(),
                   vec(scene.camera_target).c_str(), num(scene.camera_angles.z).c_str());
    if (has_camera_tracks)
        print_line("track camera position %d roll %d target %d\n", scene.position_key_count,
                   scene.roll_key_count, scene.target_key_count);
    i = 0;
    for (r3d_node *n = scene.objects->first; n; n = n->next, i++)
        if (n->position_keys)  // both tracks read
            print_line("track object %d position %d rotation %d\n", i, n->position_key_count,
                       n->rotation_key_count);
    for (const std::string &line : applied) print_line("%s\n", line.c_str());
    i = 0;
    for (r3d_node *n = scene.objects->first; !materials.empty() && n; n = n->next, i++) {
        const r3d_object *o = n->object;
        print_line("material %d colour %06X flags %X texture %s environment %s bump %s\n", i,
                   unsigned(o->colour) & 0xFFFFFFu, unsigned(o->flags), texture_name(o->texture).c_str(),
                   texture_name(o->env_texture).c_str(), texture_name(o->bump_texture).c_str());
    }
    r3d_scene_release(&scene);
    r3d_scene_free(&scene);
    drop_textures(held);
    if (!tool_print_done()) return stdout_failed();
    return textures_found ? 0 : 1;
}

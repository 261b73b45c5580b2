// scene_view.cpp -- velmora7-scene's pictures.
//
// The engine renders as the production does: 32-bit output over black, the
// light as it is after program load, the light levels the production sets
// before each 3D frame, a z-buffer unless asked otherwise. A scene without a
// camera is shown as a model viewer would, from a three-quarter view above
// its lit side, after scaling a small scene up by a power of two (exact in
// floats) so that the near plane does not cut it.
#include "tools/scene_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "display/disp.h"
#include "engine/anim.h"
#include "engine/pipeline.h"
#include "loaders/ld3ds.h"
#include "loaders/stream.h"
#include "tools/outfile.h"
#include "tools/png.h"

const char scene_view_help[] =
    "Rendering (instead of the summary):\n"
    "  --png OUT        animate to P percent of the keyframe segment and write one\n"
    "                   frame as a PNG\n"
    "  --percent P      0..100 (default 0)\n"
    "  --size WxH       the frame's size, 1x1 to 640x480 (default 320x240)\n"
    "  --flags F        render flags for every object (decimal or 0x hex); without\n"
    "                   it objects keep the flags their file gives, and those left\n"
    "                   at the loader's default (1, flat) get Gouraud shading (2)\n"
    "  --zbuffer on|off with a z-buffer (default) or in the depth sort's\n"
    "                   back-to-front order alone\n"
    "  --depth 8|32     bits per output pixel (default 32); 8-bit frames hold\n"
    "                   palette indices and are written through a grey palette\n"
    "                   (index i as grey level i); the textures of a materials\n"
    "                   text and of --texture are then loaded at 8 bits, palette\n"
    "                   indices as the 8-bit fillers take them\n"
    "  --frames N --out DIR\n"
    "                   N frames at i * 100 / N percent (i = 0 .. N-1) as\n"
    "                   DIR/frame_NNNN.png\n"
    "  --window         play the segment in a loop in the 640x480 window (the\n"
    "                   320x240 frame doubled, as the production shows it), 30\n"
    "                   keyframes a second, until a key is pressed\n"
    "--percent, --size, --flags, --zbuffer and --depth need one of --png, --frames\n"
    "and --window; --percent goes with --png only, --size not with --window. An\n"
    "option that would be ignored is a usage error (exit code 2).\n"
    "Frames are drawn over black (index 0 at 8 bits); the light is at (900, 1000, -400) with levels\n"
    "96 (ambient) and 160 (range), as the production sets them.\n"
    "Scale: the near plane lies 13520 engine units (52.8 file units) from the\n"
    "camera, and many models are a few units across. Each object's bounding\n"
    "sphere is taken about the box around its vertices (at the first frame\n"
    "drawn); C is the centre of the box around these spheres and R the radius\n"
    "about C that holds them all. A scene with R below 16384 engine units (64\n"
    "file units) is first scaled up by the smallest power of two that brings R\n"
    "to 16384 or more: vertices, mesh origins, positions, pivots, placements,\n"
    "position keys and the camera's position, target and their keys are\n"
    "multiplied by it, which is exact in floats; rotations, normals and the\n"
    "light stay as they are.\n"
    "A scene without a camera is viewed as in a model viewer: from above its lit\n"
    "side (the light lies towards +x, +y, -z; z is up), the camera at C + 2.25 R\n"
    "along (1, 1, 0.8), looking at C with no roll, so that the whole scene is in\n"
    "view and fills most of the frame's height.\n"
    "Objects whose flags ask for a colour texture, environment map or bump map\n"
    "they do not have get stand-ins at the frame's depth: a checkerboard of\n"
    "32-texel squares, an environment map lit at its centre, and the bump map\n"
    "derived from the checkerboard.\n"
    "A frame that cannot be written or rendered: a message and exit code 1; no\n"
    "partial file is left under the final name.\n";

namespace {

constexpr float VIEW_MIN_RADIUS = 16384.0f;  // engine units; 1.4 R stays clear of the near plane
constexpr float VIEW_DISTANCE = 2.25f;       // radii from the centre: the sphere fills most of the height
constexpr float VIEW_FPS = 30.0f;            // keyframes a second in the window

bool parse_int(const char *t, int32_t *out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(t, &end, 0);
    if (errno || end == t || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = int32_t(v);
    return true;
}

struct sphere {
    r3d_vec3 c;
    float r;
};

// The centre of the box around the spheres, and the radius about it that holds them all.
void bounds(const std::vector<sphere> &sp, r3d_vec3 *centre, float *radius) {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (size_t i = 0; i < sp.size(); i++) {
        const float c[3] = {sp[i].c.x, sp[i].c.y, sp[i].c.z};
        for (int k = 0; k < 3; k++) {
            lo[k] = i ? std::min(lo[k], c[k] - sp[i].r) : c[k] - sp[i].r;
            hi[k] = i ? std::max(hi[k], c[k] + sp[i].r) : c[k] + sp[i].r;
        }
    }
    *centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    float r = 1;
    for (const sphere &p : sp) {
        float dx = p.c.x - centre->x, dy = p.c.y - centre->y, dz = p.c.z - centre->z;
        r = std::max(r, std::sqrt(dx * dx + dy * dy + dz * dz) + p.r);
    }
    *radius = r;
}

// Every object's bounding sphere in the world, with a camera at the origin
// looking down -z (view matrices are then world matrices): centred on the box
// around its vertices, which fits a model more closely than the culling
// sphere about the mesh origin.
std::vector<sphere> world_spheres(r3d_scene *s) {
    r3d_scene probe = *s;
    probe.camera_mode = 0;
    probe.camera_position = {0, 0, 0};
    probe.camera_target = {0, 0, -1};
    probe.camera_angles = {0, 0, 0};
    probe.eye_offset = {0, 0, 0};
    r3d_camera_matrix(&probe);
    std::vector<sphere> out;
    std::vector<float> world;
    for (r3d_node *n = s->objects->first; n; n = n->next) {
        r3d_object *o = n->object;
        r3d_object_view(&probe, n);
        if (o->vertex_count <= 0 || !o->vertices) continue;
        world.resize(size_t(o->vertex_count) * 3);
        r3d_transform_points(o->vertex_count, &o->view, o->vertices, world.data());
        std::vector<sphere> points;
        for (int32_t i = 0; i < o->vertex_count; i++)
            points.push_back({{world[size_t(i) * 3], world[size_t(i) * 3 + 1], world[size_t(i) * 3 + 2]}, 0});
        sphere sp;
        bounds(points, &sp.c, &sp.r);
        out.push_back(sp);
    }
    return out;
}

void scale3(float *v, float k) {
    v[0] *= k, v[1] *= k, v[2] *= k;
}

// Multiplies every length in the scene by k (a power of two). Clones share
// their vertex arrays, which are scaled once.
void scale_scene(r3d_scene *s, float k) {
    std::set<const float *> done;
    for (r3d_node *n = s->objects->first; n; n = n->next) {
        r3d_object *o = n->object;
        if (o->vertices && done.insert(o->vertices).second)
            for (int32_t i = 0; i < o->vertex_count * 3; i++) o->vertices[i] *= k;
        for (int i : {3, 7, 11}) o->mesh.m[i] *= k, o->local.m[i] *= k;
        scale3(&o->position.x, k);
        scale3(&o->pivot.x, k);
        o->radius *= k;
        for (int32_t i = 0; n->position_keys && i < n->position_key_count; i++)
            scale3(&n->position_keys[i].x, k);
    }
    scale3(&s->camera_position.x, k);
    scale3(&s->camera_target.x, k);
    for (int32_t i = 0; s->position_keys && i < s->position_key_count; i++) scale3(&s->position_keys[i].x, k);
    for (int32_t i = 0; s->target_keys && i < s->target_key_count; i++) scale3(&s->target_keys[i].x, k);
}

// Scales a small scene up, and places the model viewer's camera when the
// scene has none.
void frame_scene(r3d_scene *s, bool has_camera, float percent) {
    r3d_scene_animate(s, percent);
    r3d_vec3 c;
    float r;
    bounds(world_spheres(s), &c, &r);
    if (r < VIEW_MIN_RADIUS) {
        float k = 1;
        while (r * k < VIEW_MIN_RADIUS) k *= 2;
        scale_scene(s, k);
        r3d_scene_animate(s, percent);
        bounds(world_spheres(s), &c, &r);
    }
    if (has_camera) return;
    r3d_vec3 dir = {1, 1, 0.8f};
    r3d_normalize(&dir);
    s->camera_mode = 0;
    s->camera_target = c;
    s->camera_position = {c.x + dir.x * VIEW_DISTANCE * r, c.y + dir.y * VIEW_DISTANCE * r,
                          c.z + dir.z * VIEW_DISTANCE * r};
    s->camera_angles = {0, 0, 0};
}

// Textures for objects whose flags need one they lack: a checkerboard of
// 32-texel squares with a gentle ramp inside each, and an environment map
// bright at its centre, where a normal facing the viewer looks. Registered,
// so that the objects' references release them.
r3d_texture view_texture(int32_t depth, bool environment) {
    r3d_texture t = r3d_texture_alloc(depth <= 8 ? 8 : 32);
    if (!t) return nullptr;
    for (int32_t y = 0; y < 256; y++)
        for (int32_t x = 0; x < 256; x++) {
            int32_t level;
            if (environment) {
                const float d = std::hypot(float(x - 128), float(y - 128)) / 128.0f;
                level = int32_t(255.0f * std::max(0.0f, 1.0f - d * d));
            } else {
                level = ((x >> 5) + (y >> 5)) & 1 ? 224 - (y & 31) : 96 + (x & 31);
            }
            if (depth <= 8)
                t[y * 256 + x] = uint8_t(level);
            else
                reinterpret_cast<uint32_t *>(t)[y * 256 + x] =
                    environment ? uint32_t(level) * 0x010101u : uint32_t(level) << 16 | uint32_t(level * 3 / 4) << 8 | 64u;
        }
    r3d_texture_ref(t);
    return t;
}

// The objects given a bump map made here. Such a map is never registered, so
// freeing its object leaves it: it lives until r3d_object_drop_bump, which
// the tool calls once it is done with the object (it makes no clones, whose
// registry references would otherwise have to go first).
std::vector<r3d_object *> give_view_textures(r3d_scene *s, int32_t depth) {
    std::vector<r3d_object *> bumped;
    r3d_texture colour = nullptr, environment = nullptr;
    for (r3d_node *n = s->objects->first; n; n = n->next) {
        r3d_object *o = n->object;
        if ((o->flags & (R3D_TEXTURE | R3D_BUMP)) && !o->texture) {
            if (!colour) colour = view_texture(depth, false);
            else r3d_texture_ref(colour);
            o->texture = colour;
        }
        if ((o->flags & (R3D_ENVMAP | R3D_BUMP)) && !o->env_texture) {
            if (!environment) environment = view_texture(depth, true);
            else r3d_texture_ref(environment);
            o->env_texture = environment;
        }
        if ((o->flags & R3D_BUMP) && o->texture && !o->bump_texture && r3d_object_make_bump(o))
            bumped.push_back(o);
    }
    return bumped;
}

// The engine's output: pixel32 frames directly, 8-bit ones in px8 and
// expanded into px through the grey palette after each frame.
struct view_frame {
    int32_t depth;
    std::vector<pixel32> px;
    std::vector<uint8_t> px8;
    void *output() { return depth > 8 ? static_cast<void *>(px.data()) : px8.data(); }
};

// One frame at percent into f (cleared to black); false if the engine refused it.
bool render(r3d_scene *s, float percent, view_frame &f) {
    r3d_scene_animate(s, percent);  // a segment of length 0 keeps the scene as loaded
    std::fill(f.px.begin(), f.px.end(), 0);
    std::fill(f.px8.begin(), f.px8.end(), 0);
    if (r3d_scene_render(s) != 0) return false;
    if (f.depth <= 8)
        for (size_t i = 0; i < f.px.size(); i++) f.px[i] = pixel32(f.px8[i]) * 0x010101u;
    return true;
}

bool write_png(const std::string &path, const std::vector<pixel32> &px, int32_t w, int32_t h) {
    std::string why;
    if (!tool_write_png(path, px.data(), w, h, 6, &why)) {
        std::fprintf(stderr, "velmora7-scene: cannot write %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

int play_window(r3d_scene *s, view_frame &f) {
    disp_use_driver(&fbcon_sdl);
    disp_open();
    const auto start = std::chrono::steady_clock::now();
    const float length = float(s->last_frame - s->first_frame);
    int code = 0;
    while (!disp_key_pressed()) {
        float t = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
        float percent = length > 0 ? std::fmod(t * VIEW_FPS, length) / length * 100.0f : 0.0f;
        if (!render(s, percent, f)) {
            std::fputs("velmora7-scene: the scene cannot be rendered\n", stderr);
            code = 1;
            break;
        }
        disp_present(f.px.data());
    }
    disp_close();
    return code;
}

}  // namespace

int32_t scene_view_option(int argc, char **argv, int i, scene_view_options *o, const char **error) {
    const char *a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto bad = [&](const char *why) {
        *error = why;
        return -1;
    };
    if (std::strcmp(a, "--window") == 0) {
        o->window = true;
        return 1;
    }
    bool ours = false;
    for (const char *name : {"--png", "--percent", "--size", "--flags", "--zbuffer", "--depth", "--frames", "--out"})
        ours = ours || std::strcmp(a, name) == 0;
    if (!ours) return 0;
    if (!v) return bad("an option without its value");
    for (const char *name : {"--percent", "--size", "--flags", "--zbuffer", "--depth"})
        if (std::strcmp(a, name) == 0) o->frame_options.push_back(name);
    if (std::strcmp(a, "--png") == 0) {
        if (!*v) return bad("--png needs a file name");
        o->png = v;
    } else if (std::strcmp(a, "--out") == 0) {
        if (!*v) return bad("--out needs a folder");
        o->out_dir = v;
    } else if (std::strcmp(a, "--percent") == 0) {
        char *end = nullptr;
        float p = std::strtof(v, &end);
        if (end == v || *end || !(p >= 0 && p <= 100)) return bad("--percent needs a number from 0 to 100");
        o->percent = p;
    } else if (std::strcmp(a, "--size") == 0) {
        int w = 0, h = 0;
        char tail = 0;
        if (std::sscanf(v, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > R3D_MAX_WIDTH ||
            h > R3D_MAX_HEIGHT)
            return bad("--size needs WxH from 1x1 to 640x480");
        o->width = w, o->height = h;
    } else if (std::strcmp(a, "--flags") == 0) {
        if (!parse_int(v, &o->flags) || o->flags < 0 || o->flags > 0x3FF)
            return bad("--flags needs render flags from 0 to 0x3FF");
    } else if (std::strcmp(a, "--zbuffer") == 0) {
        if (std::strcmp(v, "on") != 0 && std::strcmp(v, "off") != 0) return bad("--zbuffer needs on or off");
        o->zbuffer = std::strcmp(v, "on") == 0;
    } else if (std::strcmp(a, "--depth") == 0) {
        if (std::strcmp(v, "8") != 0 && std::strcmp(v, "32") != 0) return bad("--depth needs 8 or 32");
        o->depth = std::strcmp(v, "8") == 0 ? 8 : 32;
    } else if (std::strcmp(a, "--frames") == 0) {
        if (!parse_int(v, &o->frames) || o->frames < 1 || o->frames > 9999)
            return bad("--frames needs a number from 1 to 9999");
    }
    return 2;
}

std::string scene_view_check(const scene_view_options &o) {
    int modes = !o.png.empty() + (o.frames > 0) + o.window;
    if (modes > 1) return "--png, --frames and --window exclude each other";
    if (o.frames > 0 && o.out_dir.empty()) return "--frames needs --out DIR";
    if (!o.out_dir.empty() && o.frames == 0) return "--out goes with --frames";
    // An option that would change nothing is refused rather than dropped.
    for (const std::string &name : o.frame_options) {
        if (modes == 0) return name + " draws nothing without --png, --frames or --window";
        if (name == "--percent" && o.png.empty())
            return "--percent goes with --png (--frames and --window run through the whole segment)";
        if (name == "--size" && o.window) return "--size goes with --png or --frames (the window is 320x240)";
    }
    return "";
}

// The engine reads the segment with the camera's tracks; a scene without a
// camera (or whose camera has no tracks) still animates its objects over it,
// so the summary and the pictures take it from the file.
void scene_view_segment(const char *path, r3d_scene *s) {
    void *h = stream_current->open(path, "rb");
    if (!h) return;
    int32_t main = ld3ds_read_header(h, 0x4D4D);
    int32_t keyframer = main > LD3DS_HEADER ? ld3ds_find_chunk(h, 0xB000, main - LD3DS_HEADER) : 0;
    int32_t segment = keyframer > LD3DS_HEADER ? ld3ds_find_chunk(h, 0xB008, keyframer - LD3DS_HEADER) : 0;
    int32_t frames[2];
    if (segment >= LD3DS_HEADER + 8 && stream_current->read_items(frames, 4, 2, h) == 2) {
        s->first_frame = frames[0];
        s->last_frame = frames[1];
    }
    stream_current->close(h);
}

int scene_view_run(r3d_scene *s, bool has_camera, const scene_view_options &o) {
    r3d_set_light_levels(96, 160);
    for (r3d_node *n = s->objects->first; n; n = n->next) {
        r3d_object *obj = n->object;
        if (o.flags >= 0)
            obj->flags = o.flags;
        else if (obj->flags == R3D_FLAT)
            obj->flags = R3D_GOURAUD;
    }
    const std::vector<r3d_object *> bumped = give_view_textures(s, o.depth);
    auto done = [&](int code) {
        for (r3d_object *obj : bumped) r3d_object_drop_bump(obj);
        return code;
    };
    const int32_t w = o.window ? FRAME_W : o.width, h = o.window ? FRAME_H : o.height;
    view_frame f{o.depth, std::vector<pixel32>(size_t(w) * size_t(h)),
                 std::vector<uint8_t>(o.depth > 8 ? 0 : size_t(w) * size_t(h))};
    if (r3d_scene_set_size(s, w, h, o.depth) || r3d_scene_set_output(s, f.output()) ||
        (o.zbuffer && r3d_scene_zbuffer(s, 1))) {
        std::fputs("velmora7-scene: cannot set up the frame\n", stderr);
        return done(1);
    }
    frame_scene(s, has_camera, o.frames > 0 || o.window ? 0.0f : o.percent);
    int code = 0;
    if (o.window) {
        code = play_window(s, f);
    } else if (!o.png.empty()) {
        if (!render(s, o.percent, f)) {
            std::fputs("velmora7-scene: the scene cannot be rendered\n", stderr);
            code = 1;
        } else if (!write_png(o.png, f.px, w, h)) {
            code = 1;
        }
    } else {
        std::string why;
        if (!tool_folder_ready(o.out_dir, &why)) {
            std::fprintf(stderr, "velmora7-scene: cannot write into %s: %s\n", o.out_dir.c_str(), why.c_str());
            code = 1;
        }
        // Ctrl-C or SIGTERM ends the sequence before its next frame; the
        // frames written so far are whole.
        tool_stops_begin();
        for (int32_t i = 0; i < o.frames && code == 0; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%04d.png", i);
            if (tool_stop_requested()) {
                std::fprintf(stderr, "velmora7-scene: interrupted; stopped before %s%s, the frames before it are whole\n",
                             o.out_dir.c_str(), name);
                code = 130;
            } else if (!render(s, float(i) * 100.0f / float(o.frames), f)) {
                std::fputs("velmora7-scene: the scene cannot be rendered\n", stderr);
                code = 1;
            } else if (!write_png(o.out_dir + name, f.px, w, h)) {
                code = 1;
            }
        }
    }
    r3d_scene_zbuffer(s, 0);
    return done(code);
}

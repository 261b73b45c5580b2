// Polygon set-up: filler keys and attribute lists, corner emission and near
// clipping against the projection of the crossing points worked out here,
// the bounding box and flat colour, and the faces the stage must skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster/poly.h"

namespace {

// Screen size in pixels; proj_x and proj_y put the centre at 160 * 256 = 40960 and 120 * 256 =
// 30720 in 1/256 pixel for this size.
constexpr int32_t W = 320, H = 240;

// Both frames are allocated at every depth and only one is bound as the output, so the other stays
// zero and lit() can count the two together.
struct Output {
    std::vector<pixel32> px = std::vector<pixel32>(size_t(W * H));
    std::vector<uint8_t> px8 = std::vector<uint8_t>(size_t(W * H));
    std::vector<float> z = std::vector<float>(size_t(W * H));
    // r3d_engine_start runs first so the fields set after it are the ones a test sees; the
    // z-buffer is bound only on request, which the skip cases rely on.
    explicit Output(int32_t depth = 32, bool zbuffer = false) {
        r3d_engine_start();
        r3d_set_light_levels(96, 160);  // flat faces lit at least at level 96
        r3d_state.width = r3d_state.clip_width = W;
        r3d_state.height = r3d_state.clip_height = H;
        r3d_state.depth = depth;
        r3d_state.aspect = 256;
        r3d_state.mirror = 0;
        r3d_state.face_count = 0;
        r3d_state.output = depth > 8 ? static_cast<void *>(px.data()) : px8.data();
        r3d_state.zbuffer = zbuffer ? z.data() : nullptr;
    }
    // Clears the pointers into this object's vectors, so engine state never points at freed
    // frames, and puts back the mirror flag that some tests set.
    ~Output() {
        r3d_state.output = nullptr;
        r3d_state.zbuffer = nullptr;
        r3d_state.mirror = 0;
    }
    // Counts pixels that differ from zero in either frame; the unbound frame never changes, so the
    // count is right at 8 and 32 bits alike.
    int32_t lit() const {
        int32_t n = 0;
        for (size_t i = 0; i < px.size(); i++) n += px[i] != 0 || px8[i] != 0;
        return n;
    }
};

// The projection written out for 320 x 240 at aspect 256 (1/256 pixel).
float proj_x(float x, float z) { return 40960.0f + 61440.0f * x / -z; }
// Camera y points up and screen y down, hence the minus sign; the camera looks down negative z, so
// -z is the positive distance.
float proj_y(float y, float z) { return 30720.0f - 61440.0f * y / -z; }
// A corner is behind the near plane when z is greater than -13520; a corner at exactly -13520
// counts as in front, as the first clip case checks.
bool hidden(const float *v) { return v[2] > -13520.0f; }

// An object whose camera-space and screen vertices are given directly.
struct Mesh {
    // The object under test, owned by this Mesh and freed in its destructor.
    r3d_object *o;
    Mesh(const std::vector<r3d_vec3> &view, const std::vector<int32_t> &faces, int32_t flags,
         bool mapping = true) {
        // Faces are four indices each; a -1 in the fourth place makes the face a triangle.
        int32_t nv = int32_t(view.size()), nf = int32_t(faces.size() / 4);
        o = r3d_object_new(nv, nf, mapping);
        o->flags = flags;
        o->colour = 0x00C08040;
        for (int32_t i = 0; i < nv; i++) {
            float *v = o->view_vertices + i * 3;
            v[0] = view[size_t(i)].x, v[1] = view[size_t(i)].y, v[2] = view[size_t(i)].z;
            // The same coordinates go into vertices and view_vertices, so both the camera-space
            // and the view path see one shape.
            o->vertices[i * 3] = v[0], o->vertices[i * 3 + 1] = v[1], o->vertices[i * 3 + 2] = v[2];
            // Corners behind the near plane are given the screen centre instead of a projection,
            // since dividing by their z would be meaningless.
            o->screen_vertices[i * 2] = hidden(v) ? 40960.0f : proj_x(v[0], v[2]);
            o->screen_vertices[i * 2 + 1] = hidden(v) ? 30720.0f : proj_y(v[1], v[2]);
            // Mapping u = 1000 * i and v = 500 + 300 * i give every corner different coordinates,
            // so the clip checks can tell which two corners a crossing was interpolated between.
            if (mapping) o->mapping[i * 2] = float(1000 * i), o->mapping[i * 2 + 1] = float(500 + 300 * i);
        }
        for (size_t i = 0; i < faces.size(); i++) o->faces[i] = faces[i];
    }
    ~Mesh() { r3d_object_free(o); }
    // Puts face number f in the face list (reverse: seen from behind).
    void collect(int32_t f, bool reverse = false, int32_t key = 0) {
        // Appends one entry to the face list; face_count is both the slot used and the list length
        // afterwards.
        int32_t i = r3d_state.face_count++;
        poly_face_key[i] = key;
        // A face is referred to by its offset f * 4 into faces; the back side is stored as the
        // bitwise complement, so face 0 seen from behind becomes -1 and every reversed reference
        // is negative.
        poly_face_ref[i] = reverse ? ~(f * 4) : f * 4;
        poly_face_object[i] = o;
    }
};

// Fields are word indices of poly_vertex in the order x 0, y 1, u 2, v 3, environment u 4 and v 5,
// shade 6, depth 7; word 0 is in every list and word 1 in none.
TEST(PolyFiller, KeysAndAttributeLists) {
    struct filler_case {
        int32_t key, depth, result;
        std::vector<int32_t> fields;
    };
    const filler_case cases[] = {
        {0x001, 32, 0, {0}},
        {0x002, 32, 0, {0, 6}},
        {0x004, 32, 0, {0, 2, 3}},
        {0x008, 32, 0, {0, 4, 5}},  // environment coordinates where u, v go
        {0x006, 32, 0, {0, 2, 3, 6}},
        {0x00C, 8, 0, {0, 2, 3, 4, 5}},
        {0x010, 32, 0, {0, 2, 3, 4, 5}},
        {0x20C, 8, 0, {0, 2, 3, 4, 5}},
        {0x041, 32, 0, {0, 7}},
        {0x042, 8, 0, {0, 6, 7}},
        {0x060, 32, 0, {0, 7}},
        {0x0C4, 32, 0, {0, 2, 3, 7}},
        {0x0C6, 8, 0, {0, 2, 3, 6, 7}},
        {0x2C8, 32, 0, {0, 4, 5, 7}},
        // Unsupported keys select the flat filler with the flat list.
        {0x084, 32, 1, {0}},  // perspective without a z-buffer
        {0x204, 8, 1, {0}},
        {0x20C, 32, 1, {0}},
        {0x060, 8, 1, {0}},
        {0x003, 32, 1, {0}},
        {0x400, 32, 1, {0}},
    };
    // A fresh Output per case resets the engine, so no selection made for an earlier case can
    // carry over.
    for (const filler_case &c : cases) {
        Output out(c.depth);
        EXPECT_EQ(poly_select_filler(c.key), c.result) << std::hex << c.key << " at " << c.depth;
        std::vector<int32_t> fields(rast_attr_list, rast_attr_list + rast_attr_count);
        EXPECT_EQ(fields, c.fields) << std::hex << c.key << " at " << c.depth;
    }
}

// The same key is selected twice at 32 bits and then once more after only the depth changes;
// returning 1 the third time shows the repeated selection still checks the output depth.
TEST(PolyFiller, TheCacheFollowsTheOutputDepth) {
    Output wide(32);
    EXPECT_EQ(poly_select_filler(0x204), 0);
    EXPECT_EQ(poly_select_filler(0x204), 0);
    r3d_state.depth = 8;
    EXPECT_EQ(poly_select_filler(0x204), 1);  // a 32-bit filler never reaches an 8-bit frame
}

// Slots 1 to 3 map to slot[0] to slot[2]; out-of-range numbers 0 and 4 change no entry, yet the
// call still returns the number it was given.
TEST(PolyFiller, TextureSlots) {
    Output out;
    uint8_t a = 0, b = 0;
    r3d_state.slot[0] = r3d_state.slot[1] = r3d_state.slot[2] = nullptr;
    EXPECT_EQ(poly_set_texture(&a, 1), 1);
    EXPECT_EQ(poly_set_texture(&b, 3), 3);
    EXPECT_EQ(poly_set_texture(&b, 0), 0);
    EXPECT_EQ(poly_set_texture(&b, 4), 4);
    EXPECT_EQ(r3d_state.slot[0], &a);
    EXPECT_EQ(r3d_state.slot[1], nullptr);
    EXPECT_EQ(r3d_state.slot[2], &b);
}

// One expected record: a corner (h == v) or the near-plane crossing on the
// edge from hidden corner h to visible corner v.
struct want_record {
    // Indices into the case's view list; equal indices mean the corner itself.
    int32_t h, v;
};

struct clip_case {
    const char *what;
    std::vector<r3d_vec3> view;
    std::vector<int32_t> corners;
    // The record count the last poly_emit_vertex call returns.
    int32_t written;
    std::vector<want_record> records;  // empty: not clipped
};

// a to d lie in front of the near plane; ha to hd lie behind it, hc only by one unit at -13519.
TEST(PolyClip, CornersAndCrossings) {
    const r3d_vec3 a = {-4000, 3000, -20000}, b = {4000, 3000, -24000}, c = {4000, -3000, -20000},
                   d = {-4000, -3000, -16000};
    const r3d_vec3 ha = {-4000, 3000, -7520}, hb = {4000, 3000, -10000}, hc = {4000, -3000, -13519},
                   hd = {-4000, -3000, -6000};
    const clip_case cases[] = {
        {"corner at exactly -13520 is in front", {a, b, {4000, -3000, -13520}}, {0, 1, 2}, 3, {}},
        {"triangle, middle corner hidden", {a, hb, c}, {0, 1, 2}, 4, {{0, 0}, {1, 0}, {1, 2}, {2, 2}}},
        {"triangle, corner 0 hidden", {ha, b, c}, {0, 1, 2}, 4, {{0, 2}, {0, 1}, {1, 1}, {2, 2}}},
        {"triangle, last corner hidden", {a, b, hc}, {0, 1, 2}, 4, {{0, 0}, {1, 1}, {2, 1}, {2, 0}}},
        {"quad, two adjacent corners hidden", {a, hb, hc, d}, {0, 1, 2, 3}, 4,
         {{0, 0}, {1, 0}, {2, 3}, {3, 3}}},
        {"quad, first and last corners hidden", {ha, b, c, hd}, {0, 1, 2, 3}, 4,
         {{3, 2}, {0, 1}, {1, 1}, {2, 2}}},
        {"quad, one corner hidden: five records", {a, hb, c, d}, {0, 1, 2, 3}, 5, {}},
    };
    for (const clip_case &k : cases) {
        Output out;
        Mesh m(k.view, {0, 1, 2, 3}, 0x84);  // texture coordinates and depth
        poly_vertex poly[POLY_MAX_CORNERS] = {};
        poly_clip_state clip = {};
        int32_t written = 0, cut = -1;
        // written is the running record count; cut keeps the first corner index after which
        // records outnumber the corners emitted so far, which poly_clip_near takes as its starting
        // point.
        for (int32_t i = 0; i < int32_t(k.corners.size()); i++) {
            written = poly_emit_vertex(m.o, 4, poly, k.corners[size_t(i)], i, i, 0, &clip);
            if (written > i + 1 && cut < 0) cut = i;
        }
        ASSERT_EQ(written, k.written) << k.what;
        if (k.records.empty()) {
            // The quad with one hidden corner is checked only for its count of five records.
            if (written == 5) continue;
            ASSERT_EQ(cut, -1) << k.what;
            for (int32_t i = 0; i < written; i++) {
                const r3d_vec3 &v = k.view[size_t(i)];
                EXPECT_FLOAT_EQ(poly[i].x, proj_x(v.x, v.z)) << k.what;
                EXPECT_FLOAT_EQ(poly[i].depth, -v.z) << k.what;
            }
            continue;
        }
        // The test calls poly_near_scale before poly_clip_near.
        poly_near_scale();
        poly_clip_near(m.o, poly, cut, written, &clip);
        for (int32_t i = 0; i < written; i++) {
            const want_record &r = k.records[size_t(i)];
            const r3d_vec3 &h = k.view[size_t(r.h)], &v = k.view[size_t(r.v)];
            float uh = m.o->mapping[r.h * 2], vh = m.o->mapping[r.h * 2 + 1];
            float uv = m.o->mapping[r.v * 2], vv = m.o->mapping[r.v * 2 + 1];
            // t is how far the crossing lies from the hidden corner toward the visible one. For
            // record {1, 0} of the middle-hidden triangle: t = (-10000 + 13520) / (-10000 + 20000)
            // = 0.352, so x = 4000 - 0.352 * 8000 = 1184 and the projected x is 40960 + 61440 *
            // 1184 / 13520, about 46340.5.
            double t = r.h == r.v ? 0.0 : (h.z + 13520.0) / (double(h.z) - v.z);
            double x = h.x + t * (v.x - h.x), y = h.y + t * (v.y - h.y);
            // A crossing lies on the near plane itself, so its depth is 13520 whatever the edge.
            double z = r.h == r.v ? h.z : -13520.0;
            std::string at = std::string(k.what) + ", record " + std::to_string(i);
            EXPECT_NEAR(poly[i].x, 40960.0 + 61440.0 * x / -z, 0.1) << at;
            EXPECT_NEAR(poly[i].y, 30720.0 - 61440.0 * y / -z, 0.1) << at;
            EXPECT_NEAR(poly[i].u, uh + t * (uv - uh), 0.01) << at;
            EXPECT_NEAR(poly[i].v, vh + t * (vv - vh), 0.01) << at;
            EXPECT_NEAR(poly[i].depth, -z, 0.01) << at;
        }
    }
}

// Boxes that only touch the frame edge (ending on row 0 or column 0, starting on row 240 or column
// 320) must draw nothing, so those edges are exclusive.
TEST(PolyDraw, BoundingBoxRejectsWhatLiesOutside) {
    struct box_case {
        const char *what;
        float x0, y0, x1, y1;  // pixels
        bool draws;
    };
    const box_case cases[] = {
        {"above the top row", 10, -20, 30, 0, false},
        {"below the bottom row", 10, 240, 30, 260, false},
        {"left of the columns", -30, 10, 0, 40, false},
        {"right of the columns", 320, 10, 340, 40, false},
        {"inside", 10, 10, 30, 40, true},      {"straddling the top left corner", -10, -10, 10, 10, true},
        {"straddling the bottom right", 310, 230, 330, 250, true},
    };
    for (const box_case &c : cases) {
        Output out;
        ASSERT_EQ(poly_select_filler(R3D_FLAT), 0);
        // Only the first corner carries shade 65280; the flat colour comes from that corner, as
        // the next test also shows.
        const poly_vertex sq[4] = {{c.x0 * 256, c.y0 * 256, 0, 0, 0, 0, 65280, 0},
                                   {c.x1 * 256, c.y0 * 256, 0, 0, 0, 0, 0, 0},
                                   {c.x1 * 256, c.y1 * 256, 0, 0, 0, 0, 0, 0},
                                   {c.x0 * 256, c.y1 * 256, 0, 0, 0, 0, 0, 0}};
        poly_draw_polygon(4, sq, 0x00FFFFFF);
        EXPECT_EQ(out.lit() > 0, c.draws) << c.what;
        if (c.draws) {
            // The checked pixel is the box's top left, clamped into the frame for the straddling
            // cases.
            int32_t x = std::max(0, int32_t(c.x0)), y = std::max(0, int32_t(c.y0));
            EXPECT_EQ(out.px[size_t(y * W + x)], 0x00FEFEFEu) << c.what;  // (255 * 255) >> 8
        }
    }
}

// The shade's level is shade >> 8: 65280 gives 255, so 0xC0 becomes (255 * 0xC0) >> 8 = 0xBF;
// 32768.7 gives 128 and 0x60. At 8 bits 0x0500 gives level 5, added to index 0x10.
TEST(PolyDraw, FlatColourFromTheShade) {
    struct flat_case {
        int32_t depth;
        uint32_t colour;
        float shade;
        uint32_t want;
    };
    const flat_case cases[] = {
        {32, 0x00C08040, 0, 0x00000000},
        {32, 0x00C08040, 65280, 0x00BF7F3F},   // (255 * c) >> 8
        {32, 0x12C08040, 32768.7f, 0x12604020},  // level 128; the top byte is kept
        {8, 0x10, 0x0500, 0x15},               // colour index plus the level
    };
    for (const flat_case &c : cases) {
        Output out(c.depth);
        ASSERT_EQ(poly_select_filler(R3D_FLAT), 0);
        // The triangle runs from pixel (10, 10) to (50, 10) and (10, 50), so pixel (20, 20) lies
        // inside it.
        const poly_vertex tri[3] = {{2560, 2560, 0, 0, 0, 0, c.shade, 0},
                                    {12800, 2560, 0, 0, 0, 0, 0, 0},
                                    {2560, 12800, 0, 0, 0, 0, 0, 0}};
        poly_draw_polygon(3, tri, c.colour);
        EXPECT_EQ(rast_flat_colour, c.want) << std::hex << c.colour << " " << c.shade;
        uint32_t pixel = c.depth > 8 ? out.px[size_t(20 * W + 20)] : out.px8[size_t(20 * W + 20)];
        EXPECT_EQ(pixel, c.depth > 8 ? c.want : (c.want & 255)) << std::hex << c.colour;
    }
}

// A triangle clockwise on screen (y down) and one counter-clockwise, well in front.
const std::vector<r3d_vec3> cw = {{-4000, 3000, -20000}, {4000, 3000, -20000}, {0, -3000, -20000}};
// Same corners as cw with the last two swapped, so it winds the other way on screen.
const std::vector<r3d_vec3> ccw = {{-4000, 3000, -20000}, {0, -3000, -20000}, {4000, 3000, -20000}};

// Flags 1 is one-sided and 0x101 two-sided here; whether a face fills depends on its winding, the
// mirror flag and which side was collected.
TEST(PolyDraw, WindingMirrorAndReverseSides) {
    struct winding_case {
        const char *what;
        const std::vector<r3d_vec3> *view;
        int32_t flags, mirror;
        bool reverse, draws;
    };
    const winding_case cases[] = {
        {"clockwise front face", &cw, 1, 0, false, true},
        {"counter-clockwise front face is not filled", &ccw, 1, 0, false, false},
        {"mirrored: front faces run 2, 1, 0", &ccw, 1, 1, false, true},
        {"mirrored: clockwise front face turns round", &cw, 1, 1, false, false},
        {"reverse side of a two-sided face runs 2, 1, 0", &ccw, 0x101, 0, true, true},
        {"reverse side, mirrored, keeps its order", &cw, 0x101, 1, true, true},
        {"reverse side of a one-sided face is never drawn", &ccw, 1, 0, true, false},
    };
    for (const winding_case &c : cases) {
        Output out;
        r3d_state.mirror = c.mirror;
        Mesh m(*c.view, {0, 1, 2, -1}, c.flags);
        m.collect(0, c.reverse);
        poly_render_faces();
        EXPECT_EQ(out.lit() > 0, c.draws) << c.what;
    }
}

// The clip cases show that a quad with one hidden corner yields five records; here such a face is
// expected to draw nothing, while two hidden corners or a triangle with one still draw.
TEST(PolyDraw, NearClippedFaces) {
    struct near_case {
        const char *what;
        std::vector<r3d_vec3> view;
        std::vector<int32_t> face;
        bool draws;
    };
    const near_case cases[] = {
        {"triangle with one corner hidden", {{-4000, 3000, -20000}, {4000, 3000, -20000}, {0, -3000, -8000}},
         {0, 1, 2, -1}, true},
        {"quad with one corner hidden", {{-4000, 3000, -20000}, {4000, 3000, -20000}, {4000, -3000, -8000},
                                         {-4000, -3000, -20000}},
         {0, 1, 2, 3}, false},
        {"quad with two corners hidden", {{-4000, 3000, -20000}, {4000, 3000, -20000}, {4000, -3000, -8000},
                                          {-4000, -3000, -8000}},
         {0, 1, 2, 3}, true},
    };
    for (const near_case &c : cases) {
        Output out;
        Mesh m(c.view, c.face, 1);
        m.collect(0);
        poly_render_faces();
        EXPECT_EQ(out.lit() > 0, c.draws) << c.what;
    }
}

// Each case lacks something its mode reads or has a corner index outside the three vertices; the
// face must leave the frame untouched.
TEST(PolyDraw, FacesMissingWhatTheirFillerReadsAreSkipped) {
    struct skip_case {
        const char *what;
        int32_t flags;
        bool mapping;
        std::vector<int32_t> face;
        int32_t zbuffer;
    };
    const skip_case cases[] = {
        {"texture without mapping coordinates", 0x004, false, {0, 1, 2, -1}, 0},
        {"texture without a texture", 0x004, true, {0, 1, 2, -1}, 0},
        {"environment map without normals", 0x008, true, {0, 1, 2, -1}, 0},
        {"Gouraud without vertex normals", 0x002, true, {0, 1, 2, -1}, 0},
        {"perspective without a z-buffer", 0x081, true, {0, 1, 2, -1}, 0},
        {"corner index past the vertices", 0x001, true, {0, 1, 3, -1}, 0},
        {"negative corner index", 0x001, true, {0, -2, 2, -1}, 0},
        {"fourth corner past the vertices", 0x001, true, {0, 1, 2, 3}, 0},
    };
    for (const skip_case &c : cases) {
        // The int zbuffer converts to bool, so 0 leaves no z-buffer bound.
        Output out(32, c.zbuffer);
        Mesh m(cw, c.face, c.flags, c.mapping);
        ASSERT_EQ(m.o->normals, nullptr);  // as r3d_object_new leaves them
        m.collect(0);
        poly_render_faces();
        EXPECT_EQ(out.lit(), 0) << c.what;
    }
}

// Codes in want pick tex[code - 1]; texture, environment, bump and back texture are tex[0] to
// tex[3].
TEST(PolyDraw, TexturesBoundByMode) {
    struct slot_case {
        const char *what;
        int32_t flags;
        bool reverse;
        int32_t want[3];  // 0 none (slot left as it was), 1 texture, 2 environment, 3 bump, 4 back
    };
    const slot_case cases[] = {
        {"texture", 0x004, false, {1, 0, 0}},
        {"texture and Gouraud", 0x006, false, {1, 0, 0}},
        {"environment alone goes to slot 1", 0x008, false, {2, 0, 0}},
        {"texture and environment", 0x00C, false, {1, 2, 0}},
        {"bump", 0x010, false, {1, 2, 3}},
        {"flat binds nothing", 0x001, false, {0, 0, 0}},
        {"front of a two-sided face", 0x104, false, {1, 0, 0}},
        {"back of a two-sided face shows the back texture", 0x104, true, {4, 0, 0}},
        {"back texture wins over the environment", 0x10C, true, {4, 2, 0}},
    };
    for (const slot_case &c : cases) {
        Output out;
        Mesh m(c.reverse ? ccw : cw, {0, 1, 2, -1}, c.flags);
        // Builds normals, which the environment and bump modes need; 0 is taken as success here.
        ASSERT_EQ(r3d_object_normals(m.o), 0);
        r3d_texture tex[4] = {r3d_texture_alloc(32), r3d_texture_alloc(32), r3d_texture_alloc(8),
                              r3d_texture_alloc(32)};
        m.o->texture = tex[0], m.o->env_texture = tex[1], m.o->bump_texture = tex[2];
        m.o->back_texture = tex[3];
        for (r3d_texture t : tex)  // texels the fillers show as lit pixels
            std::memset(t, 0x7F, r3d_texture_head(t)->depth == 8 ? 65536 : 4 * 65536);
        // The view normals as the pipeline leaves them for environment faces.
        std::copy(m.o->normals, m.o->normals + 9, m.o->view_normals);
        // Every slot starts pointing at a local byte, so a slot the draw leaves alone still
        // compares equal to &stale.
        uint8_t stale = 0;
        r3d_state.slot[0] = r3d_state.slot[1] = r3d_state.slot[2] = &stale;
        m.collect(0, c.reverse);
        poly_render_faces();
        for (int32_t k = 0; k < 3; k++)
            EXPECT_EQ(r3d_state.slot[k], c.want[k] ? tex[c.want[k] - 1] : &stale) << c.what << ", slot " << k + 1;
        EXPECT_GT(out.lit(), 0) << c.what;
        // The textures are detached before they are freed, so the object never holds freed
        // pointers.
        m.o->texture = m.o->env_texture = m.o->bump_texture = m.o->back_texture = nullptr;
        for (r3d_texture t : tex) r3d_texture_free(t);
    }
}

TEST(PolyDraw, DepthTestedFacesDrawNearestInFront) {
    // The far face comes later in the list and would win without the test.
    Output out(32, true);
    // 5.0 would be nearer than either face; the faces can only win if the stage clears the
    // z-buffer first.
    std::fill(out.z.begin(), out.z.end(), 5.0f);  // nearer than anything: the stage clears it
    std::vector<r3d_vec3> v = cw;
    // Doubling all three coordinates keeps x / z and y / z, so the far face projects onto the same
    // screen triangle.
    for (r3d_vec3 p : cw) v.push_back({p.x * 2, p.y * 2, p.z * 2});
    Mesh m(v, {0, 1, 2, -1, 3, 4, 5, -1}, 1);
    m.o->colour = 0x00FFFFFF;
    // Keys are the corner depth sums shifted right by 8: -60000 >> 8 is -235 and -120000 >> 8 is
    // -469, the one-sided z-buffer keys.
    m.collect(0, false, -60000 >> 8);
    m.collect(1, false, -120000 >> 8);
    poly_render_faces();
    // The kept depth is 256 / 20000, the near face's 256 over distance, although the far face was
    // drawn later.
    EXPECT_GT(out.lit(), 0);
    // Both faces cover the same screen triangle; the near one's depth is kept.
    EXPECT_FLOAT_EQ(out.z[size_t(120 * W + 160)], 256.0f / 20000.0f);
}

}  // namespace

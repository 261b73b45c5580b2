// The demo's 3D scenes: the loops of both animations at their edges, the
// adjustments after loading (flags, the sand's texture and mapping), the
// failures that end the start-up, and the pictures the built scenes draw.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/bank.h"
#include "app/scenes.h"
#include "assets/scene3ds.h"
#include "engine/r3d.h"

namespace {

r3d_node *find_node(r3d_scene *s, const char *name) {
    for (r3d_node *n = s->objects->first; n; n = n->next)
        if (std::strcmp(n->object->name, name) == 0) return n;
    return nullptr;
}

// Each test builds what it looks at afresh; the scenes built before are freed
// first (the production never frees them, the tests build many).
void free_scene(r3d_scene *s) {
    if (!s->objects) return;
    r3d_scene_release(s);
    r3d_scene_free(s);
    std::memset(s, 0, sizeof *s);
}

void build_a() {
    free_scene(demo_scene_a_view());
    demo_build_scene_a(demo_frame);
}

void build_b() {
    free_scene(demo_scene_b_view());
    demo_build_scene_b(demo_frame);
}

// The rotation angle about the vertical of a matrix that turns about it only,
// in degrees 0..360.
double turn_degrees(const r3d_matrix &m) {
    double a = std::atan2(double(m.m[1]), double(m.m[0])) * 180 / 3.141592653589793;
    return a < 0 ? a + 360 : a;
}

// Scene A: the dummy turns once per loop (key frames 0..240, a quarter turn
// per 60 frames). a = 8 t, percent = (a mod 1000) / 10, frame = 2.4 percent.
TEST(DemoSceneA, LoopsEvery125TimeUnits) {
    build_a();
    r3d_node *ring = find_node(demo_scene_a_view(), "KEHA");
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->object->vertex_count, 0);  // a dummy
    const struct {
        int32_t t;
        double degrees;  // 360 * percent / 100
    } cases[] = {
        {0, 0},          // 0 percent
        {124, 357.12},   // 99.2 percent: frame 238.08
        {125, 0},        // back at 0
        {62, 178.56},    // 49.6 percent
        {250, 0},
    };
    for (const auto &c : cases) {
        demo_scene_a_frame(8 * c.t);
        const double got = turn_degrees(ring->object->local);
        EXPECT_NEAR(std::fmod(got + 180 - c.degrees + 360, 360) - 180, 0.0, 0.01) << "t " << c.t;
    }
}

// The cube bobs three times per loop: sine keys of height 22 at 0, 20 ... 240,
// so it is back at its start height at the seam and one step from it at 124.
TEST(DemoSceneA, CubeComesBackToItsStartAtTheSeam) {
    build_a();
    r3d_node *cube = find_node(demo_scene_a_view(), "KUUTIO");
    ASSERT_NE(cube, nullptr);
    auto height = [&](int32_t t) {
        demo_scene_a_frame(8 * t);
        return double(cube->object->local.m[11]);
    };
    const double start = height(0);
    EXPECT_EQ(height(125), start);
    EXPECT_NEAR(start, 0.0, 1e-3);
    // One time unit before the seam it is within one step of its speed there:
    // the key chord is 22 units (x 256) per 20 frames, 1.92 frames per unit.
    const double step = 22.0 * 256 / 20 * 1.92;
    EXPECT_GT(std::fabs(height(124) - start), 0.0);
    EXPECT_LT(std::fabs(height(124) - start), 1.5 * step);
    // At t = 10 (key frame 19.2) the cube is just short of the top of its
    // first bob: the Hermite curve from 0 (tangent 22) to 22 (tangent 0) at
    // u = 0.96 gives 0.001536 * 22 + 0.995328 * 22 = 21.93.
    EXPECT_NEAR(std::fabs(height(10) - start), 21.93 * 256, 0.01 * 256);
}

// Every object of scene A is smoothly shaded; it has at least 2,000 faces, a
// dummy, and parents with children.
TEST(DemoSceneA, EveryObjectIsGouraudShaded) {
    build_a();
    int32_t faces = 0, children = 0;
    for (r3d_node *n = demo_scene_a_view()->objects->first; n; n = n->next) {
        EXPECT_EQ(n->object->flags, 2) << n->object->name;
        faces += n->object->face_count;
        children += n->parent != nullptr;
    }
    EXPECT_GE(faces, 2000);
    EXPECT_GE(children, 8);
    r3d_node *torus = find_node(demo_scene_a_view(), "RENGAS1");
    ASSERT_NE(torus, nullptr);
    ASSERT_NE(torus->parent, nullptr);
    EXPECT_STREQ(torus->parent->object->name, "KEHA");
    EXPECT_STREQ(torus->parent->parent->object->name, "KUUTIO");
    // The materials coloured them: the cube blue (25 34 214), the first torus
    // "Material #11" (255 255 1).
    EXPECT_EQ(torus->parent->parent->object->colour, 0x1922D6);
    EXPECT_EQ(torus->object->colour, 0xFFFF01);
}

// Scene B: one loop per 3000; percent = (a mod 3000) * 0.033333335. The
// camera's first key is at (0, -660, 275) in the design frame, turned half a
// turn about y into the file, x 256, and its height x 1.2 by the demo.
TEST(DemoSceneB, CameraLoopsEvery3000WithoutAJump) {
    build_b();
    r3d_scene *s = demo_scene_b_view();
    auto at = [&](int32_t a) {
        demo_scene_b_frame(a);
        return s->camera_position;
    };
    const r3d_vec3 p0 = at(0);
    EXPECT_NEAR(p0.x, 0.0f, 0.01f);
    EXPECT_NEAR(p0.y, -660.0f * 256, 0.5f);
    EXPECT_NEAR(p0.z, -275.0f * 256 * 1.2f, 1.0f);
    const r3d_vec3 p3000 = at(3000);
    EXPECT_EQ(p3000.x, p0.x);
    EXPECT_EQ(p3000.y, p0.y);
    EXPECT_EQ(p3000.z, p0.z);
    // At 2999 (99.9667 percent) the camera is one time unit short of its
    // start: the path is 4 * 600 + 2 pi 660 units long, run in 3000.
    const r3d_vec3 p2999 = at(2999);
    const double speed = (2400 + 2 * 3.141592653589793 * 660) * 256 / 3000;
    const double d = std::hypot(p2999.x - p0.x, p2999.y - p0.y, p2999.z - p0.z);
    EXPECT_GT(d, 0.5 * speed);
    EXPECT_LT(d, 1.5 * speed);
    // The seam lies on a straight side: the camera moves along x only there.
    EXPECT_NEAR(p2999.y, p0.y, 1.0f);
    EXPECT_NEAR(p2999.z, p0.z, 1.0f);
}

// The sand's material gives it an environment map only (flags 8); built, it
// is drawn as a perspective-correct smooth-shaded texture, the stucco picture.
TEST(DemoSceneB, EnvironmentMappedSandBecomesAPerspectiveTexture) {
    build_b();
    r3d_node *sand = find_node(demo_scene_b_view(), "SAARI");
    ASSERT_NE(sand, nullptr);
    r3d_object *o = sand->object;
    EXPECT_EQ(o->flags, 134);
    ASSERT_NE(o->env_texture, nullptr);
    EXPECT_EQ(o->texture, o->env_texture);
    EXPECT_STREQ(r3d_texture_head(o->texture)->name, "STUCCO.JPG");
    EXPECT_EQ(r3d_texture_find("STUCCO.JPG", 32), o->texture);
    int32_t faces = 0;
    for (r3d_node *n = demo_scene_b_view()->objects->first; n; n = n->next) {
        if (n->object != o) {
            EXPECT_EQ(n->object->flags, 2) << n->object->name;
        }
        faces += n->object->face_count;
    }
    EXPECT_GE(faces, 4000);
}

// Texel (i, j) of the stucco texture is pixel ((i * 182) >> 8, (j * 166) >> 8)
// of the picture, decoded here from the bank's IFF by a plain transcription
// of ByteRun1.
TEST(DemoSceneB, StuccoTextureIsThePicture) {
    build_b();
    const uint8_t *iff = demo_stucco_iff;
    auto find = [&](const char *id) {
        for (uint32_t i = 0; i + 4 <= demo_stucco_iff_size; i++)
            if (std::memcmp(iff + i, id, 4) == 0) return i;
        return 0u;
    };
    const uint32_t cmap = find("CMAP") + 8, body = find("BODY") + 8;
    std::vector<uint8_t> px;
    for (uint32_t i = body; px.size() < 166u * 182u;) {
        const int8_t c = int8_t(iff[i++]);
        if (c >= 0)
            for (int32_t k = 0; k <= c; k++) px.push_back(iff[i++]);
        else if (c != -128)
            px.insert(px.end(), size_t(1 - c), iff[i++]);
    }
    ASSERT_EQ(px.size(), 166u * 182u);
    const auto *tex = reinterpret_cast<const uint32_t *>(r3d_texture_find("STUCCO.JPG", 32));
    ASSERT_NE(tex, nullptr);
    for (int32_t i = 0; i < 256; i += 5)
        for (int32_t j = 0; j < 256; j += 3) {
            const uint8_t *rgb = iff + cmap + 3 * px[size_t((i * 182) >> 8) * 166 + ((j * 166) >> 8)];
            ASSERT_EQ(tex[i * 256 + j], uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]) << i << "," << j;
        }
}

// A small scene B of one sand object with mapping (0.9, 0.3) at every
// vertex: the build divides the sand's mapping by three. Mapping coordinates
// are x 65536 in the engine.
std::vector<uint8_t> sand_scene(const char *material) {
    forge_3ds_scene s;
    forge_3ds_mesh m;
    m.name = "SAND";
    m.vertices = {0, 0, 0, 100, 0, 0, 0, 100, 0};
    m.faces = {0, 1, 2};
    m.mapping = {0.9f, 0.3f, 0.9f, 0.3f, 0.9f, 0.3f};
    m.groups = {{material, {0}}};
    s.meshes.push_back(m);
    forge_3ds_camera c;
    c.name = "CAM";
    c.position[2] = 500;
    s.cameras.push_back(c);
    forge_3ds_node node;
    node.name = "SAND";
    forge_3ds_key k;
    node.tracks = {{FORGE_3DS_POSITION_TRACK, 0, {k}, -1}, {FORGE_3DS_ROTATION_TRACK, 0, {k}, -1}};
    forge_3ds_node cam, target;
    cam.id = FORGE_3DS_CAMERA_NODE;
    cam.name = "CAM";
    cam.tracks = {{FORGE_3DS_POSITION_TRACK, 0, {k}, -1}, {FORGE_3DS_ROLL_TRACK, 0, {k}, -1}};
    target.id = FORGE_3DS_TARGET_NODE;
    target.name = "CAM";
    target.tracks = {{FORGE_3DS_POSITION_TRACK, 0, {k}, -1}};
    s.nodes = {node, cam, target};
    return forge_3ds_write(s);
}

const char sand_text[] = "M: HIEKKA\t\tC: 235 159 114\tE: STUCCO.JPG\n"
                         "M: HIEKKAX\t\tC: 1 2 3\n\n";

void build_b_from(const std::vector<uint8_t> &scene) {
    free_scene(demo_scene_b_view());
    const demo_scene_data d = {"demo_scene_b", scene.data(), uint32_t(scene.size()),
                               reinterpret_cast<const uint8_t *>(sand_text), sizeof sand_text - 1,
                               demo_stucco_iff, demo_stucco_iff_size};
    demo_build_scene_b_from(demo_frame, &d);
}

TEST(DemoSceneB, SandMappingRepeatsThreeTimesAsOften) {
    const struct {
        const char *material;
        float u, v;  // engine mapping after the build
        int32_t flags;
    } cases[] = {
        {"HIEKKA", 0.3f * 65536, 0.1f * 65536, 134},
        {"HIEKKAX", 0.9f * 65536, 0.3f * 65536, 2},  // another material keeps its mapping
    };
    for (const auto &c : cases) {
        build_b_from(sand_scene(c.material));
        r3d_node *n = find_node(demo_scene_b_view(), "SAND");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->object->flags, c.flags) << c.material;
        for (int32_t i = 0; i < 3; i++) {
            EXPECT_NEAR(n->object->mapping[2 * i], c.u, 0.02f) << c.material;
            EXPECT_NEAR(n->object->mapping[2 * i + 1], c.v, 0.02f) << c.material;
        }
    }
}

// A failed load prints its message on the standard output and ends the
// process with status 1 (the death test reads the standard error, so the
// child sends its standard output there; the message is the last line).
TEST(DemoSceneDeathTest, FailedLoadsEndTheStartUpWithStatus1) {
    const std::vector<uint8_t> good = sand_scene("HIEKKA");
    std::vector<uint8_t> no_tracks = good, no_objects = good;
    // The names come first in the editor, then in the keyframer's nodes.
    // Renaming the camera's nodes loses its tracks; renaming the object's
    // node loses its mesh.
    auto rename_nodes = [](std::vector<uint8_t> &data, const char *name) {
        bool first = true;
        for (size_t i = 0; i + std::strlen(name) + 1 <= data.size(); i++)
            if (std::memcmp(&data[i], name, std::strlen(name) + 1) == 0) {
                if (!first) data[i] = 'X';
                first = false;
            }
    };
    rename_nodes(no_tracks, "CAM");
    rename_nodes(no_objects, "SAND");
    const std::vector<uint8_t> garbage(64, 0x55);
    const struct {
        const std::vector<uint8_t> *scene;
        const std::vector<uint8_t> *stucco;  // null: the bank's picture
        bool second;
        const char *message;
    } cases[] = {
        {&garbage, nullptr, false, "(^|\n)Kaamea virhe!\n$"},
        {&no_objects, nullptr, false, "(^|\n)Can't load demo_scene_a!\n$"},
        {&no_tracks, nullptr, false, "(^|\n)Kaamea virhe\\?\n$"},
        {&garbage, nullptr, true, "(^|\n)Kaamea virhe!\n$"},
        {&no_objects, nullptr, true, "(^|\n)Can't load demo_scene_b!\n$"},
        {&good, &garbage, true, "(^|\n)Can't load demo_stucco_iff!\n$"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto &c : cases) {
        const demo_scene_data d = {c.second ? "demo_scene_b" : "demo_scene_a", c.scene->data(),
                                   uint32_t(c.scene->size()), reinterpret_cast<const uint8_t *>(sand_text),
                                   sizeof sand_text - 1, c.stucco ? c.stucco->data() : demo_stucco_iff,
                                   c.stucco ? uint32_t(c.stucco->size()) : demo_stucco_iff_size};
        EXPECT_EXIT(
            {
                dup2(2, 1);
                if (c.second)
                    demo_build_scene_b_from(demo_frame, &d);
                else
                    demo_build_scene_a_from(demo_frame, &d);
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.message)
            << c.message;
    }
}

// What a viewer sees: scene A drawn over a plain frame covers its middle and
// leaves the edges; scene B's lowest rows are sand (warm: more red than blue)
// and its top rows stay the background, where the captions are.
TEST(DemoScenes, DrawSolidShapesOverTheFrame) {
    build_a();
    std::fill(demo_frame, demo_frame + FRAME_PIXELS, 0x00102030u);
    demo_scene_a_frame(0);
    const auto covered =
        std::count_if(demo_frame, demo_frame + FRAME_PIXELS, [](pixel32 p) { return p != 0x00102030u; });
    EXPECT_GT(covered, FRAME_PIXELS / 10);
    EXPECT_LT(covered, FRAME_PIXELS / 2);
    for (int32_t y = 0; y < FRAME_H; y++) {  // the panorama shows at the sides
        EXPECT_EQ(demo_frame[y * FRAME_W], 0x00102030u) << y;
        EXPECT_EQ(demo_frame[y * FRAME_W + FRAME_W - 1], 0x00102030u) << y;
    }

    build_b();
    for (int32_t a : {0, 750, 1500, 2250}) {
        std::fill(demo_frame, demo_frame + FRAME_PIXELS, 0x000000B4u);
        demo_scene_b_frame(a);
        for (int32_t y = 0; y < 70; y++)  // down to the lower captions' baseline
            for (int32_t x = 0; x < FRAME_W; x++) ASSERT_EQ(demo_frame[y * FRAME_W + x], 0x000000B4u) << a;
        int32_t sand = 0;
        for (int32_t y = 200; y < FRAME_H; y++)
            for (int32_t x = 0; x < FRAME_W; x++) {
                const pixel32 p = demo_frame[y * FRAME_W + x];
                sand += (p >> 16 & 255) > (p & 255) + 30;
            }
        EXPECT_GT(sand, 40 * FRAME_W * 9 / 10) << a;
    }
}

// The same build draws the same pixels every time.
TEST(DemoScenes, SamePixelsEveryBuild) {
    std::vector<pixel32> first;
    for (int32_t run = 0; run < 2; run++) {
        build_a();
        build_b();
        std::vector<pixel32> pixels;
        for (int32_t a : {0, 333, 999}) {
            std::fill(demo_frame, demo_frame + FRAME_PIXELS, 0);
            demo_scene_a_frame(a);
            demo_scene_b_frame(a * 3);
            pixels.insert(pixels.end(), demo_frame, demo_frame + FRAME_PIXELS);
        }
        if (run == 0)
            first = pixels;
        else
            EXPECT_TRUE(first == pixels);
    }
}

}  // namespace

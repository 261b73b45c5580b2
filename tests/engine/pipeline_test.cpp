// The frame pipeline: projection and culling limits worked out by hand, the
// camera modes, the hierarchy, face collection (keys, orientation, the list
// limit), the light vector and the shade, and the failure paths.
#include "engine/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/poly.h"

namespace {

constexpr int32_t W = 320, H = 240;

// A 320 x 240 32-bit scene looking down -z from the origin (camera matrix identity).
struct Scene {
    r3d_scene s;
    std::vector<pixel32> px = std::vector<pixel32>(size_t(W * H));
    explicit Scene(bool zbuffer = false) {
        EXPECT_EQ(r3d_scene_init(&s), 0);
        EXPECT_EQ(r3d_scene_set_size(&s, W, H, 32), 0);
        EXPECT_EQ(r3d_scene_set_output(&s, px.data()), 0);
        if (zbuffer) {
            EXPECT_EQ(r3d_scene_zbuffer(&s, 1), 0);
        }
        s.camera_mode = 0;
        s.camera_target = {0, 0, -1};
        r3d_set_light(900, 1000, -400);
        r3d_set_light_levels(96, 160);
        r3d_set_mirror(0);
    }
    ~Scene() {
        r3d_scene_zbuffer(&s, 0);
        r3d_scene_free(&s);
        r3d_set_mirror(0);
    }
    // An object with these vertices and faces (engine winding, as drawn), at pos.
    r3d_object *add(const std::vector<r3d_vec3> &v, const std::vector<int32_t> &faces, r3d_vec3 pos,
                    int32_t index = -1) {
        r3d_object *o = r3d_object_new(int32_t(v.size()), int32_t(faces.size() / 4), 0);
        for (size_t i = 0; i < v.size(); i++) {
            o->vertices[i * 3] = v[i].x, o->vertices[i * 3 + 1] = v[i].y, o->vertices[i * 3 + 2] = v[i].z;
        }
        // The loaders' winding is reversed by r3d_object_finish.
        for (size_t i = 0; i < faces.size(); i += 4) {
            o->faces[i] = faces[i + 2], o->faces[i + 1] = faces[i + 1];
            o->faces[i + 2] = faces[i], o->faces[i + 3] = faces[i + 3];
        }
        o->position = pos;
        EXPECT_EQ(r3d_scene_add_object(&s, o, index), 0);
        r3d_object_finish(o);
        return o;
    }
    int32_t lit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) n += px[size_t(y * W + x)] != 0;
        return n;
    }
};

// Clockwise on screen (y down) seen from the camera: x right, y up in camera space.
const std::vector<r3d_vec3> tri = {{-4000, 3000, 0}, {4000, 3000, 0}, {0, -3000, 0}};
const std::vector<int32_t> one_face = {0, 1, 2, -1};

TEST(Pipeline, Projection) {
    struct proj_case {
        r3d_vec3 v;
        float aspect;
        float x, y;
    };
    const proj_case cases[] = {
        {{1000, 1000, -20000}, 256, 44032, 27648},  // pixel (172, 108)
        {{1000, 1000, -20000}, 512, 44032, 24576},
        {{1352, -676, -13520}, 256, 47104, 33792},  // on the near plane: projected
        {{1352, -676, -13519}, 256, 40960, 30720},  // just in front of it: the centre
        {{5000, 5000, 20000}, 256, 40960, 30720},   // behind the camera
    };
    for (const proj_case &c : cases) {
        r3d_object *o = r3d_object_new(1, 0, 0);
        o->vertices[0] = c.v.x, o->vertices[1] = c.v.y, o->vertices[2] = c.v.z;
        r3d_mat_identity(&o->view);
        r3d_object_project(o, W, H, c.aspect);
        EXPECT_FLOAT_EQ(o->screen_vertices[0], c.x) << c.v.x << " " << c.v.z;
        EXPECT_FLOAT_EQ(o->screen_vertices[1], c.y) << c.v.y << " " << c.v.z;
        EXPECT_FLOAT_EQ(o->view_vertices[2], c.v.z);
        r3d_object_free(o);
    }
}

TEST(Pipeline, SphereCullingAtTheEdge) {
    // Radius 64 widens the cones by exactly 91 units; aspect 256 doubles the
    // vertical test. The object is culled when z' < |x| - 91 or z' < (|y| - 91) * 2.
    struct cull_case {
        r3d_vec3 centre;
        bool culled;
    };
    const cull_case cases[] = {
        {{20091, 0, -20000}, false}, {{20092, 0, -20000}, true},  {{-20092, 0, -20000}, true},
        {{0, 10091, -20000}, false}, {{0, -10092, -20000}, true}, {{0, 0, 20000}, true},
        {{0, 0, -1}, false},
    };
    for (const cull_case &c : cases) {
        Scene sc;
        r3d_object *o = sc.add(tri, one_face, c.centre);
        o->radius = 64;
        EXPECT_EQ(r3d_scene_render(&sc.s), 0);
        EXPECT_EQ(o->depth, c.culled ? 2147483648.0f : -c.centre.z) << c.centre.x << " " << c.centre.y;
    }
    Scene sc;
    r3d_object *empty = sc.add({}, {}, {0, 0, -20000});
    empty->radius = 100000;
    r3d_scene_render(&sc.s);
    EXPECT_EQ(empty->depth, 2147483648.0f);  // no vertices: always culled
}

TEST(Pipeline, CameraModes) {
    Scene sc;
    sc.s.eye_offset = {1, 2, 3};
    struct mode_case {
        int32_t mode;
        float rows[9];
    };
    const mode_case cases[] = {
        {0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},    // target straight ahead, no roll
        {1, {0, 1, 0, -1, 0, 0, 0, 0, 1}},   // the angles' rotation alone: a quarter turn
        {2, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},  // rows: up x direction, up, direction
    };
    for (const mode_case &c : cases) {
        sc.s.camera_mode = c.mode;
        sc.s.camera_target = {0, 0, -50};
        sc.s.camera_angles = {0, 0, c.mode == 1 ? 256.0f : 0.0f};
        sc.s.camera_direction = {0, 0, -2};
        sc.s.camera_up = {0, 3, 0};
        for (float &e : sc.s.camera.m) e = 7;
        r3d_camera_matrix(&sc.s);
        for (int32_t r = 0; r < 3; r++)
            for (int32_t k = 0; k < 3; k++)
                EXPECT_NEAR(sc.s.camera.m[r * 4 + k], c.rows[r * 3 + k], 1e-6) << c.mode;
        EXPECT_EQ(sc.s.camera.m[3], -1.0f);
        EXPECT_EQ(sc.s.camera.m[7], -2.0f);
        EXPECT_EQ(sc.s.camera.m[11], -3.0f);
    }
    EXPECT_FLOAT_EQ(sc.s.camera_up.y, 1.0f);  // mode 2 normalises the scene's vectors
}

TEST(Pipeline, HierarchyPendingMotionAndMirror) {
    Scene sc;
    sc.s.camera_position = {10, 0, 0};
    sc.s.camera_target = {10, 0, -1};
    r3d_object *parent = sc.add(tri, one_face, {100, 0, -20000}, -1);
    r3d_object *child = sc.add(tri, one_face, {5000, 5000, 5000}, 0);  // a child ignores its position
    child->local.m[7] = 50;
    parent->pending_translation = {0, 0, -1000};
    parent->pending_rotation = {0, 0, 256};
    r3d_scene_render(&sc.s);
    EXPECT_EQ(parent->pending_translation.z, 0.0f);
    EXPECT_EQ(parent->pending_rotation.z, 0.0f);
    EXPECT_NEAR(parent->local.m[1], 1.0f, 1e-6);  // the quarter turn, pre-multiplied
    EXPECT_NEAR(parent->local.m[4], -1.0f, 1e-6);
    EXPECT_FLOAT_EQ(parent->view.m[3], 90.0f);
    EXPECT_FLOAT_EQ(parent->view.m[11], -21000.0f);
    // Child: parent's view times its local matrix: (0, 50, 0) turned a quarter.
    EXPECT_NEAR(child->view.m[3], 90.0f + 50.0f, 1e-3);
    EXPECT_NEAR(child->view.m[7], 0.0f, 1e-3);

    // Mirrored: a root object is reflected in its local z, its position is not.
    r3d_object *deep = sc.add({{0, 0, 1000}, {1, 0, 1000}, {0, 1, 1000}}, one_face, {0, 0, -20000});
    r3d_set_mirror(1);
    r3d_scene_render(&sc.s);
    EXPECT_FLOAT_EQ(deep->view_vertices[2], -21000.0f);
    r3d_set_mirror(0);
    r3d_scene_render(&sc.s);
    EXPECT_FLOAT_EQ(deep->view_vertices[2], -19000.0f);
}

TEST(Pipeline, FrontFacingAndMirroring) {
    struct front_case {
        std::vector<float> screen;  // a, b, c
        int32_t mirror, front;
    };
    const front_case cases[] = {
        {{0, 0, 100, 0, 0, 100}, 0, 1},   // clockwise with y down
        {{0, 0, 0, 100, 100, 0}, 0, 0},
        {{0, 0, 50, 50, 100, 100}, 0, 1},  // degenerate: counts as front
        {{0, 0, 100, 0, 0, 100}, 1, 0},   // mirrored, the other way round
        {{0, 0, 0, 100, 100, 0}, 1, 1},
        {{0, 0, 50, 50, 100, 100}, 1, 0},
    };
    for (const front_case &c : cases) {
        r3d_object *o = r3d_object_new(3, 1, 0);
        std::memcpy(o->screen_vertices, c.screen.data(), 6 * sizeof(float));
        const int32_t f[4] = {0, 1, 2, -1};
        std::memcpy(o->faces, f, sizeof f);
        r3d_set_mirror(c.mirror);
        EXPECT_EQ(r3d_face_front(o, 0), c.front) << c.screen[2] << " mirror " << c.mirror;
        r3d_set_mirror(0);
        r3d_object_free(o);
    }
}

TEST(Pipeline, FaceCollectionAndKeys) {
    struct key_case {
        const char *what;
        std::vector<float> z;  // camera z of the three corners
        bool zbuffer, two_sided, back;
        int32_t count, key, ref;
    };
    const key_case cases[] = {
        // Sum truncated after every addition: -13568, -27136, -40704 (key -159);
        // summed whole it would be -40706 (key -160).
        {"z-buffer, one-sided", {-13568.9f, -13568.9f, -13568.9f}, true, false, false, 1, -159, 0},
        {"no z-buffer", {-13568.9f, -13568.9f, -13568.9f}, false, false, false, 1, 159, 0},
        {"z-buffer, two-sided", {-13568.9f, -13568.9f, -13568.9f}, true, true, false, 1, 159, 0},
        {"sum behind the camera: key 0", {-20000, 15000, 15000}, false, false, false, 1, 0, 0},
        {"all corners behind the near plane", {-13519, -13000, -100}, false, false, false, 0, 0, 0},
        {"back face, one-sided: dropped", {-20000, -20000, -20000}, false, false, true, 0, 0, 0},
        {"back face, two-sided: complemented", {-20000, -20000, -20000}, false, true, true, 1, 234, ~0},
        // Partly clipped faces are not tested for orientation.
        {"back face with a hidden corner", {-20000, -20000, -100}, false, false, true, 1, 156, 0},
    };
    for (const key_case &c : cases) {
        Scene sc(c.zbuffer);
        std::vector<r3d_vec3> v = tri;
        for (size_t i = 0; i < 3; i++) v[i].z = c.z[i];
        if (c.back) std::swap(v[0], v[1]);
        r3d_object *o = sc.add(v, one_face, {0, 0, 0});
        o->radius = 1e6f;  // keep it in view whatever its corners
        if (c.two_sided) o->flags |= R3D_TWO_SIDED;
        r3d_scene_render(&sc.s);
        ASSERT_EQ(r3d_state.face_count, c.count) << c.what;
        if (c.count) {
            EXPECT_EQ(poly_face_key[0], c.key) << c.what;
            EXPECT_EQ(poly_face_ref[0], c.ref) << c.what;
            EXPECT_EQ(poly_face_object[0], o) << c.what;
        }
    }
}

TEST(Pipeline, TheFaceListHoldsAtMost65536Faces) {
    Scene sc;
    std::vector<int32_t> many;
    for (int32_t i = 0; i < 65536; i++) many.insert(many.end(), {0, 1, 2, -1});
    // Small triangles: the first object at the left, the 65537th face at the right.
    const std::vector<r3d_vec3> small = {{-400, 300, 0}, {400, 300, 0}, {0, -300, 0}};
    r3d_object *a = sc.add(small, many, {-6000, 0, -20000});
    r3d_object *b = sc.add(small, one_face, {6000, 0, -20000});
    EXPECT_EQ(r3d_scene_render(&sc.s), 0);
    EXPECT_EQ(r3d_state.face_count, 65536);
    EXPECT_EQ(poly_face_object[65535], a);
    EXPECT_EQ(poly_face_ref[65535], 65535 * 4);
    EXPECT_GT(sc.lit(0, 0, W / 2, H), 0);
    EXPECT_EQ(sc.lit(W / 2, 0, W, H), 0);  // b's face was dropped
    (void)b;
}

TEST(Pipeline, CornersOutsideTheVerticesAreNeverRead) {
    Scene sc;
    std::vector<int32_t> faces;
    for (int32_t i = 0; i < 4; i++) faces.insert(faces.end(), {0, 1, 2, -1});
    r3d_object *o = sc.add(tri, faces, {0, 0, -20000});
    // As a damaged file would leave them, past what any loader lets through.
    const int32_t bad[16] = {0, 1, 2, -1, 0, 1, 3, -1, 0, 1, 2, 7, -5, 1, 2, -1};
    std::memcpy(o->faces, bad, sizeof bad);
    EXPECT_EQ(r3d_scene_render(&sc.s), 0);
    ASSERT_EQ(r3d_state.face_count, 1);
    EXPECT_EQ(poly_face_object[0], o);
    EXPECT_EQ(poly_face_ref[0], 0);
}

TEST(Pipeline, LightVector) {
    Scene sc;
    r3d_object *o = sc.add(tri, one_face, {1000, 0, -20000});
    r3d_scene_render(&sc.s);
    EXPECT_FLOAT_EQ(o->light_vector.x, 100);
    EXPECT_FLOAT_EQ(o->light_vector.y, -1000);
    EXPECT_FLOAT_EQ(o->light_vector.z, -19600);
    // In the object's own space: the inverse of its quarter turn.
    r3d_mat_euler(&o->local, 0, 0, 256);
    r3d_object_light(o);
    EXPECT_NEAR(o->light_vector.x, 1000, 1e-3);
    EXPECT_NEAR(o->light_vector.y, 100, 1e-3);
    EXPECT_NEAR(o->light_vector.z, -19600, 1e-3);
}

TEST(Pipeline, Shade) {
    Scene sc;  // levels 96 and 160: ambient 24576, range 40960, maximum 65280
    struct shade_case {
        const char *what;
        r3d_vec3 light;
        int32_t entry;
        float want;
    };
    // Face normal (b - a) x (c - a) = +z; vertex normals +z, +y, -z.
    const shade_case flat[] = {
        {"square to the light", {0, 0, 5}, 0, 65280},
        {"facing away", {0, 0, -5}, 0, 24576},
        {"edge on", {5, 0, 0}, 0, 24576},
        {"light vector of length 0", {0, 0, 0}, 0, 24576},
        {"at an angle (cos 0.8)", {0, 3, 4}, 0, 24576 + 32768},
    };
    const shade_case gouraud[] = {
        {"corner facing the light", {0, 0, 5}, 0, 65280},
        {"corner edge on", {0, 0, 5}, 1, 24576},
        {"corner facing away", {0, 0, 5}, 2, 24576},
        {"corner at an angle", {0, 4, 3}, 1, 24576 + 32768},
    };
    r3d_object *o = r3d_object_new(3, 1, 0);
    const float v[9] = {0, 0, 0, 256, 0, 0, 0, 256, 0};
    std::memcpy(o->vertices, v, sizeof v);
    const int32_t f[4] = {0, 1, 2, -1};
    std::memcpy(o->faces, f, sizeof f);
    o->flags = R3D_FLAT;
    for (const shade_case &c : flat) {
        o->light_vector = c.light;
        EXPECT_FLOAT_EQ(r3d_shade(o, c.entry), c.want) << c.what;
    }
    o->normals = static_cast<float *>(r3d_calloc(9, sizeof(float)));
    const float n[9] = {0, 0, 30976, 0, 30976, 0, 0, 0, -30976};
    std::memcpy(o->normals, n, sizeof n);
    o->flags = R3D_GOURAUD;
    for (const shade_case &c : gouraud) {
        o->light_vector = c.light;
        EXPECT_FLOAT_EQ(r3d_shade(o, c.entry), c.want) << c.what;
    }
    r3d_object_free(o);
}

TEST(Pipeline, EnvironmentNormalsOnlyWhenUsed) {
    for (int32_t flags : {R3D_FLAT, R3D_ENVMAP, R3D_BUMP}) {
        Scene sc;
        r3d_object *o = sc.add(tri, one_face, {0, 0, -20000});
        ASSERT_NE(o->view_normals, nullptr);
        o->flags = flags;
        std::fill(o->view_normals, o->view_normals + 9, 123.0f);
        r3d_scene_render(&sc.s);
        // The triangle lies in z = const: its normals are along z, turned by an identity view.
        EXPECT_EQ(o->view_normals[0] == 123.0f, flags == R3D_FLAT) << flags;
    }
}

TEST(Pipeline, FailurePaths) {
    Scene sc;
    r3d_object *o = sc.add(tri, one_face, {0, 0, -20000});
    ASSERT_EQ(r3d_scene_render(&sc.s), 0);
    EXPECT_GT(sc.lit(0, 0, W, H), 0);
    const r3d_matrix before = o->view;

    // No memory for the culling buffer: the previous frame's matrices and
    // depth stay, and the frame is drawn into this scene's own output.
    r3d_scene other;
    r3d_scene_copy(&other, &sc.s);
    std::vector<pixel32> px2(size_t(W * H));
    r3d_scene_set_output(&other, px2.data());
    std::fill(sc.px.begin(), sc.px.end(), 0);
    o->position = {3000, 0, -20000};
    r3d_alloc_hook = [](size_t) { return false; };
    EXPECT_EQ(r3d_scene_render(&other), 0);
    r3d_alloc_hook = nullptr;
    EXPECT_EQ(std::memcmp(&o->view, &before, sizeof before), 0);
    EXPECT_EQ(o->depth, 20000.0f);
    EXPECT_EQ(sc.lit(0, 0, W, H), 0);
    EXPECT_GT(std::count_if(px2.begin(), px2.end(), [](pixel32 p) { return p != 0; }), 0);

    // A scene that cannot be drawn reports it and draws nothing anywhere.
    std::fill(px2.begin(), px2.end(), 0);
    other.output = nullptr;
    EXPECT_EQ(r3d_scene_render(&other), 1);
    other.output = px2.data();
    other.width = 641;
    EXPECT_EQ(r3d_scene_render(&other), 1);
    other.width = W;
    other.aspect = -1;
    EXPECT_EQ(r3d_scene_render(&other), 1);
    EXPECT_EQ(sc.lit(0, 0, W, H), 0);
    EXPECT_EQ(std::count_if(px2.begin(), px2.end(), [](pixel32 p) { return p != 0; }), 0);
}

TEST(Pipeline, RendersAFaceWhereItProjects) {
    for (bool zbuffer : {false, true}) {
        Scene sc(zbuffer);
        sc.add({{-4000, 3000, 0}, {4000, 3000, 0}, {4000, -3000, 0}, {-4000, -3000, 0}}, {0, 1, 2, 3},
               {0, 0, -20000});
        ASSERT_EQ(r3d_scene_render(&sc.s), 0);
        // Corners at pixels (112, 84) and (208, 156).
        EXPECT_EQ(sc.lit(112, 84, 208, 156), 96 * 72) << zbuffer;
        EXPECT_EQ(sc.lit(0, 0, W, H), 96 * 72) << zbuffer;
    }
}

}  // namespace

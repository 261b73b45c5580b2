// The 3DS reader, the raw mesh and the object file: what a scene made by the
// scene writer loads to, and damaged files that must fail without reading or
// writing outside the data (the sanitizer build watches every case).
#include "loaders/ld3ds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loaders/stream.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/scene_fixtures.h"

namespace {

namespace sf = scene_fixtures;
using engine_test::AllocSpy;
using bytes = std::vector<uint8_t>;

// Fixture for the loader tests. SetUp gives each test a fresh initialized scene_. TearDown frees
// that scene only while scene_live_ is still true, because a failed camera load frees the scene
// itself and the test then clears the flag. TearDown also deletes every temporary file that file()
// wrote, whether the test passed or not.
class Ld3ds : public engine_test::EngineTest {
protected:
    r3d_scene scene_{};
    // Set once r3d_scene_init has succeeded. A test clears it after a call that has already freed
    // the scene, so TearDown does not release or free that scene a second time.
    bool scene_live_ = false;
    // Paths written by file(), removed in TearDown. The list's current size also numbers the next
    // file, so no two files in one test share a name.
    std::vector<std::string> files_;
    void SetUp() override {
        EngineTest::SetUp();
        // If init fails, the ASSERT stops the test here with scene_live_ still false, so TearDown
        // skips the release and the free of a scene that never came to life.
        ASSERT_EQ(r3d_scene_init(&scene_), 0);
        scene_live_ = true;
    }
    void TearDown() override {
        // Any allocation spy still installed is removed before anything is freed.
        // AllocationFailures can leave one in place when r3d_scene_init fails and its loop
        // continues, and the teardown's frees and removals must not meet injected failures.
        AllocSpy::remove();
        if (scene_live_) {
            // Release comes before free, the same order every test in this file uses on its own
            // scenes.
            r3d_scene_release(&scene_);
            r3d_scene_free(&scene_);
        }
        for (const std::string &f : files_) std::remove(f.c_str());
        EngineTest::TearDown();
    }
    // Writes data to a new temporary file and returns its path. The process ID and the count of
    // files so far keep names apart across test processes and across calls within one test. For
    // example, the second file written by process 123 ends in "_123_1.bin".
    std::string file(const bytes &data) {
        std::string path = testing::TempDir() + "ld3ds_test_" + std::to_string(getpid()) + "_" +
                           std::to_string(files_.size()) + ".bin";
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);  // an empty file: no data pointer
        std::fclose(f);
        files_.push_back(path);
        return path;
    }
    // Follows next from objects->first and collects the object nodes in list order, so the tests
    // can index them by position.
    std::vector<r3d_node *> nodes() {
        std::vector<r3d_node *> v;
        for (r3d_node *n = scene_.objects->first; n; n = n->next) v.push_back(n);
        return v;
    }
    // Objects from memory or from a file.
    int32_t load(const bytes &data, bool from_file) {
        // With from_file true the bytes go to a temporary file and the loader gets its path. With
        // false, the memory form reads the buffer directly, with its size narrowed to 32 bits.
        return from_file ? r3d_load_objects(file(data).c_str(), &scene_)
                         : r3d_load_objects_mem(data.data(), uint32_t(data.size()), &scene_);
    }
};

// The parameter selects the loader form: false runs the memory form and true the file form. The
// instantiation below names the two runs Memory and File.
class BothForms : public Ld3ds, public testing::WithParamInterface<bool> {};

// Loads the writer's full scene and checks every node's object, its place in the hierarchy and the
// scaling. Positions come out at 256 per file unit, so the corner (2, 4, 6) becomes (512, 1024,
// 1536). Mapping coordinates come out at 65536 per unit.
TEST_P(BothForms, FullSceneObjects) {
    const bytes data = forge_3ds_write(sf::full_scene());
    ASSERT_EQ(load(data, GetParam()), 0);
    // Whichever form ran, the file stream table must be the one selected afterwards.
    EXPECT_EQ(stream_current, &stream_file_ops);
    const std::vector<r3d_node *> n = nodes();
    ASSERT_EQ(n.size(), 4u);  // Box, the dummy, Lid, Box again; Spare has no node
    struct Expect {
        const char *name;
        int32_t vertices, faces, index, parent;  // parent: position in the list, -1 none
        const char *material;
        r3d_vec3 pivot;
    } expect[] = {
        {"Box", 8, 12, -1, -1, "Red", {256, 256, 256}},
        {"Handle", 0, 0, 0, 0, "", {0, 0, 0}},
        {"Lid", 9, 8, 1, 1, "SixteenCharsLong", {128, 0, 0}},
        {"Box", 8, 12, -1, -1, "Red", {0, 0, 0}},
    };
    for (size_t i = 0; i < n.size(); i++) {
        SCOPED_TRACE(i);
        const r3d_object *o = n[i]->object;
        EXPECT_STREQ(o->name, expect[i].name);
        EXPECT_EQ(o->vertex_count, expect[i].vertices);
        EXPECT_EQ(o->face_count, expect[i].faces);
        EXPECT_EQ(n[i]->index, expect[i].index);
        // The expected parent is a position in the node list: Handle's 0 is Box and Lid's 1 is
        // Handle. A negative value stands for a null parent.
        EXPECT_EQ(n[i]->parent, expect[i].parent < 0 ? nullptr : n[size_t(expect[i].parent)]);
        EXPECT_STREQ(o->material_name, expect[i].material);
        EXPECT_EQ(o->pivot.x, expect[i].pivot.x);
        EXPECT_EQ(o->pivot.y, expect[i].pivot.y);
        EXPECT_EQ(o->pivot.z, expect[i].pivot.z);
        EXPECT_EQ(o->flags, R3D_FLAT);  // finished
    }
    // Box: corner 7 is (2, 4, 6) in file units; mapping (1, 1); the first
    // face (0, 2, 1) turned round by r3d_object_finish.
    const r3d_object *box = n[0]->object;
    // Vertices are three floats each, so vertex 7 starts at float 21. Its file coordinates (2, 4,
    // 6) times 256 give 512, 1024 and 1536.
    EXPECT_EQ(box->vertices[21], 512.0f);
    EXPECT_EQ(box->vertices[22], 1024.0f);
    EXPECT_EQ(box->vertices[23], 1536.0f);
    ASSERT_NE(box->mapping, nullptr);
    // Mapping holds two floats per vertex, so vertex 7's u and v sit at 14 and 15. A coordinate of
    // 1.0 times 65536 gives 65536.
    EXPECT_EQ(box->mapping[14], 65536.0f);
    EXPECT_EQ(box->mapping[15], 65536.0f);
    // Vertex 1's mapping is (1, 0): u at float 2 and v at float 3.
    EXPECT_EQ(box->mapping[2], 65536.0f);
    EXPECT_EQ(box->mapping[3], 0.0f);
    // Each face takes four ints. A triangle's fourth is -1, and the file's (0, 2, 1) comes back
    // with its first and third indices swapped, as (1, 2, 0).
    const int32_t first_face[4] = {1, 2, 0, -1};
    EXPECT_EQ(std::vector<int32_t>(box->faces, box->faces + 4), std::vector<int32_t>(first_face, first_face + 4));
    // Mesh matrix: axes in the rows, minus the origin (1, 2, 3) x 256.
    const float mesh[16] = {1, 0, 0, -256, 0, 1, 0, -512, 0, 0, 1, -768, 0, 0, 0, 1};
    // The expected array is laid out row by row, so elements 3, 7 and 11 hold the translation. The
    // streamed index shows which element differed.
    for (int32_t e = 0; e < 16; e++) EXPECT_EQ(box->mesh.m[e], mesh[e]) << e;
    // Lid has no mesh matrix: identity. Its mapping came before its faces.
    const r3d_object *lid = n[2]->object;
    // In the 4x4 matrix stored flat, the diagonal elements are exactly the indices divisible by 5:
    // 0, 5, 10 and 15.
    for (int32_t e = 0; e < 16; e++) EXPECT_EQ(lid->mesh.m[e], e % 5 == 0 ? 1.0f : 0.0f) << e;
    ASSERT_NE(lid->mapping, nullptr);
    // Lid's nine vertices form a 3 by 3 grid, with vertex 8 at corner (2, 2). Its u of 1.0 gives
    // 65536, and vertex 1's u of 0.5 gives 32768.
    EXPECT_EQ(lid->mapping[2 * 8], 65536.0f);  // vertex (2, 2) of the grid
    EXPECT_EQ(lid->mapping[2 * 1], 32768.0f);
    // The dummy node Handle has an object with no geometry: neither a mapping array nor a vertex
    // array was allocated.
    EXPECT_EQ(n[1]->object->mapping, nullptr);
    EXPECT_EQ(n[1]->object->vertices, nullptr);
}

// Loads camera 1 and then camera 2 from the same data into the fixture scene. Each load overwrites
// the scene's camera name, position, target and angles, so each case sees only its own camera.
TEST_P(BothForms, CamerasByNumber) {
    const bytes data = forge_3ds_write(sf::full_scene());
    const std::string path = file(data);
    struct Case {
        int32_t n;
        const char *name;
        r3d_vec3 position;
        float roll;  // bank 90 and -45 degrees
    } cases[] = {{1, "Eye", {2560, -5120, 7680}, 256.0f}, {2, "Far", {25600, -5120, 7680}, -128.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        // Camera numbers count from 1. The file form reads the path written once above, and the
        // memory form reads the same bytes directly.
        const int32_t r = GetParam() ? r3d_load_camera(path.c_str(), c.n, &scene_)
                                     : r3d_load_camera_mem(data.data(), uint32_t(data.size()), c.n, &scene_);
        ASSERT_EQ(r, 0);
        EXPECT_STREQ(scene_.camera_name, c.name);
        EXPECT_EQ(scene_.camera_position.x, c.position.x);
        EXPECT_EQ(scene_.camera_position.y, c.position.y);
        EXPECT_EQ(scene_.camera_position.z, c.position.z);
        // Both cameras share the target (1, 2, 3), which times 256 gives (256, 512, 768).
        EXPECT_EQ(scene_.camera_target.x, 256.0f);
        EXPECT_EQ(scene_.camera_target.y, 512.0f);
        EXPECT_EQ(scene_.camera_target.z, 768.0f);
        // The roll uses 1024 units per full turn, so 90 degrees is 256 and -45 degrees is -128.
        // NEAR allows for the float error of the conversion from degrees.
        EXPECT_NEAR(scene_.camera_angles.z, c.roll, 1e-4);
    }
    EXPECT_EQ(stream_current, &stream_file_ops);
}

// Runs each BothForms test twice, first on memory and then on a file, naming each run from its
// parameter.
INSTANTIATE_TEST_SUITE_P(Ld3ds, BothForms, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "File" : "Memory"; });

TEST_F(Ld3ds, CameraNumberZeroFailsAndTooLargeFreesTheScene) {
    const bytes data = forge_3ds_write(sf::full_scene());
    // The view count before the calls, so the test can see whether a failed load freed the scene.
    const int32_t views = r3d_state.views;
    EXPECT_EQ(r3d_load_camera_mem(data.data(), uint32_t(data.size()), 0, &scene_), 1);
    EXPECT_EQ(r3d_state.views, views);  // untouched
    // The objects are loaded first, so the failing call below must free them together with the
    // scene.
    ASSERT_EQ(r3d_load_objects_mem(data.data(), uint32_t(data.size()), &scene_), 0);
    EXPECT_EQ(r3d_load_camera_mem(data.data(), uint32_t(data.size()), 3, &scene_), 1);
    EXPECT_EQ(r3d_state.views, views - 1);  // the scene and its objects went
    // The scene is gone, so TearDown must not release or free it again.
    scene_live_ = false;
    EXPECT_EQ(stream_current, &stream_file_ops);
}

// stream_select(1) picks the memory table. A memory-form loader must still leave the file table
// selected when it returns, whatever was selected before the call.
TEST_F(Ld3ds, MemoryFormsLeaveFileStreamsSelected) {
    const bytes data = forge_3ds_write(sf::full_scene());
    stream_select(1);
    EXPECT_EQ(r3d_load_objects_mem(data.data(), uint32_t(data.size()), &scene_), 0);
    EXPECT_EQ(stream_current, &stream_file_ops);
}

// Loads the objects, then camera 1, then every track. Each later load works on what the earlier
// ones put into the fixture scene, and all three read the same bytes.
TEST_F(Ld3ds, TracksOfCameraAndObjects) {
    const bytes data = forge_3ds_write(sf::full_scene());
    ASSERT_EQ(r3d_load_objects_mem(data.data(), uint32_t(data.size()), &scene_), 0);
    ASSERT_EQ(r3d_load_camera_mem(data.data(), uint32_t(data.size()), 1, &scene_), 0);
    ASSERT_EQ(r3d_load_tracks_mem(data.data(), uint32_t(data.size()), &scene_), 0);
    // The frame range 0 to 100 comes from the keyframer's segment.
    EXPECT_EQ(scene_.first_frame, 0);
    EXPECT_EQ(scene_.last_frame, 100);
    ASSERT_EQ(scene_.position_key_count, 3);
    ASSERT_EQ(scene_.roll_key_count, 2);
    ASSERT_EQ(scene_.target_key_count, 2);
    EXPECT_EQ(scene_.position_keys[1].frame, 50);
    // Position keys are scaled by 256 like vertices, and the frame of each key is kept as it was
    // written.
    EXPECT_EQ(scene_.position_keys[1].x, 0.0f);
    EXPECT_EQ(scene_.position_keys[2].x, -2560.0f);
    EXPECT_EQ(scene_.position_keys[2].y, -5120.0f);
    EXPECT_NEAR(scene_.roll_keys[1].value, 256.0f, 1e-4);  // 90 degrees
    EXPECT_EQ(scene_.target_keys[1].z, 1024.0f);
    const std::vector<r3d_node *> n = nodes();
    struct Expect {
        int32_t position, rotation, position_flags, rotation_flags;
    } expect[] = {{3, 2, 0, 0}, {1, 1, 0, 0}, {2, 3, 2, 3}, {3, 2, 0, 0}};
    ASSERT_EQ(n.size(), 4u);
    for (size_t i = 0; i < n.size(); i++) {
        SCOPED_TRACE(i);
        // Each node's key counts and flags are checked against its own track. Box appears twice in
        // the list, and both entries get the same counts.
        EXPECT_EQ(n[i]->position_key_count, expect[i].position);
        EXPECT_EQ(n[i]->rotation_key_count, expect[i].rotation);
        EXPECT_EQ(n[i]->position_flags, expect[i].position_flags);
        EXPECT_EQ(n[i]->rotation_flags, expect[i].rotation_flags);
    }
    // The dummy's track is found under its instance name.
    EXPECT_EQ(n[1]->position_keys[0].x, 1280.0f);
    // Box turns a quarter turn about +z: the angle vector is minus angle x
    // axis x 512/pi, and the first key's matrix is the identity.
    const r3d_key_rot &k = n[0]->rotation_keys[1];
    // A quarter turn is pi/2 times 512/pi, which is 256 units. About +z, the angle vector is minus
    // that amount, so z is -256 and x is 0.
    EXPECT_NEAR(k.z, -256.0f, 1e-3);
    EXPECT_EQ(k.x, 0.0f);
    const r3d_matrix &first = n[0]->rotation_keys[0].matrix;
    // The first key's angles do not count, so its matrix is the identity.
    for (int32_t e = 0; e < 16; e++) EXPECT_EQ(first.m[e], e % 5 == 0 ? 1.0f : 0.0f) << e;
    // Rotation by -256 units about z: rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
    const float quarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int32_t e = 0; e < 16; e++) EXPECT_NEAR(k.matrix.m[e], quarter[e], 1e-6) << e;
}

TEST_F(Ld3ds, RotationKeysAccumulate) {
    // Three keys each turning a quarter turn about -z: +256 units each, so
    // the third key's matrix is the half turn (the first key's angles do
    // not count).
    forge_3ds_scene s = sf::flat_scene();
    // Each key has angle pi/2 about the axis (0, 0, -1), which gives +256 units about z. The
    // second key's matrix is one quarter turn, and the third's is the two later quarter turns
    // added together.
    s.nodes[0].tracks[1] = sf::track(FORGE_3DS_ROTATION_TRACK,
                                     {sf::key(0, 1.5707964f, 0, 0, -1), sf::key(10, 1.5707964f, 0, 0, -1),
                                      sf::key(20, 1.5707964f, 0, 0, -1)});
    const bytes data = forge_3ds_write(s);
    r3d_node node{};
    // Loads the tracks of node "Floor" alone into a zeroed node. The caller owns the key arrays it
    // gets and must release them.
    ASSERT_EQ(r3d_load_object_tracks_mem(data.data(), uint32_t(data.size()), "Floor", &node), 0);
    ASSERT_EQ(node.rotation_key_count, 3);
    const float half[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int32_t e = 0; e < 16; e++) EXPECT_NEAR(node.rotation_keys[2].matrix.m[e], half[e], 1e-6) << e;
    // Element 1 of the second key's matrix is row 0, column 1.
    EXPECT_NEAR(node.rotation_keys[1].matrix.m[1], 1.0f, 1e-6);  // +256: row 0 is (0, 1, 0)
    // Both key arrays are released, and each release is reached whether or not the checks above
    // passed.
    r3d_release(node.rotation_keys);
    r3d_release(node.position_keys);
}

TEST_F(Ld3ds, KeysWithEverySplineFlagCombination) {
    // Key i carries flags i: the optional values present are read in bit
    // order, the ease values dropped, and the position after them is right.
    std::vector<forge_3ds_key> keys;
    // Five flag bits give 32 combinations. Bits 0 to 2 bring tension, continuity and bias. The two
    // higher bits bring the ease values, which the reader skips.
    for (int32_t i = 0; i < 32; i++) {
        forge_3ds_key k = sf::key(i, float(i), float(100 + i), float(200 + i));
        // Key i's flags equal i, so key 5 carries bits 0 and 2: it has tension and bias but no
        // continuity.
        k.flags = uint16_t(i);
        k.tension = 0.25f + float(i);
        k.continuity = 0.5f + float(i);
        k.bias = 0.75f + float(i);
        k.ease_to = 1e6f;
        k.ease_from = -1e6f;
        keys.push_back(k);
    }
    forge_3ds_scene s = sf::flat_scene();
    // The 32 keys go on node 2's position track, the node named "Sign".
    s.nodes[2].tracks[0] = sf::track(FORGE_3DS_POSITION_TRACK, keys);
    const bytes data = forge_3ds_write(s);
    r3d_node node{};
    ASSERT_EQ(r3d_load_object_tracks_mem(data.data(), uint32_t(data.size()), "Sign", &node), 0);
    ASSERT_EQ(node.position_key_count, 32);
    for (int32_t i = 0; i < 32; i++) {
        SCOPED_TRACE(i);
        const r3d_key_pos &k = node.position_keys[i];
        EXPECT_EQ(k.frame, i);
        // Positions are multiplied by 256: key 3 has x = 3, y = 103 and z = 203, so it reads as
        // 768, 26368 and 51968.
        EXPECT_EQ(k.x, float(i) * 256);
        EXPECT_EQ(k.y, float(100 + i) * 256);
        EXPECT_EQ(k.z, float(200 + i) * 256);
        // A spline value whose flag bit is clear reads as 0, even though the writer held a value
        // for it.
        EXPECT_EQ(k.tension, i & 1 ? 0.25f + float(i) : 0.0f);
        EXPECT_EQ(k.continuity, i & 2 ? 0.5f + float(i) : 0.0f);
        EXPECT_EQ(k.bias, i & 4 ? 0.75f + float(i) : 0.0f);
    }
    r3d_release(node.rotation_keys);
    r3d_release(node.position_keys);
}

TEST_F(Ld3ds, TrackSearchPassesWholeNodes) {
    // The wanted node comes after several others whose tracks are long: the
    // search goes on from each one's end, never losing a later node.
    forge_3ds_scene s = sf::flat_scene();
    std::vector<forge_3ds_key> many;
    for (int32_t i = 0; i < 40; i++) many.push_back(sf::key(i, float(i)));
    // Every node gets 40 keys, and then Sign's list is cut to 3. Reading exactly 3 keys proves the
    // search stepped over the long tracks of the earlier nodes and reached the right node.
    for (forge_3ds_node &n : s.nodes) n.tracks[0] = sf::track(FORGE_3DS_POSITION_TRACK, many);
    s.nodes[2].tracks[0].keys.resize(3);
    const bytes data = forge_3ds_write(s);
    r3d_node node{};
    ASSERT_EQ(r3d_load_object_tracks_mem(data.data(), uint32_t(data.size()), "Sign", &node), 0);
    EXPECT_EQ(node.position_key_count, 3);
    r3d_release(node.rotation_keys);
    r3d_release(node.position_keys);
}

TEST_F(Ld3ds, WithoutKeyframerFallsBackToTheObjectFileAndFails) {
    forge_3ds_scene s = sf::full_scene();
    // The keyframer is left out, so the 3DS path has no node list to choose meshes from.
    s.keyframer = false;
    const bytes data = forge_3ds_write(s);
    // The 3DS reader refuses the data and the object-file reader also refuses it, so the result is
    // 1 and nothing is added to the scene.
    EXPECT_EQ(r3d_load_objects_mem(data.data(), uint32_t(data.size()), &scene_), 1);
    EXPECT_EQ(scene_.objects->count, 0);
    // Camera still loads: it needs no keyframer; the tracks do.
    EXPECT_EQ(r3d_load_camera_mem(data.data(), uint32_t(data.size()), 1, &scene_), 0);
    // The tracks need the keyframer: the load fails and no camera position keys are allocated.
    EXPECT_EQ(r3d_load_tracks_mem(data.data(), uint32_t(data.size()), &scene_), 1);
    EXPECT_EQ(scene_.position_keys, nullptr);
}

// Data written in the object-file format loads through r3d_load_objects_mem, because the 3DS
// reader refuses it.
TEST_F(Ld3ds, ObjectFileThroughTheFallback) {
    const bytes data = forge_object_file_write(sf::object_entries());
    ASSERT_EQ(r3d_load_objects_mem(data.data(), uint32_t(data.size()), &scene_), 0);
    const std::vector<r3d_node *> n = nodes();
    ASSERT_EQ(n.size(), 2u);
    const r3d_object *tri = n[0]->object, *quad = n[1]->object;
    EXPECT_STREQ(tri->name, "Tri");
    // The object file's 10-character name is kept in full.
    EXPECT_STREQ(quad->name, "QuadTen_AB");  // all 10 characters
    // This format has no hierarchy: every node's index is -1 and its parent is null.
    EXPECT_EQ(n[0]->index, -1);
    EXPECT_EQ(n[1]->parent, nullptr);
    // (0, 1, 2, 2) is a triangle, (0, 1, 2, 3) a quadrilateral; both turned
    // round by r3d_object_finish (first and third swapped).
    EXPECT_EQ(std::vector<int32_t>(tri->faces, tri->faces + 4), (std::vector<int32_t>{2, 1, 0, -1}));
    EXPECT_EQ(std::vector<int32_t>(quad->faces, quad->faces + 4), (std::vector<int32_t>{2, 1, 0, 3}));
    // Vertex 1's x coordinate is float 3, which gives 1024.
    EXPECT_EQ(tri->vertices[3], 1024.0f);
    // Only the quadrilateral carries mapping coordinates and normals. The triangle has no mapping.
    EXPECT_EQ(tri->mapping, nullptr);
    ASSERT_NE(quad->mapping, nullptr);
    // This format's mapping values are stored on their own scale, so they are not comparable with
    // the 65536 of the 3DS mapping.
    EXPECT_EQ(quad->mapping[2], 256.0f);  // u of vertex 1
    EXPECT_EQ(quad->mapping[5], 256.0f);  // v of vertex 2
    EXPECT_EQ(quad->mapping[3], 0.0f);
    ASSERT_NE(quad->normals, nullptr);
}

// What a raw mesh of two triangles loads to, or that it is refused.
TEST_F(Ld3ds, RawMeshSizesAndIndices) {
    // Each case starts from a new raw mesh of 4 vertices and 2 faces with mapping, 48 bytes in
    // all: 4 bytes of counts, 24 of vertices, 12 of faces and 8 of mapping. The case then changes
    // the bytes. Only a length of 40 (without mapping) or 48 (with mapping) is accepted.
    struct Case {
        const char *what;
        std::function<void(bytes &)> damage;
        bool loads;
        bool mapping;
    } cases[] = {
        {"without mapping", [](bytes &b) { b.erase(b.begin() + 4 + 6 * 6, b.end()); }, true, false},
        {"with mapping", [](bytes &) {}, true, true},
        {"one byte longer", [](bytes &b) { b.push_back(0); }, false, false},
        {"one byte shorter", [](bytes &b) { b.pop_back(); }, false, false},
        {"plain size plus one", [](bytes &b) { b.erase(b.begin() + 4 + 6 * 6 + 1, b.end()); }, false, false},
        {"negative vertex count", [](bytes &b) { b[1] = 0x80; }, false, false},
        {"negative face count", [](bytes &b) { b[3] = 0xFF; }, false, false},
        {"index at the vertex count", [](bytes &b) { b[4 + 24 + 10] = 4; }, false, false},
        {"index of the last vertex", [](bytes &b) { b[4 + 24 + 10] = 3; }, true, true},
        {"negative index", [](bytes &b) { b[4 + 24 + 11] = 0xFF; }, false, false},
        {"empty", [](bytes &b) { b.clear(); }, false, false},
        {"no vertices, no faces", [](bytes &b) { b.assign(4, 0); }, true, false},
    };
    // Byte offsets used by the cases: the counts are 16-bit little-endian values at bytes 0 and 2,
    // and the vertices start at 4. The faces start at 28, six bytes each, so byte 38 is the low
    // byte of face 1's third index and byte 39 its high byte. Setting b[1] to 0x80 turns the count
    // 4 into 0x8004, which is negative.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes data = forge_raw_mesh_write(sf::raw_square(true));
        // The damage is applied once, before both forms, so the file form and the memory form read
        // identical bytes.
        c.damage(data);
        for (bool from_file : {false, true}) {
            SCOPED_TRACE(from_file ? "file" : "memory");
            // Each call returns a new object or null. The caller owns the object and frees it with
            // r3d_object_free.
            r3d_object *o = from_file ? r3d_load_mesh(file(data).c_str())
                                      : r3d_load_mesh_mem(data.data(), uint32_t(data.size()));
            EXPECT_EQ(o != nullptr, c.loads);
            if (!o) continue;
            EXPECT_EQ(o->mapping != nullptr, c.mapping);
            // Only the four-vertex cases check values. The "no vertices, no faces" case loads an
            // object with no geometry.
            if (o->vertex_count == 4) {
                EXPECT_EQ(o->vertices[3], 2560.0f);
                // The first face comes back turned round, with its first and third indices swapped
                // and -1 after the triangle.
                EXPECT_EQ(std::vector<int32_t>(o->faces, o->faces + 4), (std::vector<int32_t>{2, 1, 0, -1}));
                if (c.mapping) {
                    EXPECT_EQ(o->mapping[2], 65280.0f);
                }
            }
            // A raw mesh carries no name, so the object's name is empty.
            EXPECT_EQ(o->name[0], 0);
            r3d_object_free(o);
        }
    }
    EXPECT_EQ(stream_current, &stream_file_ops);
}

// Object files that must fail; objects before the damaged one stay.
TEST_F(Ld3ds, DamagedObjectFiles) {
    // Each case edits the object entries before they are written, or damages the written bytes, or
    // both. It then calls r3d_read_object_file directly and counts the objects the scene kept.
    struct Case {
        const char *what;
        std::function<void(std::vector<forge_object_entry> &)> edit;
        std::function<void(bytes &)> damage;
        int32_t result, objects;
    } cases[] = {
        {"wrong sequence number", [](auto &e) { e[1].sequence = 0; }, [](bytes &) {}, 1, 1},
        {"neither flag 0 nor 3", [](auto &e) { e[0].flags = 2 | 16; e[0].u = {0, 0, 0}; e[0].v = {0, 0, 0}; },
         [](bytes &) {}, 1, 0},
        {"flag 3 alone", [](auto &e) { e[0].flags = 8; }, [](bytes &) {}, 0, 2},
        {"count of 0", [](auto &e) { e.clear(); }, [](bytes &) {}, 0, 0},
        {"count larger than the objects", [](auto &) {}, [](bytes &b) { b[0] = 3; }, 1, 2},
        {"cut inside the second object", [](auto &) {}, [](bytes &b) { b.pop_back(); }, 1, 1},
        {"face index at the vertex count", [](auto &e) { e[0].faces = {0, 1, 3, 3}; }, [](bytes &) {}, 1, 0},
        {"fourth index past the vertices", [](auto &e) { e[1].faces = {0, 1, 2, 4}; }, [](bytes &) {}, 1, 1},
        {"normal divisor 0", [](auto &e) { e[1].divisor = 0; }, [](bytes &) {}, 0, 2},
        {"empty data", [](auto &) {}, [](bytes &b) { b.clear(); }, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<forge_object_entry> entries = sf::object_entries();
        c.edit(entries);
        bytes data = forge_object_file_write(entries);
        c.damage(data);
        // Each case has its own scene, so objects kept in one case are not counted in the next.
        r3d_scene s;
        ASSERT_EQ(r3d_scene_init(&s), 0);
        // The block names the bytes. With the memory table selected, the reader opens this block
        // instead of a path.
        const stream_block block = {data.data(), uint32_t(data.size())};
        stream_select(1);
        EXPECT_EQ(r3d_read_object_file(&block, &s), c.result);
        // Selecting the file table again leaves the stream state as the other tests expect to find
        // it.
        stream_select(0);
        // Objects read before the failing one stay in the scene. A bad sequence number on entry 1
        // keeps entry 0, and a file cut inside the second object keeps the first.
        EXPECT_EQ(s.objects->count, c.objects);
        r3d_scene_free(&s);
    }
}

// A minimal 3DS file from chunks: one mesh "A" and its node, with each piece
// replaceable, for damaged files the writer's scenes cannot express.
struct Pieces {
    // The default mesh body: three vertices of nine floats, and one face of four 16-bit values
    // naming vertices 0, 1 and 2.
    std::function<void(forge_3ds_bytes &)> mesh_body = [](forge_3ds_bytes &b) {
        forge_3ds_begin(b, FORGE_3DS_VERTICES);
        forge_3ds_u16(b, 3);
        for (int32_t i = 0; i < 9; i++) forge_3ds_float(b, float(i));
        forge_3ds_end(b);
        forge_3ds_begin(b, FORGE_3DS_FACES);
        forge_3ds_u16(b, 1);
        for (uint16_t v : {0, 1, 2, 0}) forge_3ds_u16(b, v);
        forge_3ds_end(b);
    };
    // The default node header: the name "A", two zero words, and parent 0xFFFF, the same value
    // header(name, -1) writes.
    std::function<void(forge_3ds_bytes &)> node_header = [](forge_3ds_bytes &b) {
        forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
        forge_3ds_name(b, "A");
        forge_3ds_u16(b, 0);
        forge_3ds_u16(b, 0);
        forge_3ds_u16(b, 0xFFFF);
        forge_3ds_end(b);
    };
    // Chunks placed after the object node, still inside the keyframer. By default there are none.
    std::function<void(forge_3ds_bytes &)> after_node = [](forge_3ds_bytes &) {};
};

// Builds main, then editor, then named object "A", then its mesh, then the keyframer with its
// header and one object node. Each begin is matched by an end in reverse order, so every chunk
// closes inside its parent.
bytes build(const Pieces &p) {
    forge_3ds_bytes b;
    forge_3ds_begin(b, FORGE_3DS_MAIN);
    forge_3ds_begin(b, FORGE_3DS_EDITOR);
    forge_3ds_begin(b, FORGE_3DS_OBJECT);
    forge_3ds_name(b, "A");
    forge_3ds_begin(b, FORGE_3DS_MESH);
    p.mesh_body(b);
    forge_3ds_end(b);
    forge_3ds_end(b);
    forge_3ds_end(b);
    forge_3ds_begin(b, FORGE_3DS_KEYFRAMER);
    forge_3ds_begin(b, FORGE_3DS_KF_HEADER);
    forge_3ds_end(b);
    forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
    p.node_header(b);
    forge_3ds_end(b);
    p.after_node(b);
    forge_3ds_end(b);
    forge_3ds_end(b);
    return b.data;
}

// Writes v little-endian into four bytes starting at at. The tests use it to overwrite a chunk's
// length, which sits 2 bytes after the chunk's ID.
void set_u32(bytes &b, size_t at, uint32_t v) {
    for (int32_t i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Where the first chunk with that ID starts, found by its ID bytes after a
// chunk boundary the minimal file is known to have.
size_t offset_of(const bytes &b, uint16_t id) {
    // Returns the position of the first occurrence of the ID's two bytes, low byte first, or
    // b.size() if they never occur. It does not check that the match is really the start of a
    // chunk.
    for (size_t i = 0; i + 1 < b.size(); i++)
        if (b[i] == uint8_t(id) && b[i + 1] == uint8_t(id >> 8)) return i;
    return b.size();
}

// A keyframer node's header chunk: its name, two zero flag words, its parent.
auto header(const char *name, int32_t parent) {
    // The parent is cast to 16 bits, so -1 is written as 0xFFFF and -2 as 0xFFFE.
    return [=](forge_3ds_bytes &b) {
        forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
        forge_3ds_name(b, name);
        forge_3ds_u16(b, 0);
        forge_3ds_u16(b, 0);
        forge_3ds_u16(b, uint16_t(parent));
        forge_3ds_end(b);
    };
}

// Each case builds the minimal file with some pieces replaced, or changes its bytes after
// building. The file is then read from memory and from a temporary file, and the test checks the
// result and how many objects were kept.
TEST_F(Ld3ds, DamagedSceneFiles) {
    // Writes a vertex count that may disagree with the floats that follow. A true list has three
    // floats per vertex.
    auto vertices = [](int32_t count, int32_t floats) {
        return [=](forge_3ds_bytes &b) {
            forge_3ds_begin(b, FORGE_3DS_VERTICES);
            forge_3ds_u16(b, uint16_t(count));
            for (int32_t i = 0; i < floats; i++) forge_3ds_float(b, 1.0f);
            forge_3ds_end(b);
        };
    };
    // Writes a face count and whatever index words are given, so the count and the list can
    // disagree.
    auto faces = [](int32_t count, std::vector<uint16_t> values) {
        return [=](forge_3ds_bytes &b) {
            forge_3ds_begin(b, FORGE_3DS_FACES);
            forge_3ds_u16(b, uint16_t(count));
            for (uint16_t v : values) forge_3ds_u16(b, v);
            forge_3ds_end(b);
        };
    };
    // Joins pieces into one mesh body, writing them in the order given.
    auto mesh = [](std::vector<std::function<void(forge_3ds_bytes &)>> parts) {
        return [=](forge_3ds_bytes &b) {
            for (const auto &p : parts) p(b);
        };
    };
    struct Case {
        const char *what;
        Pieces pieces;
        std::function<void(bytes &)> damage;
        int32_t result, objects;
    };
    std::vector<Case> cases;
    // Applies edit to a default Pieces and stores the case, so each case names only what it
    // changes.
    auto add = [&](const char *what, std::function<void(Pieces &)> edit, std::function<void(bytes &)> damage,
                   int32_t result, int32_t objects) {
        Pieces p;
        edit(p);
        cases.push_back({what, p, damage, result, objects});
    };
    auto none = [](Pieces &) {};
    auto intact = [](bytes &) {};
    add("intact", none, intact, 0, 1);
    // The main chunk's length sits at byte 2. Size plus one claims a byte the data does not have.
    add("main length past the data's end", none, [](bytes &b) { set_u32(b, 2, uint32_t(b.size() + 1)); }, 1, 0);
    add("main length huge", none, [](bytes &b) { set_u32(b, 2, 0xFFFFFFF0u); }, 1, 0);
    add("data cut short", none, [](bytes &b) { b.erase(b.end() - 3, b.end()); }, 1, 0);
    // The editor chunk starts at byte 6, so its length field is at byte 8. Using the whole data
    // size as its length runs past the main chunk, which starts 6 bytes earlier.
    add("editor past the main chunk", none,
        [](bytes &b) { set_u32(b, 8, uint32_t(b.size())); }, 1, 0);
    // Lengths of 0 and 5 are both shorter than a chunk's own 6-byte header.
    add("chunk length 0", none, [](bytes &b) { set_u32(b, 8, 0); }, 1, 0);
    add("chunk length 5", none, [](bytes &b) { set_u32(b, 8, 5); }, 1, 0);
    // A length of 200 runs past the mesh chunk around the vertex list.
    add("vertex list past its mesh", none,
        [](bytes &b) { set_u32(b, offset_of(b, FORGE_3DS_VERTICES) + 2, 200); }, 1, 0);
    // 0x8000 read as a signed 16-bit count is negative.
    add("negative vertex count", [&](Pieces &p) { p.mesh_body = mesh({vertices(0x8000, 9), faces(1, {0, 1, 2, 0})}); },
        intact, 1, 0);
    // The count says 4 vertices, but the 9 floats hold only 3.
    add("vertex count larger than the list", [&](Pieces &p) { p.mesh_body = mesh({vertices(4, 9), faces(1, {0, 1, 2, 0})}); },
        intact, 1, 0);
    // With zero vertices, a face naming vertex 0 names a vertex that does not exist.
    add("vertex count 0 with a face", [&](Pieces &p) { p.mesh_body = mesh({vertices(0, 0), faces(1, {0, 0, 0, 0})}); },
        intact, 1, 0);
    add("face count larger than the list", [&](Pieces &p) { p.mesh_body = mesh({vertices(3, 9), faces(2, {0, 1, 2, 0})}); },
        intact, 1, 0);
    add("negative face count", [&](Pieces &p) { p.mesh_body = mesh({vertices(3, 9), faces(0xFFFF, {0, 1, 2, 0})}); },
        intact, 1, 0);
    add("face index at the vertex count", [&](Pieces &p) { p.mesh_body = mesh({vertices(3, 9), faces(1, {0, 1, 3, 0})}); },
        intact, 1, 0);
    // Index 2 is the highest one allowed for 3 vertices, so this mesh loads.
    add("face index of the last vertex", [&](Pieces &p) { p.mesh_body = mesh({vertices(3, 9), faces(1, {2, 1, 2, 0})}); },
        intact, 0, 1);
    // 0xFFFF read as signed is -1.
    add("face index negative", [&](Pieces &p) { p.mesh_body = mesh({vertices(3, 9), faces(1, {0xFFFF, 1, 2, 0})}); },
        intact, 1, 0);
    // A mesh needs both a vertex list and a face list: a missing list of either kind is refused.
    add("no vertex list", [&](Pieces &p) { p.mesh_body = mesh({faces(0, {})}); }, intact, 1, 0);
    add("no face list", [&](Pieces &p) { p.mesh_body = mesh({vertices(3, 9)}); }, intact, 1, 0);
    // Three mapping pairs need 6 floats, but only 5 follow.
    add("mapping shorter than the vertices", [&](Pieces &p) {
            p.mesh_body = mesh({vertices(3, 9), faces(1, {0, 1, 2, 0}), [](forge_3ds_bytes &b) {
                                    forge_3ds_begin(b, FORGE_3DS_MAPPING);
                                    forge_3ds_u16(b, 3);
                                    for (int32_t i = 0; i < 5; i++) forge_3ds_float(b, 0.5f);
                                    forge_3ds_end(b);
                                }});
        }, intact, 1, 0);
    // Eleven floats, one short of the 12 that hold the axes and the origin.
    add("mesh matrix too short", [&](Pieces &p) {
            p.mesh_body = mesh({vertices(3, 9), faces(1, {0, 1, 2, 0}), [](forge_3ds_bytes &b) {
                                    forge_3ds_begin(b, FORGE_3DS_MESH_MATRIX);
                                    for (int32_t i = 0; i < 11; i++) forge_3ds_float(b, 1.0f);
                                    forge_3ds_end(b);
                                }});
        }, intact, 1, 0);
    // The material group is nested inside the faces chunk and holds 20 'M' bytes with no zero. The
    // load still succeeds, so an unterminated material name is not fatal.
    add("material name without terminator", [&](Pieces &p) {
            p.mesh_body = mesh({vertices(3, 9), [](forge_3ds_bytes &b) {
                                    forge_3ds_begin(b, FORGE_3DS_FACES);
                                    forge_3ds_u16(b, 1);
                                    for (uint16_t v : {0, 1, 2, 0}) forge_3ds_u16(b, v);
                                    forge_3ds_begin(b, FORGE_3DS_MATERIAL_GROUP);
                                    for (int32_t i = 0; i < 20; i++) b.data.push_back('M');
                                    forge_3ds_end(b);
                                    forge_3ds_end(b);
                                }});
        }, intact, 0, 1);
    // Thirty 'A' bytes with no zero fill the whole node header, so no name can be read from it and
    // the load fails.
    add("node name without terminator", [](Pieces &p) {
            p.node_header = [](forge_3ds_bytes &b) {
                forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
                for (int32_t i = 0; i < 30; i++) b.data.push_back('A');
                forge_3ds_end(b);
            };
        }, intact, 1, 0);
    // The header holds the name and one word, and then ends before the parent field.
    add("node header without its parent field", [](Pieces &p) {
            p.node_header = [](forge_3ds_bytes &b) {
                forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
                forge_3ds_name(b, "A");
                forge_3ds_u16(b, 0);
                forge_3ds_end(b);
            };
        }, intact, 1, 0);
    // A parent of 0 on the first node points at a node that has not been read yet.
    add("parent of the first node 0", [&](Pieces &p) { p.node_header = header("A", 0); }, intact, 1, 0);
    add("parent -2", [&](Pieces &p) { p.node_header = header("A", -2); }, intact, 1, 0);
    // A second node, also for mesh "A", with parent 0, the first node. This is valid, so two
    // objects load.
    add("second node's parent the first", [&](Pieces &p) {
            p.after_node = [=](forge_3ds_bytes &b) {
                forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
                header("A", 0)(b);
                forge_3ds_end(b);
            };
        }, intact, 0, 2);
    // Parent 1 on the second node is the node itself. The load fails and keeps only the first
    // node's object.
    add("second node's parent itself", [&](Pieces &p) {
            p.after_node = [=](forge_3ds_bytes &b) {
                forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
                header("A", 1)(b);
                forge_3ds_end(b);
            };
        }, intact, 1, 1);
    // Only a chunk header is written, claiming 1000 bytes past the keyframer's end. The first
    // node's object stays, but the result is still a failure.
    add("node past the keyframer", [&](Pieces &p) {
            p.after_node = [](forge_3ds_bytes &b) {
                forge_3ds_u16(b, FORGE_3DS_OBJECT_NODE);
                forge_3ds_u32(b, 1000);
            };
        }, intact, 1, 1);
    // An object node with no header chunk gives no name to match a mesh against.
    add("node without a header", [](Pieces &p) { p.node_header = [](forge_3ds_bytes &) {}; }, intact, 1, 0);
    add("node naming no mesh", [&](Pieces &p) { p.node_header = header("B", -1); }, intact, 1, 0);
    // A dummy node needs an instance name chunk, and this one has none.
    add("dummy without instance name", [&](Pieces &p) { p.node_header = header("$$$DUMMY", -1); }, intact, 1, 0);
    // The pivot chunk holds one float after the header instead of the full set.
    add("pivot too short", [&](Pieces &p) {
            p.after_node = [](forge_3ds_bytes &) {};
            auto h = header("A", -1);
            p.node_header = [=](forge_3ds_bytes &b) {
                h(b);
                forge_3ds_begin(b, FORGE_3DS_PIVOT);
                forge_3ds_float(b, 1);
                forge_3ds_end(b);
            };
        }, intact, 1, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Build first, then damage, so byte offsets refer to the finished file.
        bytes data = build(c.pieces);
        c.damage(data);
        for (bool from_file : {false, true}) {
            SCOPED_TRACE(from_file ? "file" : "memory");
            r3d_scene s;
            ASSERT_EQ(r3d_scene_init(&s), 0);
            int32_t r;
            if (from_file) {
                // ld3ds_read_objects takes either a path or a stream_block pointer. Which one it
                // expects depends on the stream table selected at the time of the call.
                r = ld3ds_read_objects(file(data).c_str(), &s);
            } else {
                const stream_block block = {data.data(), uint32_t(data.size())};
                stream_select(1);
                r = ld3ds_read_objects(&block, &s);
                stream_select(0);
            }
            EXPECT_EQ(r, c.result);
            EXPECT_EQ(s.objects->count, c.objects);
            r3d_scene_free(&s);
        }
    }
}

// Why each object reader refused a file or found nothing in it, as a tool
// shows it: every reader fills ld3ds_status, absence included, and leaves it
// empty after a load that yields objects. Four zero bytes are a valid
// object file and a valid raw mesh, with nothing in either.
TEST_F(Ld3ds, ObjectReadersSayWhy) {
    // Chooses which reader a case runs: the 3DS scene reader, the object-file reader, or the raw
    // mesh loader.
    enum Reader { SCENE, OBJECT_FILE, MESH };
    auto pieces = [](std::function<void(Pieces &)> edit) {
        Pieces p;
        edit(p);
        return build(p);
    };
    forge_3ds_scene no_keyframer = sf::full_scene();
    no_keyframer.keyframer = false;
    // Main holding an empty editor and a keyframer with only its header. This loads with result 0
    // but no object, and the status says why.
    forge_3ds_bytes no_nodes;
    forge_3ds_begin(no_nodes, FORGE_3DS_MAIN);
    forge_3ds_begin(no_nodes, FORGE_3DS_EDITOR);
    forge_3ds_end(no_nodes);
    forge_3ds_begin(no_nodes, FORGE_3DS_KEYFRAMER);
    forge_3ds_begin(no_nodes, FORGE_3DS_KF_HEADER);
    forge_3ds_end(no_nodes);
    forge_3ds_end(no_nodes);
    forge_3ds_end(no_nodes);
    // The main chunk's length is one byte past the end of the data.
    bytes long_main = build(Pieces{});
    set_u32(long_main, 2, uint32_t(long_main.size() + 1));
    // The editor chunk's length is 0, shorter than its own header.
    bytes short_editor = build(Pieces{});
    set_u32(short_editor, 8, 0);
    // Writes the standard object entries after edit has changed them.
    auto objects = [](std::function<void(std::vector<forge_object_entry> &)> edit) {
        std::vector<forge_object_entry> e = sf::object_entries();
        edit(e);
        return forge_object_file_write(e);
    };
    bytes cut_objects = forge_object_file_write(sf::object_entries());
    cut_objects.pop_back();
    bytes mesh = forge_raw_mesh_write(sf::raw_square(true));
    // Three damaged copies of the raw mesh. Byte 38 is face 1's third index, and setting it to 4
    // makes it equal to the vertex count. Setting b[1] to 0x80 turns the count 4 into 0x8004,
    // which is -32764, as the status says.
    bytes long_mesh = mesh, bad_index = mesh, negative = mesh;
    long_mesh.push_back(0);
    bad_index[4 + 24 + 10] = 4;
    negative[1] = 0x80;
    struct Case {
        const char *what;
        Reader reader;
        bytes data;
        int32_t result;  // 0 loaded (a mesh: an object), 1 refused
        std::string status;
    } cases[] = {
        {"3DS intact", SCENE, build(Pieces{}), 0, ""},
        {"3DS of four zero bytes", SCENE, bytes(4, 0), 1, "it does not begin with a main chunk (4D4D)"},
        {"3DS main past the data", SCENE, long_main, 1,
         "its main chunk 4D4D has a length of " + std::to_string(long_main.size() + 1) + ", past the end of the data"},
        {"3DS editor of length 0", SCENE, short_editor, 1,
         "main chunk: chunk 3D3D at byte 6 has a length of 0, shorter than its header"},
        {"3DS without keyframer", SCENE, forge_3ds_write(no_keyframer), 1,
         "main chunk: no keyframer (B000): only the meshes that a keyframer lists are loaded"},
        {"3DS without object nodes", SCENE, no_nodes.data, 0, "keyframer: no object node (B002), so no object"},
        {"3DS node naming no mesh", SCENE, pieces([&](Pieces &p) { p.node_header = header("B", -1); }), 1,
         "object B: its keyframer node names no named object (4000) with a triangle mesh (4100) in the editor"},
        {"3DS parent -2", SCENE, pieces([&](Pieces &p) { p.node_header = header("A", -2); }), 1,
         "node A: its parent -2 is not one of the 0 nodes before it"},
        {"3DS dummy without instance", SCENE, pieces([&](Pieces &p) { p.node_header = header("$$$DUMMY", -1); }), 1,
         "node $$$DUMMY: no instance name of a dummy node (B011)"},
        {"3DS face index at the vertex count", SCENE, pieces([](Pieces &p) {
             // Three vertices, and one face whose third index is 3, one past the last vertex.
             p.mesh_body = [](forge_3ds_bytes &b) {
                 forge_3ds_begin(b, FORGE_3DS_VERTICES);
                 forge_3ds_u16(b, 3);
                 for (int32_t i = 0; i < 9; i++) forge_3ds_float(b, 1.0f);
                 forge_3ds_end(b);
                 forge_3ds_begin(b, FORGE_3DS_FACES);
                 forge_3ds_u16(b, 1);
                 for (uint16_t v : {0, 1, 3, 0}) forge_3ds_u16(b, v);
                 forge_3ds_end(b);
             };
         }), 1, "object A: face 0 names vertex 3 of 3"},
        {"3DS without vertex list", SCENE, pieces([](Pieces &p) { p.mesh_body = [](forge_3ds_bytes &) {}; }), 1,
         "object A: no vertex list (4110)"},
        {"object file intact", OBJECT_FILE, forge_object_file_write(sf::object_entries()), 0, ""},
        {"object file of four zero bytes", OBJECT_FILE, bytes(4, 0), 0, "its object count is 0"},
        {"object file of one byte", OBJECT_FILE, bytes(1, 0), 1, "it is shorter than its 2-byte object count"},
        {"object file sequence", OBJECT_FILE, objects([](auto &e) { e[1].sequence = 0; }), 1,
         "sequence number 0, not 1"},
        {"object file flags", OBJECT_FILE, objects([](auto &e) { e[0].flags = 2; e[0].u = {0, 0, 0}; e[0].v = {0, 0, 0}; }),
         1, "object 0 at byte 2: flags 0002 set neither bit 0 nor bit 3"},
        {"object file cut", OBJECT_FILE, cut_objects, 1, "run past the end of the data"},
        {"object file face index", OBJECT_FILE, objects([](auto &e) { e[0].faces = {0, 1, 3, 3}; }), 1,
         "object 0 at byte 2: face 0 names vertex 3 of 3"},
        {"mesh intact", MESH, mesh, 0, ""},
        {"mesh of four zero bytes", MESH, bytes(4, 0), 0, ""},
        {"mesh one byte longer", MESH, long_mesh, 1,
         "its 49 bytes are neither the 40 of 4 vertices and 2 faces nor the 48 with mapping coordinates"},
        {"mesh empty", MESH, {}, 1, "its 0 bytes are fewer than its vertex and face counts (4)"},
        {"mesh negative count", MESH, negative, 1, "a negative count (-32764 vertices, 2 faces)"},
        {"mesh index", MESH, bad_index, 1, "face 1 names vertex 4 of 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool from_file : {false, true}) {
            SCOPED_TRACE(from_file ? "file" : "memory");
            r3d_scene s;
            ASSERT_EQ(r3d_scene_init(&s), 0);
            // The status is filled before every call, so an empty status afterwards proves the
            // reader cleared it.
            std::snprintf(ld3ds_status, LD3DS_STATUS_SIZE, "left over");
            // A temporary file is written only for the file form. For memory, the block below is
            // used instead.
            const std::string path = from_file ? file(c.data) : "";
            const stream_block block = {c.data.data(), uint32_t(c.data.size())};
            // Every reader takes a void pointer: a path string with the file table, or the block
            // with the memory table.
            const void *name = from_file ? static_cast<const void *>(path.c_str()) : &block;
            if (!from_file) stream_select(1);
            // r starts at 1, so a reader value that matches no branch reads as refused.
            int32_t r = 1;
            if (c.reader == SCENE) r = ld3ds_read_objects(name, &s);
            if (c.reader == OBJECT_FILE) r = r3d_read_object_file(name, &s);
            if (c.reader == MESH) {
                r3d_object *o = r3d_load_mesh(name);
                // The mesh loader returns an object instead of a result code. Its presence counts
                // as 0, and the object is freed at once.
                r = o ? 0 : 1;
                r3d_object_free(o);
            }
            // The file table is selected again, both after the memory form and after the file
            // form.
            stream_select(0);
            EXPECT_EQ(r, c.result);
            // An empty expected status must match exactly. Otherwise the expected text only has to
            // appear within the status, so any prefix before it and byte numbers outside it need
            // not match.
            if (c.status.empty())
                EXPECT_STREQ(ld3ds_status, "");
            else
                EXPECT_NE(std::string(ld3ds_status).find(c.status), std::string::npos) << ld3ds_status;
            r3d_scene_free(&s);
        }
    }
}

// Raw pieces for lookups by name: a named object, a triangle mesh of count
// vertices (no faces), a node with its header and a position and rotation
// track of keys keys each.
void named_mesh(forge_3ds_bytes &b, const char *name, int32_t count) {
    forge_3ds_begin(b, FORGE_3DS_OBJECT);
    forge_3ds_name(b, name);
    forge_3ds_begin(b, FORGE_3DS_MESH);
    forge_3ds_begin(b, FORGE_3DS_VERTICES);
    forge_3ds_u16(b, uint16_t(count));
    // Three zero floats per vertex. The face list that follows is present but holds no faces.
    for (int32_t i = 0; i < 3 * count; i++) forge_3ds_float(b, 0);
    forge_3ds_end(b);
    forge_3ds_begin(b, FORGE_3DS_FACES);
    forge_3ds_u16(b, 0);
    forge_3ds_end(b);
    forge_3ds_end(b);
    forge_3ds_end(b);
}

void named_camera(forge_3ds_bytes &b, const char *name) {
    forge_3ds_begin(b, FORGE_3DS_OBJECT);
    forge_3ds_name(b, name);
    forge_3ds_begin(b, FORGE_3DS_CAMERA);
    // Eight floats, more than the 28 bytes of position, target and bank that the camera reader
    // needs.
    for (int32_t i = 0; i < 8; i++) forge_3ds_float(b, 1);
    forge_3ds_end(b);
    forge_3ds_end(b);
}

void tracked_node(forge_3ds_bytes &b, uint16_t id, const char *name, int32_t keys,
                  std::vector<uint16_t> tracks = {FORGE_3DS_POSITION_TRACK, FORGE_3DS_ROTATION_TRACK}) {
    // The node chunk's ID is chosen by the caller, so the same helper writes object, camera and
    // target nodes.
    forge_3ds_begin(b, id);
    forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
    forge_3ds_name(b, name);
    // Two zero flag words, then parent 0xFFFF for a node with no parent.
    for (int32_t i = 0; i < 3; i++) forge_3ds_u16(b, i == 2 ? 0xFFFF : 0);
    forge_3ds_end(b);
    for (uint16_t track : tracks) {
        // Floats per key: 3 for a position, 4 for a rotation (an angle and an axis), and 1 for any
        // other track, such as roll.
        const int32_t values = track == FORGE_3DS_POSITION_TRACK ? 3 : track == FORGE_3DS_ROTATION_TRACK ? 4 : 1;
        forge_3ds_begin(b, track);
        // The track header is seven 16-bit words. Word 5 holds the key count, and word 6, left at
        // zero, is the high half of the 32-bit count that DamagedTracks relies on.
        for (int32_t i = 0; i < 7; i++) forge_3ds_u16(b, i == 5 ? uint16_t(keys) : 0);
        for (int32_t k = 0; k < keys; k++) {
            // Each key is a 32-bit frame, then flags of 0 so no optional spline values follow,
            // then its floats.
            forge_3ds_u32(b, uint32_t(k));
            forge_3ds_u16(b, 0);
            for (int32_t v = 0; v < values; v++) forge_3ds_float(b, 1);
        }
        forge_3ds_end(b);
    }
    forge_3ds_end(b);
}

// A chunk whose length runs past the end of the chunk around it.
void overrunning(forge_3ds_bytes &b, uint16_t id) {
    // Only the ID and a length of 4000 are written, so the length reaches far past the chunk that
    // surrounds it.
    forge_3ds_u16(b, id);
    forge_3ds_u32(b, 4000);
}

// Every object and every track is looked up by name, and the answer must be
// the one a search from the start of the editor or of the keyframer's nodes
// gives: the first match, unless something that cannot be read comes first.
TEST_F(Ld3ds, LookupsByNameAnswerAsASearchFromTheStart) {
    using piece = std::function<void(forge_3ds_bytes &)>;
    struct Case {
        const char *what;
        piece editor, nodes;
        int32_t result, objects, vertices;  // ld3ds_read_objects: its result, objects loaded, the first's vertices
        int32_t tracks;             // r3d_load_object_tracks of "A": position keys, or -1 for failure
    } cases[] = {
        {"the first of two objects named alike",
         [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); named_mesh(b, "A", 4); },
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2); }, 0, 1, 3, 2},
        {"an object of the name without a mesh is passed",
         [](forge_3ds_bytes &b) { named_camera(b, "A"); named_mesh(b, "A", 4); },
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 1); }, 0, 1, 4, 1},
        {"names compare over 10 characters",
         [](forge_3ds_bytes &b) { named_mesh(b, "ABCDEFGHIJK", 5); },
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "ABCDEFGHIJL", 1); }, 0, 1, 5, -1},
        {"another object's mesh search meeting a damaged chunk first",
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_OBJECT);
             forge_3ds_name(b, "B");
             overrunning(b, FORGE_3DS_MESH);
             forge_3ds_end(b);
             named_mesh(b, "A", 3);
         },
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 1); }, 1, 0, 0, 1},
        {"a damaged editor chunk after the match",
         [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); overrunning(b, FORGE_3DS_OBJECT); },
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 3); }, 0, 1, 3, 3},
        {"the first of two nodes named alike",
         [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); },
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2);
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 5);
         }, 0, 2, 3, 2},
        {"an object node without a header before the match",
         [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); },
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
             forge_3ds_end(b);
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2);
         }, 1, 0, 0, -1},
        {"a camera node without a header before the match",
         [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); },
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_CAMERA_NODE);
             forge_3ds_end(b);
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2);
         }, 0, 1, 3, 2},
        {"a node header running past its node before the match",
         [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); },
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_TARGET_NODE);
             overrunning(b, FORGE_3DS_NODE_HEADER);
             forge_3ds_end(b);
             forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
             overrunning(b, FORGE_3DS_NODE_HEADER);
             forge_3ds_end(b);
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2);
         }, 1, 0, 0, -1},
        {"a damaged keyframer chunk after the match",
         [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); },
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 4);
             overrunning(b, FORGE_3DS_OBJECT_NODE);
         }, 1, 1, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        forge_3ds_bytes b;
        forge_3ds_begin(b, FORGE_3DS_MAIN);
        forge_3ds_begin(b, FORGE_3DS_EDITOR);
        c.editor(b);
        forge_3ds_end(b);
        forge_3ds_begin(b, FORGE_3DS_KEYFRAMER);
        forge_3ds_begin(b, FORGE_3DS_KF_HEADER);
        forge_3ds_end(b);
        c.nodes(b);
        forge_3ds_end(b);
        forge_3ds_end(b);
        const stream_block block = {b.data.data(), uint32_t(b.data.size())};
        r3d_scene s;
        ASSERT_EQ(r3d_scene_init(&s), 0);
        stream_select(1);
        // The objects are read first, from the editor's meshes matched to the keyframer's object
        // nodes.
        const int32_t r = ld3ds_read_objects(&block, &s);
        stream_select(0);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(s.objects->count, c.objects);
        // The first object's vertex count shows which of two meshes with the same name was taken.
        if (s.objects->first) {
            EXPECT_EQ(s.objects->first->object->vertex_count, c.vertices);
        }
        r3d_scene_free(&s);
        // The tracks of "A" are then loaded from the same bytes into a zeroed node. A failure
        // leaves its key count at 0.
        r3d_node node{};
        // A tracks value below 0 means the lookup must fail.
        EXPECT_EQ(r3d_load_object_tracks_mem(block.data, block.length, "A", &node), c.tracks < 0 ? 1 : 0);
        EXPECT_EQ(node.position_key_count, c.tracks < 0 ? 0 : c.tracks);
        r3d_release(node.position_keys);
        r3d_release(node.rotation_keys);
    }
}

// The camera "Eye" with its camera and target nodes, all tracks of keys keys.
void camera_nodes(forge_3ds_bytes &b, int32_t keys) {
    // The camera node has position and roll tracks, and the target node has only a position track.
    // Both are named "Eye".
    tracked_node(b, FORGE_3DS_CAMERA_NODE, "Eye", keys, {FORGE_3DS_POSITION_TRACK, FORGE_3DS_ROLL_TRACK});
    tracked_node(b, FORGE_3DS_TARGET_NODE, "Eye", keys, {FORGE_3DS_POSITION_TRACK});
}

// The status with every byte offset as "#".
std::string without_offsets(const char *status) {
    // Replaces the digits after each "byte " with "#", so "chunk 4700 at byte 57 holds" becomes
    // "chunk 4700 at byte # holds". The search resumes just after each match, so every offset in
    // the status is replaced once.
    std::string s = status;
    for (size_t at = s.find("byte "); at != std::string::npos; at = s.find("byte ", at + 1)) {
        size_t end = at + 5;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') end++;
        s.replace(at + 5, end - (at + 5), "#");
    }
    return s;
}

// A camera or track that is absent fails with an empty status; one that is
// there but cannot be read fails saying which, and which chunk.
TEST_F(Ld3ds, CamerasAndTracksAbsentOrDamaged) {
    using piece = std::function<void(forge_3ds_bytes &)>;
    // Chooses the call a case makes: one camera, the camera's tracks, the tracks of object "A", or
    // every track after loading the objects.
    enum { CAMERA, CAMERA_TRACKS, OBJECT_TRACKS, ALL_TRACKS };
    auto nothing = [](forge_3ds_bytes &) {};
    // A named object holding a camera chunk with the given floats, so the test can make the chunk
    // too short.
    auto camera_object = [](const char *name, std::vector<float> values) {
        return [=](forge_3ds_bytes &b) {
            forge_3ds_begin(b, FORGE_3DS_OBJECT);
            forge_3ds_name(b, name);
            forge_3ds_begin(b, FORGE_3DS_CAMERA);
            for (float v : values) forge_3ds_float(b, v);
            forge_3ds_end(b);
            forge_3ds_end(b);
        };
    };
    // A segment chunk with size zero bytes. Eight bytes hold its two frames, and four do not.
    auto segment = [](int32_t size) {
        return [=](forge_3ds_bytes &b) {
            forge_3ds_begin(b, FORGE_3DS_SEGMENT);
            for (int32_t i = 0; i < size; i++) b.data.push_back(0);
            forge_3ds_end(b);
        };
    };
    const piece full_segment = segment(8);
    const piece eye = camera_object("Eye", std::vector<float>(8, 1.0f));
    struct Case {
        const char *what;
        int32_t load;
        piece editor, segment, nodes;
        int32_t result;
        const char *status;
    } cases[] = {
        {"no camera", CAMERA, [](forge_3ds_bytes &b) { named_mesh(b, "A", 3); }, full_segment, nothing, 1, ""},
        {"a camera", CAMERA, eye, full_segment, nothing, 0, ""},
        {"a damaged chunk after the camera", CAMERA,
         [=](forge_3ds_bytes &b) { eye(b); overrunning(b, FORGE_3DS_OBJECT); }, full_segment, nothing, 0, ""},
        {"camera chunk too short", CAMERA, camera_object("Eye", {1, 2, 3, 4, 5, 6}), full_segment, nothing, 1,
         "camera Eye: camera chunk 4700 at byte # holds 24 bytes, not the 28 of its position, target and bank"},
        {"camera chunk past its object", CAMERA,
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_OBJECT);
             forge_3ds_name(b, "Eye");
             overrunning(b, FORGE_3DS_CAMERA);
             forge_3ds_end(b);
         },
         full_segment, nothing, 1,
         "named object Eye: chunk 4700 at byte # has a length of 4000, past the end of the chunk around it"},
        {"a chunk shorter than its header in a named object", CAMERA,
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_OBJECT);
             forge_3ds_name(b, "Eye");
             forge_3ds_u16(b, FORGE_3DS_CAMERA);
             forge_3ds_u32(b, 3);
             forge_3ds_end(b);
         },
         full_segment, nothing, 1, "named object Eye: chunk 4700 at byte # has a length of 3, shorter than its header"},
        {"a damaged editor chunk before the camera", CAMERA,
         [=](forge_3ds_bytes &b) { overrunning(b, FORGE_3DS_OBJECT); eye(b); }, full_segment, nothing, 1,
         "editor: chunk 4000 at byte # has a length of 4000, past the end of the chunk around it"},
        {"camera tracks", CAMERA_TRACKS, eye, full_segment, [](forge_3ds_bytes &b) { camera_nodes(b, 2); }, 0, ""},
        {"a camera without nodes", CAMERA_TRACKS, eye, full_segment,
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "Eye", 2); }, 1, ""},
        {"no segment", CAMERA_TRACKS, eye, nothing, [](forge_3ds_bytes &b) { camera_nodes(b, 2); }, 1, ""},
        {"camera tracks without keys", CAMERA_TRACKS, eye, full_segment,
         [](forge_3ds_bytes &b) { camera_nodes(b, 0); }, 1, ""},
        {"a camera node without a roll track", CAMERA_TRACKS, eye, full_segment,
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_CAMERA_NODE, "Eye", 2, {FORGE_3DS_POSITION_TRACK});
             tracked_node(b, FORGE_3DS_TARGET_NODE, "Eye", 1, {FORGE_3DS_POSITION_TRACK});
         },
         1, ""},
        {"a target node without a header", CAMERA_TRACKS, eye, full_segment,
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_CAMERA_NODE, "Eye", 2, {FORGE_3DS_POSITION_TRACK, FORGE_3DS_ROLL_TRACK});
             forge_3ds_begin(b, FORGE_3DS_TARGET_NODE);
             forge_3ds_end(b);
         },
         1, "camera Eye: node B004 at byte # has no node header (B010)"},
        {"a segment too short", CAMERA_TRACKS, eye, segment(4), [](forge_3ds_bytes &b) { camera_nodes(b, 1); }, 1,
         "camera Eye: segment chunk B008 at byte # is too short for its two frames"},
        {"no node for the object", OBJECT_TRACKS, nothing, full_segment,
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "B", 2); }, 1, ""},
        {"a node without a rotation track", OBJECT_TRACKS, nothing, full_segment,
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2, {FORGE_3DS_POSITION_TRACK}); }, 1, ""},
        {"no position track, a rotation track without keys", OBJECT_TRACKS, nothing, full_segment,
         [](forge_3ds_bytes &b) { tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 0, {FORGE_3DS_ROTATION_TRACK}); }, 1,
         ""},
        {"a dummy without its instance name before the object's node", OBJECT_TRACKS, nothing, full_segment,
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "$$$DUMMY", 2);
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2);
         },
         1, "object A: dummy node B002 at byte # has no instance name (B011)"},
        {"a track running past its node", OBJECT_TRACKS, nothing, full_segment,
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
             forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
             forge_3ds_name(b, "A");
             for (int32_t i = 0; i < 3; i++) forge_3ds_u16(b, 0);
             forge_3ds_end(b);
             overrunning(b, FORGE_3DS_POSITION_TRACK);
             forge_3ds_end(b);
         },
         1, "object A: chunk B020 at byte # has a length of 4000, past the end of the chunk around it"},
        {"a damaged keyframer chunk before the object's node", OBJECT_TRACKS, nothing, full_segment,
         [](forge_3ds_bytes &b) {
             overrunning(b, FORGE_3DS_OBJECT_NODE);
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2);
         },
         1, "object A: chunk B002 at byte # has a length of 4000, past the end of the chunk around it"},
        // The whole scene's tracks: an object whose tracks are absent is no
        // failure; one whose track is damaged is.
        {"every track", ALL_TRACKS, [=](forge_3ds_bytes &b) { eye(b); named_mesh(b, "A", 3); }, full_segment,
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2);
             camera_nodes(b, 1);
         },
         0, ""},
        {"an object without tracks", ALL_TRACKS, [=](forge_3ds_bytes &b) { eye(b); named_mesh(b, "A", 3); },
         full_segment,
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 2, {});
             camera_nodes(b, 1);
         },
         0, ""},
        {"an object whose tracks have no keys", ALL_TRACKS, [=](forge_3ds_bytes &b) { eye(b); named_mesh(b, "A", 3); },
         full_segment,
         [](forge_3ds_bytes &b) {
             tracked_node(b, FORGE_3DS_OBJECT_NODE, "A", 0);
             camera_nodes(b, 1);
         },
         0, ""},
        {"an object with a damaged track", ALL_TRACKS, [=](forge_3ds_bytes &b) { eye(b); named_mesh(b, "A", 3); },
         full_segment,
         [](forge_3ds_bytes &b) {
             forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
             forge_3ds_begin(b, FORGE_3DS_NODE_HEADER);
             forge_3ds_name(b, "A");
             for (int32_t i = 0; i < 3; i++) forge_3ds_u16(b, i == 2 ? 0xFFFF : 0);
             forge_3ds_end(b);
             forge_3ds_begin(b, FORGE_3DS_POSITION_TRACK);
             for (int32_t i = 0; i < 7; i++) forge_3ds_u16(b, i == 5 ? 0x8000 : 0);
             forge_3ds_end(b);
             forge_3ds_end(b);
             camera_nodes(b, 1);
         },
         1, "object A: position track B020 at byte #: too many keys (32768, at most 32767)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        forge_3ds_bytes b;
        forge_3ds_begin(b, FORGE_3DS_MAIN);
        forge_3ds_begin(b, FORGE_3DS_EDITOR);
        c.editor(b);
        forge_3ds_end(b);
        forge_3ds_begin(b, FORGE_3DS_KEYFRAMER);
        forge_3ds_begin(b, FORGE_3DS_KF_HEADER);
        forge_3ds_end(b);
        // The segment goes right after the keyframer header and before the nodes.
        c.segment(b);
        c.nodes(b);
        forge_3ds_end(b);
        forge_3ds_end(b);
        const uint8_t *data = b.data.data();
        const uint32_t length = uint32_t(b.data.size());
        // The status is filled first, so an empty status after the call proves the loader cleared
        // it.
        std::snprintf(ld3ds_status, LD3DS_STATUS_SIZE, "left over");
        // r starts at -1, matching no expected result, in case no branch of the switch runs.
        int32_t r = -1;
        r3d_scene s;
        ASSERT_EQ(r3d_scene_init(&s), 0);
        r3d_node node{};
        switch (c.load) {
        case CAMERA: r = r3d_load_camera_mem(data, length, 1, &s); break;
        case CAMERA_TRACKS: r = r3d_load_camera_tracks_mem(data, length, "Eye", &s); break;
        case OBJECT_TRACKS: r = r3d_load_object_tracks_mem(data, length, "A", &node); break;
        case ALL_TRACKS:
            // The objects are loaded into s first. Then "Eye" is copied in with its terminating
            // zero, four bytes, so the camera tracks can be found by name without loading the
            // camera.
            ASSERT_EQ(r3d_load_objects_mem(data, length, &s), 0);
            std::memcpy(s.camera_name, "Eye", 4);
            r = r3d_load_tracks_mem(data, length, &s);
            break;
        }
        EXPECT_EQ(r, c.result);
        // The byte offsets are masked, so the expected text does not depend on where each chunk
        // landed.
        EXPECT_EQ(without_offsets(ld3ds_status), c.status);
        r3d_release(node.position_keys);
        r3d_release(node.rotation_keys);
        r3d_scene_release(&s);
        // Release and free run even when a failed camera load has already freed the scene, as the
        // existing comment says.
        r3d_scene_free(&s);  // nothing when a failed camera load freed it
    }
}

// Stream work, counted through a table that forwards to the memory streams:
// one for every operation and one more for every byte an item read holds.
int64_t stream_work = 0;

// The fields follow stream_ops in order: read_items, read_byte, open, close, tell, seek,
// load_picture. Each lambda adds to stream_work and forwards to the memory table. For example,
// reading 3 items of 4 bytes costs 1 + 12 = 13.
const stream_ops counting_ops = {
    [](void *dst, int32_t size, int32_t count, void *h) {
        stream_work += 1 + int64_t(size) * count;
        return stream_mem_ops.read_items(dst, size, count, h);
    },
    [](void *h) {
        stream_work++;
        return stream_mem_ops.read_byte(h);
    },
    [](const void *name, const char *mode) {
        stream_work++;
        return stream_mem_ops.open(name, mode);
    },
    [](void *h) { stream_mem_ops.close(h); },
    [](void *h) {
        stream_work++;
        return stream_mem_ops.tell(h);
    },
    [](void *h, int32_t offset, int32_t origin) {
        stream_work++;
        stream_mem_ops.seek(h, offset, origin);
    },
    stream_mem_ops.load_picture,
};

// A scene loads - camera, objects, tracks - with the same stream work per
// object however many objects come before it: four times the objects, about
// four times the work (not sixteen).
TEST_F(Ld3ds, StreamWorkGrowsLinearlyWithTheObjects) {
    // Loads the camera, the objects and the tracks of an n-object scene through the counting
    // table, and returns the total work.
    auto work = [](int32_t n) {
        const bytes data = forge_3ds_write(sf::many_objects(n));
        const stream_block block = {data.data(), uint32_t(data.size())};
        r3d_scene s;
        EXPECT_EQ(r3d_scene_init(&s), 0);
        stream_work = 0;
        // The counting table is set directly, since stream_select picks only between the two
        // standard tables. stream_select(0) puts the file table back once all three loads have
        // run.
        stream_current = &counting_ops;
        EXPECT_EQ(r3d_load_camera(&block, 1, &s), 0);
        EXPECT_EQ(r3d_load_objects(&block, &s), 0);
        EXPECT_EQ(r3d_load_tracks(&block, &s), 0);
        stream_select(0);
        EXPECT_EQ(s.objects->count, n);
        int32_t tracked = 0;
        // Every object must have its two rotation keys, which shows the tracks were really read
        // and not skipped.
        for (r3d_node *node = s.objects->first; node; node = node->next) tracked += node->rotation_key_count == 2;
        EXPECT_EQ(tracked, n);
        r3d_scene_release(&s);
        r3d_scene_free(&s);
        return double(stream_work);
    };
    const double small = work(250), large = work(1000);
    // If each object were found by searching past all the earlier ones, the work would grow with
    // the square of the count, and quadrupling the objects would cost about 16 times as much.
    // Linear growth gives about 4, with 0.2 of slack.
    EXPECT_LT(large / small, 4.2) << small << " then " << large;
}

TEST_F(Ld3ds, DeepAndEndlessNesting) {
    // 20000 editors inside each other, and a run of empty chunks: the reader
    // walks, it never descends, so both end at once.
    forge_3ds_bytes b;
    forge_3ds_begin(b, FORGE_3DS_MAIN);
    // Twenty thousand editor chunks are opened and then closed, each one holding only the next.
    for (int32_t i = 0; i < 20000; i++) forge_3ds_begin(b, FORGE_3DS_EDITOR);
    for (int32_t i = 0; i < 20000; i++) forge_3ds_end(b);
    forge_3ds_begin(b, FORGE_3DS_KEYFRAMER);
    forge_3ds_begin(b, FORGE_3DS_KF_HEADER);
    forge_3ds_end(b);
    // Twenty thousand empty object nodes with no header, so none of them names a mesh.
    for (int32_t i = 0; i < 20000; i++) {
        forge_3ds_begin(b, FORGE_3DS_OBJECT_NODE);
        forge_3ds_end(b);
    }
    forge_3ds_end(b);
    forge_3ds_end(b);
    // All three loads fail. The camera load, which finds no camera, also frees the fixture scene.
    EXPECT_EQ(r3d_load_objects_mem(b.data.data(), uint32_t(b.data.size()), &scene_), 1);
    EXPECT_EQ(r3d_load_tracks_mem(b.data.data(), uint32_t(b.data.size()), &scene_), 1);
    EXPECT_EQ(r3d_load_camera_mem(b.data.data(), uint32_t(b.data.size()), 1, &scene_), 1);
    scene_live_ = false;  // no camera: the scene was freed
}

// Tracks that must fail: the node's fields stay as they were, and the status
// names the object, the track and what is wrong with it.
TEST_F(Ld3ds, DamagedTracks) {
    struct Case {
        const char *what;
        std::function<void(forge_3ds_track &)> edit;
        int32_t result;
        // Each status is compared as a suffix following "object Wall: position track B020 at byte
        // N". A null status means the status must be empty.
        const char *status;  // after "object Wall: position track B020 at byte N"
    } cases[] = {
        {"intact", [](forge_3ds_track &) {}, 0, nullptr},
        {"key count 0: as no track", [](forge_3ds_track &t) { t.written_count = 0; }, 1, nullptr},
        {"negative key count", [](forge_3ds_track &t) { t.written_count = 0xFFFF; }, 1,
         ": too many keys (65535, at most 32767)"},
        {"key count 32768", [](forge_3ds_track &t) { t.written_count = 0x8000; }, 1,
         ": too many keys (32768, at most 32767)"},
        // The count is 32 bits in the file: 65537 is not the 1 of its low half.
        {"key count 65537", [](forge_3ds_track &t) { t.written_count = 0x10001; }, 1,
         ": too many keys (65537, at most 32767)"},
        {"key count larger than the keys", [](forge_3ds_track &t) { t.written_count = 3; }, 1,
         ": its 3 keys run past its end"},
        {"key count far larger than the data", [](forge_3ds_track &t) { t.written_count = 0x7FFF; }, 1,
         ": its 32767 keys run past its end"},
        {"no keys written, count 1", [](forge_3ds_track &t) { t.keys.clear(); t.written_count = 1; }, 1,
         ": its 1 keys run past its end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        forge_3ds_scene s = sf::flat_scene();
        // Node 1 is "Wall", and track 0 is its position track. written_count replaces the count
        // written into the file, while keys stays as the keys actually written.
        forge_3ds_track &t = s.nodes[1].tracks[0];
        c.edit(t);
        const bytes data = forge_3ds_write(s);
        r3d_node node{};
        // The key count is given a value the loader never produces, so the test can check that a
        // failed load left the node's fields untouched.
        node.position_key_count = 77;
        EXPECT_EQ(r3d_load_object_tracks_mem(data.data(), uint32_t(data.size()), "Wall", &node), c.result);
        if (c.result) {
            EXPECT_EQ(node.position_key_count, 77);
            EXPECT_EQ(node.position_keys, nullptr);
        }
        // Wall's node header (17 bytes: "Wall", flags, parent), then its position track.
        const bytes header = {0x10, 0xB0, 17, 0, 0, 0, 'W', 'a', 'l', 'l', 0};
        // The position track starts right after Wall's 17-byte header, and that offset is the one
        // the status must name.
        const size_t wall = size_t(std::search(data.begin(), data.end(), header.begin(), header.end()) - data.begin()) + 17;
        ASSERT_LT(wall + 1, data.size());
        // The next chunk's ID ends in 0xB0, which confirms a track begins at that offset.
        ASSERT_EQ(data[wall + 1], 0xB0);
        EXPECT_EQ(ld3ds_status, c.status ? "object Wall: position track B020 at byte " + std::to_string(wall) + c.status
                                         : std::string());
        r3d_release(node.rotation_keys);
        r3d_release(node.position_keys);
    }
    // A track whose last key is cut by the track's own end.
    forge_3ds_scene s = sf::flat_scene();
    const bytes good = forge_3ds_write(s);
    bytes cut = good;
    const size_t wall = offset_of(cut, FORGE_3DS_ROTATION_TRACK);  // Floor's rotation track
    // The track header takes 14 bytes and the key's frame and flags take 6, so 34 leaves only 8 of
    // the rotation key's 16 bytes of floats.
    set_u32(cut, wall + 2, 6 + 14 + 6 + 8);                        // one key needs 6 + 16
    r3d_node node{};
    EXPECT_EQ(r3d_load_object_tracks_mem(cut.data(), uint32_t(cut.size()), "Floor", &node), 1);
    EXPECT_EQ(node.rotation_keys, nullptr);
    EXPECT_EQ(ld3ds_status, "object Floor: rotation track B021 at byte " + std::to_string(wall) +
                                ": its 1 keys run past its end");
}

// The most keys a track may have, and one more.
TEST_F(Ld3ds, KeyCountAtTheLimit) {
    // 32767 keys must load, and 32768 must fail with "too many keys".
    for (int32_t n : {32767, 32768}) {
        SCOPED_TRACE(n);
        forge_3ds_scene s = sf::flat_scene();
        std::vector<forge_3ds_key> keys;
        for (int32_t i = 0; i < n; i++) keys.push_back(sf::key(i, float(i)));
        s.nodes[0].tracks[0] = sf::track(FORGE_3DS_POSITION_TRACK, keys);
        const bytes data = forge_3ds_write(s);
        r3d_node node{};
        // The bool converts to 1 when n is over the limit and to 0 otherwise, matching the
        // expected result.
        EXPECT_EQ(r3d_load_object_tracks_mem(data.data(), uint32_t(data.size()), "Floor", &node), n > 32767);
        EXPECT_EQ(node.position_key_count, n > 32767 ? 0 : n);
        if (node.position_keys) {
            // The last key's x is n - 1 times 256.
            EXPECT_EQ(node.position_keys[n - 1].x, float(n - 1) * 256);
        }
        EXPECT_EQ(std::string(ld3ds_status).find("too many keys") != std::string::npos, n > 32767) << ld3ds_status;
        r3d_release(node.position_keys);
        r3d_release(node.rotation_keys);
    }
}

// Every allocation failing in turn: each load fails or succeeds cleanly,
// and once the scene is released and freed no block is left.
TEST_F(Ld3ds, AllocationFailures) {
    const bytes data = forge_3ds_write(sf::full_scene());
    int32_t failed_loads = 0;
    // Each round sets the spy to fail the allocation numbered fail, then runs a full scene load,
    // for at most 400 rounds.
    for (int32_t fail = 0; fail < 400; fail++) {
        SCOPED_TRACE(fail);
        AllocSpy::install(fail);
        r3d_scene s;
        // If the scene itself cannot be created there is nothing to check, and the next round
        // begins.
        if (r3d_scene_init(&s) != 0) continue;
        const int32_t objects = r3d_load_objects_mem(data.data(), uint32_t(data.size()), &s);
        const int32_t camera = r3d_load_camera_mem(data.data(), uint32_t(data.size()), 1, &s);
        // A failed camera load frees the scene, so the tracks are only tried after the camera has
        // loaded. Otherwise they count as one more failed load.
        const int32_t tracks = camera == 0 ? r3d_load_tracks_mem(data.data(), uint32_t(data.size()), &s) : 1;
        failed_loads += objects + camera + tracks;
        r3d_scene_release(&s);
        r3d_scene_free(&s);
        // After release and free, the spy must hold no block, however far the loads got.
        EXPECT_EQ(AllocSpy::held, 0);
        // Once the calls counted in a round are no more than fail, the index being failed was
        // never reached, so every allocation has had its turn and the loop stops.
        const bool all_had_their_turn = AllocSpy::calls <= fail;
        AllocSpy::remove();
        if (all_had_their_turn) break;
    }
    // At least one round must have made a load fail, which shows the spy really failed allocations
    // inside the loaders.
    EXPECT_GT(failed_loads, 0);
}

TEST_F(Ld3ds, ChunkPiecesOnAStream) {
    // Chunks A (ID 1, 10 bytes) and B (ID 2, 6 bytes) in a body of 16.
    const bytes data = {1, 0, 10, 0, 0, 0, 'x', 'y', 0, 9, 2, 0, 6, 0, 0, 0};
    const stream_block block = {data.data(), uint32_t(data.size())};
    // The block is opened directly through the memory table, and the chunk helpers then read from
    // that handle.
    void *h = stream_mem_ops.open(&block, "rb");
    stream_select(1);
    // ld3ds_find_chunk steps over A and returns B's length of 6. It leaves the stream just after
    // B's header, at 16.
    EXPECT_EQ(ld3ds_find_chunk(h, 2, 16), 6);
    EXPECT_EQ(stream_mem_ops.tell(h), 16);
    stream_mem_ops.seek(h, 0, 0);
    // With a budget of 15, B would end at 16, past the budget, so the search returns 0.
    EXPECT_EQ(ld3ds_find_chunk(h, 2, 15), 0);  // B would pass the budget
    stream_mem_ops.seek(h, 0, 0);
    EXPECT_EQ(ld3ds_find_chunk(h, 3, 1000), 0);  // the data ends first
    stream_mem_ops.seek(h, 0, 0);
    // When the ID matches, ld3ds_read_header reads the ID and the length and returns 10.
    EXPECT_EQ(ld3ds_read_header(h, 1), 10);
    char name[3] = {'?', '?', '?'};
    // ld3ds_read_string reads up to the zero and stores "xy" with its zero.
    ld3ds_read_string(h, name, 3);
    EXPECT_EQ(std::string(name, 3), std::string("xy\0", 3));
    // The chunk starts at 0 with length 10, and after "xy" and its zero the stream is at 9, so 1
    // byte remains.
    EXPECT_EQ(ld3ds_remaining(h, 0, 10), 1);
    stream_mem_ops.seek(h, 0, 0);
    // On a wrong ID, ld3ds_read_header returns 0 after reading only the 2 ID bytes.
    EXPECT_EQ(ld3ds_read_header(h, 2), 0);
    EXPECT_EQ(stream_mem_ops.tell(h), 2);
    // A name ended by a tab leaves the tab to be read next; a long one is
    // stored without its zero.
    const bytes text = {'a', 'b', '\t', 'c', 'd', 'e', 'f', 0};
    const stream_block tb = {text.data(), uint32_t(text.size())};
    void *t = stream_mem_ops.open(&tb, "rb");
    char two[4] = {'?', '?', '?', '?'};
    // Reading stops at the tab and stores "ab" with a zero.
    ld3ds_read_string(t, two, 4);
    EXPECT_EQ(std::string(two, 3), std::string("ab\0", 3));
    EXPECT_EQ(stream_mem_ops.read_byte(t), '\t');
    char cut[3] = {'?', '?', '?'};
    // With room for 2, "cd" is stored with no zero and the third byte stays '?'. The reader still
    // consumes e, f and the zero at byte 7, so the stream ends up at 8.
    ld3ds_read_string(t, cut, 2);
    EXPECT_EQ(std::string(cut, 3), "cd?");
    EXPECT_EQ(stream_mem_ops.tell(t), 8);  // read on to the zero
    stream_select(0);
    // Both handles are closed only after the file table has been selected again.
    stream_mem_ops.close(t);
    stream_mem_ops.close(h);
}

}  // namespace

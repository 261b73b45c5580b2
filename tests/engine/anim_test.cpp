// Keyframe animation: spline values worked out by hand from the Hermite
// form, key lookup with the repeat and loop flags, the camera, and nodes
// with pivots, mesh matrices and accumulated rotations.
#include "engine/anim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <limits>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace {

r3d_key_pos pos_key(int32_t frame, float x, float t = 0, float c = 0, float b = 0) {
    return {frame, x, 2 * x, -x, t, c, b};
}

// One value through a position track of the given keys, via the camera.
float track_value(std::vector<r3d_key_pos> keys, int32_t flags, float frame) {
    r3d_scene s{};
    s.position_keys = keys.data();
    s.position_key_count = int32_t(keys.size());
    s.position_flags = flags;
    r3d_camera_animate(&s, frame);
    EXPECT_EQ(s.camera_position.y, 2 * s.camera_position.x);  // every axis alike
    return s.camera_position.x;
}

TEST(Anim, TwoKeysInterpolateAndHoldTheEnds) {
    const std::vector<r3d_key_pos> keys = {pos_key(0, 0), pos_key(10, 100)};
    struct Case {
        float frame, value;
    } cases[] = {{0, 0}, {5, 50}, {2.5f, 25}, {10, 100}, {15, 100}, {-5, 0}};
    for (const Case &c : cases) EXPECT_EQ(track_value(keys, 0, c.frame), c.value) << c.frame;
}

TEST(Anim, TensionContinuityBiasWeights) {
    // Keys 0, 10, 40, 50 at frames 0, 10, 20, 30; frame 15 is halfway from
    // p1 (10) to p2 (40). With all zero, both tangents are 20 and the value
    // 0.5 b + 0.125 m1 + 0.5 c - 0.125 m2 = 25. Each case changes one value
    // of p1 or p2:
    //   p1 tension .5:    w1 = w2 = .25            m1 = .25 * 10 + .25 * 30 = 10
    //   p1 continuity .5: w1 = .75, w2 = .25       m1 = 7.5 + 7.5 = 15
    //   p1 bias .5:       w1 = .75, w2 = .25       m1 = 15
    //   p2 tension .5:    w3 = w4 = .25            m2 = 7.5 + 2.5 = 10
    //   p2 continuity .5: w3 = .75, w4 = .25       m2 = 22.5 + 2.5 = 25
    //   p2 bias .5:       w3 = .25, w4 = .75       m2 = 7.5 + 7.5 = 15
    //   p1 bias -1:       w1 = 0, w2 = 1           m1 = 30
    struct Case {
        const char *what;
        int32_t key;  // 1 = p1, 2 = p2
        float t, c, b;
        float value;
    } cases[] = {
        {"all zero", 1, 0, 0, 0, 25.0f},
        {"p1 tension", 1, 0.5f, 0, 0, 23.75f},
        {"p1 continuity", 1, 0, 0.5f, 0, 24.375f},
        {"p1 bias", 1, 0, 0, 0.5f, 24.375f},
        {"p2 tension", 2, 0.5f, 0, 0, 26.25f},
        {"p2 continuity", 2, 0, 0.5f, 0, 24.375f},
        {"p2 bias", 2, 0, 0, 0.5f, 25.625f},
        {"p1 bias -1", 1, 0, 0, -1, 26.25f},
    };
    for (const Case &c : cases) {
        std::vector<r3d_key_pos> keys = {pos_key(0, 0), pos_key(10, 10), pos_key(20, 40), pos_key(30, 50)};
        keys[size_t(c.key)].tension = c.t;
        keys[size_t(c.key)].continuity = c.c;
        keys[size_t(c.key)].bias = c.b;
        EXPECT_FLOAT_EQ(track_value(keys, 0, 15), c.value) << c.what;
    }
}

TEST(Anim, InterpolateDirectlyAtQuarterSteps) {
    // a = 0, b = 10, c = 40, d = 50, all weights 1/2: m1 = m2 = 20.
    // h(u) = (2u^3 - 3u^2 + 1) 10 + (u^3 - 2u^2 + u) 20 + (-2u^3 + 3u^2) 40 + (u^3 - u^2) 20
    const float p0[6] = {0, 0, 0, 0}, p1[6] = {10, 0, 0, 0}, p2[6] = {40, 0, 0, 0}, p3[6] = {50, 0, 0, 0};
    struct Case {
        float u, value;
    } cases[] = {{0, 10}, {0.25f, 16.5625f}, {0.5f, 25}, {0.75f, 33.4375f}, {1, 40}};
    for (const Case &c : cases) {
        float out = -1;
        r3d_tcb_interpolate(p0, p1, p2, p3, &out, c.u, 1);
        EXPECT_FLOAT_EQ(out, c.value) << c.u;
    }
}

// The coefficients are summed left to right, P = ((2b - 2c) + m1) + m2 and
// Q = ((3c - 3b) - 2 m1) - m2; these inputs give other last bits when P is
// taken as (m1 + m2) + 2 (b - c), or Q as 3 (c - b) - (2 m1 + m2).
TEST(Anim, HermiteCoefficientsSumLeftToRight) {
    struct Case {
        const char *what;
        float a, b, c, d, u;
        float value;  // summed as written
        float other;  // the other grouping
    } cases[] = {
        {"P", -96.1f, 16.1f, -48.9f, -89.3f, 0.33f, 0x1.b828d4p+2f, 0x1.b828ccp+2f},
        {"Q", 69.0f, 63.3f, -64.9f, -97.5f, 0.24f, 0x1.37711ap+5f, 0x1.37711cp+5f},
    };
    for (const Case &c : cases) {
        const float p0[4] = {c.a}, p1[4] = {c.b}, p2[4] = {c.c}, p3[4] = {c.d};
        float out = -1;
        r3d_tcb_interpolate(p0, p1, p2, p3, &out, c.u, 1);
        EXPECT_EQ(out, c.value) << c.what << " " << std::hexfloat << out;
        EXPECT_NE(out, c.other) << c.what;
    }
}

// The frame of a percentage and a key fraction are each rounded to float
// once, from double. A roll track from 0 at frame 0 to 1 at frame 1 shows the
// frame itself: the roll is the fraction, (t - 0) / 1.
TEST(Anim, PercentFrameAndKeyFractionRoundOnce) {
    r3d_key_scalar roll[] = {{0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}};
    r3d_scene s{};
    s.roll_keys = roll;
    s.roll_key_count = 2;
    s.first_frame = 0;
    s.last_frame = 3;
    struct Case {
        float percent;
        float frame;  // float(double(percent) * 3 * 0.01)
        float other;  // percent * 3 rounded to float first
    } cases[] = {
        {0.11f, 0x1.b089ap-9f, 0x1.b0899ep-9f},
        {0.57f, 0x1.182a98p-6f, 0x1.182a9ap-6f},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(r3d_scene_animate(&s, c.percent), 0);
        EXPECT_EQ(s.camera_angles.z, c.frame) << c.percent << " " << std::hexfloat << s.camera_angles.z;
        EXPECT_NE(s.camera_angles.z, c.other) << c.percent;
    }
    // Keys 2^24 + 1 frames apart: halfway in frames is just under a half,
    // where float frames (2^24 apart) would make it exactly 0.5.
    roll[1].frame = 16777217;
    r3d_camera_animate(&s, 8388608.0f);
    EXPECT_EQ(s.camera_angles.z, std::nextafter(0.5f, 0.0f));
}

TEST(Anim, RepeatAndLoopFlags) {
    // Repeat: the time wraps at the last key's frame (100): 130 is 30.
    const std::vector<r3d_key_pos> line = {pos_key(0, 0), pos_key(100, 100)};
    EXPECT_FLOAT_EQ(track_value(line, 2, 130), 30);
    EXPECT_FLOAT_EQ(track_value(line, 0, 130), 100);
    // Loop (3): keys 0, 10, 4 at frames 0, 10, 20; at frame 5 the
    // neighbours wrap: p0 = key 2 (4), p3 = key 2 (4) and
    //   m1 = .5 (0 - 4) + .5 (10 - 0) = 3, m2 = .5 (10) + .5 (4 - 10) = 2,
    //   value = 0.125 * 3 + 0.5 * 10 - 0.125 * 2 = 5.125.
    // Clamped (0): p0 = p1 is extrapolated to -10, m1 = 10: 1.25 + 5 - 0.25 = 6.
    const std::vector<r3d_key_pos> wave = {pos_key(0, 0), pos_key(10, 10), pos_key(20, 4)};
    EXPECT_FLOAT_EQ(track_value(wave, 3, 5), 5.125f);
    EXPECT_FLOAT_EQ(track_value(wave, 0, 5), 6.0f);
    // Loop with repeat: 25 wraps to 5.
    EXPECT_FLOAT_EQ(track_value(wave, 3, 25), 5.125f);
    // Bit 0 alone is neither.
    EXPECT_FLOAT_EQ(track_value(wave, 1, 25), 4.0f);
}

TEST(Anim, CameraTracksEachWithItsOwnRepeat) {
    r3d_key_pos position[] = {pos_key(0, 0), pos_key(50, 100)};  // repeats at 50
    r3d_key_scalar roll[] = {{0, 0, 0, 0, 0}, {100, 256, 0, 0, 0}};
    r3d_key_pos target[] = {pos_key(0, 7)};  // one key: held
    r3d_scene s{};
    s.position_keys = position;
    s.position_key_count = 2;
    s.position_flags = 2;
    s.roll_keys = roll;
    s.roll_key_count = 2;
    s.target_keys = target;
    s.target_key_count = 1;
    r3d_camera_animate(&s, 75);
    EXPECT_FLOAT_EQ(s.camera_position.x, 50);  // 75 wraps to 25
    EXPECT_FLOAT_EQ(s.camera_angles.z, 192);   // the roll does not wrap: 3/4 of 256
    EXPECT_EQ(s.camera_target.x, 7);
    EXPECT_EQ(s.camera_target.z, -7);
    // The roll is a straight line even with spline values.
    roll[0].tension = roll[1].tension = 0.9f;
    r3d_camera_animate(&s, 10);
    EXPECT_FLOAT_EQ(s.camera_angles.z, 25.6f);
    // One roll key: its value.
    s.roll_key_count = 1;
    r3d_camera_animate(&s, 10);
    EXPECT_EQ(s.camera_angles.z, 0);
    // No keys at all: nothing moves.
    s.position_key_count = s.roll_key_count = s.target_key_count = 0;
    s.camera_position = {1, 2, 3};
    s.camera_angles.z = 9;
    r3d_camera_animate(&s, 10);
    EXPECT_EQ(s.camera_position.x, 1);
    EXPECT_EQ(s.camera_angles.z, 9);
}

class SceneAnimate : public engine_test::EngineTest {
protected:
    r3d_scene scene_{};
    r3d_key_pos position_[2] = {pos_key(10, 0), pos_key(30, 200)};
    r3d_key_scalar roll_[1] = {{0, 5, 0, 0, 0}};
    r3d_key_pos target_[1] = {pos_key(0, 1)};
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(r3d_scene_init(&scene_), 0);
        scene_.first_frame = 10;
        scene_.last_frame = 30;
        scene_.position_keys = position_;
        scene_.position_key_count = 2;
        scene_.roll_keys = roll_;
        scene_.roll_key_count = 1;
        scene_.target_keys = target_;
        scene_.target_key_count = 1;
    }
    void TearDown() override {
        scene_.position_keys = scene_.target_keys = nullptr;
        scene_.roll_keys = nullptr;
        r3d_scene_free(&scene_);
        EngineTest::TearDown();
    }
};

TEST_F(SceneAnimate, PercentOfTheSegment) {
    struct Case {
        float percent;
        int32_t result;
        float x;  // camera x afterwards (-1 = untouched)
    } cases[] = {
        {0, 0, 0},        // frame 10, the first key
        {100, 0, 200},    // frame 30, the last
        {50, 0, 100},     // frame 20
        {25, 0, 50},      // frame 15
        {100.5f, 1, -1},  // out of range: nothing changes
        {-0.1f, 1, -1},
        {std::numeric_limits<float>::quiet_NaN(), 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        scene_.camera_position.x = -1;
        EXPECT_EQ(r3d_scene_animate(&scene_, c.percent), c.result);
        EXPECT_FLOAT_EQ(scene_.camera_position.x, c.x);
    }
    EXPECT_EQ(r3d_scene_animate(nullptr, 50), 1);
}

TEST_F(SceneAnimate, SegmentOfLengthZeroFails) {
    scene_.last_frame = scene_.first_frame;
    scene_.camera_position.x = -1;
    EXPECT_EQ(r3d_scene_animate(&scene_, 0), 1);
    EXPECT_EQ(scene_.camera_position.x, -1);
}

TEST_F(SceneAnimate, NodesInListOrder) {
    r3d_object *a = engine_test::make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
    r3d_object *d = r3d_object_new(0, 0, 0);
    ASSERT_TRUE(a && d);
    ASSERT_EQ(r3d_scene_add_object(&scene_, a, -1), 0);
    ASSERT_EQ(r3d_scene_add_object(&scene_, d, 0), 0);
    r3d_object_finish(a);
    r3d_object_finish(d);
    r3d_key_pos keys[2] = {pos_key(10, 100), pos_key(30, 300)};
    for (r3d_node *n = scene_.objects->first; n; n = n->next) {
        n->position_keys = keys;
        n->position_key_count = 2;
    }
    ASSERT_EQ(r3d_scene_animate(&scene_, 50), 0);  // frame 20: 200
    // A mesh moves by its displacement from the first key; a dummy (no
    // vertices) goes to the whole position.
    EXPECT_FLOAT_EQ(a->local.m[3], 100);
    EXPECT_FLOAT_EQ(a->local.m[7], 200);
    EXPECT_FLOAT_EQ(d->local.m[3], 200);
    EXPECT_FLOAT_EQ(d->local.m[11], -200);
    EXPECT_EQ(a->pending_translation.x, 0);
    for (r3d_node *n = scene_.objects->first; n; n = n->next) n->position_keys = nullptr;
}

TEST_F(SceneAnimate, ChildFollowsItsParent) {
    // A root mesh moving from x 0 to 100 over frames 10..30 and a dummy child
    // held at (5, 0, 0) in its parent's space: the child's placement stays
    // relative, so parent . child (as the frame pipeline combines them)
    // carries the child along: at frame 20, (50 + 5, 0, 0).
    r3d_object *parent = engine_test::make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
    r3d_object *child = r3d_object_new(0, 0, 0);
    ASSERT_TRUE(parent && child);
    ASSERT_EQ(r3d_scene_add_object(&scene_, parent, -1), 0);
    ASSERT_EQ(r3d_scene_add_object(&scene_, child, 0), 0);
    r3d_object_finish(parent);
    r3d_object_finish(child);
    r3d_key_pos moving[2] = {{10, 0, 0, 0, 0, 0, 0}, {30, 100, 0, 0, 0, 0, 0}};
    r3d_key_pos held[2] = {{10, 5, 0, 0, 0, 0, 0}, {30, 5, 0, 0, 0, 0, 0}};
    r3d_node *pn = scene_.objects->first, *cn = pn->next;
    ASSERT_EQ(cn->parent, pn);
    pn->position_keys = moving;
    pn->position_key_count = 2;
    cn->position_keys = held;
    cn->position_key_count = 2;
    ASSERT_EQ(r3d_scene_animate(&scene_, 50), 0);
    EXPECT_FLOAT_EQ(child->local.m[3], 5);
    r3d_matrix world;
    r3d_mat_mul(&parent->local, &child->local, &world);
    EXPECT_FLOAT_EQ(world.m[3], 55);
    EXPECT_FLOAT_EQ(world.m[7], 0);
    ASSERT_EQ(r3d_scene_animate(&scene_, 100), 0);
    r3d_mat_mul(&parent->local, &child->local, &world);
    EXPECT_FLOAT_EQ(world.m[3], 105);
    pn->position_keys = cn->position_keys = nullptr;
}

// Rotation by 256 units (a quarter turn) about z, and by 512.
constexpr float QUARTER[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float HALF[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A rotation key about z; its accumulated matrix given by hand.
r3d_key_rot rot_key(int32_t frame, float z, const float *matrix = nullptr) {
    r3d_key_rot k{};
    k.frame = frame;
    k.z = z;
    r3d_mat_identity(&k.matrix);
    if (matrix) std::copy(matrix, matrix + 16, k.matrix.m);
    return k;
}

// A node of its own (no scene): the object, the tracks, its place.
struct Node {
    r3d_object object{};
    r3d_node parent{};
    r3d_node node{};
    Node() {
        r3d_mat_identity(&object.local);
        r3d_mat_identity(&object.mesh);
        node.object = &object;
        node.index = -1;
    }
};

void expect_matrix(const r3d_matrix &m, std::vector<float> rows) {
    for (int32_t e = 0; e < 12; e++) EXPECT_NEAR(m.m[e], rows[size_t(e)], 1e-4) << "element " << e;
}

TEST(Anim, RotationAboutThePivot) {
    // Keys at 0 and 20, the second a quarter turn about z (0, 0, 256); pivot
    // (10, 0, 0). At frame 20 the rotation has rows (0, 1, 0), (-1, 0, 0):
    // the translation is R (-10, 0, 0) + (10, 0, 0) = (10, 10, 0), so the
    // pivot stays where it is. At frame 10, half of it: 45 degrees.
    Node n;
    n.object.pivot = {10, 0, 0};
    r3d_key_rot rot[2] = {rot_key(0, 0), rot_key(20, 256, QUARTER)};
    r3d_key_pos pos[1] = {pos_key(0, 0)};
    n.node.rotation_keys = rot;
    n.node.rotation_key_count = 2;
    n.node.position_keys = pos;
    n.node.position_key_count = 1;
    ASSERT_EQ(r3d_node_animate(&n.node, 20), 0);
    expect_matrix(n.object.local, {0, 1, 0, 10, -1, 0, 0, 10, 0, 0, 1, 0});
    ASSERT_EQ(r3d_node_animate(&n.node, 10), 0);
    const float h = std::sqrt(0.5f);
    expect_matrix(n.object.local, {h, h, 0, 10 - 10 * h, -h, h, 0, 10 * h, 0, 0, 1, 0});
    EXPECT_EQ(r3d_node_animate(nullptr, 10), 1);
}

TEST(Anim, RotationTrackAccumulates) {
    // Three keys, each a quarter turn: the key matrices hold 256 and 512
    // units (hand-written), and at frame 15 half of the third key's step is
    // added: 384 units, 135 degrees, cos = -h, sin = h.
    Node n;
    r3d_key_rot rot[3] = {rot_key(0, 256), rot_key(10, 256, QUARTER), rot_key(20, 256, HALF)};
    n.node.rotation_keys = rot;
    n.node.rotation_key_count = 3;
    const float h = std::sqrt(0.5f);
    ASSERT_EQ(r3d_node_animate(&n.node, 15), 0);
    expect_matrix(n.object.local, {-h, h, 0, 0, -h, -h, 0, 0, 0, 0, 1, 0});
    // Past the last key: the last key's matrix, no further step.
    ASSERT_EQ(r3d_node_animate(&n.node, 40), 0);
    expect_matrix(n.object.local, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0});
    // Repeat: 25 wraps to 5, half way to key 1: 128 units (45 degrees).
    n.node.rotation_flags = 2;
    ASSERT_EQ(r3d_node_animate(&n.node, 25), 0);
    expect_matrix(n.object.local, {h, h, 0, 0, -h, h, 0, 0, 0, 0, 1, 0});
    // Loop, past the last key (at frame 0 it gives nothing to wrap the time
    // by): the step's next key wraps round to key 0 at u = 0, so the last
    // key's matrix stands.
    n.node.rotation_flags = 3;
    rot[2].frame = 0;
    rot[1].frame = 0;
    ASSERT_EQ(r3d_node_animate(&n.node, 5), 0);
    expect_matrix(n.object.local, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0});
}

TEST(Anim, ChildOfANonRootWorksInItsParentsMeshAxes) {
    // Mesh matrix rotation rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), no
    // translation; a dummy moving to (100, 0, 0). Only a child of a
    // non-root node has its translation turned by the mesh axes:
    // M (100, 0, 0) = (0, -100, 0).
    struct Case {
        const char *what;
        int32_t index, parent_index;
        bool has_parent;
        r3d_vec3 translation;
    } cases[] = {
        {"root", -1, 0, false, {100, 0, 0}},
        {"child of a root", 0, -1, true, {100, 0, 0}},
        {"child of a child", 1, 0, true, {0, -100, 0}},
        {"index without parent", 1, 0, false, {100, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Node n;
        const float mesh[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(mesh, mesh + 16, n.object.mesh.m);
        n.node.index = c.index;
        n.parent.index = c.parent_index;
        n.node.parent = c.has_parent ? &n.parent : nullptr;
        r3d_key_pos pos[2] = {{0, 0, 0, 0, 0, 0, 0}, {10, 100, 0, 0, 0, 0, 0}};
        n.node.position_keys = pos;
        n.node.position_key_count = 2;
        ASSERT_EQ(r3d_node_animate(&n.node, 10), 0);
        EXPECT_NEAR(n.object.local.m[3], c.translation.x, 1e-4);
        EXPECT_NEAR(n.object.local.m[7], c.translation.y, 1e-4);
        EXPECT_NEAR(n.object.local.m[11], c.translation.z, 1e-4);
        expect_matrix(n.object.local, {1, 0, 0, n.object.local.m[3], 0, 1, 0, n.object.local.m[7], 0, 0, 1,
                                       n.object.local.m[11]});
    }
}

TEST(Anim, MeshTranslationIsTakenOutAgain) {
    // Mesh origin (1, 2, 3) x 256: the matrix is built about the origin and
    // the mesh translation removed at the end, so a mesh resting at its first
    // key keeps an identity placement; a rotation turns about the origin.
    Node n;
    n.object.vertex_count = 1;
    n.object.mesh.m[3] = -256;
    n.object.mesh.m[7] = -512;
    n.object.mesh.m[11] = -768;
    r3d_key_pos pos[2] = {pos_key(0, 4), pos_key(10, 4)};
    n.node.position_keys = pos;
    n.node.position_key_count = 2;
    ASSERT_EQ(r3d_node_animate(&n.node, 5), 0);
    expect_matrix(n.object.local, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    r3d_key_rot rot[2] = {rot_key(0, 0), rot_key(10, 256, QUARTER)};
    n.node.rotation_keys = rot;
    n.node.rotation_key_count = 2;
    ASSERT_EQ(r3d_node_animate(&n.node, 10), 0);
    // T(256, 512, 768) . R . T(-256, -512, -768) with R rows (0, 1, 0), (-1, 0, 0):
    // translation = (256, 512, 768) - R (256, 512, 768) = (256 - 512, 512 + 256, 0).
    expect_matrix(n.object.local, {0, 1, 0, -256, -1, 0, 0, 768, 0, 0, 1, 0});
}

TEST(Anim, SingleKeysLeaveTheLocalMatrix) {
    Node n;
    n.object.local.m[3] = 42;
    r3d_key_pos pos[1] = {pos_key(0, 9)};
    r3d_key_rot rot[1] = {rot_key(0, 100)};
    n.node.position_keys = pos;
    n.node.position_key_count = 1;
    n.node.rotation_keys = rot;
    n.node.rotation_key_count = 1;
    ASSERT_EQ(r3d_node_animate(&n.node, 5), 0);
    EXPECT_EQ(n.object.local.m[3], 42);
    EXPECT_EQ(n.object.pending_translation.x, 0);
    // A rotation track without position keys moves nothing else.
    r3d_key_rot two[2] = {rot_key(0, 0), rot_key(10, 0)};
    n.node.rotation_keys = two;
    n.node.rotation_key_count = 2;
    n.node.position_key_count = 0;
    n.node.position_keys = nullptr;
    ASSERT_EQ(r3d_node_animate(&n.node, 5), 0);
    expect_matrix(n.object.local, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
}

}  // namespace

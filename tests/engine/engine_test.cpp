// Engine state, scenes, objects and the list: each operation's results and
// the lifetimes of shared arrays (leaks show under the sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "raster/rast.h"

namespace {

using engine_test::AllocSpy;
using engine_test::make_object;

// Runs each test on the fixture's initialised scene_, and adds a helper that lists a scene's
// objects in cursor order.
class Scene : public engine_test::SceneTest {
protected:
    // Rewinds first, so the list starts at the first object wherever the cursor was left. The walk
    // then stops at the first null, because the next call after that null would wrap round to the
    // first object again.
    std::vector<r3d_object *> walk(r3d_scene *s) {
        std::vector<r3d_object *> seen;
        r3d_scene_rewind(s);
        while (r3d_object *o = r3d_scene_next_object(s)) seen.push_back(o);
        return seen;
    }
};

// A plain TEST with no fixture: it reads r3d_state directly, with nothing saved or restored around
// it.
TEST(Engine, ValuesAtProgramLoad) {
    // No test leaves the engine changed, so these hold in any order.
    EXPECT_EQ(r3d_state.views, 0);
    EXPECT_EQ(r3d_state.light.x, 900.0f);
    EXPECT_EQ(r3d_state.light.y, 1000.0f);
    EXPECT_EQ(r3d_state.light.z, -400.0f);
    EXPECT_EQ(r3d_state.ambient, 0.0f);
    EXPECT_EQ(r3d_state.maximum, 65280.0f);
    EXPECT_EQ(r3d_state.range, 65536.0f);
    EXPECT_EQ(r3d_state.textures, nullptr);
    EXPECT_EQ(r3d_state.width, 320);
    EXPECT_EQ(r3d_state.height, 200);
    EXPECT_EQ(r3d_state.aspect, 256);
    EXPECT_EQ(r3d_state.mirror, 0);
    EXPECT_EQ(r3d_state.face_count, 0);
    EXPECT_EQ(r3d_state.output, nullptr);
    EXPECT_EQ(r3d_state.zbuffer, nullptr);
    EXPECT_EQ(r3d_state.clip_width, 320);
    EXPECT_EQ(r3d_state.clip_height, 200);
    EXPECT_EQ(r3d_state.depth, 8);
}

// Saves and restores the engine state but makes no scene, so each test here drives the views count
// itself.
class Lifecycle : public engine_test::EngineTest {};

TEST_F(Lifecycle, FirstSceneStartsTheEngineAndLastStopsIt) {
    // Zeroing one entry of the table marks it, so the expectations below show whether scene init
    // rebuilt the table or left it alone.
    rast_sqrt_table[4] = 0;
    r3d_scene a, b;
    ASSERT_EQ(r3d_scene_init(&a), 0);
    EXPECT_EQ(rast_sqrt_table[4], 512);  // tables built at the start
    EXPECT_EQ(r3d_state.views, 1);
    rast_sqrt_table[4] = 0;
    ASSERT_EQ(r3d_scene_init(&b), 0);
    EXPECT_EQ(rast_sqrt_table[4], 0);  // already running: not rebuilt
    EXPECT_EQ(r3d_state.views, 2);
    EXPECT_EQ(r3d_scene_free(&a), 0);
    EXPECT_EQ(r3d_state.views, 1);
    EXPECT_EQ(r3d_scene_free(&b), 0);
    EXPECT_EQ(r3d_state.views, 0);
    EXPECT_EQ(r3d_scene_free(&b), 1);  // freed already: the count stays
    EXPECT_EQ(r3d_state.views, 0);
    ASSERT_EQ(r3d_scene_init(&a), 0);  // a second start rebuilds
    EXPECT_EQ(rast_sqrt_table[4], 512);
    r3d_scene_free(&a);
}

// Each entry point that returns a status gives 1 for a null scene, and clone gives null. Remove
// and free return nothing, so they are only called to show that they come back.
TEST_F(Lifecycle, NullScenesAndObjects) {
    r3d_scene s;
    EXPECT_EQ(r3d_scene_init(nullptr), 1);
    EXPECT_EQ(r3d_scene_copy(nullptr, &s), 1);
    EXPECT_EQ(r3d_scene_copy(&s, nullptr), 1);
    EXPECT_EQ(r3d_scene_free(nullptr), 1);
    EXPECT_EQ(r3d_scene_release(nullptr), 1);
    EXPECT_EQ(r3d_scene_add_object(nullptr, nullptr, -1), 1);
    EXPECT_EQ(r3d_object_clone(nullptr, nullptr), nullptr);
    r3d_scene_remove_object(nullptr, nullptr);
    r3d_object_free(nullptr);
    // The count stays 0 because init with a null scene is not counted as a started scene.
    EXPECT_EQ(r3d_state.views, 0);
}

// Checks the defaults that init writes into a scene; the size, depth and aspect match the engine's
// load-time values.
TEST_F(Scene, ValuesAfterInit) {
    EXPECT_NE(scene_.objects, nullptr);
    EXPECT_EQ(scene_.objects->first, nullptr);
    EXPECT_EQ(scene_.objects->count, 0);
    EXPECT_EQ(scene_.cursor, nullptr);
    EXPECT_EQ(scene_.camera_mode, 0);
    EXPECT_EQ(scene_.camera_up.y, 1.0f);
    EXPECT_EQ(scene_.camera_up.x, 0.0f);
    EXPECT_EQ(scene_.camera_direction.z, -1.0f);
    // The test i % 5 == 0 picks indices 0, 5, 10 and 15, which are the diagonal of 16 elements
    // laid out in rows of four. So the camera starts as the identity matrix.
    for (int i = 0; i < 16; i++) EXPECT_EQ(scene_.camera.m[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(scene_.width, 320);
    EXPECT_EQ(scene_.height, 200);
    EXPECT_EQ(scene_.depth, 8);
    EXPECT_EQ(scene_.aspect, 256);
    EXPECT_EQ(scene_.output, nullptr);
    EXPECT_EQ(scene_.zbuffer, nullptr);
    EXPECT_EQ(scene_.camera_name[0], '\0');
}

// The cases set the bounds: width and height run from 1 up to 640 and 480, and depth has a floor
// of 8 but no ceiling.
TEST_F(Scene, SetSizeBounds) {
    struct Case {
        int32_t w, h, depth, result;
    } cases[] = {
        {640, 480, 32, 0}, {1, 1, 8, 0},    {641, 480, 32, 1}, {640, 481, 32, 1},
        {0, 200, 8, 1},    {320, 0, 8, 1},  {320, 200, 7, 1},  {320, 200, 99, 0},  // any depth from 8
    };
    for (const Case &c : cases) {
        // Both structs are copied before each call, so a rejected size can be checked byte for
        // byte and shown to change neither the scene nor the engine.
        r3d_scene before = scene_;
        r3d_engine engine_before = r3d_state;
        EXPECT_EQ(r3d_scene_set_size(&scene_, c.w, c.h, c.depth), c.result) << c.w << "x" << c.h << "x" << c.depth;
        // An accepted size is written to the scene and to the engine, and the engine's clip width
        // and height follow the new width and height.
        if (c.result == 0) {
            EXPECT_EQ(scene_.width, c.w);
            EXPECT_EQ(scene_.height, c.h);
            EXPECT_EQ(scene_.depth, c.depth);
            EXPECT_EQ(r3d_state.width, c.w);
            EXPECT_EQ(r3d_state.clip_width, c.w);
            EXPECT_EQ(r3d_state.height, c.h);
            EXPECT_EQ(r3d_state.clip_height, c.h);
            EXPECT_EQ(r3d_state.depth, c.depth);
        } else {
            EXPECT_EQ(std::memcmp(&before, &scene_, sizeof before), 0);
            EXPECT_EQ(std::memcmp(&engine_before, &r3d_state, sizeof engine_before), 0);
        }
    }
}

// An aspect of -1 is rejected and leaves the default 256. An aspect of 0 is accepted and copied
// into the engine. A null output is rejected, while a non-null one is stored as given.
TEST_F(Scene, AspectAndOutput) {
    EXPECT_EQ(r3d_scene_set_aspect(&scene_, -1), 1);
    EXPECT_EQ(scene_.aspect, 256);
    EXPECT_EQ(r3d_scene_set_aspect(&scene_, 0), 0);
    EXPECT_EQ(scene_.aspect, 0);
    EXPECT_EQ(r3d_state.aspect, 0);
    EXPECT_EQ(r3d_scene_set_output(&scene_, nullptr), 1);
    pixel32 frame[4];
    EXPECT_EQ(r3d_scene_set_output(&scene_, frame), 0);
    EXPECT_EQ(scene_.output, frame);
}

// 320 x 240 is 76800 entries, and they come in one request of 76800 * 4 = 307200 bytes, all set to
// 0.0.
TEST_F(Scene, ZbufferOnOffAndResized) {
    ASSERT_EQ(r3d_scene_set_size(&scene_, 320, 240, 32), 0);
    // The spy is installed after the first resize, so the recorded sizes hold only z-buffer
    // requests.
    AllocSpy::install();
    ASSERT_EQ(r3d_scene_zbuffer(&scene_, 1), 0);
    ASSERT_EQ(AllocSpy::sizes.size(), 1u);
    EXPECT_EQ(AllocSpy::sizes[0], 76800u * 4);
    for (int32_t i = 0; i < 76800; i++) ASSERT_EQ(scene_.zbuffer[i], 0.0f) << i;
    scene_.zbuffer[76799] = 1.0f;
    ASSERT_EQ(r3d_scene_zbuffer(&scene_, 1), 0);  // on again: a fresh, empty one
    EXPECT_EQ(scene_.zbuffer[76799], 0.0f);
    // With the z-buffer on, a resize requests a new one for the new size: 640 * 480 * 4 = 1228800
    // bytes.
    ASSERT_EQ(r3d_scene_set_size(&scene_, 640, 480, 32), 0);
    EXPECT_EQ(AllocSpy::sizes.back(), 640u * 480 * 4);
    scene_.zbuffer[640 * 480 - 1] = 2.0f;  // the whole new size is there
    // Switching it off leaves the pointer null. A later resize then requests nothing.
    EXPECT_EQ(r3d_scene_zbuffer(&scene_, 0), 0);
    EXPECT_EQ(scene_.zbuffer, nullptr);
    size_t asked = AllocSpy::sizes.size();
    ASSERT_EQ(r3d_scene_set_size(&scene_, 100, 100, 8), 0);
    EXPECT_EQ(AllocSpy::sizes.size(), asked);  // no z-buffer, none made
    EXPECT_EQ(scene_.zbuffer, nullptr);
}

// The copy shares the scene's objects list. An object added through either scene appears in both
// walks, and the count is 2, not one per scene.
TEST_F(Scene, CopySharesTheList) {
    r3d_scene copy;
    ASSERT_EQ(r3d_scene_copy(&copy, &scene_), 0);
    r3d_object *a = r3d_object_new(3, 1, 0), *b = r3d_object_new(3, 1, 0);
    ASSERT_EQ(r3d_scene_add_object(&scene_, a, -1), 0);
    ASSERT_EQ(r3d_scene_add_object(&copy, b, -1), 0);
    std::vector<r3d_object *> both = {a, b};
    EXPECT_EQ(walk(&scene_), both);
    EXPECT_EQ(walk(&copy), both);
    EXPECT_EQ(scene_.objects->count, 2);
}

// Each node's parent is the last earlier node with a smaller index. For -1, 0, 1, 1, 0: node 1
// goes to node 0; node 2 goes to node 1; node 3 also goes to node 1, since node 2's index is equal
// and not smaller; node 4 goes to node 0.
TEST_F(Scene, ParentsFromHierarchyIndices) {
    const int32_t indices[] = {-1, 0, 1, 1, 0};
    const int expected_parent[] = {-1, 0, 1, 1, 0};  // position of the parent node, -1 none
    for (int32_t index : indices) ASSERT_EQ(r3d_scene_add_object(&scene_, r3d_object_new(0, 0, 0), index), 0);
    std::vector<r3d_node *> nodes;
    for (r3d_node *n = scene_.objects->first; n; n = n->next) nodes.push_back(n);
    ASSERT_EQ(nodes.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(nodes[i]->index, indices[i]);
        EXPECT_EQ(nodes[i]->parent, expected_parent[i] < 0 ? nullptr : nodes[size_t(expected_parent[i])]) << i;
    }
    // The lists counter is 1 because the object sits in exactly one list.
    EXPECT_EQ(nodes[0]->object->refs->lists, 1);
}

// Long runs of random indices, with removals and a clear between them: every
// parent is the last earlier node with a smaller index, however the parent
// was found.
TEST_F(Scene, ParentsOfRandomIndicesThroughRemovalsAndClears) {
    // A fixed seed makes every run see the same sequence. The step wraps modulo 2^32 through
    // unsigned overflow.
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits are dropped before the modulo, giving 0 to range - 1. So next(12) - 1
        // below yields hierarchy indices from -1 to 10.
        return (seed >> 8) % range;
    };
    // Round 0 only adds 600 nodes. Round 1 adds 600 more, removes 4 (at i = 149, 299, 449 and
    // 599), and leaves 1196 nodes before the clear. Round 2 starts from the empty list and ends
    // with 596.
    for (int32_t round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        for (int32_t i = 0; i < 600; i++) {
            ASSERT_EQ(r3d_scene_add_object(&scene_, r3d_object_new(0, 0, 0), int32_t(next(12)) - 1), 0);
            if (round > 0 && i % 150 == 149) {  // a middle node goes, with its object
                r3d_node *n = scene_.objects->first;
                // k is drawn from 0 to count - 1 and followed that many links from the first node,
                // so any listed node, first or last included, can be the one removed.
                for (uint32_t k = next(uint32_t(scene_.objects->count)); k > 0; k--) n = n->next;
                r3d_object *o = n->object;
                r3d_scene_remove_object(&scene_, o);
                r3d_object_free(o);
            }
        }
        std::vector<r3d_node *> nodes;
        for (r3d_node *n = scene_.objects->first; n; n = n->next) nodes.push_back(n);
        // The count field has to agree with the number of nodes reached by following next.
        ASSERT_EQ(nodes.size(), size_t(scene_.objects->count));
        // Failures are capped at five per round, so a broken parent rule does not flood the
        // output.
        for (size_t i = 0, wrong = 0; i < nodes.size() && wrong < 5; i++) {
            r3d_node *expected = nullptr;
            // The earlier nodes are rescanned in order, so the last one with a smaller index wins.
            for (size_t j = 0; j < i; j++)
                if (nodes[j]->index < nodes[i]->index) expected = nodes[j];
            // A node whose parent was removed keeps the pointer it was given,
            // which a node added later may have been allocated at.
            const auto before = nodes.begin() + std::ptrdiff_t(i);
            // A null parent always counts as listed, so a node with no smaller-index predecessor
            // must also have a null parent.
            const bool parent_listed = !nodes[i]->parent || std::find(nodes.begin(), before, nodes[i]->parent) != before;
            if (parent_listed && nodes[i]->parent != expected) {
                ADD_FAILURE() << "node " << i << " index " << nodes[i]->index;
                wrong++;
            }
        }
        if (round == 1) r3d_scene_clear(&scene_);
    }
}

// After the last object, next returns null and clears the cursor. The call after that starts again
// at the first object.
TEST_F(Scene, CursorWrapsAfterTheLastObject) {
    r3d_object *a = r3d_object_new(0, 0, 0), *b = r3d_object_new(0, 0, 0);
    r3d_scene_add_object(&scene_, a, -1);
    r3d_scene_add_object(&scene_, b, -1);
    EXPECT_EQ(r3d_scene_next_object(&scene_), a);
    EXPECT_EQ(r3d_scene_next_object(&scene_), b);
    EXPECT_EQ(r3d_scene_next_object(&scene_), nullptr);
    EXPECT_EQ(scene_.cursor, nullptr);
    EXPECT_EQ(r3d_scene_next_object(&scene_), a);
    // Rewind also returns the walk to the first object part way through.
    r3d_scene_rewind(&scene_);
    EXPECT_EQ(r3d_scene_next_object(&scene_), a);
}

TEST_F(Scene, RemovingTheObjectUnderTheCursor) {
    r3d_object *o[3];
    for (r3d_object *&p : o) {
        p = r3d_object_new(0, 0, 0);
        r3d_scene_add_object(&scene_, p, -1);
    }
    EXPECT_EQ(r3d_scene_next_object(&scene_), o[0]);
    EXPECT_EQ(r3d_scene_next_object(&scene_), o[1]);
    // Removing the object the cursor last returned drops its lists count to 0 and the list count
    // to 2, and the walk still continues to the following node.
    r3d_scene_remove_object(&scene_, o[1]);
    EXPECT_EQ(o[1]->refs->lists, 0);
    EXPECT_EQ(scene_.objects->count, 2);
    EXPECT_EQ(r3d_scene_next_object(&scene_), o[2]);  // the walk goes on after it
    r3d_scene_remove_object(&scene_, o[1]);           // not listed: nothing happens
    EXPECT_EQ(scene_.objects->count, 2);
    // The object is freed only after it has left the list, the same order every test here uses.
    r3d_object_free(o[1]);
    r3d_scene_rewind(&scene_);
    EXPECT_EQ(r3d_scene_next_object(&scene_), o[0]);
    r3d_scene_remove_object(&scene_, o[0]);  // the first node, under the cursor
    EXPECT_EQ(r3d_scene_next_object(&scene_), o[2]);
    r3d_object_free(o[0]);
}

// 65536 faces is the largest count accepted. Zero vertices and zero faces are allowed, and a
// negative count of either is refused.
TEST_F(Scene, ObjectFaceLimit) {
    struct Case {
        int32_t vertices, faces;
        bool made;
    } cases[] = {{3, 65536, true}, {3, 65537, false}, {0, 0, true}, {-1, 1, false}, {3, -1, false}};
    for (const Case &c : cases) {
        r3d_object *o = r3d_object_new(c.vertices, c.faces, 1);
        EXPECT_EQ(o != nullptr, c.made) << c.faces;
        if (!o) continue;
        EXPECT_EQ(o->face_count, c.faces);
        EXPECT_EQ(o->vertex_count, c.vertices);
        // This is skipped for zero faces, where c.faces * 4 - 1 would be -1.
        if (c.faces) {
            o->faces[c.faces * 4 - 1] = 7;  // the whole array is there
            EXPECT_EQ(o->faces[0], 0);
        }
        EXPECT_EQ(o->refs->lists, 0);
        r3d_object_free(o);
    }
}

// The sizes for 5 vertices and 2 faces: 5 * 3 floats * 4 = 60 bytes for the view vertices and the
// vertices, 40 bytes for the screen vertices, and 2 * 4 * 4 = 32 bytes for the faces.
TEST_F(Scene, NewObjectArrays) {
    AllocSpy::install();
    r3d_object *o = r3d_object_new(5, 2, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->mapping, nullptr);
    EXPECT_NE(o->vertices, nullptr);
    // Record, counters, view vertices, screen vertices, faces, vertices.
    std::vector<size_t> sizes = {sizeof(r3d_object), sizeof(r3d_mesh_refs), 60, 40, 32, 60};
    EXPECT_EQ(AllocSpy::sizes, sizes);
    // The local matrix starts as the identity, with zero translation in element 3. Flags start at
    // 0.
    EXPECT_EQ(o->local.m[0], 1.0f);
    EXPECT_EQ(o->local.m[3], 0.0f);
    EXPECT_EQ(o->mesh.m[15], 1.0f);
    EXPECT_EQ(o->flags, 0);
    r3d_object_free(o);
    o = r3d_object_new(5, 2, 1);
    // Entries 0 to 5 belong to the first object, and entries 6 and 7 are the second object's
    // record and counters. So entry 8 shows that the 40-byte mapping array comes right after them.
    EXPECT_EQ(AllocSpy::sizes[8], 40u);  // then the mapping coordinates
    EXPECT_NE(o->mapping, nullptr);
    r3d_object_free(o);
}

// A fourth corner of -1 marks a triangle. Reversal swaps corners one and three: (4, 5, 6, -1)
// becomes (6, 5, 4, -1), and the quad (0, 1, 2, 3) becomes (2, 1, 0, 3) with its fourth corner
// kept.
TEST_F(Scene, FinishReversesWindingsAndSizesTheSphere) {
    r3d_object *o = make_object({0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 3000, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                {4, 5, 6, -1, 0, 1, 2, 3});
    o->position = {1, 2, 77};
    o->mesh.m[3] = 0.0f;
    o->mesh.m[11] = -1000.0f;  // the mesh origin lies at z 1000
    // The local translation is set here so the test can show that finish resets it to 0.
    o->local.m[3] = 5.0f;
    r3d_object_finish(o);
    const int32_t faces[] = {6, 5, 4, -1, 2, 1, 0, 3};
    for (int i = 0; i < 8; i++) EXPECT_EQ(o->faces[i], faces[i]) << i;
    EXPECT_EQ(o->flags, R3D_FLAT);
    EXPECT_EQ(o->colour, 0x808080);
    // The depth is the negated position z: 77 becomes -77.
    EXPECT_EQ(o->depth, -77.0f);
    EXPECT_EQ(o->local.m[3], 0.0f);
    EXPECT_EQ(o->view.m[10], 1.0f);
    EXPECT_EQ(o->radius, 2001.0f);  // vertex (0, 0, 3000) is 2000 from the origin
    EXPECT_NE(o->normals, nullptr);
    EXPECT_NE(o->view_normals, nullptr);
    r3d_object_free(o);

    r3d_object *empty = r3d_object_new(0, 0, 0);
    r3d_object_finish(empty);
    // A radius of 1 with no vertices, next to 2001 for a distance of 2000, agrees with the largest
    // distance plus one. Without vertices there is also no normals array.
    EXPECT_EQ(empty->radius, 1.0f);
    EXPECT_EQ(empty->normals, nullptr);
    r3d_object_free(empty);
}

// A clone shares the faces, vertices, mapping, normals and counters, and gets its own view
// vertices, screen vertices and view normals.
TEST_F(Scene, CloneSharesTheMesh) {
    r3d_object *a = make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}, true);
    ASSERT_EQ(r3d_scene_add_object(&scene_, a, -1), 0);
    // Finish runs before cloning, so normals already exist to be shared, which is why
    // normal_shares reads 1.
    r3d_object_finish(a);
    a->position = {5, 6, 7};
    r3d_object *b = r3d_object_clone(&scene_, a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->faces, a->faces);
    EXPECT_EQ(b->vertices, a->vertices);
    EXPECT_EQ(b->mapping, a->mapping);
    EXPECT_EQ(b->normals, a->normals);
    EXPECT_NE(b->view_vertices, a->view_vertices);
    EXPECT_NE(b->screen_vertices, a->screen_vertices);
    EXPECT_NE(b->view_normals, a->view_normals);
    EXPECT_EQ(b->position.z, 7.0f);
    EXPECT_EQ(b->refs, a->refs);
    EXPECT_EQ(a->refs->clones, 1);
    EXPECT_EQ(a->refs->normal_shares, 1);
    // lists reads 2 because the original and the clone are each in the list.
    EXPECT_EQ(a->refs->lists, 2);
    EXPECT_EQ(scene_.objects->first->next->index, -1);
    EXPECT_EQ(walk(&scene_), (std::vector<r3d_object *>{a, b}));
    // Removing and freeing the original leaves the clone's mesh alone.
    r3d_scene_remove_object(&scene_, a);
    r3d_object_free(a);  // the clone is still listed: nothing is freed
    EXPECT_EQ(b->refs->lists, 1);
    r3d_scene_remove_object(&scene_, b);
    r3d_object_free(b);  // still the original's
    r3d_object_free(a);  // now the record, then the mesh
}

// The object is listed twice and has two clones. The release count below shows it is freed once
// however many nodes hold it.
TEST_F(Scene, ClearFreesOriginalsAndClones) {
    r3d_object *a = make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
    r3d_scene_add_object(&scene_, a, -1);
    r3d_object_finish(a);
    ASSERT_NE(r3d_object_clone(&scene_, a), nullptr);
    ASSERT_NE(r3d_object_clone(&scene_, a), nullptr);
    r3d_scene_add_object(&scene_, a, 3);  // the same object twice
    // The spy is installed only now, so held counts just the releases made by the clear and ends
    // up negative.
    AllocSpy::install();
    r3d_scene_clear(&scene_);
    EXPECT_EQ(scene_.objects->first, nullptr);
    EXPECT_EQ(scene_.objects->count, 0);
    EXPECT_EQ(scene_.cursor, nullptr);
    // One record with view and screen vertices and view normals per object,
    // the shared mesh (faces, vertices, normals, counters) and four nodes.
    EXPECT_EQ(AllocSpy::held, -(3 * 4 + 4 + 4));
}

// Release frees the scene's key arrays, each node's key arrays and the z-buffer, resets the counts
// and nulls the pointers, while the node stays listed.
TEST_F(Scene, ReleaseFreesKeyArraysAndTheZbuffer) {
    r3d_scene_add_object(&scene_, r3d_object_new(0, 0, 0), -1);
    scene_.roll_keys = static_cast<r3d_key_scalar *>(r3d_alloc(sizeof(r3d_key_scalar) * 2));
    scene_.roll_key_count = 2;
    scene_.position_keys = static_cast<r3d_key_pos *>(r3d_alloc(sizeof(r3d_key_pos)));
    scene_.target_keys = static_cast<r3d_key_pos *>(r3d_alloc(sizeof(r3d_key_pos)));
    scene_.objects->first->rotation_keys = static_cast<r3d_key_rot *>(r3d_alloc(sizeof(r3d_key_rot)));
    scene_.objects->first->position_keys = static_cast<r3d_key_pos *>(r3d_alloc(sizeof(r3d_key_pos)));
    ASSERT_EQ(r3d_scene_zbuffer(&scene_, 1), 0);
    EXPECT_EQ(r3d_scene_release(&scene_), 0);
    EXPECT_EQ(scene_.roll_keys, nullptr);
    EXPECT_EQ(scene_.roll_key_count, 0);
    EXPECT_EQ(scene_.target_keys, nullptr);
    EXPECT_EQ(scene_.objects->first->rotation_keys, nullptr);
    EXPECT_EQ(scene_.zbuffer, nullptr);
}

// The x and y means are (0 + 4 + 2) / 3 = 2 and (0 + 2 + 10) / 3 = 4. They are taken off each
// vertex and added to the position, 100 + 2 = 102 and 200 + 4 = 204, so each vertex stays where it
// was in the world.
TEST_F(Scene, RecenterKeepsTheObjectInPlace) {
    r3d_object *o = make_object({0, 0, 5, 4, 2, 6, 2, 10, 7}, {});
    o->position = {100, 200, 300};
    r3d_object_recenter(o);
    // Means: x 2, y 4; z untouched.
    const float v[] = {-2, -4, 5, 2, -2, 6, 0, 6, 7};
    for (int i = 0; i < 9; i++) EXPECT_EQ(o->vertices[i], v[i]) << i;
    EXPECT_EQ(o->position.x, 102.0f);
    EXPECT_EQ(o->position.y, 204.0f);
    EXPECT_EQ(o->position.z, 300.0f);
    r3d_object_free(o);
    r3d_object *empty = r3d_object_new(0, 0, 0);
    // An object with no vertices leaves its position at 0.
    r3d_object_recenter(empty);
    EXPECT_EQ(empty->position.x, 0.0f);
    r3d_object_free(empty);
}

TEST_F(Scene, LightAndMirror) {
    r3d_set_light(1, -2, 3);
    EXPECT_EQ(r3d_state.light.y, -2.0f);
    // These numbers agree with ambient + range - 256: 24576 + 40960 - 256 = 65280 here, and 0 + 0
    // - 256 = -256 further down.
    r3d_set_light_levels(96, 160);
    EXPECT_EQ(r3d_state.ambient, 24576.0f);
    EXPECT_EQ(r3d_state.range, 40960.0f);
    EXPECT_EQ(r3d_state.maximum, 65280.0f);
    // A negative argument leaves both levels unchanged.
    r3d_set_light_levels(-1, 10);
    r3d_set_light_levels(10, -1);
    EXPECT_EQ(r3d_state.ambient, 24576.0f);
    EXPECT_EQ(r3d_state.range, 40960.0f);
    r3d_set_light_levels(0, 0);
    EXPECT_EQ(r3d_state.maximum, -256.0f);
    // Any nonzero mirror value is stored as 1.
    r3d_set_mirror(5);
    EXPECT_EQ(r3d_state.mirror, 1);
    r3d_set_mirror(0);
    EXPECT_EQ(r3d_state.mirror, 0);
}

}  // namespace

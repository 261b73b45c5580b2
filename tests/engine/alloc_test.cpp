// Every allocation of an operation made to fail in turn: the operation
// reports the failure, leaves what it was given as it was, and keeps nothing
// it allocated (every block it got was released again).
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/engine_fixture.h"

namespace {

using engine_test::AllocSpy;
using engine_test::make_object;

class AllocFailure : public engine_test::SceneTest {
protected:
    // Runs attempt with allocation k failing, k = 0, 1, ..., until a run
    // succeeds; check runs after each failed attempt. Returns the number of
    // allocations of the successful run.
    int32_t fail_each(const std::function<bool()> &attempt, const std::function<void(int32_t)> &check) {
        for (int32_t k = 0; k < 64; k++) {
            AllocSpy::install(k);
            bool ok = attempt();
            AllocSpy::remove();
            if (ok) return AllocSpy::calls;
            EXPECT_EQ(AllocSpy::calls, k + 1) << "allocation " << k << " failed but more were tried";
            EXPECT_EQ(AllocSpy::held, 0) << "allocation " << k << " failed and blocks were kept";
            check(k);
        }
        ADD_FAILURE() << "never succeeded";
        return -1;
    }
};

TEST_F(AllocFailure, NewObject) {
    r3d_object *o = nullptr;
    int32_t n = fail_each([&] { return (o = r3d_object_new(4, 2, 1)) != nullptr; }, [&](int32_t) { EXPECT_EQ(o, nullptr); });
    // Record, counters, mapping coordinates, view and screen vertices, faces, vertices.
    EXPECT_EQ(n, 7);
    r3d_object_free(o);
}

TEST_F(AllocFailure, Normals) {
    r3d_object *o = make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
    int32_t n = fail_each([&] { return r3d_object_normals(o) == 0; },
                          [&](int32_t) {
                              EXPECT_EQ(o->normals, nullptr);
                              EXPECT_EQ(o->view_normals, nullptr);
                          });
    EXPECT_EQ(n, 4);  // normals, view normals, the two temporaries
    EXPECT_EQ(o->normals[2], 30976.0f);
    // Failing again on an object that has normals keeps them only when shared.
    o->refs->normal_shares = 1;
    AllocSpy::install(0);
    EXPECT_EQ(r3d_object_normals(o), 1);
    AllocSpy::remove();
    EXPECT_NE(o->normals, nullptr);
    o->refs->normal_shares = 0;
    r3d_object_free(o);
}

TEST_F(AllocFailure, Clone) {
    r3d_object *o = make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
    r3d_object_finish(o);
    ASSERT_EQ(r3d_scene_add_object(&scene_, o, -1), 0);
    r3d_object *clone = nullptr;
    int32_t n = fail_each([&] { return (clone = r3d_object_clone(&scene_, o)) != nullptr; },
                          [&](int32_t) {
                              EXPECT_EQ(clone, nullptr);
                              EXPECT_EQ(o->refs->clones, 0);
                              EXPECT_EQ(o->refs->normal_shares, 0);
                              EXPECT_EQ(o->refs->lists, 1);
                              EXPECT_EQ(scene_.objects->count, 1);
                          });
    EXPECT_EQ(n, 5);  // record, view and screen vertices, view normals, list node
    EXPECT_EQ(o->refs->clones, 1);
    EXPECT_EQ(scene_.objects->count, 2);
}

TEST_F(AllocFailure, SceneInitAndAddObject) {
    int32_t views = r3d_state.views;
    r3d_scene s;
    EXPECT_EQ(fail_each([&] { return r3d_scene_init(&s) == 0; }, [&](int32_t) { EXPECT_EQ(r3d_state.views, views); }), 1);
    r3d_scene_free(&s);
    r3d_object *o = r3d_object_new(0, 0, 0);
    EXPECT_EQ(fail_each([&] { return r3d_scene_add_object(&scene_, o, -1) == 0; },
                        [&](int32_t) {
                            EXPECT_EQ(scene_.objects->count, 0);
                            EXPECT_EQ(o->refs->lists, 0);
                        }),
              1);
}

TEST_F(AllocFailure, ZbufferKeepsTheOldOne) {
    ASSERT_EQ(r3d_scene_zbuffer(&scene_, 1), 0);
    float *old = scene_.zbuffer;
    old[5] = 3.0f;
    EXPECT_EQ(fail_each([&] { return r3d_scene_zbuffer(&scene_, 1) == 0; },
                        [&](int32_t) {
                            EXPECT_EQ(scene_.zbuffer, old);
                            EXPECT_EQ(old[5], 3.0f);
                        }),
              1);
    float *now = scene_.zbuffer;
    EXPECT_EQ(fail_each([&] { return r3d_scene_set_size(&scene_, 64, 48, 32) == 0; },
                        [&](int32_t) {
                            EXPECT_EQ(scene_.width, 320);
                            EXPECT_EQ(scene_.zbuffer, now);
                        }),
              1);
    EXPECT_EQ(scene_.width, 64);
    r3d_scene_zbuffer(&scene_, 0);
}

TEST_F(AllocFailure, Textures) {
    r3d_texture t = nullptr;
    EXPECT_EQ(fail_each([&] { return (t = r3d_texture_alloc(32)) != nullptr; }, [&](int32_t) { EXPECT_EQ(t, nullptr); }), 1);
    EXPECT_EQ(fail_each([&] { return r3d_texture_ref(t) == 1; }, [&](int32_t) { EXPECT_EQ(r3d_state.textures, nullptr); }),
              1);
    r3d_object *o = r3d_object_new(0, 0, 0);
    o->texture = t;
    EXPECT_EQ(fail_each([&] { return r3d_object_make_bump(o) != nullptr; }, [&](int32_t) { EXPECT_EQ(o->bump_texture, nullptr); }),
              1);
    r3d_object_drop_bump(o);
    o->texture = nullptr;
    r3d_object_free(o);
    EXPECT_EQ(r3d_texture_unref(t), 0);
    r3d_texture_free(t);
}

}  // namespace

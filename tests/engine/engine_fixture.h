// Shared by the engine tests: the engine state saved and restored around each
// test, objects built from plain vertex and face lists, and an allocation
// hook that fails one chosen allocation and records what was asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/r3d.h"

namespace engine_test {

// Counts the allocations of the engine; the one numbered fail_at (from 0)
// fails. Every request's size is kept, and the blocks still held are
// counted: allocations granted minus releases.
struct AllocSpy {
    static inline int32_t calls = 0;
    static inline int32_t fail_at = -1;
    static inline int64_t held = 0;
    static inline std::vector<size_t> sizes;
    static bool hook(size_t bytes) {
        sizes.push_back(bytes);
        bool granted = calls++ != fail_at;
        held += granted;
        return granted;
    }
    static void released(void *) { held--; }
    static void install(int32_t fail = -1) {
        calls = 0;
        fail_at = fail;
        held = 0;
        sizes.clear();
        sizes.reserve(1024);  // recording allocates nothing while the hook runs
        r3d_alloc_hook = hook;
        r3d_release_hook = released;
    }
    static void remove() {
        r3d_alloc_hook = nullptr;
        r3d_release_hook = nullptr;
    }
};

class EngineTest : public ::testing::Test {
protected:
    r3d_engine saved_{};
    void SetUp() override { std::memcpy(&saved_, &r3d_state, sizeof saved_); }
    void TearDown() override {
        AllocSpy::remove();
        std::memcpy(&r3d_state, &saved_, sizeof saved_);
    }
};

// With one initialised scene, released and freed afterwards.
class SceneTest : public EngineTest {
protected:
    r3d_scene scene_{};
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(r3d_scene_init(&scene_), 0);
    }
    void TearDown() override {
        AllocSpy::remove();
        r3d_scene_release(&scene_);
        r3d_scene_free(&scene_);
        EngineTest::TearDown();
    }
};

// An object with the given vertices (x, y, z each) and faces (a, b, c, d each).
inline r3d_object *make_object(std::initializer_list<float> vertices, std::initializer_list<int32_t> faces,
                               bool mapping = false) {
    r3d_object *o = r3d_object_new(int32_t(vertices.size() / 3), int32_t(faces.size() / 4), mapping);
    if (!o) return nullptr;
    std::copy(vertices.begin(), vertices.end(), o->vertices);
    std::copy(faces.begin(), faces.end(), o->faces);
    return o;
}

}  // namespace engine_test

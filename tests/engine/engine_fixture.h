// Shared by the engine tests: the engine state saved and restored around each
// test, objects built from plain vertex and face lists, and an allocation
// hook that fails one chosen allocation and records what was asked for.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/r3d.h"

namespace engine_test {

// Counts the allocations of the engine; the one numbered fail_at (from 0)
// fails. Every request's size is kept.
struct AllocSpy {
    static inline int32_t calls = 0;
    static inline int32_t fail_at = -1;
    static inline std::vector<size_t> sizes;
    static bool hook(size_t bytes) {
        sizes.push_back(bytes);
        return calls++ != fail_at;
    }
    static void install(int32_t fail = -1) {
        calls = 0;
        fail_at = fail;
        sizes.clear();
        r3d_alloc_hook = hook;
    }
    static void remove() { r3d_alloc_hook = nullptr; }
};

// Bytes the C allocator holds for the program: equal before and after a
// failed operation when nothing leaked. (Under the sanitizers this reads 0,
// and the leak checker watches instead.)
inline size_t heap_in_use() { return mallinfo2().uordblks; }

class EngineTest : public ::testing::Test {
protected:
    r3d_engine saved_{};
    void SetUp() override { std::memcpy(&saved_, &r3d_state, sizeof saved_); }
    void TearDown() override {
        AllocSpy::remove();
        std::memcpy(&r3d_state, &saved_, sizeof saved_);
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

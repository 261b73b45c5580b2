// Vertex normals: face normals of length 30976 averaged over at most 15 faces
// a vertex, checked against sums by hand.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/engine_fixture.h"

namespace {

using engine_test::make_object;

class Normals : public engine_test::EngineTest {};

void expect_normal(const r3d_object *o, int32_t vertex, float x, float y, float z) {
    EXPECT_EQ(o->normals[vertex * 3], x) << "vertex " << vertex;
    EXPECT_EQ(o->normals[vertex * 3 + 1], y) << "vertex " << vertex;
    EXPECT_EQ(o->normals[vertex * 3 + 2], z) << "vertex " << vertex;
}

TEST_F(Normals, MeanOfFaceNormals) {
    // Face 0 (0, 1, 2) lies in z = 0 with its normal along +z; face 1
    // (0, 2, 3, quad corner 4) lies in x = 0 with its normal along +x.
    r3d_object *o = make_object({0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 5, 0, 9, 9, 7, 7, 7},
                                {0, 1, 2, -1, 0, 2, 3, 4});
    ASSERT_EQ(r3d_object_normals(o), 0);
    EXPECT_EQ(o->refs->normal_shares, 0);
    expect_normal(o, 0, 15488, 0, 15488);  // both faces, halved
    expect_normal(o, 1, 0, 0, 30976);
    expect_normal(o, 2, 15488, 0, 15488);
    expect_normal(o, 3, 30976, 0, 0);
    expect_normal(o, 4, 30976, 0, 0);  // the fourth corner counts too
    expect_normal(o, 5, 0, 0, 0);      // in no face
    r3d_object_free(o);
}

TEST_F(Normals, OnlyTheFirstFifteenFacesOfAVertexCount) {
    // Vertex 0 is in 20 faces: 15 with normal +z, then 5 with normal -z.
    std::vector<int32_t> faces;
    for (int i = 0; i < 15; i++) faces.insert(faces.end(), {0, 1, 2, -1});
    for (int i = 0; i < 5; i++) faces.insert(faces.end(), {0, 2, 1, -1});
    r3d_object *o = r3d_object_new(3, 20, 0);
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::copy(v, v + 9, o->vertices);
    std::copy(faces.begin(), faces.end(), o->faces);
    ASSERT_EQ(r3d_object_normals(o), 0);
    expect_normal(o, 0, 0, 0, 30976);
    r3d_object_free(o);
}

TEST_F(Normals, FinishComputesThemWithReversedWindings) {
    r3d_object *o = make_object({0, 0, 0, 3, 0, 0, 0, 3, 0}, {0, 1, 2, -1});
    r3d_object_finish(o);  // the face becomes (2, 1, 0): normal along -z
    expect_normal(o, 1, 0, 0, -30976);
    r3d_object_free(o);
}

TEST_F(Normals, RecomputedIntoTheSharedArray) {
    r3d_object *o = make_object({0, 0, 0, 3, 0, 0, 0, 3, 0}, {0, 1, 2, -1});
    ASSERT_EQ(r3d_object_normals(o), 0);
    float *normals = o->normals;
    o->refs->normal_shares = 2;  // as if two clones shared it
    o->vertices[3] = -3;        // now the face normal is -z
    ASSERT_EQ(r3d_object_normals(o), 0);
    EXPECT_EQ(o->normals, normals);
    EXPECT_EQ(o->refs->normal_shares, 2);
    expect_normal(o, 2, 0, 0, -30976);
    o->refs->normal_shares = 0;
    r3d_object_free(o);
}

}  // namespace

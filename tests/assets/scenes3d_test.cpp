// The 3D scenes' content: the materials text line by line, the stucco
// picture's IFF bytes and its seamless tiling, ByteRun1 packing, and both
// scenes as our reader and Debian's assimp see them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/forge.h"
#include "engine/r3d.h"
#include "loaders/ld3ds.h"

namespace {

TEST(ForgeMaterials, NineLinesThenAnEmptyOne) {
    EXPECT_EQ(forge_materials_text(),
              "M: SININEN\t\tC: 25 34 214\n"
              "M: PUNAINEN\t\tC: 229 27 27\n"
              "M: VALKOINEN\t\tC: 229 229 229\n"
              "M: HIEKKA\t\tC: 235 159 114\tE: STUCCO.JPG\n"
              "M: TUMMAHIEKKA\t\tC: 229 133 76\n"
              "M: PINKKI\t\tC: 224 94 115\n"
              "M: Material #11\t\tC: 255 255 1\n"
              "M: Material #12\t\tC: 255 1 255\n"
              "M: Material #13\t\tC: 1 255 255\n"
              "\n");
}

TEST(ForgeByteRun1, PacksRunsAndLiterals) {
    const struct {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{7}, {0x00, 7}},
        {{1, 2}, {0x01, 1, 2}},
        {{5, 5}, {0x01, 5, 5}},  // a pair stays literal
        {{5, 5, 5}, {0xFE, 5}},
        {{1, 2, 9, 9, 9, 9, 3}, {0x01, 1, 2, 0xFD, 9, 0x00, 3}},
        {std::vector<uint8_t>(128, 4), {0x81, 4}},
        {std::vector<uint8_t>(129, 4), {0x81, 4, 0x00, 4}},
        {std::vector<uint8_t>(130, 4), {0x81, 4, 0x01, 4, 4}},
    };
    for (const auto &c : cases) EXPECT_EQ(forge_byterun1(c.in.data(), c.in.size()), c.out) << c.in.size();
    // 130 different bytes: a literal packet of 128, then one of 2.
    std::vector<uint8_t> ramp(130);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = uint8_t(i);
    const std::vector<uint8_t> packed = forge_byterun1(ramp.data(), ramp.size());
    ASSERT_EQ(packed.size(), 132u);
    EXPECT_EQ(packed[0], 0x7F);
    EXPECT_EQ(packed[129], 0x01);
    EXPECT_EQ(packed[131], 129);
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }

// The FORM walked chunk by chunk (not searched), and the BODY unpacked by a
// plain ByteRun1 decoder, row by row: every row ends exactly at 166 bytes.
TEST(ForgeStucco, IsAnIffPbmOf166By182With256Colours) {
    const forge_stucco s = forge_make_stucco();
    const std::vector<uint8_t> iff = forge_pbm_write(s);
    ASSERT_GE(iff.size(), 12u);
    EXPECT_EQ(std::string(iff.begin(), iff.begin() + 4), "FORM");
    EXPECT_EQ(be32(&iff[4]), iff.size() - 8);
    EXPECT_EQ(std::string(iff.begin() + 8, iff.begin() + 12), "PBM ");
    std::map<std::string, std::pair<size_t, uint32_t>> chunks;  // id -> data offset, length
    std::vector<std::string> order;
    for (size_t at = 12; at + 8 <= iff.size();) {
        const std::string id(iff.begin() + long(at), iff.begin() + long(at) + 4);
        const uint32_t length = be32(&iff[at + 4]);
        chunks[id] = {at + 8, length};
        order.push_back(id);
        at += 8 + length + (length & 1);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"BMHD", "CMAP", "BODY"}));
    const uint8_t *bmhd = &iff[chunks["BMHD"].first];
    EXPECT_EQ(chunks["BMHD"].second, 20u);
    EXPECT_EQ(be16(bmhd), 166u);
    EXPECT_EQ(be16(bmhd + 2), 182u);
    EXPECT_EQ(bmhd[8], 8);   // planes
    EXPECT_EQ(bmhd[10], 1);  // ByteRun1
    EXPECT_EQ(chunks["CMAP"].second, 768u);
    EXPECT_TRUE(std::equal(s.palette.begin(), s.palette.end(), iff.begin() + long(chunks["CMAP"].first)));
    const uint8_t *body = &iff[chunks["BODY"].first];
    size_t i = 0;
    std::vector<uint8_t> pixels;
    for (int32_t row = 0; row < 182; row++) {
        const size_t start = pixels.size();
        while (pixels.size() - start < 166) {
            ASSERT_LT(i, chunks["BODY"].second);
            const int8_t c = int8_t(body[i++]);
            if (c >= 0) {
                pixels.insert(pixels.end(), body + i, body + i + c + 1);
                i += size_t(c) + 1;
            } else if (c != -128) {
                pixels.insert(pixels.end(), size_t(1 - c), body[i++]);
            }
        }
        ASSERT_EQ(pixels.size() - start, 166u) << "row " << row;
    }
    EXPECT_EQ(i, chunks["BODY"].second);
    EXPECT_EQ(pixels, s.indices);
    // Grain leaves few runs, so packing cannot gain much; at worst a row of
    // 166 literals takes two packet headers.
    EXPECT_LE(chunks["BODY"].second, 182u * (166u + 2u));
}

// The picture repeats across the landscape: the step from the last column
// to the first (and the last row to the first) must look like any step
// between neighbours inside it, in mean and in its largest local average.
TEST(ForgeStucco, TilesWithoutASeam) {
    const forge_image img = forge_make_stucco().preview;
    auto luma = [&](int32_t x, int32_t y) {
        const uint32_t p = img.at((x + img.w) % img.w, (y + img.h) % img.h);
        return 0.3 * (p >> 16 & 255) + 0.59 * (p >> 8 & 255) + 0.11 * (p & 255);
    };
    auto column_step = [&](int32_t x) {  // mean |difference| between columns x - 1 and x
        double sum = 0;
        for (int32_t y = 0; y < img.h; y++) sum += std::fabs(luma(x, y) - luma(x - 1, y));
        return sum / img.h;
    };
    auto row_step = [&](int32_t y) {
        double sum = 0;
        for (int32_t x = 0; x < img.w; x++) sum += std::fabs(luma(x, y) - luma(x, y - 1));
        return sum / img.w;
    };
    double col_max = 0, col_mean = 0, row_max = 0, row_mean = 0;
    for (int32_t x = 1; x < img.w; x++) {
        col_max = std::max(col_max, column_step(x));
        col_mean += column_step(x) / (img.w - 1);
    }
    for (int32_t y = 1; y < img.h; y++) {
        row_max = std::max(row_max, row_step(y));
        row_mean += row_step(y) / (img.h - 1);
    }
    EXPECT_LE(column_step(0), col_max);
    EXPECT_LE(row_step(0), row_max);
    EXPECT_LT(std::fabs(column_step(0) - col_mean), 0.5 * col_mean);
    EXPECT_LT(std::fabs(row_step(0) - row_mean), 0.5 * row_mean);
    // Real texture: neighbours differ, and not all pixels are sand.
    EXPECT_GT(col_mean, 3.0);
}

// Counts by object name: vertices, faces.
using counts = std::map<std::string, std::pair<int32_t, int32_t>>;

counts our_counts(const std::vector<uint8_t> &data, int32_t *dummies, int32_t *children) {
    r3d_scene s;
    counts out;
    if (r3d_scene_init(&s) != 0) return out;
    if (r3d_load_objects_mem(data.data(), uint32_t(data.size()), &s) == 0)
        for (r3d_node *n = s.objects->first; n; n = n->next) {
            if (n->object->vertex_count == 0)
                ++*dummies;
            else
                out[n->object->name] = {n->object->vertex_count, n->object->face_count};
            *children += n->parent != nullptr;
        }
    r3d_scene_free(&s);
    return out;
}

TEST(ForgeScenes, ShapesAndHierarchy) {
    const struct {
        std::vector<uint8_t> data;
        int32_t min_faces, dummies, children;
    } cases[] = {
        {forge_make_scene_a(), 2000, 1, 9},  // a dummy under the cube; tori and balls under the dummy
        {forge_make_scene_b(), 4000, 0, 0},
    };
    for (const auto &c : cases) {
        int32_t dummies = 0, children = 0, faces = 0;
        const counts ours = our_counts(c.data, &dummies, &children);
        ASSERT_FALSE(ours.empty());
        for (const auto &[name, vf] : ours) faces += vf.second;
        EXPECT_GE(faces, c.min_faces);
        EXPECT_EQ(dummies, c.dummies);
        EXPECT_EQ(children, c.children);
    }
    // Every scene builds the same bytes every time.
    EXPECT_EQ(forge_make_scene_a(), forge_make_scene_a());
    EXPECT_EQ(forge_make_scene_b(), forge_make_scene_b());
}

#ifdef VELMORA7_ASSIMP
// Debian's assimp reads both scene files to the same meshes, vertex and face
// counts. Its 3DS importer gives every face corner its own vertex; joining
// identical vertices (-jiv) brings back one per place, which is ours as long
// as no two vertices of a mesh share a place. Read from its XML dump: the
// node tree names each node's mesh indices, the mesh list their sizes.
counts assimp_counts(const std::vector<uint8_t> &data) {
    const std::string base = testing::TempDir() + "velmora7_scene_" + std::to_string(getpid());
    {
        std::ofstream f(base + ".3ds", std::ios::binary);
        f.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    }
    const std::string cmd =
        std::string(VELMORA7_ASSIMP) + " dump " + base + ".3ds " + base + ".xml -jiv > /dev/null 2>&1";
    counts out;
    if (std::system(cmd.c_str()) != 0) return out;
    std::ifstream in(base + ".xml");
    std::string line, node;
    std::vector<std::string> mesh_owner;  // mesh index -> node name
    std::vector<int32_t> vertices, faces;
    bool refs = false;
    while (std::getline(in, line)) {
        size_t at;
        int32_t n;
        if ((at = line.find("<Node name=\"")) != std::string::npos) {
            node = line.substr(at + 12, line.find('"', at + 12) - at - 12);
        } else if (line.find("<MeshRefs") != std::string::npos) {
            refs = true;
        } else if (refs) {
            std::istringstream ids(line);
            int32_t k;
            while (ids >> k) {
                if (size_t(k) >= mesh_owner.size()) mesh_owner.resize(size_t(k) + 1);
                mesh_owner[size_t(k)] = node;
            }
            refs = false;
        } else if ((at = line.find("<FaceList num=\"")) != std::string::npos &&
                   std::sscanf(line.c_str() + at, "<FaceList num=\"%d\"", &n) == 1) {
            faces.push_back(n);
        } else if ((at = line.find("<Positions num=\"")) != std::string::npos &&
                   std::sscanf(line.c_str() + at, "<Positions num=\"%d\"", &n) == 1) {
            vertices.push_back(n);
        }
    }
    std::remove((base + ".3ds").c_str());
    std::remove((base + ".xml").c_str());
    for (size_t k = 0; k < mesh_owner.size() && k < vertices.size() && k < faces.size(); k++)
        out[mesh_owner[k]] = {vertices[k], faces[k]};
    return out;
}

TEST(ForgeScenes, AssimpReadsTheSameMeshes) {
    for (const std::vector<uint8_t> &data : {forge_make_scene_a(), forge_make_scene_b()}) {
        int32_t dummies = 0, children = 0;
        const counts ours = our_counts(data, &dummies, &children);
        EXPECT_GE(ours.size(), 6u);
        EXPECT_EQ(assimp_counts(data), ours);
    }
}
#endif

}  // namespace

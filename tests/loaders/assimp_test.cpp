// The scene writer's files in another 3DS reader: Debian's assimp must find
// the same meshes, with the same vertex and face counts, as our reader.
// Registered only where the assimp command is installed (./dev installs it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "loaders/ld3ds.h"
#include "tests/support/run_program.h"
#include "tests/support/scene_fixtures.h"

namespace {

// Mesh name (from the node that holds it) -> vertices, faces, as `assimp
// info` prints them: a table "K (..): [V / B / F | ...]" and a node tree
// with lines "NAME (mesh K)".
std::map<std::string, std::pair<int32_t, int32_t>> assimp_meshes(const std::string &info) {
    std::map<int32_t, std::pair<int32_t, int32_t>> table;
    std::vector<std::pair<std::string, int32_t>> nodes;
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line)) {
        int32_t k, v, bones, f;
        const size_t open = line.find("): [");
        const size_t mesh = line.find(" (mesh ");
        if (open != std::string::npos &&
            std::sscanf(line.c_str(), " %d", &k) == 1 &&
            std::sscanf(line.c_str() + open, "): [%d / %d / %d", &v, &bones, &f) == 3) {
            table[k] = {v, f};
        } else if (mesh != std::string::npos && std::sscanf(line.c_str() + mesh, " (mesh %d)", &k) == 1) {
            // The name runs back to the tree drawing before it.
            size_t start = mesh;
            while (start > 0 && line[start - 1] != ' ' && uint8_t(line[start - 1]) < 0x80) start--;
            nodes.emplace_back(line.substr(start, mesh - start), k);
        }
    }
    std::map<std::string, std::pair<int32_t, int32_t>> named;
    for (const auto &[name, k] : nodes)
        if (table.count(k)) named[name] = table[k];
    return named;
}

TEST(Assimp, SameMeshesAsOurReader) {
    const std::vector<uint8_t> data = forge_3ds_write(scene_fixtures::flat_scene());
    const std::string path = testing::TempDir() + "assimp_test_" + std::to_string(getpid()) + ".3ds";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    const std::string info = test_support::output_of(std::string(VELMORA7_ASSIMP) + " info " + path + " 2>&1");
    std::remove(path.c_str());
    const auto theirs = assimp_meshes(info);

    r3d_scene s;
    ASSERT_EQ(r3d_scene_init(&s), 0);
    ASSERT_EQ(r3d_load_objects_mem(data.data(), uint32_t(data.size()), &s), 0);
    std::map<std::string, std::pair<int32_t, int32_t>> ours;
    for (r3d_node *n = s.objects->first; n; n = n->next)
        ours[n->object->name] = {n->object->vertex_count, n->object->face_count};
    r3d_scene_free(&s);

    EXPECT_EQ(ours.size(), 3u);
    EXPECT_EQ(theirs, ours) << info;
}

}  // namespace

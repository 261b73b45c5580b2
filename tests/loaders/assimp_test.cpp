// The scene writer's files in another 3DS reader: Debian's assimp must find
// the same meshes, with the same vertex and face counts, as our reader.
// Registered only where the assimp command is installed (./dev installs it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "loaders/ld3ds.h"
#include "tests/support/scene_fixtures.h"

namespace {

std::string run(const std::string &command) {
    std::string out;
    if (std::FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Mesh name (from the node that holds it) -> vertices, faces, as `assimp
// info` prints them: a table "K (..): [V / B / F | ...]" and a node tree
// with lines "NAME (mesh K)".
std::map<std::string, std::pair<int32_t, int32_t>> assimp_meshes(const std::string &info) {
    std::map<int32_t, std::pair<int32_t, int32_t>> table;
    std::map<std::string, std::pair<int32_t, int32_t>> named;
    const std::regex row(R"(^\s+(\d+) \(.*\): \[(\d+) / \d+ / (\d+) \|)");
    const std::regex node(R"(([A-Za-z0-9_$]+) \(mesh (\d+)\))");
    std::istringstream in(info);
    std::string line;
    std::vector<std::pair<std::string, int32_t>> nodes;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, row))
            table[std::stoi(m[1])] = {std::stoi(m[2]), std::stoi(m[3])};
        else if (std::regex_search(line, m, node))
            nodes.emplace_back(m[1], std::stoi(m[2]));
    }
    for (const auto &[name, mesh] : nodes)
        if (table.count(mesh)) named[name] = table[mesh];
    return named;
}

TEST(Assimp, SameMeshesAsOurReader) {
    const std::vector<uint8_t> data = forge_3ds_write(scene_fixtures::flat_scene());
    const std::string path = testing::TempDir() + "assimp_test_" + std::to_string(getpid()) + ".3ds";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    const std::string info = run(std::string(VELMORA7_ASSIMP) + " info " + path + " 2>&1");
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

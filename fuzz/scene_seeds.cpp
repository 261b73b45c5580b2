// scene_seeds.cpp -- velmora7-scene-seeds DIR: writes the starting corpora of
// the scene readers' fuzzers, the tests' own fixtures: DIR/3ds (scenes with
// every feature of the reader, one without a keyframer), DIR/mesh (raw meshes
// with and without mapping) and DIR/objfile (object files).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scene_fixtures.h"

namespace {

// Returns true only when the file opens, every byte is written and fclose succeeds; the close runs
// even after a short write, so the handle is released either way.
bool write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 when any seed failed to write, and 0 otherwise.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: velmora7-scene-seeds DIR\n", stderr);
        return 2;
    }
    namespace sf = scene_fixtures;
    const std::string dir = argv[1];
    // Directory creation reports through e instead of throwing, so a directory that cannot be made
    // shows up later as failed writes.
    std::error_code e;
    for (const char *sub : {"3ds", "mesh", "objfile"}) std::filesystem::create_directories(dir + "/" + sub, e);
    // The flat scene with its keyframer turned off, written as the third 3DS seed.
    forge_3ds_scene bare = sf::flat_scene();
    bare.keyframer = false;
    const std::vector<std::vector<uint8_t>> scenes = {forge_3ds_write(sf::full_scene()),
                                                      forge_3ds_write(sf::flat_scene()), forge_3ds_write(bare)};
    const std::vector<std::vector<uint8_t>> meshes = {forge_raw_mesh_write(sf::raw_square(false)),
                                                      forge_raw_mesh_write(sf::raw_square(true))};
    const std::vector<forge_object_entry> entries = sf::object_entries();
    // Three object files: every entry, the second entry alone, and none; entries[1] needs
    // object_entries to return at least two entries.
    const std::vector<std::vector<uint8_t>> objects = {forge_object_file_write(entries),
                                                       forge_object_file_write({entries[1]}),
                                                       forge_object_file_write({})};
    bool ok = true;
    // The write comes before "&& ok", so every seed is still attempted after an earlier one fails.
    for (size_t i = 0; i < scenes.size(); i++) ok = write(dir + "/3ds/seed-" + std::to_string(i) + ".3ds", scenes[i]) && ok;
    for (size_t i = 0; i < meshes.size(); i++) ok = write(dir + "/mesh/seed-" + std::to_string(i), meshes[i]) && ok;
    for (size_t i = 0; i < objects.size(); i++) ok = write(dir + "/objfile/seed-" + std::to_string(i), objects[i]) && ok;
    if (!ok) std::fputs("velmora7-scene-seeds: cannot write the seeds\n", stderr);
    return ok ? 0 : 1;
}

// picture_seeds.cpp -- velmora7-picture-seeds DIR: writes the starting
// corpora of the picture and materials fuzzers, the tests' own pictures and
// files: DIR/iff (ILBM and PBM, stored and compressed, widths that need row
// padding, mask planes, display modes, extra chunks) and DIR/materials
// (materials texts, a 3DS scene and a material library with material
// entries).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/iff_pictures.h"
#include "tests/support/material_fixtures.h"

namespace {

bool write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> text(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: velmora7-picture-seeds DIR\n", stderr);
        return 2;
    }
    namespace ip = iff_pictures;
    namespace mf = material_fixtures;
    const std::string dir = argv[1];
    std::error_code e;
    for (const char *sub : {"iff", "materials"}) std::filesystem::create_directories(dir + "/" + sub, e);
    // Besides the plain pictures: mask planes, a short palette, display
    // modes in a CAMG (HAM among them), chunks before the header and after
    // the BODY, so that the fuzzer starts from every path of the chunk walk.
    ip::picture masked = ip::pattern(19, 4, 3, false, 1), masked_stored = ip::pattern(16, 3, 2, false, 0);
    masked.masking = masked_stored.masking = 1;
    ip::picture short_palette = ip::pattern(10, 4, 4, false, 1);
    short_palette.palette.resize(9);
    ip::picture hires = ip::pattern(12, 4, 4, false, 1), ham = ip::pattern(12, 4, 6, false, 1);
    hires.camg = 0x8004;
    ham.camg = 0x800;
    std::vector<ip::named_chunk> annotated = ip::chunks(ip::pattern(9, 3, 8, true, 1));
    annotated.insert(annotated.begin(), {"ANNO", {'s', 'e', 'e', 'd'}});
    annotated.push_back({"AUTH", {'v', '7', '!'}});
    const std::vector<std::vector<uint8_t>> pictures = {
        ip::write(ip::pattern(16, 8, 4, false, 1)), ip::write(ip::pattern(17, 5, 8, false, 0)),
        ip::write(ip::pattern(40, 6, 5, false, 1)), ip::write(ip::pattern(7, 3, 1, false, 1)),
        ip::write(ip::pattern(12, 9, 8, true, 1)),  ip::write(ip::pattern(5, 4, 8, true, 0)),
        ip::write(masked),                          ip::write(masked_stored),
        ip::write(short_palette),                   ip::write(hires),
        ip::write(ham),                             ip::form("PBM ", annotated),
    };
    const std::vector<mf::material> ms = {
        {"HIEKKA", {235, 159, 114}, {}, "", "", "STUCCO.JPG"},
        {"ThirteenChars", {229, 27, 27}, {1, 1, 1}, "WOOD.IFF", "BUMPS.IFF", "SKY.IFF"},
        {"SeventeenCharsAbc", {}, {255, 255, 1}, "A.IFF", "", ""},
    };
    const std::vector<std::vector<uint8_t>> materials = {
        text("M: HIEKKA\t\tC: 235 159 114\tE: STUCCO.JPG\nM: Red\t\tC: 229 27 27\n"
             "M: Material #11\t\tC: 1 255 255\n\n"),
        text("M: SixteenCharsLong\tC: 1000 256 7\tT: STUCCO.JPG\tB: STUCCO.JPG\nM: \tC: 1 2 3"),
        mf::scene_file(ms, false),
        mf::scene_file(ms, true),
    };
    bool ok = true;
    for (size_t i = 0; i < pictures.size(); i++) ok = write(dir + "/iff/seed-" + std::to_string(i), pictures[i]) && ok;
    for (size_t i = 0; i < materials.size(); i++)
        ok = write(dir + "/materials/seed-" + std::to_string(i), materials[i]) && ok;
    if (!ok) std::fputs("velmora7-picture-seeds: cannot write the seeds\n", stderr);
    return ok ? 0 : 1;
}

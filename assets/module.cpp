// module.cpp -- the production's music as a MOD file: the synthesised
// instruments (music_instruments.cpp) and the score (music_score.cpp) in one
// 10-channel module, "10CH", 24 orders.
#include <cstdio>
#include <string>
#include <vector>

#include "assets/forge.h"
#include "assets/modfile.h"
#include "assets/music.h"

std::vector<uint8_t> forge_make_module(void) {
    forge_mod_song song;
    song.title = "velmora 7";
    song.samples = forge_music_samples();
    std::string error;
    if (!forge_music_score(song, &error)) {
        std::fprintf(stderr, "velmora7-forge: the score: %s\n", error.c_str());
        return {};
    }
    std::vector<uint8_t> bytes = forge_mod_write(song, &error);
    if (bytes.empty()) std::fprintf(stderr, "velmora7-forge: the module: %s\n", error.c_str());
    return bytes;
}

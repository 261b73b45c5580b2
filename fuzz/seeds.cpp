// seeds.cpp -- velmora7-fuzz-seeds DIR: writes the fuzzer's starting corpus,
// small modules that use every command of the player, some cut short, and the
// production's own music.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/forge.h"
#include "assets/modfile.h"
#include "tools/outfile.h"

namespace {

forge_mod_sample seed_sample(int32_t n, bool looped) {
    forge_mod_sample s;
    s.name = "seed";
    for (int32_t i = 0; i < 64 + 32 * n; i++) s.data.push_back(int8_t((i * 37 + n * 11) % 200 - 100));
    s.volume = uint8_t(20 + 10 * n);
    s.finetune = uint8_t(n * 5 % 16);
    if (looped) {
        s.loop_start = 8;
        s.loop_length = 32;
    }
    return s;
}

// One pattern: every row strikes notes, channel 0 carries the command under
// test with a few parameters, channel 1 keeps a note running.
std::vector<uint8_t> command_module(uint8_t effect, uint8_t high_nibble, int32_t channels) {
    forge_mod_song song;
    song.channels = channels;
    song.samples = {seed_sample(1, false), seed_sample(2, true), seed_sample(3, true)};
    forge_mod_pattern p = forge_mod_blank_pattern(channels);
    const uint8_t params[] = {0x00, 0x01, 0x0F, 0x10, 0x37, 0xF0, 0xFF, 0x42};
    for (int32_t r = 0; r < 64; r++) {
        forge_mod_cell &c = forge_mod_at(p, channels, r, 0);
        if (r % 3 == 0) {
            c.sample = uint8_t(1 + r % 3);
            c.period = forge_mod_period(24 + r % 40);
        }
        c.effect = effect;
        uint8_t param = params[r % 8];
        c.param = effect == 0xE ? uint8_t(high_nibble << 4 | (param & 0x0F)) : param;
        forge_mod_cell &d = forge_mod_at(p, channels, r, 1);
        if (r % 8 == 0) {
            d.sample = 2;
            d.period = forge_mod_period(36 + r % 12);
            d.effect = 0x4;
            d.param = 0x46;
        }
    }
    song.patterns = {p, forge_mod_blank_pattern(channels)};
    song.orders = {0, 1, 0};
    return forge_mod_write(song, nullptr);
}

// Whole seeds or none: the first that cannot be written ends the run.
void write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::string why;
    if (bytes.empty()) why = "the module came out empty";
    if (why.empty() && tool_write_file(path, bytes.data(), bytes.size(), &why)) return;
    std::fprintf(stderr, "velmora7-fuzz-seeds: cannot write %s: %s\n", path.c_str(), why.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: velmora7-fuzz-seeds DIR\n", stderr);
        return 2;
    }
    tool_files_begin();
    const std::string dir = argv[1];
    int32_t n = 0;
    auto put = [&](const std::vector<uint8_t> &bytes) {
        write(dir + "/seed-" + std::to_string(n++) + ".mod", bytes);
    };
    for (uint8_t e = 0; e < 16; e++) {
        if (e == 0xE) {
            for (uint8_t x = 0; x < 16; x++) put(command_module(e, x, 4));
        } else {
            put(command_module(e, 0, e % 2 ? 4 : 10));
        }
    }
    std::vector<uint8_t> music = forge_make_module();
    put(music);
    std::vector<uint8_t> cut = command_module(0x3, 0, 4);
    cut.resize(cut.size() - 100);
    put(cut);
    cut.resize(1084 + 700);
    put(cut);
    return 0;
}

// music.h -- the production's music inside the generator: the instruments it
// synthesises, the score it writes into patterns, and a render of the finished
// module through the program's own player and mixer.
//
// Pitches in the score are MIDI numbers (60 = C4, 69 = A4). Each instrument
// carries the offset that turns them into the module's note index (0..83), so
// the score never mentions periods. Drums are built for one playing rate and
// sound at their natural pitch on C4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/modfile.h"

constexpr int32_t MUSIC_CHANNELS = 10;
constexpr int32_t MUSIC_ORDERS = 24;  // orders 0..23, one pattern each
constexpr int32_t MUSIC_END_ORDER = 23;
constexpr int32_t MUSIC_STOP_ROW = 57;  // F00: the song freezes here, at position 2357

// Sample numbers; the script watches MUSIC_SNARE (instrument_age[6]).
enum music_sample : uint8_t {
    MUSIC_KICK = 1,
    MUSIC_BASS,
    MUSIC_PAD,
    MUSIC_LEAD,
    MUSIC_PLUCK,
    MUSIC_SNARE,  // 6
    MUSIC_HAT,
    MUSIC_OPEN_HAT,
    MUSIC_CRASH,
    MUSIC_CLAP,
    MUSIC_TOM,
    MUSIC_BELL,
    MUSIC_CHIP,
    MUSIC_FLUTE,
    MUSIC_CHOIR,
    MUSIC_SUB,
    MUSIC_NOISE,
    MUSIC_IMPACT,
    MUSIC_SHAKER,
    MUSIC_SWELL,
    MUSIC_PICK_BASS,
    MUSIC_RIM,  // the last sample is a one-shot: the loader keeps its final byte for the mixer
    MUSIC_SAMPLE_COUNT = MUSIC_RIM
};

// Note index = MIDI pitch + transpose; volume is the sample's default.
struct music_instrument {
    uint8_t sample;
    int32_t transpose;
    uint8_t volume;
};
music_instrument music_instrument_of(music_sample s);

// The samples, sample 1 first.
std::vector<forge_mod_sample> forge_music_samples(void);

// Writes the patterns and the order list into song (24 orders, pattern n at
// order n). False, with the reason in *error, when the score cannot be written.
bool forge_music_score(forge_mod_song &song, std::string *error);

// The module rendered as the 16-bit mode plays it: 44100 Hz mono, one player
// tick every 1000 samples from sample 0, until the position passes 2356.
// Needs the sound library. position[k] and snare_age[k] are music_position and
// instrument_age[6] right after tick k.
struct forge_music_render {
    std::vector<int16_t> pcm;
    std::vector<uint32_t> position;
    std::vector<int32_t> snare_age;
};
forge_music_render forge_music_render_module(const std::vector<uint8_t> &module);

// A 44-byte RIFF header and the samples: 16-bit mono at 44100 Hz.
std::vector<uint8_t> forge_music_wav(const std::vector<int16_t> &pcm);

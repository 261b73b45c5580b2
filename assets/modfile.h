// modfile.h -- a writer of ProTracker-family MOD files: samples, patterns and
// an order list in, the exact file bytes out.
//
// The file it writes: a 20-byte title; 31 sample headers of 30 bytes (name,
// length in words, finetune, volume, loop start and loop length in words, all
// 16-bit values big-endian); song length, restart position, 128 order
// entries; the signature ("M.K." for 4 channels, "2CHN", "6CHN", "8CHN",
// "10CH" .. "32CH"); every pattern from 0 to the highest one the order list
// names, 64 rows of channels x 4 bytes; then the sample data, signed 8-bit,
// sample after sample. A cell holds the sample number (high nibble in byte 0,
// low nibble in byte 2), a 12-bit period, the effect and its parameter.
//
// For the player: its mixer plays a loop through its end index inclusive,
// reading the byte at loop start + loop length, so a loop should stop short
// of its sample's end by the piece of waveform it continues into. After the
// last sample that byte lies past the module, in the zero slack the program
// keeps behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t FORGE_MOD_ROWS = 64;
constexpr int32_t FORGE_MOD_SAMPLES = 31;
constexpr int32_t FORGE_MOD_ORDERS = 128;
constexpr int32_t FORGE_MOD_NOTES = 84;  // note index 0..83, C of octave 0 up to B of octave 6

struct forge_mod_sample {
    std::string name;         // up to 22 characters
    std::vector<int8_t> data;  // an odd length is padded with one zero
    uint8_t finetune = 0;     // 0..15 (8..15 stand for -8..-1)
    uint8_t volume = 64;      // 0..64
    uint32_t loop_start = 0;  // bytes, even
    uint32_t loop_length = 0;  // bytes, even; 0 (or 2) = no loop
};

struct forge_mod_cell {
    uint8_t sample = 0;   // 1..31, 0 = none
    uint16_t period = 0;  // Amiga period, 0 = no note (forge_mod_period gives the note's)
    uint8_t effect = 0;   // 0..15
    uint8_t param = 0;
};

// 64 rows of channels cells, row after row.
struct forge_mod_pattern {
    std::vector<forge_mod_cell> cells;
};

struct forge_mod_song {
    std::string title;  // up to 20 characters
    int32_t channels = 4;
    std::vector<forge_mod_sample> samples;    // sample 1 first; at most 31
    std::vector<forge_mod_pattern> patterns;  // exactly the ones the order list reaches
    std::vector<uint8_t> orders;              // the song, 1..128 entries
    uint8_t restart = 0;
};

// An empty pattern (no notes, no commands) for a song of that many channels.
forge_mod_pattern forge_mod_blank_pattern(int32_t channels);
// The cell of a pattern at row, channel.
forge_mod_cell &forge_mod_at(forge_mod_pattern &p, int32_t channels, int32_t row, int32_t channel);

// The period of note index 0..83 in the standard (finetune 0) table; 0 for any
// other index.
uint16_t forge_mod_period(int32_t note);

// The file bytes, or an empty vector when the song cannot be written (the
// reason goes to *error when error is not null).
std::vector<uint8_t> forge_mod_write(const forge_mod_song &song, std::string *error);

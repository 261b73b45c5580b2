// mix.h -- the software mixer: 32 sample slots, two banks of 32 voices, and the
// block renderers that turn the voices into 8- or 16-bit output.
//
// The player changes voices only through the operations below (installed in
// snd_ops); it writes the control bank. mix_render latches the control bank
// into the mixing bank at the start of every block and advances only the
// mixing bank, so every change lands on a block boundary.
//
// Sample data is signed 8-bit and is read in place (never copied): a slot
// points into the loaded module image. A loop whose end equals the sample's
// length reads the byte after the sample, and the interpolating routines read
// one byte past the current position; the image must provide those bytes.
#pragma once

#include <cstdint>

constexpr int32_t MIX_SLOTS = 32;
constexpr int32_t MIX_VOICES = 32;
// Amiga clock in Hz that turns a period into a playing rate (rate = clock / period).
constexpr uint32_t MIX_AMIGA_CLOCK = 3546836;
// Upper bound of master_volume; 63 is unity.
constexpr int32_t MIX_MASTER_MAX = 252;
// Static accumulators: one per mono sample, two per stereo frame. Longer blocks
// are latched once and then mixed in pieces of this size.
constexpr int32_t MIX_ACCUM_LEN = 2000;

struct mix_sample {
    const int8_t *data;   // first sample, in the module image
    uint32_t length;      // samples (bytes)
    uint32_t loop_start;  // sample index
    uint32_t loop_end;    // sample index, inclusive: the loop plays loop_start + 1 .. loop_end
    int32_t looped;       // nonzero: the sample loops
};

// Position and step are 32.32 unsigned fixed point (integer part, fraction part).
struct mix_voice {
    const int8_t *data;   // copied from the slot by set_sample
    int32_t sample;       // slot last attached, for reference only
    int32_t volume;       // 0..64 nominal; larger values amplify
    uint32_t pos_frac;    // playing position, fraction (2^-32 sample)
    uint32_t pos_int;     // playing position, sample index
    uint32_t step_frac;   // increment per output sample, fraction
    uint32_t step_int;    // increment per output sample, integer part
    uint32_t loop_start;  // as in the slot
    uint32_t loop_end;    // as in the slot
    int32_t looped;       // as in the slot; set_position may clear it
    uint32_t length;      // as in the slot
    int32_t panning;      // 0 full left .. 255 full right
    int32_t new_step;     // control bank: step changed since the last block
    int32_t new_pos;      // control bank: position changed since the last block
    int32_t finished;     // mixing bank: a one-shot voice ran off its end; only a
                          // new position wakes it
};

// Resets both banks and the slots (lengths are kept) and sets mix_rate.
void mix_init(int32_t rate);

// The voice and sample operations that both sound drivers install.
int32_t mix_upload_sample(int32_t slot, const int8_t *data, uint32_t length, uint32_t loop_start,
                          uint32_t loop_end, int32_t looped);
void mix_select_voice(int32_t voice);
void mix_set_sample(int32_t slot);
void mix_set_period(int32_t period);  // Amiga period, at least 1
void mix_set_volume(int32_t volume);
void mix_set_panning(int32_t panning);
void mix_set_position(uint32_t offset);
void mix_set_master_volume(int32_t volume);
void mix_set_channel_count(int32_t count);

// Mixes count mono samples into out: signed 16-bit little-endian when
// sixteen_bit is nonzero, else unsigned 8-bit (128 = silence).
void mix_render(uint8_t *out, int32_t count, int32_t sixteen_bit);
// The same for frames of interleaved stereo (left, right).
void mix_render_stereo(uint8_t *out, int32_t frames, int32_t sixteen_bit);

// Read-only views of the records, for checks.
const mix_voice *mix_control_voice(int32_t voice);
const mix_voice *mix_mixing_voice(int32_t voice);
const mix_sample *mix_slot(int32_t slot);

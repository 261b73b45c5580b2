// pt.h -- the module loader, the module player and the values the scene script
// follows (music_position, instrument_age).
//
// A module is a ProTracker-family MOD image in memory, converted in place by
// the loader. Its pattern cells become four bytes the player reads directly:
//   byte 0  sample number 0..255 (0 = none; only 1..31 name a sample)
//   byte 1  note index 0..83 into pt_period_table, PT_NO_NOTE = none
//   byte 2  effect command 0..15
//   byte 3  effect parameter
// Cells are stored row after row, channel after channel within a row.
//
// Threads: the loader runs on the main thread before the music starts; pt_tick
// and pt_update_ages run on the music thread (audio callback or timer). The
// main thread reads only order, row, tick, row_cells, the channels' sample
// numbers and instrument_age, all atomics with relaxed loads and stores.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t PT_INSTRUMENTS = 32;
// instrument_age before an instrument has been struck: long ago.
constexpr int32_t PT_AGE_NEVER = 999999;

constexpr int32_t PT_MAX_CHANNELS = 32;
constexpr int32_t PT_ROWS = 64;           // rows per pattern
constexpr int32_t PT_CELL_BYTES = 4;
constexpr int32_t PT_SAMPLES = 31;        // sample numbers 1..31
constexpr int32_t PT_ORDERS = 128;        // entries of the order list
constexpr int32_t PT_MAX_PATTERNS = 128;  // pattern numbers 0..127
constexpr int32_t PT_NOTES = 84;          // seven octaves of twelve notes
constexpr uint8_t PT_NO_NOTE = 84;
constexpr int32_t PT_FINETUNES = 16;      // 0..7 = +0..+7, 8..15 = -8..-1 eighths of a semitone
constexpr int32_t PT_PERIOD_ENTRIES = 85;  // the 84 notes and a copy of the last
constexpr int32_t PT_PERIOD_MIN = 27;     // the table's bounds, which slides clamp to
constexpr int32_t PT_PERIOD_MAX = 3628;
constexpr int32_t PT_MAX_VOLUME = 64;

// File layout: title, 31 sample headers, song length, restart, order list,
// signature, then the patterns and the sample data.
constexpr uint32_t PT_TITLE_BYTES = 20;
constexpr uint32_t PT_SAMPLE_HEADER_BYTES = 30;
constexpr uint32_t PT_SONG_LENGTH_AT = 950;
constexpr uint32_t PT_SIGNATURE_AT = 1080;
constexpr uint32_t PT_PATTERNS_AT = 1084;
// Bytes after the image that pt_load_module's caller must provide (see there).
constexpr uint32_t PT_IMAGE_SLACK = 2;

// Per sample, as the header gives it (lengths and loop values in bytes).
struct pt_sample_info {
    uint32_t length;
    uint8_t finetune;  // 0..15
    uint8_t volume;    // default volume 0..64
    uint32_t loop_start;
    uint32_t loop_length;
};

// The loaded module; written by the loader, read by the player.
struct pt_module_info {
    uint32_t channels;  // C; 0 when nothing is loaded
    uint8_t song_length;  // order entries played (at most 128 here)
    int32_t restart;      // order index the song wraps to
    uint8_t orders[PT_ORDERS];
    uint8_t highest_pattern;
    char signature[5];
    // Pattern p: its C * 64 converted cells. Patterns the image does not hold
    // point at a blank pattern.
    const uint8_t *patterns[PT_MAX_PATTERNS];
    pt_sample_info samples[PT_SAMPLES + 1];  // index 0 unused
    const char *error;  // last failure, null when none
};
extern pt_module_info pt_module;

// P(f, n): row f (finetune), entry n (note index). Row 0 is the classic table
// from 3424 (note 0) down to 28 (note 83); entry 84 repeats entry 83.
extern const uint16_t (&pt_period_table)[PT_FINETUNES][PT_PERIOD_ENTRIES];

// The waveforms for vibrato and tremolo, 64 steps each, numbered as the E4x
// and E7x commands choose them: sine, ramp down, square, random. Ramp and
// random are filled by pt_reset.
constexpr int32_t PT_WAVE_STEPS = 64;
extern int16_t pt_waveforms[4][PT_WAVE_STEPS];

// One channel of the player; all state the song leaves on a voice.
struct pt_channel {
    std::atomic<int32_t> sample;  // sample number last given (read by pt_match_trigger)
    int32_t panning;      // 0..255, last sent by a new sample or 8xx
    int32_t volume;       // 0..64 after slides; Cxx stores its parameter as it is
    int32_t finetune;     // period table row 0..15
    int32_t target;       // tone-portamento target period
    int32_t period;       // current period, the base of slides and vibrato
    int32_t note;         // note index of the last note triggered
    int32_t glissando;    // nonzero: tone portamento in semitone steps
    int32_t porta_speed;  // tone-portamento step per tick
    int32_t vib_depth, vib_speed, vib_pos;
    int32_t trem_depth, trem_speed, trem_pos;  // trem_depth is twice the command's value
    int32_t loop_row, loop_count;  // pattern loop start and repeats left
    int32_t delay;                 // pattern-delay rows left
};

struct pt_player {
    uint32_t speed;              // ticks per row; 0 freezes the song
    std::atomic<int32_t> tick;   // tick within the row, 0 = row start
    std::atomic<int32_t> row;    // 0..63; 63 after a break or jump until the row changes
    std::atomic<int32_t> order;  // index into the order list; -1 before the first tick
    int32_t break_row;           // row the next pattern starts at
    int32_t tempo;               // stored, never read: the tick rate is fixed
    int32_t pattern;             // pattern number of the current order entry
    std::atomic<const uint8_t *> row_cells;  // the C cells of the current row
    const int16_t *vibrato_wave;  // one choice for all channels
    const int16_t *tremolo_wave;
    pt_channel channels[PT_MAX_CHANNELS];
};
extern pt_player pt_state;

// Default panning nibbles, one per channel (x 16 = the panning a new sample
// gets): 7, 9, 9, 7 for every four channels at start. E8x changes them for
// good; pt_reset leaves them.
extern uint8_t pt_pan_nibble[PT_MAX_CHANNELS];

// Loads a module image of length bytes; the image is converted in place and
// its sample data is played from where it lies, so it must stay. The buffer
// must hold PT_IMAGE_SLACK readable bytes after the length, best zero: the
// mixer reads them after a last sample that ends with the image (the byte at
// a loop end that meets the sample's end, and the byte after an interpolated
// position). Nothing beyond those is read, by the loader or by the mixer.
// 1: loaded, 0: not a module we can play (pt_module.error says why).
int32_t pt_load_module(uint8_t *image, uint32_t length);
// The loader's steps, for pt_load_module.
int32_t pt_takemod(uint8_t *image, uint32_t length);
void pt_convert_pattern(uint8_t *pattern);
void pt_reset(void);

// Advances the music by one tick; runs on the audio or timer thread.
void pt_tick(void);
// Counts the tick into instrument_age; runs right after every pt_tick.
void pt_update_ages(void);
// music_position: order * 100 + row, read as unsigned.
uint32_t pt_music_position(void);

// Inclusive ranges; a range whose high bound is negative matches anything.
// A row_modulus of 0 matches no row.
struct pt_trigger {
    int32_t channel_low, channel_high;
    int32_t instrument_low, instrument_high;
    int32_t command_low, command_high;
    int32_t parameter_low, parameter_high;
    int32_t order_low, order_high;
    int32_t row_modulus;
    int32_t row_low, row_high;
    int32_t tick_low, tick_high;
};
// 1 if some channel of the current row matches every range, else 0.
int32_t pt_match_trigger(const pt_trigger *trigger);

// Player ticks since each instrument (sample number) was last struck. Written
// by the music thread, read by the main thread; relaxed loads and stores.
extern std::atomic<int32_t> instrument_age[PT_INSTRUMENTS];

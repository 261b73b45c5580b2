// pt.h -- the module loader, the module player and the values the scene script
// follows (music_position, instrument_age).
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t PT_INSTRUMENTS = 32;
// instrument_age before an instrument has been struck: long ago.
constexpr int32_t PT_AGE_NEVER = 999999;

// Loads a module image of length bytes; the image is converted in place.
// 1: loaded, 0: not a module we can play.
int32_t pt_load_module(uint8_t *image, uint32_t length);
// Advances the music by one tick; runs on the audio or timer thread.
void pt_tick(void);
// Counts the tick into instrument_age; runs right after every pt_tick.
void pt_update_ages(void);
// music_position: order * 100 + row, read as unsigned.
uint32_t pt_music_position(void);

// Player ticks since each instrument (sample number) was last struck. Written
// by the music thread, read by the main thread; relaxed loads and stores.
extern std::atomic<int32_t> instrument_age[PT_INSTRUMENTS];

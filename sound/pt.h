// pt.h -- the module loader, the module player and the values the scene script
// follows (music_position, instrument_age).
#pragma once

#include <cstdint>

// Loads a module image of length bytes; the image is converted in place.
// 1: loaded, 0: not a module we can play.
int32_t pt_load_module(uint8_t *image, uint32_t length);
// music_position: order * 100 + row, read as unsigned.
uint32_t pt_music_position(void);

// snd.h -- sound devices, the device prompt and the music clock.
#pragma once

#include <cstdint>

// Asks on the console which output to use and opens it. 1: ready, 0: failure.
int32_t snd_select_device(void);
// Starts the music; ticks_per_second drives the player when there is no sound.
// Also sets the origin of the demo clock.
void snd_music_start(int32_t ticks_per_second);
void snd_music_stop(void);
// demo_clock: milliseconds since the music started, divided by 14.
uint32_t snd_music_clock(void);

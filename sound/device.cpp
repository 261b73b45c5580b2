// device.cpp -- sound device selection, the audio and timer drivers, the music clock.
#include "sound/snd.h"

int32_t snd_select_device(void) { return 1; }

void snd_music_start(int32_t ticks_per_second) { (void)ticks_per_second; }

void snd_music_stop(void) {}

uint32_t snd_music_clock(void) { return 0; }

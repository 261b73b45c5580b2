// sync.cpp -- music synchronisation: music_position and instrument_age.
#include "sound/pt.h"

uint32_t pt_music_position(void) { return 0; }

// sync.cpp -- music synchronisation: music_position and instrument_age.
#include "sound/pt.h"

std::atomic<int32_t> instrument_age[PT_INSTRUMENTS] = {
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER,
};

uint32_t pt_music_position(void) { return 0; }

void pt_update_ages(void) {}

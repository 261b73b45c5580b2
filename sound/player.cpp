// player.cpp -- the module player.
#include "sound/pt.h"

void pt_tick(void) {}

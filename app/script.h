// script.h -- the scene script: the eight sections of the production.
#pragma once

#include "app/loop.h"

extern const demo_section demo_sections[DEMO_SECTIONS];

// Caption 20 and its terminating zero; the last big section flips the case of
// its letters in place, and the changes persist from frame to frame.
extern char demo_caption_buf[11];
// Fills demo_caption_buf; once, at program start.
void demo_caption_fill(void);

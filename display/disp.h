// disp.h -- display output: a 640x480 window titled "Velmora 7" that shows a
// frame320 doubled with a cheap interpolation, plus the key poll.
#pragma once

#include "display/fbcon.h"
#include "display/frame.h"

// Average of two pixels, byte by byte: each byte halved with truncation, the bit
// that would fall into the next lower byte masked off, then added. No byte can
// carry into the next (each half is at most 0x7F), so the top byte is averaged
// like the others and equal inputs come back with their lowest bits cleared.
inline pixel32 disp_avg(pixel32 a, pixel32 b) {
    return ((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu);
}

// Doubles src (a frame320) into dst (640x480, rows of exactly 640 pixels).
// Source rows 0..238 and columns 0..318 are expanded; row 239 and column 319
// are read only as neighbours. Destination rows 478-479 and columns 638-639 are
// never written.
void disp_double(const pixel32 *src, pixel32 *dst);

// The console every later call goes through (fbcon_sdl or fbcon_canvas); set
// once by the program's entry before disp_open.
void disp_use_driver(const fbcon_driver *driver);
// Asks for the next disp_open to cover the desktop at its own resolution, the
// picture scaled as large as it fits at 4:3, without a mouse pointer. on: 0 or 1.
void disp_set_fullscreen(int32_t on);
void disp_open(void);
void disp_present(const pixel32 *frame);
int32_t disp_key_pressed(void);
void disp_close(void);
void disp_release(void);
void disp_on_error(const fbcon_error *error);

// The open console, for checks of what the window really is (null until disp_open).
const fbcon_console *disp_console(void);

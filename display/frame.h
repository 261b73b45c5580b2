// frame.h -- the pixel and image layout every subsystem draws in.
#pragma once

#include <cstdint>

// One pixel: blue in the lowest byte, then green, then red; the top byte is
// normally 0 (0x00RRGGBB). The display's direct-colour format has exactly this
// layout, so no pixel is ever converted on its way to the window.
typedef uint32_t pixel32;

// frame320: a 320x240 image of pixel32, rows of 320 pixels top to bottom, no gaps.
constexpr int32_t FRAME_W = 320;
constexpr int32_t FRAME_H = 240;
constexpr int32_t FRAME_PIXELS = FRAME_W * FRAME_H;  // 76,800
constexpr int32_t FRAME_BYTES = FRAME_PIXELS * 4;    // 307,200

// The window's size: a frame320 doubled.
constexpr int32_t SCREEN_W = 640;
constexpr int32_t SCREEN_H = 480;

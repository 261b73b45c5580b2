// png.h -- PNG output for the developer tools (libpng), written whole or not
// at all (tools/outfile.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/frame.h"

// Writes w x h pixels (0x00RRGGBB, rows of w) as an 8-bit RGB PNG. level is the
// zlib compression level (1 fast .. 9 small). false when the file cannot be
// written, with the reason in *why; nothing is then left under path.
bool tool_write_png(const std::string &path, const pixel32 *px, int32_t w, int32_t h, int32_t level,
                    std::string *why);
// The same from w * h * 3 bytes of red, green, blue.
bool tool_write_png_rgb(const std::string &path, const uint8_t *rgb, int32_t w, int32_t h,
                        int32_t level, std::string *why);

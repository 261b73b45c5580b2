// png.h -- PNG output for the developer tools (libpng).
#pragma once

#include <cstdint>
#include <string>

#include "display/frame.h"

// Writes w x h pixels (0x00RRGGBB, rows of w) as an 8-bit RGB PNG. level is the
// zlib compression level (1 fast .. 9 small). false when the file cannot be written.
bool tool_write_png(const std::string &path, const pixel32 *px, int32_t w, int32_t h, int32_t level);

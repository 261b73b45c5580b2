// font.cpp -- the caption font sheet and glyph table. (Placeholder.)
#include "assets/forge.h"

forge_font forge_make_font(void) {
    forge_font f;
    f.sheet.assign(638 * 122 * 4, 255);
    f.glyphs.assign(82 * 24, 0);
    return f;
}

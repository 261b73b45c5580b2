// text.cpp -- bitmap text.
#include "fx/text.h"

void fx_font_setup(int32_t dst_w, int32_t dst_h, int32_t sheet_w, int32_t sheet_h,
                   const uint8_t *sheet) {
    (void)dst_w;
    (void)dst_h;
    (void)sheet_w;
    (void)sheet_h;
    (void)sheet;
}

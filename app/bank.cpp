// bank.cpp -- the asset bank.
#include "app/bank.h"

alignas(64) pixel32 demo_black[FRAME_PIXELS];
alignas(64) pixel32 demo_frame[FRAME_PIXELS];
alignas(64) pixel32 demo_work_a[FRAME_PIXELS];
alignas(64) pixel32 demo_work_b[FRAME_PIXELS];
alignas(64) pixel32 demo_pic_intro_inv[FRAME_PIXELS];

// The generated assets are not in the bank yet: an empty module (the loader
// refuses it and the music stays silent) and an empty font sheet.
uint8_t demo_module[4];
const uint32_t demo_module_size = 0;
alignas(64) uint8_t demo_font_image[DEMO_FONT_W * DEMO_FONT_H * 4];

void demo_prepare_assets(void) {}

// bank.cpp -- the asset bank.
#include "app/bank.h"

alignas(64) pixel32 demo_black[FRAME_PIXELS];
alignas(64) pixel32 demo_frame[FRAME_PIXELS];
alignas(64) pixel32 demo_work_a[FRAME_PIXELS];
alignas(64) pixel32 demo_work_b[FRAME_PIXELS];
alignas(64) pixel32 demo_pic_intro_inv[FRAME_PIXELS];

// No module is generated yet: the loader refuses an empty one and the music
// stays silent.
uint8_t demo_module[4];
const uint32_t demo_module_size = 0;

void demo_prepare_assets(void) {}

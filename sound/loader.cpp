// loader.cpp -- the module loader.
#include "sound/pt.h"

int32_t pt_load_module(uint8_t *image, uint32_t length) {
    (void)image;
    (void)length;
    return 0;
}

// layers.cpp -- the two panorama layers. (Placeholder until the art lands.)
#include "assets/art.h"
#include "assets/forge.h"

forge_image forge_pan_back(void) {
    forge_image img(982, 240);
    for (int32_t y = 0; y < 240; y++)
        for (int32_t x = 0; x < 982; x++) img.at(x, y) = art::to_pixel(art::vec3(0.1, 0.2, y / 240.0));
    return img;
}
forge_image forge_pan_front(void) {
    forge_image img(982, 240);
    for (int32_t y = 0; y < 240; y++)
        for (int32_t x = 0; x < 982; x++) img.at(x, y) = y > 180 ? 0x00101010u : 0x00FF00FFu;
    return img;
}

// textures.cpp -- zoom textures, card textures, the flare sprite. (Placeholder.)
#include "assets/art.h"
#include "assets/forge.h"

forge_image forge_tex_zoom(int32_t which) {
    forge_image img(256, 256);
    for (int32_t y = 0; y < 256; y++)
        for (int32_t x = 0; x < 256; x++) {
            double n = 0.5 + 0.5 * art::fbm2(x / 32.0, y / 32.0, 4, uint32_t(which), 8);
            img.at(x, y) = art::to_pixel(art::vec3(n, n, n));
        }
    return img;
}
forge_image forge_tex_card(int32_t which) {
    forge_image img(256, 256);
    for (int32_t y = 0; y < 256; y++)
        for (int32_t x = 0; x < 256; x++)
            img.at(x, y) = (x > 64 && x < 192) ? 0x00808080u + uint32_t(which) : 0x00FF00FFu;
    return img;
}
forge_image forge_flare_sprite(void) {
    forge_image img(32, 32);
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) {
            double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
            double v = art::clamp(1 - d, 0, 1);
            img.at(x, y) = art::to_pixel(art::vec3(v, v, v) * v);
        }
    return img;
}

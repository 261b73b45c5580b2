// pictures.cpp -- the six 320x240 pictures. (Placeholder until the art lands.)
#include "assets/art.h"
#include "assets/forge.h"

static forge_image noise_picture(uint32_t seed) {
    forge_image img(320, 240);
    for (int32_t y = 0; y < 240; y++)
        for (int32_t x = 0; x < 320; x++) {
            double n = 0.5 + 0.5 * art::fbm2(x / 40.0, y / 40.0, 5, seed);
            img.at(x, y) = art::to_pixel(art::vec3(n, n * 0.8, n * 0.6));
        }
    return img;
}
forge_image forge_pic_intro(void) { return noise_picture(1); }
forge_image forge_pic_intro_b(void) { return noise_picture(2); }
forge_image forge_pic_overlay(void) { return noise_picture(3); }
forge_image forge_pic_cards(void) { return noise_picture(4); }
forge_image forge_pic_cards_b(void) { return noise_picture(5); }
forge_image forge_pic_finale(void) { return noise_picture(6); }

// captions.h -- the words of the production: captions 1 to 20 and the five
// credit names with their roles. Only characters of the font and the space.
// Each caption's length is fixed by where the scene script places it.
#pragma once

#include <cstdint>

constexpr int32_t DEMO_CAPTIONS = 20;
constexpr int32_t DEMO_CREDITS = 5;

// demo_captions[k - 1] is caption k.
constexpr const char *demo_captions[DEMO_CAPTIONS] = {
    "Somewhere beyond",      // 1   opening pictures
    "the seventh dawn",      // 2
    "We heard a call",       // 3
    "from the stars",        // 4
    "Come!",                 // 5
    "VELMORA",               // 6   flashes on every snare hit
    "Over the skyline",      // 7   panorama and the first 3D scene
    "we drifted,",           // 8
    "past glass towers",     // 9
    "and red dust",          // 10
    "Every light a memory",  // 11
    "every echo a friend",   // 12
    "Into the deep",         // 13  typed out over the zoom
    "Our greetings fly",     // 14  the second 3D scene
    "to Driftwood",          // 15
    "Polaris",               // 16
    "Nebulon",               // 17
    "the Cobalt Choir",      // 18
    "and you too!",          // 19
    "Never fade",            // 20  its letters flicker between cases
};
// The length of each caption, as the script's layout needs it.
constexpr int32_t demo_caption_lengths[DEMO_CAPTIONS] = {16, 16, 15, 14, 5,  7,  16, 11, 17, 12,
                                                         20, 19, 13, 17, 12, 7,  7,  16, 12, 10};

struct demo_credit {
    const char *name;
    const char *role;
};
constexpr demo_credit demo_credits[DEMO_CREDITS] = {
    {"Kest", "Code & Design"},
    {"Liora", "Graphics"},
    {"Nox", "Music & Add. code"},
    {"Zed", "3D & Design"},
    {"Orin", "3D code"},
};
constexpr int32_t demo_credit_name_lengths[DEMO_CREDITS] = {4, 5, 3, 3, 4};

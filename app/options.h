// options.h -- the command line of velmora7: the sound output chosen in
// advance, full screen, and the help text.
#pragma once

#include <cstdint>

// Sound output still to be asked at the prompt.
constexpr int32_t DEMO_SOUND_ASK = -1;

struct demo_options {
    int32_t sound;       // 0, 1 or 2 (the prompt's answers), or DEMO_SOUND_ASK
    int32_t fullscreen;  // 1: cover the desktop
};

// What the command line asks for.
constexpr int32_t DEMO_OPTIONS_RUN = 0;   // run with the options filled in
constexpr int32_t DEMO_OPTIONS_HELP = 1;  // the help text went to stdout: exit 0
constexpr int32_t DEMO_OPTIONS_BAD = 2;   // one line went to stderr: exit 2

// Reads argv[1..argc-1] in order; the last of repeated options counts. Without
// arguments the run is the plain one: the prompt and a window.
int32_t demo_parse_options(int argc, const char *const *argv, demo_options *options);

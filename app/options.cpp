// options.cpp -- the command line of velmora7. Everything is checked before
// anything opens, so a mistyped option costs no window and no sound device.
#include "app/options.h"

#include <cstdio>
#include <cstring>

// Printed only for --help, to stdout.
static const char demo_usage_text[] =
    "usage: velmora7 [--fullscreen] [--sound N] [--help]\n"
    "Plays Velmora 7 in a 640x480 window titled \"Velmora 7\". The window can be\n"
    "resized or maximised; the picture keeps its 4:3 shape, centred on black.\n"
    "Options:\n"
    "  --fullscreen  full screen at the desktop's resolution, without a mouse pointer\n"
    "  --sound N     the sound output, instead of asking at the start:\n"
    "                0 none, 1 8-bit 22 kHz, 2 16-bit 44 kHz\n"
    "  --help        this text\n"
    "Keys: any key ends the run, and so does closing the window.\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER=dummy   run without a display (nothing is shown)\n"
    "  SDL_AUDIODRIVER=disk    write the sound to a file instead of a sound card\n"
    "  SDL_DISKAUDIOFILE=FILE  the file the disk driver writes\n"
    "Exit codes: 0 at the end or after a key, 1 display error, 2 bad options,\n"
    "255 no sound output could be set up.\n";

int32_t demo_parse_options(int argc, const char *const *argv, demo_options *options) {
    // Defaults come first, so a command line without options asks for the sound output and runs in
    // a window.
    options->sound = DEMO_SOUND_ASK;
    options->fullscreen = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // --help returns at once, so anything after it goes unchecked. A bad option before it has
        // already returned DEMO_OPTIONS_BAD.
        if (std::strcmp(a, "--help") == 0) {
            std::fputs(demo_usage_text, stdout);
            return DEMO_OPTIONS_HELP;
        }
        if (std::strcmp(a, "--fullscreen") == 0) {
            options->fullscreen = 1;
        } else if (std::strcmp(a, "--sound") == 0) {
            // --sound given as the last argument has no value to read.
            if (i + 1 >= argc) {
                std::fputs("velmora7: --sound needs a value: 0, 1 or 2 (see --help)\n", stderr);
                return DEMO_OPTIONS_BAD;
            }
            // The value is used up here, so the loop skips it. An empty string fails the test
            // below at its first byte, before v[1] is read.
            const char *v = argv[++i];
            // Exactly one of the three digits: unlike the prompt's answer, a
            // value such as "10" is a mistake, not mode 1.
            if (!(v[0] >= '0' && v[0] <= '2' && v[1] == '\0')) {
                std::fprintf(stderr, "velmora7: --sound takes 0, 1 or 2, not '%s' (see --help)\n", v);
                return DEMO_OPTIONS_BAD;
            }
            // The digit becomes 0, 1 or 2, and a later --sound replaces it.
            options->sound = v[0] - '0';
        } else {
            // Any other argument, including a bare word without dashes, is rejected.
            std::fprintf(stderr, "velmora7: unknown option '%s' (see --help)\n", a);
            return DEMO_OPTIONS_BAD;
        }
    }
    // Both fields are set by now, whatever the arguments were.
    return DEMO_OPTIONS_RUN;
}

// main.cpp -- process entry of the native program: the command line is read,
// the production runs in an SDL2 window with SDL's sound, and its result
// becomes the exit code.
#include <cstdio>

#include "app/demo.h"
#include "app/loop.h"
#include "app/options.h"
#include "app/script.h"
#include "display/disp.h"
#include "sound/snd.h"

int32_t demo_main(const demo_options *options) {
    disp_use_driver(&fbcon_sdl);
    snd_use_platform(&snd_sdl_platform);
    demo_begin();
    int32_t sound_ready = options->sound == DEMO_SOUND_ASK ? snd_select_device()
                                                           : snd_select_mode(options->sound);
    if (!sound_ready) {
        std::fputs("Music device failure.\n", stderr);
        return -1;
    }
    disp_set_fullscreen(options->fullscreen);
    demo_start();
    demo_ready(&demo_realtime_ops);

    demo_run_sections(&demo_realtime_ops, demo_sections, DEMO_SECTIONS);

    demo_end();
    std::fputs(demo_greeting, stdout);
    return 0;
}

int main(int argc, char **argv) {
    demo_options options;
    switch (demo_parse_options(argc, argv, &options)) {
    case DEMO_OPTIONS_HELP:
        return 0;
    case DEMO_OPTIONS_BAD:
        return 2;
    default:
        return demo_main(&options);
    }
}

// entry.cpp -- start-up, the eight sections, shutdown.
#include <cstdio>

#include "app/bank.h"
#include "app/demo.h"
#include "app/loop.h"
#include "app/scenes.h"
#include "app/script.h"
#include "display/disp.h"
#include "fx/blur.h"
#include "fx/text.h"
#include "sound/pt.h"
#include "sound/snd.h"

// Ticks per second of the timer that drives the player when there is no sound.
constexpr int32_t DEMO_SILENT_TICK_RATE = 50;

static const char demo_greeting[] =
    "\nVelmora 7 has ended. Thank you for watching, and see you at the next party!\n\n";

void demo_begin(void) {
    demo_running = 1;
    demo_caption_fill();
}

void demo_build(void) {
    demo_build_scene_a(demo_frame);
    demo_build_scene_b(demo_frame);
    fx_div_table_fill();
}

void demo_ready(const demo_loop_ops *ops) {
    demo_wait_first_row(ops);
    demo_prepare_assets();
    fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);
}

int32_t demo_main(const demo_options *options) {
    demo_begin();
    int32_t sound_ready = options->sound == DEMO_SOUND_ASK ? snd_select_device()
                                                           : snd_select_mode(options->sound);
    if (!sound_ready) {
        std::fputs("Music device failure.\n", stderr);
        return -1;
    }
    pt_load_module(demo_module, demo_module_size);
    disp_set_fullscreen(options->fullscreen);
    disp_open();
    demo_build();
    snd_music_start(DEMO_SILENT_TICK_RATE);
    demo_ready(&demo_realtime_ops);

    demo_run_sections(&demo_realtime_ops, demo_sections, DEMO_SECTIONS);

    snd_music_stop();
    disp_close();
    disp_release();
    std::fputs(demo_greeting, stdout);
    return 0;
}

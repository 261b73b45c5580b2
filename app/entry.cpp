// entry.cpp -- the start-up and shutdown steps that every front end of the
// production shares (the window, the offline capture and the browser page).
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

const char demo_greeting[] =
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

void demo_start(void) {
    pt_load_module(demo_module, demo_module_size);
    disp_open();
    demo_build();
    snd_music_start(DEMO_SILENT_TICK_RATE);
}

void demo_ready(const demo_loop_ops *ops) {
    demo_wait_first_row(ops);
    demo_prepare();
}

void demo_prepare(void) {
    demo_prepare_assets();
    fx_font_setup(FRAME_W, FRAME_H, DEMO_FONT_W, DEMO_FONT_H, demo_font_image);
}

void demo_end(void) {
    snd_music_stop();
    disp_close();
    disp_release();
}

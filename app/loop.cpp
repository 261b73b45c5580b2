// loop.cpp -- the frame loop shared by every section.
#include "app/loop.h"

#include "display/disp.h"
#include "sound/pt.h"
#include "sound/snd.h"

int32_t demo_running;
uint32_t demo_section_start[DEMO_SECTIONS];
int32_t demo_current_section = -1;
demo_frame_ctx demo_current_frame;

const demo_loop_ops demo_realtime_ops = {
    snd_music_clock,
    pt_music_position,
    disp_present,
    disp_key_pressed,
};

void demo_wait_first_row(const demo_loop_ops *ops) {
    uint32_t position;
    do {
        ops->position();
        position = ops->position();
    } while (position > 500);
}

void demo_run_sections(const demo_loop_ops *ops, const demo_section *sections, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        const demo_section &section = sections[i];
        section.setup();
        uint32_t start = ops->clock();
        if (i < DEMO_SECTIONS) demo_section_start[i] = start;
        for (;;) {
            uint32_t position = ops->position();
            if (position > section.bound || !demo_running) break;
            demo_frame_ctx &ctx = demo_current_frame;
            ctx.ops = ops;
            ctx.t = int32_t(ops->clock() - start);
            ctx.position = position;
            demo_current_section = i;
            ops->present(section.frame(&ctx));
            if (ops->key_pressed()) demo_running = 0;
        }
    }
}

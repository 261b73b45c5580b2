// loop.cpp -- the frame loop shared by every section.
#include "app/loop.h"

#include "display/disp.h"
#include "sound/pt.h"
#include "sound/snd.h"

// Zero until demo_begin sets it; demo_run_step clears it after a key.
int32_t demo_running;
uint32_t demo_section_start[DEMO_SECTIONS];
// Stays -1 until the first frame is drawn.
int32_t demo_current_section = -1;
demo_frame_ctx demo_current_frame;

const demo_loop_ops demo_realtime_ops = {
    snd_music_clock,
    pt_music_position,
    disp_present,
    disp_key_pressed,
};

int32_t demo_first_row_reached(const demo_loop_ops *ops) {
    // This first reading is thrown away; only the second one is tested.
    ops->position();
    // The position is unsigned, so the -37 it reads before the first tick is far above 500 and the
    // wait goes on.
    return ops->position() <= 500;
}

void demo_wait_first_row(const demo_loop_ops *ops) {
    while (!demo_first_row_reached(ops)) {
    }
}

void demo_run_begin(demo_run *run, const demo_section *sections, int32_t count) {
    *run = demo_run{sections, count, 0, 0, 0};
}

int32_t demo_run_step(demo_run *run, const demo_loop_ops *ops) {
    while (run->current < run->count) {
        const int32_t i = run->current;
        const demo_section &section = run->sections[i];
        if (!run->started) {
            // The set-up runs before the start clock is read, so its time is not part of the
            // section's t.
            section.setup();
            run->start = ops->clock();
            run->started = 1;
            // count may exceed DEMO_SECTIONS, and only the first ones are recorded.
            if (i < DEMO_SECTIONS) demo_section_start[i] = run->start;
        }
        uint32_t position = ops->position();
        // A finished section presents nothing: the loop goes straight on to the next section's
        // set-up within the same call.
        if (position > section.bound || !demo_running) {
            run->current++;
            run->started = 0;
            continue;
        }
        demo_frame_ctx &ctx = demo_current_frame;
        ctx.ops = ops;
        ctx.t = int32_t(ops->clock() - run->start);
        ctx.position = position;
        demo_current_section = i;
        ops->present(section.frame(&ctx));
        // The key is polled after presenting, so the frame that saw the key is still shown.
        if (ops->key_pressed()) demo_running = 0;
        return 1;
    }
    // Also returned on every later call once current has reached count.
    return 0;
}

void demo_run_sections(const demo_loop_ops *ops, const demo_section *sections, int32_t count) {
    demo_run run;
    demo_run_begin(&run, sections, count);
    while (demo_run_step(&run, ops)) {
    }
}

// sync.cpp -- music synchronisation: music_position and instrument_age.
#include "sound/pt.h"

std::atomic<int32_t> instrument_age[PT_INSTRUMENTS] = {
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER, PT_AGE_NEVER,
    PT_AGE_NEVER, PT_AGE_NEVER,
};

// Two separate reads: during a pattern change the row may already be the new
// pattern's while the order is still the old one.
uint32_t pt_music_position(void) {
    int32_t order = pt_state.order.load(std::memory_order_relaxed);
    int32_t row = pt_state.row.load(std::memory_order_relaxed);
    return uint32_t(order) * 100u + uint32_t(row);
}

// A note strikes its instrument unless it only glides (tone portamento). The
// number is the cell's own, so a note without one strikes counter 0; numbers
// past the counters name no instrument and strike nothing.
void pt_update_ages(void) {
    const pt_player &st = pt_state;
    if (st.tick.load(std::memory_order_relaxed) == 0) {
        const uint8_t *cells = st.row_cells.load(std::memory_order_relaxed);
        for (uint32_t c = 0; c < pt_module.channels; c++) {
            const uint8_t *cell = cells + c * PT_CELL_BYTES;
            if (cell[1] < PT_NOTES && cell[2] != 3 && cell[2] != 5 && cell[0] < PT_INSTRUMENTS)
                instrument_age[cell[0]].store(-1, std::memory_order_relaxed);
        }
    }
    for (std::atomic<int32_t> &age : instrument_age)
        age.store(age.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

namespace {

bool pt_in_range(int32_t v, int32_t low, int32_t high) { return high < 0 || (low <= v && v <= high); }

}  // namespace

// Without channels nothing can match, and a row modulus of 0 matches no row:
// both answer 0 before anything is divided.
int32_t pt_match_trigger(const pt_trigger *t) {
    const uint32_t channels = pt_module.channels;
    if (channels == 0 || t->row_modulus == 0) return 0;
    const pt_player &st = pt_state;
    const uint8_t *cells = st.row_cells.load(std::memory_order_relaxed);
    const int32_t order = st.order.load(std::memory_order_relaxed);
    const int32_t row = st.row.load(std::memory_order_relaxed);
    const int32_t tick = st.tick.load(std::memory_order_relaxed);
    const int32_t row_in_cycle = int32_t(uint32_t(row) % uint32_t(t->row_modulus));
    for (uint32_t c = 0; c < channels; c++) {
        const uint8_t *cell = cells + c * PT_CELL_BYTES;
        if (pt_in_range(int32_t(c), t->channel_low, t->channel_high) &&
            pt_in_range(st.channels[c].sample.load(std::memory_order_relaxed), t->instrument_low,
                        t->instrument_high) &&
            pt_in_range(cell[2] & 15, t->command_low, t->command_high) &&
            pt_in_range(cell[3], t->parameter_low, t->parameter_high) &&
            pt_in_range(order, t->order_low, t->order_high) &&
            pt_in_range(row_in_cycle, t->row_low, t->row_high) &&
            pt_in_range(tick, t->tick_low, t->tick_high))
            return 1;
    }
    return 0;
}

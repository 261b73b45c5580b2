// player.cpp -- the module player: one call per tick moves the song on and
// drives every channel's voice through snd_ops.
#include "sound/pt.h"
#include "sound/snd.h"

pt_player pt_state;
uint8_t pt_pan_nibble[PT_MAX_CHANNELS] = {
    7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7,
    7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7,
};

namespace {

// Command keys: the effect times 256, or for effect 14 0xE00 plus the
// parameter's high nibble times 16, so every E command has its own key.
enum pt_key : int32_t {
    PT_ARPEGGIO = 0x000,
    PT_SLIDE_UP = 0x100,
    PT_SLIDE_DOWN = 0x200,
    PT_TONE_PORTA = 0x300,
    PT_VIBRATO = 0x400,
    PT_PORTA_VOLSLIDE = 0x500,
    PT_VIBRATO_VOLSLIDE = 0x600,
    PT_TREMOLO = 0x700,
    PT_SET_PANNING = 0x800,
    PT_SAMPLE_OFFSET = 0x900,
    PT_VOLUME_SLIDE = 0xA00,
    PT_POSITION_JUMP = 0xB00,
    PT_SET_VOLUME = 0xC00,
    PT_PATTERN_BREAK = 0xD00,
    PT_FINE_SLIDE_UP = 0xE10,
    PT_FINE_SLIDE_DOWN = 0xE20,
    PT_GLISSANDO = 0xE30,
    PT_VIBRATO_WAVE = 0xE40,
    PT_SET_FINETUNE = 0xE50,
    PT_PATTERN_LOOP = 0xE60,
    PT_TREMOLO_WAVE = 0xE70,
    PT_PAN_NIBBLE = 0xE80,
    PT_RETRIGGER = 0xE90,
    PT_FINE_VOLUME_UP = 0xEA0,
    PT_FINE_VOLUME_DOWN = 0xEB0,
    PT_NOTE_CUT = 0xEC0,
    PT_NOTE_DELAY = 0xED0,
    PT_PATTERN_DELAY = 0xEE0,
    PT_SPEED = 0xF00,
};

constexpr int32_t PT_EFFECT_TONE_PORTA = 3;
constexpr int32_t PT_EFFECT_PORTA_VOLSLIDE = 5;
constexpr int32_t PT_EFFECT_SET_PANNING = 8;
constexpr int32_t PT_EFFECT_SAMPLE_OFFSET = 9;
constexpr int32_t PT_EFFECT_SET_VOLUME = 12;
constexpr int32_t PT_EFFECT_EXTENDED = 14;

// One cell of the current row, taken apart.
struct pt_cell {
    int32_t sample, note, effect, param, x, y, key;
};

pt_cell pt_read_cell(const uint8_t *c) {
    pt_cell cell;
    cell.sample = c[0];
    cell.note = c[1];
    cell.effect = c[2];
    cell.param = c[3];
    cell.x = cell.param >> 4;
    cell.y = cell.param & 15;
    cell.key = cell.effect == PT_EFFECT_EXTENDED ? 0xE00 + cell.x * 16 : cell.effect * 256;
    return cell;
}

// P(f, n). The table is one array of 16 x 85 entries: an arpeggio past the
// last note of a row reads on into the next row. Past the very end of the
// table it reads the last entry.
int32_t pt_period(int32_t finetune, int32_t note) {
    constexpr int32_t entries = PT_FINETUNES * PT_PERIOD_ENTRIES;
    int32_t i = finetune * PT_PERIOD_ENTRIES + note;
    if (i >= entries) i = entries - 1;
    return pt_period_table[i / PT_PERIOD_ENTRIES][i % PT_PERIOD_ENTRIES];
}

// The mixer takes periods of 1 and above; a vibrato deep enough on a small
// period, or a slide on a channel that never had a note, would reach 0 or
// less.
void pt_send_period(int32_t period) { snd_ops.set_period(period < 1 ? 1 : period); }

int32_t pt_clamp_volume(int32_t v) { return v < 0 ? 0 : v > PT_MAX_VOLUME ? PT_MAX_VOLUME : v; }

void pt_volume_slide(pt_channel &ch, const pt_cell &cell) {
    if (cell.param > 15)
        ch.volume += cell.x;
    else
        ch.volume -= cell.y;
    ch.volume = pt_clamp_volume(ch.volume);
    snd_ops.set_volume(ch.volume);
}

void pt_slide_to_target(pt_channel &ch) {
    if (ch.period < ch.target) {
        ch.period += ch.porta_speed;
        if (ch.period > ch.target) ch.period = ch.target;
    } else if (ch.period > ch.target) {
        ch.period -= ch.porta_speed;
        if (ch.period < ch.target) ch.period = ch.target;
    }
}

// The note at or below the sliding pitch: the largest index whose period is
// still at least the channel's.
int32_t pt_glissando_period(const pt_channel &ch) {
    int32_t i = PT_NOTES;
    while (i > 0 && pt_period(ch.finetune, i) < ch.period) i--;
    return pt_period(ch.finetune, i);
}

void pt_vibrato_step(pt_channel &ch) {
    pt_send_period(ch.period + pt_state.vibrato_wave[ch.vib_pos] * ch.vib_depth / 127);
    ch.vib_pos = (ch.vib_pos + ch.vib_speed) & 63;
}

void pt_tremolo_step(pt_channel &ch) {
    int32_t v = ch.volume + pt_state.tremolo_wave[ch.trem_pos] * ch.trem_depth / 127;
    ch.trem_pos = (ch.trem_pos + ch.trem_speed) & 63;
    snd_ops.set_volume(pt_clamp_volume(v));
}

// Note cut and note delay act on tick y, or on the row's last tick when y
// lies beyond it; y = 0 never acts.
bool pt_delayed_tick_due(int32_t t, int32_t y) {
    const uint32_t speed = pt_state.speed;
    return uint32_t(t) == uint32_t(y) || (uint32_t(t) == speed - 1 && uint32_t(y) >= speed);
}

void pt_pattern_loop(pt_channel &ch, int32_t y) {
    pt_player &st = pt_state;
    if (y == 0) {
        // The row is 63 or less here, but an earlier channel's jump may have
        // set it to the row before its loop start, -1 at the least: a loop
        // start is a row of the pattern.
        int32_t row = st.row.load(std::memory_order_relaxed);
        ch.loop_row = row < 0 ? 0 : row;
        return;
    }
    if (ch.loop_count == 0) {
        ch.loop_count = y;
    } else if (--ch.loop_count == 0) {
        return;
    }
    st.row.store(ch.loop_row - 1, std::memory_order_relaxed);  // the next row change lands on it
}

void pt_row_start(int32_t c, const pt_cell &cell) {
    pt_player &st = pt_state;
    pt_channel &ch = st.channels[c];
    // Only 1..31 name a sample; a larger number in a cell is taken as none.
    if (cell.sample != 0 && cell.sample <= PT_SAMPLES) {
        ch.sample.store(cell.sample, std::memory_order_relaxed);
        ch.panning = pt_pan_nibble[c] * 16;
        ch.volume = pt_module.samples[cell.sample].volume;
        if (cell.effect != PT_EFFECT_SET_VOLUME) snd_ops.set_volume(ch.volume);
        if (cell.effect != PT_EFFECT_SET_PANNING) snd_ops.set_panning(ch.panning);
        snd_ops.set_sample(cell.sample);
    }
    if (cell.note < PT_NOTES) {
        ch.finetune = pt_module.samples[ch.sample.load(std::memory_order_relaxed)].finetune;
        ch.target = pt_period(ch.finetune, cell.note);
        if (cell.effect != PT_EFFECT_TONE_PORTA && cell.effect != PT_EFFECT_PORTA_VOLSLIDE &&
            cell.key != PT_NOTE_DELAY) {
            ch.period = ch.target;
            pt_send_period(ch.period);
            if (cell.effect != PT_EFFECT_SAMPLE_OFFSET) snd_ops.set_position(0);
            ch.note = cell.note;
        }
    }
    switch (cell.key) {
    case PT_ARPEGGIO:
        if (cell.param != 0) pt_send_period(pt_period(ch.finetune, ch.note));
        break;
    case PT_SET_PANNING:
        ch.panning = cell.param;
        snd_ops.set_panning(cell.param);
        break;
    case PT_SAMPLE_OFFSET:
        snd_ops.set_position(uint32_t(cell.param) * 256);
        break;
    case PT_POSITION_JUMP:
        st.row.store(PT_ROWS - 1, std::memory_order_relaxed);
        st.order.store(cell.param - 1, std::memory_order_relaxed);
        break;
    case PT_SET_VOLUME:
        ch.volume = cell.param;
        snd_ops.set_volume(cell.param);
        break;
    case PT_PATTERN_BREAK:
        st.row.store(PT_ROWS - 1, std::memory_order_relaxed);
        st.break_row = 10 * cell.x + cell.y;
        // A pattern has 64 rows; a break to a row past them starts the next
        // pattern at its top.
        if (st.break_row >= PT_ROWS) st.break_row = 0;
        break;
    case PT_FINE_SLIDE_UP:
        if (ch.period > PT_PERIOD_MIN) pt_send_period(--ch.period);
        break;
    case PT_FINE_SLIDE_DOWN:
        if (ch.period < PT_PERIOD_MAX) pt_send_period(++ch.period);
        break;
    case PT_GLISSANDO:
        ch.glissando = cell.y;
        break;
    case PT_VIBRATO_WAVE:
        if (cell.y <= 3) ch.vib_pos = 0;
        st.vibrato_wave = pt_waveforms[cell.y & 3];
        break;
    case PT_SET_FINETUNE:
        ch.finetune = cell.y;
        break;
    case PT_PATTERN_LOOP:
        pt_pattern_loop(ch, cell.y);
        break;
    case PT_TREMOLO_WAVE:
        if (cell.y <= 3) ch.trem_pos = 0;
        st.tremolo_wave = pt_waveforms[cell.y & 3];
        break;
    case PT_PAN_NIBBLE:
        pt_pan_nibble[c] = uint8_t(cell.y);
        snd_ops.set_panning(cell.y * 16);
        break;
    case PT_FINE_VOLUME_UP:
        if (ch.volume < PT_MAX_VOLUME) snd_ops.set_volume(++ch.volume);
        break;
    case PT_FINE_VOLUME_DOWN:
        if (ch.volume > 0) snd_ops.set_volume(--ch.volume);
        break;
    case PT_PATTERN_DELAY:
        ch.delay = cell.y;
        break;
    case PT_SPEED:
        if (cell.param < 32)
            st.speed = uint32_t(cell.param);
        else
            st.tempo = cell.param;
        break;
    default:
        break;
    }
}

void pt_later_tick(int32_t c, const pt_cell &cell, int32_t t) {
    pt_channel &ch = pt_state.channels[c];
    switch (cell.key) {
    case PT_ARPEGGIO:
        if (cell.param == 0) break;
        switch (t % 3) {
        case 0: pt_send_period(pt_period(ch.finetune, ch.note)); break;
        case 1: pt_send_period(pt_period(ch.finetune, ch.note + cell.x)); break;
        default: pt_send_period(pt_period(ch.finetune, ch.note + cell.y)); break;
        }
        break;
    case PT_SLIDE_UP:
        ch.period -= cell.param;
        if (ch.period < PT_PERIOD_MIN) ch.period = PT_PERIOD_MIN;
        pt_send_period(ch.period);
        break;
    case PT_SLIDE_DOWN:
        ch.period += cell.param;
        if (ch.period > PT_PERIOD_MAX) ch.period = PT_PERIOD_MAX;
        pt_send_period(ch.period);
        break;
    case PT_TONE_PORTA:
        if (cell.param != 0) ch.porta_speed = cell.param;
        pt_slide_to_target(ch);
        pt_send_period(ch.glissando ? pt_glissando_period(ch) : ch.period);
        break;
    case PT_VIBRATO:
        if (cell.y != 0) ch.vib_depth = cell.y;
        if (cell.x != 0) ch.vib_speed = cell.x;
        pt_vibrato_step(ch);
        break;
    case PT_PORTA_VOLSLIDE:
        pt_slide_to_target(ch);
        pt_send_period(ch.period);
        pt_volume_slide(ch, cell);
        break;
    case PT_VIBRATO_VOLSLIDE:
        pt_vibrato_step(ch);
        pt_volume_slide(ch, cell);
        break;
    case PT_TREMOLO:
        if (cell.y != 0) ch.trem_depth = 2 * cell.y;
        if (cell.x != 0) ch.trem_speed = cell.x;
        pt_tremolo_step(ch);
        break;
    case PT_VOLUME_SLIDE:
        pt_volume_slide(ch, cell);
        break;
    case PT_RETRIGGER:
        if (cell.y != 0 && cell.note < PT_NOTES && t % cell.y == 0) {
            ch.period = pt_period(ch.finetune, cell.note);
            snd_ops.set_volume(ch.volume);
            pt_send_period(ch.period);
            snd_ops.set_position(0);
        }
        break;
    case PT_NOTE_CUT:
        if (pt_delayed_tick_due(t, cell.y)) snd_ops.set_volume(0);
        break;
    case PT_NOTE_DELAY:
        if (cell.note < PT_NOTES && pt_delayed_tick_due(t, cell.y)) {
            ch.note = cell.note;
            ch.period = pt_period(ch.finetune, cell.note);
            snd_ops.set_volume(ch.volume);
            pt_send_period(ch.period);
            snd_ops.set_position(0);
        }
        break;
    default:
        break;
    }
}

}  // namespace

void pt_tick(void) {
    pt_player &st = pt_state;
    const pt_module_info &m = pt_module;
    const uint32_t channels = m.channels;
    if (st.speed != 0) {
        int32_t tick = st.tick.load(std::memory_order_relaxed) + 1;
        st.tick.store(tick, std::memory_order_relaxed);
        if (uint32_t(tick) >= st.speed) {
            st.tick.store(0, std::memory_order_relaxed);
            // A held row start processes nothing; the later ticks of the held
            // row repeat its per-tick effects.
            bool held = false;
            for (uint32_t c = 0; c < channels; c++)
                if (st.channels[c].delay > 0) {
                    st.channels[c].delay--;
                    held = true;
                }
            if (held) return;
            // The row before the order: a reader on the main thread may see
            // the new row with the old order, never a row past the pattern.
            int32_t row = st.row.load(std::memory_order_relaxed) + 1;
            int32_t order = st.order.load(std::memory_order_relaxed);
            if (row >= PT_ROWS) {
                row = st.break_row;
                st.break_row = 0;
                st.row.store(row, std::memory_order_relaxed);
                order++;
                if (order >= m.song_length) order = m.restart;
                st.order.store(order, std::memory_order_relaxed);
            } else {
                st.row.store(row, std::memory_order_relaxed);
                // A pattern loop on the row of a position jump keeps the
                // jump's order, p - 1. Inside the order list that order is
                // played, song length or not; only -1 (after B00) and 128..254
                // lie outside the list.
                if (order < 0 || order >= PT_ORDERS) {
                    order = order < 0 ? 0 : m.restart;
                    st.order.store(order, std::memory_order_relaxed);
                }
            }
            st.pattern = m.orders[order];
            st.row_cells.store(m.patterns[st.pattern] + row * channels * PT_CELL_BYTES,
                               std::memory_order_relaxed);
        }
    }
    const uint8_t *cells = st.row_cells.load(std::memory_order_relaxed);
    const int32_t tick = st.tick.load(std::memory_order_relaxed);
    for (uint32_t c = 0; c < channels; c++) {
        snd_ops.select_voice(int32_t(c));
        pt_cell cell = pt_read_cell(cells + c * PT_CELL_BYTES);
        if (tick == 0)
            pt_row_start(int32_t(c), cell);
        else
            pt_later_tick(int32_t(c), cell, tick);
    }
}

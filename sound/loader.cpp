// loader.cpp -- the module loader: MOD images converted in place, the period
// table and the vibrato and tremolo waveforms.
#include <cstdlib>
#include <cstring>

#include "sound/pt.h"
#include "sound/snd.h"

pt_module_info pt_module;

// ---------------------------------------------------------------------------
// The period table.
//
// Row 0 is the classic table. The other rows are row 0 retuned by the row's
// finetune, 2^(-f/96), and rounded -- but rounded the way the classic tables
// are built, from one reference octave: each row starts from its retuned
// octave 2 (856..453 in row 0) kept exact, X. Octave 2 is X rounded to the
// nearest integer; octaves 1 and 0 are exactly twice and four times that (as
// 3424 = 4 x 856 in row 0); octaves 3, 4 and 5 are X / 2, X / 4 and X / 8
// rounded; octave 6 is octave 5 halved, dropping the half (as 37 = 75 / 2 in
// row 0). Rounding every entry on its own misses the classic rows' first and
// last entries (3400 for finetune +1, 30 at the top of finetune -7); this way
// all of them come out.

namespace {

constexpr uint16_t pt_row0[PT_NOTES] = {
    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812,
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960,  906,
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480,  453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,
    107,  101,  95,   90,   85,   80,   75,   71,   67,   63,   60,   56,
    53,   50,   47,   45,   42,   40,   37,   35,   33,   31,   30,   28,
};

// 2^x for |x| < 0.1 from its series; exact to far below what rounding needs.
constexpr long double pt_exp2_small(long double x) {
    constexpr long double ln2 = 0.693147180559945309417232121458176568L;
    long double y = x * ln2, term = 1.0L, sum = 1.0L;
    for (int32_t k = 1; k < 24; k++) {
        term *= y / k;
        sum += term;
    }
    return sum;
}

constexpr uint16_t pt_round(long double v) { return uint16_t(int64_t(v + 0.5L)); }

struct pt_period_rows {
    uint16_t period[PT_FINETUNES][PT_PERIOD_ENTRIES];
};

constexpr pt_period_rows pt_build_periods() {
    pt_period_rows t{};
    for (int32_t i = 0; i < PT_NOTES; i++) t.period[0][i] = pt_row0[i];
    for (int32_t row = 1; row < PT_FINETUNES; row++) {
        int32_t f = row < 8 ? row : row - 16;  // eighths of a semitone, signed
        long double tune = pt_exp2_small(-f / 96.0L);
        for (int32_t k = 0; k < 12; k++) {
            long double x = pt_row0[24 + k] * tune;
            uint16_t octave2 = pt_round(x);
            uint16_t octave5 = pt_round(x / 8);
            t.period[row][k] = uint16_t(octave2 * 4);
            t.period[row][12 + k] = uint16_t(octave2 * 2);
            t.period[row][24 + k] = octave2;
            t.period[row][36 + k] = pt_round(x / 2);
            t.period[row][48 + k] = pt_round(x / 4);
            t.period[row][60 + k] = octave5;
            t.period[row][72 + k] = uint16_t(octave5 / 2);
        }
    }
    for (int32_t row = 0; row < PT_FINETUNES; row++)
        t.period[row][PT_NOTES] = t.period[row][PT_NOTES - 1];
    return t;
}

constexpr pt_period_rows pt_periods = pt_build_periods();

// The first and last entries every row must have.
constexpr uint16_t pt_first_entries[PT_FINETUNES] = {3424, 3400, 3376, 3352, 3328, 3304,
                                                     3280, 3256, 3628, 3600, 3576, 3548,
                                                     3524, 3500, 3472, 3448};
constexpr uint16_t pt_last_entries[PT_FINETUNES] = {28, 28, 28, 27, 27, 27, 27, 27,
                                                    30, 30, 29, 29, 29, 29, 28, 28};
constexpr bool pt_periods_hit_the_classic_bounds() {
    for (int32_t row = 0; row < PT_FINETUNES; row++)
        if (pt_periods.period[row][0] != pt_first_entries[row] ||
            pt_periods.period[row][83] != pt_last_entries[row] ||
            pt_periods.period[row][84] != pt_last_entries[row])
            return false;
    return true;
}
static_assert(pt_periods_hit_the_classic_bounds());

// A pattern of empty cells (no sample, no note, no command), played for the
// patterns that a short image does not hold.
struct pt_blank {
    uint8_t cells[PT_MAX_CHANNELS * PT_ROWS * PT_CELL_BYTES];
};
constexpr pt_blank pt_make_blank() {
    pt_blank b{};
    for (int32_t i = 0; i < PT_MAX_CHANNELS * PT_ROWS; i++) b.cells[i * PT_CELL_BYTES + 1] = PT_NO_NOTE;
    return b;
}
constexpr pt_blank pt_blank_pattern = pt_make_blank();

// Signatures in the order they are searched; "STOP" ends the table.
struct pt_signature {
    char text[5];
    uint32_t channels;
};
constexpr pt_signature pt_signatures[] = {
    {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},
    {"OCTA", 8},  {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14},
    {"16CH", 16}, {"18CH", 18}, {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26},
    {"28CH", 28}, {"30CH", 30}, {"32CH", 32}, {"STOP", 0},
};

const char pt_error_unknown[] = "pt_takemod error: unknown module type!";
const char pt_error_short[] = "pt_takemod error: module shorter than its header!";

uint32_t pt_word(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

const uint16_t (&pt_period_table)[PT_FINETUNES][PT_PERIOD_ENTRIES] = pt_periods.period;

int16_t pt_waveforms[4][PT_WAVE_STEPS] = {
    {0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,
     244,  250,  253,  255,  253,  250,  244,  235,  224,  212,  197,  180,  161,
     141,  120,  97,   74,   49,   24,   0,    -24,  -49,  -74,  -97,  -120, -141,
     -161, -180, -197, -212, -224, -235, -244, -250, -253, -255, -253, -250, -244,
     -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24},
    {},
    {0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
     255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
     0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
     -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256,
     -256, -256},
    {},
};

void pt_convert_pattern(uint8_t *pattern) {
    const uint32_t cells = pt_module.channels * PT_ROWS;
    for (uint32_t i = 0; i < cells; i++) {
        uint8_t *c = pattern + i * PT_CELL_BYTES;
        uint32_t period = uint32_t(c[0] & 0x0F) << 8 | c[1];
        uint8_t sample = uint8_t((c[0] & 0xF0) | (c[2] >> 4));
        uint8_t effect = c[2] & 0x0F;
        // Row 0 descends: a period between two notes becomes the higher note.
        uint8_t note = PT_NO_NOTE;
        for (int32_t n = 0; n < PT_NOTES; n++)
            if (period >= pt_row0[n]) {
                note = uint8_t(n);
                break;
            }
        c[0] = sample;
        c[1] = note;
        c[2] = effect;
    }
}

// Everything is checked against the image's length: a short image, and
// patterns, sample data or loops beyond its end are cut to what is there, so
// neither the loader nor the mixer reads outside the image and its slack.
int32_t pt_takemod(uint8_t *image, uint32_t length) {
    pt_module_info &m = pt_module;
    const char *error = m.error;
    std::memset(&m, 0, sizeof m);
    m.error = error;
    for (const uint8_t *&p : m.patterns) p = pt_blank_pattern.cells;
    if (length < PT_PATTERNS_AT) {
        m.error = pt_error_short;
        return 0;
    }

    const uint8_t *cursor = image + PT_TITLE_BYTES;
    for (int32_t s = 1; s <= PT_SAMPLES; s++, cursor += PT_SAMPLE_HEADER_BYTES) {
        pt_sample_info &info = m.samples[s];
        info.length = pt_word(cursor + 22) * 2;
        info.finetune = cursor[24] & 0x0F;
        info.volume = cursor[25] > PT_MAX_VOLUME ? PT_MAX_VOLUME : cursor[25];
        info.loop_start = pt_word(cursor + 26) * 2;
        info.loop_length = pt_word(cursor + 28) * 2;
    }
    // The order list has 128 entries, so no more can be played.
    m.song_length = cursor[0] > PT_ORDERS ? uint8_t(PT_ORDERS) : cursor[0];
    m.restart = cursor[1] > 126 ? 0 : cursor[1];
    cursor += 2;
    // Pattern numbers above 127 have no pattern; such an entry plays pattern 0.
    for (int32_t i = 0; i < PT_ORDERS; i++)
        m.orders[i] = cursor[i] < PT_MAX_PATTERNS ? cursor[i] : 0;
    cursor += PT_ORDERS;
    std::memcpy(m.signature, cursor, 4);
    m.signature[4] = 0;

    const pt_signature *sig = pt_signatures;
    while (std::strcmp(sig->text, "STOP") != 0 && std::strncmp(sig->text, m.signature, 4) != 0)
        sig++;
    m.channels = sig->channels;
    if (m.channels == 0) {
        m.error = pt_error_unknown;
        return 0;
    }

    uint8_t highest = 0;
    for (uint8_t p : m.orders)
        if (p > highest) highest = p;
    m.highest_pattern = highest;

    // Offsets rather than pointers: a header may claim far more than the image.
    const uint64_t pattern_bytes = uint64_t(m.channels) * PT_ROWS * PT_CELL_BYTES;
    uint64_t at = PT_PATTERNS_AT;
    for (uint32_t p = 0; p <= highest; p++, at += pattern_bytes) {
        if (at + pattern_bytes > length) continue;  // not in the image: stays blank
        m.patterns[p] = image + at;
        pt_convert_pattern(image + at);
    }

    // Samples and loops go to the mixer as the header gives them, cut only
    // where the image ends: a sample to the bytes there are, a loop to end no
    // later than the image (a loop end equal to the room left is the byte
    // after the image, which the caller's slack holds). A loop whose restart
    // point lies past the image does not loop. So the mixer, which reads up to
    // the loop end and one byte past its position, stays within the image and
    // its PT_IMAGE_SLACK bytes.
    for (int32_t s = 1; s <= PT_SAMPLES; s++) {
        const pt_sample_info &info = m.samples[s];
        const uint64_t here = at;
        at += info.length;
        if (info.length == 0 || here >= length) continue;
        const uint64_t room = length - here;
        const uint32_t len = info.length < room ? info.length : uint32_t(room);
        uint32_t loop_start = info.loop_start;
        uint64_t loop_end = uint64_t(info.loop_start) + info.loop_length;
        int32_t looped = info.loop_length > 2;
        if (looped && uint64_t(loop_start) + 1 > room) looped = 0;
        if (looped && loop_end > room) loop_end = room;
        snd_ops.upload_sample(s, reinterpret_cast<const int8_t *>(image + here), len, loop_start,
                              uint32_t(loop_end), looped);
    }
    snd_ops.set_channel_count(int32_t(m.channels));
    return 1;
}

void pt_reset(void) {
    pt_player &st = pt_state;
    for (pt_channel &ch : st.channels) {
        ch.target = 0;
        ch.porta_speed = 0;
        ch.sample.store(0, std::memory_order_relaxed);
        ch.volume = 0;
        ch.note = 0;
        ch.period = 0;
        ch.finetune = 0;
        ch.trem_pos = 0;
        ch.trem_depth = 0;
        ch.trem_speed = 0;
        ch.vib_pos = 0;
        ch.vib_depth = 0;
        ch.vib_speed = 0;
        ch.loop_row = 0;
        ch.loop_count = 0;
        ch.delay = 0;
    }
    // The first tick wraps the tick counter and the row, and plays row 0 of
    // order 0.
    st.order.store(-1, std::memory_order_relaxed);
    st.break_row = 0;
    st.speed = 6;
    st.tempo = 125;
    st.tick.store(5, std::memory_order_relaxed);
    st.pattern = 0;
    st.row.store(PT_ROWS - 1, std::memory_order_relaxed);
    st.row_cells.store(pt_blank_pattern.cells, std::memory_order_relaxed);
    st.vibrato_wave = pt_waveforms[0];
    st.tremolo_wave = pt_waveforms[0];
    for (int32_t i = 0; i < PT_WAVE_STEPS; i++) {
        int32_t r = std::rand();
        pt_waveforms[3][i] = int16_t(r % 511 - 256);
        pt_waveforms[1][i] = int16_t(255 - 8 * i);
    }
}

int32_t pt_load_module(uint8_t *image, uint32_t length) {
    pt_state.row.store(0, std::memory_order_relaxed);
    pt_state.order.store(0, std::memory_order_relaxed);
    if (!pt_takemod(image, length)) return 0;
    pt_reset();
    return 1;
}

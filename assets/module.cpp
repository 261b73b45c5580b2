// module.cpp -- the placeholder music: a short 10-channel loop in A minor that
// runs through every position the scene script waits for.
//
// Timing: speed 3 throughout, 16 rows per order for orders 0..22 (a pattern
// break on row 15), then order 23 plays rows 0..57 and stops the song with
// F00 on row 57 (position 2357). That is 426 rows, 1278 ticks: about 26 s at
// 50 ticks per second, 29 s at 44.1. A bar is 32 rows (two orders), a
// sixteenth note two rows.
//
// Channels: 0 kick (and the speed, break and stop commands), 1 snare,
// 2 hi-hat, 3 bass, 4..6 pad chord, 7 lead, 8 plucked arpeggio, 9 echo of the
// lead three rows later.
//
// Every tonal sample holds whole cycles of 32 samples, so all of them are in
// tune with each other; at note 36 (period 428) a cycle sounds at about 259 Hz.
// Looped samples keep one spare cycle piece after the loop: the player's mixer
// plays a loop through its end index inclusive, and that byte must continue
// the waveform.
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/forge.h"
#include "assets/modfile.h"

namespace {

constexpr int32_t CHANNELS = 10;
constexpr int32_t HALF_BAR = 16;                // rows per order 0..22
constexpr int32_t ORDERS = 24;
constexpr int32_t END_ROWS = 58;                // rows played of order 23 (0..57)
constexpr int32_t ROWS = (ORDERS - 1) * HALF_BAR + END_ROWS;
constexpr double RATE = 3546836.0 / 428.0;      // sample rate of note 36
constexpr double PI = 3.14159265358979323846;

enum : uint8_t { S_KICK = 1, S_SNARE, S_HAT, S_BASS, S_PAD, S_LEAD, S_PLUCK };
enum : int32_t { CH_KICK, CH_SNARE, CH_HAT, CH_BASS, CH_PAD, CH_LEAD = 7, CH_ARP, CH_ECHO };

// A small deterministic noise source (the same bytes every build).
struct noise {
    uint32_t state = 0x2545F491u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(int32_t(state >> 8) - (1 << 23)) / double(1 << 23);
    }
};

int8_t to_sample(double v) {
    double s = std::round(v * 127.0);
    return int8_t(s > 127 ? 127 : s < -127 ? -127 : s);
}

forge_mod_sample make_kick() {
    forge_mod_sample s{"kick", {}, 0, 50, 0, 0};
    double phase = 0;
    for (int32_t n = 0; n < 2400; n++) {
        double t = n / RATE;
        phase += 2 * PI * (45.0 + 120.0 * std::exp(-t / 0.03)) / RATE;
        s.data.push_back(to_sample(0.95 * std::exp(-t / 0.13) * std::sin(phase)));
    }
    return s;
}

forge_mod_sample make_snare() {
    forge_mod_sample s{"snare", {}, 0, 38, 0, 0};
    noise rng;
    for (int32_t n = 0; n < 2800; n++) {
        double t = n / RATE;
        double tone = 0.45 * std::exp(-t / 0.035) * std::sin(2 * PI * 185.0 * t);
        double hiss = 0.55 * std::exp(-t / 0.075) * rng.next();
        s.data.push_back(to_sample(tone + hiss));
    }
    return s;
}

forge_mod_sample make_hat() {
    forge_mod_sample s{"hihat", {}, 0, 24, 0, 0};
    noise rng;
    double last = 0;
    for (int32_t n = 0; n < 900; n++) {
        double t = n / (2 * RATE);  // played an octave up
        double v = rng.next();
        s.data.push_back(to_sample(0.6 * std::exp(-t / 0.018) * (v - last)));
        last = v;
    }
    return s;
}

// A looped sample: cycles of 32 samples from wave(phase 0..1), a loop of
// loop_cycles cycles and one more cycle after it.
template <typename Wave>
forge_mod_sample make_looped(const char *name, uint8_t volume, int32_t loop_cycles, Wave wave) {
    forge_mod_sample s{name, {}, 0, volume, 0, uint32_t(32 * loop_cycles)};
    for (int32_t n = 0; n < 32 * (loop_cycles + 1); n++) s.data.push_back(to_sample(wave(n)));
    return s;
}

forge_mod_sample make_bass() {
    return make_looped("bass", 44, 1, [](int32_t n) {
        double x = 2 * PI * n / 32.0, v = 0;
        for (int32_t k = 1; k <= 5; k++) v += std::sin(k * x) / (k * 1.3);
        return 0.62 * v;
    });
}

// Two voices 1/128 apart beat slowly across the 128-cycle loop: a soft chorus.
forge_mod_sample make_pad() {
    return make_looped("pad", 18, 128, [](int32_t n) {
        double a = 2 * PI * n / 32.0, b = a * 129.0 / 128.0;
        double v = std::sin(a) + 0.3 * std::sin(2 * a) + std::sin(b) + 0.25 * std::sin(3 * b);
        return 0.36 * v;
    });
}

forge_mod_sample make_lead() {
    return make_looped("lead", 34, 2, [](int32_t n) {
        double x = 2 * PI * n / 32.0;
        return 0.7 * (std::sin(x) + std::sin(3 * x) / 4 + std::sin(5 * x) / 9 + std::sin(2 * x) / 6);
    });
}

// A plucked string: a burst of noise through a 32-sample delay line that
// averages and loses a little each pass.
forge_mod_sample make_pluck() {
    forge_mod_sample s{"pluck", {}, 0, 30, 0, 0};
    noise rng;
    std::vector<double> line(32);
    for (double &v : line) v = rng.next();
    double prev = 0;
    for (int32_t n = 0; n < 4000; n++) {
        double v = line[size_t(n % 32)];
        line[size_t(n % 32)] = 0.996 * 0.5 * (v + prev);
        prev = v;
        s.data.push_back(to_sample(0.8 * v));
    }
    return s;
}

// The song as one long list of rows, cut into patterns at the end.
struct timeline {
    std::vector<forge_mod_cell> cells = std::vector<forge_mod_cell>(size_t(ROWS) * CHANNELS);
    forge_mod_cell &at(int32_t row, int32_t ch) { return cells[size_t(row) * CHANNELS + size_t(ch)]; }
    void note(int32_t row, int32_t ch, uint8_t sample, int32_t note_index, uint8_t effect = 0,
              uint8_t param = 0) {
        if (row < 0 || row >= ROWS) return;
        forge_mod_cell &c = at(row, ch);
        c.sample = sample;
        c.period = forge_mod_period(note_index);
        c.effect = effect;
        c.param = param;
    }
    void effect(int32_t row, int32_t ch, uint8_t effect, uint8_t param) {
        if (row < 0 || row >= ROWS) return;
        at(row, ch).effect = effect;
        at(row, ch).param = param;
    }
};

struct chord {
    int32_t bass;          // root in octave 1
    int32_t pad[3];        // voicing around octave 2..3
    int32_t arp_root;      // root of the arpeggio, octave 3
    uint8_t arp;           // 0xy: third and fifth above arp_root
};

// Am F C G Am F C G Dm F E, then the E again for half a bar.
const chord chords[] = {
    {21, {33, 36, 40}, 45, 0x37}, {17, {33, 36, 41}, 41, 0x47}, {24, {31, 36, 40}, 48, 0x47},
    {19, {31, 35, 38}, 43, 0x47}, {21, {33, 36, 40}, 45, 0x37}, {17, {33, 36, 41}, 41, 0x47},
    {24, {31, 36, 40}, 48, 0x47}, {19, {31, 35, 38}, 43, 0x47}, {26, {33, 38, 41}, 50, 0x37},
    {17, {33, 36, 41}, 41, 0x47}, {16, {32, 35, 40}, 40, 0x47}, {16, {32, 35, 40}, 40, 0x47},
};
const chord ending = {21, {33, 36, 40}, 45, 0x37};

// The lead from bar 5 on: (bar, row in the bar, note); -1 rests.
struct lead_note {
    int32_t bar, row, note;
};
const lead_note melody[] = {
    {5, 0, 48},  {5, 12, 45}, {5, 16, 48}, {5, 20, 50}, {5, 24, 48},
    {6, 0, 52},  {6, 16, 50}, {6, 24, 48}, {6, 28, 50},
    {7, 0, 50},  {7, 8, 47},  {7, 16, 43}, {7, 24, -1},
    {8, 0, 53},  {8, 12, 52}, {8, 16, 50}, {8, 24, 45},
    {9, 0, 48},  {9, 8, 50},  {9, 12, 52}, {9, 16, 53}, {9, 28, 52},
    {10, 0, 52}, {10, 8, 50}, {10, 12, 48}, {10, 16, 47}, {10, 24, 44},
    {11, 0, 47}, {11, 8, 50},
    {12, 0, 45},  // order 23: the last note
};

constexpr int32_t BARS = 12;  // bars 0..11 (bar 11 only half), then the ending at row 368
constexpr int32_t END_AT = (ORDERS - 1) * HALF_BAR;

bool drums_in(int32_t half) { return half >= 6 && !(half >= 15 && half <= 18); }

void write_bar(timeline &t, int32_t bar) {
    const chord &c = chords[bar];
    const int32_t base = bar * 32;
    for (int32_t r = 0; r < 32 && base + r < END_AT; r++) {
        const int32_t row = base + r, half = row / HALF_BAR;
        if (r == 0)
            for (int32_t v = 0; v < 3; v++) t.note(row, CH_PAD + v, S_PAD, c.pad[v]);
        if (r % 4 == 0) {
            // The arpeggio climbs an octave on the second half of the bar.
            t.note(row, CH_ARP, S_PLUCK, c.arp_root + (r >= 16 && bar % 2 ? 12 : 0), 0x0, c.arp);
        }
        if (half >= 2) {
            if (r % 4 == 0) t.note(row, CH_BASS, S_BASS, c.bass + (r % 16 == 12 ? 12 : 0));
            if (r % 4 == 0) t.note(row, CH_HAT, S_HAT, 48, 0xC, r % 8 == 4 ? 30 : 14);
        }
        if (drums_in(half)) {
            if (r % 8 == 0 || r == 22) t.note(row, CH_KICK, S_KICK, 36);
            if (r == 8 || r == 24) t.note(row, CH_SNARE, S_SNARE, 36);
        }
        // A snare roll into the ending.
        if (half == ORDERS - 2 && r >= 4 && r % 2 == 0)
            t.note(row, CH_SNARE, S_SNARE, 36, 0xC, uint8_t(16 + 3 * (r - 4)));
    }
}

void write_lead(timeline &t) {
    const size_t count = sizeof melody / sizeof melody[0];
    for (size_t i = 0; i < count; i++) {
        const lead_note &m = melody[i];
        const int32_t row = m.bar == BARS ? END_AT : m.bar * 32 + m.row;
        const int32_t next = i + 1 < count ? (melody[i + 1].bar == BARS ? END_AT
                                                                        : melody[i + 1].bar * 32 +
                                                                              melody[i + 1].row)
                                           : ROWS;
        if (m.note < 0) {
            t.effect(row, CH_LEAD, 0xC, 0);
            t.effect(row + 3, CH_ECHO, 0xC, 0);
            continue;
        }
        t.note(row, CH_LEAD, S_LEAD, m.note);
        t.note(row + 3, CH_ECHO, S_LEAD, m.note, 0xC, 12);
        // Held notes get a gentle vibrato after their start.
        if (next - row >= 8 && row < END_AT)
            for (int32_t r = row + 6; r < next; r++) t.effect(r, CH_LEAD, 0x4, 0x43);
    }
}

void write_ending(timeline &t) {
    const int32_t e = END_AT;
    t.note(e, CH_KICK, S_KICK, 36);
    t.note(e, CH_SNARE, S_SNARE, 36);
    t.note(e, CH_HAT, S_HAT, 48, 0xC, 40);
    t.note(e, CH_BASS, S_BASS, ending.bass);
    for (int32_t v = 0; v < 3; v++) t.note(e, CH_PAD + v, S_PAD, ending.pad[v]);
    for (int32_t r = 0; r < 32; r += 4)
        t.note(e + r, CH_ARP, S_PLUCK, ending.arp_root + (r >= 16 ? 12 : 0), 0x0, ending.arp);
    // Everything sustained fades out over the rest of the pattern.
    for (int32_t r = 16; r < END_ROWS - 1; r += 2)
        for (int32_t ch : {int32_t(CH_BASS), int32_t(CH_PAD), CH_PAD + 1, CH_PAD + 2,
                           int32_t(CH_LEAD), int32_t(CH_ECHO)})
            t.effect(e + r, ch, 0xA, 0x01);
    // Row 57 holds no note: speed 0 repeats its row start on every tick.
    t.effect(e + END_ROWS - 1, CH_KICK, 0xF, 0x00);
}

}  // namespace

std::vector<uint8_t> forge_make_module(void) {
    forge_mod_song song;
    song.title = "velmora 7 loop";
    song.channels = CHANNELS;
    song.samples = {make_kick(), make_snare(), make_hat(), make_bass(),
                    make_pad(), make_lead(), make_pluck()};

    timeline t;
    for (int32_t bar = 0; bar < BARS; bar++) write_bar(t, bar);
    write_lead(t);
    write_ending(t);
    t.effect(0, CH_KICK, 0xF, 0x03);
    for (int32_t o = 0; o + 1 < ORDERS; o++) t.effect(o * HALF_BAR + HALF_BAR - 1, CH_KICK, 0xD, 0x00);

    for (int32_t o = 0; o < ORDERS; o++) {
        forge_mod_pattern p = forge_mod_blank_pattern(CHANNELS);
        const int32_t rows = o + 1 < ORDERS ? HALF_BAR : END_ROWS;
        for (int32_t r = 0; r < rows; r++)
            for (int32_t ch = 0; ch < CHANNELS; ch++)
                forge_mod_at(p, CHANNELS, r, ch) = t.at(o * HALF_BAR + r, ch);
        song.patterns.push_back(p);
        song.orders.push_back(uint8_t(o));
    }
    return forge_mod_write(song, nullptr);
}

// music_instruments.cpp -- the 22 instruments of the production's music, each
// synthesised into signed 8-bit data.
//
// Tonal instruments are additive: every partial is a sine with its own
// envelope, a filter is the magnitude of its response at the partial, and the
// partials sit on whole multiples of one over the loop length, so a loop
// closes exactly and the data holds nothing above half its sampling rate. The
// samples per cycle fix how a note index sounds: 64 samples per cycle play a
// note index twelve below its MIDI pitch (note 48, period 214, 16574 Hz, is
// about C4); the mixer reads the nearest sample, so every tonal instrument is
// built with enough samples per cycle to be played between about 13 and 42
// kHz where the score uses it.
//
// Drums are built for the rate of one note (C4 in the score) from decaying
// sines and filtered noise; every one-shot fades to zero at its end, and
// every sample starts from zero where it is a tone.
#include <algorithm>
#include <cmath>

#include "assets/music.h"
#include "assets/synth.h"

namespace {

// Playing rate of a note index: the Amiga clock the mixer uses over the
// period of the classic table.
double note_rate(int32_t note) { return 3546836.0 / double(forge_mod_period(note)); }

constexpr int32_t KICK_NOTE = 48;   // 16574 Hz: kick, tom, impact
constexpr int32_t SNARE_NOTE = 55;  // 24803 Hz: snare, clap, crash, swell
constexpr int32_t HAT_NOTE = 60;    // 33148 Hz: hats, shaker, rim

// Samples per cycle 32, 64, 256 give transposes -24, -12, +12. The default
// volumes are the mix: every sample is built to full scale.
const music_instrument instrument_table[] = {
    {MUSIC_KICK, KICK_NOTE - 60, 26},
    {MUSIC_BASS, 12, 18},
    {MUSIC_PAD, -12, 16},
    {MUSIC_LEAD, -12, 22},
    {MUSIC_PLUCK, -12, 20},
    {MUSIC_SNARE, SNARE_NOTE - 60, 40},
    {MUSIC_HAT, HAT_NOTE - 60, 22},
    {MUSIC_OPEN_HAT, HAT_NOTE - 60, 18},
    {MUSIC_CRASH, SNARE_NOTE - 60, 26},
    {MUSIC_CLAP, SNARE_NOTE - 60, 30},
    {MUSIC_TOM, KICK_NOTE - 60, 30},
    {MUSIC_BELL, -12, 24},
    {MUSIC_CHIP, -24, 7},  // a square: loud for its peak
    {MUSIC_FLUTE, -12, 20},
    {MUSIC_CHOIR, -12, 18},
    {MUSIC_SUB, 12, 20},
    {MUSIC_NOISE, 0, 14},
    {MUSIC_IMPACT, KICK_NOTE - 60, 40},
    {MUSIC_SHAKER, HAT_NOTE - 60, 16},
    {MUSIC_SWELL, SNARE_NOTE - 60, 26},
    {MUSIC_PICK_BASS, 12, 22},
    {MUSIC_RIM, HAT_NOTE - 60, 20},
};

// ---- Assembling samples -------------------------------------------------

// A sustained sample: w holds `attack` samples and then exactly one loop.
forge_mod_sample sustained(const char *name, const synth_wave &w, int32_t attack) {
    forge_mod_sample s;
    s.name = name;
    s.data = synth_to_int8(w, synth_peak_gain(w, 127.0));
    s.loop_start = uint32_t(attack);
    s.loop_length = uint32_t(int32_t(w.size()) - attack);
    synth_loop_close(s.data, s.loop_start);
    return s;
}

// A one-shot: no offset, a short fade to silence at the end, full scale.
forge_mod_sample one_shot(const char *name, synth_wave w, bool remove_dc) {
    if (remove_dc) synth_remove_dc(w, 0.0008);
    const int32_t n = int32_t(w.size()), fade = std::min(n / 4, 400);
    for (int32_t i = 0; i < fade; i++) w[size_t(n - 1 - i)] *= synth_ramp(i, fade);
    forge_mod_sample s;
    s.name = name;
    s.data = synth_to_int8(w, synth_peak_gain(w, 127.0));
    if (s.data.size() % 2 != 0) s.data.push_back(0);
    return s;
}

// A straight fade-in over exactly one cycle. Notes start on a rising zero
// crossing, so the first half-cycle of a sine phase would leave every short
// note with an offset; this ramp takes away exactly that much, for every
// harmonic at once.
double cycle_ramp(int32_t i, int32_t cycle) { return i >= cycle ? 1.0 : double(i) / cycle; }

// Bandlimited square of frequency f (cycles per sample) at sample i, phase
// starting at the middle of a rising edge.
double square_at(double f, int32_t i) {
    double v = 0;
    for (int32_t h = 1; h * f < 0.45; h += 2) {
        const double turns = h * f * i;
        v += std::sin(2 * SYNTH_PI * (turns - std::floor(turns))) / h;
    }
    return v;
}

// ---- Drums ----------------------------------------------------------------

// Kick: a sine diving from about 430 Hz to 46 Hz, a click of filtered noise
// on top, both pushed into soft saturation for punch.
forge_mod_sample make_kick() {
    const double rate = note_rate(KICK_NOTE);
    const int32_t n = int32_t(0.42 * rate);
    synth_wave w(size_t(n), 0.0);
    synth_noise rng(11);
    synth_biquad lp;
    synth_biquad_lowpass(lp, synth_hz(3500, rate), 0.7);
    double phase = 0;
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        const double f = 46 + 120 * std::exp(-t / 0.045) + 260 * std::exp(-t / 0.005);
        const double body = std::sin(2 * SYNTH_PI * phase) * std::exp(-t / 0.26);
        phase += f / rate;
        phase -= std::floor(phase);
        const double click = synth_biquad_run(lp, rng.next()) * std::exp(-t / 0.002);
        w[size_t(i)] = synth_soft_clip(1.9 * body + 0.9 * click);
    }
    return one_shot("kick", w, true);
}

// Snare: two drum-head modes bent down at the strike, and a burst of noise
// through a high-pass and a band around 4 kHz for the wires. The script
// watches this one (instrument 6): it must cut through everything.
forge_mod_sample make_snare() {
    const double rate = note_rate(SNARE_NOTE);
    const int32_t n = int32_t(0.36 * rate);
    synth_wave w(size_t(n), 0.0);
    synth_noise rng(23);
    synth_biquad hp, bp;
    synth_biquad_highpass(hp, synth_hz(900, rate), 0.7);
    synth_biquad_bandpass(bp, synth_hz(4200, rate), 0.8);
    double p1 = 0, p2 = 0;
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        const double bend = 1 + 0.45 * std::exp(-t / 0.012);
        p1 += 188 * bend / rate;
        p2 += 336 * bend / rate;
        const double tone = (0.75 * std::sin(2 * SYNTH_PI * p1) + 0.4 * std::sin(2 * SYNTH_PI * p2)) *
                            std::exp(-t / 0.05);
        const double x = rng.next();
        const double hiss = (0.7 * synth_biquad_run(hp, x) + 0.9 * synth_biquad_run(bp, x)) *
                            std::exp(-t / 0.12) * (1 - std::exp(-t / 0.0012));
        w[size_t(i)] = synth_soft_clip(1.5 * (tone + hiss));
    }
    return one_shot("snare", w, true);
}

// Clap: four short bursts of band-passed noise, as several hands never meet
// at once, the last one with a tail.
forge_mod_sample make_clap() {
    const double rate = note_rate(SNARE_NOTE);
    const int32_t n = int32_t(0.34 * rate);
    synth_wave w(size_t(n), 0.0);
    synth_noise rng(31);
    synth_biquad b1, b2;
    synth_biquad_bandpass(b1, synth_hz(1150, rate), 1.1);
    synth_biquad_bandpass(b2, synth_hz(2500, rate), 1.4);
    const double bursts[] = {0.0, 0.011, 0.022, 0.035};
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        double env = 0;
        for (double b : bursts)
            if (t >= b) env = std::max(env, std::exp(-(t - b) / (b == bursts[3] ? 0.1 : 0.005)));
        const double x = rng.next();
        w[size_t(i)] = synth_soft_clip(2.2 * env * (synth_biquad_run(b1, x) + 0.6 * synth_biquad_run(b2, x)));
    }
    return one_shot("clap", w, true);
}

// The six detuned squares of the classic analogue hat, high-passed, with
// some noise on top.
synth_wave metal(double seconds, double decay, uint32_t seed) {
    const double rate = note_rate(HAT_NOTE);
    const int32_t n = int32_t(seconds * rate);
    const double freqs[] = {317, 465, 571, 779, 843, 1229};
    synth_wave w(size_t(n), 0.0);
    for (double f : freqs)
        for (int32_t i = 0; i < n; i++) w[size_t(i)] += square_at(synth_hz(f, rate), i);
    synth_noise rng(seed);
    synth_biquad h1, h2, hn;
    synth_biquad_highpass(h1, synth_hz(7000, rate), 0.8);
    synth_biquad_highpass(h2, synth_hz(7000, rate), 0.8);
    synth_biquad_highpass(hn, synth_hz(8000, rate), 0.7);
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        const double m = synth_biquad_run(h2, synth_biquad_run(h1, w[size_t(i)] / 6));
        const double s = synth_biquad_run(hn, rng.next());
        w[size_t(i)] = (m + 0.5 * s) * std::exp(-t / decay) * synth_ramp(i, 6);
    }
    return w;
}

forge_mod_sample make_hat() { return one_shot("closed hat", metal(0.09, 0.022, 41), true); }
forge_mod_sample make_open_hat() { return one_shot("open hat", metal(0.6, 0.17, 43), true); }

// Crash: scattered high partials over high-passed noise, a slow decay.
synth_wave crash_wave(double seconds) {
    const double rate = note_rate(SNARE_NOTE);
    const int32_t n = int32_t(seconds * rate);
    synth_noise rng(53);
    // Partials scattered over the upper octaves, each dying at its own rate.
    constexpr int32_t partials = 48;
    double freq[partials], tau[partials], phase[partials];
    for (int32_t k = 0; k < partials; k++) {
        freq[k] = synth_hz(2800 + 4200 * (rng.next() + 1), rate);
        tau[k] = 0.35 + 0.45 * (rng.next() + 1);
        phase[k] = SYNTH_PI * rng.next();
    }
    synth_wave w = synth_additive(
        n, partials, [&](int32_t k) { return freq[k]; }, [&](int32_t k) { return phase[k]; },
        [&](int32_t k, int32_t i) { return std::exp(-i / rate / tau[k]) / partials; });
    synth_biquad hp, b1, b2;
    synth_biquad_highpass(hp, synth_hz(2600, rate), 0.7);
    synth_biquad_bandpass(b1, synth_hz(5200, rate), 0.6);
    synth_biquad_bandpass(b2, synth_hz(9000, rate), 1.0);
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate, x = synth_biquad_run(hp, rng.next());
        const double hiss = 0.5 * x + 0.6 * synth_biquad_run(b1, x) + 0.5 * synth_biquad_run(b2, x);
        w[size_t(i)] = (4 * w[size_t(i)] + hiss) * std::exp(-t / 0.75) * (1 - std::exp(-t / 0.002));
    }
    return w;
}

forge_mod_sample make_crash() { return one_shot("crash", crash_wave(2.2), true); }

// The crash played backwards: a swell that ends where a crash would start.
forge_mod_sample make_swell() {
    synth_wave w = crash_wave(1.3);
    std::reverse(w.begin(), w.end());
    const int32_t n = int32_t(w.size());
    for (int32_t i = 0; i < n; i++) w[size_t(i)] *= synth_ramp(i, n / 3);
    return one_shot("swell", w, true);
}

// Tom: a sine falling a little at the strike; played at several pitches.
forge_mod_sample make_tom() {
    const double rate = note_rate(KICK_NOTE);
    const int32_t n = int32_t(0.5 * rate);
    synth_wave w(size_t(n), 0.0);
    synth_noise rng(61);
    double phase = 0;
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        phase += 98 * (1 + 0.55 * std::exp(-t / 0.05)) / rate;
        const double body = std::sin(2 * SYNTH_PI * phase) * std::exp(-t / 0.2);
        w[size_t(i)] = synth_soft_clip(1.4 * body + 0.35 * rng.next() * std::exp(-t / 0.004));
    }
    return one_shot("tom", w, true);
}

// Impact: a very low dive with a rumble of low-passed noise and a crack,
// for the big moments.
forge_mod_sample make_impact() {
    const double rate = note_rate(KICK_NOTE);
    const int32_t n = int32_t(1.4 * rate);
    synth_wave w(size_t(n), 0.0);
    synth_noise rng(71);
    synth_biquad lp1, lp2, hp;
    synth_biquad_lowpass(lp1, synth_hz(160, rate), 0.7);
    synth_biquad_lowpass(lp2, synth_hz(160, rate), 0.7);
    synth_biquad_highpass(hp, synth_hz(1500, rate), 0.7);
    double phase = 0;
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        phase += (36 + 80 * std::exp(-t / 0.12)) / rate;
        const double body = std::sin(2 * SYNTH_PI * phase) * std::exp(-t / 0.45);
        const double x = rng.next();
        const double rumble = 6 * synth_biquad_run(lp2, synth_biquad_run(lp1, x)) * std::exp(-t / 0.5);
        const double crack = synth_biquad_run(hp, x) * std::exp(-t / 0.012);
        w[size_t(i)] = synth_soft_clip(1.6 * body + rumble + 0.7 * crack);
    }
    return one_shot("impact", w, true);
}

// Shaker: band-passed noise with a soft attack.
forge_mod_sample make_shaker() {
    const double rate = note_rate(HAT_NOTE);
    const int32_t n = int32_t(0.12 * rate);
    synth_wave w(size_t(n), 0.0);
    synth_noise rng(83);
    synth_biquad bp, hp;
    synth_biquad_bandpass(bp, synth_hz(7500, rate), 0.8);
    synth_biquad_highpass(hp, synth_hz(4000, rate), 0.7);
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        const double env = synth_ramp(t, 0.014) * std::exp(-t / 0.035);
        w[size_t(i)] = env * synth_biquad_run(hp, synth_biquad_run(bp, rng.next()));
    }
    return one_shot("shaker", w, true);
}

// Rim: two short tones and a click.
forge_mod_sample make_rim() {
    const double rate = note_rate(HAT_NOTE);
    const int32_t n = int32_t(0.07 * rate);
    synth_wave w(size_t(n), 0.0);
    synth_noise rng(89);
    for (int32_t i = 0; i < n; i++) {
        const double t = i / rate;
        const double tone = 0.8 * std::sin(2 * SYNTH_PI * 1650 * t) * std::exp(-t / 0.011) +
                            0.6 * std::sin(2 * SYNTH_PI * 520 * t) * std::exp(-t / 0.02);
        w[size_t(i)] = synth_soft_clip(1.5 * (tone + 0.5 * rng.next() * std::exp(-t / 0.0015)));
    }
    return one_shot("rim", w, true);
}

// ---- Tonal instruments --------------------------------------------------

// Bass: a saw and square blend through a four-pole resonant low-pass whose
// cutoff falls from bright to dark over the attack, then holds; the loop is
// one cycle of 256 samples.
forge_mod_sample make_bass() {
    constexpr int32_t cycle = 256, attack = 10 * cycle, n = attack + cycle;
    auto cutoff = [&](int32_t i) { return 2.3 + 11.0 * std::exp(-std::min(i, attack) / 520.0); };
    auto level = [&](int32_t i) {
        return cycle_ramp(i, cycle) * (0.72 + 0.28 * std::exp(-std::min(i, attack) / 900.0));
    };
    synth_wave w = synth_additive(
        n, 64, [](int32_t k) { return double(k + 1) / cycle; }, [](int32_t) { return 0.0; },
        [&](int32_t k, int32_t i) {
            const int32_t h = k + 1;
            const double src = (h % 2 ? 1.0 : 0.5) / h + (h == 1 ? 0.7 : 0.0);
            return src * synth_lowpass_gain(h, cutoff(i), 1.6, 2) * level(i);
        });
    return sustained("bass", w, attack);
}

// The same bass picked: it dies within a sixteenth, so a line of short
// notes needs no cuts (a cut would click).
forge_mod_sample make_pick_bass() {
    constexpr int32_t cycle = 256, n = 12 * cycle;
    synth_wave w = synth_additive(
        n, 64, [](int32_t k) { return double(k + 1) / cycle; }, [](int32_t) { return 0.0; },
        [&](int32_t k, int32_t i) {
            const int32_t h = k + 1;
            const double src = (h % 2 ? 1.0 : 0.5) / h + (h == 1 ? 0.7 : 0.0);
            const double fc = 2.5 + 14.0 * std::exp(-i / 380.0);
            return src * synth_lowpass_gain(h, fc, 2.0, 2) * cycle_ramp(i, cycle) * std::exp(-i / 700.0);
        });
    return one_shot("pick bass", w, false);
}

// Sub bass: nearly a sine, for the drones and the slow parts.
forge_mod_sample make_sub() {
    constexpr int32_t cycle = 256, attack = 2 * cycle, n = attack + cycle;
    const double amps[] = {1.0, 0.22, 0.07};
    synth_wave w = synth_additive(
        n, 3, [](int32_t k) { return double(k + 1) / cycle; }, [](int32_t) { return 0.0; },
        [&](int32_t k, int32_t i) { return amps[k] * cycle_ramp(i, cycle); });
    return sustained("sub", w, attack);
}

// Three saws a 256th apart inside a loop of 256 cycles: each beats with the
// others once per loop, a slow chorus that closes with the loop.
forge_mod_sample make_pad() {
    constexpr int32_t cycle = 64, loop = cycle * 256, attack = 2048, n = attack + loop;
    constexpr int32_t harmonics = 24;
    const int32_t detune[3] = {256, 257, 255};
    double phase[3 * harmonics + 1];
    synth_noise rng(101);
    for (double &p : phase) p = SYNTH_PI * rng.next();
    synth_wave w = synth_additive(
        n, 3 * harmonics + 1,
        [&](int32_t k) {
            if (k == 3 * harmonics) return 128.0 / loop;  // an octave below, for warmth
            return double((k % harmonics + 1) * detune[k / harmonics]) / loop;
        },
        [&](int32_t k) { return phase[k]; },
        [&](int32_t k, int32_t i) {
            const double env = synth_ramp(i, attack);
            if (k == 3 * harmonics) return 0.35 * env;
            const int32_t h = k % harmonics + 1;
            return env * synth_lowpass_gain(h, 5.5, 0.9, 1) / h;
        });
    return sustained("pad", w, attack);
}

// A vowel: a falling source spectrum shaped by three formants placed for
// voices around C4, three voices a 256th apart, and a breath of noise
// shaped the same way that repeats with the loop.
forge_mod_sample make_choir() {
    constexpr int32_t cycle = 64, loop = cycle * 256, attack = 3072, n = attack + loop;
    constexpr int32_t harmonics = 28;
    auto vowel = [](double h) {
        const double formants[3][3] = {{2.7, 0.9, 1.0}, {4.4, 1.1, 0.55}, {10.7, 1.8, 0.25}};
        double g = 0.05;
        for (const auto &f : formants) {
            const double d = (h - f[0]) / f[1];
            g += f[2] / (1 + d * d);
        }
        return g;
    };
    const int32_t detune[3] = {256, 257, 255};
    double phase[3 * harmonics];
    synth_noise rng(113);
    for (double &p : phase) p = SYNTH_PI * rng.next();
    synth_wave w = synth_additive(
        n, 3 * harmonics,
        [&](int32_t k) { return double((k % harmonics + 1) * detune[k / harmonics]) / loop; },
        [&](int32_t k) { return phase[k]; },
        [&](int32_t k, int32_t i) {
            const int32_t h = k % harmonics + 1;
            return synth_ramp(i, attack) * vowel(h) / std::pow(h, 0.6);
        });
    synth_wave breath = synth_periodic_noise(loop, 127, [&](double f) { return vowel(f * cycle); });
    for (int32_t i = 0; i < n; i++)
        w[size_t(i)] += 0.35 * synth_ramp(i, attack) * breath[size_t((i - attack + loop) % loop)];
    return sustained("choir", w, attack);
}

// Lead: a pulse whose width swings once per loop of 128 cycles, a saw a
// 128th above it, and a low-pass that closes over the first cycles so
// every note starts with an edge.
forge_mod_sample make_lead() {
    constexpr int32_t cycle = 64, loop = cycle * 128, attack = 1024, n = attack + loop;
    constexpr int32_t harmonics = 24;
    synth_noise rng(131);
    double saw_phase[harmonics];
    for (double &p : saw_phase) p = SYNTH_PI * rng.next();
    synth_wave w(size_t(n), 0.0);
    for (int32_t i = 0; i < n; i++) {
        const int32_t held = std::min(i, attack);
        const double fc = 8.5 + 9.0 * std::exp(-held / 260.0);
        const double width = 0.5 + 0.28 * std::sin(2 * SYNTH_PI * double((i - attack + loop) % loop) / loop);
        double v = 0;
        for (int32_t h = 1; h <= harmonics; h++) {
            const double g = synth_lowpass_gain(h, fc, 1.1, 1);
            const double pulse_turns = double(h * ((i - attack + loop) % loop)) / cycle;
            const double saw_turns = double(h * 129 * ((i - attack + loop) % loop)) / loop;
            const double pulse = 2 / (h * SYNTH_PI) * std::sin(SYNTH_PI * h * width) *
                                 std::cos(2 * SYNTH_PI * (pulse_turns - std::floor(pulse_turns)) -
                                          SYNTH_PI * h * width);
            const double saw = 0.55 / h * std::sin(2 * SYNTH_PI * (saw_turns - std::floor(saw_turns)) +
                                                    saw_phase[h - 1]);
            v += g * (pulse + saw);
        }
        w[size_t(i)] = v * synth_ramp(i, 40);
    }
    return sustained("lead", w, attack);
}

// Flute: almost a sine, with a breathy chiff that dies before the loop.
forge_mod_sample make_flute() {
    constexpr int32_t cycle = 64, attack = 24 * cycle, n = attack + cycle;
    const double amps[] = {1.0, 0.2, 0.07, 0.03};
    synth_wave w = synth_additive(
        n, 4, [](int32_t k) { return double(k + 1) / cycle; }, [](int32_t) { return 0.0; },
        [&](int32_t k, int32_t i) { return amps[k] * synth_ramp(i, 500 - cycle) * cycle_ramp(i, cycle); });
    synth_noise rng(137);
    synth_biquad bp;
    synth_biquad_bandpass(bp, 4.0 / cycle, 1.5);
    for (int32_t i = 0; i < attack; i++)
        w[size_t(i)] += 0.5 * synth_biquad_run(bp, rng.next()) * std::exp(-i / 420.0) *
                        (1 - synth_ramp(i, attack)) * synth_ramp(i, 30);
    return sustained("flute", w, attack);
}

// Chip square: eight odd harmonics, softened against ringing, one cycle long.
forge_mod_sample make_chip() {
    constexpr int32_t cycle = 32, attack = cycle, n = attack + cycle;
    synth_wave w = synth_additive(
        n, 8, [](int32_t k) { return double(2 * k + 1) / cycle; }, [](int32_t) { return 0.0; },
        [](int32_t k, int32_t i) {
            const double h = 2 * k + 1, x = SYNTH_PI * h / 17;
            return std::sin(x) / x / h * cycle_ramp(i, cycle);
        });
    return sustained("chip", w, attack);
}

// Pluck: harmonics of a string struck a fifth of the way along, the higher
// ones dying faster, as a plucked string does.
forge_mod_sample make_pluck() {
    constexpr int32_t cycle = 64, n = 16000;
    synth_wave w = synth_additive(
        n, 30, [](int32_t k) { return double(k + 1) / cycle; }, [](int32_t) { return 0.0; },
        [](int32_t k, int32_t i) {
            const double h = k + 1;
            const double shape = std::fabs(std::sin(SYNTH_PI * h * 0.21)) / h;
            return shape * std::exp(-i * (1 + 0.06 * h * h) / 9000.0) * synth_ramp(i, 8);
        });
    return one_shot("pluck", w, false);
}

// Bell: two-operator FM with the modulator on the carrier's frequency and a
// falling index, plus a high tine partial that rings only at the strike.
forge_mod_sample make_bell() {
    constexpr int32_t cycle = 64, n = 30000;
    synth_wave w(size_t(n), 0.0);
    for (int32_t i = 0; i < n; i++) {
        const double turns = double(i) / cycle, frac = turns - std::floor(turns);
        const double index = 0.25 + 1.6 * std::exp(-i / 2600.0);
        const double body = std::sin(2 * SYNTH_PI * frac + index * std::sin(2 * SYNTH_PI * frac));
        const double tine_turns = 14.0 * i / cycle;
        const double tine = std::sin(2 * SYNTH_PI * (tine_turns - std::floor(tine_turns))) *
                            0.3 * std::exp(-i / 700.0);
        w[size_t(i)] = (body * std::exp(-i / 9500.0) + tine) * synth_ramp(i, 10);
    }
    return one_shot("bell", w, false);
}

// Noise that repeats every 16384 samples: wind when played low, a riser when
// slid up.
forge_mod_sample make_noise() {
    constexpr int32_t loop = 16384, attack = 512;
    synth_wave one = synth_periodic_noise(loop, 149, [](double f) {
        if (f < 0.002) return 0.0;
        return synth_lowpass_gain(f, 0.16, 0.7, 2) / std::sqrt(f);
    });
    synth_wave w(size_t(attack + loop));
    for (int32_t i = 0; i < attack + loop; i++)
        w[size_t(i)] = one[size_t((i - attack + loop) % loop)] * synth_ramp(i, attack);
    return sustained("noise", w, attack);
}

}  // namespace

music_instrument music_instrument_of(music_sample s) {
    for (const music_instrument &e : instrument_table)
        if (e.sample == s) return e;
    return {0, 0, 0};
}

std::vector<forge_mod_sample> forge_music_samples(void) {
    std::vector<forge_mod_sample> s(MUSIC_SAMPLE_COUNT);
    s[MUSIC_KICK - 1] = make_kick();
    s[MUSIC_BASS - 1] = make_bass();
    s[MUSIC_PAD - 1] = make_pad();
    s[MUSIC_LEAD - 1] = make_lead();
    s[MUSIC_PLUCK - 1] = make_pluck();
    s[MUSIC_SNARE - 1] = make_snare();
    s[MUSIC_HAT - 1] = make_hat();
    s[MUSIC_OPEN_HAT - 1] = make_open_hat();
    s[MUSIC_CRASH - 1] = make_crash();
    s[MUSIC_CLAP - 1] = make_clap();
    s[MUSIC_TOM - 1] = make_tom();
    s[MUSIC_BELL - 1] = make_bell();
    s[MUSIC_CHIP - 1] = make_chip();
    s[MUSIC_FLUTE - 1] = make_flute();
    s[MUSIC_CHOIR - 1] = make_choir();
    s[MUSIC_SUB - 1] = make_sub();
    s[MUSIC_NOISE - 1] = make_noise();
    s[MUSIC_IMPACT - 1] = make_impact();
    s[MUSIC_SHAKER - 1] = make_shaker();
    s[MUSIC_SWELL - 1] = make_swell();
    s[MUSIC_PICK_BASS - 1] = make_pick_bass();
    s[MUSIC_RIM - 1] = make_rim();
    for (const music_instrument &e : instrument_table) s[size_t(e.sample - 1)].volume = e.volume;
    return s;
}

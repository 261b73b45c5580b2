// synth.h -- the generator's sound toolkit: partials, periodic noise, filters
// and envelopes computed in double precision, then turned into the signed
// 8-bit sample data of the module.
//
// Units. Time is counted in samples of the sound being built; frequencies are
// in cycles per sample (0 .. 0.5). A tonal sound that the module plays at
// several pitches is built with a whole number of samples per cycle, so that a
// loop of whole cycles closes exactly. A sound meant for one playing rate (a
// drum) converts its hertz with synth_hz.
//
// Loops. The player's mixer plays a loop from loop start + 1 through loop
// start + loop length inclusive, other players from loop start to loop start +
// loop length - 1; a sample whose data from the loop start on repeats with the
// loop's length satisfies both. synth_loop_close writes the two bytes after the
// loop as copies of its first two, so the seam is the same step as any other.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

using synth_wave = std::vector<double>;

constexpr double SYNTH_PI = 3.14159265358979323846;

// Cycles per sample of hz at a playing rate of rate samples per second.
inline double synth_hz(double hz, double rate) { return hz / rate; }

// A small deterministic noise source: the same numbers on every build.
struct synth_noise {
    uint32_t state;
    explicit synth_noise(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    double next();  // uniform in -1 .. 1
};

// Direct-form biquad (the classic cookbook designs), run sample by sample so
// that a caller may move its frequency as it goes.
struct synth_biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};
void synth_biquad_lowpass(synth_biquad &f, double freq, double q);
void synth_biquad_highpass(synth_biquad &f, double freq, double q);
void synth_biquad_bandpass(synth_biquad &f, double freq, double q);  // 0 dB at the peak
double synth_biquad_run(synth_biquad &f, double x);

// Magnitude of a resonant low-pass (2 poles per stage, `stages` stages) at
// frequency f for cutoff fc; additive voices use it as their filter.
double synth_lowpass_gain(double f, double fc, double q, int32_t stages);

// In-place radix-2 FFT; the size must be a power of two. The inverse does not
// scale by 1/n.
void synth_fft(std::vector<std::complex<double>> &a, bool inverse);

// One period of noise, n samples (a power of two), with the magnitude
// spectrum gain(f) and random phases: it repeats without a seam. Peak 1.
synth_wave synth_periodic_noise(int32_t n, uint32_t seed, const std::function<double(double)> &gain);

// Sum over partials k = 0 .. count - 1 of amp(k, i) * sin(2 pi freq(k) i +
// phase(k)) for i = 0 .. n - 1. Partials at or above 0.5 cycles per sample are
// left out.
synth_wave synth_additive(int32_t n, int32_t count, const std::function<double(int32_t)> &freq,
                          const std::function<double(int32_t)> &phase,
                          const std::function<double(int32_t, int32_t)> &amp);

// Raised-cosine ramp: 0 at i <= 0, 1 at i >= n.
double synth_ramp(double i, double n);

// Soft saturation that keeps small signals as they are.
double synth_soft_clip(double x);

// Subtracts a one-pole estimate of the running mean: no offset stays.
void synth_remove_dc(synth_wave &w, double freq);

// Gain that brings the largest magnitude of w to peak (1 when w is silent).
double synth_peak_gain(const synth_wave &w, double peak);

// Rounds w * gain to signed 8-bit, clamped to -127 .. 127.
std::vector<int8_t> synth_to_int8(const synth_wave &w, double gain);

// Appends the two bytes that close a loop starting at loop_start: the data
// from there on must already hold exactly one loop.
void synth_loop_close(std::vector<int8_t> &data, uint32_t loop_start);

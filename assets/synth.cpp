// synth.cpp -- the generator's sound toolkit.
#include "assets/synth.h"

#include <algorithm>
#include <cmath>

double synth_noise::next() {
    // xorshift32: cheap, and good enough for hiss.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
}

namespace {

void biquad_set(synth_biquad &f, double b0, double b1, double b2, double a0, double a1, double a2) {
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
}

}  // namespace

void synth_biquad_lowpass(synth_biquad &f, double freq, double q) {
    // Clamping to 0.49 cycles per sample keeps w just below pi, where sin(w) and so the bandwidth
    // term al would fall towards zero; at freq 0.25, w is pi/2, c is 0 and al is 1 / (2q).
    const double w = 2 * SYNTH_PI * std::min(freq, 0.49), c = std::cos(w), al = std::sin(w) / (2 * q);
    biquad_set(f, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
}

void synth_biquad_highpass(synth_biquad &f, double freq, double q) {
    const double w = 2 * SYNTH_PI * std::min(freq, 0.49), c = std::cos(w), al = std::sin(w) / (2 * q);
    biquad_set(f, (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
}

void synth_biquad_bandpass(synth_biquad &f, double freq, double q) {
    const double w = 2 * SYNTH_PI * std::min(freq, 0.49), c = std::cos(w), al = std::sin(w) / (2 * q);
    biquad_set(f, al, 0, -al, 1 + al, -2 * c, 1 - al);
}

double synth_biquad_run(synth_biquad &f, double x) {
    // Direct form I: the history holds raw inputs and outputs rather than internal state, so a
    // caller can change the coefficients between calls without resetting the filter.
    double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

double synth_lowpass_gain(double f, double fc, double q, int32_t stages) {
    // Magnitude of the analog prototype 1 / |1 - r^2 + j r/q| for each stage; at f = fc, r is 1,
    // re is 0, and one stage gives q, so q 0.707 over two stages gives 0.5.
    const double r = f / fc, re = 1 - r * r, im = r / q;
    const double one = 1 / std::sqrt(re * re + im * im);
    double g = 1;
    for (int32_t s = 0; s < stages; s++) g *= one;
    return g;
}

void synth_fft(std::vector<std::complex<double>> &a, bool inverse) {
    const size_t n = a.size();
    // Bit-reversal permutation: j is kept as the bit-reversed i by a reversed-carry increment, and
    // the i < j test swaps each pair once.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        // Butterflies of doubling length; the twiddle step is e^(-2 pi i / len) forward and e^(+2
        // pi i / len) for the inverse.
        const double ang = 2 * SYNTH_PI / double(len) * (inverse ? 1 : -1);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; k++) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

synth_wave synth_periodic_noise(int32_t n, uint32_t seed, const std::function<double(double)> &gain) {
    std::vector<std::complex<double>> bins(size_t(n), 0.0);
    synth_noise rng(seed);
    // Bin k and bin n - k mirror each other, so the inverse is real.
    for (int32_t k = 1; k < n / 2; k++) {
        // next() lies in -1 .. 1, so each phase is uniform over about -pi .. pi.
        const double phase = SYNTH_PI * rng.next();
        const std::complex<double> z = std::polar(gain(double(k) / n), phase);
        bins[size_t(k)] = z;
        bins[size_t(n - k)] = std::conj(z);
    }
    synth_fft(bins, true);
    synth_wave w(size_t(n), 0.0);
    for (int32_t i = 0; i < n; i++) w[size_t(i)] = bins[size_t(i)].real();
    // Scaling to peak 1 also stands in for the 1/n the unscaled inverse leaves out.
    const double g = synth_peak_gain(w, 1.0);
    for (double &v : w) v *= g;
    return w;
}

synth_wave synth_additive(int32_t n, int32_t count, const std::function<double(int32_t)> &freq,
                          const std::function<double(int32_t)> &phase,
                          const std::function<double(int32_t, int32_t)> &amp) {
    synth_wave w(size_t(n), 0.0);
    for (int32_t k = 0; k < count; k++) {
        const double f = freq(k);
        // Partials at or below zero are dropped too, so a freq callback can return 0 to switch one
        // off.
        if (f <= 0 || f >= 0.5) continue;
        const double p = phase(k);
        // The phase is reduced to one turn before the sine: long sounds keep
        // their precision, and a partial with a whole number of cycles in a
        // loop repeats bit for bit.
        for (int32_t i = 0; i < n; i++) {
            const double a = amp(k, i);
            // amp is called for every sample of every partial; skipping zero amplitudes saves the
            // sine, so an envelope that is silent outside its span costs little.
            if (a == 0) continue;
            const double turns = f * double(i);
            w[size_t(i)] += a * std::sin(2 * SYNTH_PI * (turns - std::floor(turns)) + p);
        }
    }
    return w;
}

double synth_ramp(double i, double n) {
    if (i <= 0) return 0;
    if (i >= n) return 1;
    // Halfway, at i = n/2, the cosine is 0 and the ramp gives 0.5.
    return 0.5 - 0.5 * std::cos(SYNTH_PI * i / n);
}

double synth_soft_clip(double x) { return std::tanh(x); }

void synth_remove_dc(synth_wave &w, double freq) {
    // One-pole smoothing factor for a cutoff of freq cycles per sample: freq 0.001 gives k of
    // about 0.0063.
    const double k = 1 - std::exp(-2 * SYNTH_PI * freq);
    double mean = 0;
    for (double &v : w) {
        mean += k * (v - mean);
        // The mean is updated before it is subtracted, so the current sample already counts
        // towards the offset removed from it.
        v -= mean;
    }
}

double synth_peak_gain(const synth_wave &w, double peak) {
    double m = 0;
    for (double v : w) m = std::max(m, std::fabs(v));
    return m > 0 ? peak / m : 1.0;
}

std::vector<int8_t> synth_to_int8(const synth_wave &w, double gain) {
    std::vector<int8_t> out(w.size());
    for (size_t i = 0; i < w.size(); i++) {
        double s = std::round(w[i] * gain);
        // Rounding comes before the clamp, and the lower limit is -127, so -128 never appears.
        out[i] = int8_t(std::clamp(s, -127.0, 127.0));
    }
    return out;
}

void synth_loop_close(std::vector<int8_t> &data, uint32_t loop_start) {
    // Needs loop_start + 1 to be inside the data.
    const int8_t first = data[loop_start], second = data[loop_start + 1];
    data.push_back(first);
    data.push_back(second);
}

// mixer.cpp -- the software mixer.
#include "sound/mix.h"

#include "sound/snd.h"

static mix_sample mix_slots[MIX_SLOTS];
static mix_voice mix_control[MIX_VOICES];  // written by the operations
static mix_voice mix_mixing[MIX_VOICES];   // read and advanced by the renderers
static mix_voice *mix_current = &mix_control[0];
static int32_t mix_accum[MIX_ACCUM_LEN];

// 32.32 position and step as one 64-bit number: adding them is the fraction sum
// with its carry into the integer part.
static inline uint64_t mix_pos(const mix_voice *v) {
    return (uint64_t(v->pos_int) << 32) | v->pos_frac;
}
static inline uint64_t mix_step(const mix_voice *v) {
    return (uint64_t(v->step_int) << 32) | v->step_frac;
}
static inline void mix_store_pos(mix_voice *v, uint64_t pos) {
    v->pos_int = uint32_t(pos >> 32);
    v->pos_frac = uint32_t(pos);
}

// Gain of one voice: 8-bit sample times gain lands on the 16-bit scale, with
// master_volume 63 as unity. Unsigned arithmetic throughout.
static inline int32_t mix_gain(uint32_t level, uint32_t volume) {
    return int32_t(uint32_t(snd_device.master_volume) * level * volume / 128u / 63u);
}

static void mix_reset_voice(mix_voice *v) {
    uint32_t length = v->length;
    *v = mix_voice{};
    v->length = length;
    v->panning = 127;
    v->new_step = 1;
    v->new_pos = 1;
}

void mix_init(int32_t rate) {
    snd_device.mix_rate = rate;
    for (int32_t n = 0; n < MIX_VOICES; n++) {
        mix_reset_voice(&mix_control[n]);
        mix_reset_voice(&mix_mixing[n]);
    }
    for (mix_sample &s : mix_slots) {
        s.data = nullptr;
        s.loop_start = 0;
        s.loop_end = 0;
        s.looped = 0;
    }
}

int32_t mix_upload_sample(int32_t slot, const int8_t *data, uint32_t length, uint32_t loop_start,
                          uint32_t loop_end, int32_t looped) {
    mix_sample &s = mix_slots[slot];
    s.data = data;
    s.length = length;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.looped = looped;
    return 1;
}

void mix_select_voice(int32_t voice) {
    snd_device.current_voice = voice;
    mix_current = &mix_control[voice];
}

// Position and step stay: a new sample without a new position plays on from
// the old position in the new data.
void mix_set_sample(int32_t slot) {
    const mix_sample &s = mix_slots[slot];
    mix_voice *v = mix_current;
    v->data = s.data;
    v->sample = slot;
    v->loop_start = s.loop_start;
    v->loop_end = s.loop_end;
    v->looped = s.looped;
    v->length = s.length;
}

// The integer part from integer divisions, the fraction from a floating-point
// quotient kept to 24 bits.
void mix_set_period(int32_t period) {
    mix_voice *v = mix_current;
    uint32_t rate = uint32_t(snd_device.mix_rate);
    v->step_int = MIX_AMIGA_CLOCK / uint32_t(period) / rate;
    double q = double(MIX_AMIGA_CLOCK) / (double(rate) * double(period));
    v->step_frac = uint32_t((q - double(uint32_t(q))) * 16777216.0) << 8;
    v->new_step = 1;
}

void mix_set_volume(int32_t volume) { mix_current->volume = volume; }

void mix_set_panning(int32_t panning) { mix_current->panning = panning; }

// An offset past the loop end turns the loop off (until the next set_sample);
// one at or past the length does not restart the voice.
void mix_set_position(uint32_t offset) {
    mix_voice *v = mix_current;
    if (offset > v->loop_end) v->looped = 0;
    if (offset < v->length) {
        v->pos_int = offset;
        v->pos_frac = 0;
        v->new_pos = 1;
    }
}

void mix_set_master_volume(int32_t volume) {
    snd_device.master_volume = volume > MIX_MASTER_MAX ? MIX_MASTER_MAX : volume;
}

void mix_set_channel_count(int32_t count) { snd_device.channel_count = count; }

const mix_voice *mix_control_voice(int32_t voice) { return &mix_control[voice]; }
const mix_voice *mix_mixing_voice(int32_t voice) { return &mix_mixing[voice]; }
const mix_sample *mix_slot(int32_t slot) { return &mix_slots[slot]; }

// Takes the player's changes over. Position and step only when they were set
// since the last block, so a voice otherwise plays on where it was.
static void mix_latch(void) {
    for (int32_t n = 0; n < snd_device.channel_count; n++) {
        mix_voice *c = &mix_control[n];
        mix_voice *m = &mix_mixing[n];
        m->data = c->data;
        m->sample = c->sample;
        m->volume = c->volume;
        m->loop_start = c->loop_start;
        m->loop_end = c->loop_end;
        m->looped = c->looped;
        m->length = c->length;
        m->panning = c->panning;
        if (c->new_pos) {
            m->pos_int = c->pos_int;
            m->pos_frac = c->pos_frac;
            m->finished = 0;
            c->new_pos = 0;
        }
        if (c->new_step) {
            m->step_int = c->step_int;
            m->step_frac = c->step_frac;
            c->new_step = 0;
        }
    }
}

// The four mixing routines share one walk: advance, then bounds, then read.
// A looping voice jumps to loop_start + 1 (keeping the fraction) once past the
// loop end; a one-shot voice finishes once at or past its length.
struct mix_nearest_mono {
    int32_t m;
    inline void put(int32_t *acc, const int8_t *data, uint32_t i, uint32_t) const {
        acc[0] += int32_t(data[i]) * m;
    }
    static constexpr int32_t width = 1;
};

struct mix_interp_mono {
    int32_t m;
    inline void put(int32_t *acc, const int8_t *data, uint32_t i, uint32_t frac) const {
        int32_t f = int32_t(frac >> 26);  // top 6 bits; the weights add up to 63
        int32_t s0 = data[i], s1 = data[i + 1];
        acc[0] += ((s1 * m * f) >> 6) + ((s0 * m * (63 - f)) >> 6);
    }
    static constexpr int32_t width = 1;
};

struct mix_nearest_stereo {
    int32_t ml, mr;
    inline void put(int32_t *acc, const int8_t *data, uint32_t i, uint32_t) const {
        int32_t s0 = data[i];
        acc[0] += s0 * ml;
        acc[1] += s0 * mr;
    }
    static constexpr int32_t width = 2;
};

struct mix_interp_stereo {
    int32_t ml, mr;
    inline void put(int32_t *acc, const int8_t *data, uint32_t i, uint32_t frac) const {
        int32_t f = int32_t(frac >> 26);
        int32_t s0 = data[i], s1 = data[i + 1];
        acc[0] += ((s1 * ml * f) >> 6) + ((s0 * ml * (63 - f)) >> 6);
        acc[1] += ((s1 * mr * f) >> 6) + ((s0 * mr * (63 - f)) >> 6);
    }
    static constexpr int32_t width = 2;
};

// As a 64-bit number, the last position still inside is the loop end's last
// fraction for a looping voice and the one below the length otherwise, so one
// comparison tells either bound. Where four steps stay inside, they are taken
// without testing each.
template <typename Put>
static void mix_voice_block(mix_voice *v, int32_t *acc, int32_t count, const Put &put) {
    const int8_t *data = v->data;
    uint64_t pos = mix_pos(v);
    const uint64_t step = mix_step(v), step4 = 4 * step;
    const bool looped = v->looped != 0;
    const uint64_t last = looped ? (uint64_t(v->loop_end) << 32 | 0xFFFFFFFFu)
                                 : (uint64_t(v->length) << 32) - 1;
    const uint64_t restart = uint64_t(v->loop_start + 1) << 32;
    int32_t k = 0;
    while (k < count) {
        if (count - k >= 4 && pos <= last && last - pos >= step4) {
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; j++, k++) {
                pos += step;
                put.put(acc + k * Put::width, data, uint32_t(pos >> 32), uint32_t(pos));
            }
            continue;
        }
        pos += step;
        if (pos > last) {
            if (!looped) {
                v->finished = 1;
                break;
            }
            pos = restart | uint32_t(pos);
        }
        put.put(acc + k * Put::width, data, uint32_t(pos >> 32), uint32_t(pos));
        k++;
    }
    mix_store_pos(v, pos);
}

// A voice with no data length or no volume is skipped and does not advance.
static inline bool mix_voice_silent(const mix_voice *v) {
    return v->length == 0 || v->volume == 0 || v->finished;
}

static void mix_piece_mono(int32_t count) {
    for (int32_t k = 0; k < count; k++) mix_accum[k] = 0;
    const int32_t interpolate = snd_device.interpolate;
    for (int32_t n = 0; n < snd_device.channel_count; n++) {
        mix_voice *v = &mix_mixing[n];
        if (mix_voice_silent(v)) continue;
        int32_t m = mix_gain(255u, uint32_t(v->volume));
        if (interpolate)
            mix_voice_block(v, mix_accum, count, mix_interp_mono{m});
        else
            mix_voice_block(v, mix_accum, count, mix_nearest_mono{m});
    }
}

static void mix_piece_stereo(int32_t frames) {
    for (int32_t k = 0; k < 2 * frames; k++) mix_accum[k] = 0;
    const int32_t interpolate = snd_device.interpolate;
    for (int32_t n = 0; n < snd_device.channel_count; n++) {
        mix_voice *v = &mix_mixing[n];
        if (mix_voice_silent(v)) continue;
        int32_t ml = mix_gain(uint32_t(255 - v->panning), uint32_t(v->volume));
        int32_t mr = mix_gain(uint32_t(v->panning), uint32_t(v->volume));
        if (interpolate)
            mix_voice_block(v, mix_accum, frames, mix_interp_stereo{ml, mr});
        else
            mix_voice_block(v, mix_accum, frames, mix_nearest_stereo{ml, mr});
    }
}

// 16-bit: clamped, little-endian. 8-bit: shifted by 9 rather than 8, so one
// full voice reaches about a quarter of the range, then clamped and offset.
static void mix_convert(uint8_t *out, int32_t n, int32_t sixteen_bit) {
    if (sixteen_bit) {
        for (int32_t k = 0; k < n; k++) {
            int32_t a = mix_accum[k];
            a = a < -32768 ? -32768 : a > 32767 ? 32767 : a;
            uint16_t s = uint16_t(a);
            out[2 * k] = uint8_t(s);
            out[2 * k + 1] = uint8_t(s >> 8);
        }
    } else {
        for (int32_t k = 0; k < n; k++) {
            int32_t a = mix_accum[k] >> 9;
            a = a < -128 ? -128 : a > 127 ? 127 : a;
            out[k] = uint8_t(a + 128);
        }
    }
}

// A block longer than the accumulator is latched once and mixed in pieces;
// nothing touches the control voices in between, so the output is the same.
void mix_render(uint8_t *out, int32_t count, int32_t sixteen_bit) {
    mix_latch();
    const int32_t bytes = sixteen_bit ? 2 : 1;
    while (count > 0) {
        int32_t piece = count < MIX_ACCUM_LEN ? count : MIX_ACCUM_LEN;
        mix_piece_mono(piece);
        mix_convert(out, piece, sixteen_bit);
        out += piece * bytes;
        count -= piece;
    }
}

void mix_render_stereo(uint8_t *out, int32_t frames, int32_t sixteen_bit) {
    mix_latch();
    const int32_t bytes = sixteen_bit ? 4 : 2;
    constexpr int32_t piece_max = MIX_ACCUM_LEN / 2;
    while (frames > 0) {
        int32_t piece = frames < piece_max ? frames : piece_max;
        mix_piece_stereo(piece);
        mix_convert(out, 2 * piece, sixteen_bit);
        out += piece * bytes;
        frames -= piece;
    }
}

// pt_fixture.h -- small modules written by the tests themselves, and a
// recording snd_ops table: every voice operation the player or the loader
// calls is kept, in order, and still reaches the mixer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/modfile.h"
#include "sound/mix.h"
#include "sound/pt.h"
#include "sound/snd.h"

namespace pt_test {

// One call through snd_ops. op: 'S' set_sample, 'P' set_period, 'V'
// set_volume, 'N' set_panning, 'O' set_position, 'U' upload_sample, 'C'
// set_channel_count.
struct call {
    char op;
    int32_t voice;
    int64_t value;
};

struct upload {
    int32_t slot;
    const int8_t *data;
    uint32_t length, loop_start, loop_end;
    int32_t looped;
};

inline std::vector<call> calls;
inline std::vector<upload> uploads;
inline int32_t selected;

inline void rec_select(int32_t v) {
    selected = v;
    mix_select_voice(v);
}
inline void rec_sample(int32_t s) {
    calls.push_back({'S', selected, s});
    mix_set_sample(s);
}
inline void rec_period(int32_t p) {
    calls.push_back({'P', selected, p});
    mix_set_period(p);
}
inline void rec_volume(int32_t v) {
    calls.push_back({'V', selected, v});
    mix_set_volume(v);
}
inline void rec_panning(int32_t p) {
    calls.push_back({'N', selected, p});
    mix_set_panning(p);
}
inline void rec_position(uint32_t o) {
    calls.push_back({'O', selected, o});
    mix_set_position(o);
}
inline int32_t rec_upload(int32_t slot, const int8_t *data, uint32_t length, uint32_t loop_start,
                          uint32_t loop_end, int32_t looped) {
    uploads.push_back({slot, data, length, loop_start, loop_end, looped});
    return mix_upload_sample(slot, data, length, loop_start, loop_end, looped);
}
inline void rec_channels(int32_t n) {
    calls.push_back({'C', -1, n});
    mix_set_channel_count(n);
}

// The silent device with every voice and sample operation recorded.
inline void install_recorder() {
    snd_open_silent();
    snd_ops.select_voice = rec_select;
    snd_ops.set_sample = rec_sample;
    snd_ops.set_period = rec_period;
    snd_ops.set_volume = rec_volume;
    snd_ops.set_panning = rec_panning;
    snd_ops.set_position = rec_position;
    snd_ops.upload_sample = rec_upload;
    snd_ops.set_channel_count = rec_channels;
    // Nothing may point into an earlier test's image: mix_init keeps the
    // lengths, so every slot is emptied and given to every voice.
    mix_init(22050);
    for (int32_t s = 0; s < MIX_SLOTS; s++) mix_upload_sample(s, nullptr, 0, 0, 0, 0);
    for (int32_t v = 0; v < MIX_VOICES; v++) {
        mix_select_voice(v);
        mix_set_sample(0);
    }
    calls.clear();
    uploads.clear();
}

// The calls for one voice, as "S1 P428 O0" (empty when none).
inline std::string calls_for(int32_t voice) {
    std::string s;
    for (const call &c : calls) {
        if (c.voice != voice) continue;
        if (!s.empty()) s += ' ';
        s += c.op;
        s += std::to_string(c.value);
    }
    return s;
}

// A cell given the way a tracker shows it: note index (-1 = none), sample,
// effect and parameter.
struct cell {
    int32_t note = -1;
    uint8_t sample = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

// Sample s of the default set: 1000 bytes each; sample 1 volume 40, finetune
// 0; sample 2 volume 50, finetune 2; sample 3 volume 64 and sample 4 volume 0,
// both finetune 0.
inline std::vector<forge_mod_sample> default_samples() {
    std::vector<forge_mod_sample> s(4);
    const uint8_t volumes[] = {40, 50, 64, 0};
    for (size_t i = 0; i < s.size(); i++) {
        s[i].name = "s" + std::to_string(i + 1);
        s[i].data.assign(1000, int8_t(10 * (i + 1)));
        s[i].volume = volumes[i];
    }
    s[1].finetune = 2;
    return s;
}

// A song of `channels` channels (4 by default); rows[r][c] is the cell at row
// r of channel c in pattern 0. Orders: just pattern 0 unless given.
struct song_plan {
    int32_t channels = 4;
    std::vector<std::vector<cell>> rows;  // pattern 0 rows
    std::vector<std::vector<std::vector<cell>>> more_patterns;  // patterns 1..
    std::vector<uint8_t> orders = {0};
    uint8_t restart = 0;
    std::vector<forge_mod_sample> samples = default_samples();
};

inline forge_mod_pattern make_pattern(int32_t channels, const std::vector<std::vector<cell>> &rows) {
    forge_mod_pattern p = forge_mod_blank_pattern(channels);
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < rows[r].size(); c++) {
            const cell &in = rows[r][c];
            forge_mod_cell &out = forge_mod_at(p, channels, int32_t(r), int32_t(c));
            out.sample = in.sample;
            out.period = in.note < 0 ? 0 : forge_mod_period(in.note);
            out.effect = in.effect;
            out.param = in.param;
        }
    return p;
}

inline std::vector<uint8_t> make_module(const song_plan &plan) {
    forge_mod_song song;
    song.title = "test";
    song.channels = plan.channels;
    song.samples = plan.samples;
    song.patterns.push_back(make_pattern(plan.channels, plan.rows));
    for (const auto &rows : plan.more_patterns) song.patterns.push_back(make_pattern(plan.channels, rows));
    song.orders = plan.orders;
    song.restart = plan.restart;
    std::string error;
    std::vector<uint8_t> bytes = forge_mod_write(song, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

// Loads img as the program loads its module: the image's bytes followed by
// the loader's slack, zero.
inline int32_t load_with_slack(std::vector<uint8_t> &img) {
    const uint32_t length = uint32_t(img.size());
    img.resize(img.size() + PT_IMAGE_SLACK, 0);
    return pt_load_module(img.data(), length);
}

// A case's description as a test name: letters and digits, the rest '_'.
inline std::string test_name(const char *text) {
    std::string n;
    for (const char *p = text; *p; p++) {
        const char ch = *p;
        n += (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : '_';
    }
    return n;
}

// Loads modules and plays them tick by tick; keeps each image alive while it
// plays. Puts the panning nibbles and the glissando switches, which loading
// does not reset, back to their start values.
class PlayerFixture : public ::testing::Test {
protected:
    std::vector<uint8_t> image;

    void SetUp() override {
        install_recorder();
        const uint8_t nibbles[4] = {7, 9, 9, 7};
        for (int32_t c = 0; c < PT_MAX_CHANNELS; c++) {
            pt_pan_nibble[c] = nibbles[c % 4];
            pt_state.channels[c].glissando = 0;
        }
    }

    bool load(std::vector<uint8_t> bytes) {
        image = std::move(bytes);
        bool ok = load_with_slack(image) == 1;
        calls.clear();
        return ok;
    }

    // One tick; the calls it made for voice.
    std::string tick(int32_t voice = 0) {
        calls.clear();
        pt_tick();
        pt_update_ages();
        return calls_for(voice);
    }

    int32_t order() const { return pt_state.order.load(std::memory_order_relaxed); }
    int32_t row() const { return pt_state.row.load(std::memory_order_relaxed); }
    int32_t tick_in_row() const { return pt_state.tick.load(std::memory_order_relaxed); }
};

}  // namespace pt_test

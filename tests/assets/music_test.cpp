// The production's music as the bank holds it: a module other players can
// read, a song whose timing fits the scene script, and a mix whose levels
// hold in the program's own 16-bit output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/bank.h"
#include "assets/music.h"
#include "sound/mix.h"
#include "sound/pt.h"
#include "sound/snd.h"

namespace {

constexpr double TICKS_PER_SECOND = 44.1;  // the player's rate in both sound modes
constexpr double UNIT_SECONDS = 0.014;     // one step of demo_clock

// The section bounds of the frame loop: section n runs while the position is
// at most bounds[n - 1].
constexpr uint32_t bounds[8] = {199, 599, 999, 1499, 1899, 2299, 2348, 2356};

std::vector<uint8_t> bank_module() { return std::vector<uint8_t>(demo_module, demo_module + demo_module_size); }
// The module with the slack the loader asks for, as the bank holds it.
std::vector<uint8_t> bank_image() {
    std::vector<uint8_t> image = bank_module();
    image.resize(image.size() + PT_IMAGE_SLACK, 0);
    return image;
}

double seconds(int32_t ticks) { return ticks / TICKS_PER_SECOND; }
double units(int32_t ticks) { return seconds(ticks) / UNIT_SECONDS; }

// ---- The file ------------------------------------------------------------

// Raw cell of the stored file: sample number, period, effect, parameter.
struct raw_cell {
    int32_t sample, period, effect, param;
};

raw_cell raw_at(const std::vector<uint8_t> &m, int32_t pattern, int32_t row, int32_t ch) {
    const uint8_t *c = &m[PT_PATTERNS_AT + (size_t(pattern) * PT_ROWS + size_t(row)) * MUSIC_CHANNELS * 4 + ch * 4];
    return {(c[0] & 0xF0) | (c[2] >> 4), (c[0] & 0x0F) << 8 | c[1], c[2] & 0x0F, c[3]};
}

TEST(MusicModule, LoadsWithTenChannelsAndTwentyFourOrders) {
    std::vector<uint8_t> image = bank_image();
    ASSERT_EQ(std::string(image.begin() + PT_SIGNATURE_AT, image.begin() + PT_SIGNATURE_AT + 4), "10CH");
    snd_open_silent();
    ASSERT_EQ(pt_load_module(image.data(), demo_module_size), 1);
    EXPECT_EQ(pt_module.channels, 10u);
    EXPECT_EQ(pt_module.song_length, 24);
    EXPECT_EQ(pt_module.restart, 0);
}

TEST(MusicModule, PatternAndSampleNumbersStayInRange) {
    const std::vector<uint8_t> m = bank_module();
    int32_t highest = 0;
    for (int32_t i = 0; i < PT_ORDERS; i++) {
        EXPECT_LE(m[PT_SONG_LENGTH_AT + 2 + i], 127) << "order entry " << i;
        highest = std::max<int32_t>(highest, m[PT_SONG_LENGTH_AT + 2 + i]);
    }
    for (int32_t p = 0; p <= highest; p++)
        for (int32_t r = 0; r < PT_ROWS; r++)
            for (int32_t ch = 0; ch < MUSIC_CHANNELS; ch++)
                ASSERT_LE(raw_at(m, p, r, ch).sample, 31) << "pattern " << p << " row " << r << " channel " << ch;
}

// F00 freezes the song at order 23, row 57, a row with no note: it is the
// only speed 0 in the song, and every voice is silenced there.
TEST(MusicModule, StopsWithF00OnAnEmptyRowAt2357) {
    const std::vector<uint8_t> m = bank_module();
    int32_t stops = 0;
    for (int32_t o = 0; o < MUSIC_ORDERS; o++)
        for (int32_t r = 0; r < PT_ROWS; r++)
            for (int32_t ch = 0; ch < MUSIC_CHANNELS; ch++) {
                const raw_cell c = raw_at(m, m[PT_SONG_LENGTH_AT + 2 + o], r, ch);
                if (c.effect == 0xF && c.param == 0) {
                    stops++;
                    EXPECT_EQ(o * 100 + r, 2357);
                }
            }
    EXPECT_EQ(stops, 1);
    const int32_t last = m[PT_SONG_LENGTH_AT + 2 + MUSIC_END_ORDER];
    for (int32_t ch = 0; ch < MUSIC_CHANNELS; ch++) {
        const raw_cell c = raw_at(m, last, MUSIC_STOP_ROW, ch);
        EXPECT_EQ(c.period, 0) << "channel " << ch;
        EXPECT_EQ(c.sample, 0) << "channel " << ch;
        EXPECT_TRUE((c.effect == 0xF && c.param == 0) || (c.effect == 0xC && c.param == 0)) << "channel " << ch;
    }
}

// Every loop lies inside its sample with the byte the mixer reads after it,
// and closes without a click: from the loop start on the data repeats with
// the loop's length, so the jump back is an ordinary step. No loop carries an
// offset. The last sample is a one-shot.
TEST(MusicModule, EveryLoopLiesInsideItsSampleAndClosesSeamlessly) {
    std::vector<uint8_t> image = bank_image();
    snd_open_silent();
    ASSERT_EQ(pt_load_module(image.data(), demo_module_size), 1);
    int32_t loops = 0, last = 0;
    for (int32_t s = 1; s <= PT_SAMPLES; s++) {
        const pt_sample_info &info = pt_module.samples[s];
        if (info.length == 0) continue;
        last = s;
        if (info.loop_length <= 2) continue;
        loops++;
        const mix_sample *slot = mix_slot(s);
        ASSERT_LT(info.loop_start + info.loop_length, info.length) << "sample " << s;
        const int8_t *d = slot->data;
        const uint32_t a = info.loop_start, len = info.loop_length;
        EXPECT_EQ(d[a + len], d[a]) << "sample " << s;
        EXPECT_EQ(d[a + len + 1], d[a + 1]) << "sample " << s;
        int64_t sum = 0;
        for (uint32_t i = a + 1; i <= a + len; i++) sum += d[i];
        EXPECT_LT(std::abs(double(sum) / len), 1.0) << "sample " << s << " loops with an offset";
    }
    EXPECT_GE(loops, 6);
    EXPECT_EQ(last, MUSIC_SAMPLE_COUNT);
    EXPECT_LE(pt_module.samples[last].loop_length, 2u);
}

// ---- The timeline ----------------------------------------------------------

// The song played tick by tick at the sound modes' rate: position and the
// snare's age after every tick, and the ticks at which each section starts
// as the frame loop sees it (the first position above the previous bound).
struct timeline {
    std::vector<uint32_t> position;
    std::vector<int32_t> age;
    int32_t start[9] = {};  // start[n - 1]: first tick of section n; start[8]: the stop

    int32_t first_tick(uint32_t at_least) const {
        for (size_t k = 0; k < position.size(); k++)
            if (position[k] >= at_least) return int32_t(k);
        return -1;
    }
};

const timeline &song_timeline() {
    static const timeline t = [] {
        timeline out;
        std::vector<uint8_t> image = bank_image();
        snd_open_silent();
        pt_load_module(image.data(), demo_module_size);
        for (int32_t k = 0; k < 44 * 300; k++) {
            pt_tick();
            pt_update_ages();
            out.position.push_back(pt_music_position());
            out.age.push_back(instrument_age[MUSIC_SNARE].load());
        }
        size_t next = 1;
        for (size_t k = 0; k < out.position.size() && next < 9; k++)
            while (next < 9 && out.position[k] > bounds[next - 1]) out.start[next++] = int32_t(k);
        return out;
    }();
    return t;
}

TEST(MusicTimeline, RunsForwardThroughEveryBoundAndFreezesAt2357) {
    const timeline &t = song_timeline();
    EXPECT_EQ(t.position[0], 0u) << "section 1 starts on row 0 of order 0";
    for (size_t k = 1; k < t.position.size(); k++) ASSERT_GE(t.position[k], t.position[k - 1]) << "tick " << k;
    ASSERT_GT(t.start[8], 0);
    EXPECT_EQ(t.position[size_t(t.start[8])], 2357u);
    EXPECT_EQ(t.position.back(), 2357u) << "F00 holds the song";
    for (int32_t n = 1; n < 8; n++) EXPECT_GT(t.start[n + 1], t.start[n]) << "section " << n + 1;
    // About three and a half minutes.
    EXPECT_GT(seconds(t.start[8]), 195.0);
    EXPECT_LT(seconds(t.start[8]), 240.0);
}

// Section 1: captions 3, 4 and 5 come up at 1331, 1401 and 1611; the fade-out
// starts at the first position above 120 and takes 255 units. Caption 5 must
// be readable for two seconds before the fade begins, and the picture black
// before section 2 starts.
TEST(MusicTimeline, TheOpeningFadesOutAfterTheLastCaptionAndBeforeTheBeat) {
    const timeline &t = song_timeline();
    const double fade = units(t.first_tick(121));
    EXPECT_GE(fade - 1611, 2.0 / UNIT_SECONDS) << "caption 5 shows for " << (fade - 1611) * UNIT_SECONDS << " s";
    const double black = fade + 255, section_2 = units(t.start[1]);
    EXPECT_GE(section_2 - black, 0.5 / UNIT_SECONDS) << "black only " << (section_2 - black) * UNIT_SECONDS
                                                     << " s before section 2";
}

// Orders that carry captions last at least four seconds; the credits and the
// finale picture get their time; the dissolve stays well inside the row.
TEST(MusicTimeline, OrdersAndSectionsLastAsTheScriptNeeds) {
    const timeline &t = song_timeline();
    for (int32_t order : {3, 4, 5, 10, 11, 12, 13, 14}) {
        const int32_t from = t.first_tick(uint32_t(order * 100)), to = t.first_tick(uint32_t(order * 100 + 100));
        EXPECT_GE(seconds(to - from), 4.0) << "order " << order;
    }
    struct limit {
        int32_t section;
        double at_least, at_most;  // units
    };
    const limit limits[] = {
        {5, 2100, 1e9},  // five credits of 350 units
        {6, 2050, 1e9},  // the finale picture from 1681, five seconds at least
        {8, 1, 300},     // the blur grows by one pixel per unit
    };
    for (const limit &l : limits) {
        const double u = units(t.start[l.section] - t.start[l.section - 1]);
        EXPECT_GE(u, l.at_least) << "section " << l.section;
        EXPECT_LE(u, l.at_most) << "section " << l.section;
    }
    const double finale = units(t.start[6] - t.start[5]) - 1681;
    EXPECT_GE(finale * UNIT_SECONDS, 5.0);
}

// The snare (instrument 6): struck in the opening, where the script flashes a
// caption after each strike, and at least every two seconds wherever the
// finale shakes with it (sections 6 and 7).
TEST(MusicTimeline, TheSnareDrivesTheFlashesAndTheShakes) {
    const timeline &t = song_timeline();
    int32_t opening = 0;
    for (int32_t k = t.start[0]; k < t.start[1]; k++) opening += t.age[size_t(k)] == 0;
    EXPECT_GE(opening, 3);
    for (int32_t section : {6, 7}) {
        int32_t last = t.start[section - 1], longest = 0;
        for (int32_t k = t.start[section - 1]; k < t.start[section]; k++)
            if (t.age[size_t(k)] == 0) {
                longest = std::max(longest, k - last);
                last = k;
            }
        longest = std::max(longest, t.start[section] - last);
        EXPECT_LE(seconds(longest), 2.0) << "section " << section;
    }
}

// ---- The mix ---------------------------------------------------------------

const forge_music_render &song_render() {
    static const forge_music_render r = forge_music_render_module(bank_module());
    return r;
}

double dbfs(double rms) { return 20 * std::log10(std::max(rms, 1e-9) / 32768.0); }

// RMS over the samples of ticks [from, to).
double rms_of(const forge_music_render &r, int32_t from, int32_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(from) * 1000; i < size_t(to) * 1000 && i < r.pcm.size(); i++, n++)
        sum += double(r.pcm[i]) * r.pcm[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

TEST(MusicMix, RendersUntilThePositionPassesTheLastBound) {
    const forge_music_render &r = song_render();
    const timeline &t = song_timeline();
    ASSERT_FALSE(r.position.empty());
    EXPECT_EQ(r.position.back(), 2357u);
    // The last buffer asked for holds the tick that reached 2357 and at
    // most two more.
    EXPECT_GE(r.position.size(), size_t(t.start[8]) + 1);
    EXPECT_LE(r.position.size(), size_t(t.start[8]) + 3);
    EXPECT_EQ(r.position[size_t(t.start[8])], 2357u);
    // Whole buffers of 2048 samples, one tick every 1000.
    EXPECT_EQ(r.pcm.size() % SND_BUFFER_SAMPLES, 0u);
    EXPECT_GE(r.pcm.size(), r.position.size() * 1000 - 1000);
}

// At master volume 64: hardly any sample clips, no offset, and the parts
// where the whole band plays sit around -16 dBFS RMS, the opening well below.
TEST(MusicMix, LevelsHoldInTheSixteenBitOutput) {
    const forge_music_render &r = song_render();
    const timeline &t = song_timeline();
    size_t clipped = 0;
    double sum = 0;
    for (int16_t v : r.pcm) {
        clipped += v == 32767 || v == -32768;
        sum += v;
    }
    EXPECT_LE(double(clipped) / double(r.pcm.size()), 0.0001);
    EXPECT_LT(std::fabs(sum / double(r.pcm.size())), 0.001 * 32768) << "offset";
    double band_sum = 0;
    int32_t band_ticks = 0;
    for (int32_t section = 2; section <= 6; section++) {
        const int32_t from = t.start[section - 1], to = t.start[section];
        const double level = dbfs(rms_of(r, from, to));
        EXPECT_GE(level, -20.0) << "section " << section;
        EXPECT_LE(level, -12.0) << "section " << section;
        const double rms = rms_of(r, from, to);
        band_sum += rms * rms * (to - from);
        band_ticks += to - from;
    }
    const double band = dbfs(std::sqrt(band_sum / band_ticks));
    EXPECT_NEAR(band, -16.0, 1.5);
    EXPECT_LE(dbfs(rms_of(r, t.start[0], t.start[1])), band - 3.0) << "the opening is the quiet part";
}

// No stretch of more than a second without sound (50 ms windows below -60
// dBFS) from the first row until the last chord rings out in section 8.
TEST(MusicMix, NeverFallsSilentForASecond) {
    const forge_music_render &r = song_render();
    const timeline &t = song_timeline();
    constexpr size_t window = 2205;
    const size_t end = size_t(t.start[7]) * 1000;
    size_t run = 0, longest = 0;
    for (size_t i = 0; i + window <= end; i += window) {
        double s = 0;
        for (size_t j = i; j < i + window; j++) s += double(r.pcm[j]) * r.pcm[j];
        run = dbfs(std::sqrt(s / window)) < -60 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(double(longest * window) / 44100.0, 1.0);
}

// The generator's WAV is this render, and its MOD the bank's bytes.
TEST(MusicMix, TheGeneratorWritesTheModuleAndItsRender) {
    const std::string dir = VELMORA7_ASSET_DIR;
    std::ifstream mod(dir + "/demo_module.mod", std::ios::binary);
    const std::vector<uint8_t> mod_bytes((std::istreambuf_iterator<char>(mod)), {});
    EXPECT_EQ(mod_bytes, bank_module());
    std::ifstream wav(dir + "/demo_module.wav", std::ios::binary);
    const std::vector<uint8_t> wav_bytes((std::istreambuf_iterator<char>(wav)), {});
    ASSERT_GT(wav_bytes.size(), 44u);
    EXPECT_EQ(std::string(wav_bytes.begin(), wav_bytes.begin() + 4), "RIFF");
    const auto u32 = [&](size_t at) {
        return uint32_t(wav_bytes[at] | wav_bytes[at + 1] << 8 | wav_bytes[at + 2] << 16 | uint32_t(wav_bytes[at + 3]) << 24);
    };
    const auto u16 = [&](size_t at) { return uint32_t(wav_bytes[at] | wav_bytes[at + 1] << 8); };
    EXPECT_EQ(u16(20), 1u);      // PCM
    EXPECT_EQ(u16(22), 1u);      // mono
    EXPECT_EQ(u32(24), 44100u);  // rate
    EXPECT_EQ(u16(34), 16u);     // bits
    EXPECT_EQ(wav_bytes, forge_music_wav(song_render().pcm));
}

}  // namespace

// The software mixer: steps, latching, looping, finishing, gains, conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "sound/mix.h"
#include "sound/snd.h"

namespace {

// At this output rate periods 1, 2, 4, 8 and 16 give the exact steps 4, 2, 1,
// 1/2 and 1/4 (886709 * 4 is the Amiga clock constant).
constexpr int32_t EXACT_RATE = 886709;
// Each name gives the step a period produces at EXACT_RATE and each value is that period: period 4
// steps 1, 2 steps 2, 8 steps 1/2 and 16 steps 1/4; period 1, stepping 4, is used directly as a
// number.
constexpr int32_t STEP_1 = 4, STEP_2 = 2, STEP_HALF = 8, STEP_QUARTER = 16;

// Installed before every test so each starts from the same device state; the tests below rely on
// it for a master volume of 63 and for only voices 0 to 3 being mixed.
const snd_device_info device_at_start = {"", "", 0, 44100, 0, 63, 4, 44100};

// Sample data with room behind it: loops ending at the length and the
// interpolating routines read the byte after.
struct sample_store {
    // The 256 bytes lie well past the longest sample length used here (200), so reads just beyond
    // a sample's end stay inside the array.
    std::array<int8_t, 256> bytes{};
    // The mixer keeps this pointer rather than the bytes (a voice's data compares equal to it), so
    // a store must live as long as anything renders from it.
    const int8_t *data() const { return bytes.data(); }
};

class MixTest : public testing::Test {
protected:
    snd_device_info saved_{};
    // ramp_ holds i at index i below 128 and 0 above; other_ holds the negated ramp; dc_pos_ and
    // dc_neg_ hold the extreme values 127 and -128 throughout.
    sample_store ramp_, dc_pos_, dc_neg_, other_;

    void SetUp() override {
        // snd_device is global state shared by every test, so the caller's copy is saved here and
        // restored in TearDown.
        saved_ = snd_device;
        snd_device = device_at_start;
        for (int32_t i = 0; i < 256; i++) {
            ramp_.bytes[i] = int8_t(i < 128 ? i : 0);  // index i holds the value i
            other_.bytes[i] = int8_t(-(i < 128 ? i : 0));
        }
        dc_pos_.bytes.fill(127);
        dc_neg_.bytes.fill(-128);
        // At this rate the STEP_ periods give exact binary steps, so positions carry no fraction
        // and the heard indices are exact.
        mix_init(EXACT_RATE);
    }
    void TearDown() override {
        // mix_init writes snd_device.mix_rate, so the saved device is restored after it and its
        // values win.
        mix_init(44100);
        snd_device = saved_;
    }

    // Voice n on slot, playing at period with volume from offset.
    static void play(int32_t n, int32_t slot, int32_t period, int32_t volume, uint32_t offset) {
        // Every setter below acts on the voice named by the last mix_select_voice, so selection
        // comes first; the sample is set before the position so the position is checked against
        // the new slot's length and loop.
        mix_select_voice(n);
        mix_set_sample(slot);
        mix_set_period(period);
        mix_set_volume(volume);
        mix_set_position(offset);
    }

    // Mono 16-bit output is two little-endian bytes per frame, reassembled here into signed
    // values.
    static std::vector<int16_t> render16(int32_t count) {
        std::vector<uint8_t> raw(size_t(2 * count));
        mix_render(raw.data(), count, 1);
        std::vector<int16_t> out(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; k++)
            out[k] = int16_t(uint16_t(raw[2 * k] | raw[2 * k + 1] << 8));
        return out;
    }
    static std::vector<uint8_t> render8(int32_t count) {
        std::vector<uint8_t> out(static_cast<size_t>(count));
        // A final argument of 0 asks for 8-bit output, one unsigned byte per frame.
        mix_render(out.data(), count, 0);
        return out;
    }
    // Indices into ramp_ heard, with master 63 and volume 64 (gain 127).
    static std::vector<int32_t> ramp_indices(int32_t count) {
        std::vector<int32_t> idx;
        // At gain 127 each output is 127 times the byte read, so dividing gives back the ramp
        // index; division truncates toward zero, so other_ values come back as -4, -5 and so on.
        for (int16_t s : render16(count)) idx.push_back(s / 127);
        return idx;
    }
};

TEST_F(MixTest, StepFromPeriod) {
    struct Case {
        int32_t rate, period;
        uint32_t step_int, step_frac;
    };
    // step_frac is the fractional part scaled by 2^32, so 1u << 31 is one half and 1u << 30 a
    // quarter.
    const Case cases[] = {
        {22050, 428, 0, 6305341u << 8},  // 3546836 / 9437400 = 0.37582766...
        {22050, 113, 1, 7104963u << 8},  // 1.42348...
        {EXACT_RATE, STEP_1, 1, 0},
        {EXACT_RATE, 1, 4, 0},
        {EXACT_RATE, STEP_HALF, 0, 1u << 31},
        {EXACT_RATE, STEP_QUARTER, 0, 1u << 30},
    };
    for (const Case &c : cases) {
        // mix_init resets every voice, so each case starts with new_step raised, which the
        // assertion below checks.
        mix_init(c.rate);
        mix_select_voice(3);
        const mix_voice *v = mix_control_voice(3);
        ASSERT_EQ(v->new_step, 1);
        // Rendering zero frames into no buffer still latches the control voices, clearing
        // new_step; mix_set_period must then raise it again.
        mix_render(nullptr, 0, 1);  // a latch clears the flag
        mix_set_period(c.period);
        EXPECT_EQ(v->step_int, c.step_int) << c.rate << " / " << c.period;
        EXPECT_EQ(v->step_frac, c.step_frac) << c.rate << " / " << c.period;
        EXPECT_EQ(v->new_step, 1);
    }
}

TEST_F(MixTest, MasterVolumeIsCappedAt252WithNoLowerBound) {
    // Values above 252 are clamped down to 252; anything lower, zero or negative, is stored
    // unchanged.
    const int32_t cases[][2] = {{300, 252}, {253, 252}, {252, 252}, {64, 64}, {0, 0}, {-5, -5}};
    for (const auto &c : cases) {
        mix_set_master_volume(c[0]);
        EXPECT_EQ(snd_device.master_volume, c[1]) << c[0];
    }
}

TEST_F(MixTest, InitResetsVoicesAndSlotsButKeepsLengths) {
    EXPECT_EQ(mix_upload_sample(5, ramp_.data(), 100, 10, 20, 1), 1);
    // Voice 6 is only mixed, and so only latched, when the channel count covers it.
    snd_device.channel_count = 8;
    play(6, 5, STEP_1, 40, 3);
    mix_set_panning(200);
    render16(4);
    // mix_init clears each slot's data pointer and loop but leaves its length; both copies of
    // every voice lose data, volume, position and step, get panning 127 and both flags raised, and
    // keep length 100.
    mix_init(22050);
    EXPECT_EQ(snd_device.mix_rate, 22050);
    const mix_sample *s = mix_slot(5);
    EXPECT_EQ(s->data, nullptr);
    EXPECT_EQ(s->length, 100u);
    EXPECT_EQ(s->loop_start, 0u);
    EXPECT_EQ(s->loop_end, 0u);
    EXPECT_EQ(s->looped, 0);
    // Each voice has a control copy written by the setters and a mixing copy latched from it
    // during rendering; both must be reset.
    for (const mix_voice *v : {mix_control_voice(6), mix_mixing_voice(6)}) {
        EXPECT_EQ(v->data, nullptr);
        EXPECT_EQ(v->volume, 0);
        EXPECT_EQ(v->pos_int, 0u);
        EXPECT_EQ(v->step_int | v->step_frac, 0u);
        EXPECT_EQ(v->looped, 0);
        EXPECT_EQ(v->panning, 127);
        EXPECT_EQ(v->new_step, 1);
        EXPECT_EQ(v->new_pos, 1);
        EXPECT_EQ(v->length, 100u);
    }
}

TEST_F(MixTest, SelectVoiceRecordsTheVoiceAndSetSampleCopiesTheSlot) {
    mix_upload_sample(7, ramp_.data(), 90, 11, 44, 1);
    mix_select_voice(9);
    EXPECT_EQ(snd_device.current_voice, 9);
    // mix_set_sample copies the slot's pointer, length, loop bounds and loop flag into the
    // selected control voice.
    mix_set_sample(7);
    const mix_voice *v = mix_control_voice(9);
    EXPECT_EQ(v->data, ramp_.data());
    EXPECT_EQ(v->sample, 7);
    EXPECT_EQ(v->length, 90u);
    EXPECT_EQ(v->loop_start, 11u);
    EXPECT_EQ(v->loop_end, 44u);
    EXPECT_EQ(v->looped, 1);
}

TEST_F(MixTest, PositionAdvancesBeforeTheSampleIsRead) {
    mix_upload_sample(1, ramp_.data(), 100, 0, 0, 0);
    // The position is stepped before each read, so starting at 5 with step 1 the first frame reads
    // index 6.
    play(0, 1, STEP_1, 64, 5);
    EXPECT_EQ(ramp_indices(4), (std::vector<int32_t>{6, 7, 8, 9}));
    mix_set_period(STEP_2);  // a new step alone keeps the position
    // Continuing from 9 at step 2 the reads are 11, 13 and 15.
    EXPECT_EQ(ramp_indices(3), (std::vector<int32_t>{11, 13, 15}));
}

TEST_F(MixTest, LoopPlaysFromLoopStartPlusOneToLoopEnd) {
    mix_upload_sample(1, ramp_.data(), 16, 4, 8, 1);
    // From 0 the voice reads 1 to 8; the step to 9 passes loop_end 8 and takes off the loop length
    // 4, landing on 5, and 5 to 8 then repeats.
    play(0, 1, STEP_1, 64, 0);
    EXPECT_EQ(ramp_indices(16),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7, 8}));
}

TEST_F(MixTest, LoopJumpKeepsTheFraction) {
    // Period 3 at this rate: step 1 + 5592405 * 2^8 / 2^32, a little under 4/3.
    // After six steps the position is 7.99999988; past the loop end 6 it goes
    // to 3.99999988, so the next step reads index 5 (with the fraction dropped
    // it would read 4).
    mix_upload_sample(1, ramp_.data(), 64, 2, 6, 1);
    play(0, 1, 3, 64, 0);
    EXPECT_EQ(ramp_indices(9), (std::vector<int32_t>{1, 2, 3, 5, 6, 3, 5, 6, 3}));
    // The ninth step wraps a second time, 7.99999988 again becoming 3.99999988, so the integer
    // part is 3.
    EXPECT_EQ(mix_mixing_voice(0)->pos_int, 3u);
}

TEST_F(MixTest, OneShotVoiceFinishesAndOnlyANewPositionWakesIt) {
    mix_upload_sample(1, ramp_.data(), 8, 0, 0, 0);
    play(0, 1, STEP_1, 64, 0);
    // Length 8 and step 1 read 1 to 7; the step reaching index 8 meets the length, the voice
    // finishes and every later frame is 0.
    EXPECT_EQ(ramp_indices(10), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 0, 0, 0}));
    mix_set_period(STEP_HALF);
    mix_set_volume(50);
    // Neither a new period nor a new volume wakes a finished voice.
    EXPECT_EQ(render16(5), std::vector<int16_t>(5, 0));
    // Nor does a longer sample, looping or not, under the finished voice.
    mix_upload_sample(2, ramp_.data(), 100, 0, 0, 0);
    mix_upload_sample(3, ramp_.data(), 100, 0, 99, 1);
    for (int32_t slot : {2, 3}) {
        mix_set_sample(slot);
        EXPECT_EQ(render16(5), std::vector<int16_t>(5, 0)) << slot;
    }
    mix_set_sample(1);
    mix_set_volume(64);
    mix_set_period(STEP_1);
    // Only a new position wakes the voice: from 2 it reads 3 to 7 and finishes again at the
    // length.
    mix_set_position(2);
    EXPECT_EQ(ramp_indices(7), (std::vector<int32_t>{3, 4, 5, 6, 7, 0, 0}));
}

TEST_F(MixTest, PositionBeyondTheLoopEndPlaysTheRestOnceUntilTheNextSetSample) {
    mix_upload_sample(1, ramp_.data(), 16, 4, 8, 1);
    // Offset 10 lies past loop_end 8, so the loop is dropped: the voice reads 11 to 15 and
    // finishes at length 16.
    play(0, 1, STEP_1, 64, 10);
    EXPECT_EQ(ramp_indices(8), (std::vector<int32_t>{11, 12, 13, 14, 15, 0, 0, 0}));
    mix_set_position(2);  // inside the loop again: the loop stays off
    EXPECT_EQ(ramp_indices(15),
              (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0}));
    // mix_set_sample copies the slot's loop flag back, so the following position 2 loops 3 to 8,
    // then 5 to 8.
    mix_set_sample(1);
    mix_set_position(2);
    EXPECT_EQ(ramp_indices(10), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 5, 6, 7, 8}));
}

// The loop of 5..8 around positions set at the loop end: up to and including
// it the loop stays; one past it the voice plays on to its end and finishes.
TEST_F(MixTest, PositionAtTheLoopEndKeepsTheLoop) {
    struct Case {
        uint32_t offset;
        std::vector<int32_t> heard;
    };
    // Offset 7 reads 8 and the next step, 9, wraps to 5; offset 8 wraps at once, its first step 9
    // becoming 5; offset 9 already lies past the loop end, so the loop is dropped.
    const Case cases[] = {
        {7, {8, 5, 6, 7, 8, 5, 6, 7, 8, 5}},
        {8, {5, 6, 7, 8, 5, 6, 7, 8, 5, 6}},
        {9, {10, 11, 12, 13, 14, 15, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        mix_upload_sample(1, ramp_.data(), 16, 4, 8, 1);
        play(0, 1, STEP_1, 64, c.offset);
        EXPECT_EQ(ramp_indices(10), c.heard);
    }
}

TEST_F(MixTest, PositionAtOrBeyondTheLengthDoesNotRestart) {
    // An offset equal to or greater than the length leaves the position alone, so playback goes on
    // from 3 with 4, 5, 6.
    for (uint32_t offset : {16u, 17u, 1000u}) {
        SCOPED_TRACE(offset);
        mix_upload_sample(1, ramp_.data(), 16, 0, 0, 0);
        play(0, 1, STEP_1, 64, 0);
        EXPECT_EQ(ramp_indices(3), (std::vector<int32_t>{1, 2, 3}));
        mix_set_position(offset);
        EXPECT_EQ(ramp_indices(3), (std::vector<int32_t>{4, 5, 6}));
    }
    // On a looping voice such an offset is also beyond the loop end: the voice
    // plays on where it was, without its loop, and finishes at the end.
    mix_upload_sample(1, ramp_.data(), 16, 4, 8, 1);
    play(0, 1, STEP_1, 64, 0);
    EXPECT_EQ(ramp_indices(6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // The offset 16 is not taken as a position, yet the loop is dropped: the voice reads on past 8
    // up to 15 and finishes.
    mix_set_position(16);
    EXPECT_EQ(ramp_indices(11), (std::vector<int32_t>{7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0}));
}

TEST_F(MixTest, VoiceAtVolumeZeroStopsAdvancingAndResumesWhereItStopped) {
    mix_upload_sample(1, ramp_.data(), 100, 0, 0, 0);
    play(0, 1, STEP_1, 64, 0);
    EXPECT_EQ(ramp_indices(4), (std::vector<int32_t>{1, 2, 3, 4}));
    mix_set_volume(0);
    // At volume 0 the voice contributes nothing and its position does not advance over these 50
    // frames.
    EXPECT_EQ(render16(50), std::vector<int16_t>(50, 0));
    mix_set_volume(64);
    // Playback resumes where it stopped at 4, reading 5, 6, 7.
    EXPECT_EQ(ramp_indices(3), (std::vector<int32_t>{5, 6, 7}));
}

TEST_F(MixTest, SampleChangeWithoutPositionPlaysOnInTheNewData) {
    mix_upload_sample(1, ramp_.data(), 100, 0, 0, 0);
    mix_upload_sample(2, other_.data(), 100, 0, 0, 0);
    play(0, 1, STEP_1, 64, 0);
    EXPECT_EQ(ramp_indices(3), (std::vector<int32_t>{1, 2, 3}));
    // Without a new position the voice keeps its position 3 and reads the new data, so the next
    // frame is other_[4], -4.
    mix_set_sample(2);
    EXPECT_EQ(ramp_indices(3), (std::vector<int32_t>{-4, -5, -6}));
}

TEST_F(MixTest, SilenceIsZeroIn16BitAnd128In8Bit) {
    mix_upload_sample(1, dc_pos_.data(), 100, 0, 99, 1);
    // Voice 0 has data but volume 0; voices 1 to 3 have no data since mix_init.
    play(0, 1, STEP_1, 0, 0);  // data but no volume; voices 1..3 have no data
    // Buffers are prefilled with 0x55 so the checks prove every byte of every frame was written.
    std::vector<uint8_t> mono16(2 * 700, 0x55), mono8(700, 0x55);
    std::vector<uint8_t> st16(4 * 700, 0x55), st8(2 * 700, 0x55);
    mix_render(mono16.data(), 700, 1);
    mix_render(mono8.data(), 700, 0);
    mix_render_stereo(st16.data(), 700, 1);
    mix_render_stereo(st8.data(), 700, 0);
    EXPECT_EQ(mono16, std::vector<uint8_t>(2 * 700, 0));
    // Silence is 0 in signed 16-bit output but 128 in unsigned 8-bit output.
    EXPECT_EQ(mono8, std::vector<uint8_t>(700, 128));
    EXPECT_EQ(st16, std::vector<uint8_t>(4 * 700, 0));
    EXPECT_EQ(st8, std::vector<uint8_t>(2 * 700, 128));
}

TEST_F(MixTest, VoiceGain) {
    // Unit sample value: the 16-bit output is the gain itself.
    sample_store one;
    one.bytes.fill(1);
    mix_upload_sample(1, one.data(), 200, 0, 199, 1);
    struct Case {
        int32_t master, volume, gain;
    };
    const Case cases[] = {
        {63, 64, 127},    // unity: floor(floor(63 * 255 * 64 / 128) / 63)
        {64, 64, 129},    // what the device prompt sets
        {252, 255, 2032}, // loudest: 16386300 / 128 = 128017, / 63
        {64, 1, 2},
        {1, 64, 2},
        {64, 0, 0},
    };
    for (const Case &c : cases) {
        mix_set_master_volume(c.master);
        play(0, 1, STEP_1, c.volume, 0);
        EXPECT_EQ(render16(3), std::vector<int16_t>(3, int16_t(c.gain)))
            << c.master << " x " << c.volume;
    }
}

TEST_F(MixTest, EightBitOutputShiftsByNineArithmeticallyAndAdds128) {
    struct Case {
        int8_t value;
        uint8_t out;
    };
    // Gain 127: 100 -> 12700 >> 9 = 24; -100 -> -12700 >> 9 = -25 (rounded down).
    const Case cases[] = {{100, 152}, {-100, 103}, {4, 128}, {-4, 127}, {127, 159}, {-128, 96}};
    for (const Case &c : cases) {
        sample_store s;
        s.bytes.fill(c.value);
        mix_upload_sample(1, s.data(), 100, 0, 99, 1);
        play(0, 1, STEP_1, 64, 0);
        EXPECT_EQ(render8(4), std::vector<uint8_t>(4, c.out)) << int32_t(c.value);
    }
}

TEST_F(MixTest, TenFullVoicesInPhaseClip) {
    // Master 64 makes the gain 129 at volume 64.
    mix_set_master_volume(64);
    mix_set_channel_count(10);
    mix_upload_sample(1, dc_pos_.data(), 100, 0, 99, 1);
    mix_upload_sample(2, dc_neg_.data(), 100, 0, 99, 1);
    // Two voices just fit: 2 * 127 * 129 = 32766.
    play(0, 1, STEP_1, 64, 0);
    play(1, 1, STEP_1, 64, 0);
    EXPECT_EQ(render16(8), std::vector<int16_t>(8, 32766));
    for (int32_t n = 2; n < 10; n++) play(n, 1, STEP_1, 64, 0);
    // Ten voices sum to 10 * 127 * 129 = 163830, clamped to 32767 and, in 8-bit output, to 255.
    EXPECT_EQ(render16(300), std::vector<int16_t>(300, 32767));
    EXPECT_EQ(render8(300), std::vector<uint8_t>(300, 255));
    for (int32_t n = 0; n < 10; n++) play(n, 2, STEP_1, 64, 0);
    // At -128 the sum is -165120, clamped to -32768 and, in 8-bit output, to 0.
    EXPECT_EQ(render16(300), std::vector<int16_t>(300, -32768));
    EXPECT_EQ(render8(300), std::vector<uint8_t>(300, 0));
}

TEST_F(MixTest, OnlyTheFirstChannelCountVoicesAreMixed) {
    mix_upload_sample(1, dc_pos_.data(), 100, 0, 99, 1);
    play(0, 1, STEP_1, 64, 0);
    play(1, 1, STEP_1, 64, 0);
    mix_set_channel_count(1);
    // Only voice 0 is mixed: 127 * 127 = 16129.
    EXPECT_EQ(render16(5), std::vector<int16_t>(5, 127 * 127));
    // Voice 1 is not even latched until it is counted.
    EXPECT_EQ(mix_control_voice(0)->new_pos, 0);
    EXPECT_EQ(mix_control_voice(1)->new_pos, 1);
    mix_set_channel_count(2);
    EXPECT_EQ(render16(5), std::vector<int16_t>(5, 2 * 127 * 127));
}

TEST_F(MixTest, InterpolatingMonoWeighsTheTwoNeighbours) {
    // Step 1/4 from 0: f = 16, 32, 48, 0, 16 with gain 127, data 0, -3, 5.
    // 0.25: (-3 * 127 * 16) >> 6 = -96 (arithmetic: -95.25 goes down)
    // 0.50: (-3 * 127 * 32) >> 6 = -191;  0.75: -18288 >> 6 = -286
    // 1.00: (-3 * 127 * 63) >> 6 = -376 (the weights add up to 63)
    // 1.25: (5 * 127 * 16) >> 6 + (-3 * 127 * 47) >> 6 = 158 - 280 = -122
    sample_store s;
    s.bytes[1] = -3;
    s.bytes[2] = 5;
    mix_upload_sample(1, s.data(), 100, 0, 0, 0);
    // This device flag selects the interpolating routines, which read index and index + 1 for each
    // frame.
    snd_device.interpolate = 1;
    play(0, 1, STEP_QUARTER, 64, 0);
    EXPECT_EQ(render16(5), (std::vector<int16_t>{-96, -191, -286, -376, -122}));
}

TEST_F(MixTest, StereoGainsFollowThePanning) {
    sample_store one;
    one.bytes.fill(1);
    mix_upload_sample(1, one.data(), 200, 0, 199, 1);
    struct Case {
        int32_t panning;
        int16_t left, right;
    };
    // (255 - p) * 64 * 63 / 128 / 63 and p * 64 * 63 / 128 / 63.
    const Case cases[] = {{0, 127, 0}, {255, 0, 127}, {127, 64, 63}, {64, 95, 32}};
    for (const Case &c : cases) {
        play(0, 1, STEP_1, 64, 0);
        // The panning is set after play, so it applies to the voice play selected.
        mix_set_panning(c.panning);
        std::vector<uint8_t> raw(4 * 3);
        mix_render_stereo(raw.data(), 3, 1);
        for (int32_t k = 0; k < 3; k++) {
            // Each stereo 16-bit frame is four bytes: the left value, low byte first, then the
            // right value.
            EXPECT_EQ(int16_t(raw[4 * k] | raw[4 * k + 1] << 8), c.left) << c.panning;
            EXPECT_EQ(int16_t(raw[4 * k + 2] | raw[4 * k + 3] << 8), c.right) << c.panning;
        }
    }
}

TEST_F(MixTest, StereoRoutinesInterleaveLeftAndRight) {
    sample_store s;
    s.bytes[1] = -3;
    s.bytes[2] = 5;
    mix_upload_sample(1, s.data(), 100, 0, 0, 0);
    mix_upload_sample(2, ramp_.data(), 100, 0, 0, 0);
    mix_set_channel_count(2);
    // Voice 0 hard left, interpolating values as in the mono case; voice 1
    // hard right, the ramp at step 1.
    snd_device.interpolate = 1;
    play(0, 1, STEP_QUARTER, 64, 0);
    mix_set_panning(0);
    play(1, 2, STEP_QUARTER, 64, 0);
    mix_set_panning(255);
    std::vector<uint8_t> raw(4 * 5);
    mix_render_stereo(raw.data(), 5, 1);
    // The ramp (index i holds i) between 0 and 1, at 1, and between 1 and 2.
    const int16_t left[] = {-96, -191, -286, -376, -122};
    // The ramp holds 1 at index 1 and 2 at index 2, so these are the same weights as on the left
    // applied to data 0, 1 and 2.
    const int16_t right[] = {(127 * 16) >> 6, (127 * 32) >> 6, (127 * 48) >> 6, (127 * 63) >> 6,
                             ((2 * 127 * 16) >> 6) + ((127 * 47) >> 6)};
    for (int32_t k = 0; k < 5; k++) {
        EXPECT_EQ(int16_t(raw[4 * k] | raw[4 * k + 1] << 8), left[k]) << k;
        EXPECT_EQ(int16_t(raw[4 * k + 2] | raw[4 * k + 3] << 8), right[k]) << k;
    }
    // 8-bit stereo: a full-left voice leaves the right at 128.
    snd_device.interpolate = 0;
    mix_upload_sample(3, dc_pos_.data(), 100, 0, 99, 1);
    play(0, 3, STEP_1, 64, 0);
    mix_set_panning(0);
    // With the count at 1 only voice 0 is mixed; its 127 * 127 >> 9 = 31 gives 159 on the left,
    // while the right stays at the silent 128.
    mix_set_channel_count(1);
    std::vector<uint8_t> st8(2 * 4);
    mix_render_stereo(st8.data(), 4, 0);
    EXPECT_EQ(st8, (std::vector<uint8_t>{159, 128, 159, 128, 159, 128, 159, 128}));
}

// Two voices at fractional steps, one looping and one running off its end
// within the block.
void setup_two_voices(const int8_t *a, const int8_t *b, int32_t interpolate) {
    // mix_init resets voices and sets 22050, where period 113 steps about 1.423 and 428 about
    // 0.376; voice 1, with 120 bytes from 0, reaches its end after about 319 frames, inside the
    // 500-frame block.
    mix_init(22050);
    snd_device.interpolate = interpolate;
    mix_set_channel_count(2);
    mix_set_master_volume(64);
    mix_upload_sample(1, a, 200, 20, 150, 1);
    mix_upload_sample(2, b, 120, 0, 0, 0);
    mix_select_voice(0);
    mix_set_sample(1);
    mix_set_period(113);
    mix_set_volume(50);
    mix_set_position(7);
    mix_select_voice(1);
    mix_set_sample(2);
    mix_set_period(428);
    mix_set_volume(64);
    mix_set_position(0);
}

TEST_F(MixTest, BlockSplitInTwoCallsEqualsOneCall) {
    std::array<int8_t, 512> a{}, b{};
    for (int32_t i = 0; i < 512; i++) {
        // (i * 37) % 251 runs 0 to 250, so the values lie between -125 and 125 and fit int8_t; b
        // lies between -120 and 120.
        a[i] = int8_t((i * 37) % 251 - 125);
        b[i] = int8_t((i * 91) % 241 - 120);
    }
    for (int32_t interpolate : {0, 1}) {
        for (int32_t sixteen : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << "interpolate " << interpolate << " 16-bit " << sixteen);
            const int32_t bytes = sixteen ? 2 : 1;
            std::vector<uint8_t> whole(size_t(500 * bytes)), split(size_t(500 * bytes));
            setup_two_voices(a.data(), b.data(), interpolate);
            mix_render(whole.data(), 500, sixteen);
            setup_two_voices(a.data(), b.data(), interpolate);
            // The mixer carries each voice's position, fraction and flags across calls, so a split
            // at 48 frames must match one call byte for byte.
            mix_render(split.data(), 48, sixteen);
            // The second call starts 48 frames in, at a byte offset of 48 times the frame size.
            mix_render(split.data() + 48 * bytes, 452, sixteen);
            EXPECT_EQ(whole, split);
            // The block is not silent and voice 1 has finished within it.
            EXPECT_NE(whole, std::vector<uint8_t>(whole.size(), sixteen ? 0 : 128));
            // The finished flag is read from the mixing copy of voice 1, which rendering updates.
            EXPECT_EQ(mix_mixing_voice(1)->finished, 1);
        }
    }
}

TEST_F(MixTest, BlocksLongerThanTheAccumulatorAreMixedInPieces) {
    std::array<int8_t, 512> a{}, b{};
    for (int32_t i = 0; i < 512; i++) {
        // a lies between -127 and 127 and b between -99 and 99, both within int8_t.
        a[i] = int8_t((i * 53) % 255 - 127);
        b[i] = int8_t((i * 29) % 199 - 99);
    }
    // The block is three full accumulator lengths plus 123 frames, so one call must work through
    // four pieces, the last one partial.
    const int32_t count = 3 * MIX_ACCUM_LEN + 123;
    for (int32_t stereo : {0, 1}) {
        for (int32_t sixteen : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "stereo " << stereo << " 16-bit " << sixteen);
            const size_t bytes = size_t((sixteen ? 2 : 1) * (stereo ? 2 : 1));
            auto render = [&](uint8_t *out, int32_t n) {
                if (stereo)
                    mix_render_stereo(out, n, sixteen);
                else
                    mix_render(out, n, sixteen);
            };
            // One call, with guard bytes behind the block.
            std::vector<uint8_t> whole(count * bytes + 64, 0xA5);
            setup_two_voices(a.data(), b.data(), 1);
            render(whole.data(), count);
            EXPECT_EQ(std::vector<uint8_t>(whole.end() - 64, whole.end()),
                      std::vector<uint8_t>(64, 0xA5));
            whole.resize(count * bytes);
            // The same in small calls.
            std::vector<uint8_t> pieces(count * bytes);
            setup_two_voices(a.data(), b.data(), 1);
            // Calls of 500 frames, the last one taking the 123 frames or whatever remains, must
            // give the same bytes as the single call.
            for (int32_t done = 0; done < count; done += 500)
                render(pieces.data() + done * bytes, std::min(500, count - done));
            EXPECT_EQ(whole, pieces);
        }
    }
}

}  // namespace

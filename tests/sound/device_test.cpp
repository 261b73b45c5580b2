// Sound devices: the prompt, the drivers, the audio callback's chunking, the
// silent-mode timer, the music clock, and the real SDL output path through
// SDL's disk audio driver (no sound card needed).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sound/mix.h"
#include "sound/snd.h"

// The test program is linked with SDL_OpenAudio wrapped, so that what the
// driver asks of SDL can be checked; the call goes on to SDL unchanged.
struct open_request {
    int32_t calls;
    SDL_AudioSpec desired;
    bool obtained_null;
};
static open_request last_open;

extern "C" int __real_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained);
extern "C" int __wrap_SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    last_open.calls++;
    last_open.desired = *desired;
    last_open.obtained_null = obtained == nullptr;
    return __real_SDL_OpenAudio(desired, obtained);
}

// SDL_AddTimer is wrapped the same way; the timer is started as asked.
struct timer_request {
    int32_t calls;
    Uint32 interval;
    SDL_TimerCallback callback;
};
static timer_request last_timer;

extern "C" SDL_TimerID __real_SDL_AddTimer(Uint32 interval, SDL_TimerCallback callback, void *param);
extern "C" SDL_TimerID __wrap_SDL_AddTimer(Uint32 interval, SDL_TimerCallback callback, void *param) {
    last_timer.calls++;
    last_timer.interval = interval;
    last_timer.callback = callback;
    return __real_SDL_AddTimer(interval, callback, param);
}

// And SDL_GetTicks: SDL's own counter, unless a test sets one (0 and up).
static std::atomic<int64_t> test_ticks{-1};

extern "C" Uint32 __real_SDL_GetTicks(void);
extern "C" Uint32 __wrap_SDL_GetTicks(void) {
    const int64_t t = test_ticks.load();
    return t < 0 ? __real_SDL_GetTicks() : Uint32(t);
}

namespace {

namespace fs = std::filesystem;

const snd_device_info device_at_start = {"", "", 0, 44100, 0, 63, 4, 44100};
const char prompt_text[] =
    "Select your sound device:\n0 - None\n1 - 8-bit 22kHz\n2 - 16-bit 44kHz\n";

std::atomic<int32_t> ticks{0};

void count_tick(void) { ticks.fetch_add(1, std::memory_order_relaxed); }

// Volume for the k-th tick (from 1): eight levels whose 8-bit outputs all
// differ, so every tick leaves a visible step in the output.
int32_t level(int32_t k) { return 8 * (1 + (k - 1) % 8); }

// Each tick sets the next level on voice 0, as the player would.
void level_tick(void) {
    int32_t k = ticks.fetch_add(1, std::memory_order_relaxed) + 1;
    snd_ops.select_voice(0);
    snd_ops.set_volume(level(k));
}

int32_t rate_of(int32_t mode) { return mode == SND_MODE_16BIT ? SND_RATE_16BIT : SND_RATE_8BIT; }
int32_t chunk_of(int32_t mode) { return mode == SND_MODE_16BIT ? SND_CHUNK_16BIT : SND_CHUNK_8BIT; }
int32_t bytes_of(int32_t mode) { return mode == SND_MODE_16BIT ? 2 : 1; }

// Sets an environment variable for the scope and restores it afterwards.
class scoped_env {
public:
    scoped_env(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~scoped_env() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

std::vector<int8_t> dc_sample() { return std::vector<int8_t>(256, 127); }

class SndTest : public testing::Test {
protected:
    snd_device_info saved_{};
    snd_tick_fn saved_tick_ = nullptr;
    std::vector<int8_t> dc_ = dc_sample();
    std::optional<scoped_env> driver_;
    fs::path answer_file_ =
        fs::temp_directory_path() / ("velmora7-answer-" + std::to_string(getpid()));

    void SetUp() override {
        saved_ = snd_device;
        saved_tick_ = snd_tick.load();
        driver_.emplace("SDL_AUDIODRIVER", "dummy");
        snd_use_platform(&snd_sdl_platform);
        reset();
    }
    void TearDown() override {
        close_audio();
        mix_init(44100);
        snd_ops = {};
        snd_mode = SND_MODE_SILENT;
        snd_tick = saved_tick_;
        snd_device = saved_;
        driver_.reset();
        std::error_code ec;
        fs::remove(answer_file_, ec);
    }
    static void close_audio() {
        SDL_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Back to the state at program start, no output open.
    void reset() {
        close_audio();
        snd_device = device_at_start;
        snd_ops = {};
        snd_mode = SND_MODE_SILENT;
        snd_tick = count_tick;
        ticks = 0;
    }

    // Runs the prompt with text as the standard input; returns its result and
    // what it wrote to the standard output.
    std::pair<int32_t, std::string> answer(const std::string &text) {
        { std::ofstream(answer_file_, std::ios::binary) << text; }
        EXPECT_NE(std::freopen(answer_file_.c_str(), "r", stdin), nullptr);
        testing::internal::CaptureStdout();
        int32_t result = snd_select_device();
        return {result, testing::internal::GetCapturedStdout()};
    }

    // Opens the SDL output for mode as the prompt would, with voice 0 on a
    // looping sample of constant value at volume 0.
    void open_output(int32_t mode) {
        snd_mode = mode;
        ASSERT_EQ(snd_open_sdl(rate_of(mode)), 1) << SDL_GetError();
        snd_ops.init();
        snd_ops.set_master_volume(64);
        setup_voice();
    }
    void setup_voice() {
        snd_ops.upload_sample(1, dc_.data(), 200, 0, 199, 1);
        snd_ops.select_voice(0);
        snd_ops.set_sample(1);
        snd_ops.set_period(428);
        snd_ops.set_volume(0);
        snd_ops.set_position(0);
    }

    // What the output must be: tick k at sample (k - 1) * chunk sets level(k).
    std::vector<uint8_t> reference(int32_t mode, int32_t samples) {
        mix_init(rate_of(mode));
        mix_set_master_volume(64);
        mix_upload_sample(1, dc_.data(), 200, 0, 199, 1);
        mix_select_voice(0);
        mix_set_sample(1);
        mix_set_period(428);
        mix_set_position(0);
        std::vector<uint8_t> out(size_t(samples * bytes_of(mode)));
        int32_t chunk = chunk_of(mode);
        for (int32_t k = 1, p = 0; p < samples; k++, p += chunk) {
            mix_set_volume(level(k));
            mix_render(out.data() + p * bytes_of(mode), std::min(chunk, samples - p),
                       mode == SND_MODE_16BIT);
        }
        return out;
    }
};

// Sample indices at which the output value changes.
std::vector<int32_t> changes(const std::vector<uint8_t> &out, int32_t bytes) {
    std::vector<int32_t> at;
    for (size_t k = size_t(bytes); k + size_t(bytes) <= out.size(); k += size_t(bytes))
        if (std::memcmp(&out[k], &out[k - size_t(bytes)], size_t(bytes)) != 0)
            at.push_back(int32_t(k) / bytes);
    return at;
}

TEST_F(SndTest, AnswersSelectTheMode) {
    struct Case {
        const char *text;
        int32_t result, mode;
        const char *name;
    };
    const Case cases[] = {
        {"0\n", 1, SND_MODE_SILENT, "Vantric NoSound Device 2.0c"},
        {"1\n", 1, SND_MODE_8BIT, "SDL audio"},
        {"10\n", 1, SND_MODE_8BIT, "SDL audio"},
        {"1xyz\n", 1, SND_MODE_8BIT, "SDL audio"},
        {" \t\n  1", 1, SND_MODE_8BIT, "SDL audio"},
        {"2\n", 1, SND_MODE_16BIT, "SDL audio"},
        {"2 0\n", 1, SND_MODE_16BIT, "SDL audio"},
        {"3\n", 0, SND_MODE_SILENT, ""},
        {"a\n", 0, SND_MODE_SILENT, ""},
        {"-1\n", 0, SND_MODE_SILENT, ""},
        {" 01\n", 1, SND_MODE_SILENT, "Vantric NoSound Device 2.0c"},
        {"", 0, SND_MODE_SILENT, ""},         // end of input before a word
        {" \n\t \n", 0, SND_MODE_SILENT, ""},  // only white space, then the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "answer \"" << c.text << "\"");
        reset();
        auto [result, out] = answer(c.text);
        EXPECT_EQ(out, prompt_text);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(snd_mode.load(), c.mode);
        EXPECT_STREQ(snd_device.name, c.name);
        if (c.result) {
            // init, master volume 64, play; the mixer is started only with an output.
            EXPECT_EQ(snd_device.master_volume, 64);
            EXPECT_EQ(snd_device.mix_rate, c.mode == SND_MODE_SILENT ? 44100 : rate_of(c.mode));
            EXPECT_EQ(snd_device.output_rate, c.mode == SND_MODE_SILENT ? 44100 : rate_of(c.mode));
            EXPECT_NE(snd_ops.set_position, nullptr);
        } else {
            EXPECT_EQ(snd_device.master_volume, 63);
            EXPECT_EQ(snd_ops.init, nullptr);
            EXPECT_EQ(snd_ops.set_position, nullptr);
            EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
        }
    }
}

// A mode chosen beforehand sets up the output as the same answer at the prompt
// would, without showing the prompt or reading the standard input.
TEST_F(SndTest, AModeChosenBeforehandSkipsThePrompt) {
    struct Case {
        int32_t mode, result, mode_after;
        const char *name;
    };
    const Case cases[] = {
        {0, 1, SND_MODE_SILENT, "Vantric NoSound Device 2.0c"},
        {1, 1, SND_MODE_8BIT, "SDL audio"},
        {2, 1, SND_MODE_16BIT, "SDL audio"},
        {3, 0, SND_MODE_SILENT, ""},
        {-1, 0, SND_MODE_SILENT, ""},
        {'1', 0, SND_MODE_SILENT, ""},  // a mode number, not the prompt's character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        reset();
        // Something to read that would pick another mode, had it been read.
        { std::ofstream(answer_file_, std::ios::binary) << "1\n"; }
        ASSERT_NE(std::freopen(answer_file_.c_str(), "r", stdin), nullptr);
        testing::internal::CaptureStdout();
        int32_t result = snd_select_mode(c.mode);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(std::getc(stdin), '1') << "the standard input was read";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(snd_mode.load(), c.mode_after);
        EXPECT_STREQ(snd_device.name, c.name);
        EXPECT_EQ(snd_device.master_volume, c.result ? 64 : 63);
        if (c.result && c.mode != SND_MODE_SILENT) {
            EXPECT_EQ(snd_device.mix_rate, rate_of(c.mode));
            EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
        } else {
            EXPECT_EQ(snd_device.mix_rate, 44100);
            EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
        }
        EXPECT_EQ(snd_ops.init == nullptr, c.result == 0);
    }
}

TEST_F(SndTest, AWordOfAnyLengthIsRead) {
    auto [result, out] = answer("1" + std::string(100000, 'x') + "\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(snd_mode.load(), SND_MODE_8BIT);
}

TEST_F(SndTest, TheSdlOutputOpensPausedInTheAskedFormat) {
    struct Case {
        int32_t mode, freq;
        SDL_AudioFormat format;
    };
    const Case cases[] = {{SND_MODE_8BIT, 22050, AUDIO_U8}, {SND_MODE_16BIT, 44100, AUDIO_S16LSB}};
    for (const Case &c : cases) {
        const int32_t mode = c.mode;
        SCOPED_TRACE(mode);
        reset();
        last_open = {};
        auto [result, out] = answer(mode == SND_MODE_8BIT ? "1\n" : "2\n");
        ASSERT_EQ(result, 1);
        // Mono, 2048-sample buffers, our callback, and no record for the
        // obtained format: SDL converts to the device by itself.
        EXPECT_EQ(last_open.calls, 1);
        EXPECT_EQ(last_open.desired.freq, c.freq);
        EXPECT_EQ(last_open.desired.format, c.format);
        EXPECT_EQ(last_open.desired.channels, 1);
        EXPECT_EQ(last_open.desired.samples, 2048);
        EXPECT_EQ(last_open.desired.callback, &snd_audio_callback);
        EXPECT_EQ(last_open.desired.userdata, nullptr);
        EXPECT_TRUE(last_open.obtained_null);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
        snd_music_start(50);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
        snd_music_stop();
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    }
}

TEST_F(SndTest, FailedSdlOpenKeepsTheModeAndReportsTheError) {
    for (int32_t mode : {SND_MODE_8BIT, SND_MODE_16BIT}) {
        SCOPED_TRACE(mode);
        reset();
        scoped_env bad("SDL_AUDIODRIVER", "velmora-no-such-driver");
        auto [result, out] = answer(mode == SND_MODE_8BIT ? "1\n" : "2\n");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(snd_mode.load(), mode);
        EXPECT_STREQ(snd_device.error, "SDL audio error");
        EXPECT_STREQ(snd_device.name, "");
        EXPECT_EQ(snd_device.output_rate, rate_of(mode));
        EXPECT_EQ(snd_ops.init, nullptr);
        EXPECT_EQ(snd_ops.close, nullptr);
    }
}

// The callback run by hand on buffers, two calls in a row: where the ticks
// fall (visible as level steps), how many there were, and the output against
// ticks exactly one chunk apart from the first sample.
TEST_F(SndTest, CallbackTicksOncePerChunkAndCarriesTheRest) {
    struct Case {
        int32_t mode, bytes;
        std::vector<int32_t> first_changes, second_changes;
        int32_t first_ticks, second_ticks;
    };
    const Case cases[] = {
        // 2048 samples: ticks at 0..2000, 48 of the fifth chunk mixed, 452 pending.
        {SND_MODE_8BIT, 2048, {500, 1000, 1500, 2000}, {452, 952, 1452, 1952}, 5, 9},
        {SND_MODE_16BIT, 4096, {1000, 2000}, {952, 1952}, 3, 5},
        // A whole number of chunks: the last tick's chunk is carried over whole.
        {SND_MODE_8BIT, 1000, {500}, {500}, 3, 5},
        {SND_MODE_16BIT, 2000, {}, {}, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.bytes << " bytes");
        reset();
        open_output(c.mode);
        snd_tick = level_tick;
        std::vector<uint8_t> first(size_t(c.bytes) + 16, 0xA5), second(size_t(c.bytes) + 16, 0xA5);
        snd_audio_callback(nullptr, first.data(), c.bytes);
        EXPECT_EQ(ticks.load(), c.first_ticks);
        snd_audio_callback(nullptr, second.data(), c.bytes);
        EXPECT_EQ(ticks.load(), c.second_ticks);
        // Exactly the buffer is written.
        const std::vector<uint8_t> guard(16, 0xA5);
        EXPECT_EQ(std::vector<uint8_t>(first.end() - 16, first.end()), guard);
        EXPECT_EQ(std::vector<uint8_t>(second.end() - 16, second.end()), guard);
        first.resize(size_t(c.bytes));
        second.resize(size_t(c.bytes));
        EXPECT_EQ(changes(first, bytes_of(c.mode)), c.first_changes);
        EXPECT_EQ(changes(second, bytes_of(c.mode)), c.second_changes);
        std::vector<uint8_t> both = first;
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(both, reference(c.mode, 2 * c.bytes / bytes_of(c.mode)));
    }
}

// Offline rendering gets the 16-bit mode without a device, and every open
// starts clean: whatever an earlier output left pending, the first tick falls
// on sample 0 and the output matches the mixer's own.
TEST_F(SndTest, OfflineOutputIsTheSixteenBitModeStartingClean) {
    std::vector<uint8_t> runs[2];
    for (std::vector<uint8_t> &out : runs) {
        reset();
        EXPECT_EQ(snd_open_offline(), 1);
        EXPECT_EQ(snd_mode.load(), SND_MODE_16BIT);
        EXPECT_EQ(snd_device.mix_rate, SND_RATE_16BIT);
        EXPECT_EQ(snd_device.master_volume, 64);
        setup_voice();
        snd_tick = level_tick;
        out.resize(2 * 4096);
        snd_audio_callback(nullptr, out.data(), 4096);
        EXPECT_EQ(ticks.load(), 3);
        snd_audio_callback(nullptr, out.data() + 4096, 4096);  // leaves 952 pending
        EXPECT_EQ(ticks.load(), 5);
    }
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[0], reference(SND_MODE_16BIT, 4096));
}

TEST_F(SndTest, TimerTicksOnlyInSilentMode) {
    snd_open_silent();  // a device whose music has not been stopped
    for (int32_t mode : {SND_MODE_SILENT, SND_MODE_8BIT, SND_MODE_16BIT}) {
        snd_mode = mode;
        ticks = 0;
        EXPECT_EQ(snd_timer_tick(20, nullptr), 20u);
        EXPECT_EQ(snd_timer_tick(7, nullptr), 7u);
        EXPECT_EQ(ticks.load(), mode == SND_MODE_SILENT ? 2 : 0) << mode;
    }
}

TEST_F(SndTest, SilentModeRunsThePlayerFromTheTimer) {
    ASSERT_EQ(answer("0\n").first, 1);
    snd_music_start(50);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ticks.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    snd_music_stop();
    EXPECT_GE(ticks.load(), 3);
}

// Ticks per second become the timer's interval by integer division: the
// program's 50 give 20 ms.
TEST_F(SndTest, SilentTimerIntervalIsAThousandOverTicksPerSecond) {
    struct Case {
        int32_t per_second;
        Uint32 interval;
    };
    for (Case c : {Case{50, 20}, Case{44, 22}, Case{1000, 1}}) {
        SCOPED_TRACE(c.per_second);
        ASSERT_EQ(answer("0\n").first, 1);
        last_timer = {};
        snd_music_start(c.per_second);
        snd_music_stop();
        EXPECT_EQ(last_timer.calls, 1);
        EXPECT_EQ(last_timer.interval, c.interval);
        EXPECT_EQ(last_timer.callback, &snd_timer_tick);
    }
}

// The clock against a tick counter the test sets: whole 14 ms units since the
// start, on unsigned 32-bit values, also across the counter's wrap.
TEST_F(SndTest, MusicClockUnitIsFourteenTicksOfTheCounter) {
    struct Case {
        uint32_t start, now, clock;
    };
    const Case cases[] = {
        {1000, 1000, 0},      {1000, 1013, 0},      {1000, 1014, 1},         {1000, 1027, 1},
        {1000, 1028, 2},      {1000, 5199, 299},    {1000, 5200, 300},       {0, 13, 0},
        {0, 14, 1},           {0xFFFFFFF0u, 0x0Bu, 1}, {0xFFFFFFF0u, 0x0Cu, 2}, {0xFFFFFFF0u, 0xFFFFFFFFu, 1},
    };
    ASSERT_EQ(answer("0\n").first, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", now " << c.now);
        test_ticks = c.start;
        snd_music_start(50);
        test_ticks = c.now;
        EXPECT_EQ(snd_music_clock(), c.clock);
        snd_music_stop();
    }
    test_ticks = -1;
}

// Stops at random moments against a timer that ticks every millisecond, each
// tick busy for a while: when the stop returns, no tick is running and none
// runs later. The ticks write plain memory that the test then reads, so under
// ThreadSanitizer a tick left running is also a reported race.
std::atomic<int32_t> ticking{0};
int32_t tick_work = 0;  // plain: only a tick writes it, only a stopped test reads it

void busy_tick(void) {
    ticking.store(1);
    ticks.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    while (std::chrono::steady_clock::now() < until) tick_work++;
    ticking.store(0);
}

TEST_F(SndTest, SilentStopWaitsForARunningTick) {
    ASSERT_EQ(answer("0\n").first, 1);
    snd_tick = busy_tick;
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> wait_us(0, 4000);
    int32_t stopped_while_running = 0;
    for (int32_t run = 0; run < 60; run++) {
        SCOPED_TRACE(run);
        snd_music_start(1000);
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us(random)));
        snd_music_stop();
        stopped_while_running += ticking.load();
        const int32_t ticks_at_stop = ticks.load(), work_at_stop = tick_work;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(ticks.load(), ticks_at_stop);
        EXPECT_EQ(tick_work, work_at_stop);
    }
    EXPECT_EQ(stopped_while_running, 0);
    EXPECT_GT(ticks.load(), 0);
}

TEST_F(SndTest, MusicClockCountsFourteenMillisecondUnitsFromTheStart) {
    ASSERT_EQ(answer("0\n").first, 1);
    uint32_t before_start = SDL_GetTicks();
    snd_music_start(50);
    uint32_t after_start = SDL_GetTicks();
    SDL_Delay(60);
    uint32_t before = SDL_GetTicks();
    uint32_t clock = snd_music_clock();
    uint32_t after = SDL_GetTicks();
    snd_music_stop();
    EXPECT_GE(clock, (before - after_start) / 14);
    EXPECT_LE(clock, (after - before_start) / 14);
    EXPECT_GE(clock, 4u);  // at least 60 ms have passed
}

// The real output path: SDL's disk driver writes every buffer the callback
// fills to a file, as fast as it can, in the format the output was opened
// with. The output opens paused (silence), so the music starts at the first
// buffer that is not silent, and ends at the last one.
class SndDiskTest : public SndTest {
protected:
    fs::path file_ = fs::temp_directory_path() / ("velmora7-disk-" + std::to_string(getpid()));
    std::optional<scoped_env> disk_driver_, out_, delay_;

    void SetUp() override {
        SndTest::SetUp();
        disk_driver_.emplace("SDL_AUDIODRIVER", "disk");
        out_.emplace("SDL_DISKAUDIOFILE", file_.c_str());
        delay_.emplace("SDL_DISKAUDIODELAY", "0");
    }
    void TearDown() override {
        delay_.reset();
        out_.reset();
        disk_driver_.reset();
        SndTest::TearDown();
        std::error_code ec;
        fs::remove(file_, ec);
    }

    // Plays until min_ticks ticks have run, after the paused output has
    // written at least one buffer of silence.
    std::vector<uint8_t> play_through_sdl(int32_t mode, int32_t min_ticks) {
        open_output(mode);
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        snd_tick = level_tick;
        const uintmax_t buffer = uintmax_t(SND_BUFFER_SAMPLES * bytes_of(mode));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code ec;
        while (fs::file_size(file_, ec) < buffer && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        snd_music_start(50);
        while (ticks.load() < min_ticks && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        snd_music_stop();
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
        std::ifstream in(file_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SndDiskTest, EightAndSixteenBitOutputCarryTheMixerOutput) {
    struct Case {
        int32_t mode;
        uint8_t silence;
        std::vector<uint8_t> first_bytes;
    };
    // The first tick sets volume 8: gain floor(floor(64 * 255 * 8 / 128) / 63) = 16,
    // so the constant 127 mixes to 2032 = 0x07F0 (16-bit little-endian) or
    // 2032 >> 9 = 3, plus 128 (8-bit).
    const Case cases[] = {
        {SND_MODE_8BIT, 128, {131, 131}},
        {SND_MODE_16BIT, 0, {0xF0, 0x07, 0xF0, 0x07}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        reset();
        std::vector<uint8_t> file = play_through_sdl(c.mode, 24);
        const size_t buffer = size_t(SND_BUFFER_SAMPLES * bytes_of(c.mode));
        ASSERT_EQ(file.size() % buffer, 0u) << file.size();
        // The paused output writes the format's silence.
        ASSERT_GE(file.size(), buffer);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + long(buffer)),
                  std::vector<uint8_t>(buffer, c.silence));
        size_t start = 0;
        while (start < file.size() &&
               std::all_of(file.begin() + long(start), file.begin() + long(start + buffer),
                           [&](uint8_t b) { return b == c.silence; }))
            start += buffer;
        ASSERT_LT(start, file.size()) << "only silence";
        // Closing the output may let SDL write one more buffer, of silence,
        // after the last one the callback filled.
        size_t end = file.size();
        while (end > start && std::all_of(file.begin() + long(end - buffer), file.begin() + long(end),
                                          [&](uint8_t b) { return b == c.silence; }))
            end -= buffer;
        std::vector<uint8_t> music(file.begin() + long(start), file.begin() + long(end));
        ASSERT_GE(music.size(), 3 * buffer);
        EXPECT_EQ(std::vector<uint8_t>(music.begin(), music.begin() + long(c.first_bytes.size())),
                  c.first_bytes);
        EXPECT_EQ(music, reference(c.mode, int32_t(music.size()) / bytes_of(c.mode)));
    }
}

}  // namespace

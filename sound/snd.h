// snd.h -- sound devices, the device prompt, the two ways the player is driven
// (audio callback or silent-mode timer) and the music clock.
#pragma once

#include <atomic>
#include <cstdint>

// snd_mode: 0 no sound (the timer drives the player), 1 8-bit 22050 Hz, 2 16-bit 44100 Hz.
constexpr int32_t SND_MODE_SILENT = 0;
constexpr int32_t SND_MODE_8BIT = 1;
constexpr int32_t SND_MODE_16BIT = 2;
constexpr int32_t SND_RATE_8BIT = 22050;
constexpr int32_t SND_RATE_16BIT = 44100;
// The gain the prompt sets once a device is open (63 would be unity).
constexpr int32_t SND_MASTER_VOLUME = 64;
// Samples per audio buffer asked of the output library.
constexpr int32_t SND_BUFFER_SAMPLES = 2048;
// Output samples per player tick: 1/44.1 s at either rate.
constexpr int32_t SND_CHUNK_8BIT = 500;
constexpr int32_t SND_CHUNK_16BIT = 1000;

// The open device. Also holds the mixer's settings.
struct snd_device_info {
    const char *error;      // last driver failure ("" when none)
    const char *name;       // driver name
    int32_t interpolate;    // nonzero: interpolating mixing routines
    int32_t mix_rate;       // output samples per second the pitch steps are computed for
    int32_t current_voice;  // voice chosen by select_voice
    int32_t master_volume;  // 63 = unity, at most 252
    int32_t channel_count;  // voices mixed
    int32_t output_rate;    // rate asked of the audio output
};
extern snd_device_info snd_device;

// The only door from the loader and the player to the mixer. Every entry is
// null until a driver has been opened. Voice operations act on the voice last
// chosen with select_voice and take effect at the start of the next block.
struct snd_ops_table {
    void (*init)(void);
    void (*set_master_volume)(int32_t volume);
    void (*play)(void);
    void (*stop)(void);
    void (*close)(void);
    void (*set_channel_count)(int32_t count);
    // Returns 1. loop_end is inclusive.
    int32_t (*upload_sample)(int32_t slot, const int8_t *data, uint32_t length,
                             uint32_t loop_start, uint32_t loop_end, int32_t looped);
    void (*select_voice)(int32_t voice);
    void (*set_sample)(int32_t slot);
    void (*set_period)(int32_t period);   // Amiga period, at least 1
    void (*set_volume)(int32_t volume);   // 0..64, up to 255 accepted
    void (*set_panning)(int32_t panning);  // 0..255
    void (*set_position)(uint32_t offset);  // sample index
};
extern snd_ops_table snd_ops;

// What the devices need of the platform below them: an audio output that
// calls back for fixed-size mono buffers in the format asked for (converting
// to the hardware by itself), a millisecond counter and a periodic timer.
// SDL gives all three natively, the browser's Web Audio and timers in the
// page; the prompt, the callback's chunking and the clock are the same on both.
using snd_audio_fn = void (*)(void *user, uint8_t *stream, int32_t len);
using snd_timer_fn = uint32_t (*)(uint32_t interval, void *param);
struct snd_platform {
    const char *name;   // the driver name an open output gives snd_device ("SDL audio")
    const char *error;  // what snd_device says when the output cannot be opened
    // Opens the output paused: rate samples per second, one channel, unsigned
    // 8-bit samples or (sixteen_bit) signed 16-bit little-endian ones, the
    // callback asked for samples samples at a time. 1: open, 0: failure.
    int32_t (*audio_open)(int32_t rate, int32_t sixteen_bit, int32_t samples, snd_audio_fn callback);
    void (*audio_pause)(int32_t paused);
    // Closes the output; the callback does not run once this has returned.
    void (*audio_close)(void);
    uint32_t (*ticks)(void);  // milliseconds, wrapping at 2^32
    // Calls callback every interval milliseconds, with the interval it
    // returned last, until timer_stop. 1: started, 0: failure.
    int32_t (*timer_start)(uint32_t interval, snd_timer_fn callback);
    // Removes the timer. A call already under way may still finish.
    void (*timer_stop)(void);
    void (*yield)(void);  // gives another thread the processor for a moment
    // Whether the open output really plays: 1 it does, 0 not yet (it may
    // still start), -1 it did not start and will not. An output that opens
    // at once and plays (SDL's) is always 1.
    int32_t (*audio_started)(void);
};
extern const snd_platform snd_sdl_platform;  // sound/sdl_output.cpp
#ifdef __EMSCRIPTEN__
extern const snd_platform snd_web_platform;  // sound/web_output.cpp
// Makes the timer calls that are due now. The page's timer events come late
// or seldom in a hidden tab; the page calls this before each frame too, so a
// frame never sees the music behind.
void snd_web_timer_catch_up(void);
#endif
// Chooses the platform for every output opened, the music's timer and its
// clock; once, before the prompt.
void snd_use_platform(const snd_platform *platform);

// Written on the main thread before the music starts, read by the callbacks.
extern std::atomic<int32_t> snd_mode;

// One player tick followed by the age update; runs on the audio or timer thread.
// Replaceable so that checks can watch where the ticks fall.
using snd_tick_fn = void (*)(void);
extern std::atomic<snd_tick_fn> snd_tick;

// Asks on the console which output to use and opens it. 1: ready, 0: failure.
int32_t snd_select_device(void);
// What the prompt does once it has its answer, for a mode chosen beforehand
// (on the command line): opens the output of mode 0, 1 or 2 and sets it up.
// 1: ready, 0: the output could not be opened, or mode is none of the three.
int32_t snd_select_mode(int32_t mode);
// Opens the platform's audio output at rate (8-bit up to 44099 Hz, else
// 16-bit), paused. 1 or 0. The name is SDL's, whose output the production
// was written for; in the browser it opens a Web Audio output.
int32_t snd_open_sdl(int32_t rate);
// The silent device: mixer operations without an output. Always 1.
int32_t snd_open_silent(void);
// The 16-bit mode without an output device, for rendering offline: the SDL
// driver's operations, the mixer started at 44100 Hz and the master volume set
// as after the prompt; nothing is carried over from an earlier output. The
// caller pulls blocks through snd_audio_callback. Always 1.
int32_t snd_open_offline(void);
// Whether the chosen output plays: 1 it does (always, without sound), 0 not
// yet, -1 it did not start (a browser may make an output that never runs).
int32_t snd_output_started(void);
// Starts the music; ticks_per_second drives the player when there is no sound.
// Also sets the origin of the demo clock.
void snd_music_start(int32_t ticks_per_second);
// Stops the music for good; on return no tick is running and none follows.
void snd_music_stop(void);
// demo_clock: milliseconds since the music started, divided by 14.
uint32_t snd_music_clock(void);

// The audio callback: one tick every chunk samples, the samples of a chunk that
// do not fit carried over to the start of the next buffer.
void snd_audio_callback(void *user, uint8_t *stream, int32_t len);
// The silent-mode timer callback: one tick per call, none once the music has
// been stopped; keeps its interval.
uint32_t snd_timer_tick(uint32_t interval, void *param);

// device.cpp -- sound device selection, the audio and timer drivers, the music
// clock. Everything the platform does (the output, the counter, the timer)
// goes through the snd_platform chosen at start, SDL's or the browser's.
#include <cctype>
#include <cstdio>

#include "sound/mix.h"
#include "sound/pt.h"
#include "sound/snd.h"

snd_device_info snd_device = {"", "", 0, 44100, 0, 63, 4, 44100};
snd_ops_table snd_ops;
std::atomic<int32_t> snd_mode{SND_MODE_SILENT};

static void snd_player_tick(void) {
    pt_tick();
    pt_update_ages();
}
std::atomic<snd_tick_fn> snd_tick{snd_player_tick};

// Origin of demo_clock; written and read on the main thread only.
static uint32_t snd_start_ticks;
// Samples of the chunk ticked at the end of the last callback that are still to
// be written; touched only by the audio thread once the music runs.
static int32_t snd_pending;
// Chosen by the program's entry before the prompt.
static const snd_platform *snd_out;
// Removing a timer does not wait for a callback that has already begun, so the
// stop and the timer meet here. A tick counts itself in snd_timer_busy and
// gives up once snd_timer_stopping is set; the stop sets that, removes the
// timer and waits until no tick is counted. Both are sequentially consistent:
// a tick that the stop does not see counted must see the stop's flag.
static std::atomic<int32_t> snd_timer_busy{0};
static std::atomic<int32_t> snd_timer_stopping{0};

static const char snd_prompt[] =
    "Select your sound device:\n"
    "0 - None\n"
    "1 - 8-bit 22kHz\n"
    "2 - 16-bit 44kHz\n";

static void snd_nothing(void) {}

static void snd_sdl_init(void) { mix_init(snd_device.output_rate); }
static void snd_sdl_close(void) { snd_out->audio_close(); }

void snd_use_platform(const snd_platform *platform) { snd_out = platform; }

static void snd_install_mixer(void) {
    snd_ops.set_master_volume = mix_set_master_volume;
    snd_ops.set_channel_count = mix_set_channel_count;
    snd_ops.upload_sample = mix_upload_sample;
    snd_ops.select_voice = mix_select_voice;
    snd_ops.set_sample = mix_set_sample;
    snd_ops.set_period = mix_set_period;
    snd_ops.set_volume = mix_set_volume;
    snd_ops.set_panning = mix_set_panning;
    snd_ops.set_position = mix_set_position;
}

// One whitespace-delimited word, as "%s" reads it, but of any length: only its
// first character is kept. EOF before any word gives EOF.
static int32_t snd_read_answer(std::FILE *in) {
    int c;
    do c = std::getc(in);
    while (c != EOF && std::isspace(c));
    if (c == EOF) return EOF;
    int32_t first = c;
    do c = std::getc(in);
    while (c != EOF && !std::isspace(c));
    if (c != EOF) std::ungetc(c, in);
    return first;
}

int32_t snd_select_device(void) {
    std::fputs(snd_prompt, stdout);
    std::fflush(stdout);
    int32_t answer = snd_read_answer(stdin);
    return snd_select_mode(answer >= '0' && answer <= '2' ? answer - '0' : -1);
}

int32_t snd_select_mode(int32_t mode) {
    switch (mode) {
    case SND_MODE_SILENT:
        snd_mode.store(SND_MODE_SILENT, std::memory_order_relaxed);
        snd_open_silent();
        break;
    case SND_MODE_8BIT:
        snd_mode.store(SND_MODE_8BIT, std::memory_order_relaxed);
        if (!snd_open_sdl(SND_RATE_8BIT)) return 0;
        break;
    case SND_MODE_16BIT:
        snd_mode.store(SND_MODE_16BIT, std::memory_order_relaxed);
        if (!snd_open_sdl(SND_RATE_16BIT)) return 0;
        break;
    default:
        return 0;
    }
    snd_ops.init();
    snd_ops.set_master_volume(SND_MASTER_VOLUME);
    snd_ops.play();
    return 1;
}

// The output converts to the device itself, so the callback always gets
// exactly this format and buffer size. It starts paused.
int32_t snd_open_sdl(int32_t rate) {
    snd_device.output_rate = rate;
    const int32_t sixteen_bit = rate <= 44099 ? 0 : 1;
    if (!snd_out || !snd_out->audio_open(rate, sixteen_bit, SND_BUFFER_SAMPLES, snd_audio_callback)) {
        snd_device.error = snd_out ? snd_out->error : "no audio output";
        return 0;
    }
    snd_pending = 0;  // a fresh output has no chunk carried over
    snd_ops.init = snd_sdl_init;
    snd_ops.play = snd_nothing;
    snd_ops.stop = snd_nothing;
    snd_ops.close = snd_sdl_close;
    snd_install_mixer();
    snd_device.name = snd_out->name;
    return 1;
}

int32_t snd_open_offline(void) {
    snd_mode.store(SND_MODE_16BIT, std::memory_order_relaxed);
    snd_device.output_rate = SND_RATE_16BIT;
    snd_pending = 0;
    snd_ops.init = snd_sdl_init;
    snd_ops.play = snd_nothing;
    snd_ops.stop = snd_nothing;
    snd_ops.close = snd_nothing;
    snd_install_mixer();
    snd_device.name = "Offline 16-bit output";
    snd_ops.init();
    snd_ops.set_master_volume(SND_MASTER_VOLUME);
    snd_ops.play();
    return 1;
}

// The mixer is never started here: mix_rate stays at its initial value and the
// voice operations only keep the records up to date.
int32_t snd_open_silent(void) {
    snd_timer_stopping.store(0);  // a fresh device has no stopped music
    snd_ops.init = snd_nothing;
    snd_ops.play = snd_nothing;
    snd_ops.stop = snd_nothing;
    snd_ops.close = snd_nothing;
    snd_install_mixer();
    snd_device.name = "Vantric NoSound Device 2.0c";
    return 1;
}

int32_t snd_output_started(void) {
    if (snd_mode.load(std::memory_order_relaxed) == SND_MODE_SILENT) return 1;
    return snd_out && snd_out->audio_started ? snd_out->audio_started() : 1;
}

void snd_music_start(int32_t ticks_per_second) {
    snd_start_ticks = snd_out ? snd_out->ticks() : 0;
    if (!snd_out) return;
    if (snd_mode.load(std::memory_order_relaxed) == SND_MODE_SILENT) {
        snd_timer_stopping.store(0);
        snd_out->timer_start(uint32_t(1000 / ticks_per_second), snd_timer_tick);
    } else {
        snd_out->audio_pause(0);
    }
}

// Stopping is final: the timer is removed, or the output closed (after which
// the callback no longer runs). Either way no tick is running on return.
void snd_music_stop(void) {
    if (snd_mode.load(std::memory_order_relaxed) == SND_MODE_SILENT) {
        snd_timer_stopping.store(1);
        if (snd_out) snd_out->timer_stop();
        while (snd_timer_busy.load() != 0) snd_out->yield();
    } else {
        snd_ops.stop();
        snd_ops.close();
    }
}

uint32_t snd_music_clock(void) { return ((snd_out ? snd_out->ticks() : 0) - snd_start_ticks) / 14u; }

uint32_t snd_timer_tick(uint32_t interval, void *param) {
    (void)param;
    snd_timer_busy.fetch_add(1);
    if (snd_timer_stopping.load() == 0 && snd_mode.load(std::memory_order_relaxed) == SND_MODE_SILENT)
        snd_tick.load(std::memory_order_relaxed)();
    snd_timer_busy.fetch_sub(1);
    return interval;
}

// Ticks come from the sample count, not from a clock: each falls at the start
// of its chunk, exactly one chunk apart across buffers, before any of the
// chunk's samples is mixed. The part of the last chunk that does not fit is
// mixed first thing in the next buffer; the voices just carry on.
void snd_audio_callback(void *user, uint8_t *stream, int32_t len) {
    (void)user;
    const int32_t sixteen_bit = snd_mode.load(std::memory_order_relaxed) == SND_MODE_16BIT;
    const int32_t chunk = sixteen_bit ? SND_CHUNK_16BIT : SND_CHUNK_8BIT;
    const int32_t bytes = sixteen_bit ? 2 : 1;
    const int32_t n = len / bytes;
    const snd_tick_fn tick = snd_tick.load(std::memory_order_relaxed);
    int32_t p = 0;
    if (snd_pending != 0) {
        mix_render(stream, snd_pending, sixteen_bit);
        p = snd_pending;
    }
    while (p + chunk <= n) {
        tick();
        mix_render(stream + p * bytes, chunk, sixteen_bit);
        p += chunk;
    }
    tick();
    mix_render(stream + p * bytes, n - p, sixteen_bit);
    snd_pending = chunk - (n - p);
}

// sdl_output.cpp -- the sound devices' platform on SDL: SDL's audio output,
// its millisecond counter and one timer on its timer thread.
#include <SDL.h>

#include "sound/snd.h"

static SDL_TimerID snd_sdl_timer;

// No record for the obtained format: SDL converts to the device by itself, so
// the callback gets exactly what was asked for. Opening the output also brings
// SDL's audio subsystem up; the output starts paused.
static int32_t snd_sdl_audio_open(int32_t rate, int32_t sixteen_bit, int32_t samples,
                                  snd_audio_fn callback) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = sixteen_bit ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = 1;
    want.samples = uint16_t(samples);
    want.callback = callback;
    want.userdata = nullptr;
    return SDL_OpenAudio(&want, nullptr) < 0 ? 0 : 1;
}

static void snd_sdl_audio_pause(int32_t paused) { SDL_PauseAudio(paused); }

static uint32_t snd_sdl_ticks(void) { return SDL_GetTicks(); }

static int32_t snd_sdl_timer_start(uint32_t interval, snd_timer_fn callback) {
    SDL_Init(SDL_INIT_TIMER);
    snd_sdl_timer = SDL_AddTimer(interval, callback, nullptr);
    return snd_sdl_timer != 0;
}

static void snd_sdl_timer_stop(void) {
    SDL_RemoveTimer(snd_sdl_timer);
    snd_sdl_timer = 0;
}

static void snd_sdl_yield(void) { SDL_Delay(0); }

// SDL's output either opens and plays or fails to open.
static int32_t snd_sdl_audio_started(void) { return 1; }

const snd_platform snd_sdl_platform = {
    "SDL audio",       "SDL audio error",  snd_sdl_audio_open, snd_sdl_audio_pause,
    SDL_CloseAudio,    snd_sdl_ticks,      snd_sdl_timer_start, snd_sdl_timer_stop,
    snd_sdl_yield,     snd_sdl_audio_started,
};

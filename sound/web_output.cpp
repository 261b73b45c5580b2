// web_output.cpp -- the sound devices' platform in a browser: a Web Audio
// output at the asked rate whose ScriptProcessorNode asks, on the page's own
// thread, for blocks of the asked size exactly as SDL's audio callback is
// asked natively; the page's millisecond clock; and a timer that makes up
// the calls a throttled page (a hidden tab) held back.
//
// Everything here runs on the page's one thread: the processor's requests,
// the timer and the frames take turns, so no tick ever overlaps another.
#include <emscripten.h>
#include <emscripten/html5.h>

#include "sound/snd.h"

static snd_audio_fn snd_web_callback;
static int32_t snd_web_sixteen_bit;
static int32_t snd_web_paused = 1;
static uint8_t snd_web_bytes[SND_BUFFER_SAMPLES * 2];
static float snd_web_floats[SND_BUFFER_SAMPLES];

// How long a new output may take to start playing. A browser may make a
// context that never runs (no sound device, autoplay blocked, an iPhone in a
// call); the page must then say so instead of waiting for ever.
constexpr double SND_WEB_START_MS = 2000;
static double snd_web_opened_at;
static int32_t snd_web_requests;  // blocks the processor has asked for since the open
static int32_t snd_web_started;   // latched once the output has been seen playing

// The processor's request for samples samples, as floats from -1 to 1: the
// callback's bytes converted, or silence while the output is paused.
extern "C" EMSCRIPTEN_KEEPALIVE float *snd_web_render(int32_t samples) {
    if (snd_web_requests < INT32_MAX) snd_web_requests++;
    if (samples < 0) samples = 0;
    if (samples > SND_BUFFER_SAMPLES) samples = SND_BUFFER_SAMPLES;
    if (snd_web_paused || !snd_web_callback) {
        for (int32_t i = 0; i < samples; i++) snd_web_floats[i] = 0.0f;
        return snd_web_floats;
    }
    if (snd_web_sixteen_bit) {
        snd_web_callback(nullptr, snd_web_bytes, samples * 2);
        for (int32_t i = 0; i < samples; i++) {
            int16_t s = int16_t(uint16_t(snd_web_bytes[2 * i] | snd_web_bytes[2 * i + 1] << 8));
            snd_web_floats[i] = float(s) * (1.0f / 32768.0f);
        }
    } else {
        snd_web_callback(nullptr, snd_web_bytes, samples);
        for (int32_t i = 0; i < samples; i++)
            snd_web_floats[i] = float(int32_t(snd_web_bytes[i]) - 128) * (1.0f / 128.0f);
    }
    return snd_web_floats;
}

// An audio context at exactly this rate (or none: 0), with a processor of one
// output channel asking for samples frames at a time. It must be made inside
// the viewer's click or key press, which lets it play. A context that starts
// suspended is resumed; one the browser interrupts (an iPhone during a call)
// is left to the browser, which resumes it itself.
EM_JS(int32_t, snd_web_open_context, (int32_t rate, int32_t samples), {
    var Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!Context) return 0;
    // A phone's ring/silent switch mutes a page's sound unless the page
    // says it plays music.
    try {
        if (navigator.audioSession) navigator.audioSession.type = 'playback';
    } catch (e) {
    }
    var ctx;
    try {
        ctx = new Context({sampleRate : rate});
    } catch (e) {
        return 0;
    }
    if (ctx.sampleRate != rate || !ctx.createScriptProcessor) {
        ctx.close();
        return 0;
    }
    var node = ctx.createScriptProcessor(samples, 0, 1);
    node.onaudioprocess = function(e) {
        var out = e.outputBuffer.getChannelData(0);
        var at = _snd_web_render(out.length) >> 2;
        out.set(HEAPF32.subarray(at, at + out.length));
    };
    node.connect(ctx.destination);
    var audio = {context : ctx, node : node, failed : false};
    if (ctx.state == 'suspended' && ctx.resume) {
        try {
            var resumed = ctx.resume();
            if (resumed && resumed.then) resumed.then(null, function() { audio.failed = true; });
        } catch (e) {
            audio.failed = true;
        }
    }
    Module.velmoraAudio = audio;
    return 1;
});

// 1 the context runs, 0 it may still, -1 it cannot (its resume failed, it was
// closed, or there is none).
EM_JS(int32_t, snd_web_context_state, (void), {
    var a = Module.velmoraAudio;
    if (!a || a.failed || a.context.state == 'closed') return -1;
    return a.context.state == 'running' ? 1 : 0;
});

EM_JS(void, snd_web_close_context, (void), {
    var a = Module.velmoraAudio;
    if (!a) return;
    a.node.onaudioprocess = null;
    a.node.disconnect();
    a.context.close();
    Module.velmoraAudio = null;
});

static int32_t snd_web_audio_open(int32_t rate, int32_t sixteen_bit, int32_t samples,
                                  snd_audio_fn callback) {
    if (samples > SND_BUFFER_SAMPLES) return 0;
    snd_web_paused = 1;
    snd_web_sixteen_bit = sixteen_bit;
    snd_web_callback = callback;
    snd_web_requests = 0;
    snd_web_started = 0;
    snd_web_opened_at = emscripten_get_now();
    if (snd_web_open_context(rate, samples)) return 1;
    snd_web_callback = nullptr;
    return 0;
}

static void snd_web_audio_pause(int32_t paused) { snd_web_paused = paused ? 1 : 0; }

static void snd_web_audio_close(void) {
    snd_web_close_context();
    snd_web_callback = nullptr;
    snd_web_paused = 1;
}

// Playing means the context runs and its processor has asked for samples.
static int32_t snd_web_audio_started(void) {
    if (snd_web_started) return 1;
    const int32_t state = snd_web_context_state();
    if (state > 0 && snd_web_requests > 0) {
        snd_web_started = 1;
        return 1;
    }
    if (state < 0 || emscripten_get_now() - snd_web_opened_at >= SND_WEB_START_MS) return -1;
    return 0;
}

static uint32_t snd_web_ticks(void) { return uint32_t(uint64_t(emscripten_get_now())); }

// The timer keeps to the time since it started rather than to the page's
// timer events, which a hidden tab slows to one a second or fewer: each event
// makes every call that is due.
static snd_timer_fn snd_web_timer_fn;
static uint32_t snd_web_interval;
static double snd_web_timer_origin;  // ms when the calls were last due in step
static uint64_t snd_web_timer_calls;  // made since then
static long snd_web_timer_id;

void snd_web_timer_catch_up(void) {
    while (snd_web_timer_fn) {
        const double due_at = snd_web_timer_origin + double(snd_web_timer_calls + 1) * snd_web_interval;
        if (emscripten_get_now() < due_at) return;
        const uint32_t next = snd_web_timer_fn(snd_web_interval, nullptr);
        snd_web_timer_calls++;
        if (next == 0) {
            snd_web_timer_fn = nullptr;
        } else if (next != snd_web_interval) {
            snd_web_timer_origin = due_at;
            snd_web_timer_calls = 0;
            snd_web_interval = next;
        }
    }
}

static void snd_web_timer_event(void *) { snd_web_timer_catch_up(); }

static int32_t snd_web_timer_start(uint32_t interval, snd_timer_fn callback) {
    if (interval == 0) return 0;
    snd_web_timer_fn = callback;
    snd_web_interval = interval;
    snd_web_timer_origin = emscripten_get_now();
    snd_web_timer_calls = 0;
    snd_web_timer_id = emscripten_set_interval(snd_web_timer_event, interval, nullptr);
    return 1;
}

static void snd_web_timer_stop(void) {
    if (snd_web_timer_id) emscripten_clear_interval(snd_web_timer_id);
    snd_web_timer_id = 0;
    snd_web_timer_fn = nullptr;
}

static void snd_web_yield(void) {}

const snd_platform snd_web_platform = {
    "Web Audio",           "Web Audio error",  snd_web_audio_open, snd_web_audio_pause,
    snd_web_audio_close,   snd_web_ticks,      snd_web_timer_start, snd_web_timer_stop,
    snd_web_yield,         snd_web_audio_started,
};

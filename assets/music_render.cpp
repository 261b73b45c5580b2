// music_render.cpp -- the module played through the program's own loader,
// player and mixer exactly as the 16-bit sound mode plays it: the offline
// 16-bit output (the mixer at 44100 Hz, master volume as after the prompt)
// and the audio callback asked for buffers of 2048 samples.
#include <cstring>

#include "assets/music.h"
#include "sound/pt.h"
#include "sound/snd.h"

namespace {

constexpr int32_t RENDER_RATE = SND_RATE_16BIT;
constexpr int32_t RENDER_BUFFER_BYTES = 2 * SND_BUFFER_SAMPLES;
constexpr uint32_t RENDER_LAST_POSITION = 2356;  // the production's last bound
// A song that never gets there is cut off: 10 minutes of ticks.
constexpr int32_t RENDER_MAX_TICKS = 44 * 600;

forge_music_render *render_out;

void render_tick(void) {
    pt_tick();
    pt_update_ages();
    render_out->position.push_back(pt_music_position());
    render_out->snare_age.push_back(instrument_age[MUSIC_SNARE].load(std::memory_order_relaxed));
}

}  // namespace

forge_music_render forge_music_render_module(const std::vector<uint8_t> &module) {
    forge_music_render out;
    // The loader converts the image in place and the mixer reads the samples
    // from it, with zero bytes of slack after the end as the bank provides.
    std::vector<uint8_t> image(module);
    image.resize(module.size() + PT_IMAGE_SLACK, 0);
    snd_open_offline();
    if (!pt_load_module(image.data(), uint32_t(module.size()))) return out;
    const snd_tick_fn saved = snd_tick.load(std::memory_order_relaxed);
    render_out = &out;
    snd_tick.store(render_tick, std::memory_order_relaxed);
    uint8_t buffer[RENDER_BUFFER_BYTES];
    // Before its first tick the player reads order -1: the loop runs until a
    // tick has moved the song past the last bound.
    while ((out.position.empty() || out.position.back() <= RENDER_LAST_POSITION) &&
           int32_t(out.position.size()) < RENDER_MAX_TICKS) {
        snd_audio_callback(nullptr, buffer, RENDER_BUFFER_BYTES);
        for (int32_t i = 0; i < SND_BUFFER_SAMPLES; i++)
            out.pcm.push_back(int16_t(uint16_t(buffer[2 * i] | buffer[2 * i + 1] << 8)));
    }
    snd_tick.store(saved, std::memory_order_relaxed);
    render_out = nullptr;
    return out;
}

std::vector<uint8_t> forge_music_wav(const std::vector<int16_t> &pcm) {
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) {
        for (int32_t i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const uint32_t data = uint32_t(pcm.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(RENDER_RATE);
    put32(RENDER_RATE * 2);
    put16(2);
    put16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(data);
    for (int16_t v : pcm) put16(uint16_t(v));
    return out;
}

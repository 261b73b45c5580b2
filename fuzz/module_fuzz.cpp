// module_fuzz.cpp -- libFuzzer harness: any bytes as a module image, loaded,
// played for some ticks on the silent device and mixed, so that the mixer
// reads the sample data the loader handed it. Built with clang only
// (VELMORA_FUZZ=ON), together with AddressSanitizer and
// UndefinedBehaviorSanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/mix.h"
#include "sound/pt.h"
#include "sound/snd.h"

namespace {

constexpr int32_t FUZZ_TICKS = 96;
constexpr int32_t FUZZ_SAMPLES_PER_TICK = 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool opened = snd_open_silent() == 1;
    (void)opened;
    if (size > UINT32_MAX) return 0;
    // The input and exactly the slack the loader asks for: a read one byte
    // past them is caught.
    std::vector<uint8_t> image(data, data + size);
    image.resize(size + PT_IMAGE_SLACK, 0);
    // Slots and voices must not point into the previous input's image:
    // mix_init keeps the lengths, so every slot is emptied and given to every
    // voice.
    mix_init(22050);
    for (int32_t s = 0; s < MIX_SLOTS; s++) mix_upload_sample(s, nullptr, 0, 0, 0, 0);
    for (int32_t v = 0; v < MIX_VOICES; v++) {
        mix_select_voice(v);
        mix_set_sample(0);
    }
    snd_device.interpolate = size & 1;
    if (!pt_load_module(image.data(), uint32_t(size))) return 0;
    static uint8_t out[2 * FUZZ_SAMPLES_PER_TICK];
    for (int32_t t = 0; t < FUZZ_TICKS; t++) {
        pt_tick();
        pt_update_ages();
        pt_music_position();
        mix_render(out, FUZZ_SAMPLES_PER_TICK, t & 1);
    }
    return 0;
}

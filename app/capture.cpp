// capture.cpp -- the production run offline at a fixed frame rate of
// simulated time, and the digests of what it shows and plays.
#include "app/capture.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app/bank.h"
#include "app/demo.h"
#include "app/loop.h"
#include "app/script.h"
#include "display/disp.h"
#include "sound/pt.h"
#include "sound/snd.h"

namespace {

// Samples per second of the 16-bit output; every conversion below between milliseconds, samples
// and ticks goes through it.
constexpr int32_t RATE = SND_RATE_16BIT;
constexpr int32_t BUFFER_SAMPLES = SND_BUFFER_SAMPLES;  // per callback, as SDL asks
// Compared with pt_music_position, which reads order * 100 + row, and used here only by the length
// measurement.
constexpr uint32_t END_POSITION = 2357;                 // where the last section ends
// A bound on the length of any music the player could loop on forever: an hour.
constexpr uint64_t MAX_TICKS = 3600ull * RATE / SND_CHUNK_16BIT;

// The state of the single capture: the options and sink copied at begin, the frame counter that
// sets simulated time, the sample counter that tracks how far the music has been pulled, and the
// timing totals. demo_capture_begin sets both counters back to zero.
struct capture_run {
    demo_capture_options opt;
    demo_capture_sink sink;
    uint64_t frame = 0;    // frames presented so far: the next frame's number
    uint64_t samples = 0;  // audio samples produced so far
    demo_run run;
    // The doubled 640x480 picture. It is filled only for kept frames or while timing, and this one
    // buffer is reused for every frame, so a sink must finish with it before the next present.
    std::vector<pixel32> screen = std::vector<pixel32>(SCREEN_W * SCREEN_H);
    // Nonzero while timing. It is read at begin, to choose the section table, and at each present.
    int32_t timing = 0;
    // Indexed by section from 0 and zeroed at each begin.
    demo_capture_times times[DEMO_SECTIONS];
    std::chrono::steady_clock::time_point drawn_from;  // the start of the frame being drawn
    double draw_s = 0;                                 // its drawing, up to the present
};
capture_run cap;

using steady = std::chrono::steady_clock;
double seconds_since(steady::time_point t) {
    return std::chrono::duration<double>(steady::now() - t).count();
}

// One audio callback's worth of music, as the output asks for it.
void audio_callback_once() {
    // Two bytes per sample: the 16-bit mono samples the sink receives.
    uint8_t buffer[BUFFER_SAMPLES * 2];
    snd_audio_callback(nullptr, buffer, int32_t(sizeof buffer));
    cap.sink.music(cap.sink.user, buffer, sizeof buffer);
    // Whole buffers are counted, so the samples can run ahead of a frame's time by up to
    // BUFFER_SAMPLES - 1. audio_until carries that lead into the next frame instead of dropping
    // it.
    cap.samples += BUFFER_SAMPLES;
}

// The output asks for a buffer whenever it has played what it had.
void audio_until(uint64_t ms) {
    // Samples due by ms, rounded down: with ms = 20, need is RATE / 50. Whole buffers are pulled
    // until the total reaches it, so the music produced always covers at least the time asked.
    uint64_t need = ms * uint64_t(RATE) / 1000;
    while (cap.samples < need) audio_callback_once();
}

// A half-open window [from, to) in ms; a negative to leaves it open at the end. With --from 2 --to
// 3 at 50 fps, frames 100 to 149 pass.
bool in_window(uint64_t ms) {
    if (ms < uint64_t(cap.opt.from * 1000.0)) return false;
    return cap.opt.to < 0 || ms < uint64_t(cap.opt.to * 1000.0);
}

// The loop's clock in its 14 ms units, taken from simulated time only: frame 7 at 50 fps is 140
// ms, which gives 10.
uint32_t capture_clock(void) { return uint32_t(demo_capture_frame_ms(cap.frame) / 14); }

void capture_present(const pixel32 *image) {
    demo_capture_frame f;
    f.number = cap.frame;
    f.ms = demo_capture_frame_ms(cap.frame);
    // The stride counts from frame 0, not from the start of the window: with every = 4 and a
    // window beginning at frame 10, the first kept frame is 12.
    f.kept = in_window(f.ms) && cap.frame % uint64_t(cap.opt.every) == 0;
    f.image = image;
    f.screen = nullptr;
    // A kept frame always gets a screen, so digest_frame reads it without a null test. While
    // timing, every frame is doubled, so the timed cost is the same whether a frame is kept or
    // not.
    if (f.kept || cap.timing) {
        disp_double(image, cap.screen.data());
        f.screen = cap.screen.data();
    }
    if (cap.timing) {
        // demo_run_step set demo_current_section just before the frame was drawn, so this is the
        // section that drew it.
        demo_capture_times &t = cap.times[demo_current_section];
        // Measured from the stamp taken in timed_frame up to here, so it covers the drawing and
        // the doubling but not the sink's work that follows.
        double s = cap.draw_s + seconds_since(cap.drawn_from);
        t.frames++;
        t.total_s += s;
        if (s > t.worst_s) {
            t.worst_s = s;
            t.worst_frame = cap.frame;
        }
    }
    cap.sink.frame(cap.sink.user, &f);
    // The counter moves on before the music is pulled and before capture_key runs, so both see the
    // time of the next frame to be drawn.
    cap.frame++;
    // Music is pulled up to the next frame's time, so that frame's position and clock readings
    // find the player already there.
    audio_until(demo_capture_frame_ms(cap.frame));
}

// --to ends the run the way a key does; so does whatever the sink stops for.
int32_t capture_key(void) {
    // A stop from the sink is tested before the window's end.
    if (cap.sink.stop && cap.sink.stop(cap.sink.user)) return 1;
    // cap.frame already counts the frame just presented, so this tests the next frame's time. With
    // --to 1 at 50 fps, frame 49 (980 ms) is the last one, because frame 50 gives 1000 ms.
    return cap.opt.to >= 0 && demo_capture_frame_ms(cap.frame) >= uint64_t(cap.opt.to * 1000.0);
}

// Clock and key come from simulated time, the position from the player itself, and the present
// from this file.
const demo_loop_ops capture_ops = {capture_clock, pt_music_position, capture_present, capture_key};

// While timing, the sections run through wrappers that time their set-up and
// the drawing of each frame; the present adds the doubling.
template <int I>
void timed_setup(void) {
    // Only the set-up itself is timed; the section runs it exactly as it would unwrapped.
    steady::time_point t0 = steady::now();
    demo_sections[I].setup();
    cap.times[I].setup_s += seconds_since(t0);
}
template <int I>
const pixel32 *timed_frame(const demo_frame_ctx *ctx) {
    // The stamp that capture_present subtracts from; the drawing and the present's doubling both
    // come after it.
    cap.drawn_from = steady::now();
    return demo_sections[I].frame(ctx);
}
// Built at begin, and only when timing is on. Each entry keeps the section's bound and calls the
// section's own functions through the wrappers. The index is a template argument because the table
// holds plain function pointers, which have no room to carry it.
demo_section timed_sections[DEMO_SECTIONS];
template <int... I>
void fill_timed_sections(std::integer_sequence<int, I...>) {
    ((timed_sections[I] = demo_section{demo_sections[I].bound, timed_setup<I>, timed_frame<I>}), ...);
}

// The whole string must be one number in [lo, hi]. Overflow (errno), no digits and trailing
// characters are rejected, and so is NaN, which fails both comparisons. *v is left untouched on
// failure, and strtod still accepts leading white space.
bool parse_number(const char *s, double lo, double hi, double *v) {
    char *end = nullptr;
    errno = 0;
    double d = std::strtod(s, &end);
    if (errno || end == s || *end || !(d >= lo && d <= hi)) return false;
    *v = d;
    return true;
}

void digest_frame(void *user, const demo_capture_frame *f) {
    // Frames outside the window or off the stride give no line; only kept frames are sure to have
    // a screen.
    if (!f->kept) return;
    demo_capture_digest *d = static_cast<demo_capture_digest *>(user);
    // The PNG's bytes: red, green, blue, row by row.
    static uint8_t rgb[SCREEN_W * SCREEN_H * 3];
    for (int32_t i = 0; i < SCREEN_W * SCREEN_H; i++) {
        // Bits 16 to 23 are red, 8 to 15 green and 0 to 7 blue; the top byte is dropped.
        rgb[3 * i] = uint8_t(f->screen[i] >> 16);
        rgb[3 * i + 1] = uint8_t(f->screen[i] >> 8);
        rgb[3 * i + 2] = uint8_t(f->screen[i]);
    }
    demo_sha256 s;
    demo_sha256_begin(&s);
    demo_sha256_add(&s, rgb, sizeof rgb);
    uint8_t sum[DEMO_SHA256_BYTES];
    demo_sha256_end(&s, sum);
    char hex[DEMO_SHA256_HEX + 1], line[96];
    demo_sha256_hex(sum, hex);
    // A six-digit, zero-padded frame number; larger numbers simply widen the field.
    std::snprintf(line, sizeof line, "frame %06" PRIu64 " %s\n", f->number, hex);
    d->line(d->user, line);
}

void digest_music(void *user, const uint8_t *bytes, size_t size) {
    // The bytes the sink's music receives are hashed as they arrive, so the digest follows the
    // order of the buffers.
    demo_sha256_add(&static_cast<demo_capture_digest *>(user)->music, bytes, size);
}

}  // namespace

int32_t demo_capture_option(demo_capture_options *o, const char *name, const char *value,
                            std::string *why) {
    double d = 0;
    bool ok;
    if (std::strcmp(name, "fps") == 0) {
        // The range 1 to 1000 makes the cast exact, and the equality then rejects fractions such
        // as 2.5.
        ok = parse_number(value, 1, 1000, &d) && d == int32_t(d);
        if (ok) o->fps = int32_t(d);
    } else if (std::strcmp(name, "from") == 0) {
        // Written in place; parse_number leaves the old value there on failure.
        ok = parse_number(value, 0, 1e6, &o->from);
    } else if (std::strcmp(name, "to") == 0) {
        ok = parse_number(value, 0, 1e6, &o->to);
    } else if (std::strcmp(name, "every") == 0) {
        ok = parse_number(value, 1, 1e9, &d) && d == int32_t(d);
        if (ok) o->every = int32_t(d);
    } else {
        // No message is set, so the caller decides what an unknown name means.
        return -1;
    }
    if (!ok) *why = std::string("bad value '") + value + "' for " + name;
    return ok ? 1 : 0;
}

bool demo_capture_window_ok(const demo_capture_options *o, uint64_t length_ms, std::string *why) {
    char text[160];
    // A negative to means the production's end and skips this test; a to equal to from leaves an
    // empty window.
    if (o->to >= 0 && o->to <= o->from) {
        std::snprintf(text, sizeof text, "--to %g is not later than --from %g: no frame to write", o->to,
                      o->from);
        *why = text;
        return false;
    }
    // length_ms is 0 when the module fails to load, so every from is rejected then.
    if (o->from * 1000.0 >= double(length_ms)) {
        std::snprintf(text, sizeof text, "--from %g is past the end of the production (%.2f s)", o->from,
                      double(length_ms) / 1000.0);
        *why = text;
        return false;
    }
    return true;
}

uint64_t demo_capture_length_ms(void) {
    // A copy, because the loader converts the module in place and demo_capture_begin must still
    // load the untouched one.
    std::vector<uint8_t> copy(demo_module, demo_module + demo_module_size);
    int32_t ages[PT_INSTRUMENTS];
    // Playing ticks changes these ages and the pan nibbles, which a later module load does not
    // reset, so they are saved here and put back afterwards.
    for (int32_t i = 0; i < PT_INSTRUMENTS; i++) ages[i] = instrument_age[i].load();
    uint8_t pan[PT_MAX_CHANNELS];
    std::memcpy(pan, pt_pan_nibble, sizeof pan);
    snd_open_silent();
    uint64_t ticks = 0;
    if (pt_load_module(copy.data(), uint32_t(copy.size()))) {
        // At least one tick is played even if the position is already past END_POSITION.
        do {
            pt_tick();
            ticks++;
        } while (pt_music_position() < END_POSITION && ticks < MAX_TICKS);
    }
    for (int32_t i = 0; i < PT_INSTRUMENTS; i++) instrument_age[i].store(ages[i]);
    std::memcpy(pt_pan_nibble, pan, sizeof pan);
    std::srand(1);  // the random waveform is drawn again, from the start of the sequence
    // Each tick is SND_CHUNK_16BIT samples, so ticks * SND_CHUNK_16BIT / RATE is seconds.
    // Multiplying by 1000 first keeps the milliseconds, rounded down.
    return ticks * 1000 * SND_CHUNK_16BIT / RATE;
}

void demo_capture_set_timing(int32_t on) { cap.timing = on ? 1 : 0; }

// section is 0-based, from 0 to DEMO_SECTIONS - 1.
const demo_capture_times *demo_capture_section_times(int32_t section) { return &cap.times[section]; }

std::string demo_capture_time_lines(void) {
    std::string lines;
    for (int32_t s = 0; s < DEMO_SECTIONS; s++) {
        const demo_capture_times &t = cap.times[s];
        char line[160];
        // Sections are printed from 1. A section with no frames shows a mean of 0 instead of
        // dividing by zero.
        std::snprintf(line, sizeof line, "time %d %" PRIu64 " %.3f %.3f %.3f %" PRIu64 "\n", s + 1, t.frames,
                      t.frames ? 1000.0 * t.total_s / double(t.frames) : 0.0, 1000.0 * t.worst_s,
                      1000.0 * t.setup_s, t.worst_frame);
        lines += line;
    }
    return lines;
}

uint64_t demo_capture_frames(void) { return cap.frame; }

// Integer milliseconds, rounded down: at 30 fps, frames 1, 2 and 3 fall at 33, 66 and 100 ms.
uint64_t demo_capture_frame_ms(uint64_t frame) { return frame * 1000 / uint64_t(cap.opt.fps); }

void demo_capture_begin(const demo_capture_options *o, const demo_capture_sink *sink) {
    cap.opt = *o;
    cap.sink = *sink;
    cap.frame = 0;
    cap.samples = 0;
    for (demo_capture_times &t : cap.times) t = demo_capture_times{};
    demo_begin();
    snd_open_offline();
    pt_load_module(demo_module, demo_module_size);
    demo_build();
    // This comes before demo_ready, whose wait reads the player's position.
    audio_callback_once();  // the output asks for its first buffer as soon as it starts
    demo_ready(&capture_ops);
    // Timing must be set before this call, because only here is the wrapped table chosen.
    if (cap.timing) {
        fill_timed_sections(std::make_integer_sequence<int, DEMO_SECTIONS>{});
        demo_run_begin(&cap.run, timed_sections, DEMO_SECTIONS);
    } else {
        demo_run_begin(&cap.run, demo_sections, DEMO_SECTIONS);
    }
}

// Frames come one per call until it returns 0.
int32_t demo_capture_step(void) { return demo_run_step(&cap.run, &capture_ops); }

demo_capture_sink demo_capture_digest_sink(demo_capture_digest *digest) {
    // The music hash starts here, so the sink is made once per run, before demo_capture_begin
    // pulls the first buffer.
    demo_sha256_begin(&digest->music);
    return demo_capture_sink{digest, digest_frame, digest_music, nullptr};
}

void demo_capture_digest_end(demo_capture_digest *digest) {
    uint8_t sum[DEMO_SHA256_BYTES];
    // Call this once, after the run; it closes the music hash.
    demo_sha256_end(&digest->music, sum);
    char hex[DEMO_SHA256_HEX + 1], line[80];
    demo_sha256_hex(sum, hex);
    std::snprintf(line, sizeof line, "music %s\n", hex);
    digest->line(digest->user, line);
}

// capture.cpp -- velmora7-capture: runs the whole production offline, with no
// window and no sound device, at a fixed frame rate of simulated time. The
// music goes through the real audio callback of the 16-bit mode, so ticks,
// positions and instrument ages are those of a real run; every presented frame
// is the doubled 640x480 image the window would show.
#include <condition_variable>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/bank.h"
#include "app/demo.h"
#include "app/loop.h"
#include "app/script.h"
#include "display/disp.h"
#include "sound/pt.h"
#include "sound/snd.h"
#include "tools/png.h"

namespace {

constexpr int32_t RATE = SND_RATE_16BIT;
constexpr int32_t BUFFER_SAMPLES = SND_BUFFER_SAMPLES;  // per callback, as SDL asks
constexpr uint32_t END_POSITION = 2357;                 // where the last section ends
constexpr int32_t FLASH_INSTRUMENT = 6;
constexpr int32_t PNG_LEVEL = 1;

struct options {
    std::string out;
    int32_t fps = 50;
    double from = 0;  // seconds
    double to = -1;   // seconds; negative: to the end
    int32_t every = 1;
};

// Encodes PNGs on worker threads while the main thread draws on; drawing is
// far cheaper than encoding, so every core encodes.
class png_writer {
public:
    png_writer() {
        unsigned n = std::thread::hardware_concurrency();
        n = n < 1 ? 1 : n > 4 ? 4 : n;
        for (unsigned i = 0; i < n; i++) workers_.emplace_back([this] { run(); });
    }
    ~png_writer() { finish(); }
    void push(std::string path, std::vector<pixel32> px) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < 2 * workers_.size(); });
        queue_.push_back({std::move(path), std::move(px)});
        ready_.notify_one();
    }
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            ready_.notify_all();
        }
        for (std::thread &w : workers_)
            if (w.joinable()) w.join();
        return ok_;
    }

private:
    struct job {
        std::string path;
        std::vector<pixel32> px;
    };
    void run() {
        for (;;) {
            job j;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return done_ || !queue_.empty(); });
                if (queue_.empty()) return;
                j = std::move(queue_.front());
                queue_.pop_front();
                room_.notify_one();
            }
            if (!tool_write_png(j.path, j.px.data(), SCREEN_W, SCREEN_H, PNG_LEVEL)) {
                std::fprintf(stderr, "\nvelmora7-capture: cannot write %s\n", j.path.c_str());
                ok_ = false;
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<job> queue_;
    bool done_ = false;
    std::atomic<bool> ok_{true};
    std::vector<std::thread> workers_;
};

struct capture_state {
    options opt;
    uint64_t frame = 0;    // frames presented so far: the next frame's number
    uint64_t samples = 0;  // audio samples produced so far
    std::FILE *wav = nullptr;
    std::FILE *log = nullptr;
    png_writer *pngs = nullptr;
    bool io_ok = true;
    std::vector<pixel32> screen = std::vector<pixel32>(SCREEN_W * SCREEN_H);
    std::chrono::steady_clock::time_point started;
};
capture_state cap;

uint64_t frame_ms(uint64_t frame) { return frame * 1000 / uint64_t(cap.opt.fps); }

// One audio callback's worth of music, appended to the WAV file.
void audio_callback_once() {
    uint8_t buffer[BUFFER_SAMPLES * 2];
    snd_audio_callback(nullptr, buffer, int32_t(sizeof buffer));
    if (std::fwrite(buffer, 1, sizeof buffer, cap.wav) != sizeof buffer) cap.io_ok = false;
    cap.samples += BUFFER_SAMPLES;
}

// The output asks for a buffer whenever it has played what it had.
void audio_until(uint64_t ms) {
    uint64_t need = ms * uint64_t(RATE) / 1000;
    while (cap.samples < need) audio_callback_once();
}

uint32_t capture_clock(void) { return uint32_t(frame_ms(cap.frame) / 14); }

bool in_window(uint64_t ms) {
    if (ms < uint64_t(cap.opt.from * 1000.0)) return false;
    return cap.opt.to < 0 || ms < uint64_t(cap.opt.to * 1000.0);
}

void progress(uint32_t position) {
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - cap.started).count();
    double pct = 100.0 * (position > END_POSITION ? END_POSITION : position) / END_POSITION;
    std::fprintf(stderr, "\rsection %d  position %4" PRIu32 "  %5.1f%%  %6.1f frames/s ",
                 demo_current_section + 1, position, pct, secs > 0 ? double(cap.frame) / secs : 0.0);
}

void capture_present(const pixel32 *image) {
    uint64_t ms = frame_ms(cap.frame);
    const demo_frame_ctx &f = demo_current_frame;
    std::fprintf(cap.log, "%" PRIu64 " %" PRIu64 " %d %d %" PRIu32 " %d\n", cap.frame, ms,
                 demo_current_section + 1, f.t, f.position,
                 instrument_age[FLASH_INSTRUMENT].load(std::memory_order_relaxed));
    if (in_window(ms) && cap.frame % uint64_t(cap.opt.every) == 0) {
        disp_double(image, cap.screen.data());
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", cap.frame);
        cap.pngs->push(cap.opt.out + "/" + name, cap.screen);
    }
    if (cap.frame % 25 == 0) progress(f.position);
    cap.frame++;
    audio_until(frame_ms(cap.frame));
}

// --to ends the run the way a key does.
int32_t capture_key(void) { return cap.opt.to >= 0 && frame_ms(cap.frame) >= uint64_t(cap.opt.to * 1000.0); }

const demo_loop_ops capture_ops = {capture_clock, pt_music_position, capture_present, capture_key};

void write_wav_header(std::FILE *f, uint32_t data_bytes) {
    auto u32 = [&](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(RATE);
    u32(RATE * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data_bytes);
}

const char usage_text[] =
    "usage: velmora7-capture --out DIR [--fps N] [--from SECONDS] [--to SECONDS] [--every K]\n"
    "Runs Velmora 7 offline, without a window or a sound device, and writes\n"
    "  DIR/frame_NNNNNN.png  the 640x480 frames the window would show\n"
    "  DIR/music.wav         the whole run's sound, 44100 Hz 16-bit mono\n"
    "  DIR/frames.log        per frame: number, ms since the music started, section,\n"
    "                        section time, music position, age of instrument 6\n"
    "Options:\n"
    "  --out DIR       where to write (created if missing)\n"
    "  --fps N         frames per second of simulated time, 1..1000 (default 50)\n"
    "  --from SECONDS  write PNGs from this time on (default 0)\n"
    "  --to SECONDS    end the run at this time (default: the end of the production)\n"
    "  --every K       write every K-th frame only (default 1)\n"
    "  --help          this text\n";

bool parse_number(const char *s, double lo, double hi, double *v) {
    char *end = nullptr;
    errno = 0;
    double d = std::strtod(s, &end);
    if (errno || end == s || *end || !(d >= lo && d <= hi)) return false;
    *v = d;
    return true;
}

// 0: fine; 1: --help shown; 2: bad options (message printed).
int32_t parse(int argc, char **argv, options *o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 1;
        }
        if (a != "--out" && a != "--fps" && a != "--from" && a != "--to" && a != "--every") {
            std::fprintf(stderr, "velmora7-capture: unknown option '%s' (see --help)\n", a.c_str());
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "velmora7-capture: %s needs a value (see --help)\n", a.c_str());
            return 2;
        }
        const char *v = argv[++i];
        double d = 0;
        bool ok = true;
        if (a == "--out") {
            o->out = v;
            ok = !o->out.empty();
        } else if (a == "--fps") {
            ok = parse_number(v, 1, 1000, &d) && d == int32_t(d);
            o->fps = int32_t(d);
        } else if (a == "--from") {
            ok = parse_number(v, 0, 1e6, &o->from);
        } else if (a == "--to") {
            ok = parse_number(v, 0, 1e6, &o->to);
        } else {
            ok = parse_number(v, 1, 1e9, &d) && d == int32_t(d);
            o->every = int32_t(d);
        }
        if (!ok) {
            std::fprintf(stderr, "velmora7-capture: bad value '%s' for %s (see --help)\n", v, a.c_str());
            return 2;
        }
    }
    if (o->out.empty()) {
        std::fprintf(stderr, "velmora7-capture: --out DIR is required (see --help)\n");
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    int32_t parsed = parse(argc, argv, &cap.opt);
    if (parsed) return parsed == 1 ? 0 : 2;
    std::error_code ec;
    std::filesystem::create_directories(cap.opt.out, ec);
    std::string wav_path = cap.opt.out + "/music.wav", log_path = cap.opt.out + "/frames.log";
    cap.wav = std::fopen(wav_path.c_str(), "wb");
    cap.log = std::fopen(log_path.c_str(), "w");
    if (ec || !cap.wav || !cap.log) {
        std::fprintf(stderr, "velmora7-capture: cannot write into %s\n", cap.opt.out.c_str());
        return 1;
    }
    write_wav_header(cap.wav, 0);
    png_writer pngs;
    cap.pngs = &pngs;
    cap.started = std::chrono::steady_clock::now();

    demo_begin();
    snd_open_offline();
    pt_load_module(demo_module, demo_module_size);
    demo_build();
    audio_callback_once();  // the output asks for its first buffer as soon as it starts
    demo_ready(&capture_ops);
    demo_run_sections(&capture_ops, demo_sections, DEMO_SECTIONS);
    progress(pt_music_position());
    std::fputc('\n', stderr);

    bool ok = pngs.finish() && cap.io_ok;
    uint64_t data = cap.samples * 2;
    ok = std::fseek(cap.wav, 0, SEEK_SET) == 0 && ok;
    write_wav_header(cap.wav, uint32_t(data));
    ok = std::fclose(cap.wav) == 0 && ok;
    ok = std::fclose(cap.log) == 0 && ok;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - cap.started).count();
    std::fprintf(stderr, "%" PRIu64 " frames (%.1f s of the production) in %.1f s\n", cap.frame,
                 double(frame_ms(cap.frame)) / 1000.0, secs);
    if (!ok) std::fprintf(stderr, "velmora7-capture: some files could not be written\n");
    return ok ? 0 : 1;
}

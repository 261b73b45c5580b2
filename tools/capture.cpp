// capture.cpp -- velmora7-capture: runs the whole production offline, with no
// window and no sound device, at a fixed frame rate of simulated time. The
// music goes through the real audio callback of the 16-bit mode, so ticks,
// positions and instrument ages are those of a real run; every presented frame
// is the doubled 640x480 image the window would show.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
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
#include "tools/outfile.h"
#include "tools/png.h"

namespace {

constexpr int32_t RATE = SND_RATE_16BIT;
constexpr int32_t BUFFER_SAMPLES = SND_BUFFER_SAMPLES;  // per callback, as SDL asks
constexpr uint32_t END_POSITION = 2357;                 // where the last section ends
constexpr int32_t FLASH_INSTRUMENT = 6;
constexpr int32_t PNG_LEVEL = 1;
// A bound on the length of any music the player could loop on forever: an hour.
constexpr uint64_t MAX_TICKS = 3600ull * RATE / SND_CHUNK_16BIT;

struct options {
    std::string out;
    int32_t fps = 50;
    double from = 0;  // seconds
    double to = -1;   // seconds; negative: to the end
    int32_t every = 1;
};

// The first file that could not be written; once set, the run stops at the
// next frame and nothing more is started.
struct failure_note {
    std::mutex mutex;
    std::string path, why;
    std::atomic<bool> set{false};
};
failure_note failure;

void note_failure(const std::string &path, const std::string &why) {
    std::lock_guard<std::mutex> lock(failure.mutex);
    if (failure.set.load()) return;
    failure.path = path;
    failure.why = why;
    failure.set.store(true);
}

// SIGINT or SIGTERM: the run stops at the next frame and ends cleanly. The
// handler is reset after the first one, so a second signal ends the process
// at once (leaving only temporary files behind).
volatile std::sig_atomic_t stop_signal = 0;
void on_stop_signal(int sig) { stop_signal = sig; }

void catch_stop_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// What became of a frame's PNG.
enum png_state : int32_t { PNG_PENDING, PNG_WRITTEN, PNG_LOST };
using png_ticket = std::shared_ptr<std::atomic<int32_t>>;

// Encodes PNGs on worker threads while the main thread draws on; drawing is
// far cheaper than encoding, so every core encodes. Each PNG appears under its
// final name only when whole. After a failure the queued frames are dropped;
// after a stop signal they are still written, as they are already drawn.
class png_writer {
public:
    png_writer() {
        unsigned n = std::thread::hardware_concurrency();
        n = n < 1 ? 1 : n > 4 ? 4 : n;
        for (unsigned i = 0; i < n; i++) workers_.emplace_back([this] { run(); });
    }
    ~png_writer() { finish(); }
    png_ticket push(std::string path, std::vector<pixel32> px) {
        png_ticket ticket = std::make_shared<std::atomic<int32_t>>(PNG_PENDING);
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < 2 * workers_.size(); });
        queue_.push_back({std::move(path), std::move(px), ticket});
        ready_.notify_one();
        return ticket;
    }
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            ready_.notify_all();
        }
        for (std::thread &w : workers_)
            if (w.joinable()) w.join();
    }

private:
    struct job {
        std::string path;
        std::vector<pixel32> px;
        png_ticket ticket;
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
            std::string why;
            if (failure.set.load()) {
                j.ticket->store(PNG_LOST);
            } else if (tool_write_png(j.path, j.px.data(), SCREEN_W, SCREEN_H, PNG_LEVEL, &why)) {
                j.ticket->store(PNG_WRITTEN);
            } else {
                note_failure(j.path, why);
                j.ticket->store(PNG_LOST);
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<job> queue_;
    bool done_ = false;
    std::vector<std::thread> workers_;
};

// A frames.log line waits here until its frame's PNG (if it has one) is in
// place, so the log names only frames that were written.
struct log_entry {
    std::string line;
    png_ticket png;  // null: no PNG for this frame
};

struct capture_state {
    options opt;
    uint64_t frame = 0;    // frames presented so far: the next frame's number
    uint64_t samples = 0;  // audio samples produced so far
    tool_outfile wav, log;
    std::deque<log_entry> log_pending;
    png_writer *pngs = nullptr;
    std::vector<pixel32> screen = std::vector<pixel32>(SCREEN_W * SCREEN_H);
    std::chrono::steady_clock::time_point started;
};
capture_state cap;

uint64_t frame_ms(uint64_t frame) { return frame * 1000 / uint64_t(cap.opt.fps); }

bool write_or_note(tool_outfile *f, const void *data, size_t size) {
    if (f->error) return false;
    if (tool_out_write(f, data, size)) return true;
    note_failure(f->path, tool_out_reason(f));
    return false;
}

// Writes the waiting lines whose frames are complete, in frame order; a frame
// whose PNG was lost ends the log there.
void log_flush() {
    while (!cap.log_pending.empty()) {
        const log_entry &e = cap.log_pending.front();
        int32_t state = e.png ? e.png->load() : PNG_WRITTEN;
        if (state != PNG_WRITTEN) return;
        if (!write_or_note(&cap.log, e.line.data(), e.line.size())) return;
        cap.log_pending.pop_front();
    }
}

// One audio callback's worth of music, appended to the WAV file. The music
// goes on after a failed write (the frames still need its position); only
// the file stops growing.
void audio_callback_once() {
    uint8_t buffer[BUFFER_SAMPLES * 2];
    snd_audio_callback(nullptr, buffer, int32_t(sizeof buffer));
    write_or_note(&cap.wav, buffer, sizeof buffer);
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
    char line[128];
    std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %d %d %" PRIu32 " %d\n", cap.frame, ms,
                  demo_current_section + 1, f.t, f.position,
                  instrument_age[FLASH_INSTRUMENT].load(std::memory_order_relaxed));
    png_ticket png;
    if (in_window(ms) && cap.frame % uint64_t(cap.opt.every) == 0) {
        disp_double(image, cap.screen.data());
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", cap.frame);
        png = cap.pngs->push(cap.opt.out + "/" + name, cap.screen);
    }
    cap.log_pending.push_back({line, png});
    log_flush();
    if (cap.frame % 25 == 0) progress(f.position);
    cap.frame++;
    audio_until(frame_ms(cap.frame));
}

// --to ends the run the way a key does; so do a stop signal and a failed write.
int32_t capture_key(void) {
    if (stop_signal || failure.set.load()) return 1;
    return cap.opt.to >= 0 && frame_ms(cap.frame) >= uint64_t(cap.opt.to * 1000.0);
}

const demo_loop_ops capture_ops = {capture_clock, pt_music_position, capture_present, capture_key};

constexpr uint32_t WAV_HEADER_BYTES = 44;

std::vector<uint8_t> wav_header(uint32_t data_bytes) {
    std::vector<uint8_t> h;
    auto text = [&](const char *s) { h.insert(h.end(), s, s + std::strlen(s)); };
    auto u32 = [&](uint32_t v) {
        for (int32_t i = 0; i < 4; i++) h.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        h.push_back(uint8_t(v));
        h.push_back(uint8_t(v >> 8));
    };
    text("RIFF");
    u32(WAV_HEADER_BYTES - 8 + data_bytes);
    text("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(RATE);
    u32(RATE * 2);
    u16(2);
    u16(16);
    text("data");
    u32(data_bytes);
    return h;
}

// How long the production lasts in milliseconds of music: the player runs on a
// copy of the module, on the silent device, until the music passes the last
// section's bound. The real run starts from scratch afterwards (its device
// and module are set up anew); what a load does not reset is put back here.
uint64_t production_ms() {
    std::vector<uint8_t> copy(demo_module, demo_module + demo_module_size);
    int32_t ages[PT_INSTRUMENTS];
    for (int32_t i = 0; i < PT_INSTRUMENTS; i++) ages[i] = instrument_age[i].load();
    uint8_t pan[PT_MAX_CHANNELS];
    std::memcpy(pan, pt_pan_nibble, sizeof pan);
    snd_open_silent();
    uint64_t ticks = 0;
    if (pt_load_module(copy.data(), uint32_t(copy.size()))) {
        do {
            pt_tick();
            ticks++;
        } while (pt_music_position() < END_POSITION && ticks < MAX_TICKS);
    }
    for (int32_t i = 0; i < PT_INSTRUMENTS; i++) instrument_age[i].store(ages[i]);
    std::memcpy(pt_pan_nibble, pan, sizeof pan);
    std::srand(1);  // the random waveform is drawn again, from the start of the sequence
    return ticks * 1000 * SND_CHUNK_16BIT / RATE;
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
    "  --help          this text\n"
    "Files are written whole: each under a temporary name, renamed when complete.\n"
    "Ctrl-C or SIGTERM stops the run at the next frame with whole files and exit\n"
    "code 130; the first write that fails stops it with one line and exit code 1.\n";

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
    if (o->to >= 0 && o->to <= o->from) {
        std::fprintf(stderr, "velmora7-capture: --to %g is not later than --from %g: no frame to write\n",
                     o->to, o->from);
        return 2;
    }
    return 0;
}

// Ends the run's files: the WAV header gets the sound actually written, and
// the WAV and the log go under their final names. Returns false after any
// failure, which is then noted.
bool close_files() {
    std::vector<uint8_t> header = wav_header(uint32_t(cap.wav.bytes - WAV_HEADER_BYTES));
    if (!tool_out_rewrite(&cap.wav, 0, header.data(), header.size()) || !tool_out_commit(&cap.wav)) {
        note_failure(cap.wav.path, tool_out_reason(&cap.wav));
        tool_out_discard(&cap.wav);
    }
    if (!tool_out_commit(&cap.log)) note_failure(cap.log.path, tool_out_reason(&cap.log));
    return !failure.set.load();
}

}  // namespace

int main(int argc, char **argv) {
    int32_t parsed = parse(argc, argv, &cap.opt);
    if (parsed) return parsed == 1 ? 0 : 2;
    tool_files_begin();
    catch_stop_signals();
    uint64_t length_ms = production_ms();
    if (cap.opt.from * 1000.0 >= double(length_ms)) {
        std::fprintf(stderr, "velmora7-capture: --from %g is past the end of the production (%.2f s)\n",
                     cap.opt.from, double(length_ms) / 1000.0);
        return 2;
    }
    std::string why;
    if (!tool_folder_ready(cap.opt.out, &why)) {
        std::fprintf(stderr, "velmora7-capture: cannot write into %s: %s\n", cap.opt.out.c_str(), why.c_str());
        return 1;
    }
    std::vector<uint8_t> header = wav_header(0);
    if (!tool_out_open(&cap.wav, cap.opt.out + "/music.wav") ||
        !tool_out_write(&cap.wav, header.data(), header.size()) ||
        !tool_out_open(&cap.log, cap.opt.out + "/frames.log")) {
        tool_outfile &bad = cap.wav.error ? cap.wav : cap.log;
        std::fprintf(stderr, "velmora7-capture: cannot write %s: %s\n", bad.path.c_str(),
                     tool_out_reason(&bad).c_str());
        tool_out_discard(&cap.wav);
        tool_out_discard(&cap.log);
        return 1;
    }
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

    // The frames already drawn are finished (or, after a failure, dropped),
    // then the log takes the lines of every frame that is complete.
    pngs.finish();
    log_flush();
    if (!close_files()) {
        std::fprintf(stderr, "velmora7-capture: cannot write %s: %s\n", failure.path.c_str(),
                     failure.why.c_str());
        return 1;
    }
    if (stop_signal) {
        std::fprintf(stderr,
                     "velmora7-capture: interrupted; stopped before frame %" PRIu64
                     " (%.2f s into the production), the files so far are whole\n",
                     cap.frame, double(frame_ms(cap.frame)) / 1000.0);
        return 130;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - cap.started).count();
    std::fprintf(stderr, "%" PRIu64 " frames (%.1f s of the production) in %.1f s\n", cap.frame,
                 double(frame_ms(cap.frame)) / 1000.0, secs);
    return 0;
}

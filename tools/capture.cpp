// capture.cpp -- velmora7-capture: runs the whole production offline, with no
// window and no sound device, at a fixed frame rate of simulated time (the
// run itself is app/capture.cpp), and writes every presented frame as the
// doubled 640x480 image the window would show, the music and a log; or one
// video of frames and music; or prints their digests, as the browser page's
// capture mode does.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/capture.h"
#include "app/loop.h"
#include "sound/pt.h"
#include "sound/snd.h"
#include "tools/outfile.h"
#include "tools/png.h"
#include "tools/video.h"

namespace {

constexpr int32_t RATE = SND_RATE_16BIT;
constexpr uint32_t END_POSITION = 2357;  // where the last section ends
constexpr int32_t FLASH_INSTRUMENT = 6;
constexpr int32_t PNG_LEVEL = 1;

struct options {
    std::string out;
    std::string video;   // the video file to write instead of PNGs
    tool_video_kind video_kind = TOOL_VIDEO_NONE;
    int32_t scale = 1;   // each pixel repeated scale x scale times in PNGs and videos
    int32_t digest = 0;  // print the digests instead of writing files
    int32_t timing = 0;  // print each section's frame times at the end
    demo_capture_options run;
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

// What became of a frame's PNG.
enum png_state : int32_t { PNG_PENDING, PNG_WRITTEN, PNG_LOST };
using png_ticket = std::shared_ptr<std::atomic<int32_t>>;

// Encodes PNGs on worker threads while the main thread draws on; drawing is
// far cheaper than encoding, so every core encodes. Each PNG appears under its
// final name only when whole. After a failure the queued frames are dropped;
// after a stop signal they are still written, as they are already drawn.
class png_writer {
public:
    explicit png_writer(int32_t scale) : scale_(scale) {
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
            } else if (tool_write_png(j.path, j.px.data(), SCREEN_W * scale_, SCREEN_H * scale_, PNG_LEVEL,
                                      &why)) {
                j.ticket->store(PNG_WRITTEN);
            } else {
                note_failure(j.path, why);
                j.ticket->store(PNG_LOST);
            }
        }
    }
    int32_t scale_;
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

// What goes into a video: every frame the run keeps, and the music from the
// first of them to the end of the last (the samples of music.wav from that
// frame's time on), sent a frame's span behind the frames.
struct video_state {
    tool_video *file = nullptr;
    bool started = false;        // a frame has been sent
    uint64_t received = 0;       // samples the run has made so far
    uint64_t from = 0;           // the sample pending[0] is
    std::vector<int16_t> pending;  // made but not yet sent or dropped
    uint64_t next_ms = 0;        // the end of the last frame sent, ms
};

struct capture_state {
    options opt;
    video_state video;
    tool_outfile wav, log;
    std::deque<log_entry> log_pending;
    png_writer *pngs = nullptr;
    demo_capture_digest digest;
    std::chrono::steady_clock::time_point started;
};
capture_state cap;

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

// The music goes on after a failed write (the frames still need its
// position); only the file stops growing.
void file_music(void *, const uint8_t *bytes, size_t size) { write_or_note(&cap.wav, bytes, size); }

// The standard output of --digest: the first failed write ends the run.
const char STDOUT_NAME[] = "standard output";
void print_line(void *, const char *text) {
    if (failure.set.load()) return;
    if (!tool_print(text) || !tool_print_done()) note_failure(STDOUT_NAME, tool_stdout_reason());
}

// The frames per second drawn, or with a video those encoded.
void progress(uint32_t position) {
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - cap.started).count();
    double pct = 100.0 * (position > END_POSITION ? END_POSITION : position) / END_POSITION;
    uint64_t frames = cap.video.file ? tool_video_frames_done(cap.video.file) : demo_capture_frames();
    std::fprintf(stderr, "\rsection %d  position %4" PRIu32 "  %5.1f%%  %6.1f frames/s ",
                 demo_current_section + 1, position, pct, secs > 0 ? double(frames) / secs : 0.0);
}

// The 640x480 picture with each pixel repeated n x n times.
std::vector<pixel32> scaled(const pixel32 *screen, int32_t n) {
    if (n == 1) return std::vector<pixel32>(screen, screen + SCREEN_W * SCREEN_H);
    const int32_t w = SCREEN_W * n;
    std::vector<pixel32> out(size_t(w) * size_t(SCREEN_H * n));
    for (int32_t y = 0; y < SCREEN_H; y++) {
        pixel32 *row = out.data() + size_t(y) * size_t(n) * size_t(w);
        for (int32_t x = 0; x < SCREEN_W; x++)
            for (int32_t k = 0; k < n; k++) row[x * n + k] = screen[y * SCREEN_W + x];
        for (int32_t k = 1; k < n; k++) std::copy(row, row + w, row + size_t(k) * size_t(w));
    }
    return out;
}

uint64_t sample_at(uint64_t ms) { return ms * uint64_t(RATE) / 1000; }

// Sends the music up to ms (from the first frame's time on) to the video.
void video_sound_until(uint64_t ms) {
    video_state &v = cap.video;
    const uint64_t end = std::min(sample_at(ms), v.from + v.pending.size());
    if (end <= v.from) return;
    const size_t n = size_t(end - v.from);
    if (!tool_video_sound(v.file, v.pending.data(), n)) note_failure(cap.opt.video, "");
    v.pending.erase(v.pending.begin(), v.pending.begin() + long(n));
    v.from = end;
}

// Drops the music before ms: no frame from before it is to come.
void video_sound_drop(uint64_t ms) {
    video_state &v = cap.video;
    const uint64_t end = std::min(sample_at(ms), v.from + v.pending.size());
    if (end <= v.from) return;
    v.pending.erase(v.pending.begin(), v.pending.begin() + long(end - v.from));
    v.from = end;
}

void video_frame(void *, const demo_capture_frame *f) {
    video_state &v = cap.video;
    if (!f->kept) {
        if (!v.started) video_sound_drop(f->ms);
        return;
    }
    if (!v.started) {
        video_sound_drop(f->ms);
        v.started = true;
    }
    video_sound_until(f->ms);  // the span of the frame before
    std::vector<pixel32> px = scaled(f->screen, cap.opt.scale);
    if (!tool_video_frame(v.file, px.data())) note_failure(cap.opt.video, "");
    v.next_ms = demo_capture_frame_ms(f->number + 1);
}

void video_music(void *, const uint8_t *bytes, size_t size) {
    video_state &v = cap.video;
    const size_t n = size / 2;
    const size_t at = v.pending.size();
    v.pending.resize(at + n);
    for (size_t i = 0; i < n; i++)
        v.pending[at + i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    v.received += n;
}

void file_frame(void *, const demo_capture_frame *f) {
    const demo_frame_ctx &c = demo_current_frame;
    char line[128];
    std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %d %d %" PRIu32 " %d\n", f->number, f->ms,
                  demo_current_section + 1, c.t, c.position,
                  instrument_age[FLASH_INSTRUMENT].load(std::memory_order_relaxed));
    png_ticket png;
    if (f->kept) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", f->number);
        png = cap.pngs->push(cap.opt.out + "/" + name, scaled(f->screen, cap.opt.scale));
    }
    cap.log_pending.push_back({line, png});
    log_flush();
}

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

const char usage_text[] =
    "usage: velmora7-capture --out DIR [--fps N] [--from SECONDS] [--to SECONDS] [--every K]\n"
    "                        [--scale N]\n"
    "       velmora7-capture --video FILE.mp4|FILE.mkv [--fps N] [--from SECONDS]\n"
    "                        [--to SECONDS] [--scale N]\n"
    "       velmora7-capture --digest [--fps N] [--from SECONDS] [--to SECONDS] [--every K]\n"
    "Runs Velmora 7 offline, without a window or a sound device, and writes\n"
    "  DIR/frame_NNNNNN.png  the 640x480 frames the window would show\n"
    "  DIR/music.wav         the whole run's sound, 44100 Hz 16-bit mono\n"
    "  DIR/frames.log        per frame: number, ms since the music started, section,\n"
    "                        section time, music position, age of instrument 6\n"
    "or, with --video, one video of the frames from --from to --to with their music:\n"
    "  FILE.mp4   H.264 (4:2:0, BT.709, visually lossless) and AAC, the index in\n"
    "             front: plays in browsers and players, uploads to video sites\n"
    "  FILE.mkv   lossless: FFV1 with the RGB pixels exactly and FLAC, from which\n"
    "             every frame and sample comes back bit for bit (about 2 GB whole)\n"
    "or, with --digest, prints instead of writing files one line for each frame\n"
    "it would write, \"frame NNNNNN SHA256\" (the SHA-256 of the PNG's pixels as RGB\n"
    "bytes, row by row), and at the end \"music SHA256\" (of music.wav's samples):\n"
    "the lines that the browser page's capture mode shows for the same options.\n"
    "Options:\n"
    "  --out DIR       where to write (created if missing)\n"
    "  --video FILE    write a video instead (its folder must exist)\n"
    "  --digest        print the digests instead of writing files\n"
    "  --fps N         frames per second of simulated time, 1..1000 (default 50;\n"
    "                  1..60 with --video)\n"
    "  --from SECONDS  write frames from this time on (default 0)\n"
    "  --to SECONDS    end the run at this time (default: the end of the production)\n"
    "  --every K       write every K-th frame only (default 1; not with --video)\n"
    "  --scale N       each pixel repeated N x N times, 1..4 (default 1): --scale 2\n"
    "                  gives sharp 1280x960 PNGs or video, which video sites keep sharp\n"
    "  --timing        at the end, print per section the frames drawn, the mean and\n"
    "                  the worst time to draw one (with its doubling to 640x480), the\n"
    "                  section's set-up time, all in ms, and the slowest frame's\n"
    "                  number: \"time S N MEAN WORST SETUP F\"\n"
    "  --help          this text\n"
    "Files are written whole: each under a temporary name, renamed when complete.\n"
    "Ctrl-C or SIGTERM stops the run at the next frame with whole files (a video\n"
    "playable up to there) and exit code 130; the first write that fails stops it\n"
    "with one line and exit code 1, and a video is then not left behind.\n";

int32_t usage_error(const char *text) {
    std::fprintf(stderr, "velmora7-capture: %s (see --help)\n", text);
    return 2;
}

// 0: fine; 1: --help shown; 2: bad options (message printed); 3: --help
// could not be written.
int32_t parse(int argc, char **argv, options *o) {
    bool out_given = false, every_given = false, scale_given = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            return tool_print(usage_text) && tool_print_done() ? 1 : 3;
        }
        if (a == "--digest" || a == "--timing") {
            (a == "--digest" ? o->digest : o->timing) = 1;
            continue;
        }
        const bool known = a == "--out" || a == "--video" || a == "--scale" || a == "--fps" || a == "--from" ||
                           a == "--to" || a == "--every";
        if (!known) {
            std::fprintf(stderr, "velmora7-capture: unknown option '%s' (see --help)\n", a.c_str());
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "velmora7-capture: %s needs a value (see --help)\n", a.c_str());
            return 2;
        }
        const char *v = argv[++i];
        std::string why;
        bool ok;
        if (a == "--out") {
            o->out = v;
            out_given = true;
            ok = !o->out.empty();
        } else if (a == "--video") {
            o->video = v;
            ok = !o->video.empty();
        } else if (a == "--scale") {
            ok = std::strlen(v) == 1 && v[0] >= '1' && v[0] <= '4';
            if (ok) o->scale = v[0] - '0';
            scale_given = true;
        } else {
            every_given = every_given || a == "--every";
            ok = demo_capture_option(&o->run, a.c_str() + 2, v, &why) == 1;
        }
        if (!ok) {
            std::fprintf(stderr, "velmora7-capture: bad value '%s' for %s (see --help)\n", v, a.c_str());
            return 2;
        }
    }
    const bool video = !o->video.empty();
    if (o->digest && (out_given || video))
        return usage_error("--digest prints the digests instead of writing files: it does not go with "
                           "--out or --video");
    if (o->digest && scale_given)
        return usage_error("--digest is of the 640x480 frames: it does not go with --scale");
    if (video && out_given)
        return usage_error("--video writes one file instead of a folder of PNGs: it does not go with --out");
    if (video && every_given) return usage_error("a video has every frame: --every does not go with --video");
    if (video && o->run.fps > 60) return usage_error("a video is 1 to 60 frames a second: --fps 1..60");
    if (video) {
        o->video_kind = tool_video_kind_of(o->video);
        if (o->video_kind == TOOL_VIDEO_NONE)
            return usage_error(("--video " + o->video +
                                ": the name must end in .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC)")
                                   .c_str());
    }
    if (!o->digest && !video && o->out.empty())
        return usage_error("--out DIR, --video FILE or --digest is required");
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

// The run's sink: the files or the digests, and the progress line.
demo_capture_sink inner;
void on_frame(void *, const demo_capture_frame *f) {
    inner.frame(inner.user, f);
    if (f->number % 25 == 0) progress(demo_current_frame.position);
}
void on_music(void *, const uint8_t *bytes, size_t size) { inner.music(inner.user, bytes, size); }
int32_t on_stop(void *) { return tool_stop_requested() || failure.set.load(); }

}  // namespace

int main(int argc, char **argv) {
    int32_t parsed = parse(argc, argv, &cap.opt);
    if (parsed == 3) {
        std::fprintf(stderr, "velmora7-capture: cannot write standard output: %s\n", tool_stdout_reason().c_str());
        return 1;
    }
    if (parsed) return parsed == 1 ? 0 : 2;
    tool_files_begin();
    tool_stops_begin();
    uint64_t length_ms = demo_capture_length_ms();
    std::string why;
    if (!demo_capture_window_ok(&cap.opt.run, length_ms, &why)) {
        std::fprintf(stderr, "velmora7-capture: %s\n", why.c_str());
        return 2;
    }
    png_writer pngs(cap.opt.scale);
    cap.pngs = &pngs;
    if (cap.opt.digest) {
        inner = demo_capture_digest_sink(&cap.digest);
        cap.digest.line = print_line;
    } else if (!cap.opt.video.empty()) {
        cap.video.file = tool_video_open(cap.opt.video, cap.opt.video_kind, SCREEN_W * cap.opt.scale,
                                         SCREEN_H * cap.opt.scale, cap.opt.run.fps, &why);
        if (!cap.video.file) {
            std::fprintf(stderr, "velmora7-capture: cannot write %s: %s\n", cap.opt.video.c_str(), why.c_str());
            return 1;
        }
        inner = demo_capture_sink{nullptr, video_frame, video_music, nullptr};
    } else {
        if (!tool_folder_ready(cap.opt.out, &why)) {
            std::fprintf(stderr, "velmora7-capture: cannot write into %s: %s\n", cap.opt.out.c_str(),
                         why.c_str());
            return 1;
        }
        std::vector<uint8_t> header = wav_header(0);
        if (!tool_out_open(&cap.wav, cap.opt.out + "/music.wav", TOOL_OUT_REWRITES) ||
            !tool_out_write(&cap.wav, header.data(), header.size()) ||
            !tool_out_open(&cap.log, cap.opt.out + "/frames.log")) {
            tool_outfile &bad = cap.wav.error || !cap.wav.refusal.empty() ? cap.wav : cap.log;
            std::fprintf(stderr, "velmora7-capture: cannot write %s: %s\n", bad.path.c_str(),
                         tool_out_reason(&bad).c_str());
            tool_out_discard(&cap.wav);
            tool_out_discard(&cap.log);
            return 1;
        }
        inner = demo_capture_sink{nullptr, file_frame, file_music, nullptr};
    }
    cap.started = std::chrono::steady_clock::now();

    const demo_capture_sink sink = {nullptr, on_frame, on_music, on_stop};
    demo_capture_set_timing(cap.opt.timing);
    demo_capture_begin(&cap.opt.run, &sink);
    while (demo_capture_step()) {
    }
    progress(pt_music_position());
    std::fputc('\n', stderr);

    // The frames already drawn are finished (or, after a failure, dropped),
    // then the log takes the lines of every frame that is complete.
    pngs.finish();
    if (cap.opt.digest) {
        if (!tool_stop_requested()) demo_capture_digest_end(&cap.digest);
    } else if (cap.video.file) {
        // The last frame's music, then the file is finished: whole, or gone.
        if (cap.video.started) video_sound_until(cap.video.next_ms);
        const bool any = cap.video.started;
        if (!tool_video_finish(cap.video.file, &why)) {
            failure.path = cap.opt.video;
            failure.why = why;
            failure.set.store(true);
        } else if (!any) {
            unlink(cap.opt.video.c_str());  // stopped before its first frame: no video
        }
        cap.video.file = nullptr;
    } else {
        log_flush();
        close_files();
    }
    if (cap.opt.timing && !tool_stop_requested()) print_line(nullptr, demo_capture_time_lines().c_str());
    const uint64_t frames = demo_capture_frames();
    if (failure.set.load()) {
        std::fprintf(stderr, "velmora7-capture: cannot write %s: %s\n", failure.path.c_str(),
                     failure.why.c_str());
        return 1;
    }
    if (tool_stop_requested()) {
        std::fprintf(stderr,
                     "velmora7-capture: interrupted; stopped before frame %" PRIu64
                     " (%.2f s into the production)%s\n",
                     frames, double(demo_capture_frame_ms(frames)) / 1000.0,
                     cap.opt.digest ? "" : ", the files so far are whole");
        return 130;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - cap.started).count();
    std::fprintf(stderr, "%" PRIu64 " frames (%.1f s of the production) in %.1f s\n", frames,
                 double(demo_capture_frame_ms(frames)) / 1000.0, secs);
    return 0;
}

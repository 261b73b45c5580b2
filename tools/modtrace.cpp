// modtrace.cpp -- velmora7-modtrace: plays a MOD file through the production's
// own loader and player on the silent device and prints, tick by tick, what
// the player last sent to every channel's voice. For debugging music and for
// comparing the player with other players.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/mix.h"
#include "sound/pt.h"
#include "sound/snd.h"
#include "tools/outfile.h"

namespace {

constexpr long DEFAULT_TICKS = 3000;
constexpr long MAX_TICKS = 1000000000L;

const char help_text[] =
    "usage: velmora7-modtrace FILE [--ticks N]\n"
    "\n"
    "Loads the MOD file FILE with Velmora 7's module loader, runs N player ticks\n"
    "(default 3000) on the silent sound device and prints one line per tick:\n"
    "\n"
    "  <tick index> <order> <row> <tick in row> | <sample> <period> <volume> | ...\n"
    "\n"
    "with one '| sample period volume' group per channel of the module: the\n"
    "values last sent to that channel's voice (0 until the first is sent).\n"
    "A file that is not a module we can play: the loader's reason, exit code 1.\n"
    "Output that cannot be written (a full disk): one line, exit code 1.\n"
    "Bad options: exit code 2.\n";

// What each voice was last given.
struct voice_record {
    int32_t sample, period, volume;
};
// The records are indexed by voice number and, being of static storage, start at zero. That is the
// "0 until the first is sent" of the help text.
voice_record records[MIX_VOICES];
// The voice chosen by the last `select_voice`. The three setters record into this voice's entry,
// following the mixer's select-then-set order.
int32_t selected;

// The mixer's operations, with a note of the values on the way.
void trace_select_voice(int32_t voice) {
    // Each wrapper notes the value and then forwards it to the real mixer call, so playback
    // behaves as it would without the trace.
    selected = voice;
    mix_select_voice(voice);
}
void trace_set_sample(int32_t slot) {
    records[selected].sample = slot;
    mix_set_sample(slot);
}
void trace_set_period(int32_t period) {
    records[selected].period = period;
    mix_set_period(period);
}
void trace_set_volume(int32_t volume) {
    records[selected].volume = volume;
    mix_set_volume(volume);
}

int usage_error(const char *what) {
    std::fprintf(stderr, "velmora7-modtrace: %s (see --help)\n", what);
    return 2;
}

int cannot_write() {
    std::fprintf(stderr, "velmora7-modtrace: cannot write the trace: %s\n", tool_stdout_reason().c_str());
    return 1;
}

// Only plain digits pass, so a sign, spaces or an empty string are refused. An overflow sets
// `errno` from `strtol`, and a value over `MAX_TICKS` is refused too. For example, "3000" passes
// and "-1" fails.
bool parse_ticks(const char *text, long *ticks) {
    if (*text == '\0') return false;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9') return false;
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    if (errno != 0 || v > MAX_TICKS) return false;
    *ticks = v;
    return true;
}

// The file is read in 64 KiB chunks appended to `bytes`. `ferror` tells a read error apart from
// the normal end of file. On an `fopen` failure the caller reports `errno`.
bool read_file(const char *path, std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    tool_files_begin();
    tool_stops_begin();
    const char *path = nullptr;
    long ticks = DEFAULT_TICKS;
    for (int i = 1; i < argc; i++) {
        // `--help` is acted on where it appears, so a bad argument before it returns 2 first.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            if (tool_print(help_text) && tool_print_done()) return 0;
            std::fprintf(stderr, "velmora7-modtrace: cannot write standard output: %s\n",
                         tool_stdout_reason().c_str());
            return 1;
        }
        if (std::strcmp(argv[i], "--ticks") == 0) {
            if (i + 1 >= argc || !parse_ticks(argv[i + 1], &ticks))
                return usage_error("--ticks needs a whole number from 0 to 1000000000");
            i++;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage_error((std::string("unknown option '") + argv[i] + "'").c_str());
        } else if (path) {
            return usage_error("only one FILE");
        } else {
            path = argv[i];
        }
    }
    if (!path) return usage_error("no FILE given");

    std::vector<uint8_t> image;
    if (!read_file(path, image)) {
        std::fprintf(stderr, "velmora7-modtrace: cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    // The length is handed to the loader as a `uint32_t`, so anything larger is refused instead of
    // being truncated.
    if (image.size() > UINT32_MAX) {
        std::fprintf(stderr, "velmora7-modtrace: %s is too large\n", path);
        return 1;
    }
    const uint32_t length = uint32_t(image.size());
    // `length` was taken before the zero bytes were appended, so the loader sees the file's true
    // size with the slack after it.
    image.resize(image.size() + PT_IMAGE_SLACK, 0);  // the loader's slack

    // The silent device is opened first, then its four voice operations are replaced with the
    // tracing wrappers before the module is loaded and played.
    snd_open_silent();
    snd_ops.select_voice = trace_select_voice;
    snd_ops.set_sample = trace_set_sample;
    snd_ops.set_period = trace_set_period;
    snd_ops.set_volume = trace_set_volume;
    if (!pt_load_module(image.data(), length)) {
        std::fprintf(stderr, "velmora7-modtrace: %s: %s\n", path,
                     pt_module.error ? pt_module.error : "not loaded");
        return 1;
    }

    // Channel c prints `records[c]`, and only the module's own channel count is shown.
    const uint32_t channels = pt_module.channels;
    std::string line;
    // Each line shows order, row and tick as they stand after `pt_tick` and `pt_update_ages`. A
    // tick count of 0 prints no lines.
    for (long t = 0; t < ticks; t++) {
        pt_tick();
        pt_update_ages();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%ld %d %d %d", t,
                      pt_state.order.load(std::memory_order_relaxed),
                      pt_state.row.load(std::memory_order_relaxed),
                      pt_state.tick.load(std::memory_order_relaxed));
        line = buf;
        for (uint32_t c = 0; c < channels; c++) {
            const voice_record &r = records[c];
            std::snprintf(buf, sizeof buf, " | %d %d %d", r.sample, r.period, r.volume);
            line += buf;
        }
        line += '\n';
        // A full disk or a closed reader ends the trace at once: the rest
        // would be lost too.
        if (!tool_print(line)) return cannot_write();
        // The stop is checked only after a whole line has been printed, and the output is finished
        // before the interrupt message, so a failure to finish still exits with 1.
        if (tool_stop_requested()) {
            if (!tool_print_done()) return cannot_write();
            std::fprintf(stderr, "velmora7-modtrace: interrupted; stopped after tick %ld, the lines before are whole\n", t);
            return 130;
        }
    }
    // A failure to finish the output at the very end also gives exit code 1.
    return tool_print_done() ? 0 : cannot_write();
}

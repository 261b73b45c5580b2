// The 3DS reader's cost per object. Scenes of 500 to 40,000 boxes, each with
// its keyframer node (position and rotation tracks) and a camera with its
// tracks, loaded as the production loads a scene - camera, objects, tracks -
// from a file and from memory. A load must cost the same for every object
// however many come before it: ten times the objects, at most ten times the
// time.
//
// Where Debian's lib3ds is installed, velmora7-lib3ds-read reads the
// 4,000-object file in a process of its own, start-up included, beside
// velmora7-scene on the same file: the engine's load of that file must take
// no longer than lib3ds's program.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "loaders/ld3ds.h"
#include "tests/support/scene_fixtures.h"

extern char **environ;

namespace {

constexpr int32_t SIZES[] = {500, 1000, 4000, 10000, 40000};
constexpr int32_t COMPARED = 4000;  // the size timed against lib3ds
constexpr int32_t REPETITIONS = 3;

struct scene_file {
    std::vector<uint8_t> bytes;
    std::string path;
};

std::map<int32_t, scene_file> &files() {
    static std::map<int32_t, scene_file> f;
    return f;
}

std::string folder;

bool write_files() {
    char pattern[] = "/tmp/velmora7-ld3ds-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    folder = pattern;
    for (int32_t n : SIZES) {
        scene_file &f = files()[n];
        f.bytes = forge_3ds_write(scene_fixtures::many_objects(n));
        f.path = folder + "/objects-" + std::to_string(n) + ".3ds";
        std::FILE *out = std::fopen(f.path.c_str(), "wb");
        if (!out) return false;
        const bool ok = std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        if (std::fclose(out) != 0 || !ok) return false;
    }
    return true;
}

void remove_files() {
    for (auto &[n, f] : files()) std::remove(f.path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
}

// Memory swept between loads, larger than the processor's caches.
std::vector<uint8_t> &sweep() {
    static std::vector<uint8_t> s(size_t(64) << 20);
    return s;
}

// Camera, objects and tracks, as the production loads a scene; the scene is
// freed outside the timing. A small scene's file and the memory its last
// load freed stay in the caches from one load to the next, a large one's
// cannot: with cold caches every size starts from memory, as a program that
// loads its scene once does.
void load(benchmark::State &state, bool from_file, bool cold = false) {
    const int32_t n = int32_t(state.range(0));
    const scene_file &f = files()[n];
    const uint32_t length = uint32_t(f.bytes.size());
    if (cold)
        for (uint8_t &b : sweep()) b++;  // its pages in place before the first load
    for (auto _ : state) {
        r3d_scene s;
        r3d_scene_init(&s);
        int32_t failed;
        if (from_file) {
            failed = r3d_load_camera(f.path.c_str(), 1, &s) | r3d_load_objects(f.path.c_str(), &s) |
                     r3d_load_tracks(f.path.c_str(), &s);
        } else {
            failed = r3d_load_camera_mem(f.bytes.data(), length, 1, &s) |
                     r3d_load_objects_mem(f.bytes.data(), length, &s) | r3d_load_tracks_mem(f.bytes.data(), length, &s);
        }
        state.PauseTiming();
        if (failed || s.objects->count != n || s.objects->first->position_key_count != 2)
            state.SkipWithError("the scene did not load whole");
        r3d_scene_release(&s);
        r3d_scene_free(&s);
        if (cold)
            for (size_t i = 0; i < sweep().size(); i += 64) sweep()[i]++;
        state.ResumeTiming();
    }
    state.counters["per_object"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Load3dsFile(benchmark::State &state) { load(state, true); }
void BM_Load3dsMemory(benchmark::State &state) { load(state, false); }
void BM_Load3dsMemoryCold(benchmark::State &state) { load(state, false, true); }

// A whole program on the compared file, its output thrown away.
void run_program(benchmark::State &state, const char *program) {
    const std::string &path = files()[COMPARED].path;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        char *argv[] = {const_cast<char *>(program), const_cast<char *>(path.c_str()), nullptr};
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Least real time per iteration over the repetitions, by benchmark.
class least_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            const std::string key = r.run_name.function_name + "/" + r.run_name.args;
            const double t = r.real_accumulated_time / double(r.iterations);
            auto it = seconds.find(key);
            if (it == seconds.end() || t < it->second) seconds[key] = t;
        }
    }
    double ms(const std::string &key) const {
        auto it = seconds.find(key);
        return it == seconds.end() ? -1 : it->second * 1e3;
    }
};

void summary(const least_reporter &r) {
    std::printf("\n3DS load: camera, objects and tracks; least of %d repetitions\n", REPETITIONS);
    std::printf("%8s %12s %10s %12s %10s %12s %10s\n", "objects", "file ms", "us/object", "memory ms", "us/object",
                "cold ms", "us/object");
    for (int32_t n : SIZES) {
        const double file = r.ms("BM_Load3dsFile/" + std::to_string(n));
        const double memory = r.ms("BM_Load3dsMemory/" + std::to_string(n));
        const double cold = r.ms("BM_Load3dsMemoryCold/" + std::to_string(n));
        if (file < 0 && memory < 0 && cold < 0) continue;
        std::printf("%8d %12.2f %10.2f %12.2f %10.2f %12.2f %10.2f\n", n, file, file * 1e3 / n, memory,
                    memory * 1e3 / n, cold, cold * 1e3 / n);
    }
    for (const char *form : {"File", "Memory", "MemoryCold"}) {
        const double small = r.ms(std::string("BM_Load3ds") + form + "/4000");
        const double large = r.ms(std::string("BM_Load3ds") + form + "/40000");
        if (small > 0 && large > 0)
            std::printf("ten times the objects (4,000 -> 40,000), %s: %.2f times as long (goal: at most 10)%s\n",
                        form, large / small, large / small <= 10 ? "" : "  MISSED");
    }
    const double lib3ds = r.ms("BM_Lib3dsProgram/");
    const double tool = r.ms("BM_SceneToolProgram/");
    const double ours = r.ms("BM_Load3dsFile/" + std::to_string(COMPARED));
    if (lib3ds > 0 && ours > 0) {
        std::printf("4,000 objects, whole processes: velmora7-lib3ds-read (lib3ds) %.1f ms, velmora7-scene %.1f ms\n",
                    lib3ds, tool);
        std::printf("4,000 objects: the engine's load from the file %.1f ms = %.3f x lib3ds's program "
                    "(goal: at most 1)%s\n",
                    ours, ours / lib3ds, ours <= lib3ds ? "" : "  MISSED");
    }
}

}  // namespace

int main(int argc, char **argv) {
    // glibc gives freed memory back to the system past a threshold that grows
    // with the blocks freed before, so a repeated load of a large scene would
    // find its memory gone, and pay page faults, where a small one finds it
    // kept. Every size keeps it here, as a program that loads a scene once
    // finds fresh memory at every size.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!write_files()) {
        std::fputs("velmora7-bench-ld3ds: cannot write the scene files\n", stderr);
        remove_files();
        return 1;
    }
    for (int32_t n : SIZES) {
        benchmark::RegisterBenchmark("BM_Load3dsFile", BM_Load3dsFile)->Arg(n)->Repetitions(REPETITIONS)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Load3dsMemory", BM_Load3dsMemory)->Arg(n)->Repetitions(REPETITIONS)
            ->UseRealTime()->Unit(benchmark::kMillisecond);
        if (n >= COMPARED)  // the sweep between loads would take longer than the small loads
            benchmark::RegisterBenchmark("BM_Load3dsMemoryCold", BM_Load3dsMemoryCold)->Arg(n)
                ->Repetitions(REPETITIONS)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
#ifdef VELMORA7_LIB3DS_READ
    benchmark::RegisterBenchmark("BM_Lib3dsProgram", [](benchmark::State &s) { run_program(s, VELMORA7_LIB3DS_READ); })
        ->Repetitions(REPETITIONS)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("BM_SceneToolProgram", [](benchmark::State &s) { run_program(s, VELMORA7_SCENE); })
        ->Repetitions(REPETITIONS)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        remove_files();
        return 1;
    }
    least_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter);
    benchmark::Shutdown();
    remove_files();
    return 0;
}

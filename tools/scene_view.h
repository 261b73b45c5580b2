// scene_view.h -- velmora7-scene's pictures: a loaded scene animated and
// rendered through the engine into PNG files or a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/r3d.h"

struct scene_view_options {
    std::string png;      // --png OUT
    std::string out_dir;  // --out DIR (with --frames)
    float percent = 0;    // --percent P
    int32_t width = 320, height = 240;  // --size WxH
    int32_t flags = -1;   // --flags F: render flags for every object; -1 keeps the scene's
    bool zbuffer = true;  // --zbuffer on|off
    int32_t depth = 32;   // --depth 8|32: bits per output pixel
    int32_t frames = 0;   // --frames N
    bool window = false;  // --window
    // The options that only shape a frame (--percent, --size, ...), in the
    // order given: without a mode that renders they would be ignored.
    std::vector<std::string> frame_options;
    bool renders() const { return !png.empty() || frames > 0 || window; }
};

extern const char scene_view_help[];

// Takes the option at argv[i] if it is one of ours: the number of arguments
// used, 0 when it is not ours, -1 with *error set when its value is bad.
int32_t scene_view_option(int argc, char **argv, int i, scene_view_options *o, const char **error);
// The options together: empty when they fit, else what is wrong, naming the option.
std::string scene_view_check(const scene_view_options &o);
// The keyframe segment of a 3DS file into the scene's first and last frame,
// when the file has one; the scene is left as it was otherwise.
void scene_view_segment(const char *path, r3d_scene *s);
// Renders the loaded scene as the options ask (the node tracks and
// the segment must be loaded); the exit code.
int scene_view_run(r3d_scene *s, bool has_camera, const scene_view_options &o);

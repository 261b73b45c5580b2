// video.h -- one video file of captured frames and their sound, through
// FFmpeg's libraries: H.264 and AAC in MP4 for watching and sharing, or FFV1
// and FLAC in Matroska, lossless, for keeping.
//
// The encoding runs on a thread of its own (and the encoders' own threads),
// so the caller goes on drawing while earlier frames are encoded. The file is
// written under its name with ".part" added and renamed into place when it is
// complete; a failure removes it. A name that is a symbolic link replaces the
// file it points to; a device or a pipe is refused (tools/outfile.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/frame.h"

enum tool_video_kind : int32_t {
    TOOL_VIDEO_NONE = -1,  // not a video file name
    TOOL_VIDEO_MP4 = 0,    // H.264 4:2:0 (BT.709, limited range), AAC, index in front
    TOOL_VIDEO_MKV = 1,    // FFV1 with the RGB pixels exactly, FLAC
};

// By the name's extension: .mp4 or .mkv (in any case), else TOOL_VIDEO_NONE.
tool_video_kind tool_video_kind_of(const std::string &path);

struct tool_video;

// Opens the encoders and the temporary file for frames of width x height
// pixel32 at fps frames a second, and mono 16-bit sound at 44100 Hz. Null
// with the reason in *why when it cannot.
tool_video *tool_video_open(const std::string &path, tool_video_kind kind, int32_t width,
                            int32_t height, int32_t fps, std::string *why);
// The next frame (copied; rows of exactly width pixels) and the next samples
// of sound, in the order they come. Both wait while the encoder is behind.
// false once the video has failed (the reason comes from tool_video_finish).
bool tool_video_frame(tool_video *v, const pixel32 *pixels);
bool tool_video_sound(tool_video *v, const int16_t *samples, size_t count);
// Frames encoded so far, for progress.
uint64_t tool_video_frames_done(const tool_video *v);
// Ends the video: the encoders drained, the file closed and renamed into
// place. false with the reason in *why when anything failed since the open,
// and then no file is left. Frees v either way.
bool tool_video_finish(tool_video *v, std::string *why);

// video.cpp -- captured frames and sound into one video file through
// libavformat, libavcodec, libswscale and libswresample.
#include "tools/video.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "tools/outfile.h"

namespace {

constexpr int32_t RATE = 44100;
// "Visually lossless" for H.264, and a preset that leaves the encoder faster
// than the drawing on two cores.
const char X264_CRF[] = "16";
const char X264_PRESET[] = "veryfast";
constexpr int64_t AAC_BIT_RATE = 192000;
// FFV1 in its version with slices, each coded on its own thread and guarded
// by a checksum; a key frame every second of video keeps an archive seekable.
// Its Golomb-Rice coder: the range coder would make the whole production
// 2.35 GB instead of 3.0 GB, but on two cores it encodes at 59 frames a
// second instead of 84, hardly faster than the production plays.
const char FFV1_SLICES[] = "4";
// Frames (and their sound) waiting for the encoder: enough to ride out a
// slow frame, little enough memory at four times the size.
constexpr size_t QUEUE_JOBS = 8;

struct job {
    std::vector<pixel32> frame;  // empty: sound only
    std::vector<int16_t> sound;
};

std::string av_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

struct tool_video {
    std::string path, target, temp;  // the name asked for, the file replaced, the file written
    tool_video_kind kind;
    int32_t width, height, fps;

    AVFormatContext *out = nullptr;
    AVCodecContext *vc = nullptr, *ac = nullptr;
    AVStream *vs = nullptr, *as = nullptr;
    SwsContext *sws = nullptr;  // MP4: RGB to 4:2:0 BT.709, limited range
    SwrContext *swr = nullptr;  // MP4: 16-bit samples to AAC's planar floats
    AVAudioFifo *fifo = nullptr;  // sound in the encoder's format, waiting for a whole frame
    AVFrame *vframe = nullptr, *aframe = nullptr;
    AVPacket *packet = nullptr;
    int64_t video_pts = 0, audio_pts = 0;

    std::thread worker;
    std::mutex mutex;
    std::condition_variable ready, room;
    std::deque<job> queue;
    bool closing = false;
    std::atomic<uint64_t> done{0};
    std::atomic<bool> failed{false};
    std::string error;  // the first failure; written once, before failed is set
};

namespace {

bool fail(tool_video *v, const std::string &why) {
    std::lock_guard<std::mutex> lock(v->mutex);
    if (!v->failed.load()) {
        v->error = why;
        v->failed.store(true);
        v->room.notify_all();
    }
    return false;
}

bool fail_av(tool_video *v, const char *what, int error) {
    return fail(v, std::string(what) + ": " + av_text(error));
}

// Takes every packet the encoder has ready into the file. A failed write
// here is the file's: a full disk, the size limit.
bool drain(tool_video *v, AVCodecContext *c, AVStream *s) {
    for (;;) {
        int r = avcodec_receive_packet(c, v->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail_av(v, "encoding", r);
        av_packet_rescale_ts(v->packet, c->time_base, s->time_base);
        v->packet->stream_index = s->index;
        r = av_interleaved_write_frame(v->out, v->packet);
        if (r < 0) return fail(v, av_text(r));
    }
}

bool encode(tool_video *v, AVCodecContext *c, AVStream *s, AVFrame *f) {
    int r = avcodec_send_frame(c, f);
    if (r < 0) return fail_av(v, "encoding", r);
    return drain(v, c, s);
}

bool encode_frame(tool_video *v, const std::vector<pixel32> &px) {
    int r = av_frame_make_writable(v->vframe);
    if (r < 0) return fail_av(v, "a video frame", r);
    const uint8_t *src[1] = {reinterpret_cast<const uint8_t *>(px.data())};
    const int src_stride[1] = {v->width * 4};
    if (v->sws) {
        sws_scale(v->sws, src, src_stride, 0, v->height, v->vframe->data, v->vframe->linesize);
    } else {
        for (int32_t y = 0; y < v->height; y++)
            std::memcpy(v->vframe->data[0] + ptrdiff_t(y) * v->vframe->linesize[0],
                        src[0] + ptrdiff_t(y) * src_stride[0], size_t(src_stride[0]));
    }
    v->vframe->pts = v->video_pts++;
    if (!encode(v, v->vc, v->vs, v->vframe)) return false;
    v->done.fetch_add(1);
    return true;
}

// Sound frames of the encoder's size while there are enough samples; at the
// end (last) the rest as a shorter frame.
bool encode_sound(tool_video *v, bool last) {
    const int size = v->ac->frame_size;
    while (av_audio_fifo_size(v->fifo) >= size || (last && av_audio_fifo_size(v->fifo) > 0)) {
        const int n = std::min(size, av_audio_fifo_size(v->fifo));
        av_frame_unref(v->aframe);
        v->aframe->nb_samples = n;
        v->aframe->format = v->ac->sample_fmt;
        v->aframe->sample_rate = RATE;
        int r = av_channel_layout_copy(&v->aframe->ch_layout, &v->ac->ch_layout);
        if (r >= 0) r = av_frame_get_buffer(v->aframe, 0);
        if (r >= 0 && av_audio_fifo_read(v->fifo, reinterpret_cast<void **>(v->aframe->data), n) != n)
            r = AVERROR(EIO);
        if (r < 0) return fail_av(v, "a sound frame", r);
        v->aframe->pts = v->audio_pts;
        v->audio_pts += n;
        if (!encode(v, v->ac, v->as, v->aframe)) return false;
    }
    return true;
}

bool add_sound(tool_video *v, const std::vector<int16_t> &samples) {
    if (samples.empty()) return true;
    const int n = int(samples.size());
    int r;
    if (v->swr) {
        std::vector<float> converted(samples.size());
        uint8_t *out[1] = {reinterpret_cast<uint8_t *>(converted.data())};
        const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(samples.data())};
        r = swr_convert(v->swr, out, n, in, n);
        if (r >= 0) r = av_audio_fifo_write(v->fifo, reinterpret_cast<void **>(out), r);
    } else {
        void *in[1] = {const_cast<int16_t *>(samples.data())};
        r = av_audio_fifo_write(v->fifo, in, n);
    }
    if (r < 0) return fail_av(v, "sound", r);
    return encode_sound(v, false);
}

void run(tool_video *v) {
    for (;;) {
        job j;
        {
            std::unique_lock<std::mutex> lock(v->mutex);
            v->ready.wait(lock, [v] { return v->closing || !v->queue.empty(); });
            if (v->queue.empty()) return;
            j = std::move(v->queue.front());
            v->queue.pop_front();
            v->room.notify_one();
        }
        if (v->failed.load()) continue;
        if (!j.frame.empty() && !encode_frame(v, j.frame)) continue;
        add_sound(v, j.sound);
    }
}

bool push(tool_video *v, job &&j) {
    std::unique_lock<std::mutex> lock(v->mutex);
    v->room.wait(lock, [v] { return v->failed.load() || v->queue.size() < QUEUE_JOBS; });
    if (v->failed.load()) return false;
    v->queue.push_back(std::move(j));
    v->ready.notify_one();
    return true;
}

void free_all(tool_video *v) {
    sws_freeContext(v->sws);
    swr_free(&v->swr);
    if (v->fifo) av_audio_fifo_free(v->fifo);
    av_frame_free(&v->vframe);
    av_frame_free(&v->aframe);
    av_packet_free(&v->packet);
    avcodec_free_context(&v->vc);
    avcodec_free_context(&v->ac);
    if (v->out) {
        if (v->out->pb) avio_closep(&v->out->pb);
        avformat_free_context(v->out);
        v->out = nullptr;
    }
}

AVCodecContext *open_video_codec(tool_video *v, std::string *why) {
    const AVCodec *codec = v->kind == TOOL_VIDEO_MP4 ? avcodec_find_encoder_by_name("libx264")
                                                     : avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!codec) {
        *why = v->kind == TOOL_VIDEO_MP4 ? "this FFmpeg has no libx264 encoder" : "this FFmpeg has no FFV1 encoder";
        return nullptr;
    }
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c) {
        *why = "out of memory";
        return nullptr;
    }
    c->width = v->width;
    c->height = v->height;
    c->time_base = AVRational{1, v->fps};
    c->framerate = AVRational{v->fps, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->thread_count = 0;  // as many as the machine has
    AVDictionary *opts = nullptr;
    if (v->kind == TOOL_VIDEO_MP4) {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // What the conversion below does, said in the stream, so that players
        // do not guess BT.601 for a small picture.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->gop_size = 2 * v->fps;
        av_dict_set(&opts, "crf", X264_CRF, 0);
        av_dict_set(&opts, "preset", X264_PRESET, 0);
    } else {
        c->pix_fmt = AV_PIX_FMT_BGR0;  // pixel32 as it lies in memory: blue, green, red, 0
        c->level = 3;
        c->gop_size = v->fps;
        c->thread_type = FF_THREAD_SLICE;
        av_dict_set(&opts, "slices", FFV1_SLICES, 0);
        av_dict_set(&opts, "slicecrc", "1", 0);
    }
    if (v->out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        *why = std::string("cannot start the ") + codec->name + " encoder: " + av_text(r);
        avcodec_free_context(&c);
    }
    return c;
}

AVCodecContext *open_audio_codec(tool_video *v, std::string *why) {
    const AVCodec *codec = avcodec_find_encoder(v->kind == TOOL_VIDEO_MP4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    AVCodecContext *c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c) {
        *why = codec ? "out of memory" : "this FFmpeg has no AAC or FLAC encoder";
        return nullptr;
    }
    c->sample_rate = RATE;
    c->time_base = AVRational{1, RATE};
    av_channel_layout_default(&c->ch_layout, 1);
    if (v->kind == TOOL_VIDEO_MP4) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->bit_rate = AAC_BIT_RATE;
    } else {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
    }
    if (v->out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        *why = std::string("cannot start the ") + codec->name + " encoder: " + av_text(r);
        avcodec_free_context(&c);
        return nullptr;
    }
    if (c->frame_size <= 0) c->frame_size = 4096;  // an encoder that takes any size
    return c;
}

bool open_all(tool_video *v, std::string *why) {
    int r = avformat_alloc_output_context2(&v->out, nullptr, v->kind == TOOL_VIDEO_MP4 ? "mp4" : "matroska",
                                           v->temp.c_str());
    if (r < 0 || !v->out) {
        *why = "no muxer: " + av_text(r);
        return false;
    }
    if (!(v->vc = open_video_codec(v, why)) || !(v->ac = open_audio_codec(v, why))) return false;
    v->vs = avformat_new_stream(v->out, nullptr);
    v->as = avformat_new_stream(v->out, nullptr);
    if (!v->vs || !v->as || avcodec_parameters_from_context(v->vs->codecpar, v->vc) < 0 ||
        avcodec_parameters_from_context(v->as->codecpar, v->ac) < 0) {
        *why = "out of memory";
        return false;
    }
    v->vs->time_base = v->vc->time_base;
    v->vs->avg_frame_rate = v->vc->framerate;
    v->as->time_base = v->ac->time_base;

    v->packet = av_packet_alloc();
    v->vframe = av_frame_alloc();
    v->aframe = av_frame_alloc();
    v->fifo = av_audio_fifo_alloc(v->ac->sample_fmt, 1, v->ac->frame_size * 4);
    if (!v->packet || !v->vframe || !v->aframe || !v->fifo) {
        *why = "out of memory";
        return false;
    }
    v->vframe->format = v->vc->pix_fmt;
    v->vframe->width = v->width;
    v->vframe->height = v->height;
    if ((r = av_frame_get_buffer(v->vframe, 0)) < 0) {
        *why = "a video frame: " + av_text(r);
        return false;
    }
    if (v->kind == TOOL_VIDEO_MP4) {
        v->sws = sws_getContext(v->width, v->height, AV_PIX_FMT_BGR0, v->width, v->height, AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        if (!v->sws) {
            *why = "no conversion to 4:2:0";
            return false;
        }
        // Full-range RGB in, BT.709 limited-range YUV out.
        const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(v->sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        AVChannelLayout mono;
        av_channel_layout_default(&mono, 1);
        r = swr_alloc_set_opts2(&v->swr, &mono, AV_SAMPLE_FMT_FLTP, RATE, &mono, AV_SAMPLE_FMT_S16, RATE, 0,
                                nullptr);
        if (r < 0 || (r = swr_init(v->swr)) < 0) {
            *why = "no sound conversion: " + av_text(r);
            return false;
        }
    }

    if ((r = avio_open(&v->out->pb, v->temp.c_str(), AVIO_FLAG_WRITE)) < 0) {
        *why = av_text(r);
        return false;
    }
    AVDictionary *mux = nullptr;
    // The index in front: the video plays while it downloads.
    if (v->kind == TOOL_VIDEO_MP4) av_dict_set(&mux, "movflags", "+faststart", 0);
    r = avformat_write_header(v->out, &mux);
    av_dict_free(&mux);
    if (r < 0) {
        *why = av_text(r);
        return false;
    }
    return true;
}

}  // namespace

tool_video_kind tool_video_kind_of(const std::string &path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return TOOL_VIDEO_NONE;
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = char(std::tolower(uint8_t(c)));
    if (ext == "mp4") return TOOL_VIDEO_MP4;
    if (ext == "mkv") return TOOL_VIDEO_MKV;
    return TOOL_VIDEO_NONE;
}

tool_video *tool_video_open(const std::string &path, tool_video_kind kind, int32_t width, int32_t height,
                            int32_t fps, std::string *why) {
    av_log_set_level(AV_LOG_ERROR);
    // The index goes in at the end (before the data, for MP4; the cues, for
    // Matroska): a device or a pipe cannot take a video.
    std::string target;
    bool direct = false;
    if (!tool_out_place(path, &target, &direct, why)) return nullptr;
    if (direct) {
        *why = "not a regular file, and a video's index is written last";
        return nullptr;
    }
    tool_video *v = new tool_video;
    v->path = path;
    v->target = target;
    v->temp = target + ".part";
    unlink(v->temp.c_str());  // whatever a stopped run left there, a link not followed
    v->kind = kind;
    v->width = width;
    v->height = height;
    v->fps = fps;
    if (!open_all(v, why)) {
        const bool created = v->out && v->out->pb;
        free_all(v);
        if (created) unlink(v->temp.c_str());
        delete v;
        return nullptr;
    }
    v->worker = std::thread(run, v);
    return v;
}

bool tool_video_frame(tool_video *v, const pixel32 *pixels) {
    return push(v, job{std::vector<pixel32>(pixels, pixels + size_t(v->width) * size_t(v->height)), {}});
}

bool tool_video_sound(tool_video *v, const int16_t *samples, size_t count) {
    if (count == 0) return !v->failed.load();
    return push(v, job{{}, std::vector<int16_t>(samples, samples + count)});
}

uint64_t tool_video_frames_done(const tool_video *v) { return v->done.load(); }

bool tool_video_finish(tool_video *v, std::string *why) {
    {
        std::lock_guard<std::mutex> lock(v->mutex);
        v->closing = true;
        v->ready.notify_all();
    }
    v->worker.join();
    // The rest of the sound, then whatever the encoders still hold, then the
    // index; only then is the file whole.
    if (!v->failed.load() && encode_sound(v, true) && encode(v, v->vc, v->vs, nullptr) &&
        encode(v, v->ac, v->as, nullptr)) {
        int r = av_write_trailer(v->out);
        if (r < 0) fail(v, av_text(r));
    }
    if (!v->failed.load() && v->out->pb->error < 0) fail(v, av_text(v->out->pb->error));
    if (v->out->pb) {
        int r = avio_closep(&v->out->pb);
        if (r < 0) fail(v, av_text(r));
    }
    if (!v->failed.load() && std::rename(v->temp.c_str(), v->target.c_str()) != 0) fail(v, std::strerror(errno));
    const bool ok = !v->failed.load();
    if (!ok) {
        unlink(v->temp.c_str());
        *why = v->error;
    }
    free_all(v);
    delete v;
    return ok;
}

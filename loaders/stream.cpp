// stream.cpp -- the file and memory stream tables.
//
// Items are put together from single bytes by each table's own byte reader,
// so both kinds read the same values, and a read past the end gives -1 bytes
// on both. A memory stream checks every byte against the length of its data:
// no count read from malformed data can take a reader outside the block.
#include "loaders/stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/r3d.h"
#include "loaders/iff.h"

const stream_ops *stream_current = &stream_file_ops;

void stream_select(int32_t which) {
    if (which == 0) stream_current = &stream_file_ops;
    if (which == 1) stream_current = &stream_mem_ops;
}

namespace {

// Little-endian items of 1, 2 or 4 bytes; any other size consumes its bytes
// and stores nothing. A -1 byte is added in like any other, as the bytes of a
// file's end always were.
template <int32_t (*read_byte)(void *)>
int32_t stream_read_items(void *dst, int32_t size, int32_t count, void *handle) {
    uint8_t *out = static_cast<uint8_t *>(dst);
    for (int32_t i = 0; i < count; i++, out += size) {
        uint32_t value = 0;
        for (int32_t j = 0; j < size; j++) {
            int32_t byte = read_byte(handle);
            if (j < 4) value += uint32_t(byte) << (8 * j);
        }
        if (size == 1) *out = uint8_t(value);
        if (size == 2) {
            uint16_t v = uint16_t(value);
            std::memcpy(out, &v, 2);
        }
        if (size == 4) std::memcpy(out, &value, 4);
    }
    return count;
}

// A file handle: the platform's file and two windows of it that this handle
// reads itself (positioned reads, so the file has no position of its own to
// keep). A chunk walk hops over one body after another, and a load moves
// between two places of a file, a keyframer node and its object's mesh in
// the editor: a seek into either window costs nothing, where a buffered
// file's seek always costs a system call.
constexpr int32_t STREAM_WINDOW = 4096;

struct stream_window {
    int64_t start;   // file offset of bytes[0]
    int32_t length;  // bytes held
    uint8_t bytes[STREAM_WINDOW];
};

struct stream_file {
    std::FILE *file;
    int32_t current;  // the window the position is in
    int32_t at;       // the position in it, 0..length
    stream_window windows[2];
};

void window_fill(stream_file *f, stream_window *w, int64_t from) {
    const ssize_t n = pread(fileno(f->file), w->bytes, STREAM_WINDOW, off_t(from));
    w->start = from;
    w->length = n > 0 ? int32_t(n) : 0;
}

int32_t stream_file_read_byte(void *handle) {
    stream_file *f = static_cast<stream_file *>(handle);
    stream_window *w = &f->windows[f->current];
    if (f->at == w->length) {
        window_fill(f, w, w->start + w->length);
        f->at = 0;
        if (w->length == 0) return -1;
    }
    return w->bytes[f->at++];
}

void *stream_file_open(const void *name, const char *mode) {
    if (!name) return nullptr;
    std::FILE *file = std::fopen(static_cast<const char *>(name), mode);
    if (!file) return nullptr;
    stream_file *f = static_cast<stream_file *>(r3d_alloc(sizeof(stream_file)));
    if (!f) {
        std::fclose(file);
        return nullptr;
    }
    f->file = file;
    f->current = 0;
    f->at = 0;
    for (stream_window &w : f->windows) {
        w.start = 0;
        w.length = 0;
    }
    return f;
}

void stream_file_close(void *handle) {
    stream_file *f = static_cast<stream_file *>(handle);
    std::fclose(f->file);
    r3d_release(f);
}

int32_t stream_file_tell(void *handle) {
    const stream_file *f = static_cast<const stream_file *>(handle);
    return int32_t(f->windows[f->current].start + f->at);
}

// As the platform's seek: origin 0 from the start, 1 from the position, 2
// from the end; a position before the start changes nothing.
void stream_file_seek(void *handle, int32_t offset, int32_t origin) {
    stream_file *f = static_cast<stream_file *>(handle);
    stream_window *w = &f->windows[f->current];
    int64_t to;
    if (origin == 2) {
        struct stat st;
        if (fstat(fileno(f->file), &st) != 0) return;
        to = int64_t(st.st_size) + offset;
    } else {
        to = (origin == 0 ? 0 : w->start + f->at) + int64_t(offset);
    }
    if (to < 0) return;
    for (int32_t i = 0; i < 2; i++) {
        const stream_window &in = f->windows[(f->current + i) % 2];
        if (to >= in.start && to <= in.start + in.length) {
            f->current = (f->current + i) % 2;
            f->at = int32_t(to - in.start);
            return;
        }
    }
    // A hop a little way on continues this window's run; a jump elsewhere
    // takes the other window and leaves this one for a return. Its bytes are
    // read when the first of them is.
    if (to < w->start || to - w->start >= 2 * STREAM_WINDOW) f->current = 1 - f->current;
    w = &f->windows[f->current];
    w->start = to;
    w->length = 0;
    f->at = 0;
}

int32_t stream_file_load_picture(const void *name, uint8_t *pixels, uint8_t *palette) {
    return iff_load_file(static_cast<const char *>(name), pixels, palette);
}

int32_t stream_mem_read_byte(void *handle) {
    stream_mem *m = static_cast<stream_mem *>(handle);
    if (m->position >= m->block->length) return -1;
    return m->block->data[m->position++];
}

// The "name" is the stream_block; the mode means nothing to memory.
void *stream_mem_open(const void *name, const char *) {
    const stream_block *block = static_cast<const stream_block *>(name);
    if (!block || (!block->data && block->length)) return nullptr;
    stream_mem *m = static_cast<stream_mem *>(r3d_alloc(sizeof(stream_mem)));
    if (!m) return nullptr;
    m->block = block;
    m->position = 0;
    return m;
}

void stream_mem_close(void *handle) { r3d_release(handle); }

int32_t stream_mem_tell(void *handle) { return int32_t(static_cast<stream_mem *>(handle)->position); }

// Origins as for files (0 start, 1 current, 2 end); the position stops at the
// ends of the data.
void stream_mem_seek(void *handle, int32_t offset, int32_t origin) {
    stream_mem *m = static_cast<stream_mem *>(handle);
    int64_t from = origin == 0 ? 0 : origin == 2 ? int64_t(m->block->length) : int64_t(m->position);
    int64_t to = from + offset;
    m->position = to < 0 ? 0 : to > int64_t(m->block->length) ? m->block->length : uint32_t(to);
}

int32_t stream_mem_load_picture(const void *name, uint8_t *pixels, uint8_t *palette) {
    const stream_block *block = static_cast<const stream_block *>(name);
    if (!block) return 0;
    return iff_decode(block->data, block->length, pixels, palette);
}

}  // namespace

const stream_ops stream_file_ops = {
    stream_read_items<stream_file_read_byte>, stream_file_read_byte, stream_file_open, stream_file_close,
    stream_file_tell, stream_file_seek, stream_file_load_picture,
};

const stream_ops stream_mem_ops = {
    stream_read_items<stream_mem_read_byte>, stream_mem_read_byte, stream_mem_open, stream_mem_close,
    stream_mem_tell, stream_mem_seek, stream_mem_load_picture,
};

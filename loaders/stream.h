// stream.h -- byte streams over files or memory, the one door every reader of
// the engine (3DS scenes, materials text, IFF pictures) reads through.
//
// Readers call the operations through stream_current, never a table directly,
// so the same reader works on a file or on data built into the program. The
// memory forms of the loaders (names ending in _mem) select memory streams,
// pass a stream_block describing the data in place of the file name, and
// select file streams again afterwards.
//
// Multi-byte items are little-endian. A read past the end yields -1 bytes on
// both kinds: a memory stream knows the length of its data and never reads
// outside it; tell and seek stay inside [0, length].
//
// Single-threaded: the selection is process-wide.
#pragma once

#include <cstdint>

// What a memory stream reads: the data and its length. Its address is the
// "name" that memory streams open.
struct stream_block {
    const uint8_t *data;
    uint32_t length;
};

struct stream_mem {  // a memory handle
    const stream_block *block;
    uint32_t position;  // bytes from the start of the data
};

struct stream_ops {
    // Reads count items of size 1, 2 or 4 bytes (other sizes consume their
    // bytes and store nothing); returns count.
    int32_t (*read_items)(void *dst, int32_t size, int32_t count, void *handle);
    int32_t (*read_byte)(void *handle);  // 0..255, -1 at the end
    void *(*open)(const void *name, const char *mode);  // null on failure
    void (*close)(void *handle);
    int32_t (*tell)(void *handle);
    void (*seek)(void *handle, int32_t offset, int32_t origin);  // 0 start, 1 current, 2 end
    // Decodes a picture (a file name, or a stream_block) into pixels and a
    // palette; only its header with pixels null. Nonzero on success.
    int32_t (*load_picture)(const void *name, uint8_t *pixels, uint8_t *palette);
};

extern const stream_ops stream_file_ops;
extern const stream_ops stream_mem_ops;
extern const stream_ops *stream_current;  // stream_file_ops at program start

// 0 selects files, 1 memory; any other value changes nothing.
void stream_select(int32_t which);


// iff.h -- IFF pictures (ILBM bitplanes and PBM bytes, 256-colour palette)
// decoded into palette indices, and converted into 256 x 256 engine textures.
//
// Decoded pixels:
//   PBM:  height rows of exactly width bytes, one palette index a pixel.
//   ILBM: height rows, each planes plane-rows (plane 0 first) of
//         iff_row_bytes(width) bytes: 8 pixels a byte, the leftmost in the top
//         bit, every plane-row padded to a multiple of 16 pixels as ILBM
//         writers store it.
// Palette: 768 bytes, 256 triples of red, green, blue.
//
// The decoder walks the chunks of the FORM by their lengths (each padded to an
// even length), as the format defines them: the bytes inside one chunk, a
// palette or an annotation, are never taken for another chunk's ID, and a
// BODY is read no further than its own length. It never looks, reads or
// writes outside the data it was given and the output size of the header.
//
// What it draws: 1 to 8 planes of palette indices. A mask plane (BMHD masking
// 1, ILBM only) is skipped row by row; masking 2 and 3 have no plane of their
// own. Palette entries past a short CMAP are black. HAM and extra-half-brite
// pictures (CAMG flags) and deeper pictures are refused, each with a status
// that names the mode.
//
// Results: iff_decode and iff_load_file return -1 for success (and after a
// header-only read) and 0 for failure, and leave a status text in iff_status.
// Single-threaded: iff_info and iff_status are global.
#pragma once

#include <cstdint>

#include "engine/r3d.h"

// What the last decode read from the picture's header.
struct iff_picture_info {
    int32_t width;
    int32_t height;
    int32_t planes;  // a signed byte in the file
    int32_t kind;    // IFF_ILBM or IFF_PBM
};

constexpr int32_t IFF_ILBM = 0;
constexpr int32_t IFF_PBM = 1;

// Kinds of file by their first two bytes (iff_file_kind).
constexpr int32_t IFF_KIND_IFF = 0;        // "FO"
constexpr int32_t IFF_KIND_JPEG = 1;       // FF D8
constexpr int32_t IFF_KIND_MATERIALS = 2;  // "M:"
constexpr int32_t IFF_KIND_3DS = 3;        // "MM"
constexpr int32_t IFF_KIND_LIBRARY = 4;    // AA 3D, a 3DS material library
constexpr int32_t IFF_KIND_3DS_FF = 5;     // FF 3D
constexpr int32_t IFF_KIND_PROJECT = 6;    // C2 3D, a 3DS project
constexpr int32_t IFF_KIND_OTHER = 7;      // anything else, or a name that cannot be opened

extern iff_picture_info iff_info;
extern const char *iff_status;

// The status texts.
extern const char IFF_INVALID[];          // "Invalid picture."
extern const char IFF_NO_BMHD[];          // "BMHD not found."
extern const char IFF_HEADER_ONLY[];      // "Destination is NULL."
extern const char IFF_NO_CMAP[];          // "CMAP not found."
extern const char IFF_NO_BODY[];          // "BODY not found."
extern const char IFF_LOADED[];           // "Picture loaded ok."
extern const char IFF_FILE_NOT_FOUND[];   // "File not found!"
extern const char IFF_OUT_OF_MEMORY[];    // "Out of memory."
extern const char IFF_DISK_ERROR[];       // "Disk error."
extern const char IFF_NO_FORM[];          // "FORM not found."
extern const char IFF_FORM_CUT[];         // "FORM runs past the end of the file."
extern const char IFF_SHORT_BMHD[];       // "BMHD too short."
extern const char IFF_SHORT_CAMG[];       // "CAMG too short."
extern const char IFF_SHORT_BODY[];       // "BODY too short for the picture."
extern const char IFF_HAM[];              // "HAM pictures not supported."
extern const char IFF_HALF_BRITE[];       // "Extra-half-brite pictures not supported."
extern const char IFF_PBM_MASK[];         // "PBM pictures with a mask plane not supported."
// Two more name a value of the file: "XXXX chunk runs past its FORM." and
// "N-plane pictures not supported.".

// Decodes the picture in data[0, length) into pixels and palette. With pixels
// null only the header is read into iff_info (status "Destination is NULL."),
// after the whole chunk walk, the header's and the mode's checks and a bound
// on what the BODY can hold, so that most refusals come before the caller
// allocates the picture's size.
int32_t iff_decode(const uint8_t *data, uint32_t length, uint8_t *pixels, uint8_t *palette);
// The same for a file, read whole into memory first.
int32_t iff_load_file(const char *name, uint8_t *pixels, uint8_t *palette);

// Bytes of one ILBM plane-row: width rounded up to 16 pixels, 8 pixels a byte.
int32_t iff_row_bytes(int32_t width);
// Bytes the picture of iff_info decodes into (the pixels' size).
uint32_t iff_decoded_size();

// ILBM bitplanes (the layout above, sized by iff_info) into width x height
// palette indices, rows of width bytes.
void iff_planar_to_chunky(const uint8_t *source, uint8_t *destination);
// The same after storing width, height and planes in iff_info.
void iff_planar_to_chunky(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height,
                          int32_t planes);

// The kind of file by its first two bytes, opened through stream_current.
int32_t iff_file_kind(const void *name);

// A picture (a file name, or a stream_block with memory streams) through
// stream_current into a new texture of depth 8, 16 or 32, resampled to
// 256 x 256 by nearest neighbour. A file's texture is named after the file
// (its name without folders, at most 12 characters). Null on failure.
r3d_texture iff_load_texture(const void *name, int32_t depth);

// count palette indices into colours of depth 32 (0x00RRGGBB) or 16 (5-6-5
// bits red, green, blue), written from the last to the first, so destination
// may be the block the indices are in and the palette may lie inside it.
void iff_expand_palette(const uint8_t *indices, const uint8_t *palette, void *destination, int32_t count,
                        int32_t depth);

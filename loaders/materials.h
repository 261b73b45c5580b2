// materials.h -- the materials text: one line per material, its colour and up
// to three texture names, read onto the objects of a scene and written from
// the material entries of a 3DS file.
//
// Line format (a line feed ends each line):
//   "M: " name, one or more tabs, "C: " red green blue (decimal, 0..255,
//   single spaces), then optionally "\tT: " colour texture, "\tB: " bump
//   texture, "\tE: " environment texture.
// Material names are matched over 16 bytes, texture names are at most 13
// characters. The first line that does not begin with "M: " ends the text.
//
// Both go through stream_current, like the 3DS reader. Single-threaded.
#pragma once

#include <cstdint>

#include "engine/r3d.h"

// 3DS chunk IDs the writer reads.
constexpr uint16_t LD3DS_MATERIAL_LIBRARY = 0x3DAA;  // a file of material entries
constexpr uint16_t LD3DS_MATERIAL = 0xAFFF;          // one material entry
constexpr uint16_t LD3DS_MATERIAL_NAME = 0xA000;
constexpr uint16_t LD3DS_AMBIENT = 0xA010;
constexpr uint16_t LD3DS_COLOUR_24 = 0x0011;         // three bytes red, green, blue
constexpr uint16_t LD3DS_LINEAR_COLOUR_24 = 0x0012;  // the same, gamma-corrected
constexpr uint16_t LD3DS_TEXTURE_MAP = 0xA200;
constexpr uint16_t LD3DS_REFLECTION_MAP = 0xA220;
constexpr uint16_t LD3DS_BUMP_MAP = 0xA230;
constexpr uint16_t LD3DS_MAP_NAME = 0xA300;

// How the text ended for the reader (r3d_materials_report::end_kind).
constexpr int32_t R3D_TEXT_END_DATA = 0;   // the end of the data
constexpr int32_t R3D_TEXT_END_BLANK = 1;  // a blank line (nothing but spaces, tabs, carriage returns)
constexpr int32_t R3D_TEXT_END_OTHER = 2;  // a line that does not begin with "M: "

constexpr int32_t R3D_MATERIALS_FAILURES = 8;         // failures kept in words
constexpr int32_t R3D_MATERIALS_FAILURE_SIZE = 192;

// What one application of a text read and did, for a tool to show.
struct r3d_materials_report {
    int32_t entries;   // lines beginning "M: " before the line that ends the text
    int32_t end_line;  // the line that ends it (1 = the first), or the line after the last
    int32_t end_kind;  // R3D_TEXT_END_*
    bool unread;       // more than blank lines follow the line that ends the text
    int32_t objects;   // objects a line was applied to
    int32_t faces;     // their faces
    int32_t failures;  // textures not obtained, each (line, field, name) once
    // The first of them: "line 3: texture PIC.IFF (E) was not found" or
    // "... cannot be decoded: BMHD not found.", with the decoder's reason.
    char failure[R3D_MATERIALS_FAILURES][R3D_MATERIALS_FAILURE_SIZE];
};

// Applies the text (a file name, or a stream_block with memory streams) to
// every object of the scene that has no texture yet: the first line naming
// its material sets its colour and textures. Textures are looked up in the
// registry, then loaded as picture files (beside a text read from a file),
// and take one reference each. 0 if every named texture was obtained; 1 if
// one was not, the scene is null or the text cannot be opened. With a report,
// also what was read and applied, and why each texture was not obtained.
int32_t r3d_load_materials(const void *text, r3d_scene *s, r3d_materials_report *report = nullptr);
int32_t r3d_load_materials_mem(const void *data, uint32_t length, r3d_scene *s,
                               r3d_materials_report *report = nullptr);

// Writes one line for every material entry of a 3DS file or material library
// to the text file (opened "wt"), or to the standard output when text is
// null. The number of lines written, 0 on failure; errno is then why the
// text could not be written (a full disk), or 0 when the source has no
// material entries or cannot be read.
int32_t r3d_write_materials(const void *source, const char *text);
int32_t r3d_write_materials_mem(const void *data, uint32_t length, const char *text);

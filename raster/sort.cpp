// sort.cpp -- the face list and its depth ordering.
//
// The keys are integers so that a linear radix sort orders up to 65536 faces
// without a comparison: three stable counting passes over one byte each, with
// a 256-entry histogram, through a static buffer (nothing is allocated per
// frame). Only the low 24 bits of a key count, as an unsigned number, which is
// what lets the z-buffered keys (zero or negative) sort nearest-last and
// therefore draw nearest-first (poly.cpp walks the result backwards).
#include <cstring>

#include "raster/poly.h"

int32_t poly_face_key[POLY_MAX_FACES];
int32_t poly_face_ref[POLY_MAX_FACES];
r3d_object *poly_face_object[POLY_MAX_FACES];
const poly_sort_pair *poly_sorted_faces = nullptr;

namespace {

// Two halves used alternately by the passes.
poly_sort_pair poly_sort_buffer[2 * POLY_MAX_FACES];
// Counts in words (two per pair), then running end positions.
uint32_t poly_histogram[256];

}  // namespace

poly_sort_pair *poly_radix_pass(int32_t count, uint32_t byte, const poly_sort_pair *src,
                                poly_sort_pair *dst) {
    const uint32_t shift = 8 * (byte & 3);
    std::memset(poly_histogram, 0, sizeof poly_histogram);
    for (int32_t i = 0; i < count; i++) poly_histogram[(uint32_t(src[i].key) >> shift) & 255] += 2;
    for (int32_t b = 1; b < 256; b++) poly_histogram[b] += poly_histogram[b - 1];
    // Backwards from the last pair into the end of each bucket keeps equal
    // bytes in their order: the sort is stable.
    for (int32_t i = count - 1; i >= 0; i--) {
        uint32_t &c = poly_histogram[(uint32_t(src[i].key) >> shift) & 255];
        dst[c / 2 - 1] = src[i];
        c -= 2;
    }
    return dst;
}

poly_sort_pair *poly_radix_sort(uint32_t count, const int32_t *keys, poly_sort_pair *buffer,
                                int32_t passes) {
    if (passes < 1 || passes > 4) return nullptr;
    poly_sort_pair *half[2] = {buffer, buffer + count};
    for (uint32_t i = 0; i < count; i++) buffer[i] = {keys[i], i};
    for (int32_t p = 0; p < passes; p++)
        poly_radix_pass(int32_t(count), uint32_t(p), half[p & 1], half[(p + 1) & 1]);
    return half[passes & 1];
}

void poly_sort_faces() {
    int32_t n = r3d_state.face_count;
    uint32_t count = n < 0 ? 0 : n > POLY_MAX_FACES ? POLY_MAX_FACES : uint32_t(n);
    poly_sorted_faces = poly_radix_sort(count, poly_face_key, poly_sort_buffer, 3);
}

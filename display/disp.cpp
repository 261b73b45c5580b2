// disp.cpp -- display output over the framebuffer console the entry chose.
#include "display/disp.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Set only by disp_use_driver. Every other function here dereferences it, so it must be set before
// disp_open.
static const fbcon_driver *disp_driver;
static fbcon_format *disp_format_handle;
static fbcon_console *disp_console_handle;
static fbcon_surface *disp_surface_handle;
static int32_t disp_fullscreen;  // for the next open

// One pass over the source, each source pixel feeding one 2x2 block. The
// diagonal is the average with the lower-right neighbour only.
static inline void disp_double_scalar(const pixel32 *s0, const pixel32 *s1, pixel32 *d0,
                                      pixel32 *d1, int32_t c) {
    pixel32 a = s0[c];
    d0[2 * c] = a;
    d0[2 * c + 1] = disp_avg(a, s0[c + 1]);
    d1[2 * c] = disp_avg(a, s1[c]);
    d1[2 * c + 1] = disp_avg(a, s1[c + 1]);
}

void disp_double(const pixel32 *src, pixel32 *dst) {
    // Source row r fills destination rows 2r and 2r+1. Stopping at row 238 keeps s1, the row
    // below, inside the frame.
    for (int32_t r = 0; r < FRAME_H - 1; r++) {
        const pixel32 *s0 = src + r * FRAME_W;
        const pixel32 *s1 = s0 + FRAME_W;
        pixel32 *d0 = dst + 2 * r * SCREEN_W;
        pixel32 *d1 = d0 + SCREEN_W;
        int32_t c = 0;
#ifdef __SSE2__
        // Four source pixels at a time: the same shift-and-mask average on four
        // words, then interleaved into the two destination rows. The last group
        // starts at 312 and reads its right neighbours up to column 316.
        const __m128i mask = _mm_set1_epi32(0x7F7F7F7F);
        // The condition is c + 4 <= 319, so the groups cover columns 0..315. The loop leaves with
        // c = 316, and the scalar loop below finishes columns 316 to 318.
        for (; c + 4 <= FRAME_W - 1; c += 4) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s0 + c));
            __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s0 + c + 1));
            __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s1 + c));
            __m128i diag = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s1 + c + 1));
            // The halved source is shared by all three averages. The result equals disp_avg for
            // each word.
            __m128i ha = _mm_and_si128(_mm_srli_epi32(a, 1), mask);
            __m128i top = _mm_add_epi32(ha, _mm_and_si128(_mm_srli_epi32(right, 1), mask));
            __m128i left = _mm_add_epi32(ha, _mm_and_si128(_mm_srli_epi32(below, 1), mask));
            __m128i corner = _mm_add_epi32(ha, _mm_and_si128(_mm_srli_epi32(diag, 1), mask));
            __m128i *o0 = reinterpret_cast<__m128i *>(d0 + 2 * c);
            __m128i *o1 = reinterpret_cast<__m128i *>(d1 + 2 * c);
            // The low unpack gives a0, top0, a1, top1, which are destination pixels 2c to 2c+3.
            // The high unpack gives the next four, so each row gets eight pixels per group.
            _mm_storeu_si128(o0, _mm_unpacklo_epi32(a, top));
            _mm_storeu_si128(o0 + 1, _mm_unpackhi_epi32(a, top));
            _mm_storeu_si128(o1, _mm_unpacklo_epi32(left, corner));
            _mm_storeu_si128(o1 + 1, _mm_unpackhi_epi32(left, corner));
        }
#endif
        // Without SSE2, this loop does all 319 columns.
        for (; c < FRAME_W - 1; c++) disp_double_scalar(s0, s1, d0, d1, c);
    }
}

void disp_use_driver(const fbcon_driver *driver) { disp_driver = driver; }

void disp_set_fullscreen(int32_t on) { disp_fullscreen = on ? 1 : 0; }

// The handler goes in first, so failures in the creates and the open below reach disp_on_error.
// Fullscreen is set before console_open because the console reads it at open.
void disp_open(void) {
    const fbcon_driver *d = disp_driver;
    d->set_error_handler(disp_on_error);
    disp_console_handle = d->console_create();
    d->console_fullscreen(disp_console_handle, disp_fullscreen);
    // These masks give the pixel32 layout with no alpha, so frames need no conversion.
    disp_format_handle = d->format_create(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
    d->console_open(disp_console_handle, "Velmora 7", SCREEN_W, SCREEN_H, disp_format_handle, 0);
    int32_t width = d->console_width(disp_console_handle);
    int32_t height = d->console_height(disp_console_handle);
    // The surface takes the console's reported size, so surface_copy's size check passes.
    // disp_double assumes rows of SCREEN_W pixels.
    disp_surface_handle = d->surface_create(width, height, disp_format_handle);
}

void disp_present(const pixel32 *frame) {
    const fbcon_driver *d = disp_driver;
    // If a failed lock's handler returns, the frame is skipped, but unlock, copy and update still
    // run.
    pixel32 *pixels = static_cast<pixel32 *>(d->surface_lock(disp_surface_handle));
    if (pixels) disp_double(frame, pixels);
    d->surface_unlock(disp_surface_handle);
    d->surface_copy(disp_surface_handle, disp_console_handle);
    d->console_update(disp_console_handle);
}

int32_t disp_key_pressed(void) { return disp_driver->console_key(disp_console_handle); }

// The handles stay allocated until disp_release.
void disp_close(void) { disp_driver->console_close(disp_console_handle); }

// Each handle is nulled, so a second release passes only nulls, which every operation accepts.
void disp_release(void) {
    const fbcon_driver *d = disp_driver;
    d->format_destroy(disp_format_handle);
    disp_format_handle = nullptr;
    d->surface_destroy(disp_surface_handle);
    disp_surface_handle = nullptr;
    d->console_destroy(disp_console_handle);
    disp_console_handle = nullptr;
}

// The display is released before the report, because with fbcon_sdl the report ends the process.
void disp_on_error(const fbcon_error *error) {
    disp_release();
    disp_driver->error_report(error);
}

const fbcon_console *disp_console(void) { return disp_console_handle; }

// fbcon.h -- a small framebuffer console: a titled window, a direct-colour
// pixel format, an off-screen surface with lock and unlock, copy to the
// console, update, a non-blocking key poll, and an error handler. The display
// reaches it through a table of these operations (fbcon_driver), so that the
// same display code shows the production in an SDL2 window (the fbcon_*
// functions below, display/fbcon.cpp) or on a browser page's canvas
// (display/canvas.cpp).
//
// No operation returns a failure code. Every failure is turned into an
// fbcon_error and handed to the installed handler, or to fbcon_error_report when
// none is installed. If a handler returns, the failed operation gives back a
// null handle or does nothing; every operation accepts null handles quietly.
#pragma once

#include <cstdint>

struct fbcon_error {
    char message[256];  // one line, no line end
};
struct fbcon_format;
struct fbcon_console;
struct fbcon_surface;

typedef void (*fbcon_error_handler)(const fbcon_error *error);

void fbcon_set_error_handler(fbcon_error_handler handler);  // null restores the default
// Prints the error as one line on stderr and ends the process with exit code 1.
[[noreturn]] void fbcon_error_report(const fbcon_error *error);

// Direct colour: bits per pixel and the channel masks. Only 32-bit layouts are
// offered: the surface is written as whole 32-bit words.
fbcon_format *fbcon_format_create(int32_t bits, uint32_t r_mask, uint32_t g_mask,
                                  uint32_t b_mask, uint32_t a_mask);
void fbcon_format_destroy(fbcon_format *format);

// A console is created closed; open shows a window of exactly width x height
// pixels in the given format. pages: how many display pages to keep; 0 lets the
// console choose (it waits for the display's refresh when it can).
//
// The console's width and height stay those asked for, whatever the window
// becomes: the viewer may resize or maximise it, and a full-screen console
// covers the desktop. Each update then shows the image as large as it fits
// with its proportions kept, centred, on black, with linear filtering; at the
// asked size it is shown pixel for pixel.
fbcon_console *fbcon_console_create(void);
// Asks, before open, for a console that covers the desktop at its own
// resolution and hides the mouse pointer while it is open. on: 0 or 1.
void fbcon_console_fullscreen(fbcon_console *console, int32_t on);
void fbcon_console_open(fbcon_console *console, const char *title, int32_t width,
                        int32_t height, const fbcon_format *format, int32_t pages);
int32_t fbcon_console_width(const fbcon_console *console);
int32_t fbcon_console_height(const fbcon_console *console);
const char *fbcon_console_title(const fbcon_console *console);  // "" while closed
// Nonzero once any key has been pressed or the window has been asked to close;
// it stays nonzero. Never waits. Resizing, focus and exposure are not keys.
int32_t fbcon_console_key(fbcon_console *console);
void fbcon_console_close(fbcon_console *console);
void fbcon_console_destroy(fbcon_console *console);  // closes first if still open

// An off-screen image in the given format, cleared to 0 (black) at creation.
// Its rows are exactly width pixels long.
fbcon_surface *fbcon_surface_create(int32_t width, int32_t height, const fbcon_format *format);
void *fbcon_surface_lock(fbcon_surface *surface);  // first pixel; valid until unlock
void fbcon_surface_unlock(fbcon_surface *surface);
// Copies the whole surface to the console's back buffer; surface and console
// must have the same size.
void fbcon_surface_copy(fbcon_surface *surface, fbcon_console *console);
// Shows what was last copied; may wait for the display's vertical refresh.
void fbcon_console_update(fbcon_console *console);
void fbcon_surface_destroy(fbcon_surface *surface);

// Where an update draws the image of a console of w x h pixels in a window
// whose drawable area is out_w x out_h: the largest area of the same
// proportions that fits (rounded down), centred (odd leftovers go right and down).
struct fbcon_rect {
    int32_t x, y, w, h;
};
inline fbcon_rect fbcon_fit(int32_t out_w, int32_t out_h, int32_t w, int32_t h) {
    if (out_w <= 0 || out_h <= 0 || w <= 0 || h <= 0) return {0, 0, 0, 0};
    // Compare the two proportions without dividing: out_w / out_h against w / h.
    int64_t across = int64_t(out_w) * h, down = int64_t(out_h) * w;
    fbcon_rect r;
    if (across <= down) {  // narrower than the image: full width, bars above and below
        r.w = out_w;
        r.h = int32_t(int64_t(out_w) * h / w);
    } else {  // wider: full height, bars left and right
        r.h = out_h;
        r.w = int32_t(int64_t(out_h) * w / h);
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

// The operations above as a table, one per kind of console. Each kind defines
// fbcon_format, fbcon_console and fbcon_surface in its own way, so a program
// links one of them. error_report need not end the process everywhere: where
// it returns, the display has been released and the run cannot go on.
struct fbcon_driver {
    void (*set_error_handler)(fbcon_error_handler handler);
    void (*error_report)(const fbcon_error *error);
    fbcon_format *(*format_create)(int32_t bits, uint32_t r_mask, uint32_t g_mask,
                                   uint32_t b_mask, uint32_t a_mask);
    void (*format_destroy)(fbcon_format *format);
    fbcon_console *(*console_create)(void);
    void (*console_fullscreen)(fbcon_console *console, int32_t on);
    void (*console_open)(fbcon_console *console, const char *title, int32_t width,
                         int32_t height, const fbcon_format *format, int32_t pages);
    int32_t (*console_width)(const fbcon_console *console);
    int32_t (*console_height)(const fbcon_console *console);
    int32_t (*console_key)(fbcon_console *console);
    void (*console_close)(fbcon_console *console);
    void (*console_destroy)(fbcon_console *console);
    fbcon_surface *(*surface_create)(int32_t width, int32_t height, const fbcon_format *format);
    void *(*surface_lock)(fbcon_surface *surface);
    void (*surface_unlock)(fbcon_surface *surface);
    void (*surface_copy)(fbcon_surface *surface, fbcon_console *console);
    void (*console_update)(fbcon_console *console);
    void (*surface_destroy)(fbcon_surface *surface);
};

#ifdef __EMSCRIPTEN__
// The browser page's canvas (display/canvas.cpp).
extern const fbcon_driver fbcon_canvas;
#else
// The SDL2 window: the fbcon_* functions above.
extern const fbcon_driver fbcon_sdl;
#endif

// fbcon.cpp -- the framebuffer console on SDL2: one window, a renderer and a
// streaming texture of the console's size. The surface lives in plain memory;
// "copy" uploads it into the texture and "update" draws the texture and shows it.
#include "display/fbcon.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct fbcon_format {
    int32_t bits;
    uint32_t sdl_format;  // the SDL pixel format with the same masks
};

struct fbcon_console {
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    int32_t width, height;
    int32_t key;         // latched: a key was pressed or the window asked to close
    int32_t fullscreen;  // asked for before open: cover the desktop, no pointer
    bool video_init;     // this console holds a reference on SDL's video subsystem
};

struct fbcon_surface {
    void *pixels;
    int32_t width, height;
    int32_t bytes_per_pixel;
    int32_t locked;
};

static fbcon_error_handler fbcon_handler;

void fbcon_set_error_handler(fbcon_error_handler handler) { fbcon_handler = handler; }

void fbcon_error_report(const fbcon_error *error) {
    std::fprintf(stderr, "display error: %s\n", error ? error->message : "unknown failure");
    std::fflush(stderr);
    std::exit(1);
}

static void fbcon_raise(const char *fmt, ...) {
    fbcon_error error;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(error.message, sizeof error.message, fmt, ap);
    va_end(ap);
    // Keep the report on one line whatever SDL's own message holds.
    for (char *c = error.message; *c; c++)
        if (*c == '\n' || *c == '\r') *c = ' ';
    if (fbcon_handler)
        fbcon_handler(&error);
    else
        fbcon_error_report(&error);
}

fbcon_format *fbcon_format_create(int32_t bits, uint32_t r_mask, uint32_t g_mask,
                                  uint32_t b_mask, uint32_t a_mask) {
    uint32_t sdl_format = SDL_MasksToPixelFormatEnum(bits, r_mask, g_mask, b_mask, a_mask);
    if (bits != 32 || sdl_format == SDL_PIXELFORMAT_UNKNOWN) {
        fbcon_raise("unsupported pixel format: %d bits, masks %08x %08x %08x %08x", bits,
                    r_mask, g_mask, b_mask, a_mask);
        return nullptr;
    }
    fbcon_format *format = static_cast<fbcon_format *>(std::calloc(1, sizeof *format));
    if (!format) {
        fbcon_raise("out of memory creating a pixel format");
        return nullptr;
    }
    format->bits = bits;
    format->sdl_format = sdl_format;
    return format;
}

void fbcon_format_destroy(fbcon_format *format) { std::free(format); }

fbcon_console *fbcon_console_create(void) {
    fbcon_console *console = static_cast<fbcon_console *>(std::calloc(1, sizeof *console));
    if (!console) fbcon_raise("out of memory creating a console");
    return console;
}

// Undoes a half-done open before the error goes out: the handler may destroy the
// console, so nothing touches it afterwards.
static void fbcon_open_failed(fbcon_console *console, const char *reason) {
    char sdl[160];
    std::snprintf(sdl, sizeof sdl, "%s", SDL_GetError());
    fbcon_console_close(console);
    fbcon_raise("%s: %s", reason, sdl);
}

// SDL's video drivers that keep every frame in memory.
static bool fbcon_driver_shows_nothing(const char *driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void fbcon_console_open(fbcon_console *console, const char *title, int32_t width,
                        int32_t height, const fbcon_format *format, int32_t pages) {
    if (!console || !format) {
        fbcon_raise("cannot open a console without a console and a pixel format");
        return;
    }
    if (console->window) {
        fbcon_raise("the console is already open");
        return;
    }
    if (width <= 0 || height <= 0) {
        fbcon_raise("cannot open a console of %dx%d pixels", width, height);
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fbcon_raise("no display available: %s", SDL_GetError());
        return;
    }
    console->video_init = true;
    // Without a screen SDL falls back to a driver that draws into memory, and
    // the whole run would play with nothing to see. That is fine when asked
    // for by name; found by itself it means there is no display.
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!(chosen && *chosen) && fbcon_driver_shows_nothing(driver)) {
        fbcon_console_close(console);
        fbcon_raise("no display available: SDL found no screen, only its \"%s\" driver; "
                    "to run headless, set SDL_VIDEODRIVER=dummy",
                    driver);
        return;
    }
    // Full screen at the desktop's own resolution: no mode change, so leaving it
    // gives the viewer back the desktop exactly as it was.
    uint32_t window_flags = SDL_WINDOW_SHOWN | (console->fullscreen
                                                    ? uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP)
                                                    : uint32_t(SDL_WINDOW_RESIZABLE));
    console->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       width, height, window_flags);
    if (!console->window) {
        fbcon_open_failed(console, "cannot create the window");
        return;
    }
    // A framebuffer console shows each page on a refresh of the display; ask for
    // that first and settle for any renderer that works.
    uint32_t flags = pages == 1 ? 0u : uint32_t(SDL_RENDERER_PRESENTVSYNC);
    console->renderer = SDL_CreateRenderer(console->window, -1, flags);
    if (!console->renderer) console->renderer = SDL_CreateRenderer(console->window, -1, 0);
    if (!console->renderer) {
        fbcon_open_failed(console, "cannot create a renderer for the window");
        return;
    }
    console->texture = SDL_CreateTexture(console->renderer, format->sdl_format,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!console->texture) {
        fbcon_open_failed(console, "cannot create the window's texture");
        return;
    }
    console->width = width;
    console->height = height;
    console->key = 0;
    if (console->fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetRenderDrawColor(console->renderer, 0, 0, 0, 255);
    SDL_RenderClear(console->renderer);
    SDL_RenderPresent(console->renderer);
}

int32_t fbcon_console_width(const fbcon_console *console) { return console ? console->width : 0; }
int32_t fbcon_console_height(const fbcon_console *console) { return console ? console->height : 0; }

const char *fbcon_console_title(const fbcon_console *console) {
    return console && console->window ? SDL_GetWindowTitle(console->window) : "";
}

int32_t fbcon_console_key(fbcon_console *console) {
    if (!console || !console->window) return 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_QUIT:  // the close button, or SIGINT
            console->key = 1;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) console->key = 1;
            break;
        default:
            break;
        }
    }
    return console->key;
}

void fbcon_console_fullscreen(fbcon_console *console, int32_t on) {
    if (console) console->fullscreen = on ? 1 : 0;
}

void fbcon_console_close(fbcon_console *console) {
    if (!console) return;
    if (console->window && console->fullscreen) SDL_ShowCursor(SDL_ENABLE);
    if (console->texture) SDL_DestroyTexture(console->texture);
    if (console->renderer) SDL_DestroyRenderer(console->renderer);
    if (console->window) SDL_DestroyWindow(console->window);
    if (console->video_init) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    console->texture = nullptr;
    console->renderer = nullptr;
    console->window = nullptr;
    console->video_init = false;
    console->width = console->height = 0;
}

void fbcon_console_destroy(fbcon_console *console) {
    fbcon_console_close(console);
    std::free(console);
}

fbcon_surface *fbcon_surface_create(int32_t width, int32_t height, const fbcon_format *format) {
    if (!format || width <= 0 || height <= 0) {
        fbcon_raise("cannot create a %dx%d surface", width, height);
        return nullptr;
    }
    fbcon_surface *surface = static_cast<fbcon_surface *>(std::calloc(1, sizeof *surface));
    int32_t bpp = format->bits / 8;
    void *pixels = surface ? std::calloc(size_t(width) * size_t(height), size_t(bpp)) : nullptr;
    if (!pixels) {
        std::free(surface);
        fbcon_raise("out of memory creating a %dx%d surface", width, height);
        return nullptr;
    }
    surface->pixels = pixels;
    surface->width = width;
    surface->height = height;
    surface->bytes_per_pixel = bpp;
    return surface;
}

void *fbcon_surface_lock(fbcon_surface *surface) {
    if (!surface) return nullptr;
    if (surface->locked) {
        fbcon_raise("the surface is already locked");
        return nullptr;
    }
    surface->locked = 1;
    return surface->pixels;
}

void fbcon_surface_unlock(fbcon_surface *surface) {
    if (surface) surface->locked = 0;
}

void fbcon_surface_copy(fbcon_surface *surface, fbcon_console *console) {
    if (!surface || !console || !console->texture) return;
    if (surface->width != console->width || surface->height != console->height) {
        fbcon_raise("cannot copy a %dx%d surface to a %dx%d console", surface->width,
                    surface->height, console->width, console->height);
        return;
    }
    if (SDL_UpdateTexture(console->texture, nullptr, surface->pixels,
                          surface->width * surface->bytes_per_pixel) != 0)
        fbcon_raise("cannot copy the surface to the window: %s", SDL_GetError());
}

void fbcon_console_update(fbcon_console *console) {
    if (!console || !console->renderer) return;
    // The drawable size, read every time: the viewer may have resized the
    // window since the last update, and it may differ from the window's size
    // on a high-density screen.
    int out_w = 0, out_h = 0;
    if (SDL_GetRendererOutputSize(console->renderer, &out_w, &out_h) != 0) {
        fbcon_raise("cannot read the window's size: %s", SDL_GetError());
        return;
    }
    fbcon_rect fit = fbcon_fit(out_w, out_h, console->width, console->height);
    SDL_Rect place = {fit.x, fit.y, fit.w, fit.h};
    // Pixel for pixel at the console's own size; smooth when scaled.
    bool exact = fit.w == console->width && fit.h == console->height;
    SDL_SetTextureScaleMode(console->texture, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderClear(console->renderer);
    if (SDL_RenderCopy(console->renderer, console->texture, nullptr, &place) != 0) {
        fbcon_raise("cannot draw to the window: %s", SDL_GetError());
        return;
    }
    SDL_RenderPresent(console->renderer);
}

void fbcon_surface_destroy(fbcon_surface *surface) {
    if (!surface) return;
    std::free(surface->pixels);
    std::free(surface);
}

const fbcon_driver fbcon_sdl = {
    fbcon_set_error_handler, fbcon_error_report,   fbcon_format_create,  fbcon_format_destroy,
    fbcon_console_create,    fbcon_console_fullscreen, fbcon_console_open, fbcon_console_width,
    fbcon_console_height,    fbcon_console_key,    fbcon_console_close,  fbcon_console_destroy,
    fbcon_surface_create,    fbcon_surface_lock,   fbcon_surface_unlock, fbcon_surface_copy,
    fbcon_console_update,    fbcon_surface_destroy,
};

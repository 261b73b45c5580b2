// canvas.cpp -- the framebuffer console on a browser page: the page's canvas
// #screen (640x480) inside the full-window element #stage, drawn with the
// canvas's 2D context. The surface lives in plain memory; "copy" converts it
// to the canvas's RGBA bytes and "update" puts them on the canvas and places
// the canvas in the largest centred area of the page's proportions.
//
// Keys, clicks and touches come through emscripten's HTML5 events and are
// latched until polled. F (or the page's #fullscreen button) toggles full screen on
// #stage and Escape leaves it, as browsers do; neither counts as a key, nor
// does F11, the browser's own full-screen key, nor a key held down repeating.
#include "display/fbcon.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

struct fbcon_format {
    int32_t bits;
};

struct fbcon_console {
    int32_t width, height;
    int32_t open;
    int32_t key;         // latched: a key was pressed or the picture clicked
    int32_t fullscreen;  // asked for before open: go full screen at once (where the page may)
    uint32_t *rgba;      // the canvas's bytes, red first, alpha 255
    fbcon_rect placed;   // where the canvas was put last, in device pixels
    double placed_ratio;
};

struct fbcon_surface {
    uint32_t *pixels;
    int32_t width, height;
    int32_t locked;
};

static fbcon_error_handler canvas_handler;

static void canvas_set_error_handler(fbcon_error_handler handler) { canvas_handler = handler; }

// The page shows one line in place of the picture, and the program ends there.
EM_JS(void, canvas_show_error, (const char *text), {
    var m = document.getElementById('message');
    if (m) {
        m.textContent = UTF8ToString(text);
        m.hidden = false;
    }
    var c = document.getElementById('screen');
    if (c) c.style.display = 'none';
});

static void canvas_error_report(const fbcon_error *error) {
    char line[300];
    std::snprintf(line, sizeof line, "display error: %s", error ? error->message : "unknown failure");
    std::fprintf(stderr, "%s\n", line);
    canvas_show_error(line);
    emscripten_force_exit(1);
}

static void canvas_raise(const char *fmt, ...) {
    fbcon_error error;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(error.message, sizeof error.message, fmt, ap);
    va_end(ap);
    if (canvas_handler)
        canvas_handler(&error);
    else
        canvas_error_report(&error);
}

static fbcon_format *canvas_format_create(int32_t bits, uint32_t r_mask, uint32_t g_mask,
                                          uint32_t b_mask, uint32_t a_mask) {
    // The canvas takes one layout; the copy converts from pixel32's.
    if (bits != 32 || r_mask != 0x00FF0000u || g_mask != 0x0000FF00u || b_mask != 0x000000FFu ||
        a_mask != 0) {
        canvas_raise("unsupported pixel format: %d bits, masks %08x %08x %08x %08x", bits, r_mask,
                     g_mask, b_mask, a_mask);
        return nullptr;
    }
    fbcon_format *format = static_cast<fbcon_format *>(std::calloc(1, sizeof *format));
    if (!format) {
        canvas_raise("out of memory creating a pixel format");
        return nullptr;
    }
    format->bits = bits;
    return format;
}

static void canvas_format_destroy(fbcon_format *format) { std::free(format); }

static fbcon_console *canvas_console_create(void) {
    fbcon_console *console = static_cast<fbcon_console *>(std::calloc(1, sizeof *console));
    if (!console) canvas_raise("out of memory creating a console");
    return console;
}

static void canvas_console_fullscreen(fbcon_console *console, int32_t on) {
    if (console) console->fullscreen = on ? 1 : 0;
}

// Shows the canvas at its size and gives the page the title. 0 when the page
// has no canvas #screen inside #stage or no 2D context for it.
EM_JS(int32_t, canvas_show, (int32_t width, int32_t height, const char *title), {
    var c = document.getElementById('screen');
    if (!c || !c.parentNode || c.parentNode.id != 'stage') return 0;
    c.width = width;
    c.height = height;
    var ctx = c.getContext('2d', {alpha : false});
    if (!ctx) return 0;
    Module.velmoraScreen = ctx;
    document.title = UTF8ToString(title);
    c.style.display = 'block';
    // An iPhone has no full screen for pages: no button there.
    var b = document.getElementById('fullscreen');
    if (b) b.hidden = !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
    return 1;
});

EM_JS(void, canvas_hide, (void), {
    var c = document.getElementById('screen');
    if (c) c.style.display = 'none';
    var b = document.getElementById('fullscreen');
    if (b) b.hidden = true;
    Module.velmoraScreen = null;
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen();
});

// Runs inside the key or click handler, where browsers allow full screen.
EM_JS(void, canvas_toggle_fullscreen, (void), {
    if (document.fullscreenElement) {
        if (document.exitFullscreen) document.exitFullscreen();
        return;
    }
    var s = document.getElementById('stage');
    var go = s && (s.requestFullscreen || s.webkitRequestFullscreen);
    if (go) {
        var p = go.call(s);
        if (p && p.catch) p.catch(function() {});
    }
});

static EM_BOOL canvas_on_key(int, const EmscriptenKeyboardEvent *e, void *user) {
    fbcon_console *console = static_cast<fbcon_console *>(user);
    if (std::strcmp(e->code, "KeyF") == 0) {
        if (!e->repeat) canvas_toggle_fullscreen();
        return EM_TRUE;
    }
    if (e->repeat || std::strcmp(e->key, "Escape") == 0 || std::strcmp(e->key, "F11") == 0)
        return EM_FALSE;
    console->key = 1;
    return EM_FALSE;
}

static EM_BOOL canvas_on_click(int, const EmscriptenMouseEvent *, void *user) {
    static_cast<fbcon_console *>(user)->key = 1;
    return EM_TRUE;
}

// A finger on the picture ends the show at once; the page then takes no
// click or zoom from the same touch.
static EM_BOOL canvas_on_touch(int, const EmscriptenTouchEvent *, void *user) {
    static_cast<fbcon_console *>(user)->key = 1;
    return EM_TRUE;
}

static EM_BOOL canvas_on_fullscreen_button(int, const EmscriptenMouseEvent *, void *) {
    canvas_toggle_fullscreen();
    return EM_TRUE;
}

static void canvas_listen(fbcon_console *console, int32_t on) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, console, EM_TRUE,
                                    on ? canvas_on_key : nullptr);
    emscripten_set_click_callback("#screen", console, EM_TRUE, on ? canvas_on_click : nullptr);
    emscripten_set_touchstart_callback("#screen", console, EM_TRUE, on ? canvas_on_touch : nullptr);
    emscripten_set_click_callback("#fullscreen", console, EM_TRUE,
                                  on ? canvas_on_fullscreen_button : nullptr);
}

static void canvas_console_close(fbcon_console *console);

static void canvas_console_open(fbcon_console *console, const char *title, int32_t width,
                                int32_t height, const fbcon_format *format, int32_t) {
    if (!console || !format) {
        canvas_raise("cannot open a console without a console and a pixel format");
        return;
    }
    if (console->open) {
        canvas_raise("the console is already open");
        return;
    }
    if (width <= 0 || height <= 0) {
        canvas_raise("cannot open a console of %dx%d pixels", width, height);
        return;
    }
    console->rgba = static_cast<uint32_t *>(std::malloc(size_t(width) * size_t(height) * 4));
    if (!console->rgba) {
        canvas_raise("out of memory opening a %dx%d console", width, height);
        return;
    }
    // Black until the first update, like a fresh window.
    for (int32_t i = 0; i < width * height; i++) console->rgba[i] = 0xFF000000u;
    if (!canvas_show(width, height, title)) {
        canvas_console_close(console);
        canvas_raise("no display available: the page has no canvas #screen to draw on");
        return;
    }
    console->open = 1;
    console->width = width;
    console->height = height;
    console->key = 0;
    console->placed = fbcon_rect{-1, -1, -1, -1};
    canvas_listen(console, 1);
    if (console->fullscreen) canvas_toggle_fullscreen();
}

static int32_t canvas_console_width(const fbcon_console *console) {
    return console ? console->width : 0;
}
static int32_t canvas_console_height(const fbcon_console *console) {
    return console ? console->height : 0;
}

static int32_t canvas_console_key(fbcon_console *console) {
    return console && console->open ? console->key : 0;
}

static void canvas_console_close(fbcon_console *console) {
    if (!console) return;
    if (console->open) {
        canvas_listen(console, 0);
        canvas_hide();
    }
    std::free(console->rgba);
    console->rgba = nullptr;
    console->open = 0;
    console->width = console->height = 0;
}

static void canvas_console_destroy(fbcon_console *console) {
    canvas_console_close(console);
    std::free(console);
}

static fbcon_surface *canvas_surface_create(int32_t width, int32_t height,
                                            const fbcon_format *format) {
    if (!format || width <= 0 || height <= 0) {
        canvas_raise("cannot create a %dx%d surface", width, height);
        return nullptr;
    }
    fbcon_surface *surface = static_cast<fbcon_surface *>(std::calloc(1, sizeof *surface));
    uint32_t *pixels =
        surface ? static_cast<uint32_t *>(std::calloc(size_t(width) * size_t(height), 4)) : nullptr;
    if (!pixels) {
        std::free(surface);
        canvas_raise("out of memory creating a %dx%d surface", width, height);
        return nullptr;
    }
    surface->pixels = pixels;
    surface->width = width;
    surface->height = height;
    return surface;
}

static void *canvas_surface_lock(fbcon_surface *surface) {
    if (!surface) return nullptr;
    if (surface->locked) {
        canvas_raise("the surface is already locked");
        return nullptr;
    }
    surface->locked = 1;
    return surface->pixels;
}

static void canvas_surface_unlock(fbcon_surface *surface) {
    if (surface) surface->locked = 0;
}

// 0x00RRGGBB words (bytes blue, green, red, 0) to the canvas's bytes red,
// green, blue, 255.
static inline uint32_t canvas_rgba(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
}

static void canvas_surface_copy(fbcon_surface *surface, fbcon_console *console) {
    if (!surface || !console || !console->rgba) return;
    if (surface->width != console->width || surface->height != console->height) {
        canvas_raise("cannot copy a %dx%d surface to a %dx%d console", surface->width,
                     surface->height, console->width, console->height);
        return;
    }
    const int32_t n = surface->width * surface->height;
    const uint32_t *src = surface->pixels;
    uint32_t *dst = console->rgba;
    int32_t i = 0;
#ifdef __SSE2__
    const __m128i low = _mm_set1_epi32(0xFF), green = _mm_set1_epi32(0xFF00);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        __m128i r = _mm_and_si128(_mm_srli_epi32(p, 16), low);
        __m128i b = _mm_slli_epi32(_mm_and_si128(p, low), 16);
        __m128i o = _mm_or_si128(_mm_or_si128(r, b), _mm_or_si128(_mm_and_si128(p, green), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), o);
    }
#endif
    for (; i < n; i++) dst[i] = canvas_rgba(src[i]);
}

// The canvas goes where fit says, in CSS pixels; pixel for pixel at its own
// size on the device, smooth when scaled.
EM_JS(void, canvas_place, (double x, double y, double w, double h, int32_t exact), {
    var c = document.getElementById('screen');
    if (!c) return;
    c.style.left = x + 'px';
    c.style.top = y + 'px';
    c.style.width = w + 'px';
    c.style.height = h + 'px';
    c.style.imageRendering = exact ? 'pixelated' : 'auto';
});

EM_JS(void, canvas_put, (const uint32_t *rgba, int32_t width, int32_t height), {
    var ctx = Module.velmoraScreen;
    if (!ctx) return;
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    ctx.putImageData(new ImageData(bytes, width, height), 0, 0);
});

static void canvas_console_update(fbcon_console *console) {
    if (!console || !console->open) return;
    // The page's size, read every time: the viewer may have resized the
    // window or gone full screen since the last update.
    double css_w = 0, css_h = 0;
    emscripten_get_element_css_size("#stage", &css_w, &css_h);
    const double ratio = emscripten_get_device_pixel_ratio();
    fbcon_rect fit = fbcon_fit(int32_t(css_w * ratio), int32_t(css_h * ratio), console->width,
                               console->height);
    const fbcon_rect &was = console->placed;
    if (fit.x != was.x || fit.y != was.y || fit.w != was.w || fit.h != was.h ||
        ratio != console->placed_ratio) {
        const bool exact = fit.w == console->width && fit.h == console->height;
        canvas_place(fit.x / ratio, fit.y / ratio, fit.w / ratio, fit.h / ratio, exact);
        console->placed = fit;
        console->placed_ratio = ratio;
    }
    canvas_put(console->rgba, console->width, console->height);
}

static void canvas_surface_destroy(fbcon_surface *surface) {
    if (!surface) return;
    std::free(surface->pixels);
    std::free(surface);
}

const fbcon_driver fbcon_canvas = {
    canvas_set_error_handler, canvas_error_report,       canvas_format_create,
    canvas_format_destroy,    canvas_console_create,     canvas_console_fullscreen,
    canvas_console_open,      canvas_console_width,      canvas_console_height,
    canvas_console_key,       canvas_console_close,      canvas_console_destroy,
    canvas_surface_create,    canvas_surface_lock,       canvas_surface_unlock,
    canvas_surface_copy,      canvas_console_update,     canvas_surface_destroy,
};

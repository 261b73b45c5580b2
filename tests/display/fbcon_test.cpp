// The window layer and the display module on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/disp.h"

namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        disp_use_driver(&fbcon_sdl);
    }
};

TEST_F(DisplayTest, OpensA640x480WindowTitledVelmora7) {
    disp_open();
    const fbcon_console *console = disp_console();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(fbcon_console_width(console), 640);
    EXPECT_EQ(fbcon_console_height(console), 480);
    EXPECT_STREQ(fbcon_console_title(console), "Velmora 7");
    SDL_Window *window = SDL_GetWindowFromID(1);
    for (uint32_t id = 1; !window && id < 16; id++) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Velmora 7");
    disp_close();
    disp_release();
    EXPECT_EQ(disp_console(), nullptr);
}

// Any key, and a request to close the window, count as a key press, and the
// answer stays nonzero. The poll never waits.
TEST_F(DisplayTest, KeyPollLatchesKeysAndCloseRequests) {
    struct Case {
        const char *what;
        SDL_Event event;
    };
    std::vector<Case> cases(3);
    cases[0].what = "key";
    cases[0].event.type = SDL_KEYDOWN;
    cases[0].event.key.keysym.sym = SDLK_SPACE;
    cases[1].what = "quit";
    cases[1].event.type = SDL_QUIT;
    cases[2].what = "close";
    cases[2].event.type = SDL_WINDOWEVENT;
    cases[2].event.window.event = SDL_WINDOWEVENT_CLOSE;
    for (Case &k : cases) {
        disp_open();
        static pixel32 frame[FRAME_PIXELS];
        disp_present(frame);
        EXPECT_EQ(disp_key_pressed(), 0) << k.what;
        ASSERT_EQ(SDL_PushEvent(&k.event), 1) << k.what;
        EXPECT_NE(disp_key_pressed(), 0) << k.what;
        disp_present(frame);
        EXPECT_NE(disp_key_pressed(), 0) << k.what << " (latched)";
        disp_close();
        disp_release();
    }
}

// Only keys and close requests end the run: resizing, focus, exposure, the
// mouse, and the release of a key pressed before the window opened (the Enter
// that started the program) are not key presses.
TEST_F(DisplayTest, KeyPollIgnoresWindowAndMouseEvents) {
    const uint8_t window_events[] = {
        SDL_WINDOWEVENT_RESIZED,      SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_MAXIMIZED,
        SDL_WINDOWEVENT_RESTORED,     SDL_WINDOWEVENT_MINIMIZED,    SDL_WINDOWEVENT_FOCUS_GAINED,
        SDL_WINDOWEVENT_FOCUS_LOST,   SDL_WINDOWEVENT_EXPOSED,      SDL_WINDOWEVENT_SHOWN,
        SDL_WINDOWEVENT_HIDDEN,       SDL_WINDOWEVENT_MOVED,        SDL_WINDOWEVENT_ENTER,
        SDL_WINDOWEVENT_LEAVE,        SDL_WINDOWEVENT_TAKE_FOCUS,
    };
    disp_open();
    static pixel32 frame[FRAME_PIXELS];
    disp_present(frame);
    for (uint8_t w : window_events) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = w;
        e.window.data1 = 1000;
        e.window.data2 = 600;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        EXPECT_EQ(disp_key_pressed(), 0) << "window event " << int(w);
    }
    const uint32_t other_events[] = {SDL_KEYUP, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL};
    for (uint32_t type : other_events) {
        SDL_Event e{};
        e.type = type;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        EXPECT_EQ(disp_key_pressed(), 0) << "event " << type;
    }
    // A real key after all that still counts.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    EXPECT_NE(disp_key_pressed(), 0);
    disp_close();
    disp_release();
}

// The largest area of the console's proportions in the window, centred.
TEST(FbconFit, LargestCentredAreaOfTheSameProportions) {
    struct Case {
        int32_t out_w, out_h, w, h;
        fbcon_rect want;
    };
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},      // the console's own size
        {1280, 1024, 640, 480, {0, 32, 1280, 960}},  // 5:4 screen: bars above and below
        {1000, 600, 640, 480, {100, 0, 800, 600}},   // wide window: bars left and right
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}},
        {1024, 768, 640, 480, {0, 0, 1024, 768}},    // 4:3: no bars
        {320, 240, 640, 480, {0, 0, 320, 240}},      // smaller than the console
        {641, 480, 640, 480, {0, 0, 640, 480}},      // one spare column goes right
        {640, 481, 640, 480, {0, 0, 640, 480}},      // one spare row goes down
        {643, 481, 640, 480, {1, 0, 641, 481}},      // 481 * 4 / 3 = 641.33, rounded down
        {640, 1, 640, 480, {319, 0, 1, 1}},
        {1, 1, 640, 480, {0, 0, 1, 0}},              // too small to show a row
        {100, 100, 640, 480, {0, 12, 100, 75}},
        {0, 480, 640, 480, {0, 0, 0, 0}},            // a window with no area
        {640, 0, 640, 480, {0, 0, 0, 0}},
        {1000, 600, 0, 480, {0, 0, 0, 0}},           // a console with no area
    };
    for (const Case &c : cases) {
        fbcon_rect r = fbcon_fit(c.out_w, c.out_h, c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.want.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.want.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.want.h) << c.out_w << "x" << c.out_h;
    }
}

// The surface starts black, and presents never touch the two right-most
// columns and the two bottom rows.
TEST_F(DisplayTest, SurfaceStartsBlackAndEdgeStripsStayUntouched) {
    fbcon_format *format = fbcon_format_create(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    fbcon_surface *surface = fbcon_surface_create(640, 480, format);
    auto *pixels = static_cast<pixel32 *>(fbcon_surface_lock(surface));
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < 640 * 480; i++) ASSERT_EQ(pixels[i], 0u) << i;
    static pixel32 white[FRAME_PIXELS];
    std::fill(std::begin(white), std::end(white), 0x00FFFFFF);
    disp_double(white, pixels);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            bool strip = y >= 478 || x >= 638;
            ASSERT_EQ(pixels[y * 640 + x] == 0, strip) << y << "," << x;
        }
    fbcon_surface_unlock(surface);
    fbcon_surface_destroy(surface);
    fbcon_format_destroy(format);
}

// What the window shows, read back from its renderer after a present: pure red,
// green, blue and white stripes over a gradient, each colour where it was drawn,
// and the doubling's averaged columns and rows between them. A channel mix-up
// anywhere between the frame and the window (pixel format, texture) shows here.
TEST_F(DisplayTest, PresentedColoursArriveInTheWindow) {
    static pixel32 frame[FRAME_PIXELS];
    // Rows 0-119: stripes 80 columns wide. Rows 120-239: red rising and blue
    // falling to the right, green rising downwards.
    const pixel32 stripes[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    auto gradient = [](int r, int c) {
        uint32_t red = uint32_t(c * 255 / 319), green = uint32_t((r - 120) * 2);
        return pixel32(red << 16 | green << 8 | (255 - red));
    };
    for (int r = 0; r < FRAME_H; r++)
        for (int c = 0; c < FRAME_W; c++)
            frame[r * FRAME_W + c] = r < 120 ? stripes[c / 80] : gradient(r, c);

    disp_open();
    disp_present(frame);
    SDL_Window *window = nullptr;
    for (uint32_t id = 1; !window && id < 16; id++) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    SDL_Renderer *renderer = SDL_GetRenderer(window);
    ASSERT_NE(renderer, nullptr);
    std::vector<uint32_t> shown(640 * 480);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 640 * 4), 0)
        << SDL_GetError();
    disp_close();
    disp_release();
    auto at = [&](int y, int x) { return shown[y * 640 + x] & 0x00FFFFFF; };

    // Worked out by hand: copies are exact, an average halves each channel of
    // both pixels (dropping the lowest bit) before adding them.
    struct Spot {
        int y, x;
        pixel32 want;
        const char *what;
    };
    const Spot spots[] = {
        {0, 0, 0xFF0000, "red"},
        {0, 1, 0xFE0000, "red beside red"},
        {1, 0, 0xFE0000, "red below red"},
        {1, 1, 0xFE0000, "red diagonal"},
        {100, 158, 0xFF0000, "last red column"},
        {100, 159, 0x7F7F00, "red beside green"},
        {101, 159, 0x7F7F00, "red diagonal to green"},
        {100, 160, 0x00FF00, "green"},
        {101, 161, 0x00FE00, "green diagonal"},
        {50, 319, 0x007F7F, "green beside blue"},
        {50, 320, 0x0000FF, "blue"},
        {51, 320, 0x0000FE, "blue below blue"},
        {50, 479, 0x7F7FFE, "blue beside white"},
        {50, 480, 0xFFFFFF, "white"},
        {50, 481, 0xFEFEFE, "white beside white"},
        {236, 0, 0xFF0000, "last red row"},
        {237, 0, 0xFE0000, "red below red"},
        {238, 0, 0xFF0000, "last stripe row"},
        {239, 0, 0x7F007F, "red above the gradient's blue end"},
        {239, 480, 0xDE7F9F, "white above the gradient"},  // below: red 191, green 0, blue 64
        {240, 0, 0x0000FF, "gradient start"},
        {240, 636, 0xFE0001, "gradient near its end"},     // c 318: red 254, blue 1
        {476, 0, 0x00ECFF, "gradient bottom"},             // r 238: green 236
        {0, 638, 0x000000, "right strip never written"},
        {0, 639, 0x000000, "right strip never written"},
        {478, 100, 0x000000, "bottom strip never written"},
        {479, 639, 0x000000, "bottom strip never written"},
    };
    for (const Spot &s : spots) EXPECT_EQ(at(s.y, s.x), s.want) << s.what << " at " << s.y << "," << s.x;

    // Every pixel of the window, from a channel-by-channel reference.
    auto src = [&](int r, int c) { return frame[r * FRAME_W + c]; };
    auto avg = [](pixel32 a, pixel32 b) {
        pixel32 out = 0;
        for (int ch = 0; ch < 24; ch += 8) out |= (((a >> ch & 255) >> 1) + ((b >> ch & 255) >> 1)) << ch;
        return out;
    };
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            pixel32 want = 0;
            if (y < 478 && x < 638) {
                int r = y / 2, c = x / 2;
                pixel32 a = src(r, c);
                want = y % 2 == 0 ? (x % 2 == 0 ? a : avg(a, src(r, c + 1)))
                                  : avg(a, src(r + 1, c + x % 2));
            }
            ASSERT_EQ(at(y, x), want) << y << "," << x;
        }
}

SDL_Window *open_window() {
    SDL_Window *window = nullptr;
    for (uint32_t id = 1; !window && id < 16; id++) window = SDL_GetWindowFromID(id);
    return window;
}

// Everything the window's renderer shows, and its size.
struct Shown {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int y, int x) const { return pixels[size_t(y) * size_t(w) + size_t(x)] & 0x00FFFFFF; }
};
Shown read_window(SDL_Window *window) {
    Shown s;
    SDL_Renderer *renderer = SDL_GetRenderer(window);
    EXPECT_NE(renderer, nullptr);
    if (!renderer) return s;
    EXPECT_EQ(SDL_GetRendererOutputSize(renderer, &s.w, &s.h), 0);
    s.pixels.resize(size_t(s.w) * size_t(s.h));
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s.pixels.data(), s.w * 4), 0)
        << SDL_GetError();
    return s;
}

uint32_t channel(uint32_t p, int shift) { return p >> shift & 255; }

// Four stripes of 80 columns: red, green, blue, white.
void fill_stripes(pixel32 *frame) {
    const pixel32 stripes[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    for (int r = 0; r < FRAME_H; r++)
        for (int c = 0; c < FRAME_W; c++) frame[r * FRAME_W + c] = stripes[c / 80];
}

// A window resized by the viewer to 1000x600 shows the picture in the centred
// 800x600 area, black left and right of it, scaled smoothly.
TEST_F(DisplayTest, AResizedWindowShowsThePictureCentredAt4To3) {
    static pixel32 frame[FRAME_PIXELS];
    fill_stripes(frame);
    disp_open();
    SDL_Window *window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    SDL_SetWindowSize(window, 1000, 600);
    EXPECT_EQ(disp_key_pressed(), 0);  // the resize is no key
    disp_present(frame);
    Shown s = read_window(window);
    // The console itself keeps its size: the surface is still 640x480.
    EXPECT_EQ(fbcon_console_width(disp_console()), 640);
    EXPECT_EQ(fbcon_console_height(disp_console()), 480);
    disp_close();
    disp_release();
    ASSERT_EQ(s.w, 1000);
    ASSERT_EQ(s.h, 600);

    for (int y = 0; y < 600; y++)
        for (int x : {0, 50, 99, 900, 950, 999}) ASSERT_EQ(s.at(y, x), 0u) << "bar at " << y << "," << x;
    // Stripe centres: the doubled stripes are 160 columns wide, 200 once scaled
    // by 1.25, from x = 100. Doubling leaves every other channel value one lower.
    struct Spot {
        int x;
        int r, g, b;  // 1: at full strength (254 or 255), 0: off
    };
    const Spot spots[] = {{100, 1, 0, 0}, {200, 1, 0, 0}, {400, 0, 1, 0}, {600, 0, 0, 1}, {800, 1, 1, 1}};
    for (int y : {0, 300, 590})
        for (const Spot &p : spots) {
            uint32_t v = s.at(y, p.x);
            EXPECT_EQ(channel(v, 16) >= 0xFD, p.r == 1) << std::hex << v << " at " << std::dec << y << "," << p.x;
            EXPECT_EQ(channel(v, 8) >= 0xFD, p.g == 1) << std::hex << v << " at " << std::dec << y << "," << p.x;
            EXPECT_EQ(channel(v, 0) >= 0xFD, p.b == 1) << std::hex << v << " at " << std::dec << y << "," << p.x;
            if (!p.r) {
                EXPECT_LE(channel(v, 16), 1u) << y << "," << p.x;
            }
        }
    // Smooth: from red to green the red channel falls and the green one rises
    // step by step, through values that the doubling alone (0, 127, 254, 255)
    // never gives.
    bool in_between = false;
    for (int x = 280; x < 320; x++) {
        uint32_t a = s.at(300, x), b = s.at(300, x + 1);
        EXPECT_GE(channel(a, 16), channel(b, 16)) << x;
        EXPECT_LE(channel(a, 8), channel(b, 8)) << x;
        uint32_t red = channel(a, 16);
        in_between = in_between || (red != 0 && red != 127 && red != 254 && red != 255);
    }
    EXPECT_TRUE(in_between) << "the scaled picture is not filtered";
}

// Full screen covers the desktop at its own resolution (the dummy driver's is
// 1024x768, itself 4:3), hides the pointer while open, and gives it back.
TEST_F(DisplayTest, FullScreenCoversTheDesktopWithoutAPointer) {
    static pixel32 frame[FRAME_PIXELS];
    fill_stripes(frame);
    SDL_ShowCursor(SDL_ENABLE);
    disp_set_fullscreen(1);
    disp_open();
    disp_set_fullscreen(0);
    SDL_Window *window = open_window();
    ASSERT_NE(window, nullptr);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(fbcon_console_width(disp_console()), 640);
    EXPECT_EQ(fbcon_console_height(disp_console()), 480);
    disp_present(frame);
    Shown s = read_window(window);
    disp_close();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    disp_release();
    ASSERT_EQ(s.w, desktop.w);
    ASSERT_EQ(s.h, desktop.h);
    ASSERT_EQ(desktop.w * 3, desktop.h * 4) << "this check expects a 4:3 desktop";
    // The stripes reach both edges: red at the left, white at the right (less
    // the doubling's black strip, a 2/640 of the width).
    for (int y : {0, desktop.h / 2, desktop.h - 1 - desktop.h / 100}) {
        EXPECT_GE(channel(s.at(y, 0), 16), 0xFDu) << y;
        EXPECT_EQ(channel(s.at(y, 0), 8), 0u) << y;
        int x = desktop.w - 1 - desktop.w / 100;
        EXPECT_GE(channel(s.at(y, x), 8), 0xFDu) << y;
        EXPECT_GE(channel(s.at(y, x), 0), 0xFDu) << y;
    }
    // The blue stripe's centre: 5/8 of the way across.
    uint32_t blue = s.at(desktop.h / 2, desktop.w * 5 / 8);
    EXPECT_GE(channel(blue, 0), 0xFDu);
    EXPECT_EQ(blue & 0xFFFF00, 0u);
}

std::vector<std::string> raised;
void record_error(const fbcon_error *error) { raised.push_back(error->message); }

// Failures reach the installed handler; when it returns, the operation hands
// back a null handle and later operations accept it quietly.
TEST_F(DisplayTest, FailuresGoToTheInstalledHandler) {
    raised.clear();
    fbcon_set_error_handler(record_error);
    fbcon_format *bad = fbcon_format_create(24, 0xFF0000, 0xFF00, 0xFF, 0);
    EXPECT_EQ(bad, nullptr);
    fbcon_format *format = fbcon_format_create(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    fbcon_surface *tiny = fbcon_surface_create(0, 480, format);
    EXPECT_EQ(tiny, nullptr);
    fbcon_surface *surface = fbcon_surface_create(320, 240, format);
    fbcon_console *console = fbcon_console_create();
    fbcon_console_open(console, "Velmora 7", 640, 480, format, 0);
    fbcon_surface_copy(surface, console);  // sizes differ
    fbcon_surface_copy(nullptr, console);
    EXPECT_EQ(fbcon_surface_lock(nullptr), nullptr);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_NE(raised[0].find("pixel format"), std::string::npos) << raised[0];
    EXPECT_NE(raised[1].find("0x480"), std::string::npos) << raised[1];
    EXPECT_NE(raised[2].find("320x240"), std::string::npos) << raised[2];
    fbcon_console_destroy(console);
    fbcon_surface_destroy(surface);
    fbcon_format_destroy(format);
    fbcon_set_error_handler(nullptr);
}

// Without a usable display the handler releases what exists and the report
// ends the process with one line on stderr and a nonzero code.
TEST(DisplayDeathTest, NoDisplayIsReportedAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            disp_use_driver(&fbcon_sdl);
            disp_open();
            std::exit(0);  // not reached
        },
        ::testing::ExitedWithCode(1), "^display error: no display available: [^\n]*\n$");
}

}  // namespace

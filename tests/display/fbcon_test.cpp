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
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 0); }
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
            disp_open();
            std::exit(0);  // not reached
        },
        ::testing::ExitedWithCode(1), "^display error: no display available: [^\n]*\n$");
}

}  // namespace

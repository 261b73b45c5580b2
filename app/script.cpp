// script.cpp -- the eight sections, each a set-up and a frame recipe keyed to
// the section time and the music position.
#include "app/script.h"

#include "app/bank.h"

static void demo_section1_setup(void) {}
static const pixel32 *demo_section1_frame(const demo_frame_ctx *) { return demo_frame; }
static void demo_section2_setup(void) {}
static const pixel32 *demo_section2_frame(const demo_frame_ctx *) { return demo_frame; }
static void demo_section3_setup(void) {}
static const pixel32 *demo_section3_frame(const demo_frame_ctx *) { return demo_frame; }
static void demo_section4_setup(void) {}
static const pixel32 *demo_section4_frame(const demo_frame_ctx *) { return demo_frame; }
static void demo_section5_setup(void) {}
static const pixel32 *demo_section5_frame(const demo_frame_ctx *) { return demo_frame; }
static void demo_section6_setup(void) {}
static const pixel32 *demo_section6_frame(const demo_frame_ctx *) { return demo_frame; }
static void demo_section7_setup(void) {}
static const pixel32 *demo_section7_frame(const demo_frame_ctx *) { return demo_frame; }
static void demo_section8_setup(void) {}
static const pixel32 *demo_section8_frame(const demo_frame_ctx *) { return demo_frame; }

// Each section ends at the first frame at which the music has passed its bound:
// positions 200, 600, 1000, 1500, 1900, 2300, 2349 and 2357.
const demo_section demo_sections[DEMO_SECTIONS] = {
    {199, demo_section1_setup, demo_section1_frame},   // opening pictures
    {599, demo_section2_setup, demo_section2_frame},   // panorama and the first 3D scene
    {999, demo_section3_setup, demo_section3_frame},   // panorama into the zoom
    {1499, demo_section4_setup, demo_section4_frame},  // the second 3D scene with flares
    {1899, demo_section5_setup, demo_section5_frame},  // cards and credits
    {2299, demo_section6_setup, demo_section6_frame},  // everything together, the finale picture
    {2348, demo_section7_setup, demo_section7_frame},  // the finale shakes
    {2356, demo_section8_setup, demo_section8_frame},  // the finale dissolves
};

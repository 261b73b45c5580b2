// velmora7-scene's pictures: what the PNGs show for small scenes with and
// without a camera, the frame series, and the failures.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/iff_pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/scene_fixtures.h"

namespace {

using namespace test_support;
namespace sf = scene_fixtures;

struct picture {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool lit(uint32_t x, uint32_t y) const {
        const uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
        return p[0] | p[1] | p[2];
    }
};

picture read_png(const fs::path &p) {
    picture pic;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return {};
    pic.w = image.width, pic.h = image.height;
    return pic;
}

// The box around the lit pixels: x0, y0, x1, y1 (exclusive); all 0 when black.
std::vector<uint32_t> lit_box(const picture &p) {
    std::vector<uint32_t> b = {p.w, p.h, 0, 0};
    for (uint32_t y = 0; y < p.h; y++)
        for (uint32_t x = 0; x < p.w; x++)
            if (p.lit(x, y)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
    return b[2] ? b : std::vector<uint32_t>{0, 0, 0, 0};
}

// A box 2 x 3 x 4 units, moving 6 units along x over the segment: no camera.
forge_3ds_scene moving_box() {
    forge_3ds_scene s;
    s.meshes = {sf::box("Box", 2, 3, 4)};
    s.nodes = {sf::node(FORGE_3DS_OBJECT_NODE, "Box", -1,
                        {sf::track(FORGE_3DS_POSITION_TRACK, {sf::key(0, 0, 0, 0), sf::key(100, 6, 0, 0)}),
                         sf::track(FORGE_3DS_ROTATION_TRACK, {sf::key(0, 0, 0, 0, 1)})})};
    return s;
}

run_result scene_tool(const std::string &name, const forge_3ds_scene &scene, std::vector<std::string> args,
                      bool window = false) {
    launch_plan plan;
    plan.program = VELMORA7_SCENE;
    plan.name = name;
    plan.sdl_env = {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1"};
    if (window) plan.interrupt_when = first_frame_shown;  // SDL makes SIGINT a quit, like a key
    plan.limit_seconds = 30;
    const std::vector<uint8_t> bytes = forge_3ds_write(scene);
    const fs::path file = fs::temp_directory_path() / ("velmora7-" + name + "-" + std::to_string(getpid()) + ".3ds");
    std::FILE *f = std::fopen(file.c_str(), "wb");
    EXPECT_TRUE(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    if (f) std::fclose(f);
    plan.args = {file.string()};
    plan.args.insert(plan.args.end(), args.begin(), args.end());
    run_result r = run_program(plan);
    fs::remove(file);
    return r;
}

TEST(SceneView, ASceneWithoutACameraFillsTheFrameFromAbove) {
    run_result r = scene_tool("view-box", moving_box(), {"--png", "box.png"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    picture p = read_png(r.dir / "box.png");
    ASSERT_EQ(p.w, 320u);
    ASSERT_EQ(p.h, 240u);
    std::vector<uint32_t> b = lit_box(p);
    // Centred, most of the height, clear of the edges.
    EXPECT_NEAR((b[0] + b[2]) / 2.0, 160, 24);
    EXPECT_NEAR((b[1] + b[3]) / 2.0, 120, 24);
    EXPECT_GT(b[3] - b[1], 240u / 2);
    EXPECT_GT(b[0], 0u);
    EXPECT_GT(b[1], 0u);
    EXPECT_LT(b[2], 320u);
    EXPECT_LT(b[3], 240u);
    // Three faces of the box face the camera, in at least two shades.
    std::vector<uint32_t> shades;
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        if (p.rgb[i]) shades.push_back(p.rgb[i]);
    std::sort(shades.begin(), shades.end());
    shades.erase(std::unique(shades.begin(), shades.end()), shades.end());
    EXPECT_GE(shades.size(), 2u);
}

TEST(SceneView, SizeFlagsAndDepthOrder) {
    run_result r = scene_tool("view-size", moving_box(),
                              {"--png", "small.png", "--size", "160x100", "--flags", "1", "--zbuffer", "off"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    picture p = read_png(r.dir / "small.png");
    EXPECT_EQ(p.w, 160u);
    EXPECT_EQ(p.h, 100u);
    EXPECT_GT(lit_box(p)[2], 0u);
}

TEST(SceneView, EightBitFramesAndStandInTextures) {
    // 8-bit frames come out through the grey palette; a texture flag on an
    // object without a texture shows the checkerboard (32 bits: orange and
    // brown squares, never grey).
    struct depth_case {
        std::vector<std::string> args;
        bool grey;
    };
    const depth_case cases[] = {
        {{"--depth", "8", "--zbuffer", "off"}, true},
        {{"--depth", "8", "--zbuffer", "off", "--flags", "4"}, true},
        {{"--depth", "8", "--zbuffer", "off", "--flags", "0x10"}, true},
        {{"--depth", "32", "--zbuffer", "off", "--flags", "4"}, false},
        {{"--zbuffer", "off", "--flags", "6"}, false},
    };
    for (const depth_case &c : cases) {
        std::vector<std::string> args = {"--png", "d.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run_result r = scene_tool("view-depth", moving_box(), args);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        picture p = read_png(r.dir / "d.png");
        std::vector<uint32_t> colours;
        int32_t grey = 0, lit = 0;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
            const uint8_t *q = &p.rgb[i];
            if (!(q[0] | q[1] | q[2])) continue;
            lit++;
            grey += q[0] == q[1] && q[1] == q[2];
            colours.push_back(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]);
        }
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        EXPECT_GT(lit, 1000) << c.args[1];
        EXPECT_GE(colours.size(), 2u) << c.args[1];  // shaded or textured, not one colour
        EXPECT_EQ(grey == lit, c.grey) << c.args[1] << " " << c.args.back();
    }
}

// A bump map made for the render is the tool's own, never registered: the
// tool drops it when it is done. Under AddressSanitizer (leak detection on)
// a map left behind ends the tool with a report and a failing exit code. The
// scene has three objects: the engine may still point at the last map it
// drew, which would hide a single one from the leak check.
TEST(SceneView, BumpRenderLeavesNothingBehind) {
    for (const char *depth : {"8", "32"}) {
        run_result r = scene_tool("view-bump", sf::flat_scene(), {"--png", "b.png", "--depth", depth, "--flags", "0x10"});
        ASSERT_TRUE(r.exited_with(0)) << depth << ": " << r.err;
        EXPECT_EQ(r.err, "") << depth;
        picture p = read_png(r.dir / "b.png");
        EXPECT_GT(lit_box(p)[2], 0u) << depth;  // the scene was drawn
    }
}

TEST(SceneView, FramesFollowTheAnimation) {
    // The camera is placed once, from the first frame: the box moves across.
    run_result r = scene_tool("view-frames", moving_box(), {"--frames", "3", "--out", "seq"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    std::vector<double> centres;
    for (const char *name : {"frame_0000.png", "frame_0001.png", "frame_0002.png"}) {
        picture p = read_png(r.dir / "seq" / name);
        ASSERT_EQ(p.w, 320u) << name;
        std::vector<uint32_t> b = lit_box(p);
        ASSERT_GT(b[2], 0u) << name;
        centres.push_back((b[0] + b[2]) / 2.0);
    }
    EXPECT_FALSE(fs::exists(r.dir / "seq" / "frame_0003.png"));
    EXPECT_NE(centres[0], centres[1]);
    EXPECT_NE(centres[1], centres[2]);
}

TEST(SceneView, ASmallSceneSeenThroughItsOwnCamera) {
    // The fixture's camera is 37 units from its objects, inside the near
    // plane's 52.8: only the scaling makes them visible.
    run_result r = scene_tool("view-camera", sf::full_scene(), {"--png", "eye.png", "--percent", "50"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_GT(lit_box(read_png(r.dir / "eye.png"))[2], 0u);
}

TEST(SceneView, WindowPlaysUntilAKey) {
    run_result r = scene_tool("view-window", moving_box(), {"--window"}, true);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_TRUE(first_frame_shown(r.dir));
}

TEST(SceneView, Failures) {
    struct fail_case {
        std::vector<std::string> args;
        int code;
    };
    const fail_case cases[] = {
        {{"--png", "nodir/x.png"}, 1},
        {{"--percent", "100.5", "--png", "x.png"}, 2},
        {{"--size", "641x480", "--png", "x.png"}, 2},
        {{"--size", "0x10", "--png", "x.png"}, 2},
        {{"--zbuffer", "maybe", "--png", "x.png"}, 2},
        {{"--flags", "0x400", "--png", "x.png"}, 2},
        {{"--depth", "16", "--png", "x.png"}, 2},
        {{"--frames", "3"}, 2},
        {{"--png", "x.png", "--frames", "2", "--out", "d"}, 2},
        {{"--png"}, 2},
    };
    for (const fail_case &c : cases) {
        run_result r = scene_tool("view-fail", moving_box(), c.args);
        EXPECT_TRUE(r.exited_with(c.code)) << c.args[0] << " " << r.err;
        EXPECT_FALSE(fs::exists(r.dir / "x.png")) << c.args[0];
        EXPECT_FALSE(fs::exists(r.dir / "nodir" / "x.png.part")) << c.args[0];
    }
}

// A box of material Sand, environment-mapped by a materials text with a
// picture of one colour: palette index 77, green 200. At 32 bits every lit
// pixel is that colour; at 8 bits the texture is loaded at 8 bits, so every
// lit pixel is index 77 (grey 77), whether the picture was given by name or
// found beside the text, with and without the z-buffer.
TEST(SceneView, MaterialsTexturesAtBothDepths) {
    const fs::path dir = fs::temp_directory_path() / ("velmora7-materials-pictures-" + std::to_string(getpid()));
    fs::create_directories(dir);
    iff_pictures::picture solid;
    solid.width = solid.height = 16;
    solid.pbm = true;
    solid.pixels.assign(16 * 16, 77);
    solid.palette.assign(256 * 3, 0);
    solid.palette[77 * 3 + 1] = 200;
    const std::vector<uint8_t> solid_file = iff_pictures::write(solid);
    std::ofstream(dir / "SOLID.IFF", std::ios::binary)
        .write(reinterpret_cast<const char *>(solid_file.data()), std::streamsize(solid_file.size()));
    std::ofstream(dir / "named.txt") << "M: Sand\t\tC: 1 2 3\tE: SAND.JPG\n\n";
    std::ofstream(dir / "beside.txt") << "M: Sand\t\tC: 1 2 3\tE: SOLID.IFF\n\n";
    forge_3ds_scene scene = moving_box();
    scene.meshes[0].groups = {{"Sand", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    struct Case {
        const char *text, *depth, *zbuffer;
        uint32_t colour;
    } cases[] = {
        {"named.txt", "32", "on", 0x00C800}, {"named.txt", "32", "off", 0x00C800},
        {"named.txt", "8", "on", 0x4D4D4D},  {"named.txt", "8", "off", 0x4D4D4D},
        {"beside.txt", "8", "on", 0x4D4D4D}, {"beside.txt", "32", "on", 0x00C800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " depth " + c.depth + " zbuffer " + c.zbuffer);
        run_result r = scene_tool("view-materials", scene,
                                  {"--png", "m.png", "--depth", c.depth, "--zbuffer", c.zbuffer, "--texture",
                                   "SAND.JPG=" + (dir / "SOLID.IFF").string(), "--materials",
                                   (dir / c.text).string()});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        // Renders note what the text gave on the standard error, and nothing else.
        EXPECT_EQ(r.err, "velmora7-scene: materials " + (dir / c.text).string() + " entries 1 objects 1 faces 12\n");
        picture p = read_png(r.dir / "m.png");
        ASSERT_EQ(p.w, 320u);
        int32_t lit = 0, other = 0;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
            const uint32_t rgb = uint32_t(p.rgb[i]) << 16 | uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2];
            if (!rgb) continue;
            lit++;
            other += rgb != c.colour;
        }
        EXPECT_GT(lit, 5000);
        EXPECT_EQ(other, 0);
    }
    fs::remove_all(dir);
}

// The production's scene B from the forge's files, in the one command the
// README gives: the island shows the stucco map at 32 bits (its pixels are
// the picture's palette colours) and at 8 bits (the same pixels hold the
// palette indices of those colours).
TEST(SceneView, TheProductionsSceneBWithItsStucco) {
    const std::string assets = VELMORA7_ASSET_DIR;
    const std::string stucco = read_file(assets + "/demo_stucco.iff");
    const size_t cmap = stucco.find("CMAP");
    ASSERT_NE(cmap, std::string::npos);
    ASSERT_GE(stucco.size(), cmap + 8 + 768);
    auto palette = [&](uint32_t i) {
        const uint8_t *c = reinterpret_cast<const uint8_t *>(stucco.data()) + cmap + 8 + i * 3;
        return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    };
    std::set<uint32_t> colours;
    for (uint32_t i = 0; i < 256; i++) colours.insert(palette(i));
    auto render = [&](const char *depth, bool texture) {
        launch_plan plan;
        plan.program = VELMORA7_SCENE;
        plan.name = std::string("view-scene-b-") + depth;
        plan.args = {assets + "/demo_scene_b.3ds", "--materials", assets + "/demo_materials.txt"};
        if (texture) plan.args.insert(plan.args.end(), {"--texture", "STUCCO.JPG=" + assets + "/demo_stucco.iff"});
        plan.args.insert(plan.args.end(), {"--png", "b.png", "--depth", depth});
        run_result r = run_program(plan);
        EXPECT_TRUE(r.exited_with(texture ? 0 : 1)) << r.err;
        picture p = read_png(r.dir / "b.png");
        EXPECT_EQ(p.w, 320u);
        return p;
    };
    const picture b32 = render("32", true), b8 = render("8", true), untextured = render("32", false);
    ASSERT_EQ(b32.rgb.size(), b8.rgb.size());
    auto rgb_at = [](const picture &p, size_t i) {
        return uint32_t(p.rgb[i]) << 16 | uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2];
    };
    int32_t island = 0, untextured_island = 0, same_at_8 = 0;
    for (size_t i = 0; i + 2 < b32.rgb.size(); i += 3) {
        untextured_island += colours.count(rgb_at(untextured, i)) != 0;
        if (!colours.count(rgb_at(b32, i)) || !rgb_at(b32, i)) continue;
        island++;
        same_at_8 += b8.rgb[i] == b8.rgb[i + 1] && b8.rgb[i + 1] == b8.rgb[i + 2] && palette(b8.rgb[i]) == rgb_at(b32, i);
    }
    // The island covers a good part of the frame's lower half.
    EXPECT_GT(island, 320 * 240 / 8);
    EXPECT_LT(untextured_island, island / 20);
    EXPECT_GT(same_at_8, island * 9 / 10);  // edges of the island and the objects standing on it differ
}

}  // namespace

// velmora7-scene: the summary of every scene fixture, word for word, and the
// failures and options.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/iff_pictures.h"
#include "tests/support/material_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/scene_fixtures.h"

namespace {

using namespace test_support;
namespace sf = scene_fixtures;

// Runs the tool on a file of those bytes (written into the run's folder by
// a first, empty run) with the options.
run_result scene_tool(const std::string &name, const std::vector<uint8_t> &bytes, std::vector<std::string> options) {
    // Every call uses the same folder, named by process id, and removes it again after the run.
    // Calls therefore never see each other's inputs, and the folder outlives the file only while
    // the tool reads it.
    const fs::path dir = fs::temp_directory_path() / ("velmora7-scene-input-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The input is named after the case with ".bin" added, which is why the failure tests look for
    // ".bin: " in standard error.
    const fs::path file = dir / (name + ".bin");
    {
        // The stream closes at the end of this block, before the tool is launched, so the file is
        // complete when it is read.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    launch_plan plan;
    plan.program = VELMORA7_SCENE;
    // The file path is the first argument and the case's options follow it in their given order.
    plan.name = "scene-" + name;
    plan.args = {file.string()};
    plan.args.insert(plan.args.end(), options.begin(), options.end());
    run_result r = run_program(plan);
    fs::remove_all(dir);
    return r;
}

// Each fixture's summary is compared whole, so any change in the order or format of its lines
// fails here.
TEST(SceneTool, SummaryOfEveryFixture) {
    // The segment is the one the renders animate over: the file's own, with
    // or without a camera and its tracks.
    forge_3ds_scene own_segment = sf::flat_scene();
    // Only the segment differs from the flat scene, so "own-segment" must match "flat" line for
    // line except for "segment 10 250".
    own_segment.first_frame = 10;
    own_segment.last_frame = 250;
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {"full", forge_3ds_write(sf::full_scene()), {},
         "objects 4 segment 0 100\n"
         "object 0 Box vertices 8 faces 12 parent -1 material Red\n"
         "object 1 Handle vertices 0 faces 0 parent 0 material -\n"
         "object 2 Lid vertices 9 faces 8 parent 1 material SixteenCharsLong\n"
         "object 3 Box vertices 8 faces 12 parent -1 material Red\n"
         "camera Eye position 2560.000 -5120.000 7680.000 target 256.000 512.000 768.000 roll 256.000\n"
         "track camera position 3 roll 2 target 2\n"
         "track object 0 position 3 rotation 2\n"
         "track object 1 position 1 rotation 1\n"
         "track object 2 position 2 rotation 3\n"
         "track object 3 position 3 rotation 2\n"},
        // Far has no camera nodes: no camera tracks, but the segment is the file's.
        {"full-camera-2", forge_3ds_write(sf::full_scene()), {"--camera", "2"},
         "objects 4 segment 0 100\n"
         "object 0 Box vertices 8 faces 12 parent -1 material Red\n"
         "object 1 Handle vertices 0 faces 0 parent 0 material -\n"
         "object 2 Lid vertices 9 faces 8 parent 1 material SixteenCharsLong\n"
         "object 3 Box vertices 8 faces 12 parent -1 material Red\n"
         "camera Far position 25600.000 -5120.000 7680.000 target 256.000 512.000 768.000 roll -128.000\n"
         "track object 0 position 3 rotation 2\n"
         "track object 1 position 1 rotation 1\n"
         "track object 2 position 2 rotation 3\n"
         "track object 3 position 3 rotation 2\n"},
        {"flat", forge_3ds_write(sf::flat_scene()), {},
         "objects 3 segment 0 100\n"
         "object 0 Floor vertices 16 faces 18 parent -1 material Stone\n"
         "object 1 Wall vertices 4 faces 2 parent 0 material -\n"
         "object 2 Sign vertices 9 faces 8 parent 1 material -\n"
         "track object 0 position 1 rotation 1\n"
         "track object 1 position 2 rotation 1\n"
         "track object 2 position 1 rotation 1\n"},
        {"own-segment", forge_3ds_write(own_segment), {},
         "objects 3 segment 10 250\n"
         "object 0 Floor vertices 16 faces 18 parent -1 material Stone\n"
         "object 1 Wall vertices 4 faces 2 parent 0 material -\n"
         "object 2 Sign vertices 9 faces 8 parent 1 material -\n"
         "track object 0 position 1 rotation 1\n"
         "track object 1 position 2 rotation 1\n"
         "track object 2 position 1 rotation 1\n"},
        {"raw", forge_raw_mesh_write(sf::raw_square(true)), {},
         "objects 1 segment 0 0\n"
         "object 0 - vertices 4 faces 2 parent -1 material -\n"},
        {"objects", forge_object_file_write(sf::object_entries()), {},
         "objects 2 segment 0 0\n"
         "object 0 Tri vertices 3 faces 1 parent -1 material -\n"
         "object 1 QuadTen_AB vertices 4 faces 1 parent -1 material -\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = scene_tool(c.name, c.bytes, c.options);
        EXPECT_TRUE(r.exited_with(0)) << r.err;
        // The expected output has one "objects" line with the count and segment, then one line per
        // object (parent -1 for a root, "-" for no name or material), then the camera and the
        // tracks. Raw meshes and object files report segment 0 0.
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

// A scene of 2,000 boxes, each with its node and tracks, and a camera: every
// object in keyframer order with its parent and material, and every track.
TEST(SceneTool, SummaryOfManyObjects) {
    const int32_t n = 2000;
    std::string expected = "objects 2000 segment 0 100\n";
    // Parents form chains of four: i = 4 has parent -1, i = 5 has 4, i = 7 has 6, and the next
    // root is i = 8. Even i get material Even and odd i get Odd.
    for (int32_t i = 0; i < n; i++)
        expected += "object " + std::to_string(i) + " M" + std::to_string(i) + " vertices 8 faces 12 parent " +
                    std::to_string(i % 4 ? i - 1 : -1) + " material " + (i % 2 ? "Odd" : "Even") + "\n";
    // The camera line and its three tracks come before all of the objects' tracks.
    expected += "camera Eye position 0.000 0.000 12800.000 target 0.000 0.000 -256.000 roll 0.000\n"
                "track camera position 2 roll 1 target 1\n";
    for (int32_t i = 0; i < n; i++) expected += "track object " + std::to_string(i) + " position 2 rotation 2\n";
    // The whole summary must match, so a single object out of order among the 2,000 fails the
    // test.
    run_result r = scene_tool("many", forge_3ds_write(sf::many_objects(n)), {});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

TEST(SceneTool, FilesThatYieldNoObject) {
    forge_3ds_scene no_keyframer = sf::full_scene();
    // The full scene without its keyframer, which the expected message shows is enough for the 3DS
    // reader to refuse it.
    no_keyframer.keyframer = false;
    std::vector<uint8_t> damaged = forge_3ds_write(sf::full_scene());
    const size_t whole_size = damaged.size();
    // Halving the bytes leaves the main chunk's stated length, whole_size, pointing past the end
    // of the data; the expected message quotes that length.
    damaged.resize(damaged.size() / 2);
    // Every reader tried says why it refused the file or found nothing in it,
    // one line each after the file's name.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::string readers;
    } cases[] = {
        {"junk", {'h', 'e', 'l', 'l', 'o'},
         "  3DS scene: it does not begin with a main chunk (4D4D)\n"
         "  engine object file: object 0 at byte 2: its 18-byte header runs past the end of the data\n"
         "  raw mesh: its 5 bytes are neither the 322300 of 25960 vertices and 27756 faces nor the 374220 with "
         "mapping coordinates\n"},
        {"no-keyframer", forge_3ds_write(no_keyframer),
         "  3DS scene: main chunk: no keyframer (B000): only the meshes that a keyframer lists are loaded\n"
         "  engine object file: object 0 at byte 2: "},
        {"cut", damaged,
         "  3DS scene: its main chunk 4D4D has a length of " + std::to_string(whole_size) +
             ", past the end of the data\n"},
        {"empty-object-file", forge_object_file_write({}),
         "  3DS scene: it does not begin with a main chunk (4D4D)\n"
         "  engine object file: its object count is 0\n"
         "  raw mesh: its 2 bytes are fewer than its vertex and face counts (4)\n"},
        // As valid an object file as a raw mesh, with nothing in either.
        {"four-zero-bytes", {0, 0, 0, 0},
         "  3DS scene: it does not begin with a main chunk (4D4D)\n"
         "  engine object file: its object count is 0\n"
         "  raw mesh: no vertices and no faces\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = scene_tool(c.name, c.bytes, {});
        EXPECT_TRUE(r.exited_with(1));
        EXPECT_EQ(r.out, "");
        // The header and the readers' lines must appear together as one substring. The
        // "no-keyframer" text stops after "byte 2: ", which leaves the object-file reader's exact
        // reason unchecked.
        const std::string head = ".bin: cannot be loaded; the readers tried:\n";
        EXPECT_NE(r.err.find(head + c.readers), std::string::npos) << r.err;
        // No message may mention a keyframer node, in any of the cases.
        EXPECT_EQ(r.err.find("keyframer node"), std::string::npos) << r.err;
    }
    // A path that cannot be opened exits with 1 and names the path.
    launch_plan plan;
    plan.program = VELMORA7_SCENE;
    plan.name = "scene-missing";
    plan.args = {"/nonexistent/scene.3ds"};
    run_result r = run_program(plan);
    EXPECT_TRUE(r.exited_with(1));
    EXPECT_NE(r.err.find("cannot open /nonexistent/scene.3ds"), std::string::npos) << r.err;
}

// A camera or track that is there but cannot be read is no silence: one line
// naming it and its chunk, exit code 1, nothing on standard output. (A file
// without a camera, or a camera without tracks, loads as before: see the
// summaries above.)
TEST(SceneTool, DamagedCameraOrTrack) {
    // Returns the full scene's bytes after changing the key count written for one track of one
    // node. Going by the reasons below, node 3's track 1 is camera Eye's roll, node 2's track 1 is
    // Lid's rotation and node 0's track 0 is Box's position.
    auto with_track = [](int32_t node, int32_t track, int32_t written_count) {
        forge_3ds_scene s = sf::full_scene();
        s.nodes[size_t(node)].tracks[size_t(track)].written_count = written_count;
        return forge_3ds_write(s);
    };
    // Eye's camera chunk cut to 20 bytes, its named object with it.
    std::vector<uint8_t> short_camera = forge_3ds_write(sf::full_scene());
    // The name "Eye" with its zero, then the chunk id 4700 stored low byte first (0x00, 0x47).
    const std::vector<uint8_t> eye = {'E', 'y', 'e', 0, 0x00, 0x47};
    // The camera chunk starts 4 bytes after the match, past "Eye" and its zero. If nothing
    // matches, std::search returns end, and the index then fails the next assertion.
    const size_t camera = size_t(std::search(short_camera.begin(), short_camera.end(), eye.begin(), eye.end()) -
                                 short_camera.begin()) + 4;
    ASSERT_LT(camera, short_camera.size());
    // After the 2-byte id comes the chunk length, low byte first; its low byte becomes 26, the
    // 6-byte chunk header plus 20 bytes of data, short of the 28 that the reason asks for.
    short_camera[camera + 2] = 6 + 20;
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::string reason;  // after "velmora7-scene: FILE: "
    } cases[] = {
        {"short-camera", short_camera,
         "camera Eye: camera chunk 4700 at byte " + std::to_string(camera) +
             " holds 20 bytes, not the 28 of its position, target and bank"},
        {"camera-roll-too-many-keys", with_track(3, 1, 0x8000),
         "camera Eye: roll track B024 at byte #: too many keys (32768, at most 32767)"},
        {"object-too-many-keys", with_track(2, 1, 40000),
         "object Lid: rotation track B021 at byte #: too many keys (40000, at most 32767)"},
        {"object-keys-cut", with_track(0, 0, 4), "object Box: position track B020 at byte #: its 4 keys run past its end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = scene_tool(c.name, c.bytes, {});
        EXPECT_TRUE(r.exited_with(1));
        EXPECT_EQ(r.out, "");
        // One line: the file, then the reason (byte offsets shown as #, but the first case's).
        std::string err = r.err;
        // The message starts 6 characters after ".bin: " is found, just past it.
        const size_t file = err.find(".bin: ");
        ASSERT_NE(file, std::string::npos) << err;
        err = err.substr(file + 6);
        // In reasons written with "#", the digits after the first "byte " are replaced by "#", so
        // the track offsets need not be known. The short-camera reason has no "#" and must show
        // the exact offset computed above.
        if (c.reason.find('#') != std::string::npos && err.find("byte ") != std::string::npos) {
            const size_t at = err.find("byte ") + 5;
            size_t end = at;
            while (end < err.size() && err[end] >= '0' && err[end] <= '9') end++;
            err.replace(at, end - at, "#");
        }
        EXPECT_EQ(err, c.reason + "\n");
        // rfind from position 0 can match only at the start, so standard error must begin with the
        // program's name.
        EXPECT_EQ(r.err.rfind("velmora7-scene: ", 0), 0u) << r.err;
    }
    // A track without keys counts as none: the scene loads, without the line.
    run_result none = scene_tool("camera-roll-no-keys", with_track(3, 1, 0), {});
    EXPECT_TRUE(none.exited_with(0)) << none.err;
    // The camera line still appears, but no camera track line does.
    EXPECT_NE(none.out.find("\ncamera Eye "), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("track camera"), std::string::npos) << none.out;
}

// A camera asked for by a number the file does not have: known only after
// loading, so exit code 1, saying how many cameras there are.
TEST(SceneTool, CameraBeyondTheFilesCameras) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *camera, *reason;
    } cases[] = {
        {"two-cameras", forge_3ds_write(sf::full_scene()), "3", "no camera 3: the file has 2 cameras\n"},
        {"two-cameras-far", forge_3ds_write(sf::full_scene()), "65535", "no camera 65535: the file has 2 cameras\n"},
        {"no-camera", forge_3ds_write(sf::flat_scene()), "1", "no camera 1: the file has 0 cameras\n"},
        {"raw", forge_raw_mesh_write(sf::raw_square(true)), "1",
         "no camera 1: the file is not a 3DS scene and has no cameras\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = scene_tool(c.name, c.bytes, {"--camera", c.camera});
        // Whether a camera number exists is known only after loading, so this is exit code 1 and
        // not the usage code 2.
        EXPECT_TRUE(r.exited_with(1)) << r.err;
        EXPECT_EQ(r.out, "");
        const size_t file = r.err.find(".bin: ");
        ASSERT_NE(file, std::string::npos) << r.err;
        // Everything after ".bin: " must be the reason alone, with one newline.
        EXPECT_EQ(r.err.substr(file + 6), c.reason);
    }
    // The last camera there is, and the default camera of a file without one, are no error.
    EXPECT_TRUE(scene_tool("camera-2", forge_3ds_write(sf::full_scene()), {"--camera", "2"}).exited_with(0));
    EXPECT_TRUE(scene_tool("camera-default", forge_3ds_write(sf::flat_scene()), {}).exited_with(0));
}

TEST(SceneTool, Options) {
    // Each case gives the arguments, the exit code, and texts that must appear somewhere in
    // standard output and in standard error.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *in_out, *in_err;
    } cases[] = {
        {{"--help"}, 0, "usage: velmora7-scene FILE [--camera N]", ""},
        {{}, 2, "", "no FILE given"},
        {{"a.3ds", "--bogus"}, 2, "", "unknown option --bogus (see --help)\n"},
        {{"a.3ds", "-x"}, 2, "", "unknown option -x (see --help)\n"},
        // Options that would be ignored.
        {{"a.3ds", "--write-materials", "--camera", "2"}, 2, "", "--write-materials takes no other option (--camera given)"},
        {{"a.3ds", "--camera", "2", "--write-materials"}, 2, "", "--write-materials takes no other option (--camera given)"},
        {{"a.3ds", "--write-materials", "--texture", "A=b.iff"}, 2, "", "no other option (--texture given)"},
        {{"a.3ds", "--write-materials", "--percent", "5"}, 2, "", "no other option (--percent given)"},
        {{"a.3ds", "--png", ""}, 2, "", "--png needs a file name"},
        {{"a.3ds", "--frames", "2", "--out", ""}, 2, "", "--out needs a folder"},
        {{"a.3ds", "--percent", "40"}, 2, "", "--percent draws nothing without --png, --frames or --window"},
        {{"a.3ds", "--depth", "8"}, 2, "", "--depth draws nothing without --png, --frames or --window"},
        {{"a.3ds", "--flags", "4"}, 2, "", "--flags draws nothing without"},
        {{"a.3ds", "--size", "10x10"}, 2, "", "--size draws nothing without"},
        {{"a.3ds", "--zbuffer", "off"}, 2, "", "--zbuffer draws nothing without"},
        {{"a.3ds", "--materials", "m.txt", "--flags", "4"}, 2, "", "--flags draws nothing without"},
        {{"a.3ds", "--frames", "2", "--out", "d", "--percent", "40"}, 2, "", "--percent goes with --png"},
        {{"a.3ds", "--window", "--percent", "40"}, 2, "", "--percent goes with --png"},
        {{"a.3ds", "--window", "--size", "100x100"}, 2, "", "--size goes with --png or --frames"},
        {{"a.3ds", "--texture"}, 2, "", "--texture needs NAME=FILE"},
        {{"a.3ds", "--texture", "STUCCO.JPG"}, 2, "", "--texture needs NAME=FILE"},
        {{"a.3ds", "--texture", "=b.iff"}, 2, "", "--texture needs NAME=FILE"},
        {{"a.3ds", "--texture", "A="}, 2, "", "--texture needs NAME=FILE"},
        {{"a.3ds", "--texture", "ABCDEFGHIJKLMN=b.iff"}, 2, "", "NAME of 1 to 13 characters"},
        {{"a.3ds", "--texture", "A=b.iff", "--texture", "A=c.iff"}, 2, "", "--texture A given twice"},
        {{"a.3ds", "--camera"}, 2, "", "--camera needs a number"},
        {{"a.3ds", "--camera", "0"}, 2, "", "--camera needs a number"},
        {{"a.3ds", "--camera", "x1"}, 2, "", "--camera needs a number"},
        {{"a.3ds", "b.3ds"}, 2, "", "one FILE only"},
    };
    for (const Case &c : cases) {
        launch_plan plan;
        plan.program = VELMORA7_SCENE;
        plan.name = "scene-options";
        plan.args = c.args;
        run_result r = run_program(plan);
        // The expected error text is printed when the exit code differs.
        EXPECT_TRUE(r.exited_with(c.code)) << c.in_err;
        // find with an empty string returns 0, so an empty in_out or in_err sets no condition on
        // that stream.
        EXPECT_NE(r.out.find(c.in_out), std::string::npos);
        EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    }
}

}  // namespace

namespace {

// The materials text of a 3DS scene and of a material library, to standard output.
TEST(SceneToolMaterials, WriteMaterials) {
    const std::vector<material_fixtures::material> ms = {
        {"HIEKKA", {235, 159, 114}, {}, "", "", "STUCCO.JPG"},
        {"Material #11", {}, {255, 255, 1}, "", "", ""},
    };
    // The same entries, once stored in a 3DS scene and once in a material library, must print the
    // same text.
    for (bool library : {false, true}) {
        run_result r = scene_tool("materials", material_fixtures::scene_file(ms, library), {"--write-materials"});
        EXPECT_TRUE(r.exited_with(0)) << r.err;
        // The tabs put "C:" at column 24 with 8-wide tab stops: "M: HIEKKA" is 9 characters and
        // "M: Material #11" is 15, so each needs two tabs.
        EXPECT_EQ(r.out, "M: HIEKKA\t\tC: 235 159 114\tE: STUCCO.JPG\nM: Material #11\t\tC: 255 255 1\n");
    }
    run_result none = scene_tool("no-materials", material_fixtures::scene_file({}, false), {"--write-materials"});
    // A scene with no material entries exits with 1 and prints nothing on standard output.
    EXPECT_TRUE(none.exited_with(1));
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no material entries"), std::string::npos);
}

// A text with a texture beside it, applied to the full scene's objects.
TEST(SceneToolMaterials, ApplyMaterials) {
    // A per-process folder holds the texture and both texts, and is removed at the end.
    const fs::path dir = fs::temp_directory_path() / ("velmora7-scene-materials-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The texture is a 16 by 16, four-plane ILBM named PIC.IFF, the name that good.txt's T: field
    // gives.
    const std::vector<uint8_t> picture = iff_pictures::write(iff_pictures::pattern(16, 16, 4, false, 1));
    std::ofstream(dir / "PIC.IFF", std::ios::binary)
        .write(reinterpret_cast<const char *>(picture.data()), std::streamsize(picture.size()));
    // "M: SixteenCharsLong" is 19 characters, so one tab reaches column 24; the blank line ends
    // the text.
    std::ofstream(dir / "good.txt") << "M: Red\t\tC: 229 27 27\tT: PIC.IFF\nM: SixteenCharsLong\tC: 1 255 255\n\n";
    std::ofstream(dir / "bad.txt") << "M: Red\t\tC: 1 2 3\tE: NONE.IFF\n";
    const std::string scene_lines =
        "material 0 colour E51B1B flags 4 texture PIC.IFF environment - bump -\n"
        "material 1 colour 808080 flags 1 texture - environment - bump -\n"
        "material 2 colour 01FFFF flags 1 texture - environment - bump -\n"
        "material 3 colour E51B1B flags 4 texture PIC.IFF environment - bump -\n";
    run_result good = scene_tool("apply", forge_3ds_write(sf::full_scene()), {"--materials", (dir / "good.txt").string()});
    EXPECT_TRUE(good.exited_with(0)) << good.err;
    // Two entries, applied to both boxes (12 faces each) and the lid (8).
    EXPECT_NE(good.out.find("materials " + (dir / "good.txt").string() + " entries 2 objects 3 faces 32\n" +
                            scene_lines),
              std::string::npos)
        << good.out;
    EXPECT_EQ(good.err, "");
    // bad.txt names an E picture that is not there. The colour 1 2 3 is still applied and printed
    // as 010203, yet the exit code is 1 and the line and field are named.
    run_result bad = scene_tool("apply-bad", forge_3ds_write(sf::full_scene()), {"--materials", (dir / "bad.txt").string()});
    EXPECT_TRUE(bad.exited_with(1));
    EXPECT_NE(bad.out.find("material 0 colour 010203 flags 1 texture - environment - bump -\n"), std::string::npos)
        << bad.out;
    EXPECT_NE(bad.err.find("bad.txt: line 1: texture NONE.IFF (E) was not found"), std::string::npos) << bad.err;
    // A materials text that cannot be opened exits with 1.
    run_result missing = scene_tool("apply-missing", forge_3ds_write(sf::full_scene()), {"--materials", "/nonexistent.txt"});
    EXPECT_TRUE(missing.exited_with(1));
    fs::remove_all(dir);
}

// Pictures registered by name (--texture) before the text is applied: the
// text finds them for its colour, environment and bump maps alike, under
// names of up to 13 characters, the longest a text holds.
TEST(SceneToolMaterials, TexturesGivenByName) {
    const fs::path dir = fs::temp_directory_path() / ("velmora7-named-pictures-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // This time the texture is a PBM picture, registered under three names.
    const std::vector<uint8_t> picture = iff_pictures::write(iff_pictures::pattern(16, 16, 4, true, 1));
    std::ofstream(dir / "pic.iff", std::ios::binary)
        .write(reinterpret_cast<const char *>(picture.data()), std::streamsize(picture.size()));
    // A FORM of type PBM whose size of 4 covers only its type, so it has no BMHD.
    const std::vector<uint8_t> no_header = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'P', 'B', 'M', ' '};
    std::ofstream(dir / "no-header.iff", std::ios::binary)
        .write(reinterpret_cast<const char *>(no_header.data()), std::streamsize(no_header.size()));
    // The names refer to the --texture registrations, not to files beside the text: STUCCO.JPG for
    // T, the 13-character ABCDEFGHIJKLM for E, and BUMPY for B.
    std::ofstream(dir / "text.txt") << "M: Red\t\tC: 229 27 27\tT: STUCCO.JPG\tE: ABCDEFGHIJKLM\n"
                                       "M: SixteenCharsLong\tC: 1 255 255\tB: BUMPY\n\n";
    const std::string pic = (dir / "pic.iff").string(), text = (dir / "text.txt").string();
    run_result r = scene_tool("named", forge_3ds_write(sf::full_scene()),
                              {"--texture", "STUCCO.JPG=" + pic, "--texture", "ABCDEFGHIJKLM=" + pic, "--texture",
                               "BUMPY=" + pic, "--materials", text});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.err, "");
    // Flags print in hex: C for the boxes, which have both a texture and an environment map, and
    // 10 for the Lid's bump map alone.
    EXPECT_NE(r.out.find("material 0 colour E51B1B flags C texture STUCCO.JPG environment ABCDEFGHIJKLM bump -\n"
                         "material 1 colour 808080 flags 1 texture - environment - bump -\n"
                         "material 2 colour 01FFFF flags 10 texture - environment - bump BUMPY\n"
                         "material 3 colour E51B1B flags C texture STUCCO.JPG environment ABCDEFGHIJKLM bump -\n"),
              std::string::npos)
        << r.out;

    // A picture that cannot be had: exit code 1 before anything is printed.
    struct Case {
        // Each case registers STUCCO.JPG to a file that is missing, that is not an IFF picture, or
        // that has no BMHD.
        std::string file, reason;
    } cases[] = {
        {"/nonexistent/pic.iff", "velmora7-scene: cannot open /nonexistent/pic.iff: No such file or directory\n"},
        {text, "velmora7-scene: " + text + ": cannot be decoded: not an IFF picture\n"},
        {(dir / "no-header.iff").string(),
         "velmora7-scene: " + (dir / "no-header.iff").string() + ": cannot be decoded: BMHD not found.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        run_result bad = scene_tool("named-bad", forge_3ds_write(sf::full_scene()),
                                    {"--texture", "STUCCO.JPG=" + c.file, "--materials", text});
        EXPECT_TRUE(bad.exited_with(1));
        EXPECT_EQ(bad.out, "");
        // All of standard error is compared and standard output must stay empty, so every
        // registered picture is checked before anything is printed.
        EXPECT_EQ(bad.err, c.reason);
    }
    fs::remove_all(dir);
}

// A text that gives no entry is an error naming it and the line, before any
// output; a texture file that is there but does not decode is named with the
// decoder's reason, not as missing; entries after the line that ends a text
// are said to be unread.
TEST(SceneToolMaterials, WhatATextGave) {
    const fs::path dir = fs::temp_directory_path() / ("velmora7-scene-texts-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // An ILBM FORM with no chunks at all, which the decoder refuses with "BMHD not found."
    const std::vector<uint8_t> broken = iff_pictures::form("ILBM", {});
    std::ofstream(dir / "BROKEN.IFF", std::ios::binary)
        .write(reinterpret_cast<const char *>(broken.data()), std::streamsize(broken.size()));
    struct Case {
        const char *name;
        std::string text;
        int code;
        std::string err;  // after "velmora7-scene: DIR/NAME.txt: "
        std::string out;  // a line of the output
    } cases[] = {
        {"empty", "", 1, "line 1: the text is empty, no material entry\n", ""},
        {"blank", "\nM: Red\t\tC: 1 2 3\n", 1, "line 1 is blank and ends the text: no material entry\n", ""},
        {"garbage", "Red 1 2 3\n", 1, "line 1 does not begin with \"M: \" and ends the text: no material entry\n", ""},
        {"undecodable", "M: Red\t\tC: 1 2 3\tT: BROKEN.IFF\n", 1,
         "line 1: texture BROKEN.IFF (T) cannot be decoded: BMHD not found.\n",
         "material 0 colour 010203 flags 1 texture - environment - bump -\n"},
        {"unread", "M: Red\t\tC: 1 2 3\n\nM: SixteenCharsLong\tC: 1 255 255\n", 0,
         "line 2 is blank and ends the text; the lines after it are not read\n", "entries 1 objects 2 faces 24\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path text = dir / (std::string(c.name) + ".txt");
        // Binary mode hands the text's bytes, newlines included, to the tool unchanged.
        std::ofstream(text, std::ios::binary) << c.text;
        run_result r = scene_tool(std::string("text-") + c.name, forge_3ds_write(sf::full_scene()),
                                  {"--materials", text.string()});
        EXPECT_TRUE(r.exited_with(c.code)) << r.err;
        // Standard error must be exactly one line, even when the exit code is 0, as it is for
        // "unread".
        EXPECT_EQ(r.err, "velmora7-scene: " + text.string() + ": " + c.err);
        // An empty out means standard output must be empty; otherwise the given line must appear
        // in it. For "unread" only the first entry applies: 2 objects and 24 faces, the two Red
        // boxes at 12 faces each.
        if (c.out.empty())
            EXPECT_EQ(r.out, "");
        else
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    fs::remove_all(dir);
}

// A name written without its zero ends with its chunk: nothing of the chunk
// after it is printed.
TEST(SceneToolMaterials, WriteMaterialsNamesEndWithTheirChunks) {
    // Red is written without its zero, next to a colour and T and B file names.
    material_fixtures::material m = {"Red", {1, 2, 3}, {}, "WOOD.IFF", "BUMPS.IFF", "", true, false};
    run_result r = scene_tool("unterminated", material_fixtures::scene_file({m}, false), {"--write-materials"});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    // "M: Red" is only 6 characters, so three tabs reach column 24. The B name must end as
    // BUMPS.IFF with nothing of its chunk after it.
    EXPECT_EQ(r.out, "M: Red\t\t\tC: 1 2 3\tT: WOOD.IFF\tB: BUMPS.IFF\n");
}

}  // namespace

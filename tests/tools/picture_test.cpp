// velmora7-picture on pictures of our own writer and, where netpbm is
// installed, on netpbm's: netpbm's ILBMs must give the pixels of the PPM they
// came from (with a mask plane, exactly ilbmtoppm's), its HAM and
// extra-half-brite ones are refused, and netpbm must read our pictures as we
// do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/iff_pictures.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;
namespace ip = iff_pictures;
using ip::bytes;

// Fixture for every test here: SetUp gives each test an empty folder of its own and TearDown
// removes it, so the fixed names that the tests reuse ("in.iff", "out.png", "bad.png") never meet
// another test's files.
class PictureTool : public ::testing::Test {
protected:
    fs::path dir_;
    void SetUp() override {
        // The folder is named by process id; remove_all first clears anything a run with the same
        // id left behind, so create_directories always starts from an empty folder.
        dir_ = fs::temp_directory_path() / ("velmora7-picture-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path put(const std::string &name, const bytes &data) {
        const fs::path p = dir_ / name;
        // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned, so the tool always reads all of the data; a file
        // of the same name is overwritten.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
        return p;
    }
    // Runs the built tool with the arguments as given (every caller puts the input path first and
    // the output path second) and returns its exit status and captured output.
    run_result tool(std::vector<std::string> args) {
        launch_plan plan;
        plan.program = VELMORA7_PICTURE;
        plan.name = "picture";
        plan.args = std::move(args);
        return run_program(plan);
    }
};

// The picture's pixels through its palette.
bytes rgb_of(const ip::picture &p) {
    bytes out;
    // Each pixel value is a palette index i whose colour is the three bytes from 3i on; index 5,
    // for example, takes palette bytes 15, 16 and 17. The result has three bytes per pixel in row
    // order, the layout read_png returns.
    for (uint8_t i : p.pixels) out.insert(out.end(), p.palette.begin() + i * 3, p.palette.begin() + i * 3 + 3);
    return out;
}

TEST_F(PictureTool, PicturesAtTheirOwnSize) {
    // The widths include 37, 17 and 9, which are not multiples of 16, and both layouts appear with
    // compression 1 (byte-run packed) and 0 (stored).
    struct Case {
        int32_t width, height, planes;
        bool pbm;
        uint8_t compression;
    } cases[] = {{37, 29, 5, false, 1}, {17, 3, 8, false, 0}, {320, 200, 5, false, 1}, {166, 182, 8, true, 1},
                 {9, 4, 8, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.pbm ? " PBM" : " ILBM"));
        const ip::picture p = ip::pattern(c.width, c.height, c.planes, c.pbm, c.compression);
        // Each case overwrites the same input and output files.
        const fs::path in = put("in.iff", ip::write(p)), out = dir_ / "out.png";
        run_result r = tool({in.string(), out.string()});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        uint32_t w = 0, h = 0;
        // Without --texture the PNG keeps the picture's own size, and every pixel must equal its
        // palette colour exactly.
        EXPECT_EQ(read_png(out, &w, &h), rgb_of(p));
        EXPECT_EQ(w, uint32_t(c.width));
        EXPECT_EQ(h, uint32_t(c.height));
    }
}

TEST_F(PictureTool, TextureIsTheEnginesResampling) {
    // Neither side of 166 by 182 is a power of two, so the resampling to 256 by 256 shows in both
    // directions.
    const ip::picture p = ip::pattern(166, 182, 8, true, 1);
    const fs::path in = put("in.iff", ip::write(p)), out = dir_ / "tex.png";
    run_result r = tool({in.string(), out.string(), "--texture"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    uint32_t w = 0, h = 0;
    const bytes px = read_png(out, &w, &h);
    ASSERT_EQ(w, 256u);
    ASSERT_EQ(h, 256u);
    // Every fifth row and every third column is checked: 52 rows by 86 columns of samples spread
    // over the whole texture.
    for (int32_t i = 0; i < 256; i += 5)
        for (int32_t j = 0; j < 256; j += 3) {
            // The expected pixel is the nearest source pixel by truncation: row (i * 182) >> 8 and
            // column (j * 166) >> 8. For i = 255 the row is 46410 >> 8 = 181, and for j = 255 the
            // column is 42330 >> 8 = 165, the last ones, so the index stays inside the picture.
            const uint8_t *want = p.palette.data() + p.pixels[size_t((i * 182) >> 8) * 166 + size_t((j * 166) >> 8)] * 3;
            const uint8_t *got = px.data() + size_t(i * 256 + j) * 3;
            ASSERT_EQ(bytes(got, got + 3), bytes(want, want + 3)) << i << " " << j;
        }
}

// Both modes refuse the same files with the same message, and leave no file.
TEST_F(PictureTool, FailuresSayWhyAndLeaveNoFile) {
    // A 16 by 16, four-plane, packed ILBM is the base that the broken files are made from.
    const ip::picture pic = ip::pattern(16, 16, 4, false, 1);
    const bytes good = ip::write(pic);
    bytes jpeg = good;
    // Overwriting the first two bytes removes the "FORM" tag, which is what the expected message
    // reports.
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    bytes nine_planes = good;
    // Byte 20 + 8 is BMHD's plane count: the FORM header (12 bytes) and BMHD's chunk header (8
    // bytes) come first, and the plane count sits 8 bytes into BMHD's data.
    nine_planes[20 + 8] = 9;
    // A stored BODY 8 bytes short of the picture, then a chunk whose bytes
    // would make up the rest.
    ip::picture stored = pic;
    // Stored rows make the BODY exactly as long as the picture's data, so removing 8 bytes leaves
    // it short by a known amount.
    stored.compression = 0;
    std::vector<ip::named_chunk> chunks = ip::chunks(stored);
    chunks[2].data.erase(chunks[2].data.end() - 8, chunks[2].data.end());
    // The 40 bytes of ANNO after it would cover the missing 8, so the expected message shows that
    // the tool stops at the BODY's own length and does not read on into the next chunk.
    chunks.push_back({"ANNO", bytes(40, 'x')});
    const bytes short_body = ip::form("ILBM", chunks);
    ip::picture masked_pbm = ip::pattern(8, 3, 8, true, 1);
    // Masking 1 adds a mask plane, which the tool accepts for ILBM (see the netpbm mask test) but
    // refuses for PBM.
    masked_pbm.masking = 1;
    struct Case {
        const char *what;
        bytes data;
        std::string message;
    } cases[] = {
        {"JPEG bytes", jpeg, "FORM not found."},
        {"nine planes", nine_planes, "9-plane pictures not supported."},
        {"body cut short", bytes(good.begin(), good.end() - 4), "FORM runs past the end of the file."},
        {"no body", bytes(good.begin(), good.begin() + 60), "FORM runs past the end of the file."},
        {"text", {'M', ':', ' ', 'A'}, "FORM not found."},
        {"a short BODY, then another chunk", short_body, "BODY too short for the picture."},
        {"a PBM with a mask plane", ip::write(masked_pbm), "PBM pictures with a mask plane not supported."},
    };
    for (const Case &c : cases) {
        // Every bad file is tried without and with --texture, and the message must not depend on
        // the mode.
        for (bool as_texture : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (as_texture ? " --texture" : ""));
            const fs::path in = put("bad.iff", c.data), out = dir_ / "bad.png";
            std::vector<std::string> args = {in.string(), out.string()};
            if (as_texture) args.push_back("--texture");
            run_result r = tool(args);
            EXPECT_TRUE(r.exited_with(1));
            // All of standard error is compared: program name, input path, reason and one newline.
            EXPECT_EQ(r.err, "velmora7-picture: " + in.string() + ": " + c.message + "\n");
            EXPECT_FALSE(fs::exists(out));
            // No ".part" file may remain next to the output either, whichever mode ran.
            EXPECT_FALSE(fs::exists(dir_ / "bad.png.part"));
        }
    }
    // A missing input also exits with 1; only part of its message is checked.
    run_result r = tool({(dir_ / "missing.iff").string(), (dir_ / "x.png").string()});
    EXPECT_TRUE(r.exited_with(1));
    EXPECT_NE(r.err.find("File not found!"), std::string::npos) << r.err;
    // Wrong argument counts and unknown options are usage errors, with exit code 2 rather than 1.
    EXPECT_TRUE(tool({"only-one"}).exited_with(2));
    EXPECT_TRUE(tool({"a", "b", "--nope"}).exited_with(2));
}

#if defined(VELMORA7_PPMTOILBM) && defined(VELMORA7_ILBMTOPPM)

// A binary PPM of the picture's colours.
bytes ppm_of(const ip::picture &p) {
    // NetpbmReadsOurPictures compares this result with ilbmtoppm's output byte for byte, so the
    // header's spacing and newlines matter as much as the pixels.
    const std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    bytes out(head.begin(), head.end());
    const bytes rgb = rgb_of(p);
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

// Reads a whole file as bytes, to compare the files netpbm writes.
bytes file_bytes(const fs::path &p) {
    const std::string s = read_file(p);
    return bytes(s.begin(), s.end());
}

// netpbm's ILBMs of several widths, plane counts and both compressions: the
// tool gives back the PPM's pixels.
TEST_F(PictureTool, NetpbmIlbmsDecodeToTheirPpm) {
    struct Case {
        int32_t width, height, planes;
        const char *options;
    } cases[] = {{37, 29, 5, ""}, {37, 29, 8, "-maxplanes 8"}, {320, 200, 5, ""}, {1, 7, 1, ""},
                 {100, 50, 8, "-maxplanes 8 -nocompress"}, {17, 17, 4, "-nocompress"}, {166, 182, 8, "-maxplanes 8"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.options);
        // Only the pattern's colours reach ppmtoilbm, through the PPM; the ILBM's layout comes
        // from the case's options.
        ip::picture p = ip::pattern(c.width, c.height, c.planes, false, 1);
        const fs::path ppm = put("in.ppm", ppm_of(p)), ilbm = dir_ / "in.ilbm", png = dir_ / "out.png";
        // The shell redirects ppmtoilbm's output into the ILBM and drops its messages; std::system
        // returns 0 only when the command exited with 0.
        const std::string cmd = std::string(VELMORA7_PPMTOILBM) + " " + c.options + " " + ppm.string() + " > " +
                                ilbm.string() + " 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        run_result r = tool({ilbm.string(), png.string()});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        uint32_t w = 0, h = 0;
        // Only the pixels are compared here; w and h are filled in but not checked.
        EXPECT_EQ(read_png(png, &w, &h), rgb_of(p));
    }
}

// The tool's picture as netpbm's PPM bytes.
bytes ppm_of_png(const fs::path &png) {
    uint32_t w = 0, h = 0;
    const bytes rgb = read_png(png, &w, &h);
    // The PNG's pixels under the same header layout as ppm_of, so the result can equal ilbmtoppm's
    // file byte for byte.
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    bytes out(head.begin(), head.end());
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

// A plain PBM mask of the picture's size: every third pixel transparent.
bytes mask_of(const ip::picture &p) {
    std::string text = "P1\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    for (int32_t y = 0; y < p.height; y++) {
        // A pixel gets "0" when x + y is a multiple of 3: in row 0 that is x = 0, 3, 6, and in row
        // 1 x = 2, 5, 8, so the stripe moves along one pixel per row.
        for (int32_t x = 0; x < p.width; x++) text += (x + y) % 3 == 0 ? "0 " : "1 ";
        text += "\n";
    }
    return bytes(text.begin(), text.end());
}

// ppmtoilbm's pictures with a mask plane (one more plane-row after each row's
// planes): the tool gives exactly ilbmtoppm's pixels. (The mask comes from a
// file: ppmtoilbm 11.1 corrupts its heap making one from -transparent.)
TEST_F(PictureTool, NetpbmMaskPlanesDecodeAsIlbmtoppm) {
    struct Case {
        int32_t width, height, planes;
        const char *options;
    } cases[] = {{37, 29, 5, ""},         {16, 8, 3, "-nocompress"}, {100, 50, 8, "-maxplanes 8"},
                 {9, 40, 1, "-nocompress"}, {320, 200, 5, ""},         {166, 182, 8, "-maxplanes 8 -nocompress"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.options);
        const ip::picture p = ip::pattern(c.width, c.height, c.planes, false, 1);
        const fs::path ppm = put("in.ppm", ppm_of(p)), mask = put("mask.pbm", mask_of(p)), ilbm = dir_ / "in.ilbm",
                       png = dir_ / "out.png", reference = dir_ / "reference.ppm";
        // -mmethod maskplane asks for the mask as an extra plane, and -maskfile supplies the PBM
        // built by mask_of.
        const std::string make = std::string(VELMORA7_PPMTOILBM) + " -mmethod maskplane -maskfile " + mask.string() +
                                 " " + c.options + " " + ppm.string() + " > " + ilbm.string() + " 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        const bytes file = file_bytes(ilbm);
        ASSERT_GT(file.size(), 40u);
        // Bytes 28 and 29 of the file are BMHD's plane count and masking byte. The plane count
        // must leave out the mask, and masking must be 1, or the file would not test a mask plane
        // at all.
        ASSERT_EQ(file[20 + 8], c.planes) << "planes";
        ASSERT_EQ(file[20 + 9], 1) << "ppmtoilbm wrote no mask plane";
        const std::string ref =
            std::string(VELMORA7_ILBMTOPPM) + " " + ilbm.string() + " > " + reference.string() + " 2>/dev/null";
        // The reference is ilbmtoppm's PPM of the same ILBM, whatever it does with the masked
        // pixels.
        ASSERT_EQ(std::system(ref.c_str()), 0) << ref;
        run_result r = tool({ilbm.string(), png.string()});
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        // The tool's PNG, rebuilt as a PPM, must equal that file exactly, header included.
        EXPECT_EQ(ppm_of_png(png), file_bytes(reference));
    }
}

// ppmtoilbm's HAM and extra-half-brite pictures are refused by name in both
// modes, leaving no file.
TEST_F(PictureTool, NetpbmHamAndHalfBriteAreRefused) {
    struct Case {
        const char *options;
        std::string message;
    } cases[] = {{"-hamforce", "HAM pictures not supported."},
                 {"-ham8", "HAM pictures not supported."},
                 {"-camg 0x80", "Extra-half-brite pictures not supported."}};
    // One picture and one PPM serve all the cases; each case rewrites in.ilbm with its own
    // options.
    const ip::picture p = ip::pattern(40, 20, 5, false, 1);
    const fs::path ppm = put("in.ppm", ppm_of(p)), ilbm = dir_ / "in.ilbm", png = dir_ / "out.png";
    for (const Case &c : cases) {
        const std::string make =
            std::string(VELMORA7_PPMTOILBM) + " " + c.options + " " + ppm.string() + " > " + ilbm.string() + " 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        for (bool as_texture : {false, true}) {
            SCOPED_TRACE(std::string(c.options) + (as_texture ? " --texture" : ""));
            std::vector<std::string> args = {ilbm.string(), png.string()};
            if (as_texture) args.push_back("--texture");
            run_result r = tool(args);
            EXPECT_TRUE(r.exited_with(1));
            // Both HAM options share one message, and -camg 0x80 gets the extra-half-brite one.
            EXPECT_EQ(r.err, "velmora7-picture: " + ilbm.string() + ": " + c.message + "\n");
            EXPECT_FALSE(fs::exists(png));
        }
    }
}

// Our own pictures, ILBM and PBM, stored and compressed, through ilbmtoppm.
TEST_F(PictureTool, NetpbmReadsOurPictures) {
    struct Case {
        int32_t width, height, planes;
        bool pbm;
        uint8_t compression;
    } cases[] = {{37, 29, 5, false, 1}, {17, 3, 8, false, 0}, {320, 200, 5, false, 1}, {1, 1, 1, false, 1},
                 {166, 182, 8, true, 1}, {9, 4, 8, true, 0}, {64, 10, 8, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.pbm ? " PBM" : " ILBM") +
                     " compression " + std::to_string(c.compression));
        // Made by our own writer; the cases include a 1 by 1 one-plane ILBM and stored PBMs.
        const ip::picture p = ip::pattern(c.width, c.height, c.planes, c.pbm, c.compression);
        const fs::path in = put("ours.iff", ip::write(p)), ppm = dir_ / "ours.ppm";
        const std::string cmd =
            std::string(VELMORA7_ILBMTOPPM) + " " + in.string() + " > " + ppm.string() + " 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // ilbmtoppm's PPM must equal ppm_of of the same picture byte for byte, header included.
        EXPECT_EQ(file_bytes(ppm), ppm_of(p));
    }
}

#endif

}  // namespace

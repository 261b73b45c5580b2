// The IFF picture decoder and the texture conversion: pictures written by the
// tests' own writer (ILBM and PBM, stored and compressed, widths that need row
// padding, mask planes, short palettes, chunks that a search by bytes would
// mistake), hand-made bodies for the ByteRun1 control bytes, damaged and cut
// short files and modes the decoder does not draw, which must fail with their
// status without reading or writing outside the data.
#include "loaders/iff.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "loaders/stream.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/iff_pictures.h"

namespace {

using engine_test::AllocSpy;
using iff_pictures::bytes;
using iff_pictures::picture;
namespace ip = iff_pictures;

// Fixture for the IFF tests. It writes the test's picture files to disk and deletes them
// afterwards. TearDown restores stream selection 0 before the engine fixture's own teardown, so a
// test that selected memory streams and then stopped on a failed ASSERT does not leave that
// selection for the next test.
class Iff : public engine_test::EngineTest {
protected:
    // Every path that file() has written, deleted in TearDown. Its size also numbers the next
    // file.
    std::vector<std::string> files_;
    void TearDown() override {
        for (const std::string &f : files_) std::remove(f.c_str());
        stream_select(0);
        EngineTest::TearDown();
    }
    // Builds a unique path from the temp directory, the process id, the count of files written so
    // far and the caller's suffix. For example, the third file with suffix "_X.IFF" becomes
    // "<temp>iff_test_<pid>_2_X.IFF", so files of one test or of parallel runs do not collide.
    std::string file(const bytes &data, const std::string &name = "") {
        std::string path = testing::TempDir() + "iff_test_" + std::to_string(getpid()) + "_" +
                           std::to_string(files_.size()) + name;
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        files_.push_back(path);
        return path;
    }
};

// The texture the engine must make of a picture: nearest neighbour with
// sx = min(width, 256) and sy = min(height, 256).
void expect_texture_of(const picture &p, r3d_texture t) {
    // The texture must exist before any texel is compared. ASSERT returns from this helper only,
    // and the caller goes on.
    ASSERT_NE(t, nullptr);
    // Pictures wider or taller than 256 are sampled over their first 256 columns or rows at one
    // texel a pixel. Smaller ones are stretched: a 166-wide picture gives column (200 * 166) >> 8
    // = 129 for texel column 200.
    const int32_t sx = p.width < 256 ? p.width : 256, sy = p.height < 256 ? p.height : 256;
    // Counts every wrong texel but reports only the first five, so a broken texture does not flood
    // the log.
    int32_t wrong = 0;
    for (int32_t i = 0; i < 256; i++)
        for (int32_t j = 0; j < 256; j++) {
            uint8_t want = p.pixels[size_t((i * sy) >> 8) * size_t(p.width) + size_t((j * sx) >> 8)];
            if (t[i * 256 + j] != want && wrong++ < 5)
                ADD_FAILURE() << "texel row " << i << " column " << j << ": " << int(t[i * 256 + j]) << " not "
                              << int(want);
        }
    EXPECT_EQ(wrong, 0);
    // In an 8-bit texture the 65536 index bytes come first and the palette follows them. Only as
    // many palette bytes as the picture gave are compared.
    EXPECT_EQ(0, std::memcmp(t + 65536, p.palette.data(), p.palette.size()));
}

TEST_F(Iff, Pbm166x182IsSampledTexelByTexel) {
    const picture p = ip::pattern(166, 182, 8, true, 1);
    const bytes data = ip::write(p);
    // Depth 8 asks for an index texture, which expect_texture_of reads as indices plus a palette.
    r3d_texture t = r3d_load_texture_mem(data.data(), uint32_t(data.size()), 8);
    EXPECT_EQ(iff_info.width, 166);
    EXPECT_EQ(iff_info.height, 182);
    EXPECT_EQ(iff_info.planes, 8);
    EXPECT_EQ(iff_info.kind, IFF_PBM);
    EXPECT_STREQ(iff_status, "Picture loaded ok.");
    expect_texture_of(p, t);
    // Texel (i, j) is pixel ((i * 182) >> 8, (j * 166) >> 8): two by hand.
    EXPECT_EQ(t[255 * 256 + 255], p.pixels[size_t(181) * 166 + 165]);
    EXPECT_EQ(t[100 * 256 + 200], p.pixels[size_t(71) * 166 + 129]);
    // A texture loaded from memory has no name. A texture from a file carries part of the file
    // name, as LoadFileAndNames checks.
    EXPECT_EQ(r3d_texture_head(t)->name[0], 0) << "memory pictures stay unnamed";
    r3d_texture_free(t);
}

// A null destination stops the decode after the header. The call returns -1 with a status, but the
// header's fields reach iff_info and the palette is not touched.
TEST_F(Iff, HeaderOnlyReadLeavesThePaletteAlone) {
    const bytes data = ip::write(ip::pattern(40, 30, 5, false, 1));
    uint8_t palette[768];
    std::memset(palette, 0xAB, sizeof palette);
    // Cleared first, so the fields checked below can only have come from this call.
    iff_info = {};
    EXPECT_EQ(iff_decode(data.data(), uint32_t(data.size()), nullptr, palette), -1);
    EXPECT_STREQ(iff_status, "Destination is NULL.");
    EXPECT_EQ(iff_info.width, 40);
    EXPECT_EQ(iff_info.height, 30);
    EXPECT_EQ(iff_info.planes, 5);
    EXPECT_EQ(iff_info.kind, IFF_ILBM);
    for (uint8_t b : palette) ASSERT_EQ(b, 0xAB);
}

// A one-row PBM whose BODY is given byte by byte.
bytes pbm_with_body(int32_t width, const bytes &body, uint8_t compression = 1) {
    // The picture has one row of width pixels, so the decoded output is exactly width bytes and
    // the BODY alone decides what lands there.
    picture p;
    p.width = width;
    p.height = 1;
    p.pbm = true;
    p.compression = compression;
    // A full palette of zeros, so the CMAP never causes a failure in these cases.
    p.palette.assign(768, 0);
    // Chunks in the order BMHD, CMAP, BODY: just enough for the decoder to reach the BODY.
    return ip::form("PBM ", {{"BMHD", ip::bmhd(p)}, {"CMAP", p.palette}, {"BODY", body}});
}

TEST_F(Iff, ControlBytes) {
    // Each case gives the output width, the BODY's bytes, the expected result (-1 decoded, 0
    // refused) and the bytes expected in the output. Worked through the first case: 0x80 writes
    // nothing, 0xFF (-1) repeats the next byte 1 - (-1) = 2 times, and 0x02 copies the 3 bytes
    // after it, which makes 5 bytes for width 5. 0x81 (-127) asks for 128 repeats, and 0xFE (-2)
    // asks for 3 of which only 2 fit.
    struct Case {
        const char *what;
        int32_t width;
        bytes body;
        int32_t result;
        bytes want;
    } cases[] = {
        {"0x80 is skipped, 0xFF 0x2A writes two, 0x02 copies three", 5,
         {0x80, 0xFF, 0x2A, 0x02, 1, 2, 3}, -1, {0x2A, 0x2A, 1, 2, 3}},
        {"0x80 alone does nothing", 1, {0x80, 0x80, 0x00, 9}, -1, {9}},
        {"0x81 repeats 128 times, cut at the output size", 5, {0x81, 7}, -1, {7, 7, 7, 7, 7}},
        {"a copy run crossing the output size stops there", 3, {0x04, 1, 2, 3, 4, 5}, -1, {1, 2, 3}},
        {"a repeat crossing the output size stops there", 4, {0x01, 1, 2, 0xFE, 8}, -1, {1, 2, 8, 8}},
        {"a copy run cut short by the BODY's end", 6, {0x05, 1, 2}, 0, {}},
        {"a repeat without its byte", 2, {0xFF}, 0, {}},
        {"no control byte at all", 1, {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bytes data = pbm_with_body(c.width, c.body);
        // Exactly the data: the sanitizers catch a read past it; a guard
        // after the output catches a write past it.
        std::vector<uint8_t> heap(data);
        // Sixteen guard bytes of 0xEE follow the width bytes that a correct decode fills.
        bytes out(size_t(c.width) + 16, 0xEE);
        uint8_t palette[768];
        EXPECT_EQ(iff_decode(heap.data(), uint32_t(heap.size()), out.data(), palette), c.result);
        // On a refusal only the status is checked. The output's contents are then left
        // unspecified.
        if (c.result == 0) {
            EXPECT_STREQ(iff_status, "BODY too short for the picture.");
            continue;
        }
        EXPECT_EQ(bytes(out.begin(), out.begin() + c.width), c.want);
        // Every guard byte must still be 0xEE: nothing was written past the row.
        for (size_t i = size_t(c.width); i < out.size(); i++) ASSERT_EQ(out[i], 0xEE) << "written past the output";
    }
}

TEST_F(Iff, StoredRowsAreCopied) {
    // Compression 0 stores the row as it is, so bytes that would be control bytes in a packed BODY
    // must come through unchanged.
    const bytes data = pbm_with_body(4, {0x80, 0xFF, 0x02, 9}, 0);
    bytes out(4);
    uint8_t palette[768];
    EXPECT_EQ(iff_decode(data.data(), uint32_t(data.size()), out.data(), palette), -1);
    EXPECT_EQ(out, (bytes{0x80, 0xFF, 0x02, 9}));
    // A stored BODY of 4 bytes for a 5-pixel row is refused rather than completed.
    const bytes short_data = pbm_with_body(5, {1, 2, 3, 4}, 0);
    EXPECT_EQ(iff_decode(short_data.data(), uint32_t(short_data.size()), out.data(), palette), 0);
}

TEST_F(Iff, FileKinds) {
    // Each case pairs the leading bytes of a file with the kind number that iff_file_kind must
    // return. A start that is cut short or matches nothing gives 7, and so does an empty block.
    struct Case {
        bytes start;
        int32_t kind;
    } cases[] = {
        {{'F', 'O', 'R', 'M'}, 0}, {{0xFF, 0xD8, 0xFF, 0xE0}, 1}, {{'M', ':', ' '}, 2}, {{'M', 'M', 0}, 3},
        {{0xAA, 0x3D}, 4},         {{0xFF, 0x3D}, 5},             {{0xC2, 0x3D}, 6},    {{'O', 'F'}, 7},
        {{'F'}, 7},                {{}, 7},
    };
    // Selection 1 makes the stream_block overload read from memory blocks.
    stream_select(1);
    for (const Case &c : cases) {
        // An exact-size heap copy, so reading past the given bytes shows up under the sanitizers.
        std::vector<uint8_t> heap(c.start);
        stream_block block = {heap.data(), uint32_t(heap.size())};
        EXPECT_EQ(iff_file_kind(&block), c.kind) << c.start.size() << " bytes";
    }
    // Back to selection 0 before the path overload is tried on a file that does not exist.
    stream_select(0);
    // A missing file gives 7, the same kind as bytes that match nothing.
    EXPECT_EQ(iff_file_kind("/nonexistent/picture.iff"), 7);
}

TEST_F(Iff, JpegBytesAreRefusedWhateverFollows) {
    bytes data = ip::write(ip::pattern(16, 16, 4, false, 1));
    // Only the first two bytes change. The rest of the file is still a valid FORM, which the
    // decoder must not look for past a start it does not accept.
    data[0] = 0xFF;
    data[1] = 0xD8;
    uint8_t palette[768];
    bytes out(16 * 16);
    // The decoder and the texture conversion refuse the same files.
    EXPECT_EQ(iff_decode(data.data(), uint32_t(data.size()), out.data(), palette), 0);
    EXPECT_STREQ(iff_status, "FORM not found.");
    // The spy records allocations from here on, so "held" counts what the refused texture load
    // leaves behind.
    AllocSpy::install();
    EXPECT_EQ(r3d_load_texture_mem(data.data(), uint32_t(data.size()), 32), nullptr);
    EXPECT_EQ(AllocSpy::held, 0);
}

// At 320 pixels a plane-row is 320 / 8 = 40 bytes, and the 5 planes make a picture row of 200
// bytes. The planar decode is therefore 200 rows of 200 bytes.
TEST_F(Iff, Ilbm320x5PlanesHas40BytesAPlaneRow) {
    const picture p = ip::pattern(320, 200, 5, false, 1);
    const bytes data = ip::write(p);
    // With no destination and no palette the decode stops after the header. This query is what
    // makes iff_decoded_size valid for the buffer below.
    EXPECT_EQ(iff_decode(data.data(), uint32_t(data.size()), nullptr, nullptr), -1);
    ASSERT_EQ(iff_decoded_size(), 200u * 200u);
    bytes planar(iff_decoded_size());
    uint8_t palette[768];
    ASSERT_EQ(iff_decode(data.data(), uint32_t(data.size()), planar.data(), palette), -1);
    // Row 7, plane 3, pixel 100: byte 7 * 200 + 3 * 40 + 12, bit 3.
    EXPECT_EQ(planar[7 * 200 + 3 * 40 + 12] >> 3 & 1, p.pixels[7 * 320 + 100] >> 3 & 1);
    bytes chunky(320 * 200);
    // The two-argument form gets no shape of its own, so it must follow the decode of this same
    // picture.
    iff_planar_to_chunky(planar.data(), chunky.data());
    EXPECT_EQ(chunky, p.pixels);
    r3d_texture t = r3d_load_texture_mem(data.data(), uint32_t(data.size()), 8);
    expect_texture_of(p, t);  // the left 256 columns at one texel a pixel
    r3d_texture_free(t);
}

// Every kind of picture the writers make, at widths that need row padding.
TEST_F(Iff, PicturesOfEveryShapeDecodeToTheirPixels) {
    // The cases cover ILBM and PBM, stored and compressed, and every plane count from 1 to 8. They
    // include widths that are not multiples of 16 and pictures larger than 256 in either
    // direction.
    struct Case {
        int32_t width, height, planes;
        bool pbm;
        uint8_t compression;
    } cases[] = {
        {16, 16, 1, false, 1},  {1, 1, 1, false, 1},    {7, 3, 3, false, 1},    {17, 9, 8, false, 1},
        {33, 40, 4, false, 0},  {166, 182, 8, false, 0}, {300, 10, 5, false, 1}, {640, 300, 2, false, 1},
        {320, 200, 5, false, 0}, {5, 5, 8, true, 1},     {7, 4, 8, true, 0},     {256, 256, 8, true, 1},
        {400, 260, 8, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " planes " +
                     std::to_string(c.planes) + (c.pbm ? " PBM" : " ILBM") + " compression " +
                     std::to_string(c.compression));
        const picture p = ip::pattern(c.width, c.height, c.planes, c.pbm, c.compression);
        const bytes data = ip::write(p);
        // The spy is installed just before the load so that it counts only the allocations of the
        // texture load.
        AllocSpy::install();
        r3d_texture t = r3d_load_texture_mem(data.data(), uint32_t(data.size()), 8);
        // One block held after the load means every buffer used while decoding was freed and only
        // the texture remains.
        EXPECT_EQ(AllocSpy::held, 1) << "only the texture is left";
        AllocSpy::remove();
        expect_texture_of(p, t);
        r3d_texture_free(t);
    }
}

TEST_F(Iff, PlanarToChunkyByHand) {
    // Width 10 (plane-rows of 2 bytes), 2 planes, one row: plane 0 sets
    // pixels 0 and 9, plane 1 sets pixels 0 and 8.
    const uint8_t src[] = {0x80, 0x40, 0x80, 0x80};
    uint8_t out[10];
    // The five-argument form takes width, height and planes directly and also stores width and
    // planes in iff_info, as the next two checks show.
    iff_planar_to_chunky(src, out, 10, 1, 2);
    EXPECT_EQ(iff_info.width, 10);
    EXPECT_EQ(iff_info.planes, 2);
    // A pixel's value is its plane 0 bit plus twice its plane 1 bit. Pixel 0 has both bits (3),
    // pixel 8 has only plane 1's bit (2) and pixel 9 only plane 0's bit (1). Bits are read from
    // the high end of each byte, so bit 6 of byte 1 is pixel 9.
    const uint8_t want[10] = {3, 0, 0, 0, 0, 0, 0, 0, 2, 1};
    EXPECT_EQ(0, std::memcmp(out, want, 10));
}

TEST_F(Iff, ExpandPalette) {
    uint8_t palette[768] = {};
    const uint8_t colours[][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {8, 4, 8}, {7, 3, 7}};
    for (int32_t c = 0; c < 6; c++) std::memcpy(palette + c * 3, colours[c], 3);
    // 16 bits is 5-6-5: {8, 4, 8} gives (8 >> 3) << 11 | (4 >> 2) << 5 | 8 >> 3 = 0x0821. {7, 3,
    // 7} loses every bit to the shifts and gives 0.
    const uint16_t want16[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821, 0x0000};
    const uint32_t want32[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x080408, 0x070307};
    // In place: the indices at the start of the block they expand into.
    alignas(4) uint8_t block16[12] = {0, 1, 2, 3, 4, 5};
    iff_expand_palette(block16, palette, block16, 6, 16);
    alignas(4) uint8_t block32[24] = {0, 1, 2, 3, 4, 5};
    iff_expand_palette(block32, palette, block32, 6, 32);
    for (int32_t i = 0; i < 6; i++) {
        uint16_t v16;
        uint32_t v32;
        std::memcpy(&v16, block16 + i * 2, 2);
        std::memcpy(&v32, block32 + i * 4, 4);
        EXPECT_EQ(v16, want16[i]) << i;
        EXPECT_EQ(v32, want32[i]) << i;
    }
}

TEST_F(Iff, TexturesAt16And32Bits) {
    const picture p = ip::pattern(64, 64, 4, false, 1);
    const bytes data = ip::write(p);
    // The same file is converted at two depths, and their texels are compared with the palette
    // colours below.
    r3d_texture t16 = r3d_load_texture_mem(data.data(), uint32_t(data.size()), 16);
    r3d_texture t32 = r3d_load_texture_mem(data.data(), uint32_t(data.size()), 32);
    ASSERT_NE(t16, nullptr);
    ASSERT_NE(t32, nullptr);
    EXPECT_EQ(r3d_texture_head(t32)->depth, 32);
    for (int32_t i : {0, 1, 300, 65535}) {
        // A 64 x 64 picture fills 256 texels from 64 pixels, so row and column are the texel's row
        // and column shifted right by 2. Texel 300 is row 1, column 44, which is pixel row 0,
        // column 11.
        const uint8_t *rgb = p.palette.data() + p.pixels[size_t((i >> 8) >> 2) * 64 + size_t((i & 255) >> 2)] * 3;
        uint32_t v32;
        uint16_t v16;
        std::memcpy(&v32, t32 + i * 4, 4);
        std::memcpy(&v16, t16 + i * 2, 2);
        EXPECT_EQ(v32, uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]) << i;
        EXPECT_EQ(v16, (rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3) << i;
    }
    r3d_texture_free(t16);
    r3d_texture_free(t32);
    // Depth 24 is not one of the depths accepted, so no texture is made.
    EXPECT_EQ(r3d_load_texture_mem(data.data(), uint32_t(data.size()), 24), nullptr);
}

// IFF lengths are big-endian: the most significant byte is written first.
void put_be32_at(bytes &b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A picture's chunks, changed by edit, in a FORM of its type.
template <class Edit>
bytes edited(const picture &p, Edit edit) {
    // The picture's chunks in the writer's order, so index 0 is the BMHD and index 2 the BODY.
    std::vector<ip::named_chunk> chunks = ip::chunks(p);
    edit(chunks);
    return ip::form(p.pbm ? "PBM " : "ILBM", chunks);
}

TEST_F(Iff, DamagedPicturesFailWithTheirStatus) {
    const picture pic = ip::pattern(20, 10, 4, false, 1);
    const bytes good = ip::write(pic);
    // Copies the good file with one byte replaced.
    auto with = [&](size_t at, uint8_t v) {
        bytes b = good;
        b[at] = v;
        return b;
    };
    const size_t head = 20;  // the BMHD's data: FORM(12) + BMHD header(8)
    // The BMHD's data is 20 bytes long, so the CMAP's ID starts 20 bytes after it and its length 4
    // bytes later.
    const size_t cmap = head + 20;  // the CMAP's header
    // Replaces every 4-byte run equal to id, wherever it falls in the file.
    auto renamed = [&](const char *id, const char *to) {
        bytes b = good;
        for (size_t i = 0; i + 4 <= b.size(); i++)
            if (std::memcmp(&b[i], id, 4) == 0) std::memcpy(&b[i], to, 4);
        return b;
    };
    // The FORM's length changed by delta, the file's bytes left as they are.
    auto form_length = [&](int32_t delta) {
        bytes b = good;
        // good.size() - 8 is the correct FORM length, since the FORM's ID and length field are not
        // counted. Delta moves it away from the bytes actually present.
        put_be32_at(b, 4, uint32_t(int64_t(good.size()) - 8 + delta));
        return b;
    };
    // Bytes added inside the FORM after its last chunk.
    auto trailing = [&](const bytes &more) {
        bytes b = good;
        b.insert(b.end(), more.begin(), more.end());
        // The FORM's length is raised to cover the added bytes, so they sit inside the FORM and
        // are read as a chunk.
        put_be32_at(b, 4, uint32_t(b.size() - 8));
        return b;
    };
    picture stored = pic;
    stored.compression = 0;
    // A BODY whose length ends before the picture does, then a chunk whose
    // bytes would complete it.
    auto short_body = [&](const picture &p, size_t cut, uint8_t fill) {
        return edited(p, [&](std::vector<ip::named_chunk> &c) {
            // Trims the BODY's data. The ANNO added after it holds enough bytes that reading on
            // past the BODY's length would seem to complete the picture.
            c[2].data.resize(c[2].data.size() - cut);
            c.push_back({"ANNO", bytes(300, fill)});
        });
    };
    // 4000 x 4000 at 8 planes is 16 MB: a 300 KB file could hold it, its
    // BODY of 2 bytes cannot.
    picture huge;
    huge.width = huge.height = 4000;
    // The 300000-byte ANNO comes first, so the whole file is large enough for the picture. Only
    // the BODY's own length shows that the pixels are missing. The BMHD's fields sit at fixed
    // offsets from head: width and height as two bytes each, planes at 8, compression at 10.
    const bytes huge_in_small_body =
        ip::form("ILBM", {{"ANNO", bytes(300000, 'x')}, {"BMHD", ip::bmhd(huge)}, {"CMAP", pic.palette},
                          {"BODY", {0x00, 0x07}}});
    struct Case {
        const char *what;
        bytes data;
        const char *status;
    } cases[] = {
        {"no form type", renamed("ILBM", "ACBM"), "Invalid picture."},
        {"no BMHD", renamed("BMHD", "BMHX"), "BMHD not found."},
        {"no CMAP", renamed("CMAP", "CMAX"), "CMAP not found."},
        {"no BODY", renamed("BODY", "BODX"), "BODY not found."},
        {"width 0", [&] { bytes b = with(head, 0); b[head + 1] = 0; return b; }(), "Invalid picture."},
        {"height 0", [&] { bytes b = with(head + 2, 0); b[head + 3] = 0; return b; }(), "Invalid picture."},
        {"0 planes", with(head + 8, 0), "Invalid picture."},
        {"9 planes", with(head + 8, 9), "9-plane pictures not supported."},
        {"-1 planes", with(head + 8, 0xFF), "Invalid picture."},
        {"compression 2", with(head + 10, 2), "Invalid picture."},
        {"65535 x 65535 in a few hundred bytes",
         [&] { bytes b = good; for (size_t i = 0; i < 4; i++) b[head + i] = 0xFF; return b; }(), "Invalid picture."},
        {"header cut short", bytes(good.begin(), good.begin() + long(head) + 10), "FORM runs past the end of the file."},
        {"body cut short", bytes(good.begin(), good.end() - 5), "FORM runs past the end of the file."},
        {"a RIFF, not a FORM", [&] { bytes b = good; std::memcpy(b.data(), "RIFF", 4); return b; }(), "FORM not found."},
        {"a FORM too short for its type", form_length(-int32_t(good.size()) + 10), "Invalid picture."},
        {"the FORM a byte longer than the file", form_length(1), "FORM runs past the end of the file."},
        {"the BODY runs past its FORM", form_length(-4), "BODY chunk runs past its FORM."},
        {"the CMAP's length runs past the FORM", [&] { bytes b = good; put_be32_at(b, cmap + 4, 0x10000); return b; }(),
         "CMAP chunk runs past its FORM."},
        {"a chunk's ID cut by the FORM's end", trailing({'D', 'P'}), "A chunk runs past its FORM."},
        {"a chunk's length cut by the FORM's end", trailing({'D', 'P', 'I', ' ', 0}), "DPI  chunk runs past its FORM."},
        {"an unprintable ID", trailing({0x01, 'X', 0xFF, 'Y', 0, 0, 0, 9}), "?X?Y chunk runs past its FORM."},
        {"a BMHD of 12 bytes", edited(pic, [](std::vector<ip::named_chunk> &c) { c[0].data.resize(12); }),
         "BMHD too short."},
        {"a CAMG of 2 bytes", edited(pic, [](std::vector<ip::named_chunk> &c) { c.insert(c.begin() + 1, {"CAMG", {0, 0}}); }),
         "CAMG too short."},
        {"a stored BODY 10 bytes short, then another chunk", short_body(stored, 10, 0x55),
         "BODY too short for the picture."},
        {"a packed BODY 3 bytes short, then a chunk of zeros", short_body(pic, 3, 0x00),
         "BODY too short for the picture."},
        {"16 MB in a BODY of 2 bytes", huge_in_small_body, "BODY too short for the picture."},
    };
    // Each damaged file must be refused with its status by the decoder, and then by the texture
    // load without leaving any allocation.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> heap(c.data);
        // 1600 bytes, more than the good picture decodes to, so a failure here cannot come from a
        // small output buffer.
        bytes out(20 * 10 * 8);
        uint8_t palette[768];
        EXPECT_EQ(iff_decode(heap.data(), uint32_t(heap.size()), out.data(), palette), 0);
        EXPECT_STREQ(iff_status, c.status);
        AllocSpy::install();
        EXPECT_EQ(r3d_load_texture_mem(heap.data(), uint32_t(heap.size()), 8), nullptr);
        EXPECT_EQ(AllocSpy::held, 0);
        // No allocation of 1 MB or more may be asked for. Sizes read from a header, as in the
        // 65535 x 65535 and 4000 x 4000 cases, must be checked against the data before memory is
        // reserved.
        for (size_t bytes_asked : AllocSpy::sizes) EXPECT_LT(bytes_asked, 1u << 20);
        AllocSpy::remove();
    }
}

// Pictures that a search for chunk IDs by their bytes gets wrong: the IDs in
// a palette or an annotation, a header behind 70 KB of text. Walked by their
// lengths they decode to their pixels and palette, as files and as textures.
TEST_F(Iff, ChunksAreWalkedByTheirLengths) {
    picture body_palette = ip::pattern(24, 7, 4, false, 1);
    // The palette's first four bytes spell BODY, which a search for chunk IDs by their bytes would
    // take for the BODY chunk.
    std::memcpy(body_palette.palette.data(), "BODY", 4);  // two colours that spell BODY
    const picture plain = ip::pattern(24, 7, 4, false, 1);
    const picture pbm = ip::pattern(30, 5, 8, true, 1);
    std::string text(70000, ' ');
    // Fills the 70000 characters with a line of text every 80 characters, so the ANNO before the
    // header is long and readable.
    for (size_t i = 0; i + 40 < text.size(); i += 80) text.replace(i, 38, "Made with care, line after line of it.");
    picture hires = plain;
    hires.camg = 0x8004;  // high resolution, interlaced: still indices into the palette
    struct Case {
        const char *what;
        picture p;
        bytes data;
    } cases[] = {
        {"a palette holding BODY", body_palette, ip::write(body_palette)},
        {"70 KB of annotation before the header", pbm,
         edited(pbm, [&](std::vector<ip::named_chunk> &c) { c.insert(c.begin(), {"ANNO", bytes(text.begin(), text.end())}); })},
        {"chunk IDs inside an annotation", plain,
         edited(plain, [](std::vector<ip::named_chunk> &c) {
             const std::string t = "BMHD CMAP BODY, then the real ones";
             c.insert(c.begin(), {"ANNO", bytes(t.begin(), t.end())});
         })},
        {"odd chunks padded, chunks after the BODY", plain,
         edited(plain, [](std::vector<ip::named_chunk> &c) {
             c.insert(c.begin() + 1, {"NAME", {'a', 'b', 'c'}});
             c.push_back({"AUTH", {'x'}});
             c.push_back({"DPI ", {0, 72, 0, 72}});
         })},
        {"a CAMG without HAM or half-brite", hires, ip::write(hires)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> heap(c.data);
        // A header-only pass first, to learn the decoded size for the output buffer.
        ASSERT_EQ(iff_decode(heap.data(), uint32_t(heap.size()), nullptr, nullptr), -1) << iff_status;
        bytes out(iff_decoded_size());
        uint8_t palette[768];
        ASSERT_EQ(iff_decode(heap.data(), uint32_t(heap.size()), out.data(), palette), -1) << iff_status;
        // An ILBM decodes to planes, so it is turned into one byte a pixel before it is compared.
        // A PBM already is one byte a pixel.
        if (!c.p.pbm) {
            bytes chunky(size_t(c.p.width) * size_t(c.p.height));
            iff_planar_to_chunky(out.data(), chunky.data());
            out = chunky;
        }
        EXPECT_EQ(out, c.p.pixels);
        // Only the bytes the picture's palette gave are compared.
        EXPECT_EQ(bytes(palette, palette + c.p.palette.size()), c.p.palette);
        r3d_texture t = r3d_load_texture_mem(heap.data(), uint32_t(heap.size()), 8);
        expect_texture_of(c.p, t);
        r3d_texture_free(t);
    }
}

// Masking 1 adds a mask plane-row after each row's planes, which the decoder
// skips; masking 2 (a transparent colour) and 3 (lasso) add nothing.
TEST_F(Iff, MaskPlanesAreSkipped) {
    struct Case {
        int32_t width, height, planes;
        bool pbm;
        uint8_t compression, masking;
    } cases[] = {
        {37, 5, 5, false, 1, 1}, {16, 3, 1, false, 0, 1}, {17, 4, 8, false, 1, 1}, {40, 6, 3, false, 0, 1},
        {37, 5, 5, false, 1, 2}, {9, 4, 2, false, 0, 3},  {12, 3, 8, true, 1, 2},   {7, 2, 8, true, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " planes " + std::to_string(c.planes) +
                     (c.pbm ? " PBM" : " ILBM") + " compression " + std::to_string(c.compression) + " masking " +
                     std::to_string(c.masking));
        picture p = ip::pattern(c.width, c.height, c.planes, c.pbm, c.compression);
        // Masking 1 makes the writer add the mask plane-rows, while 2 and 3 change only the
        // header.
        p.masking = c.masking;
        const bytes data = ip::write(p);
        AllocSpy::install();
        r3d_texture t = r3d_load_texture_mem(data.data(), uint32_t(data.size()), 8);
        // One block held means the texture alone. On a failure the status explains why.
        EXPECT_EQ(AllocSpy::held, 1) << iff_status;
        AllocSpy::remove();
        expect_texture_of(p, t);
        r3d_texture_free(t);
        // The mask's last row is part of the BODY too.
        if (c.masking == 1 && c.compression == 0) {
            // Drops the BODY's last byte. A stored BODY has no runs, so that byte is exactly the
            // last byte of the last row's mask.
            const bytes cut = edited(p, [](std::vector<ip::named_chunk> &ch) { ch[2].data.pop_back(); });
            // Sized by the decoded size that the texture load above left behind for this picture.
            bytes out(iff_decoded_size());
            uint8_t palette[768];
            EXPECT_EQ(iff_decode(cut.data(), uint32_t(cut.size()), out.data(), palette), 0);
            EXPECT_STREQ(iff_status, "BODY too short for the picture.");
        }
    }
}

// A CMAP of fewer than 256 colours: the entries it does not give are black,
// in the palette and in the texels of every depth.
TEST_F(Iff, EntriesPastAShortPaletteAreBlack) {
    for (size_t cmap_bytes : {size_t(6), size_t(16), size_t(45)}) {
        SCOPED_TRACE(std::to_string(cmap_bytes) + " bytes of CMAP");
        picture p = ip::pattern(24, 8, 4, false, 1);  // indices 0 to 15
        p.palette.resize(cmap_bytes);
        const size_t given = cmap_bytes / 3 * 3;  // whole colours only
        // The writer writes the shortened palette as a shorter CMAP.
        const bytes data = ip::write(p);
        bytes out(24 * 4 * 8);
        uint8_t palette[768];
        // Filled with 0xAB so that the zeros checked below prove the decoder wrote the missing
        // entries.
        std::memset(palette, 0xAB, sizeof palette);
        ASSERT_EQ(iff_decode(data.data(), uint32_t(data.size()), out.data(), palette), -1) << iff_status;
        EXPECT_EQ(bytes(palette, palette + given), bytes(p.palette.begin(), p.palette.begin() + long(given)));
        for (size_t i = given; i < 768; i++) ASSERT_EQ(palette[i], 0) << "palette byte " << i;
        r3d_texture t = r3d_load_texture_mem(data.data(), uint32_t(data.size()), 32);
        ASSERT_NE(t, nullptr);
        int32_t wrong = 0;
        for (int32_t i = 0; i < 65536; i++) {
            // The picture is 24 x 8, so texel row r samples pixel row r * 8 >> 8 and texel column
            // c samples pixel column c * 24 >> 8.
            const size_t index = p.pixels[size_t((i >> 8) * 8 >> 8) * 24 + size_t((i & 255) * 24 >> 8)];
            uint32_t want = 0, got;
            // An index gets its colour only if all three of its bytes were given. With 16 CMAP
            // bytes, colours 0 to 4 are given and index 5 onward is black.
            if (index * 3 + 3 <= given)
                want = uint32_t(p.palette[index * 3]) << 16 | uint32_t(p.palette[index * 3 + 1]) << 8 |
                       p.palette[index * 3 + 2];
            std::memcpy(&got, t + size_t(i) * 4, 4);
            wrong += got != want;
        }
        EXPECT_EQ(wrong, 0);
        r3d_texture_free(t);
    }
}

// Pictures whose planes are not indices into the palette, or that have more
// of them than a byte holds, are refused by their mode already in the header
// read, before their pixels are allocated.
TEST_F(Iff, ModesTheDecoderDoesNotDrawAreRefused) {
    picture ham = ip::pattern(20, 6, 6, false, 1), ham_lace = ham, half_brite = ham, masked_pbm = ip::pattern(8, 3, 8, true, 1);
    ham.camg = 0x800;
    ham_lace.camg = 0x804;
    half_brite.camg = 0x80;
    masked_pbm.masking = 1;
    bytes deep = ip::write(ip::pattern(20, 6, 8, false, 0));
    // Offset 20 + 8 is the BMHD's planes byte: the 20 bytes before the BMHD's data plus the planes
    // field's offset within it.
    deep[20 + 8] = 24;  // 24 planes, as a 24-bit ILBM says
    struct Case {
        const char *what;
        bytes data;
        const char *status;
    } cases[] = {
        {"HAM", ip::write(ham), "HAM pictures not supported."},
        {"HAM, interlaced", ip::write(ham_lace), "HAM pictures not supported."},
        {"extra half-brite", ip::write(half_brite), "Extra-half-brite pictures not supported."},
        {"24 planes", deep, "24-plane pictures not supported."},
        {"a PBM with a mask plane", ip::write(masked_pbm), "PBM pictures with a mask plane not supported."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> heap(c.data);
        // The refusal comes from the header read alone, since there is no destination and no
        // palette.
        EXPECT_EQ(iff_decode(heap.data(), uint32_t(heap.size()), nullptr, nullptr), 0);
        EXPECT_STREQ(iff_status, c.status);
        AllocSpy::install();
        EXPECT_EQ(r3d_load_texture_mem(heap.data(), uint32_t(heap.size()), 32), nullptr);
        // The texture load must fail with the same status as the decode.
        EXPECT_STREQ(iff_status, c.status);
        // Nothing is held after the refusal.
        EXPECT_EQ(AllocSpy::held, 0);
        AllocSpy::remove();
    }
}

// Every prefix of a picture: the decoder never reads past the data.
TEST_F(Iff, EveryPrefixFailsInsideTheData) {
    for (bool pbm : {false, true}) {
        const bytes good = ip::write(ip::pattern(24, 6, pbm ? 8 : 3, pbm, 1));
        for (size_t n = 0; n < good.size(); n++) {  // the FORM counts even its last padding byte
            // Exactly n bytes on the heap, so any read past the prefix is caught by the
            // sanitizers.
            std::vector<uint8_t> heap(good.begin(), good.begin() + long(n));
            bytes out(24 * 6);
            uint8_t palette[768];
            // Every length shorter than the full file must be refused.
            ASSERT_EQ(iff_decode(heap.data(), uint32_t(n), out.data(), palette), 0) << n << " bytes";
        }
    }
}

TEST_F(Iff, LoadFileAndNames) {
    const picture p = ip::pattern(30, 20, 8, true, 1);
    const bytes data = ip::write(p);
    // The long suffix gives the file a base name of more than 12 characters, so the name check
    // below sees it cut.
    const std::string path = file(data, "_A_LONG_PICTURE_NAME.IFF");
    bytes out(30 * 20);
    uint8_t palette[768];
    // A successful file load returns -1 and fills the output with the picture's pixels.
    EXPECT_EQ(iff_load_file(path.c_str(), out.data(), palette), -1);
    EXPECT_EQ(out, p.pixels);
    EXPECT_EQ(iff_load_file("/nonexistent/picture.iff", out.data(), palette), 0);
    EXPECT_STREQ(iff_status, "File not found!");

    // A file's texture carries the first 12 characters of its name, without folders.
    r3d_texture t = r3d_texture_get(path.c_str(), 8);
    expect_texture_of(p, t);
    const std::string base = path.substr(path.rfind('/') + 1);
    // The name is cut to 12 characters from the part after the last '/'.
    EXPECT_EQ(std::string(r3d_texture_head(t)->name), base.substr(0, 12));
    // Loading from a path leaves the file streams selected.
    EXPECT_EQ(stream_current, &stream_file_ops);
    // Memory streams selected: the file fallback reads files all the same,
    // and the selection comes back.
    stream_select(1);
    r3d_texture u = r3d_texture_get(path.c_str(), 32);
    // The texture was read from the file, and afterwards the memory streams are selected again, as
    // they were before the call.
    EXPECT_EQ(stream_current, &stream_mem_ops);
    stream_select(0);
    // Checked only after stream selection 0 is back, so a failed ASSERT does not leave the memory
    // streams selected.
    ASSERT_NE(u, nullptr);
    r3d_texture_free(t);
    r3d_texture_free(u);
    EXPECT_EQ(r3d_texture_get("/nonexistent/picture.iff", 8), nullptr);
}

TEST_F(Iff, EveryAllocationFailureLeavesNothing) {
    const bytes data = ip::write(ip::pattern(24, 6, 3, false, 1));
    const std::string path = file(data);
    for (bool from_file : {false, true}) {
        // Run number fail arms the spy to make allocation number fail go wrong. A run that made
        // fewer calls than that number had nothing fail, so it must succeed and ends the loop.
        // This way every allocation point of both paths fails once.
        for (int32_t fail = 0;; fail++) {
            AllocSpy::install(fail);
            r3d_texture t = from_file ? r3d_texture_get(path.c_str(), 32)
                                      : r3d_load_texture_mem(data.data(), uint32_t(data.size()), 32);
            const int32_t calls = AllocSpy::calls;
            AllocSpy::remove();
            if (fail >= calls) {
                ASSERT_NE(t, nullptr);
                r3d_texture_free(t);
                break;
            }
            // When an allocation fails, the load must give no texture and must free everything it
            // had allocated up to then.
            EXPECT_EQ(t, nullptr) << "allocation " << fail;
            EXPECT_EQ(AllocSpy::held, 0) << "allocation " << fail;
        }
    }
}

}  // namespace

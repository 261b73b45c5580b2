// The materials text: the reader on scenes of plain objects (colours, the
// three texture fields and their flags, references, lookups in the registry
// and beside the text), and the writer on 3DS files and material libraries
// made chunk by chunk.
#include "loaders/materials.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/scene3ds.h"
#include "loaders/ld3ds.h"
#include "loaders/stream.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/iff_pictures.h"
#include "tests/support/material_fixtures.h"

namespace {

namespace fs = std::filesystem;
using engine_test::make_object;
using bytes = std::vector<uint8_t>;
using material_fixtures::material;
using material_fixtures::scene_file;

// Fixture for every materials test: each test gets the scene from SceneTest and its own temporary
// folder. Textures made with registered() are kept in a list so TearDown can drop every reference
// to them and free them after the scene is cleared.
class Materials : public engine_test::SceneTest {
protected:
    fs::path dir_;
    std::vector<r3d_texture> registered_;
    void SetUp() override {
        SceneTest::SetUp();
        // The process id in the folder name keeps two runs of the suite at once from writing into
        // the same folder.
        dir_ = fs::path(testing::TempDir()) / ("materials_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        stream_select(0);
        // The objects drop their references, then the test's own go.
        r3d_scene_clear(&scene_);
        for (r3d_texture t : registered_) {
            // The loop ends only when unref reports no references left, so it also drops the extra
            // ones from registered(count) and any a test took by hand, such as the one in
            // ObjectsThatAreSkippedOrUnmatched.
            while (r3d_texture_unref(t) > 0) {
            }
            r3d_texture_free(t);
        }
        SceneTest::TearDown();
        // The folder goes last, after the scene and textures, so files read by a test are no
        // longer in use.
        fs::remove_all(dir_);
    }
    // Builds a one-triangle object (three vertices, face 0 1 2 ended by -1) named after the
    // material, and adds it to the scene.
    r3d_object *add(const char *material) {
        r3d_object *o = make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
        r3d_object_finish(o);  // flat, colour 0x808080, as a loaded object
        // Copies at most 16 bytes, so a 16-character name fills the field with no zero inside it;
        // ObjectsThatAreSkippedOrUnmatched relies on this.
        std::strncpy(o->material_name, material, 16);
        EXPECT_EQ(r3d_scene_add_object(&scene_, o, -1), 0);
        return o;
    }
    // Reads the text from memory, without a report, so a texture name can only be found in the
    // registry.
    int32_t apply(const std::string &text) {
        return r3d_load_materials_mem(text.data(), uint32_t(text.size()), &scene_);
    }
    std::string write_file(const std::string &name, const void *data, size_t size) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(static_cast<const char *>(data), std::streamsize(size));
        return p.string();
    }
    // A texture registered under that name, with count references.
    r3d_texture registered(const char *name, int32_t depth, int32_t count = 1) {
        r3d_texture t = r3d_texture_alloc(depth);
        // 13 bytes of name: a 12-character name keeps its zero, and a longer one is cut.
        std::strncpy(r3d_texture_head(t)->name, name, 13);
        for (int32_t i = 0; i < count; i++) r3d_texture_ref(t);
        registered_.push_back(t);
        return t;
    }
};

// Walks the registry's list and returns the count of the entry for t, or 0 when t is not
// registered.
int32_t references(r3d_texture t) {
    for (r3d_texture_entry *e = r3d_state.textures; e; e = e->next)
        if (e->texture == t) return e->count;
    return 0;
}

TEST_F(Materials, Colours) {
    struct Case {
        const char *field;
        int32_t colour;
    } cases[] = {
        {"C: 255 255 1", 0xFFFF01}, {"C: 1 255 255", 0x01FFFF}, {"C: 25 34 214", 0x1922D6},
        {"C: 0 256 0", 0x010000},   // not clamped: carries into red
        {"C: 1234 0 7", 0x7B0007},  // digits after the third are read and dropped
        {"C: 9 9 9\tE: X", 0x090909},
    };
    // Each case puts a non-matching "Other" line first, so the reader must skip a line before it
    // finds Sand. The expected result is 1 only when the field names an E: texture (X), which is
    // never found.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        r3d_object *o = add("Sand");
        EXPECT_EQ(apply(std::string("M: Other\t\tC: 1 2 3\nM: Sand\t\t") + c.field + "\n"),
                  std::strchr(c.field, 'E') ? 1 : 0);
        // Worked numbers: "0 256 0" gives 256 << 8 = 0x10000, which lands in the red byte. "1234 0
        // 7" keeps only 123 = 0x7B as red.
        EXPECT_EQ(o->colour, c.colour);
        // Clearing per case leaves only this case's Sand object in the scene.
        r3d_scene_clear(&scene_);
    }
}

TEST_F(Materials, TextureFieldsSetTexturesFlagsAndReferences) {
    r3d_texture colour = registered("WOOD.IFF", 32);
    r3d_texture env = registered("STUCCO.JPG", 32);
    r3d_texture bump = registered("BUMPS.IFF", 8);
    struct Case {
        const char *line;
        int32_t flags_before, flags_after;
        r3d_texture texture, env, bump;
    } cases[] = {
        {"M: A\t\tC: 1 1 1\tT: WOOD.IFF\n", 0x10B, 0x00C, colour, nullptr, nullptr},
        {"M: A\t\tC: 1 1 1\tT: WOOD.IFF\n", 0x102, 0x004, colour, nullptr, nullptr},
        {"M: A\t\tC: 1 1 1\tE: STUCCO.JPG\n", 0x107, 0x00C, nullptr, env, nullptr},
        {"M: A\t\tC: 1 1 1\tE: STUCCO.JPG\n", 0x103, 0x008, nullptr, env, nullptr},
        {"M: A\t\tC: 1 1 1\tB: BUMPS.IFF\n", 0x10F, 0x010, nullptr, nullptr, bump},
        {"M: A\t\tC: 1 1 1\tT: WOOD.IFF\tE: STUCCO.JPG\n", 0x100, 0x00C, colour, env, nullptr},
        {"M: A\tE: STUCCO.JPG\tzz C: 1 1 1\n", 0, 0x008, nullptr, env, nullptr},  // any order, other bytes ignored
    };
    // From the cases: the low bits and 0x100 are cleared; T adds 0x004, E adds 0x008, and
    // whichever of those two was already set survives; B leaves 0x010 alone. Example: 0x10B with T
    // keeps 0x008, adds 0x004, and drops 0x103, giving 0x00C.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        r3d_object *o = add("A");
        o->flags = c.flags_before;
        EXPECT_EQ(apply(c.line), 0);
        EXPECT_EQ(o->flags, c.flags_after);
        EXPECT_EQ(o->colour, 0x010101);
        EXPECT_EQ(o->texture, c.texture);
        EXPECT_EQ(o->env_texture, c.env);
        EXPECT_EQ(o->bump_texture, c.bump);
        // Each texture holds the 1 reference from registered(), plus 1 if this case's object took
        // it.
        for (r3d_texture t : {colour, env, bump})
            EXPECT_EQ(references(t), 1 + (t == c.texture || t == c.env || t == c.bump));
        // Drop the object's references without freeing the registered textures.
        for (r3d_texture *slot : {&o->texture, &o->env_texture, &o->bump_texture}) {
            // This brings each count back to the single reference from registered(), which the
            // next case's reference check expects.
            if (*slot) r3d_texture_unref(*slot);
            *slot = nullptr;
        }
        r3d_scene_clear(&scene_);
    }
}

TEST_F(Materials, TwoObjectsTakeTwoReferencesOnOneTexture) {
    // One reference from registered() plus one for each of the two objects gives the 3 checked
    // below.
    r3d_texture env = registered("STUCCO.JPG", 32, 1);
    r3d_object *a = add("HIEKKA");
    r3d_object *b = add("HIEKKA");
    EXPECT_EQ(apply("M: HIEKKA\t\tC: 235 159 114\tE: STUCCO.JPG\n\n"), 0);
    EXPECT_EQ(a->env_texture, env);
    EXPECT_EQ(b->env_texture, env);
    EXPECT_EQ(references(env), 3);
}

TEST_F(Materials, MissingTextureReturns1AndStillSetsTheColour) {
    r3d_object *o = add("Red");
    o->flags = R3D_GOURAUD;
    // A texture that is not found makes the result 1, but the colour from the same line is still
    // applied. The flags are left as they were, and nothing is added to the registry.
    EXPECT_EQ(apply("M: Red\t\tC: 229 27 27\tT: NOSUCH.IFF\n"), 1);
    EXPECT_EQ(o->colour, 0xE51B1B);
    EXPECT_EQ(o->texture, nullptr);
    EXPECT_EQ(o->flags, R3D_GOURAUD);
    EXPECT_EQ(r3d_state.textures, nullptr) << "nothing registered";
}

TEST_F(Materials, ObjectsThatAreSkippedOrUnmatched) {
    r3d_texture wood = registered("WOOD.IFF", 32);
    r3d_object *textured = add("Red");
    textured->texture = wood;
    // This hand reference plus registered()'s makes the 2 expected at the end, so the skipped
    // object's E: field added none.
    r3d_texture_ref(wood);
    textured->flags = R3D_TEXTURE;
    r3d_object *unmatched = add("Nothing");
    unmatched->flags = R3D_FLAT;
    r3d_object *after_blank = add("Late");
    r3d_object *long_name = add("SixteenCharsLong");
    // Red has a colour texture and is left alone. The 17-character name still matches the 16-byte
    // SixteenCharsLong. Late comes after the empty line and is never read. No line names Nothing.
    EXPECT_EQ(apply("M: Red\t\tC: 1 2 3\tE: WOOD.IFF\n"
                    "M: SixteenCharsLongX\tC: 4 5 6\n"
                    "\n"
                    "M: Late\t\tC: 7 8 9\n"),
              0);
    EXPECT_EQ(textured->colour, 0x808080) << "an object with a colour texture is skipped";
    EXPECT_EQ(textured->env_texture, nullptr);
    EXPECT_EQ(unmatched->colour, 0x808080);
    EXPECT_EQ(unmatched->flags, R3D_FLAT);
    EXPECT_EQ(after_blank->colour, 0x808080) << "reading stops at the empty line";
    EXPECT_EQ(long_name->colour, 0x040506) << "names compare over 16 bytes";
    EXPECT_EQ(references(wood), 2);
}

TEST_F(Materials, FirstMatchingLineWins) {
    r3d_object *o = add("Blue");
    // Both lines match Blue; only the first one's colour 25 34 214 = 0x1922D6 is applied.
    EXPECT_EQ(apply("M: Blue\t\tC: 25 34 214\nM: Blue\t\tC: 1 1 1\n"), 0);
    EXPECT_EQ(o->colour, 0x1922D6);
}

TEST_F(Materials, TexturesAreLoadedFromBesideTheText) {
    namespace ip = iff_pictures;
    const ip::picture p = ip::pattern(32, 32, 8, true, 1);
    const bytes picture = ip::write(p);
    write_file("PIC.IFF", picture.data(), picture.size());
    const std::string text = "M: A\t\tC: 1 2 3\tT: PIC.IFF\tB: PIC.IFF\n";
    const std::string path = write_file("scene.txt", text.data(), text.size());
    r3d_object *a = add("A");
    r3d_object *b = add("A");
    // Loading by path looks for PIC.IFF in the folder of scene.txt. The same file is read twice:
    // as a 32-bit colour texture and as an 8-bit bump texture.
    EXPECT_EQ(r3d_load_materials(path.c_str(), &scene_), 0);
    ASSERT_NE(a->texture, nullptr);
    EXPECT_EQ(a->texture, b->texture) << "the second object finds it in the registry";
    EXPECT_EQ(references(a->texture), 2);
    EXPECT_STREQ(r3d_texture_head(a->texture)->name, "PIC.IFF");
    EXPECT_EQ(r3d_texture_head(a->texture)->depth, 32);
    ASSERT_NE(a->bump_texture, nullptr);
    EXPECT_EQ(r3d_texture_head(a->bump_texture)->depth, 8);
    // With both T and B given, B's rule from the flag cases holds: only the bump flag is left.
    EXPECT_EQ(a->flags, R3D_BUMP);
    // Texel (0, 0) in colour: pixel (0, 0) through the palette.
    const uint8_t *rgb = p.palette.data() + p.pixels[0] * 3;
    uint32_t texel;
    // The texture handle is read as pointing at its texels, so the first 4 bytes are texel (0, 0)
    // as 0xRRGGBB.
    std::memcpy(&texel, a->texture, 4);
    EXPECT_EQ(texel, uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
    // Memory texts have no folder: the same name is not found.
    r3d_object *c = add("A");
    EXPECT_EQ(apply("M: A\t\tC: 1 2 3\tT: PIC2.IFF\n"), 1);
    EXPECT_EQ(c->texture, nullptr);
}

// What a text gave, for a tool to show: its entries up to the line that
// ends it for the reader (a blank line, a line not beginning "M: ", the end
// of the data), whether more than blank lines follow it, and the objects
// and faces a line was applied to. An entry after the ending line applies
// to nothing.
TEST_F(Materials, ReportOfTheText) {
    r3d_object *red = add("Red");
    // Blue has two faces and Red one, so applying both lines counts 3 faces, as in the "two
    // entries" case.
    r3d_object *blue = make_object({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1, 0, 2, 1, -1});
    r3d_object_finish(blue);
    std::strncpy(blue->material_name, "Blue", 16);
    ASSERT_EQ(r3d_scene_add_object(&scene_, blue, -1), 0);
    add("Other");
    const int32_t DATA = R3D_TEXT_END_DATA, BLANK = R3D_TEXT_END_BLANK, OTHER = R3D_TEXT_END_OTHER;
    const std::string r = "M: Red\t\tC: 1 2 3\n", b = "M: Blue\t\tC: 4 5 6\n";
    struct Case {
        const char *what;
        std::string text;
        int32_t entries, end_line, end_kind;
        bool unread;
        int32_t objects, faces;
        int32_t blue;  // Blue's colour after
    } cases[] = {
        {"empty", "", 0, 1, DATA, false, 0, 0, 0x808080},
        {"blank first line", "\n" + b, 0, 1, BLANK, true, 0, 0, 0x808080},
        {"first line of spaces, tabs and a carriage return", " \t\r\n" + b, 0, 1, BLANK, true, 0, 0, 0x808080},
        {"garbage", "hello\n", 0, 1, OTHER, false, 0, 0, 0x808080},
        {"bytes without a line", std::string("\x01\x02\x03\x04", 4), 0, 1, OTHER, false, 0, 0, 0x808080},
        {"M: without its space", "M:Blue\t\tC: 4 5 6\n", 0, 1, OTHER, false, 0, 0, 0x808080},
        {"two entries", r + b, 2, 3, DATA, false, 2, 3, 0x040506},
        {"no line feed at the end", r + "M: Blue\t\tC: 7 8 9", 2, 3, DATA, false, 2, 3, 0x070809},
        {"an entry, a blank line, another", r + "\n" + b, 1, 2, BLANK, true, 1, 1, 0x808080},
        {"an entry, garbage, another", r + "# Blue\n" + b, 1, 2, OTHER, true, 1, 1, 0x808080},
        {"blank lines at the end", b + "\n\r\n \n", 1, 2, BLANK, false, 1, 2, 0x040506},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is not cleared between cases, so colours are reset by hand; Blue's expected
        // colour then shows whether its line was reached.
        red->colour = blue->colour = 0x808080;
        r3d_materials_report report;
        // Filling the report with 0x55 bytes first makes any field the reader leaves unset fail
        // its check.
        std::memset(&report, 0x55, sizeof report);
        // Every case returns 0: a text that ends early or holds no entries is not a failure, only
        // a report.
        EXPECT_EQ(r3d_load_materials_mem(c.text.data(), uint32_t(c.text.size()), &scene_, &report), 0);
        EXPECT_EQ(report.entries, c.entries);
        EXPECT_EQ(report.end_line, c.end_line);
        EXPECT_EQ(report.end_kind, c.end_kind);
        EXPECT_EQ(report.unread, c.unread);
        EXPECT_EQ(report.objects, c.objects);
        EXPECT_EQ(report.faces, c.faces);
        EXPECT_EQ(report.failures, 0);
        EXPECT_EQ(blue->colour, c.blue);
    }
}

// A texture that is not obtained is named with its line and field, and why:
// a file that is not there is "not found"; one that is there but does not
// decode "cannot be decoded", with the decoder's reason. Each once, however
// many objects meet it.
TEST_F(Materials, TexturesNotObtainedSayWhy) {
    // A FORM of type ILBM with no chunks inside, so the decoder finds no BMHD.
    const bytes no_header = iff_pictures::form("ILBM", {});
    write_file("BROKEN.IFF", no_header.data(), no_header.size());
    // The bytes FF D8 begin a JPEG file, which the message names as not read.
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    write_file("PHOTO.JPG", jpeg, sizeof jpeg);
    write_file("WORDS.IFF", "hello\n", 6);
    const std::string text = "M: Red\t\tC: 1 2 3\tT: BROKEN.IFF\tE: PHOTO.JPG\tB: NONE.IFF\nM: Blue\t\tT: WORDS.IFF\n";
    const std::string path = write_file("scene.txt", text.data(), text.size());
    r3d_object *red = add("Red");
    add("Red");
    add("Blue");
    r3d_materials_report report;
    EXPECT_EQ(r3d_load_materials(path.c_str(), &scene_, &report), 1);
    const std::string folder = dir_.string() + "/";
    const std::vector<std::string> want = {
        "line 1: texture BROKEN.IFF (T) cannot be decoded: BMHD not found.",
        "line 1: texture PHOTO.JPG (E) cannot be decoded: a JPEG picture, and only IFF pictures are read",
        "line 1: texture NONE.IFF (B) was not found (neither registered nor a file " + folder + "NONE.IFF)",
        "line 2: texture WORDS.IFF (T) cannot be decoded: not an IFF picture (it does not begin with \"FORM\")",
    };
    ASSERT_EQ(report.failures, int32_t(want.size()));
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(report.failure[i], want[i]);
    EXPECT_EQ(report.objects, 3);
    EXPECT_EQ(red->colour, 0x010203);
    EXPECT_EQ(red->texture, nullptr);
}

TEST_F(Materials, NullSceneAndMissingText) {
    // A null scene and a file that cannot be opened both give 1.
    EXPECT_EQ(r3d_load_materials_mem("M: A\n", 5, nullptr), 1);
    EXPECT_EQ(r3d_load_materials("/nonexistent/materials.txt", &scene_), 1);
}

class MaterialsWriter : public Materials {
protected:
    // Writes the materials of a 3DS file or material library held in memory to out.txt, stores the
    // returned entry count in *count, and returns the text as written.
    std::string written(const bytes &file, int32_t *count) {
        const std::string out = (dir_ / "out.txt").string();
        *count = r3d_write_materials_mem(file.data(), uint32_t(file.size()), out.c_str());
        return test_text(out);
    }
    static std::string test_text(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file in binary, so tabs and line feeds come back exactly; a file that
        // cannot be opened gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(MaterialsWriter, LinesOfEveryKind) {
    const std::vector<material> ms = {
        {"HIEKKA", {235, 159, 114}, {}, "", "", "STUCCO.JPG"},        // 6 characters: two tabs
        {"ThirteenChars", {229, 27, 27}, {1, 1, 1}, "WOOD.IFF", "BUMPS.IFF", "SKY.IFF"},  // the linear colour wins
        {"SeventeenCharsAbc", {}, {255, 255, 1}, "A.IFF", "", ""},  // 17: one tab; only the plain colour
        {"TwentyOneCharsLongXYZ", {}, {}, "", "B.IFF", "", false},     // cut to 17; no colour at all
        {"Material #11", {}, {}, "", "", "", true},                    // an ambient chunk without a colour
    };
    // Per line, the name is cut to 17 characters and padded with tabs, then the colour (C:, empty
    // when there is none), then T, B and E, each after a tab, in that order, whatever order the
    // fields were given in.
    const std::string want =
        "M: HIEKKA\t\tC: 235 159 114\tE: STUCCO.JPG\n"
        "M: ThirteenChars\tC: 229 27 27\tT: WOOD.IFF\tB: BUMPS.IFF\tE: SKY.IFF\n"
        "M: SeventeenCharsAbc\tC: 255 255 1\tT: A.IFF\n"
        "M: TwentyOneCharsLon\t\tB: B.IFF\n"
        "M: Material #11\t\t\n";
    // A 3DS scene and a material library are expected to give the same text and the same count.
    for (bool library : {false, true}) {
        SCOPED_TRACE(library ? "material library" : "3DS scene");
        int32_t count = 0;
        EXPECT_EQ(written(scene_file(ms, library), &count), want);
        EXPECT_EQ(count, 5);
    }
}

TEST_F(MaterialsWriter, NamePaddingByHand) {
    // Tabs while 21 - length > 0, eight columns each.
    struct Case {
        std::string name;
        const char *tabs;
    } cases[] = {{"ABCDEF", "\t\t"}, {"ABCDEFGHIJKLM", "\t"}, {"ABCDEFGHIJKLMNOPQ", "\t"}, {"ABCDE", "\t\t"},
                 {"ABCDEFGHIJKLMN", "\t"}, {"", "\t\t\t"}};
    for (const Case &c : cases) {
        int32_t count = 0;
        EXPECT_EQ(written(scene_file({{c.name, {1, 2, 3}, {}, "", "", ""}}, false), &count),
                  "M: " + c.name + c.tabs + "C: 1 2 3\n")
            << c.name.size() << " characters";
    }
}

// A name that fills its chunk, without a zero, ends with the chunk: the
// bytes of the next chunk's header are no part of it. Short names show it
// (the next header's bytes would fit), and a name that fills its chunk at
// the length written (17) or kept (13) as well.
TEST_F(MaterialsWriter, NamesEndWithTheirChunk) {
    // The second material, Next, follows each case so that its chunk header comes straight after
    // the name; its line, with three tabs for 4 characters and no colour, must come out intact
    // too.
    struct Case {
        material m;
        std::string line;
    } cases[] = {
        {{"Red", {1, 2, 3}, {}, "WOOD.IFF", "BUMPS.IFF", "SKY.IFF", true, false},
         "M: Red\t\t\tC: 1 2 3\tT: WOOD.IFF\tB: BUMPS.IFF\tE: SKY.IFF\n"},
        {{"R", {}, {}, "", "", "S", false, false}, "M: R\t\t\t\tE: S\n"},
        {{"SeventeenCharsAbc", {4, 5, 6}, {}, "ThirteenChars", "", "", true, false},
         "M: SeventeenCharsAbc\tC: 4 5 6\tT: ThirteenChars\n"},
        {{"", {7, 8, 9}, {}, "", "", "", true, false}, "M: \t\t\tC: 7 8 9\n"},
    };
    for (const Case &c : cases)
        for (bool library : {false, true}) {
            SCOPED_TRACE(c.m.name + (library ? " in a material library" : " in a 3DS scene"));
            int32_t count = 0;
            EXPECT_EQ(written(scene_file({c.m, {"Next", {}, {}, "", "", ""}}, library), &count),
                      c.line + "M: Next\t\t\t\n");
            EXPECT_EQ(count, 2);
        }
}

// Round trip: the writer's text, with an empty line added to end it, is read back. Default has
// only the plain colour, 1 255 255, which becomes 0x01FFFF.
TEST_F(MaterialsWriter, WhatItWritesTheReaderApplies) {
    int32_t count = 0;
    const std::string text = written(scene_file({{"Blue", {25, 34, 214}, {}, "", "", ""},
                                                 {"Default", {}, {1, 255, 255}, "", "", ""}},
                                                false),
                                     &count);
    ASSERT_EQ(count, 2);
    r3d_object *blue = add("Blue");
    r3d_object *other = add("Default");
    EXPECT_EQ(apply(text + "\n"), 0);
    EXPECT_EQ(blue->colour, 0x1922D6);
    EXPECT_EQ(other->colour, 0x01FFFF);
}

TEST_F(MaterialsWriter, Failures) {
    int32_t count = -1;
    // A six-byte main chunk holding nothing, so it has no editor chunk and no materials are
    // written.
    EXPECT_EQ(written({'M', 'M', 6, 0, 0, 0}, &count), "") << "a scene without an editor";
    EXPECT_EQ(count, 0);
    // Four bytes that are not a 3DS chunk tree.
    EXPECT_EQ(written({'F', 'O', 'R', 'M'}, &count), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(written(scene_file({}, false), &count), "");
    EXPECT_EQ(count, 0) << "no material entries";
    // An input that cannot be opened gives 0 before any output is made.
    EXPECT_EQ(r3d_write_materials("/nonexistent/scene.3ds", nullptr), 0);
    const bytes good = scene_file({{"Red", {229, 27, 27}, {}, "", "", ""}}, true);
    // A valid input with an output that cannot be created also gives 0.
    EXPECT_EQ(r3d_write_materials_mem(good.data(), uint32_t(good.size()), "/nonexistent/dir/out.txt"), 0);
    // Every prefix and every damaged length byte: nothing read outside the data.
    for (size_t n = 0; n < good.size(); n++) {
        bytes cut(good.begin(), good.begin() + long(n));
        // Results are not checked here; each cut or damaged file only has to be read and the call
        // return.
        written(cut, &count);
        bytes damaged = good;
        damaged[n] ^= 0xFF;
        written(damaged, &count);
    }
}

}  // namespace

// Textures: block sizes and alignment, the registry's counts and lookups,
// bump textures from colour ones, and the references objects hold.
#include <gtest/gtest.h>

#include <cstring>

#include "loaders/stream.h"
#include "tests/engine/engine_fixture.h"

namespace {

using engine_test::AllocSpy;

// Each test must leave r3d_state.textures empty. Every r3d_texture_ref needs a matching
// r3d_texture_unref, because only a count falling to 0 unlinks the entry, and this check runs
// before the base fixture's own teardown.
class Texture : public engine_test::EngineTest {
protected:
    void TearDown() override {
        EXPECT_EQ(r3d_state.textures, nullptr) << "a test left textures registered";
        EngineTest::TearDown();
    }
};

// strncpy writes exactly 16 bytes and pads the rest with zeros, so a name of up to 15 characters
// keeps its terminator.
void name(r3d_texture t, const char *text) { std::strncpy(r3d_texture_head(t)->name, text, 16); }

TEST_F(Texture, SizesAlignmentAndHeader) {
    struct Case {
        int32_t depth;
        size_t bytes, texel_bytes;
    } cases[] = {{8, 65536 + 2816, 65536 + 768}, {16, 2 * 65536 + 2048, 2 * 65536}, {32, 4 * 65536 + 2048, 4 * 65536}};
    for (const Case &c : cases) {
        // The spy records only around r3d_texture_alloc, so one recorded size shows that the
        // header, texels and palette all come from a single allocation.
        AllocSpy::install();
        r3d_texture t = r3d_texture_alloc(c.depth);
        AllocSpy::remove();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(AllocSpy::sizes.size(), 1u);
        EXPECT_EQ(AllocSpy::sizes[0], c.bytes) << c.depth;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 1024, 0u) << c.depth;
        r3d_texture_header *h = r3d_texture_head(t);
        EXPECT_EQ(reinterpret_cast<uint8_t *>(h) + sizeof *h, t);  // right before the texels
        EXPECT_EQ(h->depth, c.depth);
        EXPECT_EQ(h->width, 256);
        EXPECT_EQ(h->height, 256);
        // At depth 8 the palette starts right after the 65536 one-byte texels; the other depths
        // have none.
        EXPECT_EQ(h->palette, c.depth == 8 ? t + 65536 : nullptr);
        for (int i = 0; i < 13; i++) EXPECT_EQ(h->name[i], 0) << i;
        // Header, texels and palette lie inside the block (the sanitizer build
        // checks every byte written here).
        const uint8_t *block = static_cast<const uint8_t *>(h->block);
        EXPECT_GE(reinterpret_cast<const uint8_t *>(h), block);
        EXPECT_LE(t + c.texel_bytes, block + c.bytes);
        // texel_bytes includes the palette at depth 8, so this one memset reaches the palette's
        // last byte as well.
        std::memset(t, 0x5A, c.texel_bytes);
        std::memset(h->name, 'x', sizeof h->name);
        r3d_texture_free(t);
    }
    // A null texture must be accepted.
    r3d_texture_free(nullptr);
}

TEST_F(Texture, OnlyTheThreeDepths) {
    // Each of these depths, 24 among them, yields null.
    for (int32_t depth : {0, -8, 1, 24, 33, 64}) EXPECT_EQ(r3d_texture_alloc(depth), nullptr) << depth;
}

TEST_F(Texture, ReferenceCounts) {
    r3d_texture a = r3d_texture_alloc(32), b = r3d_texture_alloc(8);
    // r3d_texture_ref returns the count after the increment, and the first call on a texture
    // appends it to r3d_state.textures.
    EXPECT_EQ(r3d_texture_ref(a), 1);
    EXPECT_EQ(r3d_texture_ref(a), 2);
    EXPECT_EQ(r3d_texture_ref(b), 1);
    ASSERT_NE(r3d_state.textures, nullptr);
    EXPECT_EQ(r3d_state.textures->texture, a);  // in order of first registration
    EXPECT_EQ(r3d_state.textures->next->texture, b);
    // r3d_texture_unref returns the count after the decrement. At 0 the entry leaves the list, so
    // b becomes its head.
    EXPECT_EQ(r3d_texture_unref(a), 1);
    EXPECT_EQ(r3d_texture_unref(a), 0);
    EXPECT_EQ(r3d_texture_unref(a), -1);  // no longer registered
    EXPECT_EQ(r3d_state.textures->texture, b);
    EXPECT_EQ(r3d_texture_unref(b), 0);
    EXPECT_EQ(r3d_state.textures, nullptr);
    EXPECT_EQ(r3d_texture_ref(nullptr), -1);
    EXPECT_EQ(r3d_texture_unref(nullptr), -1);
    // Unlinking does not release the blocks, so both are still freed here.
    r3d_texture_free(a);
    r3d_texture_free(b);
}

TEST_F(Texture, FindByNameOverThirteenBytes) {
    r3d_texture stucco = r3d_texture_alloc(32), long_name = r3d_texture_alloc(8);
    name(stucco, "STUCCO.JPG");
    name(long_name, "ABCDEFGHIJKLMNO");  // 15 characters and the terminator fill the field
    // Both are registered, since the lookups below are expected to find them through
    // r3d_state.textures.
    r3d_texture_ref(stucco);
    r3d_texture_ref(long_name);
    struct Case {
        const char *name;
        int32_t depth;
        r3d_texture found;
    } cases[] = {
        {"STUCCO.JPG", 32, stucco},
        {"STUCCO.JPG", 8, nullptr},  // same name, other depth
        {"STUCCO", 32, nullptr},
        {"STUCCO.JPGX", 32, nullptr},
        {"ABCDEFGHIJKLM", 8, long_name},
        {"ABCDEFGHIJKLMZZZZZZZZZZZZZZZZZZZ", 8, long_name},  // longer than the field: the first 13 bytes
        {"ABCDEFGHIJKL", 8, nullptr},
        {"", 32, nullptr},
        {nullptr, 32, nullptr},
    };
    // Only the depth and the first 13 bytes are compared. "ABCDEFGHIJKLM" matches the 15-character
    // name because its terminator lies at byte 13, outside the comparison. "ABCDEFGHIJKL" puts its
    // terminator at byte 12 against the stored "M". "STUCCO.JPGX" fails the same way at byte 10.
    for (const Case &c : cases) EXPECT_EQ(r3d_texture_find(c.name, c.depth), c.found) << (c.name ? c.name : "null");
    EXPECT_EQ(r3d_texture_ref(stucco), 2);  // finding added no reference
    // stucco holds two references, one from the ref above and one from the probe on the previous
    // line, so it is unreferenced twice.
    for (r3d_texture t : {stucco, stucco, long_name}) r3d_texture_unref(t);
    r3d_texture_free(stucco);
    r3d_texture_free(long_name);
}

TEST_F(Texture, GetFindsRegisteredAndKeepsTheStreamSelection) {
    r3d_texture t = r3d_texture_alloc(16);
    name(t, "WALL.IFF");
    r3d_texture_ref(t);
    // stream_select(1) makes stream_mem_ops current and stream_select(0) makes stream_file_ops
    // current, as the checks of stream_current below show.
    stream_select(1);
    EXPECT_EQ(r3d_texture_get("WALL.IFF", 16), t);
    // A miss falls through to loading the file, which fails for this path; the stream selected
    // before the call is still current afterwards.
    EXPECT_EQ(r3d_texture_get("/nonexistent/velmora7/FLOOR.IFF", 16), nullptr);  // no decoder, no file
    EXPECT_EQ(stream_current, &stream_mem_ops);
    stream_select(0);
    EXPECT_EQ(r3d_texture_get("/nonexistent/velmora7/FLOOR.IFF", 16), nullptr);
    EXPECT_EQ(stream_current, &stream_file_ops);
    // Four bytes "FORM" followed by twelve zeros. r3d_load_texture_mem fails on them, yet it
    // leaves the file stream selected even though memory was selected before the call.
    uint8_t data[16] = {'F', 'O', 'R', 'M'};
    stream_select(1);
    EXPECT_EQ(r3d_load_texture_mem(data, sizeof data, 32), nullptr);
    EXPECT_EQ(stream_current, &stream_file_ops);  // files again afterwards
    r3d_texture_unref(t);
    r3d_texture_free(t);
}

TEST_F(Texture, BumpGreyFromColourTexels) {
    struct Case {
        uint8_t b, g, r;
        uint8_t grey;
    } cases[] = {{255, 255, 255, 127}, {1, 1, 1, 0}, {2, 2, 2, 1}, {0, 0, 0, 0}, {10, 20, 30, 10}, {0, 0, 11, 1}, {0, 0, 12, 2}};
    r3d_object *o = r3d_object_new(0, 0, 0);
    for (int32_t depth : {32, 8}) {
        o->texture = r3d_texture_alloc(depth);
        r3d_texture_header *h = r3d_texture_head(o->texture);
        for (size_t i = 0; i < 65536; i++) {
            const Case &c = cases[i % std::size(cases)];
            if (depth == 32) {
                uint8_t *p = o->texture + i * 4;
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = uint8_t(i);  // the top byte takes no part
            } else {
                o->texture[i] = uint8_t(255 - i % std::size(cases));  // palette entries from the top
            }
        }
        for (size_t k = 0; depth == 8 && k < std::size(cases); k++) {
            // Palette entries are three bytes each, stored b, g, r. Case k's colour therefore sits
            // at offset (255 - k) * 3, the entry its texels index.
            uint8_t *rgb = h->palette + (255 - k) * 3;
            rgb[0] = cases[k].b, rgb[1] = cases[k].g, rgb[2] = cases[k].r;
        }
        // The grey map is a new 8-bit texture stored in o->bump_texture. While one is set, a
        // second call returns null and leaves it in place.
        r3d_texture bump = r3d_object_make_bump(o);
        ASSERT_NE(bump, nullptr);
        EXPECT_EQ(o->bump_texture, bump);
        EXPECT_EQ(r3d_texture_head(bump)->depth, 8);
        for (size_t i = 0; i < 65536; i++)
            ASSERT_EQ(bump[i], cases[i % std::size(cases)].grey) << "depth " << depth << " texel " << i;
        EXPECT_EQ(r3d_object_make_bump(o), nullptr);  // already has one
        EXPECT_EQ(o->bump_texture, bump);
        // Clearing the pointer lets the next depth build a fresh map.
        r3d_object_drop_bump(o);
        EXPECT_EQ(o->bump_texture, nullptr);
        r3d_texture_free(o->texture);
    }
    o->texture = r3d_texture_alloc(16);
    EXPECT_EQ(r3d_object_make_bump(o), nullptr);  // not a depth a grey map is made from
    r3d_texture_free(o->texture);
    // With no colour texture there is nothing to convert.
    o->texture = nullptr;
    EXPECT_EQ(r3d_object_make_bump(o), nullptr);
    r3d_object_free(o);
}

TEST_F(Texture, ObjectsHoldReferences) {
    r3d_scene s;
    ASSERT_EQ(r3d_scene_init(&s), 0);
    r3d_object *o = r3d_object_new(0, 0, 0);
    r3d_scene_add_object(&s, o, -1);
    o->texture = r3d_texture_alloc(32);
    o->env_texture = r3d_texture_alloc(32);
    // These first references stand for the original's own and are not undone; the clone then adds
    // a second to each texture.
    EXPECT_EQ(r3d_texture_ref(o->texture), 1);
    EXPECT_EQ(r3d_texture_ref(o->env_texture), 1);
    r3d_object *clone = r3d_object_clone(&s, o);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(r3d_texture_ref(o->texture), 3);  // the clone took one
    EXPECT_EQ(r3d_texture_unref(o->texture), 2);
    EXPECT_EQ(r3d_texture_ref(o->env_texture), 3);
    EXPECT_EQ(r3d_texture_unref(o->env_texture), 2);
    // Freeing the clone alone does nothing while the original is listed: the
    // list count belongs to the shared mesh.
    r3d_scene_remove_object(&s, clone);
    r3d_object_free(clone);
    // Still 3: the clone's reference outlived its removal and free.
    EXPECT_EQ(r3d_texture_ref(o->env_texture), 3);
    EXPECT_EQ(r3d_texture_unref(o->env_texture), 2);
    // Listed again, the clone is released by r3d_scene_free together with the original.
    r3d_scene_add_object(&s, clone, -1);
    r3d_scene_free(&s);  // the last references: both textures are freed (the leak checker agrees)
    EXPECT_EQ(r3d_state.textures, nullptr);
}

}  // namespace

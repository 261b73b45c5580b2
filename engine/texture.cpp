// texture.cpp -- the texture registry and bump textures made from colour ones.
//
// A texture block is allocated 2048 bytes larger than its texels (768 more for
// the palette at depth 8). Rounding the block's address down to a multiple of
// 1024 moves back at most 1023 bytes, so texels at that base + 2048 leave at
// least 1025 bytes in front of them for the header, inside the block, and the
// rasterizers can index the texels with shifts and masks.
#include "engine/r3d.h"

#include <cstring>

#include "loaders/iff.h"
#include "loaders/stream.h"

namespace {

constexpr uint32_t R3D_TEXTURE_ALIGN = 1024;
constexpr size_t R3D_TEXTURE_LEAD = 2048;  // bytes between the aligned base and the texels
constexpr size_t R3D_TEXELS = size_t(R3D_TEXTURE_SIZE) * R3D_TEXTURE_SIZE;
constexpr size_t R3D_PALETTE_BYTES = 768;
constexpr size_t R3D_NAME_COMPARED = 13;  // bytes of a name that lookups compare

static_assert(sizeof(r3d_texture_header) <= R3D_TEXTURE_LEAD - (R3D_TEXTURE_ALIGN - 1));

}  // namespace

r3d_texture_header *r3d_texture_head(r3d_texture t) {
    return reinterpret_cast<r3d_texture_header *>(t - sizeof(r3d_texture_header));
}

// Only the three depths the rasterizers read are made.
r3d_texture r3d_texture_alloc(int32_t depth) {
    if (depth != 8 && depth != 16 && depth != 32) return nullptr;
    size_t bytes = size_t((depth + 7) / 8) * R3D_TEXELS + R3D_TEXTURE_LEAD + (depth == 8 ? R3D_PALETTE_BYTES : 0);
    uint8_t *block = static_cast<uint8_t *>(r3d_alloc(bytes));
    if (!block) return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(block) & ~uintptr_t(R3D_TEXTURE_ALIGN - 1);
    r3d_texture t = block + (base - reinterpret_cast<uintptr_t>(block)) + R3D_TEXTURE_LEAD;
    r3d_texture_header *h = r3d_texture_head(t);
    std::memset(h->name, 0, R3D_NAME_COMPARED);
    h->block = block;
    h->width = R3D_TEXTURE_SIZE;
    h->height = R3D_TEXTURE_SIZE;
    h->depth = depth;
    h->palette = depth == 8 ? t + R3D_TEXELS : nullptr;
    return t;
}

void r3d_texture_free(r3d_texture t) {
    if (t) r3d_release(r3d_texture_head(t)->block);
}

int32_t r3d_texture_ref(r3d_texture t) {
    if (!t) return -1;
    r3d_texture_entry **tail = &r3d_state.textures;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->texture == t) return ++(*tail)->count;
    r3d_texture_entry *e = static_cast<r3d_texture_entry *>(r3d_calloc(1, sizeof(r3d_texture_entry)));
    if (!e) return -1;
    e->texture = t;
    e->count = 1;
    *tail = e;
    return 1;
}

int32_t r3d_texture_unref(r3d_texture t) {
    if (!t) return -1;
    for (r3d_texture_entry **link = &r3d_state.textures; *link; link = &(*link)->next) {
        r3d_texture_entry *e = *link;
        if (e->texture != t) continue;
        if (--e->count > 0) return e->count;
        *link = e->next;
        r3d_release(e);
        return 0;
    }
    return -1;
}

r3d_texture r3d_texture_find(const char *name, int32_t depth) {
    if (!name) return nullptr;
    for (r3d_texture_entry *e = r3d_state.textures; e; e = e->next) {
        const r3d_texture_header *h = r3d_texture_head(e->texture);
        if (h->depth == depth && std::strncmp(h->name, name, R3D_NAME_COMPARED) == 0) return e->texture;
    }
    return nullptr;
}

r3d_texture r3d_texture_get(const char *name, int32_t depth) {
    r3d_texture t = r3d_texture_find(name, depth);
    if (t || !name) return t;
    const stream_ops *previous = stream_current;
    stream_select(0);
    t = iff_load_texture(name, depth);
    stream_current = previous;
    return t;
}

r3d_texture r3d_load_texture_mem(const void *data, uint32_t length, int32_t depth) {
    stream_block block = {static_cast<const uint8_t *>(data), length};
    stream_select(1);
    r3d_texture t = iff_load_texture(&block, depth);
    stream_select(0);
    return t;
}

// Grey is the channel sum divided by 6 (0..127), from the palette at depth 8
// and from bytes 0..2 of each texel at depth 32.
r3d_texture r3d_object_make_bump(r3d_object *o) {
    if (!o || o->bump_texture || !o->texture) return nullptr;
    const r3d_texture_header *colour = r3d_texture_head(o->texture);
    if (colour->depth != 8 && colour->depth != 32) return nullptr;
    r3d_texture bump = r3d_texture_alloc(8);
    if (!bump) return nullptr;
    for (size_t i = 0; i < R3D_TEXELS; i++) {
        const uint8_t *c = colour->depth == 8 ? colour->palette + o->texture[i] * 3 : o->texture + i * 4;
        bump[i] = uint8_t((c[0] + c[1] + c[2]) / 2 / 3);
    }
    o->bump_texture = bump;
    return bump;
}

void r3d_object_drop_bump(r3d_object *o) {
    if (!o) return;
    r3d_texture_free(o->bump_texture);
    o->bump_texture = nullptr;
}

// poly.cpp -- polygon set-up: faces to screen polygons, near clipping, filler
// selection and texture binding.
//
// A corner behind the near plane was projected to the screen centre by the
// frame pipeline. The emitter writes the corners in output order but folds
// every hidden run into two reserved records (exit and entry), still holding
// the hidden corners' own values; poly_clip_near then moves them onto the
// near plane. Because a hidden corner sits at the centre, adding the crossing
// point's camera x and y times the projection factor at the near plane gives
// the crossing point's projection without a division.
#include <algorithm>
#include <cstring>

#include "engine/pipeline.h"
#include "raster/fill.h"
#include "raster/fill_z.h"
#include "raster/poly.h"
#include "raster/rast.h"

rast_box rast_span_box;
uint32_t rast_flat_colour;
int32_t rast_attr_list[8];
int32_t rast_attr_count;
int32_t rast_key;
rast_edge_fn rast_edge_walker = rast_edge_affine;
rast_fill_fn rast_span_filler = rast_fill_flat32;

const int32_t poly_attr_mask[9] = {0x01, 0x41, 0x0D, 0x31, 0x3D, 0x01, 0x80, 0x80, 0x00};

namespace {

// Filler table: a key missing from a column is not supported at that depth.
struct filler_entry {
    int32_t key;
    rast_fill_fn fill8;   // output depth 8 (palette indices)
    rast_fill_fn fill32;  // output depth above 8 (pixel32)
};
constexpr rast_fill_fn S = rast_fill_standin;
constexpr filler_entry poly_fillers[] = {
    {0x001, rast_fill_flat8, rast_fill_flat32},
    {0x002, rast_fill_gouraud8, rast_fill_gouraud32},
    {0x004, rast_fill_texture8, rast_fill_texture32},
    {0x008, rast_fill_texture8, rast_fill_texture32},  // environment coordinates as u, v
    {0x006, rast_fill_texture_gouraud8, rast_fill_texture_gouraud32},
    {0x00C, rast_fill_texture_env8, rast_fill_texture_env32},
    {0x010, rast_fill_bump_env8, rast_fill_bump_env32},
    {0x20C, rast_fill_texture_env_keyed8, nullptr},
    {0x204, nullptr, rast_fill_texture_blend32},
    {0x208, nullptr, rast_fill_texture_blend32},
    {0x041, rast_fill_flat_z8, rast_fill_flat_z32},
    {0x0C1, rast_fill_flat_z8, rast_fill_flat_z32},
    {0x241, nullptr, rast_fill_flat_blend_z32},
    {0x2C1, nullptr, rast_fill_flat_blend_z32},
    {0x042, rast_fill_gouraud_z8, rast_fill_gouraud_z32},
    {0x044, rast_fill_texture_z8, rast_fill_texture_z32},
    {0x048, rast_fill_texture_z8, rast_fill_texture_z32},
    {0x04C, rast_fill_texture_env_z8, rast_fill_texture_env_z32},
    {0x050, rast_fill_bump_env_z8, rast_fill_bump_env_z32},
    {0x060, nullptr, rast_fill_backdrop32},
    {0x0E0, nullptr, rast_fill_backdrop32},
    {0x0C4, rast_fill_texture_persp8, rast_fill_texture_persp32},
    {0x0C8, rast_fill_texture_persp8, rast_fill_texture_persp32},
    {0x0C6, rast_fill_texture_gouraud_persp8, rast_fill_texture_gouraud_persp32},
    {0x2C4, nullptr, rast_fill_texture_blend_persp32},
    {0x2C8, nullptr, rast_fill_texture_blend_persp32},
    {0x0CC, rast_fill_texture_env_persp8, rast_fill_texture_env_persp32},
    {0x0D0, rast_fill_bump_env_persp8, rast_fill_bump_env_persp32},
};

// The filler cache. The column depends on the output depth as well as the key,
// so a change of depth between frames selects again: a 32-bit filler must never
// write into an 8-bit frame.
bool poly_key_valid = false;
int32_t poly_key_wide = 0;   // the cached selection is for pixel32 output
int32_t poly_key_result = 0;

float poly_sx = 0, poly_sy = 0;  // projection factors at the near plane

// Corner attributes by mode.
constexpr int32_t MODE_GOURAUD = 2, MODE_TEXTURE = 4, MODE_TEXTURE_GOURAUD = 6, MODE_ENV = 8,
                  MODE_TEXTURE_ENV = 12, MODE_BUMP = 16, MODE_BACKDROP = 32;

void write_corner(const r3d_object *o, int32_t mode, poly_vertex *p, int32_t vertex, int32_t position,
                  int32_t face_ref) {
    if (mode == MODE_GOURAUD || mode == MODE_TEXTURE_GOURAUD) p->shade = r3d_shade(o, position);
    if (mode == MODE_TEXTURE || mode == MODE_TEXTURE_GOURAUD || mode == MODE_TEXTURE_ENV ||
        mode == MODE_BUMP) {
        p->u = o->mapping[vertex * 2];
        p->v = o->mapping[vertex * 2 + 1];
    }
    if (mode == MODE_ENV || mode == MODE_TEXTURE_ENV || mode == MODE_BUMP) {
        // Camera-space normals face the viewer; a reverse side shows the
        // object-space normal turned round.
        if (face_ref >= 0) {
            p->env_u = 32768.0f + o->view_normals[vertex * 3];
            p->env_v = 32768.0f - o->view_normals[vertex * 3 + 1];
        } else {
            p->env_u = 32768.0f - o->normals[vertex * 3];
            p->env_v = 32768.0f + o->normals[vertex * 3 + 1];
        }
    }
    if (r3d_state.zbuffer || (o->flags & R3D_PERSPECTIVE)) p->depth = -o->view_vertices[vertex * 3 + 2];
    p->x = o->screen_vertices[vertex * 2];
    p->y = o->screen_vertices[vertex * 2 + 1];
}

// Float to int32 toward zero, saturating (NaN gives the lowest value), so a
// wild coordinate from a damaged scene cannot make the conversion undefined.
int32_t trunc_sat(float f) {
    if (!(f > -2147483648.0f)) return INT32_MIN;
    if (f >= 2147483648.0f) return INT32_MAX;
    return int32_t(f);
}

// A texture a filler reads must exist and hold texels of the output's kind;
// the bump map is always 8-bit.
bool texture_fits(r3d_texture t, int32_t depth) {
    return t && r3d_texture_head(t)->depth == depth;
}

// Whether everything the face's filler and corners read exists on the object.
bool object_can_draw(const r3d_object *o, int32_t mode, bool reverse, r3d_texture back) {
    int32_t tex_depth = r3d_state.depth <= 8 ? 8 : 32;
    if ((o->flags & R3D_GOURAUD) && !o->normals) return false;  // r3d_shade reads vertex normals
    bool uv = mode == MODE_TEXTURE || mode == MODE_TEXTURE_GOURAUD || mode == MODE_TEXTURE_ENV ||
              mode == MODE_BUMP;
    bool env = mode == MODE_ENV || mode == MODE_TEXTURE_ENV || mode == MODE_BUMP;
    if (uv && !o->mapping) return false;
    if (env && !(reverse ? o->normals : o->view_normals)) return false;
    r3d_texture slot1 = mode == MODE_ENV ? o->env_texture : o->texture;
    if (back) slot1 = back;
    if ((uv || mode == MODE_ENV || mode == MODE_BACKDROP) && !texture_fits(slot1, tex_depth))
        return false;
    if ((mode == MODE_TEXTURE_ENV || mode == MODE_BUMP) && !texture_fits(o->env_texture, tex_depth))
        return false;
    if (mode == MODE_BUMP && !texture_fits(o->bump_texture, 8)) return false;
    return true;
}

}  // namespace

int32_t poly_select_filler(int32_t key) {
    int32_t wide = r3d_state.depth > 8;
    if (poly_key_valid && key == rast_key && wide == poly_key_wide) return poly_key_result;
    poly_key_valid = true;
    rast_key = key;
    poly_key_wide = wide;
    rast_fill_fn fill = nullptr;
    for (const filler_entry &e : poly_fillers)
        if (e.key == key) fill = wide ? e.fill32 : e.fill8;
    int32_t list_key = key;
    poly_key_result = 0;
    if (!fill) {
        fill = wide ? rast_fill_flat32 : rast_fill_flat8;
        list_key = R3D_FLAT;
        poly_key_result = 1;
    }
    rast_span_filler = fill;
    int32_t fields = 0;
    for (int32_t b = 0; b < 9; b++)
        if (list_key & (1 << b)) fields |= poly_attr_mask[b];
    rast_attr_count = 0;
    for (int32_t f = 0; f < 8; f++)
        if (fields & (1 << f)) rast_attr_list[rast_attr_count++] = f;
    if (fill == S)
        rast_edge_walker = rast_edge_standin;  // it fills from its own tables
    else
        rast_edge_walker = (key & R3D_PERSPECTIVE) ? rast_edge_perspective : rast_edge_affine;
    return poly_key_result;
}

int32_t poly_set_texture(r3d_texture t, int32_t slot) {
    if (slot >= 1 && slot <= 3) r3d_state.slot[slot - 1] = t;
    return slot;
}

int32_t poly_emit_vertex(const r3d_object *o, int32_t mode, poly_vertex *polygon, int32_t vertex,
                         int32_t corner, int32_t position, int32_t face_ref, poly_clip_state *clip) {
    if (corner == 0) {
        clip->written = 0;
        clip->last_hidden = -1;
        clip->cut_slot = -1;
        clip->prev_front = 1;
    }
    bool front = o->view_vertices[vertex * 3 + 2] <= -float(POLY_NEAR_Z);
    if (front) {
        if (clip->cut_slot <= 0) clip->before_cut = vertex;
        if (!clip->prev_front || clip->written == 0) clip->after_cut = vertex;
        write_corner(o, mode, &polygon[clip->written++], vertex, position, face_ref);
        clip->prev_front = 1;
    } else if (clip->prev_front || clip->cut_slot < 0) {
        int32_t s = clip->cut_slot;
        if (s < 0) {
            s = clip->cut_slot = clip->written;
            clip->written += 2;
            float *f = &polygon[s].u;
            for (int32_t i = 0; i < 6; i++) f[i] = POLY_UNSET;
        } else {
            // A second hidden run: only a face that is not convex on screen
            // gets here; its first run's exit record is kept as the entry.
            clip->last_hidden = clip->first_hidden;
            polygon[s + 1] = polygon[s];
        }
        clip->first_hidden = vertex;
        write_corner(o, mode, &polygon[s], vertex, position, face_ref);
        clip->prev_front = 0;
    } else {
        clip->last_hidden = vertex;
        write_corner(o, mode, &polygon[clip->cut_slot + 1], vertex, position, face_ref);
    }
    return clip->written;
}

void poly_near_scale() {
    constexpr float neg_inv_near = -0.0000739645f;  // -1 / 13520
    poly_sx = float(-r3d_state.width * 192) * neg_inv_near;
    poly_sy = float(-r3d_state.height * r3d_state.aspect) * neg_inv_near;
}

void poly_clip_near(const r3d_object *o, poly_vertex *polygon, int32_t cut, int32_t count,
                    poly_clip_state *clip) {
    poly_vertex &a = polygon[cut];
    poly_vertex &b = polygon[cut + 1];
    if (clip->last_hidden < 0) {
        clip->last_hidden = clip->first_hidden;
        b = a;
    }
    const float *vv = o->view_vertices;
    const float near = float(POLY_NEAR_Z);
    // g, o: the way from the hidden corner to its visible neighbour at which
    // the edge meets the near plane.
    const float *h = vv + clip->first_hidden * 3, *v = vv + clip->before_cut * 3;
    float g = (h[2] + near) / (h[2] - v[2]);
    float xc = h[0] + g * (v[0] - h[0]), yc = h[1] + g * (v[1] - h[1]);
    a.x = a.x + xc * poly_sx;
    a.y = a.y - yc * poly_sy;
    const float *l = vv + clip->last_hidden * 3, *w = vv + clip->after_cut * 3;
    float og = (l[2] + near) / (l[2] - w[2]);
    float xd = l[0] + og * (w[0] - l[0]), yd = l[1] + og * (w[1] - l[1]);
    b.x = b.x + xd * poly_sx;
    b.y = b.y - yd * poly_sy;
    const poly_vertex &prev = polygon[cut == 0 ? count - 1 : cut - 1];
    const poly_vertex &next = polygon[cut + 2 >= count ? 0 : cut + 2];
    float *af = &a.u, *bf = &b.u;
    const float *pf = &prev.u, *nf = &next.u;
    for (int32_t i = 0; i < 6; i++) {
        if (af[i] == POLY_UNSET) continue;
        af[i] = af[i] + g * (pf[i] - af[i]);
        bf[i] = bf[i] + og * (nf[i] - bf[i]);
    }
}

void poly_draw_polygon(int32_t count, const poly_vertex *polygon, uint32_t colour) {
    if (count < 1) return;
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (int32_t i = 0; i < count; i++) {
        int32_t x = trunc_sat(polygon[i].x), y = trunc_sat(polygon[i].y);
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    int32_t top = y0 >> 8, bottom = y1 >> 8, left = x0 >> 8, right = x1 >> 8;
    const int32_t w = r3d_state.clip_width, h = r3d_state.clip_height;
    if (top < 0) {
        if (bottom <= 0) return;
        top = 0;
    }
    if (bottom > h) {
        if (top > h - 1) return;
        bottom = h;
    }
    if (left < 0) {
        if (right <= 0) return;
        left = 0;
    }
    if (right > w) {
        if (left > w - 1) return;
        right = w;
    }
    rast_span_box = {top, bottom, left, right, (top + bottom) >> 1};
    if (rast_key & (R3D_FLAT | R3D_GOURAUD)) {
        rast_flat_colour = colour;
        if ((rast_key & (R3D_BLEND | R3D_FLAT)) == R3D_FLAT) {
            rast_flat_colour = rast_shade_colour(colour, trunc_sat(polygon[0].shade) >> 8);
        }
    }
    for (int32_t i = 0; i + 1 < count; i++) rast_edge_walker(&polygon[i], &polygon[i + 1]);
    rast_edge_walker(&polygon[count - 1], &polygon[0]);
    rast_span_filler();
}

uint32_t rast_shade_colour(uint32_t colour, int32_t level) {
    if (r3d_state.depth <= 8) return colour + uint32_t(level);
    const int32_t row = (level & 255) * 256;
    uint32_t c = colour & 0xFF000000u;
    for (int32_t i = 0; i < 24; i += 8) c |= uint32_t(rast_mul_table[row + ((colour >> i) & 255)]) << i;
    return c;
}

void poly_clear_depth() {
    if (r3d_state.zbuffer)
        std::memset(r3d_state.zbuffer, 0,
                    size_t(r3d_state.width) * size_t(r3d_state.height) * sizeof(float));
}

void poly_draw_faces() {
    if (!r3d_state.output || !poly_sorted_faces) return;
    poly_near_scale();
    int32_t n = std::min(r3d_state.face_count, POLY_MAX_FACES);
    for (int32_t i = n - 1; i >= 0; i--) {
        uint32_t face = poly_sorted_faces[i].face;
        r3d_object *o = poly_face_object[face];
        int32_t ref = poly_face_ref[face];
        int32_t key = (o->flags | (r3d_state.zbuffer ? R3D_ZBUFFER : 0)) & ~R3D_TWO_SIDED;
        if (poly_select_filler(key)) continue;
        bool reverse = ref < 0;
        int32_t offset = reverse ? ~ref : ref;
        if (reverse && !(o->flags & R3D_TWO_SIDED)) continue;
        if (!r3d_face_valid(o, offset)) continue;
        int32_t mode = o->flags & ~POLY_MODE_MASK;
        r3d_texture back = reverse && o->back_texture ? o->back_texture : nullptr;
        if (!object_can_draw(o, mode, reverse, back)) continue;
        switch (mode) {
        case MODE_TEXTURE:
        case MODE_TEXTURE_GOURAUD:
        case MODE_BACKDROP:
            poly_set_texture(o->texture, 1);
            break;
        case MODE_ENV:
            poly_set_texture(o->env_texture, 1);
            break;
        case MODE_TEXTURE_ENV:
            poly_set_texture(o->env_texture, 2);
            poly_set_texture(o->texture, 1);
            break;
        case MODE_BUMP:
            poly_set_texture(o->bump_texture, 3);
            poly_set_texture(o->env_texture, 2);
            poly_set_texture(o->texture, 1);
            break;
        default:
            break;
        }
        if (back) poly_set_texture(back, 1);
        // Corners run 2, 1, 0, 3 where the screen winding is reversed: a mirrored
        // front face, or the back of a two-sided face seen unmirrored.
        bool swap = reverse != (r3d_state.mirror != 0);
        poly_vertex polygon[POLY_MAX_CORNERS] = {};
        poly_clip_state clip = {};
        int32_t written = 0, cut = -1;
        for (int32_t c = 0; c < 4; c++) {
            int32_t p = swap && !(c & 1) ? 2 - c : c;
            int32_t vertex = o->faces[offset + p];
            if (vertex < 0) break;
            written = poly_emit_vertex(o, mode, polygon, vertex, c, offset + p, ref, &clip);
            if (written > c + 1 && cut < 0) cut = c;
        }
        if (cut >= 0) {
            if (written > 4) continue;  // a quad with one corner cut: not drawn
            poly_clip_near(o, polygon, cut, written, &clip);
        }
        if (o->flags & R3D_FLAT) polygon[0].shade = r3d_shade(o, offset);
        poly_draw_polygon(written, polygon, uint32_t(o->colour));
    }
}

int32_t poly_render_faces() {
    poly_clear_depth();
    poly_sort_faces();
    poly_draw_faces();
    return 0;
}

// edge.cpp -- the affine and the perspective edge walker and the two edge tables.
//
// The affine walker steps 32-bit fixed point after one division per attribute.
// Its first row holds the edge's value at the lower boundary of that row
// (y = (row + 1) * 256), which is where the sub-row offset s comes from; an
// edge less than a row tall starts at its top corner instead, so that a tiny
// slope cannot be scaled up by a long offset. The perspective walker keeps
// every attribute over depth as a float, offset to the same boundary.
#include <algorithm>

#include "raster/fill.h"

int32_t rast_left_edges[RAST_EDGE_ROWS][RAST_EDGE_WORDS];
int32_t rast_right_edges[RAST_EDGE_ROWS][RAST_EDGE_WORDS];

namespace {

constexpr float poly_vertex::*rast_fields[8] = {
    &poly_vertex::x,     &poly_vertex::y,     &poly_vertex::u,     &poly_vertex::v,
    &poly_vertex::env_u, &poly_vertex::env_v, &poly_vertex::shade, &poly_vertex::depth};

float field(const poly_vertex *p, int32_t k) { return p->*rast_fields[rast_attr_list[k] & 7]; }

// Orders the corners from top to bottom and picks the table; the rows the edge
// owns are ytop .. ybot-1 (pixel rows of the truncated 1/256-pixel y).
struct edge_setup {
    const poly_vertex *top, *bottom;
    int32_t (*table)[RAST_EDGE_WORDS];
    int32_t ytop, ybot;
};

edge_setup setup(const poly_vertex *first, const poly_vertex *second) {
    if (second->y >= first->y)
        return {first, second, rast_right_edges, rast_trunc(first->y) >> 8, rast_trunc(second->y) >> 8};
    return {second, first, rast_left_edges, rast_trunc(second->y) >> 8, rast_trunc(first->y) >> 8};
}

bool depth_in_front(const edge_setup &e) { return std::min(e.top->depth, e.bottom->depth) > 0; }

// The rows of the output: the bottom clip bound, never past the table.
int32_t rows() { return std::min(r3d_state.clip_height, RAST_EDGE_ROWS); }

// Clips ytop .. ybot-1 to the output rows; false when nothing is left. On
// true, *cut is how many rows were cut at the top (0 or -ytop before the cut).
bool clip_rows(edge_setup &e, int32_t *cut) {
    const int32_t h = rows();
    if (e.ybot > h) {
        if (e.ytop > h - 1) return false;
        e.ybot = h;
    }
    *cut = 0;
    if (e.ytop < 0) {
        if (e.ybot <= 0) return false;
        *cut = e.ytop;
        e.ytop = 0;
    }
    return true;
}

// The affine walker's rows: N words stepped per row, then 256 / depth in
// word N when the z-buffer is on. N is fixed per instance, so the words stay
// in registers instead of going through a copy call per row.
template <int32_t N>
void affine_rows(const edge_setup &e, int32_t *value, const int32_t *slope, bool depth, float z, float zslope) {
    int32_t v[N > 0 ? N : 1], d[N > 0 ? N : 1];
    for (int32_t k = 0; k < N; k++) v[k] = value[k], d[k] = slope[k];
    for (int32_t r = e.ytop; r < e.ybot; r++) {
        int32_t *row = e.table[r];
        for (int32_t k = 0; k < N; k++) {
            row[k] = v[k];
            v[k] = rast_add(v[k], d[k]);
        }
        if (depth && N < RAST_EDGE_WORDS) {
            row[N < RAST_EDGE_WORDS ? N : 0] = rast_float_word(z);
            z += zslope;
        }
    }
}

// The perspective walker's rows: x in word 0, words 1 .. C-1 the quotients,
// each stepped by its own float addition per row. C is fixed per instance
// for the same reason as above.
template <int32_t C>
void perspective_rows(const edge_setup &e, int32_t x, int32_t xslope, const float *value, const float *slope) {
    float v[C], d[C];
    for (int32_t k = 1; k < C; k++) v[k] = value[k], d[k] = slope[k];
    for (int32_t row = e.ytop; row < e.ybot; row++) {
        int32_t *words = e.table[row];
        for (int32_t k = 1; k < C; k++) {
            words[k] = rast_float_word(v[k]);
            v[k] += d[k];
        }
        words[0] = x;
        x = rast_add(x, xslope);
    }
}

}  // namespace

void rast_edge_affine(const poly_vertex *first, const poly_vertex *second) {
    edge_setup e = setup(first, second);
    if (e.ytop == e.ybot) return;
    const bool depth = (rast_key & R3D_ZBUFFER) != 0;
    if (depth && !depth_in_front(e)) return;
    const int32_t n = std::clamp(depth ? rast_attr_count - 1 : rast_attr_count, 0, RAST_EDGE_WORDS);

    const float dy = e.bottom->y - e.top->y;  // 1/256 pixel
    // Sub-row offset, -256..-1: from the top corner down to its row's lower boundary.
    const int32_t s = dy > 255 ? (rast_trunc(e.top->y) | int32_t(0xFFFFFF00u)) : 0;
    int32_t value[RAST_EDGE_WORDS], slope[RAST_EDGE_WORDS];
    for (int32_t k = 0; k < n; k++) {
        const float a = field(e.top, k), b = field(e.bottom, k);
        slope[k] = rast_trunc((b - a) * 65536.0f / dy);  // field * 256 per row
        value[k] = rast_trunc(a * 256.0f - float(rast_mul(slope[k], s) >> 8));
    }
    float z = 0, zslope = 0;  // 256 / depth and its change per row
    if (depth) {
        z = 256.0f / e.top->depth;
        zslope = (65536.0f / e.bottom->depth - 65536.0f / e.top->depth) / dy;
        z = z - float(s) * zslope / 256.0f;
    }

    int32_t cut;
    if (!clip_rows(e, &cut)) return;
    if (cut < 0) {
        for (int32_t k = 0; k < n; k++) value[k] = rast_sub(value[k], rast_mul(cut, slope[k]));
        z = z - float(cut) * zslope;
    }
    switch (n) {
        case 0: return affine_rows<0>(e, value, slope, depth, z, zslope);
        case 1: return affine_rows<1>(e, value, slope, depth, z, zslope);
        case 2: return affine_rows<2>(e, value, slope, depth, z, zslope);
        case 3: return affine_rows<3>(e, value, slope, depth, z, zslope);
        case 4: return affine_rows<4>(e, value, slope, depth, z, zslope);
        case 5: return affine_rows<5>(e, value, slope, depth, z, zslope);
        case 6: return affine_rows<6>(e, value, slope, depth, z, zslope);
        case 7: return affine_rows<7>(e, value, slope, depth, z, zslope);
        default: return affine_rows<8>(e, value, slope, depth, z, zslope);
    }
}

void rast_edge_perspective(const poly_vertex *first, const poly_vertex *second) {
    edge_setup e = setup(first, second);
    if (!depth_in_front(e)) return;
    if (e.ytop == e.ybot) return;
    const int32_t count = std::clamp(rast_attr_count, 1, RAST_EDGE_WORDS);

    const float r = 256.0f / (e.bottom->y - e.top->y);  // the edge's share per pixel row
    // Minus the fraction of a row from the top corner down to its row's lower boundary.
    const float v = (e.top->y - float(rast_trunc(e.top->y) & ~0xFF)) / 256.0f - 1.0f;
    const int32_t xslope = rast_trunc((e.bottom->x - e.top->x) * r * 256.0f);
    int32_t x = rast_trunc(e.top->x * 256.0f - float(xslope) * v);

    // Positions 1 .. count-2: field * 256 / depth; position count-1: 256 / depth.
    float value[RAST_EDGE_WORDS], slope[RAST_EDGE_WORDS];
    for (int32_t k = 1; k < count; k++) {
        float a, b;
        if (k == count - 1) {
            a = 256.0f / e.top->depth;
            b = 256.0f / e.bottom->depth;
        } else {
            a = field(e.top, k) * 256.0f / e.top->depth;
            b = field(e.bottom, k) * 256.0f / e.bottom->depth;
        }
        slope[k] = (b - a) * r;
        value[k] = a - v * slope[k];
    }

    int32_t cut;
    if (!clip_rows(e, &cut)) return;
    if (cut < 0) {
        x = rast_sub(x, rast_mul(cut, xslope));
        for (int32_t k = 1; k < count; k++) value[k] = value[k] - float(cut) * slope[k];
    }
    switch (count) {
        case 1: return perspective_rows<1>(e, x, xslope, value, slope);
        case 2: return perspective_rows<2>(e, x, xslope, value, slope);
        case 3: return perspective_rows<3>(e, x, xslope, value, slope);
        case 4: return perspective_rows<4>(e, x, xslope, value, slope);
        case 5: return perspective_rows<5>(e, x, xslope, value, slope);
        case 6: return perspective_rows<6>(e, x, xslope, value, slope);
        case 7: return perspective_rows<7>(e, x, xslope, value, slope);
        default: return perspective_rows<8>(e, x, xslope, value, slope);
    }
}

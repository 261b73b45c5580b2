// standin.cpp -- a one-colour rasterizer standing in for the edge walkers and
// span fillers until they land; the filler table points every supported key
// here. Remove this file when the real walkers and fillers arrive.
//
// It fills the polygon's rows in one colour per polygon: the shaded flat
// colour for flat keys, the colour scaled by the mean corner level for
// Gouraud keys (so that shaded objects stay recognisable), mid grey for
// textured keys. With a z-buffer key it tests and writes 256/depth like the
// depth-tested fillers, so z-buffered scenes come out in the right order.
// Edges go left or right by their vertical direction, so only clockwise
// polygons draw. Arithmetic is in 64 bits and saturated: no input can make it
// undefined.
#include <algorithm>
#include <cmath>

#include "raster/poly.h"

namespace {

constexpr int32_t ROWS = 640;
int32_t left_x[ROWS], right_x[ROWS];  // 16.16 pixels
float left_z[ROWS], right_z[ROWS];    // 256 / depth
double shade_sum = 0;                  // Gouraud corner levels of the polygon
int32_t shade_count = 0;

int64_t clamp64(double v) {
    if (!(v > -4e18)) return v > 0 ? INT64_MAX : INT64_MIN;
    if (v > 4e18) return INT64_MAX;
    return int64_t(v);
}

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool z_keyed() { return (rast_key & R3D_ZBUFFER) && r3d_state.zbuffer; }

}  // namespace

void rast_edge_standin(const poly_vertex *first, const poly_vertex *second) {
    if (rast_key & R3D_GOURAUD) {
        shade_sum += first->shade;
        shade_count++;
    }
    const poly_vertex *top = first, *bottom = second;
    int32_t *xs = right_x;
    float *zs = right_z;
    if (second->y < first->y) {
        std::swap(top, bottom);
        xs = left_x;
        zs = left_z;
    }
    int64_t ytop = clamp32(clamp64(top->y)) >> 8, ybot = clamp32(clamp64(bottom->y)) >> 8;
    if (ytop == ybot) return;
    bool depth = z_keyed();
    if (depth && !(std::min(top->depth, bottom->depth) > 0)) return;
    double dy = double(bottom->y) - double(top->y);
    double s = dy > 255 ? double((clamp32(clamp64(top->y)) & 255) - 256) : 0.0;
    double slope = double(clamp64((double(bottom->x) - top->x) * 65536.0 / dy));
    double x = top->x * 256.0 - slope * s / 256.0;
    double z = 0, zslope = 0;
    if (depth) {
        z = 256.0 / top->depth;
        zslope = (65536.0 / bottom->depth - 65536.0 / top->depth) / dy;
        z -= s * zslope / 256.0;
    }
    const int64_t h = std::min<int32_t>(r3d_state.clip_height, ROWS);
    if (ybot > h) {
        if (ytop > h - 1) return;
        ybot = h;
    }
    if (ytop < 0) {
        if (ybot <= 0) return;
        x -= double(ytop) * slope;
        z -= double(ytop) * zslope;
        ytop = 0;
    }
    for (int64_t r = ytop; r < ybot; r++) {
        xs[r] = clamp32(clamp64(x));
        zs[r] = float(z);
        x += slope;
        z += zslope;
    }
}

void rast_fill_standin() {
    uint32_t colour = (rast_key & (R3D_FLAT | R3D_GOURAUD)) ? rast_flat_colour : 0x808080u;
    const bool wide = r3d_state.depth > 8;
    if ((rast_key & (R3D_FLAT | R3D_GOURAUD)) == R3D_GOURAUD && shade_count > 0)
        colour = rast_shade_colour(colour, clamp32(clamp64(shade_sum / shade_count)) >> 8);
    shade_sum = 0;
    shade_count = 0;
    const int32_t w = r3d_state.clip_width;
    const bool depth = z_keyed();
    for (int32_t r = rast_span_box.bottom - 1; r >= rast_span_box.top; r--) {
        int32_t xl = left_x[r] >> 16, xr = right_x[r] >> 16;
        if (xr <= xl) continue;
        float step = depth ? (left_z[r] - right_z[r]) / float(xr - xl) : 0.0f;
        float z = right_z[r];
        if (xl < 0) {
            if (xr <= 0) continue;
            xl = 0;
        }
        if (xr > w) {
            if (xl > w - 1) continue;
            z += step * float(xr - w);
            xr = w;
        }
        size_t row = size_t(r) * size_t(w);
        float *zb = depth ? r3d_state.zbuffer + row : nullptr;
        for (int32_t x = xr - 1; x >= xl; x--, z += step) {
            if (depth) {
                if (!(z > zb[x])) continue;
                zb[x] = z;
            }
            if (wide)
                static_cast<uint32_t *>(r3d_state.output)[row + size_t(x)] = colour;
            else
                static_cast<uint8_t *>(r3d_state.output)[row + size_t(x)] = uint8_t(colour);
        }
    }
}

// scenes3d.cpp -- the two 3D scenes, built as 3DS files.
//
// Both are designed in a frame with z up and then turned half a turn about
// the y axis, (x, y, z) -> (-x, y, -z), before they are written, with the
// cameras rolled half a turn to match. The reason is the engine's one light:
// it sits at (900, 1000, -400), below the horizon of a z-up world, so
// without the turn every top face would get only the ambient level. Turned,
// the light comes from above at about 16 degrees, a low sun.
//
// Engine facts the designs rest on:
// - Faces wind counter-clockwise seen from outside (the engine reverses them
//   and draws clockwise ones); each mesh checks every face against an
//   outward direction so this holds whatever the generator did.
// - A mesh's vertices stay where its first position key puts them; later
//   keys move it by their difference from the first; rotations turn about
//   the node's pivot. Children are carried by their parent's placement.
// - The engine takes a node's parent field as a depth: a node's parent is the
//   last node before it with a smaller field. The scenes list every parent
//   right before its children, so the 3DS meaning (the parent's node number)
//   and the engine's agree.
// - Positions follow Catmull-Rom splines through the keys; at the first and
//   last key the tangent is the chord to the neighbouring key. A loop is
//   smooth when the keys round the seam are equally spaced on a straight
//   line, or are a sine sampled at its zero crossings; rotations turn at a
//   constant rate between keys.
// - Near plane 13520 engine units (about 53 file units); focal length 240
//   pixels at 320 x 240.
//
// Scene A (section 2): the demo plays its key frames 0..240 once every 125
// time units (1.75 s). A yellow rounded cube bobs
// three times per loop, near the beat of the section's music (110 BPM), and carries a dummy that turns once per loop; under the
// dummy hang four tori in the blue, red, white and pink materials, each
// tumbling half a turn per loop about its own radial axis, and four small
// spheres in the two remaining numbered colours. Every loop ends where it
// began: the turns are whole (or half turns of shapes with that symmetry).
//
// Scene B (section 4): a round island of rippled sand (the stucco picture),
// a flat plaza in its middle with a dark-sand pyramid and two small ones, a
// ring of columns topped with white balls, two red obelisks and a blue pool.
// The camera goes round a stadium-shaped path once per loop, always looking
// at the plaza from above the island's rim, so the upper third of the frame
// stays sky. The loop seam lies in the middle of a straight side. The demo
// multiplies the camera's height by 1.2 every frame; the keys hold it divided
// by 1.2.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "assets/forge.h"
#include "assets/scene3ds.h"

namespace {

constexpr double pi = 3.141592653589793;

struct v3 {
    double x, y, z;
};
v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(v3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The half turn from the design frame into the file.
v3 to_file(v3 p) { return {-p.x, p.y, -p.z}; }

// A mesh being built in the design frame.
struct mesh_build {
    std::vector<v3> vertices;
    std::vector<double> mapping;  // u, v per vertex, or empty
    std::vector<uint32_t> faces;  // a, b, c
};

// A face, wound so that its normal points along `outward`.
void add_face(mesh_build &m, uint32_t a, uint32_t b, uint32_t c, v3 outward) {
    const v3 n = cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    if (dot(n, outward) < 0) std::swap(a, c);
    m.faces.insert(m.faces.end(), {a, b, c});
}

// A grid surface closed both ways (a torus): point(i, j) for i in 0..nu and
// j in 0..nv, wrapping; outward(p) gives the side the faces face.
void add_grid(mesh_build &m, int32_t nu, int32_t nv, const std::function<v3(int32_t, int32_t)> &point,
              const std::function<v3(v3)> &outward) {
    const uint32_t base = uint32_t(m.vertices.size());
    for (int32_t j = 0; j < nv; j++)
        for (int32_t i = 0; i < nu; i++) m.vertices.push_back(point(i, j));
    auto at = [&](int32_t i, int32_t j) { return base + uint32_t((j % nv) * nu + i % nu); };
    for (int32_t j = 0; j < nv; j++)
        for (int32_t i = 0; i < nu; i++) {
            const uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const v3 out = outward((m.vertices[a] + m.vertices[c]) * 0.5);
            add_face(m, a, b, c, out);
            add_face(m, a, c, d, out);
        }
}

// Torus round `centre`; its ring lies in the plane of the unit vectors e1, e2.
void add_torus(mesh_build &m, v3 centre, v3 e1, v3 e2, double major, double minor, int32_t nu, int32_t nv) {
    const v3 axis = cross(e1, e2);
    auto ring = [&](double a) { return e1 * std::cos(a) + e2 * std::sin(a); };
    add_grid(
        m, nu, nv,
        [&](int32_t i, int32_t j) {
            const double a = 2 * pi * i / nu, b = 2 * pi * j / nv;
            const v3 r = ring(a);
            return centre + r * (major + minor * std::cos(b)) + axis * (minor * std::sin(b));
        },
        [&](v3 p) {
            const v3 q = p - centre;
            const v3 flat = q - axis * dot(q, axis);
            const double len = std::sqrt(dot(flat, flat));
            return q - flat * (major / (len > 0 ? len : 1));
        });
}

// Superellipsoid round `centre`: exponent 1 a sphere, smaller a rounder cube.
// One vertex at each pole, so no two vertices share a place.
void add_blob(mesh_build &m, v3 centre, v3 radius, double exponent, int32_t nu, int32_t nv) {
    auto spow = [&](double c) { return (c < 0 ? -1.0 : 1.0) * std::pow(std::fabs(c), exponent); };
    const uint32_t south = uint32_t(m.vertices.size());
    m.vertices.push_back(centre + v3{0, 0, -radius.z});
    for (int32_t j = 1; j < nv; j++)
        for (int32_t i = 0; i < nu; i++) {
            const double a = 2 * pi * i / nu, b = -pi / 2 + pi * j / nv;
            m.vertices.push_back(centre + v3{radius.x * spow(std::cos(b)) * spow(std::cos(a)),
                                             radius.y * spow(std::cos(b)) * spow(std::sin(a)),
                                             radius.z * spow(std::sin(b))});
        }
    const uint32_t north = uint32_t(m.vertices.size());
    m.vertices.push_back(centre + v3{0, 0, radius.z});
    auto ring = [&](int32_t j, int32_t i) { return south + 1 + uint32_t((j - 1) * nu + i % nu); };
    for (int32_t i = 0; i < nu; i++) {
        add_face(m, south, ring(1, i), ring(1, i + 1), m.vertices[ring(1, i)] - centre);
        add_face(m, north, ring(nv - 1, i), ring(nv - 1, i + 1), m.vertices[ring(nv - 1, i)] - centre);
        for (int32_t j = 1; j + 1 < nv; j++) {
            const uint32_t a = ring(j, i), b = ring(j, i + 1), c = ring(j + 1, i + 1), d = ring(j + 1, i);
            const v3 out = (m.vertices[a] + m.vertices[c]) * 0.5 - centre;
            add_face(m, a, b, c, out);
            add_face(m, a, c, d, out);
        }
    }
}

// A solid of revolution about the upright axis through `foot`: the profile
// runs from the bottom up along the outside, (radius, height) per point, a
// radius of 0 closing the top in one vertex. Rings of n vertices, none
// repeated. Closely spaced profile points keep an edge crisp under smooth
// shading: the shading turns only between them.
void add_lathe(mesh_build &m, v3 foot, const std::vector<std::pair<double, double>> &profile, int32_t n,
               double turn) {
    std::vector<uint32_t> first;
    for (const auto &[r, h] : profile) {
        first.push_back(uint32_t(m.vertices.size()));
        const int32_t count = r > 0 ? n : 1;
        for (int32_t i = 0; i < count; i++) {
            const double a = turn + 2 * pi * i / n;
            m.vertices.push_back(foot + v3{r * std::cos(a), r * std::sin(a), h});
        }
    }
    for (size_t k = 0; k + 1 < profile.size(); k++) {
        // Outward: the profile's direction turned a quarter towards the outside.
        const double dr = profile[k + 1].first - profile[k].first, dh = profile[k + 1].second - profile[k].second;
        for (int32_t i = 0; i < n; i++) {
            const double mid = turn + 2 * pi * (i + 0.5) / n;
            const v3 out{dh * std::cos(mid), dh * std::sin(mid), -dr};
            const uint32_t a = first[k] + uint32_t(i), b = first[k] + uint32_t((i + 1) % n);
            if (profile[k + 1].first > 0) {
                const uint32_t c = first[k + 1] + uint32_t((i + 1) % n), d = first[k + 1] + uint32_t(i);
                add_face(m, a, b, c, out);
                add_face(m, a, c, d, out);
            } else {
                add_face(m, a, b, first[k + 1], out);
            }
        }
    }
}

// Square pyramid with crisp edges under smooth shading: every side is a
// triangle inset a little from its edges, joined to the shared corners by a
// thin strip in the side's own plane, so the inset corners take the side's
// normal exactly and the shading turns only within the strips.
void add_pyramid(mesh_build &m, v3 foot, double half, double height) {
    const uint32_t apex = uint32_t(m.vertices.size());
    m.vertices.push_back(foot + v3{0, 0, height});
    const uint32_t corner = uint32_t(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {foot + v3{-half, -half, 0}, foot + v3{half, -half, 0},
                                         foot + v3{half, half, 0}, foot + v3{-half, half, 0}});
    constexpr double inset = 0.03;  // of the way to the side's centre
    for (int32_t s = 0; s < 4; s++) {
        const uint32_t outer[3] = {corner + uint32_t(s), corner + uint32_t((s + 1) % 4), apex};
        const v3 centre = (m.vertices[outer[0]] + m.vertices[outer[1]] + m.vertices[outer[2]]) * (1.0 / 3);
        const v3 out = centre - (foot + v3{0, 0, height / 4});
        const uint32_t inner = uint32_t(m.vertices.size());
        for (uint32_t o : outer) m.vertices.push_back(m.vertices[o] + (centre - m.vertices[o]) * inset);
        add_face(m, inner, inner + 1, inner + 2, out);
        for (int32_t e = 0; e < 3; e++) {
            const uint32_t a = outer[e], b = outer[(e + 1) % 3], c = inner + uint32_t((e + 1) % 3),
                           d = inner + uint32_t(e);
            add_face(m, a, b, c, out);
            add_face(m, a, c, d, out);
        }
    }
}

forge_3ds_mesh to_3ds(const char *name, const char *material, const mesh_build &m) {
    forge_3ds_mesh out;
    out.name = name;
    for (const v3 &p : m.vertices) {
        const v3 f = to_file(p);
        out.vertices.insert(out.vertices.end(), {float(f.x), float(f.y), float(f.z)});
    }
    for (double c : m.mapping) out.mapping.push_back(float(c));
    forge_3ds_group g;
    g.material = material;
    for (size_t f = 0; f < m.faces.size(); f++) out.faces.push_back(uint16_t(m.faces[f]));
    for (size_t f = 0; f < m.faces.size() / 3; f++) g.faces.push_back(uint16_t(f));
    out.groups.push_back(g);
    return out;
}

forge_3ds_key position_key(int32_t frame, v3 p) {
    forge_3ds_key k;
    k.frame = frame;
    const v3 f = to_file(p);
    k.value[0] = float(f.x);
    k.value[1] = float(f.y);
    k.value[2] = float(f.z);
    return k;
}

// A rotation key: the turn since the previous key, about a design-frame axis.
forge_3ds_key rotation_key(int32_t frame, double radians, v3 axis) {
    forge_3ds_key k;
    k.frame = frame;
    const v3 f = to_file(axis);
    k.value[0] = float(radians);
    k.value[1] = float(f.x);
    k.value[2] = float(f.y);
    k.value[3] = float(f.z);
    return k;
}

forge_3ds_track track(uint16_t id, std::vector<forge_3ds_key> keys) {
    forge_3ds_track t;
    t.id = id;
    t.keys = std::move(keys);
    return t;
}

// A node that stays where its mesh is: one position key, one rotation key.
forge_3ds_node still_node(const char *name, int16_t parent, v3 at) {
    forge_3ds_node n;
    n.name = name;
    n.parent = parent;
    n.tracks.push_back(track(FORGE_3DS_POSITION_TRACK, {position_key(0, at)}));
    n.tracks.push_back(track(FORGE_3DS_ROTATION_TRACK, {rotation_key(0, 0, {0, 0, 1})}));
    return n;
}

// Turns of `per_key` radians about `axis` at every `step` frames to `last`.
std::vector<forge_3ds_key> spin(int32_t step, int32_t last, double per_key, v3 axis) {
    std::vector<forge_3ds_key> keys;
    for (int32_t f = 0; f <= last; f += step) keys.push_back(rotation_key(f, f == 0 ? 0 : per_key, axis));
    return keys;
}

void set_pivot(forge_3ds_node &n, v3 p) {
    const v3 f = to_file(p);
    n.has_pivot = true;
    n.pivot[0] = float(f.x);
    n.pivot[1] = float(f.y);
    n.pivot[2] = float(f.z);
}

// The camera and its three tracks; `height_scale` divides the camera's
// height in the keys (the demo multiplies it back).
void add_camera(forge_3ds_scene &s, const char *name, const std::vector<v3> &path, int32_t step, v3 target,
                double height_scale) {
    auto scaled = [&](v3 p) { return v3{p.x, p.y, p.z / height_scale}; };
    forge_3ds_camera c;
    c.name = name;
    const v3 p0 = to_file(scaled(path[0])), t0 = to_file(target);
    c.position[0] = float(p0.x);
    c.position[1] = float(p0.y);
    c.position[2] = float(p0.z);
    c.target[0] = float(t0.x);
    c.target[1] = float(t0.y);
    c.target[2] = float(t0.z);
    c.bank = 180;  // the half turn of the design frame
    s.cameras.push_back(c);
    forge_3ds_node cam;
    cam.id = FORGE_3DS_CAMERA_NODE;
    cam.name = name;
    std::vector<forge_3ds_key> keys;
    for (size_t i = 0; i < path.size(); i++) keys.push_back(position_key(int32_t(i) * step, scaled(path[i])));
    cam.tracks.push_back(track(FORGE_3DS_POSITION_TRACK, keys));
    forge_3ds_key roll;
    roll.value[0] = 180;
    cam.tracks.push_back(track(FORGE_3DS_ROLL_TRACK, {roll}));
    forge_3ds_node tgt;
    tgt.id = FORGE_3DS_TARGET_NODE;
    tgt.name = name;
    tgt.tracks.push_back(track(FORGE_3DS_POSITION_TRACK, {position_key(0, target)}));
    s.nodes.push_back(cam);
    s.nodes.push_back(tgt);
}

}  // namespace

std::vector<uint8_t> forge_make_scene_a(void) {
    constexpr int32_t last = 240;     // key frames per loop
    constexpr double ring = 150;      // radius of the tori's orbit
    constexpr double bob = 22;        // height of the cube's bob
    forge_3ds_scene s;
    s.first_frame = 0;
    s.last_frame = last;

    mesh_build cube;
    add_blob(cube, {0, 0, 0}, {62, 62, 62}, 0.35, 32, 20);
    s.meshes.push_back(to_3ds("KUUTIO", FORGE_MAT_BLUE, cube));

    static const char *const torus_names[4] = {"RENGAS1", "RENGAS2", "RENGAS3", "RENGAS4"};
    static const char *const torus_materials[4] = {FORGE_MAT_YELLOW, FORGE_MAT_RED, FORGE_MAT_WHITE, FORGE_MAT_PINK};
    static const char *const ball_names[4] = {"PALLO1", "PALLO2", "PALLO3", "PALLO4"};
    v3 torus_at[4], ball_at[4], radial[4];
    for (int32_t k = 0; k < 4; k++) {
        const double a = k * pi / 2, b = a + pi / 4;
        radial[k] = {std::round(std::cos(a)), std::round(std::sin(a)), 0};
        torus_at[k] = radial[k] * ring;
        ball_at[k] = v3{std::cos(b), std::sin(b), 0} * (ring * 0.82) + v3{0, 0, 18.0 * (k % 2 ? -1 : 1)};
        mesh_build t;
        // The ring stands in the plane of the radial direction and z; turning
        // half a turn about the radial axis brings it onto itself.
        add_torus(t, torus_at[k], radial[k], {0, 0, 1}, 46, 17, 28, 12);
        s.meshes.push_back(to_3ds(torus_names[k], torus_materials[k], t));
        mesh_build ball;
        add_blob(ball, ball_at[k], {20, 20, 20}, 1.0, 14, 9);
        s.meshes.push_back(to_3ds(ball_names[k], k % 2 ? FORGE_MAT_CYAN : FORGE_MAT_MAGENTA, ball));
    }

    // The cube: a sine bob, three periods per loop, sampled at its peaks and
    // zero crossings.
    forge_3ds_node cube_node;
    cube_node.name = "KUUTIO";
    set_pivot(cube_node, {0, 0, 0});
    std::vector<forge_3ds_key> bob_keys;
    static const double wave[4] = {0, 1, 0, -1};
    for (int32_t f = 0, i = 0; f <= last; f += last / 12, i++) bob_keys.push_back(position_key(f, {0, 0, bob * wave[i % 4]}));
    cube_node.tracks.push_back(track(FORGE_3DS_POSITION_TRACK, bob_keys));
    cube_node.tracks.push_back(track(FORGE_3DS_ROTATION_TRACK, {rotation_key(0, 0, {0, 0, 1})}));
    s.nodes.push_back(cube_node);

    // The dummy under the cube: a quarter turn per quarter loop.
    forge_3ds_node dummy;
    dummy.name = "$$$DUMMY";
    dummy.instance = "KEHA";
    dummy.parent = 0;
    set_pivot(dummy, {0, 0, 0});
    dummy.tracks.push_back(track(FORGE_3DS_POSITION_TRACK, {position_key(0, {0, 0, 0})}));
    dummy.tracks.push_back(track(FORGE_3DS_ROTATION_TRACK, spin(last / 4, last, pi / 2, {0, 0, 1})));
    s.nodes.push_back(dummy);

    for (int32_t k = 0; k < 4; k++) {
        forge_3ds_node n;
        n.name = torus_names[k];
        n.parent = 1;
        set_pivot(n, torus_at[k]);
        n.tracks.push_back(track(FORGE_3DS_POSITION_TRACK, {position_key(0, torus_at[k])}));
        n.tracks.push_back(track(FORGE_3DS_ROTATION_TRACK, spin(last / 4, last, pi / 4, radial[k])));
        s.nodes.push_back(n);
    }
    for (int32_t k = 0; k < 4; k++) s.nodes.push_back(still_node(ball_names[k], 1, ball_at[k]));

    // A still camera above the lit side of the group.
    add_camera(s, "KAMERA", {{-280, 442, 255}}, 0, {0, 0, 0}, 1.0);
    return forge_3ds_write(s);
}

namespace {

double smooth(double e0, double e1, double x) {
    double t = (x - e0) / (e1 - e0);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

// Height of the island at (x, y): a flat plaza, dunes round it, and a rim
// that falls away past the edge.
double island_height(double x, double y) {
    const double r = std::sqrt(x * x + y * y);
    const double dunes = 26 * std::sin(x * 0.011 + 0.8 * std::sin(y * 0.007)) * std::sin(y * 0.009 + 0.5) +
                         14 * std::sin((x + y) * 0.019) + 8 * std::sin((x - 2 * y) * 0.017);
    const double rise = smooth(430, 640, r) * (1 - 0.6 * smooth(720, 900, r));
    const double fall = smooth(840, 1040, r);
    return rise * (dunes + 18) - fall * 190;
}

// The camera's stadium: straight sides of 2 * half along x at y = +-radius,
// joined by half circles; s = 0 is the middle of the near straight side.
v3 stadium(double s, double half, double radius, double height) {
    const double arc = pi * radius, len = 4 * half + 2 * arc;
    s = std::fmod(s, len);
    if (s < half) return {s, -radius, height};
    s -= half;
    if (s < arc) {
        const double a = -pi / 2 + s / radius;
        return {half + radius * std::cos(a), radius * std::sin(a), height};
    }
    s -= arc;
    if (s < 2 * half) return {half - s, radius, height};
    s -= 2 * half;
    if (s < arc) {
        const double a = pi / 2 + s / radius;
        return {-half + radius * std::cos(a), radius * std::sin(a), height};
    }
    s -= arc;
    return {-half + s, -radius, height};
}

}  // namespace

std::vector<uint8_t> forge_make_scene_b(void) {
    constexpr int32_t keys = 24, step = 10;  // camera keys per loop, frames between them
    constexpr double size = 1120;            // the sand grid's half width
    constexpr int32_t cells = 32;
    constexpr double tile = 3.0 / 160;  // mapping units per design unit: one picture per 160 units
    forge_3ds_scene s;
    s.first_frame = 0;
    s.last_frame = keys * step;

    mesh_build sand;
    for (int32_t j = 0; j <= cells; j++)
        for (int32_t i = 0; i <= cells; i++) {
            const double x = -size + 2 * size * i / cells, y = -size + 2 * size * j / cells;
            sand.vertices.push_back({x, y, island_height(x, y)});
            // The file is turned about y, which mirrors x on the ground; the
            // mapping follows the file's x so the picture is not mirrored.
            sand.mapping.insert(sand.mapping.end(), {-x * tile, y * tile});
        }
    for (int32_t j = 0; j < cells; j++)
        for (int32_t i = 0; i < cells; i++) {
            const uint32_t a = uint32_t(j * (cells + 1) + i), b = a + 1, c = a + cells + 2, d = a + cells + 1;
            add_face(sand, a, b, c, {0, 0, 1});
            add_face(sand, a, c, d, {0, 0, 1});
        }
    s.meshes.push_back(to_3ds("SAARI", FORGE_MAT_SAND, sand));

    mesh_build pyramids;
    add_pyramid(pyramids, {0, 40, 0}, 130, 170);
    add_pyramid(pyramids, {-250, 230, 0}, 62, 80);
    add_pyramid(pyramids, {250, 230, 0}, 62, 80);
    s.meshes.push_back(to_3ds("PYRAMIDIT", FORGE_MAT_DARK_SAND, pyramids));

    mesh_build columns, balls;
    for (int32_t k = 0; k < 10; k++) {
        const double a = 2 * pi * k / 10;  // none right before the camera's start
        const v3 foot{330 * std::cos(a), 330 * std::sin(a), 0};
        // A plinth, then the shaft up into the ball that hides its top.
        add_lathe(columns, foot, {{20, -4}, {20, 6}, {19, 7}, {14, 7}, {13, 8}, {11, 76}}, 10, 0);
        add_blob(balls, foot + v3{0, 0, 91}, {16, 16, 16}, 1.0, 10, 6);
    }
    s.meshes.push_back(to_3ds("PYLVAAT", FORGE_MAT_DARK_SAND, columns));
    s.meshes.push_back(to_3ds("KUULAT", FORGE_MAT_WHITE, balls));

    mesh_build obelisks;
    for (double x : {-165.0, 165.0})
        add_lathe(obelisks, {x, -215, 0}, {{17, -4}, {16, 0}, {9, 118}, {8.5, 120}, {0, 138}}, 4, pi / 4);
    s.meshes.push_back(to_3ds("OBELISKIT", FORGE_MAT_RED, obelisks));

    mesh_build pool;
    add_blob(pool, {0, -200, 1}, {110, 62, 0.5}, 0.6, 24, 4);
    s.meshes.push_back(to_3ds("ALLAS", FORGE_MAT_BLUE, pool));

    for (const forge_3ds_mesh &m : s.meshes) s.nodes.push_back(still_node(m.name.c_str(), -1, {0, 0, 0}));

    // Once round the stadium per loop at constant speed, the seam in the
    // middle of the near straight side; the last key repeats the first.
    constexpr double half = 600, radius = 660, height = 330;
    const double len = 4 * half + 2 * pi * radius;
    std::vector<v3> path;
    for (int32_t k = 0; k <= keys; k++) path.push_back(stadium(len * k / keys, half, radius, height));
    add_camera(s, "KAMERA", path, step, {0, 0, 75}, 1.2);
    return forge_3ds_write(s);
}

// material_fixtures.h -- 3DS files with material entries, chunk by chunk,
// for the materials writer's tests, the scene tool's tests and the fuzzers'
// seeds: a scene (main, editor) or a material library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/scene3ds.h"


namespace material_fixtures {

using bytes = std::vector<uint8_t>;

// A material entry, chunk by chunk.
struct material {
    std::string name;
    bytes linear, plain;  // the ambient colour's 0x0012 and 0x0011 sub-chunks, when not empty
    std::string texture, bump, reflection;
    bool ambient = true;
    bool zeros = true;  // false: the material and map names fill their chunks, without their zero
};

inline void put_name(forge_3ds_bytes &b, const std::string &name, bool zero) {
    if (zero) forge_3ds_name(b, name);
    else b.data.insert(b.data.end(), name.begin(), name.end());
}

inline void put_material(forge_3ds_bytes &b, const material &m) {
    forge_3ds_begin(b, uint16_t(0xAFFF));
    forge_3ds_begin(b, uint16_t(0xA000));
    put_name(b, m.name, m.zeros);
    forge_3ds_end(b);
    if (m.ambient) {
        forge_3ds_begin(b, uint16_t(0xA010));
        for (const auto &[id, rgb] : {std::pair{uint16_t(0x0011), m.plain}, std::pair{uint16_t(0x0012), m.linear}}) {
            if (rgb.empty()) continue;
            forge_3ds_begin(b, id);
            b.data.insert(b.data.end(), rgb.begin(), rgb.end());
            forge_3ds_end(b);
        }
        forge_3ds_end(b);
    }
    // A diffuse colour after the ambient one: bytes a runaway search would print.
    forge_3ds_begin(b, 0xA020);
    forge_3ds_begin(b, uint16_t(0x0011));
    b.data.insert(b.data.end(), {9, 8, 7});
    forge_3ds_end(b);
    forge_3ds_end(b);
    for (const auto &[id, file] : {std::pair{uint16_t(0xA200), m.texture}, std::pair{uint16_t(0xA230), m.bump},
                                   std::pair{uint16_t(0xA220), m.reflection}}) {
        if (file.empty()) continue;
        forge_3ds_begin(b, id);
        forge_3ds_begin(b, 0x0030);  // map strength
        forge_3ds_u16(b, 100);
        forge_3ds_end(b);
        forge_3ds_begin(b, uint16_t(0xA300));
        put_name(b, file, m.zeros);
        forge_3ds_end(b);
        forge_3ds_end(b);
    }
    forge_3ds_end(b);
}

inline bytes scene_file(const std::vector<material> &ms, bool library) {
    forge_3ds_bytes b;
    if (library) {
        forge_3ds_begin(b, uint16_t(0x3DAA));
    } else {
        forge_3ds_begin(b, uint16_t(0x4D4D));
        forge_3ds_begin(b, 0x0002);  // version
        forge_3ds_u32(b, 3);
        forge_3ds_end(b);
        forge_3ds_begin(b, uint16_t(0x3D3D));
        forge_3ds_begin(b, 0x3E3D);  // mesh version
        forge_3ds_u32(b, 3);
        forge_3ds_end(b);
    }
    for (const material &m : ms) put_material(b, m);
    if (!library) {
        forge_3ds_begin(b, uint16_t(0x4000));
        forge_3ds_name(b, "Box");
        forge_3ds_end(b);
        forge_3ds_end(b);
    }
    forge_3ds_end(b);
    return b.data;
}

}  // namespace material_fixtures

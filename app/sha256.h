// sha256.h -- SHA-256 (FIPS 180-4), for the digests of captured frames and
// music that the capture tool and the browser page print side by side.
#pragma once

#include <cstddef>
#include <cstdint>

struct demo_sha256 {
    uint32_t state[8];
    uint64_t length;    // bytes added so far
    uint8_t block[64];  // the block being filled
    uint32_t used;      // bytes of it filled
};

constexpr int32_t DEMO_SHA256_BYTES = 32;
constexpr int32_t DEMO_SHA256_HEX = 2 * DEMO_SHA256_BYTES;  // hex digits, without the end zero

void demo_sha256_begin(demo_sha256 *s);
void demo_sha256_add(demo_sha256 *s, const void *data, size_t size);
// The digest of everything added; s must be begun again before further use.
void demo_sha256_end(demo_sha256 *s, uint8_t digest[DEMO_SHA256_BYTES]);
// Lower-case hex, as sha256sum prints it, and an end zero.
void demo_sha256_hex(const uint8_t digest[DEMO_SHA256_BYTES], char hex[DEMO_SHA256_HEX + 1]);

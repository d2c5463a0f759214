/*
 * Makes random 16-byte identifiers and writes them as text. Each thread draws from its own
 * generator, so make() needs no lock.
 */
#include "platform/uuid.h"

#include <cstdio>
#include <random>

namespace pelko {

Uuid Uuid::make() {
    // Seeded once per thread from the system's entropy; identifiers only need to be unique.
    thread_local std::mt19937_64 engine{[] {
        std::random_device rd;
        return (uint64_t(rd()) << 32) ^ rd();
    }()};
    Uuid u;
    for (size_t i = 0; i < 16; i += 8) {
        uint64_t r = engine();
        for (size_t k = 0; k < 8; ++k) u.bytes[i + k] = uint8_t(r >> (8 * k));
    }
    // Sets the version (high half of byte 6 is 4) and the variant (top bits of byte 8 are 10),
    // leaving 122 random bits.
    u.bytes[6] = uint8_t((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = uint8_t((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

std::string Uuid::text() const {
    std::string out;
    out.reserve(36);
    char buf[3];
    for (size_t i = 0; i < 16; ++i) {
        // Gives groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

}  // namespace pelko

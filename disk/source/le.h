// Little-endian field reads from byte buffers (no alignment assumed).
#pragma once

#include <cstddef>
#include <cstdint>

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) {
    // The low half comes from p and the high half from p + 4. For example, bytes 01 00 00 00 02 00
    // 00 00 give 0x200000001.
    return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
// Clearing the lowest set bit leaves zero only for a single bit. Zero itself is ruled out first,
// since 0 & (0 - 1) is 0 too.
inline bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

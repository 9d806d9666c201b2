/*
 * Byte-range helpers over raw pointers with 32-bit lengths. They compare, move and fill bytes, and
 * shift a block by a signed distance. They search for every occurrence of a pattern, with a
 * callback that can stop the search, and give single-bit access in a word array.
 */
#include "core/tavro/memory/rawmem.h"

#include <cstring>

namespace TAVRO::System::Memory {

int MemEqual(const void* a, const void* b, uint32_t n) {
    // An empty range reports 0, not equal.
    if (n == 0) return 0;
    return std::memcmp(a, b, n) == 0 ? 1 : 0;
}

void MemMove(void* dst, const void* src, uint32_t n) {
    if (n == 0) return;
    std::memmove(dst, src, n);
}

void MemFill(void* dst, uint32_t n, uint8_t value) {
    if (dst == nullptr || n == 0) return;
    std::memset(dst, value, n);
}

// The magnitude of a distance as an unsigned count, also for INT32_MIN.
static uint32_t Magnitude(int32_t distance) {
    return distance < 0 ? 0u - static_cast<uint32_t>(distance) : static_cast<uint32_t>(distance);
}

void MemShiftLeft(void* buf, uint32_t count, int32_t distance) {
    // A negative distance shifts right by its magnitude. The caller must own the bytes at the
    // destination, which may lie before buf.
    if (buf == nullptr || count == 0 || distance == 0) return;
    if (distance < 0) {
        uint8_t* p = static_cast<uint8_t*>(buf);
        std::memmove(p + Magnitude(distance), p, count);
        return;
    }
    uint8_t* p = static_cast<uint8_t*>(buf);
    std::memmove(p - distance, p, count);
}

void MemShiftRight(void* buf, uint32_t count, int32_t distance) {
    if (buf == nullptr || count == 0 || distance == 0) return;
    uint8_t* p = static_cast<uint8_t*>(buf);
    if (distance < 0) {
        std::memmove(p - Magnitude(distance), p, count);
        return;
    }
    std::memmove(p + distance, p, count);
}

namespace {

template <class Hit>
void Search(const void* buf, const void* pattern, uint32_t bufLen, uint32_t patLen, Hit hit) {
    if (buf == nullptr || pattern == nullptr || patLen == 0 || patLen > bufLen) return;
    const uint8_t* b = static_cast<const uint8_t*>(buf);
    const uint8_t* pat = static_cast<const uint8_t*>(pattern);
    const uint32_t last = bufLen - patLen;
    for (uint32_t i = 0; i <= last; ++i) {
        // memchr scans only the start positions that can still hold the whole pattern, jumping i
        // to the next candidate first byte.
        const void* at = std::memchr(b + i, pat[0], last - i + 1);
        if (at == nullptr) return;
        i = static_cast<uint32_t>(static_cast<const uint8_t*>(at) - b);
        // A hit returning 0 ends the search; otherwise i moves on by one, so overlapping matches
        // count: pattern "aa" in "aaa" hits at 0 and 1.
        if (std::memcmp(b + i, pat, patLen) == 0 && hit(i) == 0) return;
    }
}

}  // namespace

bool MemFindPattern(const void* buf, const void* pattern, uint32_t bufLen, uint32_t patLen,
                    MemFindCallback callback) {
    if (callback != nullptr)
        Search(buf, pattern, bufLen, patLen, [&](uint32_t offset) { return callback(offset); });
    // The result is always true, whether or not anything matched.
    return true;
}

bool PatternSearch(const void* buf, const void* pattern, uint32_t bufLen, uint32_t patLen,
                   PatternSearchCallback callback, void* context) {
    if (callback != nullptr)
        Search(buf, pattern, bufLen, patLen,
               [&](uint32_t offset) { return callback(context, offset); });
    return true;
}

void SetBit(uint32_t* bits, int32_t index, bool value) {
    if (bits == nullptr) return;
    // Example: index 37 sets bit 5 of bits[1].
    const uint32_t mask = 1u << (index & 31);
    uint32_t& word = bits[index >> 5];
    word = value ? (word | mask) : (word & ~mask);
}

bool TestBit(uint32_t word, int32_t bit) { return (word >> (bit & 31)) & 1u; }

}  // namespace TAVRO::System::Memory

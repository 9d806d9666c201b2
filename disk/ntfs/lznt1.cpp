#include "disk/ntfs/lznt1.h"

#include <cstring>

namespace {

// Copies a back-reference of n bytes that starts `distance` bytes before dst;
// `room` (n or more) is what the chunk has left from dst on. Copies go a word
// at a time where the room allows, so the last word may write past dst + n
// into bytes that the decoder writes later. A reference closer than a word
// repeats its last `distance` bytes, as the format wants: a few bytes are
// copied one by one until the repeated pattern spans a word, and words are
// copied from that many bytes back, a multiple of the pattern's length.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t n, size_t room) {
    const uint8_t* src = dst - distance;
    if (room - n < 7) {
        if (n <= distance) {
            std::memcpy(dst, src, n);
            return;
        }
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
        return;
    }
    if (distance >= 16 && room - n >= 15) {
        for (size_t i = 0; i < n; i += 16) std::memcpy(dst + i, src + i, 16);
        return;
    }
    size_t step = distance, i = 0;
    if (step < 8) {
        while (step < 8) step += distance;
        for (; i < step - distance && i < n; ++i) dst[i] = src[i];
    }
    for (; i < n; i += 8) std::memcpy(dst + i, dst + i - step, 8);
}

// Decodes the data of one compressed chunk into out (4096 bytes of room).
// Returns the bytes produced, or -1.
long DecodeChunk(const uint8_t* in, size_t inSize, uint8_t* out) {
    const uint8_t* ip = in;
    const uint8_t* const end = in + inSize;
    size_t pos = 0;
    // The split between distance and length bits moves with the output
    // position: one more distance bit each time the position passes a
    // power of two from 16 on.
    unsigned lengthBits = 12;
    size_t nextSplit = 16;
    while (ip < end) {
        unsigned tag = *ip++;
        if (tag == 0 && end - ip >= 8 && kNtLznt1ChunkBytes - pos >= 8) {
            std::memcpy(out + pos, ip, 8);
            ip += 8;
            pos += 8;
            continue;
        }
        for (int bit = 0; bit < 8 && ip < end; ++bit, tag >>= 1) {
            if (!(tag & 1)) {
                if (pos >= kNtLznt1ChunkBytes) return -1;
                out[pos++] = *ip++;
                continue;
            }
            if (end - ip < 2 || pos == 0) return -1;
            const unsigned token = static_cast<unsigned>(ip[0] | (ip[1] << 8));
            ip += 2;
            while (pos > nextSplit) {
                --lengthBits;
                nextSplit <<= 1;
            }
            const size_t distance = (token >> lengthBits) + 1;
            const size_t length = (token & ((1u << lengthBits) - 1)) + 3;
            if (distance > pos || length > kNtLznt1ChunkBytes - pos) return -1;
            CopyMatch(out + pos, distance, length, kNtLznt1ChunkBytes - pos);
            pos += length;
        }
    }
    return static_cast<long>(pos);
}

}  // namespace

int NtLznt1Decode(uint8_t* destination, size_t destinationSize, const uint8_t* source,
                  size_t sourceSize, size_t* produced) {
    size_t sp = 0, dp = 0;
    // What the destination holds decoded: whole chunks, up to a damaged one.
    struct Tell {
        size_t* out;
        const size_t& dp;
        ~Tell() {
            if (out) *out = dp;
        }
    } tell{produced, dp};
    for (;;) {
        if (sp >= sourceSize || dp >= destinationSize) return 0;
        if (sourceSize - sp < 2) return -1;
        const unsigned header = static_cast<unsigned>(source[sp] | (source[sp + 1] << 8));
        if (header == 0) return 0;
        // A chunk is its header and at least one data byte; a short valid
        // chunk may end exactly at the end of the source.
        if (destinationSize - dp < kNtLznt1ChunkBytes || sourceSize - sp < 3) return -1;
        const size_t dataSize = (header & 0x0FFF) + 1;
        if (sourceSize - sp - 2 < dataSize) return -1;
        const uint8_t* data = source + sp + 2;
        uint8_t* out = destination + dp;
        if (!(header & 0x8000)) {
            if (dataSize != kNtLznt1ChunkBytes) return -1;
            std::memcpy(out, data, kNtLznt1ChunkBytes);
        } else {
            const long decoded = DecodeChunk(data, dataSize, out);
            if (decoded < 0) return -1;
            std::memset(out + decoded, 0, kNtLznt1ChunkBytes - size_t(decoded));
        }
        sp += 2 + dataSize;
        dp += kNtLznt1ChunkBytes;
    }
}

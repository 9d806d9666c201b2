#include "disk/ntfs/lznt1.h"

#include <cstring>

namespace {

// Copies n bytes from src to dst, where src lies `distance` bytes before
// dst. Short copies go 8 bytes at a time and may write up to 7 bytes past
// dst + n (the caller leaves that room inside the chunk); an overlapping copy
// repeats the last `distance` bytes, as the format wants.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t n, bool slack)
{
    const uint8_t* src = dst - distance;
    if (slack && distance >= 8) {
        for (size_t i = 0; i < n; i += 8) std::memcpy(dst + i, src + i, 8);
        return;
    }
    if (n <= distance) {
        std::memcpy(dst, src, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
}

// Decodes the data of one compressed chunk into out (4096 bytes of room).
// Returns the bytes produced, or -1.
long DecodeChunk(const uint8_t* in, size_t inSize, uint8_t* out)
{
    size_t ip = 0, pos = 0;
    // The split between distance and length bits moves with the output
    // position: one more distance bit each time pos - 1 doubles past 16.
    unsigned lg = 0;
    size_t nextSplit = 16;
    while (ip < inSize) {
        const uint8_t tag = in[ip++];
        if (tag == 0 && inSize - ip >= 8 && kNtLznt1ChunkBytes - pos >= 8) {
            std::memcpy(out + pos, in + ip, 8);
            ip += 8;
            pos += 8;
            continue;
        }
        for (int bit = 0; bit < 8 && ip < inSize; ++bit) {
            if (!(tag & (1u << bit))) {
                if (pos >= kNtLznt1ChunkBytes) return -1;
                out[pos++] = in[ip++];
                continue;
            }
            if (inSize - ip < 2 || pos == 0) return -1;
            const unsigned token = in[ip] | (in[ip + 1] << 8);
            ip += 2;
            while (pos - 1 >= nextSplit) {
                ++lg;
                nextSplit <<= 1;
            }
            const size_t distance = (token >> (12 - lg)) + 1;
            const size_t length = (token & (0x0FFFu >> lg)) + 3;
            if (distance > pos || length > kNtLznt1ChunkBytes - pos) return -1;
            CopyMatch(out + pos, distance, length, kNtLznt1ChunkBytes - pos - length >= 8);
            pos += length;
        }
    }
    return static_cast<long>(pos);
}

} // namespace

int NtLznt1Decode(uint8_t* destination, size_t destinationSize, const uint8_t* source, size_t sourceSize,
                  size_t* produced)
{
    size_t sp = 0, dp = 0;
    // What the destination holds decoded: whole chunks, up to a damaged one.
    struct Tell {
        size_t* out;
        const size_t& dp;
        ~Tell()
        {
            if (out) *out = dp;
        }
    } tell{produced, dp};
    for (;;) {
        if (sp >= sourceSize || dp >= destinationSize) return 0;
        if (sourceSize - sp < 2) return -1;
        const unsigned header = source[sp] | (source[sp + 1] << 8);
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
            const long produced = DecodeChunk(data, dataSize, out);
            if (produced < 0) return -1;
            std::memset(out + produced, 0, kNtLznt1ChunkBytes - size_t(produced));
        }
        sp += 2 + dataSize;
        dp += kNtLznt1ChunkBytes;
    }
}

/*
 * Compresses data into LZNT1 chunks of up to 4096 input bytes each. Each chunk is a 16-bit
 * little-endian header and a body of groups. Each group has one flag byte, then up to eight items,
 * each a literal byte or a two-byte back-reference. Matches are found by a brute-force search for
 * the longest earlier run within the distance the current position allows.
 */
#include "tests/support/lznt1_encoder.h"

#include <cstddef>

namespace ntfstest {

namespace {

// One chunk of up to 4096 bytes, appended to `out`.
void EncodeChunk(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body;
    size_t pos = 0;
    while (pos < n) {
        const size_t tagAt = body.size();
        body.push_back(0);
        for (int bit = 0; bit < 8 && pos < n; ++bit) {
            unsigned lg = 0;
            if (pos > 0)
                for (size_t p = pos - 1; p >= 16; p >>= 1) ++lg;
            const size_t maxDist = size_t(1) << (4 + lg), maxLen = (0x0FFFu >> lg) + 3;
            size_t bestLen = 0, bestDist = 0;
            // The search tries every allowed distance. On equal lengths the shorter distance is
            // kept, and a match may overlap the bytes it copies, so a run of one byte encodes with
            // distance 1.
            for (size_t d = 1; d <= pos && d <= maxDist; ++d) {
                size_t l = 0;
                while (l < maxLen && pos + l < n && in[pos + l] == in[pos + l - d]) ++l;
                if (l > bestLen) {
                    bestLen = l;
                    bestDist = d;
                }
            }
            if (bestLen >= 3) {
                const unsigned token =
                    unsigned((bestDist - 1) << (12 - lg)) | unsigned(bestLen - 3);
                body.push_back(uint8_t(token));
                body.push_back(uint8_t(token >> 8));
                // A set flag bit marks a back-reference; a literal leaves its bit clear.
                body[tagAt] |= uint8_t(1u << bit);
                pos += bestLen;
            } else {
                body.push_back(in[pos++]);
            }
        }
    }
    // A full chunk that did not shrink below 4096 bytes is stored raw. Header 0x3FFF has the
    // compressed bit clear and size field 4095.
    if (body.size() >= 4096 && n == 4096) {
        out.push_back(0xFF);
        out.push_back(0x3F);
        out.insert(out.end(), in, in + n);
        return;
    }
    // 0xB000 sets the compressed bit and the value 3 in bits 12 to 14; the low 12 bits hold the
    // body size minus 1.
    const unsigned header = 0xB000u | unsigned(body.size() - 1);
    out.push_back(uint8_t(header));
    out.push_back(uint8_t(header >> 8));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// Encodes data (a multiple of 4096 bytes or shorter at its end) chunk by chunk.
std::vector<uint8_t> Lznt1Encode(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < data.size(); at += 4096) {
        // Only the last chunk can be shorter than 4096 bytes.
        const size_t n = data.size() - at < 4096 ? data.size() - at : 4096;
        EncodeChunk(data.data() + at, n, out);
    }
    return out;
}

}  // namespace ntfstest

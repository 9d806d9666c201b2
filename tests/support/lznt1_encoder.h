// A small LZNT1 encoder for the tests: greedy longest match, raw chunks where
// compression does not pay.
#pragma once

#include <cstdint>
#include <vector>

namespace ntfstest {

// Encodes data (a multiple of 4096 bytes or shorter at its end) chunk by chunk.
std::vector<uint8_t> Lznt1Encode(const std::vector<uint8_t>& data);

}  // namespace ntfstest

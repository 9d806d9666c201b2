// Fuzz target: one compression unit of any bytes, decoded into a unit of
// 16 clusters of 512 bytes and into a short destination.
#include <cstdint>
#include <vector>

#include "disk/ntfs/lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> unit(8192);
    NtLznt1Decode(unit.data(), unit.size(), data, size);
    std::vector<uint8_t> small(4096 + 17);
    NtLznt1Decode(small.data(), small.size(), data, size);
    return 0;
}

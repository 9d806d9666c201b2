// A FAT32 volume written byte by byte into a sparse image: 512-byte sectors,
// 32 reserved sectors, two FAT copies, every cluster free but the ones given
// as used. Only the boot sector and the used entries of the first FAT copy
// are written; the rest of the file is a hole that reads as zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fattest {

struct Fat32Volume {
    uint32_t TotalSectors = 0;
    uint8_t SectorsPerCluster = 1;
    uint32_t SectorsPerFat = 0;
    static constexpr uint16_t kReserved = 32;

    // Clusters 2 .. Clusters() + 1 lie on the volume.
    uint64_t Clusters() const {
        return (TotalSectors - kReserved - 2ull * SectorsPerFat) / SectorsPerCluster;
    }
    // The volume with the given clusters marked used (end of chain).
    bool Write(const std::string& path, const std::vector<uint32_t>& used) const;
};

}  // namespace fattest

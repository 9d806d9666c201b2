#include "disk/fat/fat_entry.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "disk/source/vz_source.h"
#include "layout/fat_dirent.h"

uint32_t FatEntryAt(const uint8_t* table, uint64_t tableBytes, int fileSystem, uint64_t maxCluster,
                    uint32_t cluster) {
    if (cluster > maxCluster) return 0;
    switch (fileSystem) {
        case FS_FAT12:
            return layout::FatTableEntry(table, tableBytes, layout::FatWidth::Fat12, cluster);
        case FS_FAT16:
            return layout::FatTableEntry(table, tableBytes, layout::FatWidth::Fat16, cluster);
        case FS_FAT32:
            return layout::FatTableEntry(table, tableBytes, layout::FatWidth::Fat32, cluster);
        default:
            return 0;
    }
}

bool FatIsEndOfChain(int fileSystem, uint32_t value) {
    switch (fileSystem) {
        case FS_FAT12:
            return value >= 0xFF8;
        case FS_FAT16:
            return value >= 0xFFF8;
        case FS_FAT32:
            return value >= 0x0FFFFFF8;
        default:
            return true;
    }
}

bool FatIsBadCluster(int fileSystem, uint32_t value) {
    switch (fileSystem) {
        case FS_FAT12:
            return value == 0xFF7;
        case FS_FAT16:
            return value == 0xFFF7;
        case FS_FAT32:
            return value == 0x0FFFFFF7;
        default:
            return false;
    }
}

size_t FatLoopFreePrefix(const uint32_t* items, size_t count) {
    // Most chains only climb; such a chain cannot repeat a cluster.
    size_t i = 1;
    while (i < count && items[i] > items[i - 1]) ++i;
    if (i >= count) return count;
    std::vector<uint32_t> sorted(items, items + count);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return count;
    std::unordered_set<uint32_t> seen;
    seen.reserve(count);
    for (i = 0; i < count; ++i)
        if (!seen.insert(items[i]).second) return i;
    return count;
}

#include "disk/fat/fat_entry.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "disk/source/vz_source.h"
#include "layout/fat_dirent.h"

std::optional<layout::FatWidth> FatWidthOf(int fileSystem) {
    switch (fileSystem) {
        case FS_FAT12:
            return layout::FatWidth::Fat12;
        case FS_FAT16:
            return layout::FatWidth::Fat16;
        case FS_FAT32:
            return layout::FatWidth::Fat32;
        default:
            return std::nullopt;
    }
}

uint64_t FatEntriesIn(layout::FatWidth width, uint64_t bytes) {
    // Callers bound `bytes` by a table's size, far below 2^61.
    return bytes * 8 / FatEntryBits(width);
}

uint64_t FatEntryEnd(layout::FatWidth width, uint64_t cluster) {
    // A FAT12 entry starts at byte cluster × 3 / 2 and takes two bytes.
    if (width == layout::FatWidth::Fat12) return cluster * 3 / 2 + 2;
    return (cluster + 1) * (FatEntryBits(width) / 8);
}

uint32_t FatEntryAt(const uint8_t* table, uint64_t tableBytes, int fileSystem, uint64_t maxCluster,
                    uint32_t cluster) {
    const std::optional<layout::FatWidth> width = FatWidthOf(fileSystem);
    if (cluster > maxCluster || !width) return 0;
    return layout::FatTableEntry(table, tableBytes, *width, cluster);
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

bool FatBeginsAsTable(const uint8_t* table, uint64_t bytes, int fileSystem) {
    const std::optional<layout::FatWidth> width = FatWidthOf(fileSystem);
    if (!width) return false;
    // Media bytes are 0xF0 and 0xF8 to 0xFF; the entry's other bits are ones.
    const uint32_t lowest =
        (1u << (*width == layout::FatWidth::Fat32 ? 28 : FatEntryBits(*width))) - 0x10;
    return layout::FatTableEntry(table, bytes, *width, 0) >= lowest;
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

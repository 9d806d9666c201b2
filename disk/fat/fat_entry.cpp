#include "disk/fat/fat_entry.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disk/source/vz_source.h"
#include "layout/fat_dirent.h"
#include "layout/le.h"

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

bool FatBeginsAsTableCopy(const uint8_t* bytes, uint64_t size, int fileSystem) {
    const std::optional<layout::FatWidth> width = FatWidthOf(fileSystem);
    if (!width || !FatBeginsAsTable(bytes, size, fileSystem)) return false;
    uint32_t all = 0x0FFFFFFF, marks = 0x0C000000;
    if (*width == layout::FatWidth::Fat12) {
        all = 0xFFF;
        marks = 0;
    } else if (*width == layout::FatWidth::Fat16) {
        all = 0xFFFF;
        marks = 0xC000;
    }
    return (layout::FatTableEntry(bytes, size, *width, 1) | marks) == all;
}

namespace {

// The stretch of table entries that `bytes` hold from nibble `phase` on
// (FAT12 packs two entries in three bytes, so a sector of its table may
// begin inside an entry), or from its first byte for the wider tables.
std::vector<uint32_t> EntriesFrom(const uint8_t* bytes, uint64_t size, layout::FatWidth width,
                                  unsigned phase) {
    std::vector<uint32_t> entries;
    if (width == layout::FatWidth::Fat12) {
        auto nibble = [&](uint64_t n) { return (bytes[n / 2] >> (n % 2 ? 4 : 0)) & 0xFu; };
        for (uint64_t n = phase; n + 3 <= size * 2; n += 3)
            entries.push_back(nibble(n) | nibble(n + 1) << 4 | nibble(n + 2) << 8);
    } else {
        const uint64_t step = width == layout::FatWidth::Fat16 ? 2 : 4;
        for (uint64_t at = 0; at + step <= size; at += step)
            entries.push_back(width == layout::FatWidth::Fat16
                                  ? uint32_t(bytes[at] | bytes[at + 1] << 8)
                                  : layout::Le32(bytes + at) & 0x0FFFFFFFu);
    }
    return entries;
}

bool EntriesLinkAsTable(const std::vector<uint32_t>& entries, int fileSystem) {
    // Chains mostly run on to the next cluster: entry k then holds its own
    // cluster's number plus one, so value minus place is one offset for all
    // of them wherever the stretch begins in the table.
    std::unordered_map<int64_t, size_t> offsets;
    size_t free = 0, ends = 0, links = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const uint32_t value = entries[k];
        if (value == 0)
            ++free;
        else if (FatIsEndOfChain(fileSystem, value) || FatIsBadCluster(fileSystem, value))
            ++ends;
        else
            links = std::max(links, ++offsets[int64_t(value) - int64_t(k)]);
    }
    // A jump to a chain's next piece is the rare entry that fits neither.
    const size_t marked = links + ends;
    const size_t other = entries.size() - free - marked;
    return marked >= 2 && other * 4 <= marked;
}

}  // namespace

bool FatReadsAsTable(const uint8_t* bytes, uint64_t size, int fileSystem) {
    const std::optional<layout::FatWidth> width = FatWidthOf(fileSystem);
    if (!width) return false;
    if (FatBeginsAsTableCopy(bytes, size, fileSystem)) return true;
    const unsigned phases = *width == layout::FatWidth::Fat12 ? 3 : 1;
    for (unsigned phase = 0; phase < phases; ++phase)
        if (EntriesLinkAsTable(EntriesFrom(bytes, size, *width, phase), fileSystem)) return true;
    return false;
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

/*
 * Parses MBR partition tables. The four primary entries come from sector 0, and then the chain of
 * extended boot records fills slots 4 onward. Each record's logical start is made absolute from
 * that record's sector, and each link is followed relative to the extended partition's start. A
 * set of visited sectors stops loops; once the table is full, the rest of the chain is only
 * counted. ForEachUsablePartition then passes on the entries with a named type, routing those that
 * start past the disk's end to a separate callback.
 */
#include <cstring>
#include <unordered_set>
#include <vector>

#include "disk/partition/partition_entry.h"

PartitionEntry ParsePartitionEntry(const uint8_t* sector, size_t size, int index) {
    PartitionEntry e;
    static_cast<layout::MbrEntry&>(e) = layout::ParseMbrEntry(sector, size, index);
    return e;
}

bool IsExtendedPartitionType(uint8_t type) { return type == 0x05 || type == 0x0F; }

// Types not listed return nullptr, so they become neither source nodes nor captions.
const char* PartitionTypeName(uint8_t type) {
    switch (type) {
        case 0x01:
            return "FAT12 (CHS)";
        case 0x04:
            return "FAT16, 16-32 Mb (CHS)";
        case 0x06:
            return "FAT16, 32Mb-2Gb (CHS)";
        case 0x07:
            return "NTFS";
        case 0x0B:
            return "FAT32 (CHS)";
        case 0x0C:
            return "FAT32 (LBA)";
        case 0x0E:
            return "FAT16, 32Mb-2Gb (LBA)";
        case 0x11:
            return "Hidden FAT12 (CHS)";
        case 0x14:
            return "Hidden FAT16, 16Mb-32Mb (CHS)";
        case 0x16:
            return "Hidden FAT16, 32Mb-2Gb (CHS)";
        case 0x1B:
            return "Hidden FAT32 (CHS)";
        case 0x1C:
            return "Hidden FAT32 (LBA)";
        case 0x1E:
            return "Hidden FAT16, 32Mb-2Gb (LBA)";
        default:
            return nullptr;
    }
}

namespace {

// Records counted past a full table at most: a chain longer than this is damage.
constexpr int kMaxCountedRecords = 1024;

// Counts the logical partitions of the rest of a chain, from the record at
// `ebr` on, without keeping them; a record that cannot be read ends the count.
int CountLeftOut(const SectorReader& read, std::vector<uint8_t>& sector, uint64_t extStart,
                 uint64_t ebr, std::unordered_set<uint64_t>& seen) {
    int count = 0;
    // The count stops at kMaxCountedRecords, at a sector already in `seen` (shared with the main
    // loop), or at an unreadable or unsigned record.
    for (int i = 0; i < kMaxCountedRecords && seen.insert(ebr).second; ++i) {
        std::memset(sector.data(), 0, sector.size());
        if (!read(ebr, sector.data()) || !layout::HasBootSignature(sector.data(), sector.size()))
            break;
        const PartitionEntry logical = ParsePartitionEntry(sector.data(), sector.size(), 0);
        const PartitionEntry link = ParsePartitionEntry(sector.data(), sector.size(), 1);
        if (logical.Type != 0) ++count;
        if (link.Type == 0) break;
        // The link's start is relative to the extended partition's start, unlike the logical
        // entry's, which is relative to its own record.
        ebr = extStart + link.StartSector;
    }
    return count;
}

}  // namespace

PartitionReadResult ReadPartitionTable(const SectorReader& read, uint32_t sectorSize,
                                       PartitionEntry* table, int* leftOut) {
    if (leftOut) *leftOut = 0;
    std::memset(table, 0, sizeof(PartitionEntry) * PARTITION_TABLE_SIZE);
    // A sector too small for the table and its signature is reported as a failed MBR read.
    if (sectorSize < 512) return PartitionReadResult::MbrReadFailed;
    std::vector<uint8_t> sector(sectorSize, 0);
    if (!read(0, sector.data())) return PartitionReadResult::MbrReadFailed;
    for (int i = 0; i < 4; ++i) table[i] = ParsePartitionEntry(sector.data(), sector.size(), i);
    if (!layout::HasBootSignature(sector.data(), sector.size()))
        return PartitionReadResult::BadMbrSignature;

    int extended = -1;
    // Only the first extended entry is followed.
    for (int i = 0; i < 4 && extended < 0; ++i)
        if (IsExtendedPartitionType(table[i].Type)) extended = i;
    if (extended < 0) return PartitionReadResult::Ok;

    const uint64_t extStart = table[extended].StartSector;
    uint64_t ebr = extStart;
    std::unordered_set<uint64_t> seen;
    // Entries k (logical) and k + 1 (link) must both fit the table.
    bool more = true;
    // Record n writes slots 4 + n and 5 + n, so at most 15 records fit: logical entries in slots
    // 4-18 and the last link in slot 19.
    for (int k = 4; k + 1 < PARTITION_TABLE_SIZE; ++k) {
        if (!seen.insert(ebr).second) break;  // a chain that leads back to a record read before
        std::memset(sector.data(), 0, sector.size());
        if (!read(ebr, sector.data())) return PartitionReadResult::EbrReadFailed;
        if (!layout::HasBootSignature(sector.data(), sector.size()))
            return PartitionReadResult::BadEbrSignature;
        table[k] = ParsePartitionEntry(sector.data(), sector.size(), 0);
        table[k + 1] = ParsePartitionEntry(sector.data(), sector.size(), 1);
        if (table[k].Type != 0) {
            // Example: a record at sector 2048 with StartSector 63 gives 2111. A start beyond 32
            // bits is stored as 0, which ForEachUsablePartition skips.
            uint64_t absolute = ebr + table[k].StartSector;
            table[k].StartSector = absolute > UINT32_MAX ? 0 : static_cast<uint32_t>(absolute);
        }
        if (table[k + 1].Type == 0) {
            more = false;
            break;
        }
        ebr = extStart + table[k + 1].StartSector;
    }
    // The table is full and the chain goes on: what it holds is counted.
    if (more && leftOut) *leftOut = CountLeftOut(read, sector, extStart, ebr, seen);
    return PartitionReadResult::Ok;
}

void ForEachUsablePartition(const PartitionEntry* table, uint64_t diskSectors,
                            const PartitionVisitor& fn, const PartitionVisitor& pastEnd) {
    for (int i = 0; i < PARTITION_TABLE_SIZE; ++i) {
        const PartitionEntry& e = table[i];
        if (e.Type == 0) {
            // An empty slot ends the chain part of the table, while empty primary slots are only
            // skipped.
            if (i >= 4) return;
            continue;
        }
        // Extended entries, entries starting at 0 (including overflowed logical starts) and
        // unnamed types are skipped.
        if (IsExtendedPartitionType(e.Type) || e.StartSector == 0 || !PartitionTypeName(e.Type))
            continue;
        // A diskSectors of 0 turns the past-end check off.
        if (diskSectors != 0 && e.StartSector >= diskSectors) {
            if (pastEnd) pastEnd(i, e);
            continue;
        }
        fn(i, e);
    }
}

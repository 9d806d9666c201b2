// Entries of the MBR partition scheme and the table that the partition list fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "layout/mbr.h"

// One entry as the partition list keeps it; the layout is layout::MbrEntryLayout.
struct PartitionEntry : layout::MbrEntry {};
static_assert(sizeof(PartitionEntry) == 16);

constexpr int PARTITION_TABLE_SIZE = 20;

// Entry `index` (0-3) of a partition table sector.
PartitionEntry ParsePartitionEntry(const uint8_t* sector, size_t size, int index);
bool IsExtendedPartitionType(uint8_t type);

// Name of a type that becomes a source node, NULL for any other type.
const char* PartitionTypeName(uint8_t type);

// Outcome of reading the MBR and the chain of extended boot records.
enum class PartitionReadResult {
    Ok,
    MbrReadFailed,    // text 35
    BadMbrSignature,  // text 36; the four entries stay in the table
    EbrReadFailed,    // text 38
    BadEbrSignature,  // an extended boot record without 0xAA55 ends the chain
};

// Reads sector `sector` of the disk (one sector of sectorSize bytes) into the buffer.
using SectorReader = std::function<bool(uint64_t sector, uint8_t* buffer)>;

// Fills table[20]: entries 0-3 from the MBR, then per extended boot record its
// logical partition (start made absolute) followed by its link entry, which
// the next record's logical entry overwrites. Each link is followed relative
// to the extended partition's start; a record already read ends the chain, as
// does the end of the table. `leftOut`, when given, receives the number of
// logical partitions the chain holds beyond the full table.
PartitionReadResult ReadPartitionTable(const SectorReader& read, uint32_t sectorSize,
                                       PartitionEntry* table, int* leftOut = nullptr);

using PartitionVisitor = std::function<void(int, const PartitionEntry&)>;

// Entries of the table that become source nodes, in table order: index,
// entry. A table is read even without its signature, so random bytes there
// can name a partition of any size anywhere: an entry of such a type that
// starts at or past the disk's last sector (`diskSectors`, 0 when unknown)
// goes to `pastEnd` instead of `fn`.
void ForEachUsablePartition(const PartitionEntry* table, uint64_t diskSectors,
                            const PartitionVisitor& fn, const PartitionVisitor& pastEnd = {});

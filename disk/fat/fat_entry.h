// Reading entries of a file allocation table held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "layout/fat_dirent.h"

// The width of a table entry is the one thing FAT12, FAT16 and FAT32 decode
// differently; every size and position of entries is computed from it here.
// The width of a FAT code (FS_FAT12, FS_FAT16, FS_FAT32); none for another code.
std::optional<layout::FatWidth> FatWidthOf(int fileSystem);
// Bits of one entry: 12, 16 or 32.
constexpr uint32_t FatEntryBits(layout::FatWidth width) {
    return width == layout::FatWidth::Fat12 ? 12 : width == layout::FatWidth::Fat16 ? 16 : 32;
}
// Entries held whole by the first `bytes` bytes of a table.
uint64_t FatEntriesIn(layout::FatWidth width, uint64_t bytes);
// The table's bytes up to and with the last byte of the entry of `cluster`.
uint64_t FatEntryEnd(layout::FatWidth width, uint64_t cluster);

// The entry of `cluster` in a table of `tableBytes` bytes for FAT12 (1), FAT16
// (2) or FAT32 (3); 0 for a cluster above maxCluster or an entry beyond the table.
uint32_t FatEntryAt(const uint8_t* table, uint64_t tableBytes, int fileSystem, uint64_t maxCluster,
                    uint32_t cluster);

// End-of-chain values: FAT12 >= 0xFF8, FAT16 >= 0xFFF8, FAT32 >= 0x0FFFFFF8.
bool FatIsEndOfChain(int fileSystem, uint32_t value);
// Bad-cluster marks: 0xFF7, 0xFFF7, 0x0FFFFFF7.
bool FatIsBadCluster(int fileSystem, uint32_t value);

// Whether `bytes` bytes at `table` begin as a copy of the table does: its
// first entry holds the media byte (0xF0 or above) with every higher bit of
// the entry set. A table's place follows from the boot sector's fields, so
// a copy that does not begin so means the fields place it, and what comes
// after it, wrongly.
bool FatBeginsAsTable(const uint8_t* table, uint64_t bytes, int fileSystem);
// Whether `bytes` bytes begin as a copy of the table beyond doubt: the
// media entry, then entry 1 with every bit set but the two that mark a
// volume left dirty or with errors. No folder's first entry holds such
// bytes, so where the fields place a folder on them they place it wrongly.
bool FatBeginsAsTableCopy(const uint8_t* bytes, uint64_t size, int fileSystem);
// Whether `size` bytes (a sector, say) read as a stretch of a table, from a
// copy's beginning (FatBeginsAsTableCopy) or from anywhere in it: entries
// that link clusters to the ones after them (all by one offset from their
// own places), end or mark chains and are free, with a few links or ends
// among them and few jumps. A folder's entries read so hold names, dates and
// sizes, which link nothing.
bool FatReadsAsTable(const uint8_t* bytes, uint64_t size, int fileSystem);

// Length of the longest prefix of a cluster list in which no cluster repeats:
// a looping chain ends before its first repeat.
size_t FatLoopFreePrefix(const uint32_t* items, size_t count);

// Reading entries of a file allocation table held in memory.
#pragma once

#include <cstddef>
#include <cstdint>

// The entry of `cluster` in a table of `tableBytes` bytes for FAT12 (1), FAT16
// (2) or FAT32 (3); 0 for a cluster above maxCluster or an entry beyond the table.
uint32_t FatEntryAt(const uint8_t* table, uint64_t tableBytes, int fileSystem, uint64_t maxCluster,
                    uint32_t cluster);

// End-of-chain values: FAT12 >= 0xFF8, FAT16 >= 0xFFF8, FAT32 >= 0x0FFFFFF8.
bool FatIsEndOfChain(int fileSystem, uint32_t value);
// Bad-cluster marks: 0xFF7, 0xFFF7, 0x0FFFFFF7.
bool FatIsBadCluster(int fileSystem, uint32_t value);

// Length of the longest prefix of a cluster list in which no cluster repeats:
// a looping chain ends before its first repeat.
size_t FatLoopFreePrefix(const uint32_t* items, size_t count);

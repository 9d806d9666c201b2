// Which clusters of a FAT volume are free, decoded from its table: the one
// decoding that the free-space readers of both scans call.
#pragma once

#include <cstdint>

#include "disk/source/free_runs.h"
#include "layout/fat_dirent.h"

// The two scans differ in which FAT32 entries they take as free, and both
// rules are kept. The single-threaded scan asks the table as the listing
// does, by the entry's low 28 bits; the multithreaded scan takes a cluster as
// free only when the whole 32-bit word is 0, so an entry whose reserved top
// bits alone are set counts as used there. FAT12 and FAT16 entries are free
// at 0 under both rules.
enum class FatFreeRule { ClusterBits, WholeWord };

// The free clusters c, 2 <= c < end, among the entries that a piece of the
// table holds whole; the piece begins `at` bytes into the table (a multiple
// of 3 on FAT12, so that it begins with an even entry). Returns the first
// cluster the piece leaves unsettled: the first whose entry it does not hold
// whole, the one where the sink stopped, or `end`.
uint64_t FatFreeRunsIn(layout::FatWidth width, FatFreeRule rule, const uint8_t* piece,
                       uint64_t length, uint64_t at, uint64_t end, const FreeRunSink& sink);

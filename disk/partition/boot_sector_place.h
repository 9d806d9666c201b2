// Where a boot sector found by a partition search places its volume. FAT32
// keeps a copy of its boot sector inside the volume (at the sector its boot
// sector names, 6 as formatted) and NTFS one in its last sector (the sector
// after the count its boot sector gives), so a search over a disk meets
// each such volume twice: at its start and at the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "disk/partition/partition_entry.h"

enum class BootSectorKind { Other, Fat32, Ntfs };

enum class BootSectorPlace {
    VolumeStart,  // the volume starts at the find
    CopyOfFound,  // a copy whose volume's own boot sector is found too: not listed again
    CopyAlone,    // a copy whose volume's own boot sector is damaged
};

struct BootSectorFind {
    BootSectorPlace place = BootSectorPlace::VolumeStart;
    uint64_t volumeStart = 0;  // sector of the source where the volume starts
    uint64_t copyOffset = 0;   // CopyAlone: sectors from the volume's start to the copy
};

// Tells another sector's bytes (sectorSize of them) whether the search finds
// a boot sector of the same kind there.
using BootSectorTest = std::function<bool(const uint8_t* sector)>;

// `sector` is the boot sector of `kind` found at sector `at` of a source of
// sectorSize-byte sectors; `read` reads other sectors of that source. The
// volume's own boot sector counts as found when `foundAlike` takes the
// sector where the copy says its volume starts: whatever it says, that
// place is listed by its own find. Otherwise the find is taken for a copy only
// when the volume it implies holds its first FAT (FAT32) or its MFT (NTFS)
// where the copy says, and a volume starting at the find does not: a find
// that fits neither or both is a volume start, as it always was.
BootSectorFind PlaceOfBootSector(const uint8_t* sector, uint32_t sectorSize, BootSectorKind kind,
                                 uint64_t at, const SectorReader& read,
                                 const BootSectorTest& foundAlike);

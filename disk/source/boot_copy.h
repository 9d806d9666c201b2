// The copies of damaged volumes' boot sectors that a partition search met.
// A search lists such a volume where it starts (disk/partition/
// boot_sector_place.h); opening it there reads a boot sector that no longer
// says anything, so the search leaves word of where the intact copy lies and
// both engines' loaders read that copy instead. Kept for the whole run, as
// the search's finds are; any thread may ask.
#pragma once

#include <cstdint>

#include "disk/source/vz_source.h"

// The volume that starts at `startSector` of the disk (physical number and
// source flags as its partition node carries them) keeps a copy of its boot
// sector `copyOffset` sectors further on.
void RememberBootCopy(uint8_t physicalNumber, uint32_t flags, uint64_t startSector,
                      uint64_t copyOffset);

// The copy's offset from the source's start sector; 0 when no search met one.
uint64_t BootCopyOffset(const VZ_Source& source);

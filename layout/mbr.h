// The MBR partition scheme: four 16-byte entries before the boot signature,
// the same in the master boot record and in every extended boot record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/boot_sector.h"

namespace layout {

struct MbrEntryLayout {
    uint8_t bootIndicator;
    uint8_t chsFirst[3];
    uint8_t type;
    uint8_t chsLast[3];
    uint8_t startSector[4];  // LBA
    uint8_t sectorCount[4];
};
static_assert(sizeof(MbrEntryLayout) == 16);
static_assert(offsetof(MbrEntryLayout, type) == 4);
static_assert(offsetof(MbrEntryLayout, startSector) == 8);
static_assert(offsetof(MbrEntryLayout, sectorCount) == 12);

struct MbrLayout {
    uint8_t code[0x1BE];
    MbrEntryLayout entries[4];
    uint8_t signature[2];
};
static_assert(offsetof(MbrLayout, entries) == 0x1BE);
static_assert(offsetof(MbrLayout, signature) == kBootSignatureOffset);
static_assert(sizeof(MbrLayout) == 512);

inline constexpr size_t kMbrEntriesOffset = offsetof(MbrLayout, entries);
inline constexpr int kMbrEntryCount = 4;

// One entry as read, with the names the partition list uses.
struct MbrEntry {
    uint8_t BootIndicator;
    uint8_t ChsFirst[3];
    uint8_t Type;
    uint8_t ChsLast[3];
    uint32_t StartSector;
    uint32_t SectorCount;
};

// Reads the 16 bytes of one entry field by field.
MbrEntry ParseMbrEntryBytes(const uint8_t* entry);
// Entry `index` (0-3) of a table sector; an entry the bytes do not hold is empty.
MbrEntry ParseMbrEntry(const uint8_t* sector, size_t size, int index);

}  // namespace layout

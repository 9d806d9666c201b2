// The identity of a source (a logical drive, a physical disk, a CD-ROM drive
// or an image file, optionally narrowed to a partition). The file-system
// codes the engines share are those of layout/file_system.h.
#pragma once

#include <cstdint>

#include "layout/file_system.h"

// Source flags; none of them set means a logical drive.
constexpr uint32_t VZ_FILE = 0x1;
constexpr uint32_t VZ_PHYSICAL = 0x10;
constexpr uint32_t VZ_CDROM = 0x20;

struct VZ_Source {
    char* ImageFileName;     // image path; only meaningful with VZ_FILE
    uint8_t DriveLetter;     // 'C' for "\\.\C:"
    uint8_t PhysicalNumber;  // n of "\\.\PHYSICALDRIVEn" or "\\.\CdRomn"
    uint32_t Flags;
    uint64_t StartSector;  // first sector of the partition; 0 = whole source
};
static_assert(sizeof(void*) != 8 || sizeof(VZ_Source) == 24,
              "VZ_Source keeps its 24-byte layout on 64-bit");

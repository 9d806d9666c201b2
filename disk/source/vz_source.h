// The identity of a source (a logical drive, a physical disk, a CD-ROM drive
// or an image file, optionally narrowed to a partition) and the file-system
// codes that the engines share.
#pragma once

#include <cstdint>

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

// File system of an opened source (signed 32-bit on purpose: -1 is "not loaded").
enum FileSystemCode : int32_t {
    FS_NOT_LOADED = -1,
    FS_NONE = 0,
    FS_FAT12 = 1,
    FS_FAT16 = 2,
    FS_FAT32 = 3,
    FS_NTFS = 4,
};

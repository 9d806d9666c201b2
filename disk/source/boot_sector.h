// Detection of the file system in a boot sector and the checks of its fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/source/vz_source.h"

// What a boot sector says about its volume, once every field was checked.
struct BootSectorInfo {
    int32_t FileSystem = FS_NONE;
    int32_t BytesPerSector = 0;
    int32_t SectorsPerCluster = 0;
    uint64_t TotalSectors = 0;
    int32_t MftRecordSize = 0;  // 0 when the boot sector gives none
};

// Signature test in the order that lets a later one override an earlier one:
// "NTFS" at 3, "FAT12"/"FAT16" at 0x36, "FAT32" at 0x52. len is the bytes available.
int32_t DetectFileSystem(const uint8_t* sector, size_t len);

// Reads and checks the fields of a FAT or NTFS boot sector. False when the
// sector carries no known signature or a field is unusable (a sector size that
// is not a power of two from 512 to 32768, a cluster size of 0, no total, a FAT
// area that does not fit the volume, an MFT record size out of range).
bool ParseBootSector(const uint8_t* sector, size_t len, BootSectorInfo& info);

// Whether a usable boot sector (`info` parsed from it) read `offset` sectors
// after a volume's start is the copy that volume keeps: FAT32 names the
// copy's sector in its boot sector, NTFS keeps it right after the sectors it
// counts.
bool IsBootCopyAt(const uint8_t* sector, const BootSectorInfo& info, uint64_t offset);

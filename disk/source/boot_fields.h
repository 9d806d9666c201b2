// The drive fields that a checked boot sector gives. Both engines take them
// the same way, so a volume opened by either one has the same geometry.
#pragma once

#include <cstdint>
#include <cstring>

#include "disk/source/boot_sector.h"
#include "disk/source/drive_geometry.h"
#include "layout/boot_sector.h"

// `sector` is the boot sector that `info` was parsed from. The file system
// and the cluster count stay with each engine's load (disk/source/
// source_open.cpp), which counts clusters by its own row.
template <class ClusterCount>
void TakeBootSectorFields(DriveGeometry<ClusterCount>& drive, const uint8_t* sector,
                          const BootSectorInfo& info) {
    if (info.FileSystem == FS_NTFS)
        std::memcpy(drive.NtBoot, sector, sizeof drive.NtBoot);
    else
        std::memcpy(drive.FatBoot, sector, sizeof drive.FatBoot);
    drive.FatFields = layout::ParseFatBoot(drive.FatBoot, sizeof drive.FatBoot);
    drive.BytesPerSector = info.BytesPerSector;
    drive.SectorsPerCluster = info.SectorsPerCluster;
    drive.BytesPerCluster = info.BytesPerSector * info.SectorsPerCluster;
    drive.TotalSectors = info.TotalSectors;
    drive.MftRecordSize = info.MftRecordSize;
}

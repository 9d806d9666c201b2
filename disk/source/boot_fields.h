// The drive fields that a checked boot sector gives. Both engines take them
// the same way, so a volume opened by either one has the same geometry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "disk/fat/fat_placement.h"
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

// Where an opened FAT volume's tables, root and data area lie, judged by its
// own bytes (disk/fat/fat_placement.h), read through `read` (`bytes` bytes at
// byte `offset` of the volume; false where any of them cannot be read). A
// field taken anew replaces the boot sector's in `FatFields` and in the
// cluster sizes, so that both engines place every cluster alike. Fields that
// place no root at all (CheckFatListing) are left for the listing to name.
template <class ClusterCount>
FatPlacement SettleFatPlacement(
    DriveGeometry<ClusterCount>& drive, int32_t fileSystem,
    const std::function<bool(uint64_t offset, uint8_t* out, uint64_t bytes)>& read) {
    FatPlacement placement;
    placement.fields = drive.FatFields;
    placement.fileSystem = fileSystem;
    const bool fat32 = fileSystem == FS_FAT32;
    if (!layout::IsFatCode(fileSystem) || drive.BytesPerSector <= 0) return placement;
    const uint64_t maxCluster = layout::FatGeometryOf(drive.FatFields, fat32).clusterCount + 1;
    if (CheckFatListing(drive.FatFields, fat32, maxCluster).damage != FatListingDamage::None)
        return placement;
    const auto bps = static_cast<uint64_t>(drive.BytesPerSector);
    placement = FatPlacementOf(drive.FatFields, fileSystem, static_cast<uint32_t>(bps),
                               [&read, bps](uint64_t sector, uint64_t count, uint8_t* out) {
                                   if (sector > UINT64_MAX / bps / 2 || count > UINT32_MAX / bps)
                                       return false;
                                   return read(sector * bps, out, count * bps);
                               });
    if (placement.kind != FatPlacement::Kind::Corrected) return placement;
    drive.FatFields = placement.fields;
    const auto spc = static_cast<int32_t>(drive.FatFields.sectorsPerCluster);
    if (spc > 0 && spc != drive.SectorsPerCluster) {
        drive.SectorsPerCluster = spc;
        drive.BytesPerCluster = drive.BytesPerSector * spc;
        drive.TotalClusters = static_cast<ClusterCount>(
            std::min<uint64_t>(drive.VolumeSectors / static_cast<uint64_t>(spc),
                               std::numeric_limits<ClusterCount>::max()));
    }
    return placement;
}

// The geometry of an opened source, as both disk engines keep it: the sizes
// that a checked boot sector gives (disk/source/boot_fields.h), what the
// source measured (disk/source/source_open.h), and the boot-sector copies the
// file systems read their own fields from. VZ_Drive and X_Drive each derive
// from it, so their members keep their names and a copy of one is a plain
// value. The engines differ in how many clusters they count
// (`ClusterCount`) and in the values before an open (disk/source/
// engine_opening.h).
#pragma once

#include <cstdint>

#include "disk/source/engine_opening.h"
#include "layout/boot_sector.h"

template <class ClusterCount>
struct DriveGeometry {
    explicit DriveGeometry(const EngineOpening& rule)
        : SourceFlags(rule.unopenedSourceFlags),
          StartSector(rule.unopenedStartSector),
          BytesPerSector(rule.unopenedBytesPerSector),
          SectorsPerCluster(rule.unopenedSectorsPerCluster),
          BytesPerCluster(rule.unopenedBytesPerCluster) {}

    // The fields a load sets before it reads anything.
    void BeginLoad(uint32_t flags, uint64_t startSector) {
        SourceFlags = flags;
        StartSector = startSector;
        TotalSectors = 0;
        VolumeSectors = 0;
        SourceBytes = 0;
        BootCopyRead = 0;
    }

    uint32_t SourceFlags;       // VZ_FILE, VZ_PHYSICAL, VZ_CDROM, VZ_VOLUME of the opened source
    uint64_t StartSector;       // first sector of the partition on the source
    uint64_t TotalSectors = 0;  // sectors the source holds from the start sector on
    // The volume's own size from its boot sector (0 without a file system);
    // above TotalSectors when the source ends before its volume does.
    uint64_t VolumeSectors = 0;
    // Bytes the source holds from the start sector on, as the system gives
    // them (an image need not end on a sector); 0 when unknown.
    uint64_t SourceBytes = 0;
    // The volume's: its boot sector's total sectors / sectors per cluster, in
    // both engines. For an image, X_Drive's reader was designed to count them
    // again from the file's size (file size / bytes per sector / sectors per
    // cluster); it keeps the volume's count as VZ_Drive does, a mend of ours,
    // so a tail past the file system is no cluster of it.
    ClusterCount TotalClusters = 0;
    int32_t BytesPerSector;
    int32_t SectorsPerCluster;
    int32_t BytesPerCluster;
    int32_t MftRecordSize = 0;  // 1024 when the boot sector gives none
    // Sectors from the start sector to the copy of the boot sector that was
    // read because the boot sector itself is damaged; 0 when it was not.
    uint64_t BootCopyRead = 0;
    uint8_t FatBoot[52] = {};  // bytes 0 to 51 of a FAT boot sector
    uint8_t NtBoot[84] = {};   // bytes 0 to 83 of an NTFS boot sector
    // The fields of FatBoot, read once when it is copied.
    layout::FatBootSector FatFields;

    uint16_t FatReservedSectors() const { return FatFields.reservedSectors; }
    uint16_t FatRootEntries() const { return FatFields.rootEntries; }
    uint64_t NtMftCluster() const {
        return layout::ParseNtfsBoot(NtBoot, sizeof NtBoot).mftCluster;
    }
};

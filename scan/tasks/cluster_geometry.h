// Where the clusters of a scanned source lie: a copy of the source's
// geometry, taken once it is open, so a task can go on placing its buffers
// after the source has been closed.
#pragma once

#include <cstdint>

#include "disk/source/drive_geometry.h"
#include "disk/source/engine_opening.h"
#include "layout/boot_sector.h"
#include "layout/file_system.h"

namespace ZEMTA {

class X_Drive;

struct ClusterGeometry {
    int32_t FileSystem = FS_NOT_LOADED;
    // The drive's own geometry, as it stood when the copy was taken. Before
    // a load its sizes are -1 and its start sector all ones; the accessors
    // below give 0 for those, so no task sizes a buffer from them.
    DriveGeometry<uint64_t> Drive{kXOpening};

    static ClusterGeometry Of(const X_Drive& drive);

    uint32_t BytesPerSector() const { return SizeOf(Drive.BytesPerSector); }
    uint32_t SectorsPerCluster() const { return SizeOf(Drive.SectorsPerCluster); }
    uint32_t BytesPerCluster() const { return SizeOf(Drive.BytesPerCluster); }
    uint32_t MftRecordSize() const { return SizeOf(Drive.MftRecordSize); }
    // First sector of the partition on the opened device.
    uint64_t StartSector() const { return Drive.StartSector == UINT64_MAX ? 0 : Drive.StartSector; }
    uint64_t TotalSectors() const { return Drive.TotalSectors; }
    uint64_t TotalClusters() const { return Drive.TotalClusters; }
    uint16_t ReservedSectors() const { return Drive.FatReservedSectors(); }
    uint64_t MftCluster() const { return Drive.NtMftCluster(); }

    // Clusters are counted from the data area after the tables (FAT).
    bool IsFat() const;
    // The lowest cluster number of the volume, by its file system's table
    // (0 without a file system).
    uint64_t FirstCluster() const;
    // Sectors of one copy of the FAT.
    uint32_t SectorsPerFat() const;
    // First sector of the data area (cluster 2) of a FAT volume; 0 otherwise.
    uint64_t FatDataStart() const;
    // The FAT boot-sector fields the file-system tables place clusters by,
    // with the sector size the source was opened with.
    layout::FatBootSector FatFields() const;
    // First sector of cluster c relative to the partition start: after the
    // FATs (and the FAT12/16 root folder) on FAT, c × sectors per cluster
    // otherwise. FAT clusters below 2 have no sector of their own; they
    // give the data start.
    uint64_t FirstSectorOfCluster(uint64_t c) const;
    // Byte position of a sector of the partition on the opened device.
    uint64_t SectorPosition(uint64_t sector) const;

private:
    static uint32_t SizeOf(int32_t size) { return size > 0 ? static_cast<uint32_t>(size) : 0; }
};

}  // namespace ZEMTA

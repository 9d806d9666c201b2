// Where the clusters of a scanned source lie: a copy of the source's
// geometry, taken once it is open, so a task can go on placing its buffers
// after the source has been closed.
#pragma once

#include <cstdint>

#include "layout/file_system.h"

namespace ZEMTA {

class X_Drive;

struct ClusterGeometry {
    int32_t FileSystem = FS_NOT_LOADED;
    uint32_t BytesPerSector = 0;
    uint32_t SectorsPerCluster = 0;
    uint64_t StartSector = 0;  // first sector of the partition on the opened device
    uint64_t TotalSectors = 0;
    uint64_t TotalClusters = 0;
    uint16_t ReservedSectors = 0;
    uint8_t NumberOfFats = 0;
    uint16_t RootEntries = 0;
    uint16_t SectorsPerFat16 = 0;
    uint32_t SectorsPerFat32 = 0;
    uint64_t MftCluster = 0;
    uint32_t MftRecordSize = 0;
    uint32_t BytesPerCluster = 0;

    static ClusterGeometry Of(const X_Drive& drive);

    // Clusters are counted from the data area after the tables (FAT).
    bool IsFat() const;
    // Sectors of one copy of the FAT.
    uint32_t SectorsPerFat() const;
    // First sector of the data area (cluster 2) of a FAT volume.
    uint64_t FatDataStart() const;
    // First sector of cluster c relative to the partition start: after the
    // FATs (and the FAT12/16 root folder) on FAT, c × sectors per cluster
    // otherwise. FAT clusters below 2 have no sector of their own; they
    // give the data start.
    uint64_t FirstSectorOfCluster(uint64_t c) const;
    // Byte position of a sector of the partition on the opened device.
    uint64_t SectorPosition(uint64_t sector) const;
};

}  // namespace ZEMTA

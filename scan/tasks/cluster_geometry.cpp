/*
 * Builds a ClusterGeometry from an open X_Drive and answers where its clusters lie by passing the
 * copied file system to its FileSystemOps table. When FileSystemOpsOf gives no table, clusters are
 * counted from the partition start, and FAT-only answers fall back to 0.
 */
#include "scan/tasks/cluster_geometry.h"

#include "disk/source/file_system_ops.h"
#include "disk/xdrive/x_drive.h"

namespace ZEMTA {

ClusterGeometry ClusterGeometry::Of(const X_Drive& drive) {
    ClusterGeometry g;
    // The file system is loaded once from the drive's atomic field, so every later answer uses the
    // value it had when the copy was taken.
    g.FileSystem = drive.FileSystem.load();
    g.Drive = drive;
    return g;
}

bool ClusterGeometry::IsFat() const {
    const FileSystemOps* ops = FileSystemOpsOf(FileSystem);
    return ops && ops->ClustersFromDataArea;
}

uint64_t ClusterGeometry::FirstCluster() const {
    const FileSystemOps* ops = FileSystemOpsOf(FileSystem);
    return ops ? ops->FirstCluster : 0;
}

uint32_t ClusterGeometry::SectorsPerFat() const {
    return Drive.FatFields.SectorsPerFat(FileSystem == FS_FAT32);
}

layout::FatBootSector ClusterGeometry::FatFields() const {
    const layout::FatBootSector& fields = Drive.FatFields;
    layout::FatBootSector boot;
    boot.bytesPerSector = static_cast<uint16_t>(BytesPerSector());
    boot.reservedSectors = fields.reservedSectors;
    boot.numberOfFats = fields.numberOfFats;
    boot.rootEntries = fields.rootEntries;
    boot.sectorsPerFat16 = fields.sectorsPerFat16;
    boot.sectorsPerFat32 = fields.sectorsPerFat32;
    return boot;
}

// Cluster 2 is the first data cluster on FAT, so its first sector is where the data area begins.
uint64_t ClusterGeometry::FatDataStart() const { return IsFat() ? FirstSectorOfCluster(2) : 0; }

uint64_t ClusterGeometry::FirstSectorOfCluster(uint64_t c) const {
    // A source without a file system is read cluster by cluster from its start.
    const FileSystemOps* ops = FileSystemOpsOf(FileSystem);
    if (!ops) return c * SectorsPerCluster();
    return ops->FirstSectorOfCluster(FatFields(), SectorsPerCluster(), c);
}

uint64_t ClusterGeometry::SectorPosition(uint64_t sector) const {
    // With start sector 2048, sector 10 and 512-byte sectors this gives (2048 + 10) × 512 =
    // 1,053,696.
    return (StartSector() + sector) * BytesPerSector();
}

}  // namespace ZEMTA

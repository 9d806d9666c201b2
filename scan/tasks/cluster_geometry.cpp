#include "scan/tasks/cluster_geometry.h"

#include "disk/source/file_system_ops.h"
#include "disk/xdrive/x_drive.h"
#include "layout/boot_sector.h"

namespace ZEMTA {

ClusterGeometry ClusterGeometry::Of(const X_Drive& drive) {
    ClusterGeometry g;
    g.FileSystem = drive.FileSystem.load();
    g.BytesPerSector = drive.BytesPerSector > 0 ? static_cast<uint32_t>(drive.BytesPerSector) : 0;
    g.SectorsPerCluster =
        drive.SectorsPerCluster > 0 ? static_cast<uint32_t>(drive.SectorsPerCluster) : 0;
    g.BytesPerCluster =
        drive.BytesPerCluster > 0 ? static_cast<uint32_t>(drive.BytesPerCluster) : 0;
    g.StartSector = drive.StartSector == UINT64_MAX ? 0 : drive.StartSector;
    g.TotalSectors = drive.TotalSectors;
    g.TotalClusters = drive.TotalClusters;
    g.ReservedSectors = drive.FatReservedSectors();
    g.NumberOfFats = drive.FatNumberOfFats();
    g.RootEntries = drive.FatRootEntries();
    g.SectorsPerFat16 = drive.FatSectorsPerFat16();
    g.SectorsPerFat32 = drive.FatSectorsPerFat32();
    g.MftCluster = drive.NtMftCluster();
    g.MftRecordSize = drive.MftRecordSize > 0 ? static_cast<uint32_t>(drive.MftRecordSize) : 0;
    return g;
}

bool ClusterGeometry::IsFat() const {
    const FileSystemOps* ops = FileSystemOpsOf(FileSystem);
    return ops && ops->ClustersFromDataArea;
}

uint32_t ClusterGeometry::SectorsPerFat() const {
    return FileSystem == FS_FAT32 ? SectorsPerFat32 : SectorsPerFat16;
}

uint64_t ClusterGeometry::FatDataStart() const {
    layout::FatBootSector boot;
    boot.bytesPerSector = static_cast<uint16_t>(BytesPerSector);
    boot.reservedSectors = ReservedSectors;
    boot.numberOfFats = NumberOfFats;
    boot.rootEntries = RootEntries;
    boot.sectorsPerFat16 = SectorsPerFat16;
    boot.sectorsPerFat32 = SectorsPerFat32;
    return layout::FatGeometryOf(boot, FileSystem == FS_FAT32).firstDataSector;
}

uint64_t ClusterGeometry::FirstSectorOfCluster(uint64_t c) const {
    if (IsFat()) return FatDataStart() + (c < 2 ? 0 : (c - 2) * SectorsPerCluster);
    return c * SectorsPerCluster;
}

uint64_t ClusterGeometry::SectorPosition(uint64_t sector) const {
    return (StartSector + sector) * BytesPerSector;
}

}  // namespace ZEMTA

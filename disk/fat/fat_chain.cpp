#include <cmath>

#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"

FatChainSizes MakeFatChainSizes(uint64_t fileSize, uint32_t bytesPerCluster) {
    FatChainSizes sizes{};
    uint32_t size = static_cast<uint32_t>(fileSize);
    sizes.FileSize = size;
    if (bytesPerCluster == 0) return sizes;
    uint64_t count = (static_cast<uint64_t>(size) + bytesPerCluster - 1) / bytesPerCluster;
    sizes.ClusterCount = static_cast<uint32_t>(count);
    sizes.LastClusterBytes =
        static_cast<uint32_t>(bytesPerCluster - (count * bytesPerCluster - size));
    return sizes;
}

uint64_t VZ_Drive::FatMaxCluster() const {
    if (FileSystem < FS_FAT12 || FileSystem > FS_FAT32 || SectorsPerCluster <= 0) return 0;
    // The volume's own size, not the image's: an image may run past the volume.
    const layout::FatGeometry g = FatGeometry();
    if (g.totalSectors <= g.firstDataSector) return 0;
    return (g.totalSectors - g.firstDataSector) / static_cast<uint64_t>(SectorsPerCluster) + 1;
}

uint32_t VZ_Drive::FatGetEntry(const uint8_t* table, uint32_t cluster) const {
    if (!table) return cluster + 1;
    return FatEntryAt(table, FatTableBytes(), FileSystem, FatMaxCluster(), cluster);
}

bool VZ_Drive::GotoCluster(uint64_t cluster) {
    uint64_t sector = 0;
    if (FileSystem >= FS_FAT12 && FileSystem <= FS_FAT32) {
        if (cluster < 2 || cluster > FatMaxCluster()) return false;
        sector = FatFirstDataSector() + (cluster - 2) * static_cast<uint64_t>(SectorsPerCluster);
    } else if (FileSystem == FS_NTFS) {
        if (SectorsPerCluster <= 0 ||
            cluster > UINT64_MAX / static_cast<uint64_t>(SectorsPerCluster))
            return false;
        sector = cluster * static_cast<uint64_t>(SectorsPerCluster);
    } else {
        ReportDiskText(this, 21, "GotoCluster: Unknown file system");
        return false;
    }
    return SeekToSector(sector);
}

bool VZ_Drive::FatGotoRootDirectory() {
    if (FileSystem == FS_FAT32) return GotoCluster(FatRootCluster());
    return SeekToSector(FatFirstRootSector());
}

bool VZ_Drive::FatBuildClusterChain(FatRecoverRequest* request, X_Array<uint32_t>* list,
                                    FatChainSizes* sizes) {
    uint32_t current = request->FirstCluster;
    uint64_t maxCluster = FatMaxCluster();
    if (current < 2 || current > maxCluster) return true;  // nothing on the volume to take
    list->Add(current);
    if (sizes->ClusterCount <= 1) return true;
    for (uint32_t i = 1; i < sizes->ClusterCount && !Cancel; ++i) {
        uint32_t next = FatGetEntry(request->FatTable, current);
        // A free entry continues with the following cluster, as a deleted file's clusters do.
        if (next == 0) next = current + 1;
        if (FatIsEndOfChain(FileSystem, next) || FatIsBadCluster(FileSystem, next)) break;
        if (next < 2 || next > maxCluster) break;
        if (list->Add(next) < 0) break;
        current = next;
    }
    list->Count =
        static_cast<int32_t>(FatLoopFreePrefix(list->Items, static_cast<size_t>(list->Count)));
    return true;
}

#include <algorithm>
#include <cmath>

#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/source/recover_outcome.h"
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

bool VZ_Drive::FatGotoRootDirectory() {
    if (FileSystem == FS_FAT32) return GotoCluster(FatRootCluster());
    return SeekToSector(FatFirstRootSector());
}

// A deleted entry's clusters: the table no longer links them, so they are
// taken as the free clusters from its first one on, passing over the clusters
// of files written since (the rule The Sleuth Kit follows). Its first cluster
// in use by another file means its data was overwritten: nothing is taken.
// Clusters in use passed over are noted: a file written since may have taken
// clusters of this one, and from the first gap on this one may then hold
// data that was never its own. Bad clusters held nothing of it and are passed
// over without a note.
static void FatDeletedChain(VZ_Drive& drive, const FatRecoverRequest* request,
                            X_Array<uint32_t>* list, uint32_t count, uint64_t maxCluster) {
    const uint8_t* table = request->FatTable;
    auto entry = [&](uint32_t cluster) { return table ? drive.FatGetEntry(table, cluster) : 0u; };
    const uint32_t first = request->FirstCluster;
    if (entry(first) != 0) {
        if (request->Outcome) request->Outcome->Overwritten = true;
        return;
    }
    list->Add(first);
    const uint64_t bpc = drive.BytesPerCluster > 0 ? uint64_t(drive.BytesPerCluster) : 0;
    uint64_t passed = 0;  // clusters in use since the last one taken
    for (uint64_t c = uint64_t(first) + 1;
         c <= maxCluster && static_cast<uint32_t>(list->Count) < count && !drive.Cancel; ++c) {
        const uint32_t value = entry(static_cast<uint32_t>(c));
        if (value != 0) {
            if (!FatIsBadCluster(drive.FileSystem, value)) ++passed;
            continue;
        }
        if (passed && request->Outcome)
            request->Outcome->AddGap(uint64_t(uint32_t(list->Count)) * bpc, passed);
        passed = 0;
        if (list->Add(static_cast<uint32_t>(c)) < 0) break;
    }
}

bool VZ_Drive::FatBuildClusterChain(FatRecoverRequest* request, X_Array<uint32_t>* list,
                                    FatChainSizes* sizes) {
    uint32_t current = request->FirstCluster;
    uint64_t maxCluster = FatMaxCluster();
    if (current < 2 || current > maxCluster) {
        // Nothing on the volume to take; the recovery says why.
        if (request->Outcome) request->Outcome->FirstClusterOutside(current, maxCluster);
        return true;
    }
    if (request->DeletedChain) {
        FatDeletedChain(*this, request, list, std::max<uint32_t>(sizes->ClusterCount, 1),
                        maxCluster);
        return true;
    }
    list->Add(current);
    if (sizes->ClusterCount <= 1) return true;
    // No chain holds more clusters than the volume: a damaged size or a
    // looping chain stops there.
    const uint64_t limit = std::min<uint64_t>(sizes->ClusterCount, maxCluster);
    uint64_t i = 1;
    for (; i < limit && !Cancel; ++i) {
        uint32_t next = FatGetEntry(request->FatTable, current);
        // A free entry continues with the following cluster.
        if (next == 0) next = current + 1;
        if (FatIsEndOfChain(FileSystem, next) || FatIsBadCluster(FileSystem, next)) break;
        // A chain that goes on past the volume's last cluster is cut by the
        // volume's end, not by its own: the recovery says which.
        if (next > maxCluster) request->ChainPastVolume = 1;
        if (next < 2 || next > maxCluster) break;
        if (list->Add(next) < 0) break;
        current = next;
    }
    if (i == limit && limit < sizes->ClusterCount) request->ChainPastVolume = 1;
    list->Count =
        static_cast<int32_t>(FatLoopFreePrefix(list->Items, static_cast<size_t>(list->Count)));
    return true;
}

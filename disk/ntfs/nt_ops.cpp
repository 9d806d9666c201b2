// NTFS's table.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "disk/cache/past_end.h"
#include "disk/cache/plugin_slot.h"
#include "disk/cache/recover_job.h"
#include "disk/cache/source_cache.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/source/file_system_ops.h"
#include "disk/source/vz_drive.h"
#include "platform/vcl/vcl.h"

namespace {

// The cache and the last argument are not used; the drive lists the folder itself.
void ListNtFolder(VZ_SourceCache&, VZPluginSlot& slot, ThreadStatus* status, bool root, uint64_t) {
    slot.Drive.NtListFolder(status, root);
}

bool AnalyseNtfs(VZ_SourceCache& cache, VZPluginSlot& slot) { return cache.AnalyseNtfs(&slot); }

void LoadNtForRecovery(VZ_Drive& drive, uint32_t windowRecords, uint32_t bufferClusters,
                       uint8_t**) {
    NtLoadMftState(drive, windowRecords, bufferClusters);
}

// The row's Data holds the record number as a pointer-sized integer, cut to 32 bits. The caller's
// `record` must already hold at least MftRecordSize bytes, because the copy writes from its start
// without resizing it. A record that cannot be fetched gives a reach of 0.
uint64_t NtRowReach(VZ_Drive& drive, VZPluginSlot&, const vcl::TListItem& row,
                    std::vector<uint8_t>& record) {
    const auto number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row.Data));
    const uint8_t* r = drive.NtGetMftRecord(number);
    if (!r) return 0;
    // A copy: an attribute list's extents move the record window.
    std::copy(r, r + drive.MftRecordSize, record.begin());
    return NtDataReach(drive, record.data());
}

// Clusters count from the volume's first sector, so the boot sector is not needed: with 8 sectors
// per cluster, cluster 10 starts at sector 80.
uint64_t NtFirstSectorOfCluster(const layout::FatBootSector&, uint32_t sectorsPerCluster,
                                uint64_t c) {
    return c * sectorsPerCluster;
}

// Cluster numbers are 64-bit: one whose sector does not fit is none.
bool NtHoldsCluster(const VZ_Drive& drive, uint64_t c) {
    // Zero sectors per cluster holds no cluster. With 8 sectors per cluster the limit is
    // UINT64_MAX / 8, so c * 8 in NtFirstSectorOfCluster cannot overflow.
    return drive.SectorsPerCluster > 0 &&
           c <= UINT64_MAX / static_cast<uint64_t>(drive.SectorsPerCluster);
}

}  // namespace

// The folder-entry and table fields are left empty. Clusters are counted from the volume start
// (ClustersFromDataArea false, FirstCluster 0), which matches NtFirstSectorOfCluster.
const FileSystemOps kNtfsOps{
    .ListFolder = ListNtFolder,
    .OffersFolderSearch = false,
    .Analyse = AnalyseNtfs,
    .LoadForRecovery = LoadNtForRecovery,
    .RecoverRow = RecoverNtfsRow,
    .RowReach = NtRowReach,
    .FolderEntries = nullptr,
    .HoldsFolderEntries = nullptr,
    .TableEntryBits = 0,
    .ClustersFromDataArea = false,
    .FirstCluster = 0,
    .FirstSectorOfCluster = NtFirstSectorOfCluster,
    .HoldsCluster = NtHoldsCluster,
    .SectorsPastVolume = 1,
};

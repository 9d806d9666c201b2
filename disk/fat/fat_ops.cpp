// The FAT family's table: FAT12, FAT16 and FAT32 share every operation and
// differ in the width of a table entry.
#include <cstdint>
#include <optional>
#include <vector>

#include "disk/cache/past_end.h"
#include "disk/cache/plugin_slot.h"
#include "disk/cache/recover_job.h"
#include "disk/cache/source_cache.h"
#include "disk/fat/fat_dirent.h"
#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_types.h"
#include "disk/items/file_row.h"
#include "disk/source/file_system_ops.h"
#include "disk/source/vz_drive.h"
#include "disk/status/tree_node_data.h"
#include "platform/vcl/vcl.h"

namespace {

const uint8_t* LoadedTable(const VZPluginSlot& slot) {
    return slot.Analysed ? slot.FatTable : nullptr;
}

// The listing callbacks read the cache's parameters while the folder is listed.
void ListFatFolder(VZ_SourceCache& cache, VZPluginSlot& slot, ThreadStatus* status, bool root,
                   uint64_t folder) {
    cache.FatParams = FatListParams{};
    cache.FatParams.FirstCluster = root ? 0 : folder;
    cache.FatParams.FatTable = LoadedTable(slot);
    cache.FatParams.Crossings = &slot.Crossings;
    const TreeNodeData* record = status ? status->CurrentNodeData : nullptr;
    cache.FatParams.DeletedFolder = !root && record && record->NodeIndex == kFatDeletedFolderNode;
    slot.Drive.FatListDirectory(&cache.FatParams, status);
}

bool AnalyseFat(VZ_SourceCache& cache, VZPluginSlot& slot) { return cache.AnalyseFat(&slot); }

void LoadFatForRecovery(VZ_Drive& drive, uint32_t, uint32_t, uint8_t** fatTable) {
    *fatTable = drive.FatLoadTable();
}

uint64_t FatRowReach(VZ_Drive& drive, VZPluginSlot& slot, const vcl::TListItem& row,
                     std::vector<uint8_t>&) {
    const std::optional<uint64_t> size = FileRow::SizeOf(&row);
    const auto firstCluster = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row.Data));
    return size ? FatDataReach(drive, LoadedTable(slot), firstCluster, *size) : 0;
}

// A FAT folder's entries begin in its first cluster; a folder that the
// folder search found begins at the sector it was found at, and its listing
// reads on to the end of that sector's cluster. That piece must be read for
// the folder to list anything. A deleted folder's clusters are free: where
// the table gives its first one to a chain, another folder or file holds it
// now, and the entries there are none of the deleted folder's.
FolderPiece FatFolderEntries(const VZPluginSlot& slot, const TreeNodeData& folder) {
    const VZ_Drive& drive = slot.Drive;
    FolderPiece piece;
    if (folder.ItemType != ITEM_TYPE_FOLDER || drive.BytesPerSector <= 0 ||
        drive.SectorsPerCluster <= 0)
        return piece;
    const auto bps = static_cast<uint64_t>(drive.BytesPerSector);
    const auto spc = static_cast<uint64_t>(drive.SectorsPerCluster);
    uint64_t sector = 0, sectors = spc;
    if (folder.ResultKind == 0) {
        if (folder.Param < 2 || folder.Param > drive.FatMaxCluster()) {
            piece.kind = FolderPiece::Kind::Outside;
            piece.cluster = folder.Param;
            piece.lastCluster = drive.FatMaxCluster();
            return piece;
        }
        const uint8_t* table = LoadedTable(slot);
        if (folder.NodeIndex == kFatDeletedFolderNode && table &&
            drive.FatGetEntry(table, static_cast<uint32_t>(folder.Param)) != 0) {
            piece.kind = FolderPiece::Kind::Taken;
            piece.cluster = folder.Param;
            return piece;
        }
        sector = drive.FatClusterSector(folder.Param);
    } else if (folder.ResultKind == SCAN_FAT_FOLDERS) {
        sector = folder.Param / bps;
        const uint64_t data = drive.FatFirstDataSector();
        if (sector < data || (sector - data) / spc + 2 > drive.FatMaxCluster()) return piece;
        sectors = spc - (sector - data) % spc;
    } else {
        return piece;
    }
    if (sector > UINT64_MAX / bps - sectors) return piece;
    piece.kind = FolderPiece::Kind::At;
    piece.from = sector * bps;
    piece.bytes = sectors * bps;
    return piece;
}

// Any folder but the root begins with its own "." entry, or, where that one
// entry is damaged, with entries a folder could hold (as the listing takes it).
bool FatHoldsFolderEntries(const VZ_Drive& drive, const uint8_t* piece, size_t bytes) {
    const size_t count = bytes / FAT_DIRENT_SIZE;
    if (count == 0) return false;
    return piece[0] == '.' ||
           FatRestIsFolder(piece, count, drive.FileSystem == FS_FAT32, drive.FatMaxCluster());
}

// Cluster 2 starts the data area after the tables (and the FAT12/16 root).
template <bool Fat32>
uint64_t FatFirstSectorOfCluster(const layout::FatBootSector& fat, uint32_t sectorsPerCluster,
                                 uint64_t c) {
    const uint64_t start = layout::FatGeometryOf(fat, Fat32).firstDataSector;
    return start + (c < 2 ? 0 : (c - 2) * sectorsPerCluster);
}

bool FatHoldsCluster(const VZ_Drive& drive, uint64_t c) {
    return c >= 2 && c <= drive.FatMaxCluster();
}

constexpr FileSystemOps FatOps(layout::FatWidth width) {
    return FileSystemOps{
        .ListFolder = ListFatFolder,
        .OffersFolderSearch = true,
        .Analyse = AnalyseFat,
        .LoadForRecovery = LoadFatForRecovery,
        .RecoverRow = RecoverFatRow,
        .RowReach = FatRowReach,
        .FolderEntries = FatFolderEntries,
        .HoldsFolderEntries = FatHoldsFolderEntries,
        .TableEntryBits = FatEntryBits(width),
        .ClustersFromDataArea = true,
        .FirstCluster = 2,
        .FirstSectorOfCluster = width == layout::FatWidth::Fat32 ? FatFirstSectorOfCluster<true>
                                                                 : FatFirstSectorOfCluster<false>,
        .HoldsCluster = FatHoldsCluster,
        .SectorsPastVolume = 0,
    };
}

}  // namespace

const FileSystemOps kFat12Ops = FatOps(layout::FatWidth::Fat12);
const FileSystemOps kFat16Ops = FatOps(layout::FatWidth::Fat16);
const FileSystemOps kFat32Ops = FatOps(layout::FatWidth::Fat32);

// What differs between the file systems for the listing, the recovery, the
// past-the-end check, the saved image and the cluster geometry, held in one
// table per file system. A caller looks the table of its volume up once and
// calls through it, so no caller asks which kind a volume holds; a source
// without a table (a whole disk read raw, a volume not loaded) keeps the
// caller's behaviour for raw data. The tables are registered once, in
// file_system_ops.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/boot_sector.h"

class VZ_Drive;
class VZ_SourceCache;
class VZPluginSlot;
struct RecoverJob;
struct ThreadStatus;
struct TreeNodeData;
namespace vcl {
class TListItem;
}

// The piece of a volume that holds a folder's own entries.
struct FolderPiece {
    enum class Kind : uint8_t {
        None,     // the folder names no such piece
        At,       // `from`, `bytes`: bytes from the volume's start
        Outside,  // its first cluster, `cluster`, lies outside the volume's, 2 to `lastCluster`
        Taken,    // a deleted folder whose first cluster, `cluster`, the table gives to a chain
    };
    Kind kind = Kind::None;
    uint64_t from = 0;
    uint64_t bytes = 0;
    uint64_t cluster = 0;
    uint64_t lastCluster = 0;
};

struct FileSystemOps {
    // Lists one folder of the slot's volume into the status: the root when
    // `root`, else the folder of the status's current node, whose node value
    // is `folder` (the first cluster on FAT).
    void (*ListFolder)(VZ_SourceCache& cache, VZPluginSlot& slot, ThreadStatus* status, bool root,
                       uint64_t folder);
    // The search for lost folders reads the loaded table (FAT only).
    bool OffersFolderSearch;
    // Loads what the slot keeps of an analysed volume; false when the file
    // system is not valid.
    bool (*Analyse)(VZ_SourceCache& cache, VZPluginSlot& slot);
    // Loads what a background recovery on its own drive reads: the MFT
    // state, or the table into *fatTable (freed by the caller).
    void (*LoadForRecovery)(VZ_Drive& drive, uint32_t windowRecords, uint32_t bufferClusters,
                            uint8_t** fatTable);
    // Recovers the listed file that a row's data names.
    uintptr_t (*RecoverRow)(RecoverJob& job, uint32_t rowData);
    // How far the recovery of a listed row reads into the volume (see
    // disk/cache/past_end.h); `record` is a buffer of one MFT record.
    uint64_t (*RowReach)(VZ_Drive& drive, VZPluginSlot& slot, const vcl::TListItem& row,
                         std::vector<uint8_t>& record);
    // Where a folder's listing reads first: the piece that holds the
    // folder's own entries, which must be read for it to list anything, or
    // why there is none (the slot's table tells of a deleted folder whose
    // first cluster was taken since). Null where a listing has read them
    // already (NTFS folders live in the MFT).
    FolderPiece (*FolderEntries)(const VZPluginSlot& slot, const TreeNodeData& folder);
    // Whether the first `bytes` of that piece begin as a folder's entries do
    // (a damaged folder entry can name a cluster of anything).
    bool (*HoldsFolderEntries)(const VZ_Drive& drive, const uint8_t* piece, size_t bytes);
    // Bits of one entry of the allocation table; 0 where free space is a
    // bitmap (NTFS).
    uint32_t TableEntryBits;
    // Cluster 2 is the first sector of the data area after the tables (FAT);
    // otherwise cluster c starts at sector c × sectors per cluster.
    bool ClustersFromDataArea;
    // The lowest number that names a cluster of the volume: FAT numbers the
    // data area's clusters from 2 (its table's first two entries name
    // none), NTFS from 0. Lower numbers have no sectors of their own.
    uint32_t FirstCluster;
    // The volume's sector where cluster c starts, by the FAT boot-sector
    // fields a drive keeps (unused on NTFS). Unchecked: numbers below the
    // first cluster give the first cluster's sector.
    uint64_t (*FirstSectorOfCluster)(const layout::FatBootSector& fat, uint32_t sectorsPerCluster,
                                     uint64_t c);
    // Whether c names a cluster of the drive's volume whose sector can be
    // counted.
    bool (*HoldsCluster)(const VZ_Drive& drive, uint64_t c);
    // Sectors after the file system's own count that belong to the volume:
    // NTFS keeps the copy of its boot sector in the sector after it.
    uint32_t SectorsPastVolume;
};

// The table of a file-system code; null for a raw source, one not loaded, or
// an unknown code.
const FileSystemOps* FileSystemOpsOf(int32_t code);

// Each defined beside its code (disk/fat/fat_ops.cpp, disk/ntfs/nt_ops.cpp).
extern const FileSystemOps kFat12Ops;
extern const FileSystemOps kFat16Ops;
extern const FileSystemOps kFat32Ops;
extern const FileSystemOps kNtfsOps;

// Requests and parameters of the FAT operations of VZ_Drive.
#pragma once

#include <cstdint>

class FatCrossings;
struct FatPlacement;
struct RecoverOutcome;

struct FatRecoverRequest {
    const char* FileName;    // the row's caption
    const char* DestFolder;  // not used in memory mode
    uint32_t FirstCluster;
    uint32_t FileSize;
    const uint8_t* FatTable;  // the slot's loaded table, or NULL
    uint8_t IntoMemory;
    // A deleted entry: its clusters are the free ones from its first on, as
    // the table no longer links them, and never those of a live file.
    uint8_t DeletedChain;
    RecoverOutcome* Outcome = nullptr;  // what the file came out as; may be NULL
    // Set by the chain builder when the chain stopped short because its next
    // cluster lies past the end of the volume, not because it ends there.
    uint8_t ChainPastVolume = 0;
    // Where the volume's chains run into one another; NULL: not known.
    const FatCrossings* Crossings = nullptr;
};

struct FatChainSizes {
    uint32_t ClusterCount;
    uint32_t LastClusterBytes;
    uint32_t FileSize;
};

struct FatListParams {
    uint64_t FirstCluster;    // 0 = the root
    uint64_t Sector;          // folder found by the folder search; wins over FirstCluster
    uint32_t CodePage;        // 0 = the ANSI page (UTF-8 here)
    const uint8_t* FatTable;  // NULL: clusters are taken as consecutive
    // Set by the listing: the folder's entries from this byte of the folder
    // on lie past the end of the source and were not read; UINT64_MAX when
    // the listing read what it needed.
    uint64_t UnreadFrom = UINT64_MAX;
    // A folder the folder search found: the loaded table, or NULL. The table
    // no longer links a lost folder's clusters, but it tells which clusters
    // a live file's chain owns, and those are none of the folder's.
    const uint8_t* InUseTable = nullptr;
    // A deleted folder, set by the caller: the table no longer links its
    // clusters, so its listing ends with its first one.
    bool DeletedFolder = false;
    // Set by the listing of a found or deleted folder whose last cluster read
    // is full and whose next cluster is none of its own, or unknown: the
    // bytes of the folder listed, after which its entries may go on
    // elsewhere; UINT64_MAX when the folder ended in what was read.
    uint64_t MayGoOnFrom = UINT64_MAX;
    // Where the live entries of a live folder are noted, for the crossings
    // of their chains; NULL: not noted.
    FatCrossings* Crossings = nullptr;
    // Set by the listing, for the lines its caller says of the folder:
    // entries passed over as bytes no folder entry holds; the folder's byte
    // of the first end mark passed over, as whole entries follow it
    // (UINT64_MAX: none); the root's first sector when it is blank and the
    // entries after it were listed (UINT64_MAX: not so); whether the
    // folder's own "." entry is damaged and the rest was listed.
    uint64_t DamagedEntries = 0;
    uint64_t EndMarkPassedAt = UINT64_MAX;
    uint64_t BlankRootSector = UINT64_MAX;
    bool FirstEntryDamaged = false;
    // Set by a root's listing, for the line its caller says of the volume:
    // the sector where the fields place a root that holds no folder entries
    // (UINT64_MAX: not so); the volume's placement where one of its fields
    // was taken anew, or where its areas lie is unknown and nothing was
    // listed (NULL: the fields stand).
    uint64_t RootNoEntriesSector = UINT64_MAX;
    const FatPlacement* Placement = nullptr;
    // Set by the listing of a folder the folder search found on a volume
    // whose fields place its areas where they do not lie: the cluster its
    // own "." entry names, which the fields place at another sector than the
    // folder's (UINT64_MAX: not so). Its files' clusters would be placed
    // alike, so it lists nothing.
    uint64_t MisplacedFolderCluster = UINT64_MAX;
};

// The node index of a FAT folder's node: a deleted folder's clusters are
// free, so its first one may belong to another folder or file since, and
// whether it does is asked before the folder is listed; a live folder's
// node carries 0.
constexpr intptr_t kFatDeletedFolderNode = 1;

// Fills the size record from a listed size and the cluster size.
FatChainSizes MakeFatChainSizes(uint64_t fileSize, uint32_t bytesPerCluster);

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "disk/fat/fat_crossings.h"
#include "disk/fat/fat_dates.h"
#include "disk/fat/fat_dirent.h"
#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/file_type_text.h"
#include "disk/source/disk_text.h"
#include "disk/source/source_end.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"

namespace {

// A folder holds at most 65536 entries; a chain that runs longer is damaged.
constexpr uint64_t kMaxFolderBytes = 65536ull * FAT_DIRENT_SIZE;

}  // namespace

// Where the listing stands in a folder: the buffer of the current cluster
// (or of the whole fixed root) and the clusters already visited.
struct FatFolderCursor {
    std::vector<uint8_t> buffer;
    size_t entries = 0;  // usable entries in the buffer
    // Of them, those the source holds whole: the others lie past its end
    // and read as zeros, which would end the folder where it does not end.
    size_t held = 0;
    uint64_t cluster = 0;
    uint64_t bytesRead = 0;
    uint64_t folderBytes = 0;  // bytes of the folder before the buffer
    std::unordered_set<uint64_t> visited;
};

namespace {

void Report(ThreadStatus* status, const FatDirItem& item) {
    std::string created = FatDateText(item.CreateDate, item.CreateTime);
    std::string written = FatDateText(item.WriteDate, item.WriteTime);
    std::string accessed = FatDateText(item.AccessDate, 0);
    uint8_t deleted = item.Deleted ? 1 : 0;
    if (item.IsDirectory()) {
        vcl::TTreeNode* node = nullptr;
        if (status->AddFolderTreeNode)
            node =
                status->AddFolderTreeNode(status->CurrentNode, item.Name.c_str(), item.FirstCluster,
                                          0, item.Deleted ? kFatDeletedFolderNode : 0, deleted);
        if (status->AddFolderRow)
            status->AddFolderRow(item.Name.c_str(), created.c_str(), written.c_str(),
                                 accessed.c_str(), reinterpret_cast<uintptr_t>(node), deleted, -1);
    } else if (status->AddFileRow) {
        std::string type = FileTypeText(item.Name);
        status->AddFileRow(item.Name.c_str(), item.FileSize, type.c_str(), created.c_str(),
                           written.c_str(), accessed.c_str(), item.FirstCluster, deleted);
    }
}

// What the listing tells the whole entries of a folder by: the volume's
// table (`table`, or NULL) and the bytes its clusters hold.
FatVolumeFacts FactsOf(const VZ_Drive& drive, const uint8_t* table) {
    FatVolumeFacts facts;
    facts.fileSystem = drive.FileSystem;
    facts.maxCluster = drive.FatMaxCluster();
    facts.table = table;
    facts.tableBytes = table ? drive.FatTableBytes() : 0;
    const uint64_t bpc = drive.BytesPerCluster > 0 ? uint64_t(drive.BytesPerCluster) : 0;
    // At most 2^28 clusters of at most 2^25 bytes: no overflow.
    facts.dataBytes = facts.maxCluster >= 2 ? (facts.maxCluster - 1) * bpc : 0;
    return facts;
}

// Where the boot sector's fields place the root wrongly, what lies there is
// a table's entries, a file's bytes or free space, and the root would look
// empty. The root, from entry `from` of its first piece in the cursor on,
// holds entries, or is empty after a last copy of the table that begins as
// a table does. A FAT32 root is judged over every cluster of its chain:
// damage to its first cluster hides none of the entries after it.
bool RootHoldsNoEntries(VZ_Drive& drive, const uint8_t* table, const FatFolderCursor& cursor,
                        size_t from, const FatVolumeFacts& facts) {
    // What lies past the source's end is told by the listing itself.
    if (cursor.held <= from) return false;
    const uint8_t* piece = cursor.buffer.data() + from * FAT_DIRENT_SIZE;
    switch (FatRootContentOf(piece, cursor.held - from, facts)) {
        case FatRootContent::Entries:
            return false;
        case FatRootContent::NoEntries:
            return true;
        case FatRootContent::Damaged: {
            if (drive.FileSystem != FS_FAT32 || !table || cursor.held < cursor.entries) return true;
            FatFolderCursor rest = cursor;
            rest.visited.insert(rest.cluster);
            while (!drive.Cancel && drive.FatNextFolderCluster(table, rest))
                if (FatHoldsWholeEntryAsWritten(rest.buffer.data(), rest.held, facts)) return false;
            return true;
        }
        case FatRootContent::Empty:
            break;
    }
    const layout::FatBootSector& fields = drive.FatFields;
    if (fields.numberOfFats == 0 || drive.BytesPerSector <= 0) return false;
    const auto bps = static_cast<uint64_t>(drive.BytesPerSector);
    const uint64_t lastCopy = uint64_t(fields.reservedSectors) +
                              uint64_t(fields.numberOfFats - 1) * drive.FatSectorsPerFat();
    std::vector<uint8_t> first(bps);
    VZ_ReadLoss loss;
    drive.ReadKeeping(lastCopy * bps, first.data(), bps, loss);
    // A sector that cannot be read tells nothing of the fields.
    return loss.Bytes == 0 && !FatBeginsAsTable(first.data(), bps, drive.FileSystem);
}

// The entries of the root's first sector, when that sector is blank and
// the next one begins with an entry in use, as where one sector was wiped;
// 0 otherwise. More free entries before the first one in use are no root's
// beginning: the fields place it wrongly.
size_t BlankFirstSectorEntries(const VZ_Drive& drive, const FatFolderCursor& cursor) {
    const size_t perSector = static_cast<size_t>(drive.BytesPerSector) / FAT_DIRENT_SIZE;
    if (perSector == 0 || cursor.held <= perSector) return 0;
    const auto sector = cursor.buffer.begin();
    const bool blank =
        std::none_of(sector, sector + perSector * FAT_DIRENT_SIZE, [](uint8_t b) { return b; });
    return blank && cursor.buffer[perSector * FAT_DIRENT_SIZE] != 0x00 ? perSector : 0;
}

// A live folder entry names its first cluster; only the root's ".." says 0.
// One that says 0 is damaged, and is listed so that a click and a recovery
// say which cluster it names, rather than dropping it and its files unseen.
bool Listed(const FatDirItem& item) {
    if (FatIsDotEntry(item.Name)) return false;
    return item.FirstCluster != 0 ||
           (item.IsDirectory() && !item.Deleted && !(item.Attributes & FAT_ATTR_VOLUME));
}

}  // namespace

// The next cluster of a folder the folder search found. The table no longer
// links a lost folder's clusters, so the listing reads on into the cluster
// that follows, but only while no live file's chain owns it and it goes on
// with folder entries: a full cluster is often followed by another file's
// data, whose bytes must not be listed as entries. False when the folder
// is read no further; `refused` then tells that the next cluster is none of
// the folder's, rather than that it could not be read.
bool VZ_Drive::FatNextFoundCluster(const uint8_t* inUse, FatFolderCursor& cursor, bool& refused) {
    refused = true;
    // Each step moves on by one cluster, and the piece reader bounds the
    // bytes of one folder: the walk ends.
    const uint64_t next = cursor.cluster + 1;
    if (next > FatMaxCluster() || next > UINT32_MAX) return false;
    if (inUse && FatGetEntry(inUse, static_cast<uint32_t>(next)) != 0) return false;
    cursor.cluster = next;
    if (!GotoCluster(next) ||
        !FatReadFolderPiece(cursor, FatClusterSector(next),
                            static_cast<uint64_t>(SectorsPerCluster), SIZE_MAX)) {
        refused = false;
        return false;
    }
    // Only what the source holds: the rest reads as zeros.
    return FatGoesOnAsFolder(cursor.buffer.data(), cursor.held, FileSystem == FS_FAT32,
                             FatMaxCluster());
}

// Reads `sectors` sectors at the current position, the volume's sector
// `sector`, into the cursor's buffer.
bool VZ_Drive::FatReadFolderPiece(FatFolderCursor& cursor, uint64_t sector, uint64_t sectors,
                                  size_t entryLimit) {
    const auto bps = static_cast<uint64_t>(BytesPerSector);
    uint64_t bytes = sectors * bps;
    // Bounded by the largest folder, or by one cluster where a cluster is larger still.
    uint64_t limit = std::max<uint64_t>(kMaxFolderBytes, static_cast<uint64_t>(BytesPerCluster));
    if (bytes == 0 || bytes > limit || cursor.bytesRead + bytes > 2 * limit) return false;
    cursor.folderBytes += cursor.entries * FAT_DIRENT_SIZE;
    cursor.buffer.assign(bytes, 0);
    if (!ReadSectors(cursor.buffer.data(), static_cast<int>(sectors), 0, false)) return false;
    cursor.bytesRead += bytes;
    cursor.entries = std::min<size_t>(bytes / FAT_DIRENT_SIZE, entryLimit);
    const uint64_t from = sector > UINT64_MAX / bps ? UINT64_MAX : sector * bps;
    const uint64_t reach = SourceReachBytes(*this);
    const uint64_t held = from < reach ? std::min(bytes, reach - from) : 0;
    cursor.held = std::min<size_t>(cursor.entries, held / FAT_DIRENT_SIZE);
    return true;
}

namespace {

constexpr uint64_t kNothingWhole = UINT64_MAX;

// The folder's byte of the last entry that looks whole after entry `from` of
// the cursor's buffer, in that buffer and, for a folder the table links, the
// rest of the folder's own chain; kNothingWhole when none does. Bounded as
// the listing is: the chain's clusters are visited once each, up to the
// largest folder.
uint64_t LastWholeAfter(VZ_Drive& drive, const FatListParams& params, const FatFolderCursor& cursor,
                        size_t from, const FatVolumeFacts& facts) {
    uint64_t last = kNothingWhole;
    const size_t inBuffer = FatLastWholeEntry(cursor.buffer.data(), from, cursor.held, facts);
    if (inBuffer < cursor.held) last = cursor.folderBytes + inBuffer * FAT_DIRENT_SIZE;
    // The fixed root is read whole; a found folder's next clusters are none
    // the table links; what lies past the source's end is not read.
    if (drive.ListingFixedRoot || params.Sector != 0 || !facts.table ||
        cursor.held < cursor.entries)
        return last;
    FatFolderCursor ahead = cursor;
    while (!drive.Cancel && drive.FatNextFolderCluster(params.FatTable, ahead)) {
        const size_t whole = FatLastWholeEntry(ahead.buffer.data(), 0, ahead.held, facts);
        if (whole < ahead.held) last = ahead.folderBytes + whole * FAT_DIRENT_SIZE;
        if (ahead.held < ahead.entries) break;
    }
    return last;
}

// Lists the folder's entries from entry `first` of the cursor's buffer on,
// cluster after cluster, until the folder ends. An end mark ends it only
// where no entry that looks whole follows it in the folder (its own chain,
// or the fixed root); bytes no folder entry holds are passed over, unless
// they make an entry that looks whole. Both are noted in `params`.
void ListEntries(VZ_Drive& drive, FatListParams& params, ThreadStatus* status,
                 FatFolderCursor& cursor, size_t first) {
    const bool found = params.Sector != 0;
    const FatVolumeFacts facts = FactsOf(drive, found ? params.InUseTable : params.FatTable);
    FatCrossings* crossings =
        params.Crossings && !found && params.Crossings->IsLiveFolder(params.FirstCluster)
            ? params.Crossings
            : nullptr;
    FatDirParser parser(drive.FileSystem == FS_FAT32);
    FatDirItem item;
    // The folder's byte of its last entry that looks whole, sought at the
    // first end mark: every end mark before it is passed over, and the first
    // one after it ends the folder.
    std::optional<uint64_t> lastWhole;
    for (;;) {
        for (size_t i = first; i < cursor.entries; ++i) {
            // The folder goes on past the end of the source: what lies there
            // is not read, and the listing says so.
            if (i >= cursor.held) {
                params.UnreadFrom = cursor.folderBytes + i * FAT_DIRENT_SIZE;
                return;
            }
            const uint8_t* entry = cursor.buffer.data() + i * FAT_DIRENT_SIZE;
            if (entry[0] == 0x00) {
                const uint64_t at = cursor.folderBytes + i * FAT_DIRENT_SIZE;
                if (!lastWhole) lastWhole = LastWholeAfter(drive, params, cursor, i + 1, facts);
                if (*lastWhole == kNothingWhole || at > *lastWhole) return;
                params.EndMarkPassedAt = std::min(params.EndMarkPassedAt, at);
                parser.Reset();
                continue;
            }
            // An entry with one odd byte in its name is still the file's
            // entry: for a live file the table and its size tell, and only
            // the listing reaches its clusters; a deleted one is listed as
            // every deleted entry is, unless more than its name is wrong.
            if (FatIsPassedOverEntry(cursor.buffer.data(), i, facts)) {
                ++params.DamagedEntries;
                parser.Reset();
                continue;
            }
            if (parser.Feed(entry, item) != FatDirParser::Step::Item) continue;
            if (item.Name.empty() && !(item.Attributes & FAT_ATTR_VOLUME)) return;
            if (!Listed(item)) continue;
            if (crossings && !item.Deleted)
                crossings->NoteEntry(item.FirstCluster, item.Name, item.IsDirectory());
            Report(status, item);
        }
        first = 0;
        if (drive.ListingFixedRoot || drive.Cancel) return;
        if (found) {
            const uint64_t listed = cursor.folderBytes + cursor.entries * FAT_DIRENT_SIZE;
            bool refused = false;
            if (!drive.FatNextFoundCluster(params.InUseTable, cursor, refused)) {
                if (refused) params.MayGoOnFrom = listed;
                return;
            }
            // What was sought looked no further than the cluster before.
            lastWhole.reset();
        } else {
            const uint64_t listed = cursor.folderBytes + cursor.entries * FAT_DIRENT_SIZE;
            if (drive.FatNextFolderCluster(params.FatTable, cursor)) continue;
            // A deleted folder's entries filled what its table entry, now
            // free, leads to: they may go on in clusters nothing links.
            if (params.DeletedFolder) params.MayGoOnFrom = listed;
            return;
        }
    }
}

}  // namespace

bool VZ_Drive::FatListDirectory(FatListParams* params, ThreadStatus* status) {
    ListingFixedRoot = 0;
    Cancel.Clear();  // a cancelled copy before must not cut this listing short
    if (FileSystem < FS_FAT12 || FileSystem > FS_FAT32) {
        ReportDiskText(this, 24, "GetEntryFirstCluster: file system must be FAT12/16 or FAT32");
        return false;
    }
    if (!status) return false;
    FatFolderCursor cursor;
    uint64_t spc = static_cast<uint64_t>(SectorsPerCluster);
    bool root = false;
    size_t first = 0;  // the entry the listing begins with
    const bool found = params->Sector != 0;
    if (found) {
        uint64_t data = FatFirstDataSector();
        if (params->Sector < data) return false;
        uint64_t into = (params->Sector - data) % spc;
        cursor.cluster = (params->Sector - data) / spc + 2;
        if (cursor.cluster > FatMaxCluster() || !SeekToSector(params->Sector) ||
            !FatReadFolderPiece(cursor, params->Sector, spc - into, SIZE_MAX))
            return false;
        // Where the fields place the volume's areas wrongly, a found folder
        // whose "." entry names a cluster they place elsewhere shows it: its
        // files' clusters lie elsewhere than the fields place them too.
        if (FatPlace.kind == FatPlacement::Kind::Unknown && cursor.entries > 0) {
            const uint32_t own = GetEntryFirstCluster(cursor.buffer.data());
            if (own < 2 || own > FatMaxCluster() || FatClusterSector(own) != params->Sector) {
                params->MisplacedFolderCluster = own;
                return false;
            }
        }
    } else if (params->FirstCluster == 0) {
        root = true;
        // A volume whose fields place no root folder opens for the scans,
        // and its empty listing says which field is damaged.
        const std::string damage = FatListingDamageText(
            CheckFatListing(FatFields, FileSystem == FS_FAT32, FatMaxCluster()), FatMaxCluster());
        if (!damage.empty()) {
            StatusLogError(status, damage.c_str());
            return false;
        }
        // Where the fields place things wrongly and no one field places them
        // right, a root listed from there would name files by bytes that are
        // not theirs, and their clusters would lie elsewhere.
        if (FatPlace.kind != FatPlacement::Kind::Sound) params->Placement = &FatPlace;
        if (FatPlace.kind == FatPlacement::Kind::Unknown) return false;
        uint64_t rootSector = 0;
        if (FileSystem == FS_FAT32) {
            cursor.cluster = FatRootCluster();
            rootSector = FatClusterSector(cursor.cluster);
            if (!GotoCluster(cursor.cluster) ||
                !FatReadFolderPiece(cursor, rootSector, spc, SIZE_MAX))
                return false;
        } else {
            ListingFixedRoot = 1;
            rootSector = FatFirstRootSector();
            if (!FatGotoRootDirectory() ||
                !FatReadFolderPiece(cursor, rootSector, FatRootDirSectors(), FatRootEntries()))
                return false;
        }
        // A blank first sector is no end of a root whose next sector holds
        // entries: they are listed, and a line says why from where.
        first = BlankFirstSectorEntries(*this, cursor);
        if (RootHoldsNoEntries(*this, params->FatTable, cursor, first,
                               FactsOf(*this, params->FatTable))) {
            params->RootNoEntriesSector = rootSector;
            return false;
        }
        if (first > 0) params->BlankRootSector = rootSector;
    } else {
        cursor.cluster = params->FirstCluster;
        if (!GotoCluster(cursor.cluster) ||
            !FatReadFolderPiece(cursor, FatClusterSector(cursor.cluster), spc, SIZE_MAX))
            return false;
    }
    // Any folder but the root begins with its own "." entry. One changed
    // byte there must not hide the folder: when the entries after it are
    // what a folder holds, the folder is listed without its first entry,
    // which names nothing but the folder itself.
    if (!root && (cursor.entries == 0 || cursor.buffer[0] != '.')) {
        if (!FatRestIsFolder(cursor.buffer.data(), cursor.entries, FileSystem == FS_FAT32,
                             FatMaxCluster()))
            return false;
        params->FirstEntryDamaged = true;
        first = 1;
    }
    cursor.visited.insert(cursor.cluster);
    ListEntries(*this, *params, status, cursor, first);
    return true;
}

// Moves the cursor to the folder's next cluster; false at the end of the
// chain, on a bad, out-of-range or already visited cluster, or a failed read.
bool VZ_Drive::FatNextFolderCluster(const uint8_t* table, FatFolderCursor& cursor) {
    if (cursor.cluster > UINT32_MAX) return false;
    uint32_t next = FatGetEntry(table, static_cast<uint32_t>(cursor.cluster));
    if (next < 2 || next > FatMaxCluster() || FatIsEndOfChain(FileSystem, next) ||
        FatIsBadCluster(FileSystem, next))
        return false;
    if (!cursor.visited.insert(next).second) return false;
    cursor.cluster = next;
    return GotoCluster(next) &&
           FatReadFolderPiece(cursor, FatClusterSector(next),
                              static_cast<uint64_t>(SectorsPerCluster), SIZE_MAX);
}

uint32_t VZ_Drive::GetEntryFirstCluster(const uint8_t* entry) {
    if (FileSystem == FS_FAT32) return FatEntryFirstCluster(entry, true);
    if (FileSystem == FS_FAT12 || FileSystem == FS_FAT16) return FatEntryFirstCluster(entry, false);
    ReportDiskText(this, 24, "GetEntryFirstCluster: file system must be FAT12/16 or FAT32");
    return 0;
}

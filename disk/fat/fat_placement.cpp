#include "disk/fat/fat_placement.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "disk/fat/fat_dirent.h"
#include "disk/fat/fat_entry.h"
#include "layout/fat_dirent.h"
#include "layout/file_system.h"
#include "layout/le.h"

namespace {

using Field = FatPlacementField;
using Evidence = FatPlacementEvidence;

// How far the volume is searched for where things lie. A field changed by a
// bit may place things anywhere, but the places themselves lie near the
// volume's start: the table after a few reserved sectors, the root after
// the tables, a root of FAT12/16 at most 4096 sectors long.
constexpr uint64_t kNear = 64;           // sectors either side of a place the fields give
constexpr uint64_t kTableSearch = 4096;  // sectors from the volume's start searched for its table
constexpr uint64_t kMaxRootSectors = 4096;       // 65535 entries of 32 bytes, in 512-byte sectors
constexpr uint64_t kRootReadSectors = 256;       // of a root, judged
constexpr size_t kRootClusters = 64;             // of a FAT32 root's chain, judged
constexpr size_t kFoldersAsked = 8;              // live folders asked, and as many deleted ones
constexpr size_t kFoldersSought = 3;             // folders whose "." entry is sought elsewhere
constexpr uint64_t kTableReadBytes = 16u << 20;  // of a table, counted for chains past its end
constexpr size_t kCandidates = 16;               // places found for one field
constexpr uint64_t kSearchPiece = 64;            // sectors per read of a search
// A few entries past the last cluster are damage; a table read past its
// volume's clusters by a wrong field holds whole chains there.
constexpr uint64_t kChainsPast = 2;
// A FAT volume has at most 128 sectors per cluster.
constexpr uint32_t kMaxSectorsPerCluster = 128;
constexpr size_t kMaxSectorCache = 4096;

struct Folder {
    std::string name;
    uint32_t cluster = 0;
    bool deleted = false;
};

// The sectors of the volume, read once each.
class Volume {
public:
    Volume(int fileSystem, uint32_t bps, const FatSectorReader& read)
        : fileSystem_(fileSystem), bps_(bps), read_(read) {}

    int FileSystem() const { return fileSystem_; }
    bool Fat32() const { return fileSystem_ == FS_FAT32; }
    uint32_t Bps() const { return bps_; }

    // One sector; nullptr when it cannot be read.
    const uint8_t* Sector(uint64_t sector) {
        const auto it = cache_.find(sector);
        if (it != cache_.end()) return it->second.empty() ? nullptr : it->second.data();
        if (cache_.size() >= kMaxSectorCache) cache_.clear();
        std::vector<uint8_t> bytes(bps_);
        if (!read_(sector, 1, bytes.data())) bytes.clear();
        auto& kept = cache_[sector] = std::move(bytes);
        return kept.empty() ? nullptr : kept.data();
    }
    // `count` sectors in one read; empty when one of them cannot be read.
    std::vector<uint8_t> Sectors(uint64_t sector, uint64_t count) {
        std::vector<uint8_t> bytes(static_cast<size_t>(count * bps_));
        if (count == 0 || !read_(sector, count, bytes.data())) bytes.clear();
        return bytes;
    }

private:
    int fileSystem_;
    uint32_t bps_;
    const FatSectorReader& read_;
    std::map<uint64_t, std::vector<uint8_t>> cache_;
};

// Where one set of fields places things, in sectors from the volume's start.
struct Places {
    bool valid = false;
    uint64_t table = 0, perFat = 0, copies = 0;
    uint64_t rootStart = 0, rootSectors = 0;  // FAT32: the root cluster's first sector, 0
    uint64_t data = 0, total = 0, maxCluster = 0, spc = 0;
    uint32_t rootCluster = 0;  // FAT32
};

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

Places PlacesOf(const layout::FatBootSector& f, bool fat32, uint32_t bps) {
    Places p;
    const layout::FatGeometry g = layout::FatGeometryOf(f, fat32);
    p.table = f.reservedSectors;
    p.perFat = f.SectorsPerFat(fat32);
    p.copies = f.numberOfFats;
    p.rootStart = g.firstRootSector;
    p.rootSectors = g.rootFolderSectors;
    p.data = g.firstDataSector;
    p.total = g.totalSectors;
    p.spc = f.sectorsPerCluster;
    p.maxCluster = g.clusterCount + 1;
    p.valid = p.table >= 1 && p.copies >= 1 && p.copies <= 8 && p.perFat >= 1 &&
              IsPowerOfTwo(p.spc) && p.spc <= kMaxSectorsPerCluster && g.clusterCount >= 1 &&
              p.data < p.total && bps >= 512;
    if (!fat32) {
        p.valid = p.valid && p.rootSectors >= 1;
        return p;
    }
    p.rootCluster = f.rootCluster;
    p.valid = p.valid && p.rootCluster >= 2 && p.rootCluster <= p.maxCluster;
    if (p.valid) p.rootStart = p.data + (p.rootCluster - 2) * p.spc;
    return p;
}

// What the volume shows where one set of fields places things.
struct Look {
    Places at;
    // What disagrees with these places beyond doubt: they are no volume's,
    // or the root's first sector is a table's or a folder's.
    Evidence hard = Evidence::None;
    // What the table shows at the places: where it does not begin, or a
    // copy does not begin as the first does. A damaged first sector of a
    // copy shows the same, so the folders may still confirm the places.
    Evidence tableDoubt = Evidence::None;
    uint64_t doubtSector = 0, doubtValue = 0;
    bool rootRead = false;  // the root's first piece could be read
    size_t copiesMatched = 0;
    bool blankWithEntries = false;  // the root's first sector blank, entries after it
    bool mostDamaged = false;
    bool firstUsed = false;  // the root's first entry is in use
    size_t used = 0;         // the root's entries in use
    std::vector<Folder> folders;
    size_t liveFolders = 0, confirmed = 0, confirmedPast2 = 0;
    Folder confirming;
    uint64_t confirmingSector = 0;
    // Asked only where the folders do not settle it.
    std::optional<bool> room;
    std::optional<uint64_t> past;
};

uint32_t EntryCluster(const uint8_t* entry, bool fat32) {
    return FatEntryFirstCluster(entry, fat32);
}

// A folder's first sector: its "." entry (whose first byte alone may be
// damaged) naming `cluster`, then its ".." entry.
bool NamesItself(const uint8_t* s, uint32_t cluster, bool fat32) {
    static constexpr char kBlanks[] = "          ";
    const uint8_t* dotDot = s + FAT_DIRENT_SIZE;
    return std::equal(s + 1, s + 11, kBlanks) &&
           (s[layout::kFatDirAttributes] & FAT_ATTR_DIRECTORY) &&
           EntryCluster(s, fat32) == cluster && dotDot[0] == '.' && dotDot[1] == '.';
}

// Whether copy `copy` begins as the first does: its media entry and entry 1,
// but for the marks a volume left dirty sets in one copy only.
bool BeginsAlike(const uint8_t* first, const uint8_t* copy, uint32_t bps, int fileSystem) {
    const std::optional<layout::FatWidth> width = FatWidthOf(fileSystem);
    if (!width || !FatBeginsAsTable(copy, bps, fileSystem)) return false;
    const uint32_t marks = *width == layout::FatWidth::Fat32   ? 0x0C000000u
                           : *width == layout::FatWidth::Fat16 ? 0xC000u
                                                               : 0u;
    return layout::FatTableEntry(first, bps, *width, 0) ==
               layout::FatTableEntry(copy, bps, *width, 0) &&
           (layout::FatTableEntry(first, bps, *width, 1) | marks) ==
               (layout::FatTableEntry(copy, bps, *width, 1) | marks);
}

// A table's first sector: its media entry, then entry 1. Where a field is
// taken anew, the media entry must also hold the boot sector's media byte:
// two chains' end marks fill the same bits, with other low bytes.
bool BeginsAsTable(const uint8_t* s, uint32_t bps, int fileSystem, uint8_t media, bool anew) {
    if (!anew) return FatBeginsAsTable(s, bps, fileSystem);
    return FatBeginsAsTableCopy(s, bps, fileSystem) && s[0] == media;
}

uint32_t TableEntry(Volume& v, const Places& p, uint64_t cluster) {
    const std::optional<layout::FatWidth> width = FatWidthOf(v.FileSystem());
    if (!width || cluster > p.maxCluster) return 0;
    const uint64_t bytes = *width == layout::FatWidth::Fat32 ? 4 : 2;
    const uint64_t at = *width == layout::FatWidth::Fat12 ? cluster * 3 / 2 : cluster * bytes;
    if (at + bytes > p.perFat * v.Bps()) return 0;
    // A FAT12 entry may straddle two sectors.
    uint8_t b[4] = {};
    for (uint64_t i = 0; i < bytes; ++i) {
        const uint8_t* s = v.Sector(p.table + (at + i) / v.Bps());
        if (!s) return 0;
        b[i] = s[(at + i) % v.Bps()];
    }
    if (*width == layout::FatWidth::Fat32) return layout::Le32(b) & 0x0FFFFFFFu;
    const uint32_t word = layout::Le16(b);
    if (*width == layout::FatWidth::Fat16) return word;
    return (cluster & 1) ? word >> 4 : word & 0x0FFFu;
}

// The root's first piece where `p` places it: the fixed root of FAT12/16
// (as far as it is judged), or the clusters of a FAT32 root's chain.
std::vector<uint8_t> ReadRoot(Volume& v, const Places& p) {
    if (!v.Fat32()) return v.Sectors(p.rootStart, std::min(p.rootSectors, kRootReadSectors));
    std::vector<uint8_t> root;
    std::set<uint64_t> visited;
    uint64_t cluster = p.rootCluster;
    while (visited.size() < kRootClusters && root.size() / v.Bps() < kRootReadSectors) {
        if (cluster < 2 || cluster > p.maxCluster || !visited.insert(cluster).second) break;
        const uint64_t sector = p.data + (cluster - 2) * p.spc;
        if (sector >= p.total) break;
        std::vector<uint8_t> piece = v.Sectors(sector, p.spc);
        if (piece.empty()) break;
        root.insert(root.end(), piece.begin(), piece.end());
        const uint32_t next = TableEntry(v, p, cluster);
        if (FatIsEndOfChain(v.FileSystem(), next) || FatIsBadCluster(v.FileSystem(), next)) break;
        cluster = next;
    }
    return root;
}

// The folders a root's entries name, as a listing would take them.
std::vector<Folder> FoldersOf(const std::vector<uint8_t>& root, bool fat32) {
    std::vector<Folder> folders;
    size_t live = 0, deleted = 0;
    FatDirParser parser(fat32);
    FatDirItem item;
    for (size_t at = 0; at + FAT_DIRENT_SIZE <= root.size(); at += FAT_DIRENT_SIZE) {
        const uint8_t* entry = root.data() + at;
        if (entry[0] == 0x00 || FatIsDamagedEntry(entry)) {
            parser.Reset();
            continue;
        }
        if (parser.Feed(entry, item) != FatDirParser::Step::Item) continue;
        if (!item.IsDirectory() || (item.Attributes & FAT_ATTR_VOLUME) ||
            FatIsDotEntry(item.Name) || item.FirstCluster < 2)
            continue;
        size_t& asked = item.Deleted ? deleted : live;
        if (asked >= kFoldersAsked) continue;
        ++asked;
        folders.push_back({item.Name, item.FirstCluster, item.Deleted});
    }
    // Live folders first: a deleted one's cluster may hold another's now.
    std::stable_partition(folders.begin(), folders.end(),
                          [](const Folder& f) { return !f.deleted; });
    return folders;
}

// `anew`: the fields hold a value taken anew, which must show beyond doubt.
Look LookAt(Volume& v, const layout::FatBootSector& fields, bool anew) {
    Look look;
    const uint32_t bps = v.Bps();
    const int fs = v.FileSystem();
    const Places& p = look.at = PlacesOf(fields, v.Fat32(), bps);
    if (!p.valid) {
        look.hard = Evidence::TableStart;
        return look;
    }
    const uint8_t* first = v.Sector(p.table);
    if (first && !BeginsAsTable(first, bps, fs, fields.media, anew)) {
        look.tableDoubt = Evidence::TableStart;
        look.doubtSector = p.table;
    }
    std::vector<uint8_t> firstCopy;
    if (first && look.tableDoubt == Evidence::None) firstCopy.assign(first, first + bps);
    for (uint64_t k = 1; k < p.copies && !firstCopy.empty(); ++k) {
        const uint8_t* copy = v.Sector(p.table + k * p.perFat);
        if (!copy) continue;
        if (!BeginsAlike(firstCopy.data(), copy, bps, fs)) {
            look.tableDoubt = Evidence::TableCopy;
            look.doubtSector = p.table + k * p.perFat;
            look.doubtValue = k + 1;
            break;
        }
        ++look.copiesMatched;
    }
    const std::vector<uint8_t> root = ReadRoot(v, p);
    if (root.size() < bps) return look;
    look.rootRead = true;
    if (FatReadsAsTable(root.data(), bps, fs)) {
        look.hard = Evidence::RootInTable;
        return look;
    }
    // A fixed root lies after the tables, where a folder's own entries never
    // begin; a FAT32 root cluster that names a folder still lies in a data
    // area its folders may confirm.
    if (!v.Fat32() && layout::IsFatFolderStart(root.data())) {
        look.hard = Evidence::RootIsFolder;
        return look;
    }
    const bool blank = std::all_of(root.begin(), root.begin() + bps, [](uint8_t b) { return !b; });
    size_t damaged = 0;
    for (size_t at = 0; at + FAT_DIRENT_SIZE <= root.size(); at += FAT_DIRENT_SIZE) {
        if (root[at] == 0x00) continue;
        ++look.used;
        damaged += FatIsDamagedEntry(root.data() + at) ? 1 : 0;
    }
    look.firstUsed = root[0] != 0x00;
    look.blankWithEntries = blank && look.used > 0;
    // A root some of whose entries are damaged still holds the others; one
    // most of whose entries are is no root at all.
    look.mostDamaged = damaged >= 4 && 2 * damaged > look.used;
    look.folders = FoldersOf(root, v.Fat32());
    for (const Folder& f : look.folders) {
        if (!f.deleted) ++look.liveFolders;
        if (f.cluster > p.maxCluster) continue;
        const uint64_t sector = p.data + (uint64_t(f.cluster) - 2) * p.spc;
        if (sector >= p.total) continue;
        const uint8_t* s = v.Sector(sector);
        if (!s || !NamesItself(s, f.cluster, v.Fat32())) continue;
        if (look.confirmed++ == 0) {
            look.confirming = f;
            look.confirmingSector = sector;
        }
        if (f.cluster >= 3) ++look.confirmedPast2;
    }
    return look;
}

// Whether the table has room for every cluster the places give. A volume
// that claims more sectors than its source holds tells nothing so: its
// total is in doubt, and the listing says how far it reaches.
bool Room(Volume& v, Look& look) {
    if (!look.room) {
        const std::optional<layout::FatWidth> width = FatWidthOf(v.FileSystem());
        look.room = !width || v.Sector(look.at.total - 1) == nullptr ||
                    FatEntriesIn(*width, look.at.perFat * v.Bps()) >= look.at.maxCluster + 1;
    }
    return *look.room;
}

// Entries of the table that run past the last cluster the places give:
// links from inside to past it, and entries in use past it.
uint64_t Past(Volume& v, Look& look) {
    if (look.past) return *look.past;
    look.past = 0;
    const std::optional<layout::FatWidth> width = FatWidthOf(v.FileSystem());
    const Places& p = look.at;
    if (!width) return 0;
    const std::vector<uint8_t> table =
        v.Sectors(p.table, std::min(p.perFat, kTableReadBytes / v.Bps()));
    if (table.empty()) return 0;
    const uint64_t entries = FatEntriesIn(*width, table.size());
    uint64_t past = 0;
    for (uint64_t c = 2; c < entries && c <= UINT32_MAX; ++c) {
        const uint32_t value =
            layout::FatTableEntry(table.data(), table.size(), *width, static_cast<uint32_t>(c));
        if (c > p.maxCluster)
            past += value != 0 ? 1 : 0;
        else if (value >= 2 && value > p.maxCluster && !FatIsEndOfChain(v.FileSystem(), value) &&
                 !FatIsBadCluster(v.FileSystem(), value))
            ++past;
    }
    look.past = past;
    return past;
}

// A folder of the root begins where the places put its cluster, and the
// cluster numbers of the places are right: a folder past cluster 2 shows
// both, one in cluster 2 only the data area's start.
bool Strong(Volume& v, Look& look) {
    if (look.confirmedPast2 > 0) return true;
    return look.confirmed > 0 && Room(v, look) && Past(v, look) < kChainsPast;
}

// What makes places doubtful unless the folders confirm them.
Evidence Weak(Volume& v, Look& look) {
    if (look.tableDoubt != Evidence::None) return look.tableDoubt;
    if (look.mostDamaged) return Evidence::RootDamaged;
    if (look.blankWithEntries && look.at.copies == 1) return Evidence::RootBlank;
    if (!Room(v, look)) return Evidence::TableRoom;
    if (Past(v, look) >= kChainsPast) return Evidence::ChainsPast;
    return Evidence::None;
}

bool Contradicted(const Look& look) { return look.liveFolders > 0 && look.confirmed == 0; }

struct Candidate {
    layout::FatBootSector fields;
    Field field = Field::None;
};

void SetField(layout::FatBootSector& f, Field field, uint64_t value, bool fat32) {
    switch (field) {
        case Field::ReservedSectors:
            f.reservedSectors = static_cast<uint16_t>(value);
            break;
        case Field::NumberOfFats:
            f.numberOfFats = static_cast<uint8_t>(value);
            break;
        case Field::SectorsPerFat:
            if (fat32)
                f.sectorsPerFat32 = static_cast<uint32_t>(value);
            else
                f.sectorsPerFat16 = static_cast<uint16_t>(value);
            break;
        case Field::RootEntries:
            f.rootEntries = static_cast<uint16_t>(value);
            break;
        case Field::SectorsPerCluster:
            f.sectorsPerCluster = static_cast<uint8_t>(value);
            break;
        case Field::None:
            break;
    }
}

uint64_t FieldValue(const layout::FatBootSector& f, Field field, bool fat32) {
    switch (field) {
        case Field::ReservedSectors:
            return f.reservedSectors;
        case Field::NumberOfFats:
            return f.numberOfFats;
        case Field::SectorsPerFat:
            return f.SectorsPerFat(fat32);
        case Field::RootEntries:
            return f.rootEntries;
        case Field::SectorsPerCluster:
            return f.sectorsPerCluster;
        case Field::None:
            break;
    }
    return 0;
}

uint64_t FieldLimit(Field field, bool fat32) {
    switch (field) {
        case Field::ReservedSectors:
        case Field::RootEntries:
            return UINT16_MAX;
        case Field::NumberOfFats:
        case Field::SectorsPerCluster:
            return UINT8_MAX;
        case Field::SectorsPerFat:
            return fat32 ? UINT32_MAX : UINT16_MAX;
        case Field::None:
            break;
    }
    return 0;
}

class Search {
public:
    Search(Volume& v, const layout::FatBootSector& fields) : v_(v), fields_(fields) {}

    void Add(Field field, int64_t value) {
        const bool fat32 = v_.Fat32();
        if (value < 1 || uint64_t(value) > FieldLimit(field, fat32) ||
            uint64_t(value) == FieldValue(fields_, field, fat32))
            return;
        Candidate c{fields_, field};
        SetField(c.fields, field, uint64_t(value), fat32);
        for (const Candidate& known : candidates_)
            if (known.field == field && FieldValue(known.fields, field, fat32) == uint64_t(value))
                return;
        candidates_.push_back(c);
    }
    const std::vector<Candidate>& Candidates() const { return candidates_; }

private:
    Volume& v_;
    layout::FatBootSector fields_;
    std::vector<Candidate> candidates_;
};

// Sectors from `from` up to `to` (not included) that `match` takes, nearest
// to `near` first, at most kCandidates of them.
template <class Match>
std::vector<uint64_t> SectorsWhere(Volume& v, uint64_t from, uint64_t to, uint64_t near,
                                   Match match) {
    std::vector<uint64_t> found;
    for (uint64_t at = from; at < to; at += kSearchPiece) {
        const uint64_t count = std::min(kSearchPiece, to - at);
        std::vector<uint8_t> piece = v.Sectors(at, count);
        if (piece.empty()) {
            // A piece that cannot be read whole is read a sector at a time.
            for (uint64_t s = at; s < at + count; ++s)
                if (const uint8_t* sector = v.Sector(s); sector && match(sector))
                    found.push_back(s);
            continue;
        }
        for (uint64_t i = 0; i < count; ++i)
            if (match(piece.data() + i * v.Bps())) found.push_back(at + i);
    }
    std::stable_sort(found.begin(), found.end(), [near](uint64_t a, uint64_t b) {
        return (a > near ? a - near : near - a) < (b > near ? b - near : near - b);
    });
    if (found.size() > kCandidates) found.resize(kCandidates);
    return found;
}

uint64_t Below(uint64_t value, uint64_t by) { return value > by ? value - by : 0; }

// Where the data area would begin for each place a folder of the root is
// found at, its "." entry naming its own cluster.
std::vector<uint64_t> DataStartsOfFolders(Volume& v, const Look& look) {
    const Places& p = look.at;
    std::vector<uint64_t> starts;
    std::set<uint32_t> sought;
    for (const Folder& f : look.folders) {
        if (sought.size() >= kFoldersSought || starts.size() >= kCandidates) break;
        if (!sought.insert(f.cluster).second) continue;
        // The data area after the tables, within a root's longest reach.
        const uint64_t low =
            std::max<uint64_t>(p.table + 1, Below(std::min(p.data, p.rootStart + 1), 2 * kNear));
        const uint64_t high =
            std::max(p.data, p.rootStart + (v.Fat32() ? 0 : kMaxRootSectors)) + 2 * kNear;
        const uint64_t offset = (uint64_t(f.cluster) - 2) * p.spc;
        if (offset > p.total || low + offset >= p.total) continue;
        const uint64_t to = std::min(high + offset, p.total);
        for (uint64_t at :
             SectorsWhere(v, low + offset, to, p.data + offset,
                          [&](const uint8_t* s) { return NamesItself(s, f.cluster, v.Fat32()); }))
            if (at - offset != p.data) starts.push_back(at - offset);
    }
    return starts;
}

// The candidates: each field taken from where the volume shows things.
std::vector<Candidate> CandidatesOf(Volume& v, const layout::FatBootSector& fields,
                                    const Look& look) {
    const Places& p = look.at;
    const bool fat32 = v.Fat32();
    const int fs = v.FileSystem();
    const uint32_t bps = v.Bps();
    Search search(v, fields);
    for (int64_t n = 1; n <= 8; ++n) search.Add(Field::NumberOfFats, n);
    for (uint64_t spc = 1; spc <= kMaxSectorsPerCluster; spc *= 2)
        if (uint64_t(bps) * spc <= (1u << 26)) search.Add(Field::SectorsPerCluster, int64_t(spc));
    if (p.total > 1) {
        auto tableStarts = [&](const uint8_t* s) {
            return BeginsAsTable(s, bps, fs, fields.media, true);
        };
        std::vector<uint64_t> starts =
            SectorsWhere(v, 1, std::min(kTableSearch, p.total), p.table, tableStarts);
        if (p.table > kTableSearch) {
            const std::vector<uint64_t> near =
                SectorsWhere(v, std::max(kTableSearch, Below(p.table, kNear)),
                             std::min(p.table + kNear, p.total), p.table, tableStarts);
            starts.insert(starts.begin(), near.begin(), near.end());
        }
        for (uint64_t at : starts) search.Add(Field::ReservedSectors, int64_t(at));
    }
    if (const uint8_t* first = v.Sector(p.table); first && p.perFat >= 1) {
        // The second copy, wherever it begins: a sector the same as the first's.
        const std::vector<uint8_t> copy(first, first + bps);
        const uint64_t to =
            std::min({p.table + 2 * p.perFat + kNear, p.table + kTableSearch, p.total});
        for (uint64_t at : SectorsWhere(
                 v, p.table + 1, to, p.table + p.perFat,
                 [&](const uint8_t* s) { return std::equal(copy.begin(), copy.end(), s); }))
            search.Add(Field::SectorsPerFat, int64_t(at - p.table));
    }
    for (uint64_t data : DataStartsOfFolders(v, look)) {
        const int64_t delta = int64_t(data) - int64_t(p.data);
        search.Add(Field::ReservedSectors, int64_t(p.table) + delta);
        if (delta % int64_t(p.copies) == 0)
            search.Add(Field::SectorsPerFat, int64_t(p.perFat) + delta / int64_t(p.copies));
        if (!fat32 && data > p.rootStart && data - p.rootStart <= kMaxRootSectors) {
            const uint64_t sectors = data - p.rootStart;
            const uint64_t entries =
                std::min<uint64_t>(UINT16_MAX, sectors * bps / FAT_DIRENT_SIZE);
            if ((entries * FAT_DIRENT_SIZE + bps - 1) / bps == sectors)
                search.Add(Field::RootEntries, int64_t(entries));
        }
    }
    // One copy of the table tells nothing of where it ends, and a root placed
    // past its first sector may show no folder to seek: the sectors per table
    // are tried near the value given.
    if (p.copies == 1)
        for (uint64_t d = 1; d <= kNear; ++d) {
            search.Add(Field::SectorsPerFat, int64_t(p.perFat + d));
            search.Add(Field::SectorsPerFat, int64_t(p.perFat) - int64_t(d));
        }
    return search.Candidates();
}

// The places a look stands for, to tell candidates that agree apart from
// those that do not.
auto KeyOf(const Places& p) {
    return std::make_tuple(p.table, p.perFat, p.copies, p.rootStart, p.rootSectors, p.data, p.spc);
}

struct Accepted {
    Candidate candidate;
    Look look;
    bool doubted = false;  // the candidate's own places leave a doubt its folders settled
};

FatPlacement Disagreement(const layout::FatBootSector& fields, int fileSystem, Evidence evidence,
                          uint64_t sector, uint64_t value, uint64_t count) {
    FatPlacement placement;
    placement.kind = FatPlacement::Kind::Unknown;
    placement.fileSystem = fileSystem;
    placement.fields = fields;
    placement.evidence = evidence;
    placement.sector = sector;
    placement.value = value;
    placement.count = count;
    return placement;
}

FatPlacement Correction(const layout::FatBootSector& fields, const Accepted& a, int fileSystem) {
    const bool fat32 = fileSystem == FS_FAT32;
    FatPlacement corrected;
    corrected.kind = FatPlacement::Kind::Corrected;
    corrected.fileSystem = fileSystem;
    corrected.fields = a.candidate.fields;
    corrected.field = a.candidate.field;
    corrected.given = FieldValue(fields, a.candidate.field, fat32);
    corrected.taken = FieldValue(a.candidate.fields, a.candidate.field, fat32);
    const Places& p = a.look.at;
    const bool byCopies =
        (a.candidate.field == Field::NumberOfFats || a.candidate.field == Field::SectorsPerFat) &&
        a.look.copiesMatched > 0;
    if (a.candidate.field == Field::ReservedSectors && a.look.tableDoubt == Evidence::None) {
        corrected.evidence = Evidence::TableAt;
        corrected.sector = p.table;
    } else if (byCopies || a.look.confirmed == 0) {
        corrected.evidence = Evidence::CopyAt;
        corrected.sector = p.table + (p.copies - 1) * p.perFat;
        corrected.value = p.copies;
    } else {
        corrected.evidence = Evidence::FolderAt;
        corrected.folder = a.look.confirming.name;
        corrected.sector = a.look.confirmingSector;
        corrected.value = a.look.confirming.cluster;
    }
    return corrected;
}

// What the fields' own places show, in the words of an unknown placement.
FatPlacement UnknownOf(Volume& v, const layout::FatBootSector& fields, Look& given, Evidence why) {
    const Places& p = given.at;
    switch (why) {
        case Evidence::TableStart:
        case Evidence::TableCopy:
            return Disagreement(fields, v.FileSystem(), why, given.doubtSector, given.doubtValue,
                                0);
        case Evidence::RootInTable:
        case Evidence::RootIsFolder:
        case Evidence::RootDamaged:
        case Evidence::RootBlank:
            return Disagreement(fields, v.FileSystem(), why, p.rootStart, 0, 0);
        case Evidence::TableRoom: {
            const std::optional<layout::FatWidth> width = FatWidthOf(v.FileSystem());
            const uint64_t room = width ? FatEntriesIn(*width, p.perFat * v.Bps()) : 0;
            return Disagreement(fields, v.FileSystem(), why, 0, room > 2 ? room - 2 : 0,
                                p.maxCluster - 1);
        }
        case Evidence::ChainsPast:
            return Disagreement(fields, v.FileSystem(), why, 0, p.maxCluster, Past(v, given));
        default:
            return Disagreement(fields, v.FileSystem(), Evidence::Ambiguous, 0, 0, 0);
    }
}

}  // namespace

FatPlacement FatPlacementOf(const layout::FatBootSector& fields, int fileSystem,
                            uint32_t bytesPerSector, const FatSectorReader& read) {
    FatPlacement sound;
    sound.fields = fields;
    sound.fileSystem = fileSystem;
    if (!layout::IsFatCode(fileSystem) || bytesPerSector < 512 || !read) return sound;
    Volume v(fileSystem, bytesPerSector, read);
    Look given = LookAt(v, fields, false);
    if (!given.at.valid) return sound;
    // A root that cannot be read tells nothing; the listing says what it meets.
    if (given.hard == Evidence::None && (!given.rootRead || Strong(v, given))) return sound;
    const Evidence why = given.hard != Evidence::None ? given.hard : Weak(v, given);
    if (why == Evidence::None && !Contradicted(given)) return sound;

    std::vector<Accepted> accepted;
    for (const Candidate& c : CandidatesOf(v, fields, given)) {
        Look look = LookAt(v, c.fields, true);
        // A change is taken only where the table begins as it says: the
        // table is read from there.
        if (look.hard != Evidence::None || look.tableDoubt != Evidence::None || !look.rootRead ||
            look.used == 0)
            continue;
        const bool byCopies = (c.field == Field::ReservedSectors ||
                               c.field == Field::NumberOfFats || c.field == Field::SectorsPerFat) &&
                              look.copiesMatched > 0;
        const bool doubted = Weak(v, look) != Evidence::None;
        if (Strong(v, look) || (byCopies && !doubted && !Contradicted(look)))
            accepted.push_back({c, std::move(look), doubted});
    }
    // Where several changes fit, those that leave no doubt of their own win,
    // then those that place the most folders where they lie, the most copies
    // of the table, then those whose root begins with an entry: the sector
    // before a root is a table's, often blank, and a root's first seldom is.
    const auto keepOnly = [&accepted](auto&& keep) {
        if (std::any_of(accepted.begin(), accepted.end(), keep))
            std::erase_if(accepted, [&keep](const Accepted& a) { return !keep(a); });
    };
    keepOnly([](const Accepted& a) { return !a.doubted; });
    // A change under which a folder lies elsewhere fits only by chance.
    size_t most = 0;
    for (const Accepted& a : accepted) most = std::max(most, a.look.confirmed);
    keepOnly([most](const Accepted& a) { return a.look.confirmed == most; });
    size_t copies = 0;
    for (const Accepted& a : accepted) copies = std::max(copies, a.look.copiesMatched);
    keepOnly([copies](const Accepted& a) { return a.look.copiesMatched == copies; });
    keepOnly([](const Accepted& a) { return a.look.firstUsed; });
    std::set<decltype(KeyOf(Places{}))> keys;
    for (const Accepted& a : accepted) keys.insert(KeyOf(a.look.at));
    if (keys.size() == 1) return Correction(fields, accepted.front(), fileSystem);
    if (keys.size() > 1) return Disagreement(fields, v.FileSystem(), Evidence::Ambiguous, 0, 0, 0);
    // No change fits: a root whose folders alone disagree keeps its fields,
    // as where a folder's own cluster was damaged.
    if (why == Evidence::None) return sound;
    return UnknownOf(v, fields, given, why);
}

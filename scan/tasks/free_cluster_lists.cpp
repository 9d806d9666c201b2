// The lists of free clusters: from the first FAT copy of a FAT volume and
// from the $Bitmap of an NTFS volume. Which clusters are free is decoded by
// each file system's own code, as for the single-threaded scan.
#include <algorithm>
#include <optional>

#include "core/tavro/memory/valloc.h"
#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_free_space.h"
#include "disk/ntfs/nt_free_space.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "disk/source/source_end.h"
#include "layout/mft_record.h"
#include "scan/tasks/free_clusters_reader.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;
using TAVRO::System::Memory::vsize;

namespace {

// No FAT copy of a volume the engine can read is larger: 2^28 clusters of
// four bytes.
constexpr uint64_t kFatCopyLimit = 1ull << 30;
// The FAT copy is read in pieces of this size: whole sectors of every sector
// size, and a multiple of 3 bytes, so no FAT12 entry is split between two.
constexpr uint32_t kFatPieceBytes = 3u << 18;
// MFT record 6 is the volume's $Bitmap.
constexpr uint64_t kBitmapRecord = 6;
// No NTFS volume has larger file records.
constexpr uint32_t kMaxRecordSize = 65536;

// Clusters that the source holds: the data area holds (total sectors - its
// first sector) / sectors per cluster clusters from number 2 on. Clusters
// past it would be read from beyond the source's end.
uint64_t FatClusterEnd(const ClusterGeometry& g) {
    return HeldClusterEnd(g.Drive, g.FatDataStart(), g.FirstCluster());
}

// The record, fixed up, in a block of its own (valloc); null when it cannot
// be read or used.
uint8_t* ReadBitmapRecord(X_Drive& drive, const ClusterGeometry& g, uint8_t*& block) {
    block = nullptr;
    const uint32_t size = g.MftRecordSize();
    const uint32_t bps = g.BytesPerSector();
    if (size == 0 || size > kMaxRecordSize || bps == 0 || g.BytesPerCluster() == 0) return nullptr;
    if (g.MftCluster() > UINT64_MAX / 2 / g.BytesPerCluster()) return nullptr;
    const uint64_t byte = g.MftCluster() * g.BytesPerCluster() + kBitmapRecord * size;
    const uint64_t sector = byte / bps;
    const uint32_t skip = static_cast<uint32_t>(byte - sector * bps);
    // Records smaller than a sector need not start a sector: read the
    // covering sectors.
    const uint32_t sectors = (skip + size + bps - 1) / bps;
    block = static_cast<uint8_t*>(valloc(sectors * bps));
    if (!block) return nullptr;
    if (!drive.Seek(g.SectorPosition(sector))) {
        drive.ReportError("X_Drive::Seek", UnicodeString(), false);
        return nullptr;
    }
    if (!drive.Read(block, static_cast<int32_t>(sectors))) return nullptr;
    uint8_t* record = block + skip;
    if (!layout::MftApplyFixupsInUse(record, size) || !layout::MftRecordIsValid(record, size))
        return nullptr;
    return record;
}

// A block of the page allocator, freed when it goes.
struct PageBlock {
    explicit PageBlock(uint32_t size)
        : Data(size ? static_cast<uint8_t*>(valloc(size)) : nullptr) {}
    ~PageBlock() { vfree(Data); }
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    uint8_t* Data;
};

}  // namespace

void CLUSTER_LIST::clear() {
    runs_.clear();
    total_ = 0;
}

void CLUSTER_LIST::Append(uint64_t cluster) { AppendRun(cluster, 1); }

void CLUSTER_LIST::AppendRun(uint64_t first, uint64_t count) {
    if (count == 0) return;
    if (!runs_.empty() && runs_.back().First + runs_.back().Count == first)
        runs_.back().Count += count;
    else
        runs_.push_back({first, count});
    total_ += count;
}

bool CLUSTER_LIST::Locate(uint64_t index, size_t& run, uint64_t& offset) const {
    for (run = 0; run < runs_.size(); ++run) {
        if (index < runs_[run].Count) {
            offset = index;
            return true;
        }
        index -= runs_[run].Count;
    }
    return false;
}

bool X_Drive_FreeClustersEnumerator::BuildFatFreeList(X_Drive& drive, CLUSTER_LIST& list,
                                                      const std::atomic<uint8_t>* stop) {
    list.clear();
    if (!drive.Handle.load()) return false;
    const ClusterGeometry g = ClusterGeometry::Of(drive);
    const uint32_t bps = g.BytesPerSector();
    const uint64_t fatBytes = static_cast<uint64_t>(g.SectorsPerFat()) * bps;
    const std::optional<layout::FatWidth> width = FatWidthOf(g.FileSystem);
    if (!width || fatBytes == 0 || fatBytes > kFatCopyLimit) return false;
    const uint64_t entries = FatEntriesIn(*width, fatBytes);
    const uint64_t end = std::min<uint64_t>(FatClusterEnd(g), UINT32_MAX);
    // Only the part of the copy that holds entries of clusters on the volume.
    const uint64_t used = std::min(end, entries);
    const uint64_t usedBytes = used ? FatEntryEnd(*width, used - 1) : 0;
    const FreeRunSink append = [&list](uint64_t first, uint64_t count) {
        list.AppendRun(first, count);
        return true;
    };
    const uint64_t needed = std::min(fatBytes, (usedBytes + bps - 1) / bps * bps);
    PageBlock piece(static_cast<uint32_t>(std::min<uint64_t>(kFatPieceBytes, needed)));
    if (needed && !piece.Data) return false;
    for (uint64_t at = 0; at < needed; at += kFatPieceBytes) {
        if (stop && stop->load()) break;
        const auto length = static_cast<uint32_t>(std::min<uint64_t>(kFatPieceBytes, needed - at));
        if (!drive.ReadAt(g.SectorPosition(g.ReservedSectors()) + at, piece.Data,
                          static_cast<int32_t>(length / bps))) {
            list.clear();
            return false;
        }
        FatFreeRunsIn(*width, FatFreeRule::WholeWord, piece.Data, length, at, end, append);
    }
    if (stop && stop->load()) {
        list.clear();
        return false;
    }
    // Clusters of the volume past the last entry of the copy have no entry
    // that marks them used.
    const uint64_t beyond = std::max<uint64_t>(entries, 2);
    if (end > beyond) list.AppendRun(beyond, end - beyond);
    return true;
}

bool X_Drive_FreeClustersEnumerator::BuildNtfsFreeList(X_Drive& drive, CLUSTER_LIST& list,
                                                       const std::atomic<uint8_t>* stop) {
    list.clear();
    if (!drive.Handle.load() || drive.FileSystem.load() != FS_NTFS) return false;
    const ClusterGeometry g = ClusterGeometry::Of(drive);
    uint8_t* block = nullptr;
    uint8_t* record = ReadBitmapRecord(drive, g, block);
    int64_t size = -1;
    uint8_t* data = nullptr;
    if (record) {
        NtAttrSearch search;
        NtFindAttributesIn(record, g.MftRecordSize(), layout::kAttrData, &search, nullptr);
        uint8_t* chosen = NtSelectAttributeIn(&search, layout::kAttrData);
        if (chosen && chosen != kNtChosenInList) {
            size = drive.NtAllocAndExtractAttribute(record, layout::kAttrData, &search,
                                                    OA_GET_DATA_SIZE, nullptr);
            if (size > 0) {
                int64_t got = drive.NtAllocAndExtractAttribute(record, layout::kAttrData, &search,
                                                               0, nullptr);
                if (got != -1) data = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(got));
            }
        }
    }
    vfree(block);
    if (!data) return false;
    // The bitmap's padding bits past the last cluster stand for no cluster,
    // nor do its bits of clusters past the source's end.
    const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(size), vsize(data));
    const bool stopped = !NtFreeRunsIn(data, bytes, HeldClusterEnd(g.Drive, 0, 0), stop,
                                       [&list](uint64_t first, uint64_t count) {
                                           list.AppendRun(first, count);
                                           return true;
                                       });
    vfree(data);
    if (stopped) list.clear();
    return !stopped;
}

}  // namespace ZEMTA

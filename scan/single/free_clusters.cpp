// The free-space readers: the free clusters of a FAT volume by its loaded
// FAT, and of an NTFS volume by its volume bitmap, one cluster per call.
// Which clusters are free is decoded by each file system's own code, as for
// the multithreaded scan; runs of adjacent free clusters are read as one, in
// large pieces.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/fat/fat_entry.h"
#include "disk/fat/fat_free_space.h"
#include "disk/ntfs/nt_free_space.h"
#include "disk/ntfs/nt_volume_bitmap.h"
#include "disk/source/source_end.h"
#include "scan/single/run_reader.h"
#include "scan/single/scan_readers.h"

namespace {

void Publish(ThreadStatus* status, VZ_Drive* source, TScanner* scanner, uint64_t total) {
    source->Cancel.Clear();
    scanner->ProgressTotal = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    scanner->ProgressPosition = 0;
    PublishProgress(status, &source->Cancel, &scanner->ProgressTotal, &scanner->ProgressPosition);
}

// The clusters of a volume gathered into runs of adjacent free ones, each
// read whole and handed on cluster by cluster. Clusters that end before the
// scanner's first sector are passed over, counted as done; the one that
// holds it is handed on from that sector.
class FreeRuns {
public:
    FreeRuns(VZ_Drive* d, TScanner* scanner, ThreadStatus* status, TScanBufferCallback callback,
             void* context, uint64_t firstSector, uint64_t firstCluster, bool skip)
        : d_(d),
          scanner_(scanner),
          callback_(callback),
          context_(context),
          firstSector_(firstSector),
          firstCluster_(firstCluster),
          spc_(static_cast<uint64_t>(d->SectorsPerCluster)),
          bps_(static_cast<uint64_t>(d->BytesPerSector)),
          from_(FirstClusterFrom(scanner->FirstSector)),
          startByte_((d->StartSector + scanner->FirstSector) * bps_),
          reader_(d, scanner, status, spc_ * bps_, skip) {}

    bool Ready() const { return reader_.Ready(); }
    // Adds a run of free clusters; false once the reading has ended early.
    bool Add(uint64_t first, uint64_t count) {
        if (first < from_) {
            const uint64_t before = std::min(count, from_ - first);
            done_ += static_cast<uint32_t>(before);
            scanner_->ProgressPosition = done_;
            first += before;
            count -= before;
            if (count == 0) return true;
        }
        if (length_ != 0 && first == start_ + length_) {
            length_ += count;
            return true;
        }
        if (!Flush()) return false;
        start_ = first;
        length_ = count;
        return true;
    }
    // Reads the run gathered so far; false once the reading has ended early.
    bool Flush() {
        if (length_ == 0) return true;
        const uint64_t sector = firstSector_ + (start_ - firstCluster_) * spc_;
        const uint64_t bytes = length_ * spc_ * bps_;
        length_ = 0;
        return reader_.Read((d_->StartSector + sector) * bps_, bytes,
                            [this](uint8_t* buffer, uint64_t, uint64_t position) {
                                // Only the first cluster handed on may begin before the start.
                                const uint64_t before =
                                    position < startByte_ ? (startByte_ - position) / bps_ : 0;
                                if (!callback_(context_, scanner_, buffer + before * bps_,
                                               d_->SectorsPerCluster - static_cast<int32_t>(before),
                                               position + before * bps_))
                                    return false;
                                scanner_->ProgressPosition = ++done_;
                                return true;
                            });
    }

private:
    // The cluster that holds `sector` of the volume, or the first after it.
    uint64_t FirstClusterFrom(uint64_t sector) const {
        if (sector <= firstSector_ || spc_ == 0) return firstCluster_;
        const uint64_t clusters = (sector - firstSector_) / spc_;
        return clusters > UINT64_MAX - firstCluster_ ? UINT64_MAX : firstCluster_ + clusters;
    }

    VZ_Drive* d_;
    TScanner* scanner_;
    TScanBufferCallback callback_;
    void* context_;
    uint64_t firstSector_;   // the volume's sector of its first cluster
    uint64_t firstCluster_;  // that cluster's number (FAT counts from 2)
    uint64_t spc_, bps_;
    uint64_t from_;       // the first cluster handed on
    uint64_t startByte_;  // device byte of the scanner's first sector
    TRunReader reader_;
    uint64_t start_ = 0, length_ = 0;
    uint32_t done_ = 0;
};

// The first sector of the index-th of the free clusters `eachFree` gives,
// clusters being placed from `firstSector` for cluster `firstCluster`.
template <class EachFree>
uint64_t SectorOfFree(const EachFree& eachFree, uint64_t index, uint64_t firstSector,
                      uint64_t firstCluster, uint64_t spc) {
    uint64_t cluster = firstCluster;
    eachFree([&](uint64_t first, uint64_t n) {
        if (index >= n) {
            index -= n;
            return true;
        }
        cluster = first + index;
        return false;
    });
    return firstSector + (cluster - firstCluster) * spc;
}

// Entries the loaded FAT holds, by the boot sector's FAT size.
uint64_t FatCapacity(const VZ_Drive& d, layout::FatWidth width) {
    const uint64_t bytes =
        static_cast<uint64_t>(d.FatSectorsPerFat()) * static_cast<uint64_t>(d.BytesPerSector);
    return FatEntriesIn(width, bytes);
}

}  // namespace

bool FatEnumFreeClusters(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                         TScanBufferCallback callback, void* context, const uint8_t* fat,
                         bool skipBadSectors) {
    if (source == nullptr || scanner == nullptr || callback == nullptr) return false;
    scanner->End = {TScanner::ReadEnd::NotRead, 0, 0};
    const std::optional<layout::FatWidth> width = FatWidthOf(source->FileSystem);
    if (!width || source->BytesPerSector <= 0 || source->SectorsPerCluster <= 0) {
        ReportError(source,
                    g(31, "VZ_Drive::FatEnumFreeClusters => File system is not FAT !").c_str());
        return false;
    }
    if (fat == nullptr) {
        ReportError(
            source,
            g(32,
              "VZ_Drive::FatEnumFreeClusters => FAT is not loaded. File System is damaged? Please "
              "use RawScan mode.")
                .c_str());
        return false;
    }
    const uint64_t capacity = FatCapacity(*source, *width);
    const uint64_t count = source->TotalClusters;
    uint64_t limit = capacity;
    if (count < capacity) {
        limit = count;
        StatusLogInfo(status,
                      g(33,
                        "VZ_Drive::FatEnumFreeClusters => The file allocation table has room for "
                        "more clusters than the volume holds; only the volume's clusters are "
                        "scanned")
                          .c_str());
    }
    // Cluster numbers past the data area name no cluster of this volume: on a
    // disk they would be sectors of the next partition. Nor are clusters
    // past the source's end read, whatever the boot sector claims: they hold
    // nothing (the multithreaded scan lists no more).
    const uint64_t dataEnd = std::min<uint64_t>(
        source->FatMaxCluster() + 1, HeldClusterEnd(*source, source->FatFirstDataSector(), 2));
    limit = std::min(limit, dataEnd);
    const uint64_t extraEnd = std::max(limit, std::min(count, dataEnd));
    // Clusters from `limit` on, and those whose entry the loaded table does
    // not hold, have no entry that marks them used.
    const uint64_t tableBytes = source->FatTableBytes();
    const auto eachFree = [&](const FreeRunSink& sink) {
        bool going = true;
        const FreeRunSink watched = [&](uint64_t first, uint64_t n) {
            return going = sink(first, n);
        };
        const uint64_t held = std::max<uint64_t>(
            FatFreeRunsIn(*width, FatFreeRule::ClusterBits, fat, tableBytes, 0, limit, watched), 2);
        if (going && held < extraEnd) going = sink(held, extraEnd - held);
        return going;
    };

    uint64_t free = 0;
    eachFree([&](uint64_t, uint64_t n) {
        free += n;
        return true;
    });
    const uint64_t dataStart = source->FatFirstDataSector();
    const auto spc = static_cast<uint64_t>(source->SectorsPerCluster);
    if (!scanner->BeginAt(source->TotalSectors, free, [&](uint64_t index) {
            return SectorOfFree(eachFree, index, dataStart, 2, spc);
        }))
        return false;
    Publish(status, source, scanner, free);

    FreeRuns runs(source, scanner, status, callback, context, dataStart, 2, skipBadSectors);
    if (!runs.Ready()) return false;
    scanner->End = {};
    bool going = eachFree([&](uint64_t first, uint64_t n) { return runs.Add(first, n); });
    if (going) going = runs.Flush();
    if (status) status->StopRequested = 1;
    return going || scanner->End.Why != TScanner::ReadEnd::Unreadable;
}

bool NtEnumFreeClusters(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                        TScanBufferCallback callback, void* context, bool skipBadSectors) {
    if (source == nullptr || scanner == nullptr || callback == nullptr) return false;
    scanner->End = {TScanner::ReadEnd::NotRead, 0, 0};
    if (source->FileSystem != FS_NTFS || source->BytesPerSector <= 0 ||
        source->SectorsPerCluster <= 0) {
        ReportError(source,
                    g(29, "VZ_Drive::NtEnumFreeClusters => File system is not NTFS !").c_str());
        return false;
    }
    // Without its bitmap the free clusters cannot be told: the caller reads
    // the whole volume instead, and says why.
    const std::vector<uint8_t> bitmap = NtReadVolumeBitmap(*source);
    if (bitmap.empty()) {
        scanner->End = {TScanner::ReadEnd::Unlisted, 0, 0};
        return false;
    }
    // Bits past the volume's last cluster name no cluster, and those past the
    // source's end none that holds anything: they are neither counted nor read.
    const uint64_t end = HeldClusterEnd(*source, 0, 0);
    const auto eachFree = [&](const FreeRunSink& sink) {
        return NtFreeRunsIn(bitmap.data(), bitmap.size(), end, nullptr, sink);
    };
    uint64_t free = 0;
    eachFree([&](uint64_t, uint64_t n) {
        free += n;
        return true;
    });
    const auto spc = static_cast<uint64_t>(source->SectorsPerCluster);
    if (!scanner->BeginAt(source->TotalSectors, free,
                          [&](uint64_t index) { return SectorOfFree(eachFree, index, 0, 0, spc); }))
        return false;
    Publish(status, source, scanner, free);

    FreeRuns runs(source, scanner, status, callback, context, 0, 0, skipBadSectors);
    if (!runs.Ready()) return false;
    scanner->End = {};
    bool going = eachFree([&](uint64_t first, uint64_t n) { return runs.Add(first, n); });
    if (going) going = runs.Flush();
    return going || scanner->End.Why != TScanner::ReadEnd::Unreadable;
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/files/tfile.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/source/progress.h"
#include "disk/source/target_name.h"
#include "disk/source/vz_drive.h"
#include "platform/win32/win32.h"

namespace {

// Clusters read and written in one go when they follow one another on disk;
// a piece that stays in the processor cache between the read and the write
// copies faster than a larger one.
constexpr uint64_t kMaxRunBytes = 128u << 10;
// Clusters that follow one another go to a target file in one kernel copy of
// up to this much: large enough to run at the disk's speed, small enough that
// Cancel and the progress bar answer between pieces.
constexpr uint64_t kCopyPieceBytes = 8u << 20;

// Detaches the progress display at the end of a copy, whatever the outcome.
struct ProgressDetach {
    VZ_Drive* drive;
    ~ProgressDetach() {
        if (drive->Progress) {
            HideProgressIndicator(drive->Progress);
            drive->Progress = nullptr;
        }
    }
};

// One line for a file written with zeros where it could not be read.
void ReportFatLoss(VZ_Drive* drive, uint64_t lost, uint64_t size, bool shortChain) {
    std::string text = "VZ_Drive::FatRecoverFile=> " + std::to_string(lost) + " of " +
                       std::to_string(size) + " bytes could not be read and were written as zeros";
    if (shortChain) text += " (the cluster chain ends before the file does)";
    text += ".";
    ReportError(drive, text.c_str());
}

}  // namespace

// Clusters from index `first` on that follow one another on disk, up to `limit` of them.
static uint32_t ContiguousRun(const X_Array<uint32_t>* list, uint32_t first, uint32_t limit) {
    uint32_t n = 1;
    while (n < limit && list->Items[first + n] == list->Items[first + n - 1] + 1) ++n;
    return n;
}

// Copies clusters [i, i + n) into dst; the last cluster of the file only up to its used bytes.
bool VZ_Drive::FatReadClusters(const X_Array<uint32_t>* list, uint32_t i, uint32_t n,
                               const FatChainSizes* sizes, uint8_t* dst, uint8_t* lastCluster) {
    if (!GotoCluster(list->Items[i])) return false;
    bool includesLast = i + n == sizes->ClusterCount;
    uint32_t whole = includesLast ? n - 1 : n;
    if (whole &&
        !ReadSectors(dst, static_cast<int>(whole * static_cast<uint32_t>(SectorsPerCluster)), 0,
                     false))
        return false;
    if (includesLast) {
        if (!ReadSectors(lastCluster, SectorsPerCluster, 0, false)) return false;
        std::memcpy(dst + static_cast<uint64_t>(whole) * BytesPerCluster, lastCluster,
                    sizes->LastClusterBytes);
    }
    return true;
}

// The bytes of the file that clusters [i, i + n) hold: the last cluster of
// the file only as far as the file uses it.
static uint64_t FileBytesOf(uint32_t i, uint32_t n, const FatChainSizes* sizes, uint64_t bpc) {
    return (i + n == sizes->ClusterCount) ? (n - 1) * bpc + sizes->LastClusterBytes : n * bpc;
}

// Reads clusters [i, i + n), which follow one another on disk, and writes them
// to the target, `runClusters` at a time. Sectors that cannot be read (or lie
// past the source's end) are written as zeros and counted in `lost`.
static bool FatWriteClusters(VZ_Drive& drive, const X_Array<uint32_t>* list, uint32_t i, uint32_t n,
                             const FatChainSizes* sizes, uint32_t runClusters, uint8_t* buffer,
                             TAVRO::System::Files::TFile& file, uint64_t& lost) {
    const uint64_t bpc = static_cast<uint64_t>(drive.BytesPerCluster);
    const uint64_t bps = static_cast<uint64_t>(drive.BytesPerSector);
    for (uint32_t end = i + n; i < end;) {
        uint32_t m = std::min(runClusters, end - i);
        uint64_t bytes = FileBytesOf(i, m, sizes, bpc);
        uint64_t sector =
            drive.FatFirstDataSector() + (static_cast<uint64_t>(list->Items[i]) - 2) *
                                             static_cast<uint64_t>(drive.SectorsPerCluster);
        lost += drive.ReadKeeping(sector * bps, buffer, (bytes + bps - 1) / bps * bps);
        if (!file.Write(buffer, static_cast<uint32_t>(bytes))) return false;
        i += m;
    }
    return true;
}

// Copies clusters [i, i + n), which follow one another on disk, to the target
// without passing them through this process. Whatever the kernel copy cannot
// finish (an unreadable sector, the end of the source) is copied again from
// the piece's start through the buffer, which keeps what can be read.
static bool FatCopyClusters(VZ_Drive& drive, const X_Array<uint32_t>* list, uint32_t i, uint32_t n,
                            const FatChainSizes* sizes, uint32_t runClusters, uint8_t* buffer,
                            TAVRO::System::Files::TFile& file, uint64_t& lost) {
    if (!drive.GotoCluster(list->Items[i])) return false;
    uint64_t bytes = FileBytesOf(i, n, sizes, static_cast<uint64_t>(drive.BytesPerCluster));
    LARGE_INTEGER zero{}, from{}, start{};
    if (SetFilePointerEx(drive.Handle, zero, &from, FILE_CURRENT) &&
        SetFilePointerEx(file.hFile, zero, &start, FILE_CURRENT)) {
        uint64_t copied = 0;
        if (win32::CopyFileRange(drive.Handle, static_cast<uint64_t>(from.QuadPart), file.hFile,
                                 bytes, &copied) &&
            copied == bytes)
            return true;
        if (copied && !SetFilePointerEx(file.hFile, start, nullptr, FILE_BEGIN)) return false;
    }
    return FatWriteClusters(drive, list, i, n, sizes, runClusters, buffer, file, lost);
}

// The clusters a chain cut short does not name: zeros up to the file's size.
static bool FatWriteMissing(uint32_t from, const FatChainSizes* sizes, uint64_t bpc,
                            uint8_t* buffer, uint32_t runClusters,
                            TAVRO::System::Files::TFile& file, uint64_t& lost) {
    std::memset(buffer, 0, runClusters * bpc);
    for (uint32_t i = from; i < sizes->ClusterCount;) {
        uint32_t m = std::min(runClusters, sizes->ClusterCount - i);
        uint64_t bytes = FileBytesOf(i, m, sizes, bpc);
        if (!file.Write(buffer, static_cast<uint32_t>(bytes))) return false;
        lost += bytes;
        i += m;
    }
    return true;
}

uintptr_t VZ_Drive::FatRecoverFile(FatRecoverRequest* request, X_Array<uint32_t>* list,
                                   FatChainSizes* sizes) {
    if (BytesPerCluster <= 0 || SectorsPerCluster <= 0) return 0;
    uint64_t bpc = static_cast<uint64_t>(BytesPerCluster);
    uint32_t runClusters = static_cast<uint32_t>(kMaxRunBytes / bpc ? kMaxRunBytes / bpc : 1);
    std::unique_ptr<uint8_t[]> lastCluster(new (std::nothrow) uint8_t[bpc]);
    if (!lastCluster) return 0;
    uint32_t count = sizes->ClusterCount;
    // Every copy below trusts the size record: a cluster count or a last
    // cluster's length that disagrees with the file size would read or write
    // past the block and the cluster buffers.
    const FatChainSizes expected = MakeFatChainSizes(sizes->FileSize, static_cast<uint32_t>(bpc));
    if (count != expected.ClusterCount ||
        (count && sizes->LastClusterBytes != expected.LastClusterBytes))
        return 0;
    // A chain shorter than the size needs cannot give the whole file.
    bool shortChain = list->Count < 0 || static_cast<uint32_t>(list->Count) < count;

    if (request->IntoMemory) {
        uint64_t blockBytes = sizes->FileSize ? sizes->FileSize : 1;
        uint8_t* block = static_cast<uint8_t*>(std::calloc(blockBytes, 1));
        if (!block) return 0;
        ProgressDetach detach{this};
        uint32_t available = shortChain ? static_cast<uint32_t>(std::max(list->Count, 0)) : count;
        for (uint32_t i = 0; i < available && !Cancel;) {
            if (Progress)
                UpdateProgressIndicator(Progress, static_cast<int>(i), static_cast<int>(count));
            uint32_t n = ContiguousRun(list, i, std::min(runClusters, available - i));
            if (!FatReadClusters(list, i, n, sizes, block + i * bpc, lastCluster.get())) {
                std::free(block);
                return 0;
            }
            i += n;
        }
        // A cancelled preview still gets its block, the unread tail zeroed.
        if (shortChain && !Cancel) {
            std::free(block);
            return 0;
        }
        return reinterpret_cast<uintptr_t>(block);
    }

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[runClusters * bpc]);
    if (!buffer) return 0;
    std::string path = JoinTargetPath(request->DestFolder ? request->DestFolder : "",
                                      request->FileName ? request->FileName : "");
    TAVRO::System::Files::TFile file;
    if (!file.Create(TAVRO::System::Strings::TStr(path.c_str()))) return 0;
    ProgressDetach detach{this};
    // A damaged file is written whole: what cannot be read (an unreadable
    // sector, the source's end, clusters a cut chain does not name) as zeros.
    const uint32_t available = shortChain ? static_cast<uint32_t>(std::max(list->Count, 0)) : count;
    uint64_t lost = 0;
    bool ok = true;
    uint32_t copyClusters = static_cast<uint32_t>(std::max<uint64_t>(kCopyPieceBytes / bpc, 1));
    for (uint32_t i = 0; ok && i < available;) {
        if (Progress)
            UpdateProgressIndicator(Progress, static_cast<int>(i), static_cast<int>(count));
        if (Cancel) {
            ok = false;  // a cancelled copy is not a recovered file
            break;
        }
        uint32_t n = ContiguousRun(list, i, std::min(copyClusters, available - i));
        ok = FatCopyClusters(*this, list, i, n, sizes, runClusters, buffer.get(), file, lost);
        i += n;
    }
    if (ok && available < count)
        ok = FatWriteMissing(available, sizes, bpc, buffer.get(), runClusters, file, lost);
    file.Close();
    if (ok && lost) ReportFatLoss(this, lost, sizes->FileSize, shortChain);
    return ok && !lost ? 1 : 0;
}

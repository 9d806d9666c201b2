#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/files/tfile.h"
#include "disk/fat/fat_crossings.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/source/progress.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/source_end.h"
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

}  // namespace

// Clusters from index `first` on that follow one another on disk, up to `limit` of them.
static uint32_t ContiguousRun(const X_Array<uint32_t>* list, uint32_t first, uint32_t limit) {
    uint32_t n = 1;
    while (n < limit && list->Items[first + n] == list->Items[first + n - 1] + 1) ++n;
    return n;
}

// The bytes of the file that clusters [i, i + n) hold: the last cluster of
// the file only as far as the file uses it.
static uint64_t FileBytesOf(uint32_t i, uint32_t n, const FatChainSizes* sizes, uint64_t bpc) {
    return (i + n == sizes->ClusterCount) ? (n - 1) * bpc + sizes->LastClusterBytes : n * bpc;
}

// Where a cluster's bytes start, counted from the volume's first sector.
static uint64_t ClusterByte(const VZ_Drive& drive, uint32_t cluster) {
    return (drive.FatFirstDataSector() +
            (static_cast<uint64_t>(cluster) - 2) * static_cast<uint64_t>(drive.SectorsPerCluster)) *
           static_cast<uint64_t>(drive.BytesPerSector);
}

namespace {

// How the copy of one run of clusters went.
struct RunCopy {
    bool ok = true;      // false: a write failed, or the target is lost
    bool ends = false;   // the source ended inside the run
    uint64_t bytes = 0;  // bytes of the run written
};

}  // namespace

// Reads `bytes` from the volume offset `from` on and writes them to the
// target, `pieceBytes` at a time. Sectors that cannot be read are written as
// zeros and noted in the outcome, from the file offset `at` on; where the
// source ends, the run ends with what it held.
static RunCopy FatWriteRange(VZ_Drive& drive, uint64_t from, uint64_t bytes, uint64_t at,
                             uint8_t* buffer, uint64_t pieceBytes,
                             TAVRO::System::Files::TFile& file, RecoverOutcome& outcome) {
    const uint64_t bps = static_cast<uint64_t>(drive.BytesPerSector);
    RunCopy copy;
    while (copy.bytes < bytes) {
        uint64_t piece = std::min(pieceBytes, bytes - copy.bytes);
        VZ_ReadLoss loss;
        loss.Counted = piece;
        drive.ReadKeeping(from + copy.bytes, buffer, (piece + bps - 1) / bps * bps, loss);
        if (loss.End < piece) {
            // Past the end of the source lies nothing of the file: no zeros.
            loss.Bytes -= piece - loss.End;
            piece = loss.End;
            copy.ends = true;
        }
        if (loss.Bytes) outcome.AddUnreadable(at + copy.bytes + loss.First, loss.Bytes);
        if (piece && !file.Write(buffer, static_cast<uint32_t>(piece))) {
            copy.ok = false;
            return copy;
        }
        copy.bytes += piece;
        if (copy.ends) break;
    }
    return copy;
}

// Copies `bytes` from the volume offset `from` on to the target without
// passing them through this process. Whatever the kernel copy cannot finish
// (an unreadable sector, the end of the source) is copied again from the
// piece's start through the buffer, which keeps what can be read.
static RunCopy FatCopyRange(VZ_Drive& drive, uint64_t from, uint64_t bytes, uint64_t at,
                            uint8_t* buffer, uint64_t pieceBytes, TAVRO::System::Files::TFile& file,
                            RecoverOutcome& outcome) {
    const uint64_t bps = static_cast<uint64_t>(drive.BytesPerSector);
    LARGE_INTEGER zero{}, start{};
    if (drive.StartSector <= (UINT64_MAX - from) / bps &&
        SetFilePointerEx(file.hFile, zero, &start, FILE_CURRENT)) {
        uint64_t copied = 0;
        if (win32::CopyFileRange(drive.Handle, drive.StartSector * bps + from, file.hFile, bytes,
                                 &copied) &&
            copied == bytes)
            return RunCopy{true, false, bytes};
        if (copied && !SetFilePointerEx(file.hFile, start, nullptr, FILE_BEGIN))
            return RunCopy{false, false, 0};
    }
    return FatWriteRange(drive, from, bytes, at, buffer, pieceBytes, file, outcome);
}

// The file offset of the first byte the chain gives that the source's whole
// sectors do not hold; UINT64_MAX when it holds them all. A block in memory
// is filled from nothing else.
static uint64_t FirstByteOutsideSource(const VZ_Drive& drive, const X_Array<uint32_t>* list,
                                       uint32_t count, const FatChainSizes* sizes) {
    const uint64_t held = SourceWholeBytes(drive);
    const uint64_t bpc = static_cast<uint64_t>(drive.BytesPerCluster);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t from = ClusterByte(drive, list->Items[i]);
        if (from >= held) return i * bpc;
        if (FileBytesOf(i, 1, sizes, bpc) > held - from) return i * bpc + (held - from);
    }
    return UINT64_MAX;
}

// A cluster that a live file's chain reaches by a link, but that the table
// marks free (or whose entry the table does not hold), is given to no file
// by the table: a damaged link may have led there. The chain goes on past a
// free entry with the cluster that follows, which the table does not link to
// the file either. What lies in either may be another file's, or nothing's,
// so each such cluster that holds some of the first `bytes` of the file is
// noted, with the file offset where it starts; the chain's last cluster as
// well as the others. The first cluster is the entry's to name, and is not
// judged by its own table entry: the live entries of a folder the folder
// search found name clusters the table leaves free, as a deleted file's are.
// A deleted file's clusters are free by nature and are not taken through the
// table; without a table nothing can be told.
static void NoteUnlinked(const VZ_Drive& drive, const FatRecoverRequest* request,
                         const X_Array<uint32_t>* list, uint32_t count, uint64_t bytes,
                         RecoverOutcome& outcome) {
    if (!request->FatTable || request->DeletedChain) return;
    const auto bpc = static_cast<uint64_t>(drive.BytesPerCluster);
    bool afterFree = false;
    for (uint32_t k = 0; k < count && k * bpc < bytes; ++k) {
        const bool free = drive.FatGetEntry(request->FatTable, list->Items[k]) == 0;
        if (afterFree || (k > 0 && free)) outcome.AddUnlinked(k * bpc);
        afterFree = free;
    }
}

// A live file's chain that runs into another file's (a damaged table links a
// cluster of one to a cluster of the other) goes on along the other's: from
// the cluster where they meet, if it holds some of the first `bytes` of the
// file, the file may hold data that is not its own. A deleted file's clusters
// are not taken through the table.
static void NoteJoined(const VZ_Drive& drive, const FatRecoverRequest* request,
                       const X_Array<uint32_t>* list, uint32_t count, uint64_t bytes,
                       RecoverOutcome& outcome) {
    if (!request->Crossings || request->DeletedChain) return;
    const auto crossing = request->Crossings->FirstIn(list->Items, count);
    const uint64_t at =
        crossing ? crossing->index * static_cast<uint64_t>(drive.BytesPerCluster) : 0;
    if (crossing && at < bytes) outcome.JoinAt(at, crossing->with);
}

uintptr_t VZ_Drive::FatRecoverFile(FatRecoverRequest* request, X_Array<uint32_t>* list,
                                   FatChainSizes* sizes) {
    if (BytesPerCluster <= 0 || SectorsPerCluster <= 0 || BytesPerSector <= 0) return 0;
    uint64_t bpc = static_cast<uint64_t>(BytesPerCluster);
    uint32_t runClusters = static_cast<uint32_t>(kMaxRunBytes / bpc ? kMaxRunBytes / bpc : 1);
    uint32_t count = sizes->ClusterCount;
    // Every copy below trusts the size record: a cluster count or a last
    // cluster's length that disagrees with the file size would read or write
    // past the block and the cluster buffers.
    const FatChainSizes expected = MakeFatChainSizes(sizes->FileSize, static_cast<uint32_t>(bpc));
    if (count != expected.ClusterCount ||
        (count && sizes->LastClusterBytes != expected.LastClusterBytes))
        return 0;
    RecoverOutcome ignored;
    RecoverOutcome& outcome = request->Outcome ? *request->Outcome : ignored;
    outcome.Size = sizes->FileSize;
    // A chain shorter than the size needs cannot give the whole file; an
    // empty one (a first cluster off the volume, or a deleted file whose
    // first cluster another file holds now) gives nothing of it.
    const uint32_t available =
        std::min(count, static_cast<uint32_t>(std::max<int32_t>(list->Count, 0)));
    const bool shortChain = available < count;
    if (count && available == 0) return 0;

    // Past the end of the chain the volume holds nothing of the file, so the
    // file ends there, whatever its size says; the volume's end, where it
    // comes first, is named as the cause.
    const RecoverCut chainCut = request->DeletedChain      ? RecoverCut::NoFreeClusters
                                : request->ChainPastVolume ? RecoverCut::PastVolumeEnd
                                                           : RecoverCut::ChainEnds;

    if (request->IntoMemory) {
        // A preview of part of a file is no preview: the outcome says what
        // is missing, and no block comes back. Nor is a block filled from
        // past the source's end or as large as a damaged size.
        if (shortChain) {
            outcome.CutAt(available * bpc, chainCut);
            return 0;
        }
        const uint64_t outside = FirstByteOutsideSource(*this, list, count, sizes);
        if (outside != UINT64_MAX) {
            outcome.CutAt(outside, RecoverCut::SourceEnds);
            return 0;
        }
        // Whole clusters fit the block, so each run is read in one piece;
        // the slack of the last one is not the file's and is not counted.
        auto* block = static_cast<uint8_t*>(std::calloc(count ? count * bpc : 1, 1));
        if (!block) return 0;
        ProgressDetach detach{this};
        for (uint32_t i = 0; i < count && !Cancel;) {
            if (Progress)
                UpdateProgressIndicator(Progress, static_cast<int>(i), static_cast<int>(count));
            const uint32_t n = ContiguousRun(list, i, std::min(runClusters, count - i));
            VZ_ReadLoss loss;
            loss.Counted = FileBytesOf(i, n, sizes, bpc);
            ReadKeeping(ClusterByte(*this, list->Items[i]), block + i * bpc, n * bpc, loss);
            if (loss.Bytes) outcome.AddUnreadable(i * bpc + loss.First, loss.Bytes);
            i += n;
        }
        // A cancelled preview still gets its block, the unread tail zeroed.
        if (outcome.Unreadable && !Cancel) {
            std::free(block);
            return 0;
        }
        NoteUnlinked(*this, request, list, count, sizes->FileSize, outcome);
        NoteJoined(*this, request, list, count, sizes->FileSize, outcome);
        return reinterpret_cast<uintptr_t>(block);
    }

    const uint64_t pieceBytes = runClusters * bpc;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pieceBytes]);
    if (!buffer) return 0;
    std::string path = JoinTargetPath(request->DestFolder ? request->DestFolder : "",
                                      request->FileName ? request->FileName : "");
    TAVRO::System::Files::TFile file;
    if (!file.Create(TAVRO::System::Strings::TStr(path.c_str()))) return 0;
    ProgressDetach detach{this};
    // What the chain maps inside the source is written, an unreadable sector
    // as zeros. Where the source ends (a disk or image shorter than its
    // volume, whatever the boot sector claims) the file ends: nothing of it
    // lies there, and no zeros stand for it.
    const uint64_t reach = SourceReachBytes(*this);
    bool ok = true;
    uint32_t copyClusters = static_cast<uint32_t>(std::max<uint64_t>(kCopyPieceBytes / bpc, 1));
    for (uint32_t i = 0; ok && i < available;) {
        if (Progress)
            UpdateProgressIndicator(Progress, static_cast<int>(i), static_cast<int>(available));
        if (Cancel) {
            ok = false;  // a cancelled copy is not a recovered file
            break;
        }
        const uint32_t n = ContiguousRun(list, i, std::min(copyClusters, available - i));
        const uint64_t from = ClusterByte(*this, list->Items[i]);
        const uint64_t at = i * bpc;
        if (from >= reach) {
            outcome.CutAt(at, RecoverCut::SourceEnds);
            break;
        }
        const uint64_t bytes = std::min(FileBytesOf(i, n, sizes, bpc), reach - from);
        const RunCopy copy =
            FatCopyRange(*this, from, bytes, at, buffer.get(), pieceBytes, file, outcome);
        ok = copy.ok;
        if (ok && (copy.ends || bytes < FileBytesOf(i, n, sizes, bpc))) {
            outcome.CutAt(at + copy.bytes, RecoverCut::SourceEnds);
            break;
        }
        i += n;
    }
    if (shortChain) outcome.CutAt(available * bpc, chainCut);
    const uint64_t held = outcome.Cut != RecoverCut::None ? outcome.Written : sizes->FileSize;
    NoteUnlinked(*this, request, list, available, held, outcome);
    NoteJoined(*this, request, list, available, held, outcome);
    file.Close();
    return ok ? 1 : 0;
}

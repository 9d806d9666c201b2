// Recovery of one listed row: into a file of the destination folder, into
// memory for the preview, or only its size.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/tavro/errors/report.h"
#include "disk/cache/copy_range.h"
#include "disk/cache/free_name.h"
#include "disk/cache/recover_job.h"
#include "disk/cache/source_cache.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/items/file_row.h"
#include "disk/items/item_manager.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/source/disk_text.h"
#include "disk/source/file_system_ops.h"
#include "disk/source/progress.h"
#include "disk/source/recover_outcome.h"
#include "disk/source/source_end.h"
#include "disk/source/target_name.h"
#include "platform/win32/win32.h"

namespace {

constexpr uint32_t kCopyChunkSectors = 16;

// The source of a background recovery, opened and read for this call only.
// The context's cancel pointer must not outlive it: the Cancel button would
// write into a drive that is gone.
struct PrivateSource {
    explicit PrivateSource(TFileExtractor* owner) : context(owner) {}
    ~PrivateSource() {
        if (context->CancelByte == &drive.Cancel) context->CancelByte = nullptr;
        NtReleaseMftState(drive);
        std::free(fatTable);
    }
    TFileExtractor* context;
    VZ_Drive drive;
    uint8_t* fatTable = nullptr;
};

using Job = RecoverJob;

uintptr_t Refuse(void* sender, const char* text) {
    ReportError(sender, text);
    return 0;
}

// A copy the user stopped before the file's end is not a recovered file, and
// its outcome says it was stopped: a writer that the cancel flag stopped fails
// or says so itself. One that reached the file's end before the stop was seen
// wrote it whole, and keeps it. A memory block is handed back with what was
// read (the rest zeros): the preview shows the part of a text that was read
// and drops a picture or a sound.
uintptr_t Finish(const Job& job, uintptr_t result) {
    if (job.toMemory) return result;
    RecoverOutcome& outcome = job.context->LastOutcome;
    if (!result && job.drive->Cancel) outcome.Stopped = true;
    return outcome.Stopped ? 0 : result;
}

// Takes a free name in the destination folder for the row; false when none.
bool ReserveTarget(Job& job, std::string caption) {
    if (!job.fileMode) return true;
    job.name = ReserveFreeName(job.folder, caption);
    if (job.name.empty()) {
        ReportSystemError(job.cache);
        return false;
    }
    job.context->LastTargetPath = JoinTargetPath(job.folder, job.name);
    return true;
}

// A listed record by its number, or a find of the record search at its byte
// position (which may be 0: a position is never taken for a number).
uintptr_t RecoverNtfs(Job& job, bool byPosition, uint64_t rawPosition, int32_t delta,
                      uint32_t recordNumber) {
    if (!ReserveTarget(job, job.request->FileRow->Caption.c_str())) return 0;
    NtRecoverRequest nt{};
    nt.fileName = job.name.c_str();
    nt.destinationFolder = job.fileMode ? job.folder.c_str() : nullptr;
    nt.recordNumber = recordNumber;
    nt.rawPosition = rawPosition;
    nt.byPosition = byPosition;
    nt.delta = delta;
    nt.bufferSize = job.context->BufferSize;
    nt.intoMemory = job.toMemory;
    nt.outcome = &job.context->LastOutcome;
    nt.status = job.context->Status;
    return Finish(job, job.drive->NtRecoverFile(&nt));
}

uintptr_t RecoverFat(Job& job, uint32_t firstCluster) {
    if (!ReserveTarget(job, job.request->FileRow->Caption.c_str())) return 0;
    VZ_Drive& drive = *job.drive;
    FatRecoverRequest fat{};
    fat.FileName = job.name.c_str();
    fat.DestFolder = job.fileMode ? job.folder.c_str() : nullptr;
    fat.FirstCluster = firstCluster;
    fat.FileSize = static_cast<uint32_t>(job.size);
    fat.FatTable = job.fatTable;
    fat.IntoMemory = job.toMemory;
    // A deleted entry takes free clusters only: never those of a live file.
    fat.DeletedChain = FileRow::IsDeleted(job.request->FileRow);
    fat.Outcome = &job.context->LastOutcome;
    // A background recovery lists nothing: it knows no crossings.
    fat.Crossings = job.slot ? &job.slot->Crossings : nullptr;
    FatChainSizes sizes = MakeFatChainSizes(job.size, static_cast<uint32_t>(drive.BytesPerCluster));
    drive.Cancel.Clear();
    X_Array<uint32_t> clusters;
    drive.FatBuildClusterChain(&fat, &clusters, &sizes);
    if (drive.Cancel) return Finish(job, 0);
    return Finish(job, drive.FatRecoverFile(&fat, &clusters, &sizes));
}

// A find of the format search: a raw byte range of the partition.
uintptr_t RecoverRange(Job& job, const TFoundFile& find) {
    VZ_Drive& drive = *job.drive;
    const uint64_t bps =
        drive.BytesPerSector > 0 ? static_cast<uint64_t>(drive.BytesPerSector) : 512;
    const uint64_t startSector = find.Start / bps;
    const uint64_t length = find.Size;  // whole, also at 4 GiB and more
    drive.ProgressMax = length;
    drive.ProgressPos = 0;
    uintptr_t result = 0;
    // Both scans end a find where the source ends (an image's partial last
    // sector included): one that reaches that end may go on past it, and
    // nothing tells how far.
    const uint64_t held = SourceReachBytes(drive);
    const uint64_t from = startSector > UINT64_MAX / bps ? UINT64_MAX : startSector * bps;
    const bool reachesEnd = length && from < held && length >= held - from;
    if (job.toMemory) {
        // The block holds what the source holds of the find, and no more.
        const uint64_t bytes = from < held ? std::min(length, held - from) : 0;
        auto* block = static_cast<uint8_t*>(
            length == 0 || (bytes && bytes <= SIZE_MAX) ? std::malloc(bytes ? bytes : 1) : nullptr);
        if (block) {
            if (!drive.SeekToSector(startSector)) {
                ReportSystemError(job.cache);
                std::free(block);
            } else if (!drive.ReadBytes(block, static_cast<int64_t>(bytes), kCopyChunkSectors,
                                        true)) {
                std::free(block);
            } else {
                result = reinterpret_cast<uintptr_t>(block);
            }
        }
    } else {
        std::string caption = job.request->FileRow->Caption.c_str();
        // The mark of a deleted entry is not kept in the name.
        if (!caption.empty() && caption[0] == '?') caption[0] = '_';
        RecoverOutcome& outcome = job.context->LastOutcome;
        if (ReserveTarget(job, caption) &&
            CopyRangeToFile(drive, startSector * bps, length, job.name.c_str(), job.folder.c_str(),
                            kCopyChunkSectors, &outcome))
            result = 1;
        // The whole of what the source holds was written: the find is cut
        // there all the same, and says so.
        if (result && reachesEnd) outcome.CutAt(length, RecoverCut::SourceEnds);
    }
    HideProgressIndicator(job.context->Progress);
    return Finish(job, result);
}

uintptr_t RecoverFound(Job& job, const TreeNodeData& record, uintptr_t rowData) {
    const int32_t kind = record.ResultKind;
    switch (kind) {
        case SCAN_FAT_FOLDERS:
            return Refuse(job.cache,
                          "VZ_SourceCache::RecoverFile=> Internal error. Fat second scan recovery "
                          "is not real");
        case 0:
        case SCAN_TEXT:
        case SCAN_PARTITIONS:
            return 0;
        case SCAN_NTFS_RECORDS:
        case SCAN_FORMATS:
            break;
        default:
            return Refuse(job.cache,
                          "VZ_SourceCache::RecoverFile=> Invalid second scan type flag for "
                          "second-scan folder...");
    }
    TGenericScanResult* store = job.slot ? job.slot->Store(kind) : nullptr;
    const TFoundFile* find = store ? store->Find(static_cast<uint32_t>(rowData)) : nullptr;
    if (!find)
        return Refuse(job.cache, "VZ_SourceCache::RecoverFile=> The row names no found file");
    if (kind == SCAN_FORMATS) return RecoverRange(job, *find);
    const uint64_t bps =
        job.drive->BytesPerSector > 0 ? static_cast<uint64_t>(job.drive->BytesPerSector) : 512;
    const uint64_t position = (find->Start / bps) * bps;
    return RecoverNtfs(job, true, position, static_cast<int32_t>(find->Start - position), 0);
}

}  // namespace

uintptr_t RecoverNtfsRow(RecoverJob& job, uint32_t recordNumber) {
    return RecoverNtfs(job, false, 0, 0, recordNumber);
}

uintptr_t RecoverFatRow(RecoverJob& job, uint32_t firstCluster) {
    return RecoverFat(job, firstCluster);
}

uintptr_t VZ_SourceCache::RecoverFile(TFileExtractor* context, VZ_RecoverRequest* request) {
    if (context) context->LastOutcome = RecoverOutcome{};
    // Memory that cannot be had fails the row with the system's text; no
    // exception leaves a recovery.
    uintptr_t result = 0;
    try {
        result = RecoverRow(context, request);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ReportSystemError(this);
        return 0;
    }
    // The outcome tells what a written file holds, in bytes of the file.
    if (context && result && !(request->Flags & (VZ_RECOVER_TO_MEMORY | VZ_RECOVER_SIZE_ONLY))) {
        RecoverOutcome& outcome = context->LastOutcome;
        if (const auto size = FileRow::SizeOf(request->FileRow)) outcome.Size = *size;
        if (outcome.Cut == RecoverCut::None) outcome.Written = outcome.Size;
        outcome.Written = std::min(outcome.Written, outcome.Size);
        outcome.Unreadable = std::min(outcome.Unreadable, outcome.Written);
        // Clusters passed over after the last byte written changed nothing of it.
        if (outcome.FirstGap >= outcome.Written) outcome.PassedInUse = 0;
        if (outcome.FirstTaken >= outcome.Written) outcome.TakenClusters = 0;
        for (RecoverOutcome::Claimed* c : {&outcome.Rewritten, &outcome.Shared, &outcome.Crossed})
            if (c->first >= outcome.Written) *c = {};
        // A file of which the source holds no byte is no recovered file, and
        // leaves nothing behind: not an empty file, nor one of zeros.
        if (outcome.NothingHeld()) {
            if (!context->LastTargetPath.IsEmpty()) DeleteFileA(context->LastTargetPath.c_str());
            result = 0;
        }
    }
    return result;
}

uintptr_t VZ_SourceCache::RecoverRow(TFileExtractor* context, VZ_RecoverRequest* request) {
    if (!context || !request) return 0;
    const bool sizeOnly = request->Flags & VZ_RECOVER_SIZE_ONLY;
    const bool toMemory = !sizeOnly && (request->Flags & VZ_RECOVER_TO_MEMORY);
    const bool fileMode = !sizeOnly && !toMemory;
    context->LastTargetPath = "";
    if (fileMode) {
        if (context->DestinationFolder.IsEmpty())
            return Refuse(
                this,
                DiskText(41, "VZ_SourceCache::RecoverFile=> Destination folder must be specified!")
                    .c_str());
        // A folder that exists is fine; one that cannot be made is the
        // reason every file in it fails, and the report says why.
        if (!CreateDirectoryA(context->DestinationFolder.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            ReportSystemError(this);
            return 0;
        }
    }
    TreeNodeData* record =
        request->NodeData ? request->NodeData : TreeNodeDataOf(request->SourceNode);
    if (!record)
        return Refuse(this,
                      DiskText(42,
                               "VZ_SourceCache::RecoverFile=> Memory allocation error detected. \n"
                               "(TreeNodeData*)Selected->Data=0 !")
                          .c_str());
    VZ_SourceCache* cache = context->Cache ? context->Cache : this;
    Job job{cache,   context, request,  nullptr,  nullptr,
            nullptr, 0,       toMemory, fileMode, context->DestinationFolder.c_str(),
            {}};
    std::unique_ptr<PrivateSource> own;
    if (request->IsBackgroundRecovery) {
        own = std::make_unique<PrivateSource>(context);
        if (!own->drive.LoadDisk(&record->Source))
            return Refuse(this, DiskText(43,
                                         "VZ_SourceCache::RecoverFile=> Source failed to "
                                         "load...(IsBackgroundRecovery=true)")
                                    .c_str());
        if (const FileSystemOps* ops = FileSystemOpsOf(own->drive.FileSystem))
            ops->LoadForRecovery(own->drive, static_cast<uint32_t>(cache->CacheSizeRecords),
                                 static_cast<uint32_t>(cache->BufferSizeClusters), &own->fatTable);
        job.drive = &own->drive;
        job.fatTable = own->fatTable;
    } else {
        job.slot = cache->GetSourceFromCache(&record->Source, true, false);
        if (!job.slot)
            return Refuse(this, DiskText(44,
                                         "VZ_SourceCache::RecoverFile=> Source failed to load from "
                                         "cache. Memory is corrupted?")
                                    .c_str());
        job.drive = &job.slot->Drive;
        job.fatTable = job.slot->Analysed ? job.slot->FatTable : nullptr;
    }
    VZ_Drive& drive = *job.drive;
    drive.Progress = context->Progress;
    context->CancelByte = &drive.Cancel;
    drive.Cancel.Clear();

    // An unreadable size text is a failed row, not an exception.
    const std::optional<uint64_t> size = FileRow::SizeOf(request->FileRow);
    if (!size)
        return Refuse(this,
                      "VZ_SourceCache::RecoverFile=> The file size of the row is not a number");
    job.size = *size;
    const uintptr_t rowData = reinterpret_cast<uintptr_t>(request->FileRow->Data);

    switch (record->ItemType) {
        case ITEM_TYPE_SOURCE:
        case ITEM_TYPE_FOLDER:
            if (const FileSystemOps* ops = FileSystemOpsOf(drive.FileSystem)) {
                if (sizeOnly) return static_cast<uintptr_t>(job.size);
                return ops->RecoverRow(job, static_cast<uint32_t>(rowData));
            }
            return 0;
        case ITEM_TYPE_RESULT_FOLDER:
            if (sizeOnly) return static_cast<uintptr_t>(job.size);
            return RecoverFound(job, *record, rowData);
        default:
            return Refuse(this,
                          "VZ_SourceCache::RecoverFile=> ITEM_TYPE_COMMAND, ITEM_TYPE_GROUP or "
                          "ITEM_TYPE_SEPARATOR "
                          "cannot have the files...");
    }
}

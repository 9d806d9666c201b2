#include "disk/cache/past_end.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/tavro/strings/rows.h"
#include "disk/cache/plugin_slot.h"
#include "disk/cache/source_cache.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/items/file_row.h"
#include "disk/items/item_manager.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/source/disk_text.h"
#include "disk/source/file_system_ops.h"
#include "disk/source/source_end.h"
#include "disk/source/vz_drive.h"
#include "layout/mft_record.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"

using namespace ntfs;

namespace {

// A line of the message list names at most this many files; a folder with
// more gets more lines, so that every file is named and each line fits the
// list's width.
constexpr size_t kNamesPerLine = 5;

// The end of the last byte that the runs map for the first `bytes` of a
// value. Its last cluster holds only the value's last bytes: the slack after
// them is never read.
uint64_t RunsReach(const NtRunlistElement* runs, uint64_t bytesPerCluster, uint64_t bytes) {
    if (!runs || bytesPerCluster == 0 || bytes == 0) return 0;
    const uint64_t clusters = bytes / bytesPerCluster + (bytes % bytesPerCluster != 0);
    const uint64_t lastBytes = bytes - (clusters - 1) * bytesPerCluster;
    uint64_t reach = 0;
    for (const NtRunlistElement* r = runs; r->length > 0; ++r) {
        // Holes read as zeros wherever the volume ends.
        if (r->LCN < 0 || r->VCN < 0 || uint64_t(r->VCN) >= clusters) continue;
        const uint64_t used = std::min(uint64_t(r->length), clusters - uint64_t(r->VCN));
        const uint64_t lastCluster = uint64_t(r->LCN) + used - 1;
        if (lastCluster >= UINT64_MAX / bytesPerCluster) return UINT64_MAX;
        const bool holdsLast = uint64_t(r->VCN) + used == clusters;
        reach = std::max(reach,
                         lastCluster * bytesPerCluster + (holdsLast ? lastBytes : bytesPerCluster));
    }
    return reach;
}

// The runs of a value whose extents only the record's attribute list names,
// and the value's size; NULL when they cannot be told.
NtRunlistPtr ListedRuns(VZ_Drive& drive, uint8_t* record, uint64_t& size) {
    std::unique_ptr<NtAttrListEntries> list(new (std::nothrow) NtAttrListEntries{});
    if (!list || !drive.NtCollectAttributeList(record, layout::kAttrData, list.get()))
        return nullptr;
    NtRunlistPtr runs(drive.NtBuildRunlistFromList(record, layout::kAttrData, list.get()));
    size = list->dataSize > 0 ? uint64_t(list->dataSize) : 0;
    return runs;
}

// The bytes a row's recovery reads from the volume, by the kind of folder
// that listed it; 0 when nothing of the volume is read for it.
uint64_t RowReach(VZ_Drive& drive, VZPluginSlot& slot, const TreeNodeData& listed,
                  const TListItem& row, std::vector<uint8_t>& record) {
    const auto data = reinterpret_cast<uintptr_t>(row.Data);
    if (listed.ItemType == ITEM_TYPE_RESULT_FOLDER) {
        TGenericScanResult* store = slot.Store(listed.ResultKind);
        const TFoundFile* find = store ? store->Find(static_cast<uint32_t>(data)) : nullptr;
        if (!find) return 0;
        if (listed.ResultKind == SCAN_FORMATS)
            return find->Size > UINT64_MAX - find->Start ? UINT64_MAX : find->Start + find->Size;
        if (listed.ResultKind != SCAN_NTFS_RECORDS) return 0;
        // A record find is read at its byte position, as its recovery reads it.
        NtRecordLocator where{find->Start, 1};
        return drive.NtReadRecordAt(&where, record.data()) ? NtDataReach(drive, record.data()) : 0;
    }
    const FileSystemOps* ops = FileSystemOpsOf(drive.FileSystem);
    return ops ? ops->RowReach(drive, slot, row, record) : 0;
}

// How far the volume must reach for a folder row's own entries to be read.
// A folder that lies past the end of the source lists nothing and recovers
// nothing, so it is named like a file.
uint64_t FolderReach(const VZPluginSlot& slot, const TreeNodeData& listed, const TListItem& row) {
    const FileSystemOps* ops = FileSystemOpsOf(slot.Drive.FileSystem);
    const auto* node = static_cast<const TTreeNode*>(row.Data);
    const auto* folder = node ? static_cast<const TreeNodeData*>(node->Data) : nullptr;
    if (!ops || !ops->FolderEntries || !folder || listed.ItemType == ITEM_TYPE_RESULT_FOLDER)
        return 0;
    const FolderPiece piece = ops->FolderEntries(slot, *folder);
    return piece.kind == FolderPiece::Kind::At ? piece.from + piece.bytes : 0;
}

const TreeNodeData* FolderOfRow(const TListItem& row) {
    if (!TAVRO::System::Strings::IsFolderRow(&row)) return nullptr;
    const auto* node = static_cast<const TTreeNode*>(row.Data);
    return node ? static_cast<const TreeNodeData*>(node->Data) : nullptr;
}

std::string ListedFolderName(const ThreadStatus* status) {
    return status && status->CurrentNode ? status->CurrentNode->Text.str() : std::string();
}

void ReportNames(const ThreadStatus* status, const std::vector<std::string>& names) {
    for (size_t first = 0; first < names.size(); first += kNamesPerLine) {
        std::string line;
        for (size_t i = first; i < names.size() && i < first + kNamesPerLine; ++i)
            line += (i == first ? "" : ", ") + names[i];
        StatusLogWarning(status, PastEndFilesText(line).c_str());
    }
}

}  // namespace

uint64_t FatDataReach(VZ_Drive& drive, const uint8_t* fatTable, uint32_t firstCluster,
                      uint64_t size) {
    if (!layout::IsFatCode(drive.FileSystem) || drive.BytesPerCluster <= 0 ||
        drive.BytesPerSector <= 0 || size == 0)
        return 0;
    const auto bpc = static_cast<uint32_t>(drive.BytesPerCluster);
    FatRecoverRequest request{};
    request.FirstCluster = firstCluster;
    request.FileSize = static_cast<uint32_t>(size);
    request.FatTable = fatTable;
    FatChainSizes sizes = MakeFatChainSizes(size, bpc);
    X_Array<uint32_t> chain;
    drive.FatBuildClusterChain(&request, &chain, &sizes);
    const uint64_t firstData = drive.FatFirstDataSector();
    const auto spc = static_cast<uint64_t>(drive.SectorsPerCluster);
    const auto bps = static_cast<uint64_t>(drive.BytesPerSector);
    uint64_t reach = 0;
    for (int32_t i = 0; i < chain.Count; ++i) {
        const uint64_t start = (firstData + (uint64_t(chain.Items[i]) - 2) * spc) * bps;
        // The last cluster of the file holds only its last bytes.
        const uint64_t used =
            uint32_t(i) + 1 == sizes.ClusterCount ? sizes.LastClusterBytes : uint64_t(bpc);
        reach = std::max(reach, start + used);
    }
    return reach;
}

uint64_t NtDataReach(VZ_Drive& drive, uint8_t* record) {
    if (drive.BytesPerCluster <= 0 || drive.MftRecordSize <= 0 ||
        !layout::MftRecordIsValid(record, size_t(drive.MftRecordSize)))
        return 0;
    const auto bpc = uint64_t(drive.BytesPerCluster);
    NtAttrSearch search;
    drive.NtFindAttributes(record, layout::kAttrData, &search, nullptr);
    auto* chosen = reinterpret_cast<uint8_t*>(drive.NtSelectAttribute(&search, layout::kAttrData));
    if (!chosen) return 0;
    uint64_t size = 0;
    if (chosen == kNtChosenInList) {
        const NtRunlistPtr runs = ListedRuns(drive, record, size);
        return RunsReach(runs.get(), bpc, size);
    }
    const size_t chosenSize = search.chosenSize ? search.chosenSize : Le32(chosen + kAttrLength);
    const layout::MftAttr attr{chosen, chosenSize};
    layout::NonResidentHeader header;
    // A resident value lies in the record itself, which was read.
    if (!attr.NonResident() || !layout::ParseNonResidentHeader(attr, header)) return 0;
    // Past the initialized size the data reads as zeros without a read.
    size = std::min({header.initializedSize, header.dataSize, header.allocatedSize});
    NtRunlistPtr runs(NtDecompressMappingPairs(uint32_t(bpc), chosen, chosenSize, nullptr));
    // Later extents of the value live in other records that the list names.
    if (runs && !NtRunlistIsComplete(runs.get()) && search.attributeList) {
        uint64_t listedSize = 0;
        if (NtRunlistPtr listed = ListedRuns(drive, record, listedSize)) runs = std::move(listed);
    }
    return RunsReach(runs.get(), bpc, size);
}

void ReportRowsPastEnd(ThreadStatus* status, VZPluginSlot* slot, const TreeNodeData& listed) {
    if (!status || !status->FileList || !slot) return;
    VZ_Drive& drive = slot->Drive;
    if (!drive.EndsBeforeVolume() || drive.Cancel || drive.BytesPerSector <= 0) return;
    // A recovery reads an image's last, partial sector as far as it goes.
    const uint64_t held = SourceReachBytes(drive);
    std::vector<uint8_t> record(size_t(std::max(drive.MftRecordSize, 0)) +
                                size_t(drive.BytesPerSector));
    std::vector<std::string> names;
    for (TListItem* row : status->FileList->Items->Rows()) {
        const uint64_t reach = TAVRO::System::Strings::IsFolderRow(row)
                                   ? FolderReach(*slot, listed, *row)
                                   : RowReach(drive, *slot, listed, *row, record);
        if (reach > held) names.push_back(row->Caption.str());
    }
    ReportNames(status, names);
}

void ReportFolderReadInPart(ThreadStatus* status, uint64_t unreadFrom) {
    const std::string name = ListedFolderName(status);
    // Not one entry was read: the folder could not be listed at all.
    if (unreadFrom == 0)
        StatusLogError(status, FolderPastEndText(name).c_str());
    else
        StatusLogWarning(status, FolderReadInPartText(name, unreadFrom).c_str());
}

FolderUnread FolderEntriesUnread(VZ_SourceCache& cache, const TreeNodeData& folder) {
    FolderUnread unread;
    VZPluginSlot* slot = cache.FindSlot(&folder);
    if (!slot) return unread;
    VZ_Drive& drive = slot->Drive;
    const FileSystemOps* ops = FileSystemOpsOf(drive.FileSystem);
    if (!ops || !ops->FolderEntries || drive.BytesPerSector <= 0) return unread;
    const FolderPiece entries = ops->FolderEntries(*slot, folder);
    if (entries.kind == FolderPiece::Kind::Taken) {
        unread.cause = FolderUnread::Cause::Taken;
        unread.cluster = entries.cluster;
        return unread;
    }
    if (entries.kind == FolderPiece::Kind::Outside) {
        unread.cause = FolderUnread::Cause::Outside;
        unread.cluster = entries.cluster;
        unread.lastCluster = entries.lastCluster;
        return unread;
    }
    if (entries.kind != FolderPiece::Kind::At) return unread;
    const uint64_t from = entries.from, bytes = entries.bytes;
    // A folder whose first piece begins inside the source lists what the
    // source holds of it; the listing tells where it stopped.
    const uint64_t held = SourceWholeBytes(drive);
    if (from >= held) {
        unread.cause = FolderUnread::Cause::PastEnd;
        return unread;
    }
    const uint64_t span = std::min(bytes, held - from);
    std::vector<uint8_t> piece(static_cast<size_t>(span));
    VZ_ReadLoss loss;
    SetLastError(ERROR_SUCCESS);
    drive.ReadKeeping(from, piece.data(), span, loss);
    if (loss.Bytes == 0) {
        if (ops->HoldsFolderEntries &&
            !ops->HoldsFolderEntries(drive, piece.data(), piece.size())) {
            unread.cause = FolderUnread::Cause::NotAFolder;
            unread.sector = from / static_cast<uint64_t>(drive.BytesPerSector);
        }
        return unread;
    }
    unread.cause = FolderUnread::Cause::Unreadable;
    unread.error = GetLastError();
    unread.sector = (from + loss.First) / static_cast<uint64_t>(drive.BytesPerSector);
    return unread;
}

FolderUnread FolderEntriesUnread(VZ_SourceCache& cache, const TListItem& row) {
    const TreeNodeData* folder = FolderOfRow(row);
    return folder ? FolderEntriesUnread(cache, *folder) : FolderUnread{};
}

void ReportFolderUnread(ThreadStatus* status, const FolderUnread& unread) {
    const std::string name = ListedFolderName(status);
    if (unread.cause == FolderUnread::Cause::PastEnd)
        StatusLogError(status, FolderPastEndText(name).c_str());
    else if (unread.cause == FolderUnread::Cause::Unreadable)
        StatusLogError(status, FolderUnreadableText(name, unread.sector, unread.error).c_str());
    else if (unread.cause == FolderUnread::Cause::Outside)
        StatusLogError(status, FolderOutsideText(name, unread.cluster, unread.lastCluster).c_str());
    else if (unread.cause == FolderUnread::Cause::NotAFolder)
        StatusLogError(status, FolderNotAFolderText(name, unread.sector).c_str());
    else if (unread.cause == FolderUnread::Cause::Taken)
        StatusLogWarning(
            status, FolderTakenText(FolderPlaceOf(status->CurrentNode), unread.cluster).c_str());
}

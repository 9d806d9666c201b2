// Listing one drive-tree node into the file list and the tree.
#include <new>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/processing_time.h"
#include "disk/cache/past_end.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "disk/partition/partition_entry.h"
#include "disk/source/disk_text.h"
#include "disk/source/file_system_ops.h"
#include "disk/source/vz_source.h"
#include "platform/win32/win32.h"

namespace {

// Starts and stops the progress display of one listing, so that every way
// out stops exactly what the same call started.
class ProgressScope {
public:
    ProgressScope(ThreadStatus* status, bool allowed) : status_(status), allowed_(allowed) {}
    ~ProgressScope() { Stop(); }
    void Start() {
        if (!allowed_ || running_ || !status_) return;
        running_ = true;
        if (status_->StartProgress) status_->StartProgress();
    }
    void Stop() {
        if (!running_) return;
        running_ = false;
        if (status_->StopProgress) status_->StopProgress();
    }

private:
    ThreadStatus* status_;
    bool allowed_;
    bool running_ = false;
};

void ClearFileList(ThreadStatus* status) {
    if (status->FileList) status->FileList->Items->Clear();
}

void ReportUnsupported(void* sender) {
    ReportDiskText(sender, 74, "VZ_SourceCache::EnumItemFiles=> Unsupported file system");
}

bool IsFolderType(int32_t type) {
    return type == ITEM_TYPE_FOLDER || type == ITEM_TYPE_RESULT_FOLDER;
}

// What a FAT listing passed over in the folder just listed, one line each,
// naming the folder and its drive: the same damage on two sources must not
// read as one.
void ReportPassedOver(ThreadStatus* status, const FatListParams& params) {
    const std::string place = FolderPlaceOf(status->CurrentNode);
    if (params.Placement) {
        bool error = false;
        const std::string scan = GetCommandName(status->ItemManager, CMD_FAT_SCAN).c_str();
        const std::string line = FatPlacementText(place, *params.Placement, scan, error);
        if (error)
            StatusLogError(status, line.c_str());
        else
            StatusLogWarning(status, line.c_str());
    }
    if (params.RootNoEntriesSector != UINT64_MAX)
        StatusLogError(status, RootNoEntriesText(place, params.RootNoEntriesSector).c_str());
    for (const std::string& line : FatPassedOverTexts(place, params))
        StatusLogWarning(status, line.c_str());
}

}  // namespace

bool VZ_SourceCache::EnumItemFiles(ThreadStatus* status, bool reload, bool quiet) {
    // Memory that cannot be had ends the listing with the system's text; no
    // exception leaves it, so the window's busy state is released as usual.
    try {
        return ListItemFiles(status, reload, quiet);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ReportSystemError(this);
        return false;
    }
}

bool VZ_SourceCache::ListItemFiles(ThreadStatus* status, bool reload, bool quiet) {
    if (!status) return false;
    // Each listing publishes its own progress figures: none may be left
    // pointing into a job that has ended (a scan's counters on its stack).
    status->AbortByte = nullptr;
    status->ProgressTotal = nullptr;
    status->ProgressPosition = nullptr;
    TreeNodeData* record = status->CurrentNodeData;
    if (!record) {
        ReportError(this,
                    "VZ_SourceCache::EnumItemFiles=> Memory allocation error detected. \n"
                    "(TreeNodeData*)Selected->Data=0 !");
        return false;
    }
    const int32_t type = record->ItemType;
    const bool listsSource = type == ITEM_TYPE_SOURCE || IsFolderType(type);
    VZPluginSlot* slot = nullptr;
    if (listsSource) {
        ProgressScope loading(status, !NoProgress);
        loading.Start();
        StartTick(status);
        slot = GetSourceFromCache(&record->Source, true, reload);
        ShowProcessingTime(status, " * drive loading");
        loading.Stop();
        if (!slot) {
            ClearFileList(status);
            return false;
        }
        CurrentSlot = slot;
        CurrentDrive = &slot->Drive;
        if (type == ITEM_TYPE_SOURCE) record->FileSystem = slot->Drive.FileSystem;
        if (status->CurrentNode) status->CurrentNode->DeleteChildren();
        ClearFileList(status);
    }
    StartTick(status);
    // Set again by a FAT listing: where the source's end stopped it.
    FatParams = FatListParams{};

    // Source and folder listings show progress until the end of the call
    // (a quiet folder listing shows none).
    ProgressScope progress(status, !NoProgress && !(quiet && IsFolderType(type)));
    switch (type) {
        case ITEM_TYPE_SOURCE:
            progress.Start();
            if (!ListSource(status, slot, record)) return false;
            break;
        case ITEM_TYPE_FOLDER:
        case ITEM_TYPE_RESULT_FOLDER:
            progress.Start();
            if (!ListFolder(status, slot, record)) return false;
            break;
        case ITEM_TYPE_COMMAND:
            if (status->RunCommand) status->RunCommand(static_cast<uint32_t>(record->Param));
            return true;
        case ITEM_TYPE_GROUP:
            if (status->CurrentNode) {
                if (status->CurrentNode->Expanded)
                    status->CurrentNode->Collapse(false);
                else
                    status->CurrentNode->Expand(false);
            }
            if (status->TreeClickState) *status->TreeClickState = 0;
            return true;
        default:
            return true;
    }

    // What the listing passed over is told, and a source cut short says
    // which of the files just listed it does not hold whole, before the user
    // recovers them, and whether the folder itself goes on past its end; a
    // walk says it once per folder, when it enters it, not again on its way
    // back.
    if (!WalkRelisting) {
        ReportPassedOver(status, FatParams);
        ReportRowsPastEnd(status, slot, *record);
        if (FatParams.UnreadFrom != UINT64_MAX) {
            ReportFolderReadInPart(status, FatParams.UnreadFrom);
            ++FoldersNotRead;
        }
        // A found or deleted folder whose last cluster read is full, and
        // whose next cluster is none of its own: the listing shows what it
        // is sure of, and for a deleted folder names the search that may
        // find the rest.
        if (FatParams.MayGoOnFrom != UINT64_MAX && status->CurrentNode) {
            const std::string line =
                FatParams.DeletedFolder
                    ? DeletedFolderMayGoOnText(
                          FolderPlaceOf(status->CurrentNode), FatParams.MayGoOnFrom,
                          GetCommandName(status->ItemManager, CMD_FAT_SCAN).c_str())
                    : FolderMayGoOnText(status->CurrentNode->Text.str(), FatParams.MayGoOnFrom);
            StatusLogWarning(status, line.c_str());
        }
    }

    // Read once per listing: each read loads the settings file again.
    const bool sort = !Settings::ReadBool(Settings::Keys::UIDisableSort, false);
    if (TTreeNode* node = status->CurrentNode) {
        if (sort) node->AlphaSort(false);
        node->Expand(false);
    }
    if (sort && status->FileList) status->FileList->AlphaSort();
    progress.Stop();
    ShowProcessingTime(status, " * scan");
    return true;
}

bool VZ_SourceCache::ListSource(ThreadStatus* status, VZPluginSlot* slot, TreeNodeData* record) {
    VZ_Drive& drive = slot->Drive;
    if (IsWholeDevice(record->Source)) {
        AddCommandNode(status, CMD_GENERIC_SCAN);
        AddCommandNode(status, CMD_PARTITION_SCAN);
        PartitionEntry table[PARTITION_TABLE_SIZE] = {};
        drive.UpdateExistingPartitionsList(status, table);
        if (AddPartitionItems(status, &drive, table) == 0) {
            const std::string scan =
                GetCommandName(status->ItemManager, CMD_PARTITION_SCAN).c_str();
            StatusLogWarning(status, NoUsablePartitionText(scan).c_str());
        }
        return true;
    }
    if (const FileSystemOps* ops = FileSystemOpsOf(drive.FileSystem)) {
        ops->ListFolder(*this, *slot, status, true, 0);
        AddCommandNode(status, CMD_GENERIC_SCAN);
        AddCommandNode(status, CMD_RESCAN);
        AddCommandNode(status, CMD_NTFS_SCAN);
        if (ops->OffersFolderSearch && slot->Analysed) AddCommandNode(status, CMD_FAT_SCAN);
        return true;
    }
    ReportUnsupported(this);
    return false;
}

bool VZ_SourceCache::ListFolder(ThreadStatus* status, VZPluginSlot* slot, TreeNodeData* record) {
    VZ_Drive& drive = slot->Drive;
    // A folder whose own entries cannot be read lists nothing: one line says
    // why, in place of a read's bare error or an empty list.
    if (record->ItemType == ITEM_TYPE_FOLDER &&
        (record->ResultKind == 0 || record->ResultKind == SCAN_FAT_FOLDERS)) {
        if (const FolderUnread unread = FolderEntriesUnread(*this, *record)) {
            if (!WalkRelisting) ReportFolderUnread(status, unread);
            return true;
        }
    }
    switch (record->ResultKind) {
        case 0:
            if (const FileSystemOps* ops = FileSystemOpsOf(drive.FileSystem)) {
                ops->ListFolder(*this, *slot, status, false, record->Param);
            } else {
                ReportUnsupported(this);
                return false;
            }
            return true;
        case SCAN_NTFS_RECORDS:
        case SCAN_FORMATS:
            CurrentStore = slot->Store(record->ResultKind);
            CurrentStore->Tree.EnumChildren(static_cast<uint32_t>(record->NodeIndex),
                                            RenderFoundFileCallback, this, 0);
            return true;
        case SCAN_FAT_FOLDERS:
            CurrentStore = slot->Store(SCAN_FAT_FOLDERS);
            FatParams = FatListParams{};
            FatParams.InUseTable = slot->Analysed ? slot->FatTable : nullptr;
            if (drive.BytesPerSector > 0)
                FatParams.Sector = static_cast<uint64_t>(static_cast<int64_t>(record->Param) /
                                                         drive.BytesPerSector);
            drive.FatListDirectory(&FatParams, status);
            if (FatParams.MisplacedFolderCluster != UINT64_MAX && !WalkRelisting &&
                status->CurrentNode) {
                const uint64_t own = FatParams.MisplacedFolderCluster;
                const std::string name = status->CurrentNode->Text.str();
                StatusLogError(status,
                               (own < 2 || own > drive.FatMaxCluster()
                                    ? FolderOutsideText(name, own, drive.FatMaxCluster())
                                    : FolderMisplacedText(name, own, drive.FatClusterSector(own),
                                                          FatParams.Sector))
                                   .c_str());
            }
            return true;
        case SCAN_TEXT:
        case SCAN_PARTITIONS:
            CurrentStore = slot->Store(record->ResultKind);
            return true;
        default:
            ReportError(
                this,
                "VZ_SourceCache::EnumItemFiles=> Invalid second scan type flag for this folder...");
            return false;
    }
}

TTreeNode* VZ_SourceCache::AddCommandNode(ThreadStatus* status, uint32_t id) {
    if (!status->Tree) return nullptr;
    TTreeNode* parent = status->CurrentNode;
    TTreeNode* node = status->Tree->Items->AddChild(
        parent, GetCommandName(status->ItemManager, static_cast<int>(id)));
    node->ImageIndex = -1;
    node->SelectedIndex = -1;
    TreeNodeData* record = CopyTreeNodeData(TreeNodeDataOf(parent));
    if (!record) ReportDiskText(this, 65, "ITM_AllocItemMemory: Cannot allocate memory for item");
    if (status->ItemManager) {
        status->ItemManager->LastRecord = record;
        status->ItemManager->LastAddOk = record != nullptr;
    }
    node->Data = record;
    if (record) {
        record->ItemType = ITEM_TYPE_COMMAND;
        record->Param = id;
    }
    if (id == CMD_NTFS_SCAN || id == CMD_FAT_SCAN || id == CMD_GENERIC_SCAN ||
        id == CMD_PARTITION_SCAN) {
        CaptionNode = record ? node : nullptr;
        DublicateCommandToListView(CaptionNode, static_cast<int>(id));
    }
    return node;
}

void VZ_SourceCache::DublicateCommandToListView(TTreeNode* commandNode, int scanType) {
    std::string caption;
    switch (scanType) {
        case SCAN_NTFS_RECORDS:
            caption = DiskText(69, "( NTFS Second Scan Results )");
            break;
        case SCAN_FAT_FOLDERS:
            caption = DiskText(70, "( FAT Second Scan Results )");
            break;
        case SCAN_FORMATS:
            caption = DiskText(71, "( Generic Scan Results )");
            break;
        case SCAN_TEXT:
            caption = DiskText(72, "( Text Search Results )");
            break;
        case SCAN_PARTITIONS:
            caption = DiskText(73, "( Partition Scan Results )");
            break;
        default:
            ReportError(this,
                        "VZ_SourceCache::DublicateCommandToListView => Unregistered scan type");
            return;
    }
    if (Status && Status->AddFolderRow)
        Status->AddFolderRow(caption.c_str(), "", "", "", reinterpret_cast<uintptr_t>(commandNode),
                             0, 8);
}

int VZ_SourceCache::AddPartitionItems(ThreadStatus* status, VZ_Drive* drive,
                                      const PartitionEntry* table) {
    if (!status || !drive || !table || !status->ItemManager) return 0;
    auto caption = [](int index, const PartitionEntry& entry) {
        return DiskText(75, "Partition") + std::to_string(index + 1) + " - " +
               PartitionTypeName(entry.Type);
    };
    int offered = 0;
    ForEachUsablePartition(
        table, drive->TotalSectors,
        [&](int index, const PartitionEntry& entry) {
            status->ItemManager->AddPartitionSource(drive, entry.StartSector, entry.SectorCount,
                                                    caption(index, entry));
            ++offered;
        },
        [&](int index, const PartitionEntry& entry) {
            StatusLogWarning(status, PastEndPartitionText(caption(index, entry), entry.StartSector,
                                                          drive->TotalSectors)
                                         .c_str());
        });
    return offered;
}

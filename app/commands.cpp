// The command nodes of the drive tree: adding an image, the scans and the
// rescan of a finished scan, and the tidying up when a scan ends.
#include "app/engine.h"
#include "app/engine_types.h"
#include "app/main_form.h"
#include "app/node_records.h"
#include "app/tree_images.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
#include "disk/source/vz_source.h"
#include "scan/tasks/scan_find.h"

namespace {

constexpr uint32_t kMaxImageSources = 9;

// Result folders keep their folder name in the extension reference.
AnsiString StoredGroupFolder(const TGenericScanResult& store, const TFoundFile& group) {
    TFoundFile named = group;
    named.Name = group.Extension;
    return store.NameOf(named);
}

// Shows one stored top-level find of a result store again under the running
// scan's command node, with its row in the file list.
bool AddSource(void* context, uint32_t index, TFoundFile* find, uint32_t scanType) {
    auto* form = static_cast<TForm1*>(context);
    TGenericScanResult* store = form->CurrentResultStore;
    TTreeNode* parent = form->CurrentResultNode;
    if (store == nullptr || parent == nullptr || find == nullptr) return false;
    TTreeNode* node = form->AddStoredResult(parent, store, index, *find, scanType);
    if (node == nullptr) return true;
    // A group's row names its folder, as the scan's own rows do; its node
    // also counts its finds.
    const bool group = scanType == SCAN_NTFS_RECORDS || scanType == SCAN_FORMATS;
    const AnsiString row = group ? StoredGroupFolder(*store, *find) : node->Text;
    form->Status.AddFolderRow(row.c_str(), "", "", "", reinterpret_cast<uintptr_t>(node), 0,
                              node->ImageIndex);
    ++form->FoundCount;
    return true;
}

}  // namespace

TTreeNode* TForm1::AddStoredResult(TTreeNode* parent, TGenericScanResult* store, uint32_t index,
                                   const TFoundFile& find, uint32_t scanType) {
    const AnsiString text = store->NameOf(find);
    if (scanType == SCAN_NTFS_RECORDS || scanType == SCAN_FORMATS) {
        const AnsiString extension = StoredGroupFolder(*store, find);
        int image = FileTypeIcon(treeImages, extension.c_str(), false);
        if (image == -1) image = IMG_NO_ICON_GROUP;
        // The count the scan showed, taken from what the store holds.
        const std::string caption = ZEMTA::StoredGroupCaption(*store, index, extension.str());
        return ItemManager->AddChildItemEx(parent, caption.c_str(), image,
                                           static_cast<int32_t>(scanType), index);
    }
    if (scanType == SCAN_FAT_FOLDERS)
        return ItemManager->AddChildItem(parent, IMG_DELETED_FOLDER, text, find.Start, 0,
                                         SCAN_FAT_FOLDERS);
    if (scanType != SCAN_PARTITIONS) return nullptr;
    const uint32_t flags = find.Extension.Length & 0xFFFF;
    if (flags & VZ_FILE) {
        ReportError(this, "ItemManager::AddSource => [Debug] OpenFlag or FileName does not valid");
        return nullptr;
    }
    TTreeNode* node = trDrives->Items->AddChild(parent, text);
    node->ImageIndex = IMG_FOUND_PARTITION;
    node->SelectedIndex = IMG_FOUND_PARTITION;
    // Both engines store the drive number itself (its low byte counts) and
    // the boot sector's number on that drive.
    if (TreeNodeData* record = NewNodeRecord()) {
        record->ItemType = ITEM_TYPE_SOURCE;
        record->Source = FoundVolumeSource(static_cast<uint8_t>(find.Extension.Offset & 0xFF),
                                           flags, find.Start);
        node->Data = record;
    }
    return node;
}

void TForm1::RunTreeCommand(TTreeNode* node) {
    NodeToRun = node;
    trDrivesMouseUp(this, mbLeft, TShiftState(), -1, -1);
}

bool TForm1::FailCommand(const AnsiString& text) {
    AddLogError(text);
    // The window must stay closable after a command that could not start.
    ScanRunning = 0;
    WorkRunning = 0;
    WorkState = 2;
    RescanRequested = 0;
    if (Busy.Loading) {
        Busy.Loading = 0;
        ++LoadingHandOvers;
    }
    CurrentResultNode = nullptr;
    CurrentResultStore = nullptr;
    return false;
}

bool TForm1::UI_OnCommand(uint32_t id) {
    switch (id) {
        case CMD_ADD_IMAGE:
            if (ImageSourceCount >= kMaxImageSources) {
                AddLogError(g(2, "Cannot add an image. Too many image drives").c_str());
                return false;
            }
            // The listing that runs this command holds the flag; adding the image needs it free.
            Busy.Loading = 0;
            ++LoadingHandOvers;
            Files->Items->Clear();
            AddImage(this);
            return true;
        case CMD_RESCAN:
        case CMD_RESCAN2:
            NodeToRun = Status.CurrentNode ? Status.CurrentNode->GetParent() : nullptr;
            if (NodeToRun == nullptr) {
                AddLogError(
                    g(3, "Internal error. UI_OnCommand: Command item does not contain parent item ")
                        .c_str());
                return false;
            }
            RescanRequested = 1;
            trDrivesMouseUp(this, mbLeft, TShiftState(), -1, -1);
            return true;
        case CMD_NTFS_SCAN:
        case CMD_FAT_SCAN:
        case CMD_GENERIC_SCAN:
        case CMD_TEXT_SEARCH:
        case CMD_PARTITION_SCAN:
            return StartScanCommand(id);
        default:
            AddLogError(g(4, "Internal error. UI_OnCommand: Unregistered command ID").c_str());
            return false;
    }
}

bool TForm1::StartScanCommand(uint32_t id) {
    if (ScanRunning) return true;
    TTreeNode* commandNode = Status.CurrentNode;
    TreeNodeData* record = NodeRecord(commandNode);
    if (commandNode == nullptr || record == nullptr)
        return FailCommand("UI_OnCommand => the command node has no record");
    commandNode->DeleteChildren();
    Files->Items->Clear();

    if (!Settings::ReadBool(Settings::Keys::CoreGenericScanUseNewMultithreadedEngine, true)) {
        ScanRunning = 1;
        VZPluginSlot* slot = SourceCache->GetSourceFromCache(&record->Source, true, false);
        if (slot == nullptr) return FailCommand("UI_OnCommand => the source cannot be loaded");
        // The scan thread lists into the store of its type; without one it has nowhere to go.
        if (slot->Store(static_cast<int>(id)) == nullptr)
            return FailCommand("UI_OnCommand => no result store for this scan type");
        return StartSingleThreadedScan(id, slot);
    }

    ScanRunning = 1;
    WorkRunning = 1;
    VZPluginSlot* slot = SourceCache->GetSourceFromCache(&record->Source, true, false);
    if (slot == nullptr) return FailCommand("UI_OnCommand => the source cannot be loaded");
    TGenericScanResult* store = slot->Store(static_cast<int>(id));
    if (store == nullptr) return FailCommand("UI_OnCommand => no result store for this scan type");
    CurrentResultStore = store;
    FoundCount = 0;
    CurrentResultNode = commandNode;
    AttachScanWindow();

    if (store->Done && !RescanRequested) {
        if (store->Incomplete) AddLogWarning(IncompleteResultsNote().c_str());
        // In the order a scan makes them: the rescan node, then the results.
        AddRescanNode(commandNode, record);
        store->Tree.EnumChildren(TAbstractTree<TFoundFile>::kRoot, &AddSource, this, id);
        OnWorkFinished();
        return true;
    }
    if (RescanRequested && store->Done) {
        store->Reset();
        RescanRequested = 0;
    }
    AddRescanNode(commandNode, record);
    store->Done = 1;
    // The scan window reports why it could not start; the results and the
    // rescan node go again and the work flags are reset.
    if (!StartMultithreadedScan(id, slot, store)) {
        commandNode->DeleteChildren();
        OnWorkFinished();
        return true;
    }
    // The estimate counts from here: the scan starts only once the user has
    // chosen its formats, and the time the chooser stayed open is no part of
    // it. The scan's progress reaches this window in messages that are served
    // only after this.
    StartWorkTimer();
    return true;
}

void TForm1::AddRescanNode(TTreeNode* commandNode, const TreeNodeData* commandRecord) {
    TTreeNode* node = trDrives->Items->AddChild(commandNode, CommandCaption(CMD_RESCAN2));
    node->ImageIndex = IMG_NONE;
    node->SelectedIndex = IMG_NONE;
    TreeNodeData* record = CopyNodeRecord(commandRecord);
    if (record == nullptr) {
        ReportError(this, g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
        return;
    }
    record->ItemType = ITEM_TYPE_COMMAND;
    record->Param = CMD_RESCAN2;
    node->Data = record;
}

void TForm1::OnWorkFinished() {
    const bool sort = !Settings::ReadBool(Settings::Keys::UIDisableSort, false);
    if (TTreeNode* current = Status.CurrentNode) {
        if (sort) current->AlphaSort(false);
        current->Expand(false);
    }
    if (sort) Files->AlphaSort();
    TreeClickState = 0;
    if (Busy.Loading) {
        Busy.Loading = 0;
        ++LoadingHandOvers;
    }
    ScanRunning = 0;
    WorkRunning = 0;
    if (FoundCount == 0) {
        if (CurrentResultStore) CurrentResultStore->Reset();
        if (CurrentResultNode) CurrentResultNode->DeleteChildren();
    }
    CurrentResultNode = nullptr;
    UpdateTimeEstimate(-1, 0);
}

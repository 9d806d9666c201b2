/*
 * Builds the drive tree's nodes and their records. AddChildItem and AddChildItemEx go through
 * AddRecordNode, which adds the node with a copy of the parent's record, then stamp the item type
 * and parameters onto that copy. AddPartitionSource adds a partition node with a fresh source
 * record and, when the status has a row callback, a matching row. LastRecord and LastAddOk report
 * what the latest AddRecordNode produced.
 */
#include "disk/items/item_manager.h"

#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/format.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"

namespace {

void ReportRecordFailure(void* sender) {
    ReportDiskText(sender, 65, "ITM_AllocItemMemory: Cannot allocate memory for item");
}

}  // namespace

VZ_ItemManager::~VZ_ItemManager() {
    // Info.Data is the one record the manager frees itself; records hung on nodes are freed by the
    // nodes' owner.
    FreeTreeNodeData(Info.Data);
    Info.Data = nullptr;
}

// A child node whose record copies the parent's (a fresh one for a parent
// without a record); the node stays without a record when none can be had.
TTreeNode* VZ_ItemManager::AddRecordNode(TTreeNode* parent, const AnsiString& caption,
                                         int imageIndex, int selectedIndex, TreeNodeData*& record) {
    TTreeNode* node = Status->Tree->Items->AddChild(parent, caption);
    node->ImageIndex = imageIndex;
    node->SelectedIndex = selectedIndex;
    // Copying the parent's record carries its source and file-system fields down to the child. A
    // parent without a record gives a fresh record instead.
    record = CopyTreeNodeData(TreeNodeDataOf(parent));
    LastRecord = record;
    LastAddOk = record != nullptr;
    node->Data = record;
    if (!record) ReportRecordFailure(this);
    return node;
}

TTreeNode* VZ_ItemManager::AddChildItem(TTreeNode* parent, int imageIndex, AnsiString caption,
                                        uint64_t param, intptr_t nodeIndex, int32_t resultKind) {
    if (!Status || !Status->Tree) return nullptr;
    TreeNodeData* record = nullptr;
    TTreeNode* node = AddRecordNode(parent, caption, imageIndex, kImageSelectedFolder, record);
    // The node already added stays in the tree; only the caller sees NULL.
    if (!record) return nullptr;
    record->ItemType = ITEM_TYPE_FOLDER;
    record->Param = param;
    record->NodeIndex = nodeIndex;
    record->ResultKind = resultKind;
    return node;
}

TTreeNode* VZ_ItemManager::AddChildItemEx(TTreeNode* parent, AnsiString caption, int imageIndex,
                                          int32_t resultKind, intptr_t nodeIndex) {
    if (!Status || !Status->Tree) return nullptr;
    TreeNodeData* record = nullptr;
    TTreeNode* node = AddRecordNode(parent, caption, imageIndex, imageIndex, record);
    if (!record) return nullptr;
    record->ItemType = ITEM_TYPE_RESULT_FOLDER;
    record->Param = 0;
    record->ResultKind = resultKind;
    record->NodeIndex = nodeIndex;
    return node;
}

void VZ_ItemManager::AddPartitionSource(VZ_Drive* drive, uint64_t startSector, uint64_t sectorCount,
                                        AnsiString caption) {
    if (!drive || !Status || !Status->Tree) return;
    const std::string text = std::string(caption.c_str()) + " (" +
                             FormatSizeGb(sectorCount, drive->BytesPerSector) + ")  Sector " +
                             std::to_string(startSector);
    // Partition nodes are made only for drives not opened from an image file; a VZ_FILE drive is
    // reported and nothing is added.
    if (drive->SourceFlags & VZ_FILE) {
        ReportError(this, "ItemManager::AddSource => [Debug] OpenFlag or FileName does not valid");
        return;
    }
    TTreeNode* node = Status->Tree->Items->AddChild(Status->CurrentNode, "");
    // Unlike folder nodes, a partition node's record is fresh rather than a copy of its parent's,
    // so no field of the current node carries into it.
    TreeNodeData* record = NewTreeNodeData();
    if (!record) {
        ReportRecordFailure(this);
        return;
    }
    node->Data = record;
    record->ItemType = ITEM_TYPE_SOURCE;
    record->Source.ImageFileName = nullptr;
    record->Source.DriveLetter = 0;
    record->Source.PhysicalNumber = drive->Source.PhysicalNumber;
    // Only the physical and CD-ROM bits of the drive's flags are kept. The record names the disk
    // by its number and a start sector, with no image name or letter.
    record->Source.Flags = drive->SourceFlags & (VZ_PHYSICAL | VZ_CDROM);
    record->Source.StartSector = startSector;
    record->Param = 0;
    record->ResultKind = 0;
    record->NodeIndex = 0;
    record->FileSystem = FS_NOT_LOADED;
    node->ImageIndex = kImageFoundPartition;
    node->SelectedIndex = kImageFoundPartition;
    node->Text = text;
    // The row is handed the node's address as an integer, which ties it to this node.
    if (Status->AddFolderRow)
        Status->AddFolderRow(text.c_str(), "", "", "", reinterpret_cast<uintptr_t>(node), 0,
                             kImageFoundPartition);
}

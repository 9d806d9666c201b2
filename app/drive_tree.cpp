// Building the drive tree: the groups, the machine's drives and disks, and
// the disk images the user adds.
#include <cstring>
#include <string>

#include "app/engine.h"
#include "app/engine_types.h"
#include "app/main_form.h"
#include "app/node_records.h"
#include "app/tree_images.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

namespace {

// Top-level groups use 10 to 12. The logical subgroups use 0 to 4, which also index
// ItemManager->LogicalSubGroups and, for 0 to 2, the drive images in AddDriveNode.
constexpr int kGroupLogical = 10, kGroupPhysical = 11, kGroupImages = 12;
constexpr int kGroupFloppy = 0, kGroupRemovable = 1, kGroupFixed = 2, kGroupRemote = 3,
              kGroupCd = 4;

void ReportNoRecord(TForm1* form) {
    ReportError(form, g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
}

// True while a load, a recovery, a search or an image save is running; rebuilding the tree and
// adding images are refused then.
bool AnyOf(const BusyFlags& busy) {
    return busy.Loading || busy.Recovering || busy.Searching || busy.SavingImage;
}

}  // namespace

// The caption comes from the language's numbered texts, with the given default when the number has
// none; an unknown type is reported and gets a fixed caption.
AnsiString GetGroupName(void* sender, int groupType) {
    switch (groupType) {
        case kGroupLogical:
            return g(49, "[ Logical Drives ]").c_str();
        case kGroupPhysical:
            return g(50, "[ Physical Drives ]").c_str();
        case kGroupImages:
            return g(51, "[ Disk Images ]").c_str();
        case kGroupFloppy:
            return g(52, "[ Floppy ... ]").c_str();
        case kGroupRemovable:
            return g(53, "[ Removable ... ]").c_str();
        case kGroupFixed:
            return g(54, "[ Fixed ... ]").c_str();
        case kGroupRemote:
            return g(55, "[ Remote ... ]").c_str();
        case kGroupCd:
            return g(56, "[ CD/DVD ... ]").c_str();
        default:
            ReportError(sender, "VZ_ItemManager: unknown group type.");
            return "Unknown group type.";
    }
}

TTreeNode* TForm1::AddGroupNode(TTreeNode* parent, int groupType) {
    // The node is created even when its record cannot be made: after the error is reported it is
    // returned without Data.
    TTreeNode* node = trDrives->Items->AddChild(parent, GetGroupName(this, groupType));
    node->ImageIndex = IMG_NONE;
    node->SelectedIndex = IMG_NONE;
    TreeNodeData* record = NewNodeRecord();
    if (record == nullptr) {
        ReportNoRecord(this);
        return node;
    }
    record->ItemType = ITEM_TYPE_GROUP;
    // The group type is kept in Param, so a node can be recognised as, say, the physical group
    // (11).
    record->Param = static_cast<uint64_t>(groupType);
    node->Data = record;
    return node;
}

void TForm1::RebuildLogicalGroup(TTreeNode* group) {
    // Deleting the children destroys the subgroup nodes, so every slot is cleared before the four
    // groups are made again.
    group->DeleteChildren();
    for (TTreeNode*& sub : ItemManager->LogicalSubGroups) sub = nullptr;
    // No drive is ever put into the remote group, so it gets no node.
    for (int type : {kGroupFloppy, kGroupRemovable, kGroupFixed, kGroupCd})
        ItemManager->LogicalSubGroups[type] = AddGroupNode(group, type);
}

void TForm1::ClearPhysicalGroup(TTreeNode* group) { group->DeleteChildren(); }

void TForm1::RebuildImageGroup(TTreeNode* group) {
    group->DeleteChildren();
    TTreeNode* node = trDrives->Items->AddChild(group, CommandCaption(CMD_ADD_IMAGE));
    node->ImageIndex = IMG_NONE;
    node->SelectedIndex = IMG_NONE;
    // The command record starts as a copy of the group's record and is then turned into the Add
    // Image command.
    TreeNodeData* record = CopyNodeRecord(NodeRecord(group));
    if (record == nullptr) {
        ReportNoRecord(this);
        return;
    }
    record->ItemType = ITEM_TYPE_COMMAND;
    record->Param = CMD_ADD_IMAGE;
    node->Data = record;
}

void TForm1::ToolButton2Click(TObject* Sender) {
    // A rebuild is refused while any work is running.
    if (AnyOf(Busy)) return;
    // Physical drives are hidden unless the setting says otherwise.
    const bool hidePhysical = Settings::ReadBool(Settings::Keys::UIHidePhysicalDrives, true);
    trDrives->Items->Clear();
    Files->Items->Clear();
    // The pointers are cleared because their nodes are gone after Clear; a hidden physical group
    // leaves PhysicalGroup null, which the later steps test.
    ItemManager->LogicalGroup = ItemManager->PhysicalGroup = ItemManager->ImagesGroup = nullptr;
    for (TTreeNode*& sub : ItemManager->LogicalSubGroups) sub = nullptr;

    ItemManager->LogicalGroup = AddGroupNode(nullptr, kGroupLogical);
    if (!hidePhysical) ItemManager->PhysicalGroup = AddGroupNode(nullptr, kGroupPhysical);
    ItemManager->ImagesGroup = AddGroupNode(nullptr, kGroupImages);
    RebuildLogicalGroup(ItemManager->LogicalGroup);
    if (ItemManager->PhysicalGroup) ClearPhysicalGroup(ItemManager->PhysicalGroup);
    RebuildImageGroup(ItemManager->ImagesGroup);
    // Images are restored and drives listed only after the groups exist, since AddImageNode and
    // AddDriveNode attach their nodes under them.
    RestoreImageSources();
    EnumerateDrives();

    ItemManager->LogicalGroup->Expand(true);
    if (ItemManager->PhysicalGroup &&
        Settings::ReadBool(Settings::Keys::UIExpandPhysicalDrivesItem, true))
        ItemManager->PhysicalGroup->Expand(true);
    ItemManager->ImagesGroup->Expand(true);
    // Subgroups left without drives are removed; the CD/DVD group is one of them every time,
    // because EnumerateDrives never fills it.
    for (TTreeNode*& sub : ItemManager->LogicalSubGroups) {
        if (sub && sub->Count == 0) {
            sub->Delete();
            sub = nullptr;
        }
    }
    TreeClickState = 0;
}

void TForm1::EnumerateDrives() {
    char roots[1024] = {};
    // The buffer holds the roots one after another, each ended by a zero and the whole list by a
    // second zero, as in "A:\", "C:\", "D:\". A result of 0, or one not smaller than the buffer
    // (meaning the buffer was too small), lists no drives at all.
    const DWORD length = GetLogicalDriveStringsA(sizeof(roots), roots);
    const bool skipFloppy = Settings::ReadBool(Settings::Keys::UIDisableFloppySeek, true);
    for (const char* root = roots; length > 0 && length < sizeof(roots) && *root;
         root += std::strlen(root) + 1) {
        const char letter = root[0];
        // Drive A is skipped unless the floppy seek setting is turned off.
        if (letter == 'A' && skipFloppy) continue;
        switch (GetDriveTypeA(root)) {
            case DRIVE_REMOVABLE:
                // A removable drive A: goes under Floppy, and any other removable drive under
                // Removable.
                AddDriveNode(static_cast<uint8_t>(letter), 0,
                             letter == 'A' ? kGroupFloppy : kGroupRemovable);
                break;
            case DRIVE_FIXED:
                AddDriveNode(static_cast<uint8_t>(letter), 0, kGroupFixed);
                break;
            case DRIVE_REMOTE:
                // Remote drives are passed on, but AddDriveNode drops them because their group
                // number is above kGroupFixed.
                AddDriveNode(static_cast<uint8_t>(letter), 0, kGroupRemote);
                break;
            default:
                break;  // unknown, no root folder, CD-ROM and RAM disks are left out
        }
    }
    // Physical disks are numbered without gaps: the first that cannot be opened ends the list.
    for (int n = 0; n < 255; ++n) {
        const std::string name = "\\\\.\\PHYSICALDRIVE" + std::to_string(n);
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) break;
        CloseHandle(handle);
        // Physical disk n appears as "Hard Drive n+1"; the handle only proves that the disk can be
        // opened.
        AddDriveNode(static_cast<uint8_t>(n), 1, 0);
    }
}

void TForm1::AddDriveNode(uint8_t id, int kind, int groupType) {
    // Kind 0 is a drive letter placed under a logical subgroup; kind 1 is a physical disk number
    // placed under the physical group.
    TTreeNode* node = nullptr;
    TreeNodeData* record = NewNodeRecord();
    if (kind == 0) {
        static const int kImages[] = {IMG_FLOPPY, IMG_REMOVABLE, IMG_FIXED};
        // kImages covers only group types 0 to 2; a higher type, or a subgroup that was not
        // created, discards the record and adds no node.
        if (groupType > kGroupFixed || ItemManager->LogicalSubGroups[groupType] == nullptr) {
            FreeItemData(this, record);
            return;
        }
        const char root[4] = {static_cast<char>(id), ':', '\\', 0};
        char label[261] = {};
        // A drive whose volume information cannot be read gets an empty label.
        if (!GetVolumeInformationA(root, label, sizeof(label), nullptr, nullptr, nullptr, nullptr,
                                   0))
            label[0] = 0;
        // For drive C labelled "System" this gives "System (C:) ".
        const AnsiString caption =
            AnsiString(label) + " (" + AnsiString(static_cast<char>(id)) + ":" + ") ";
        node = trDrives->Items->AddChild(ItemManager->LogicalSubGroups[groupType], caption);
        node->ImageIndex = kImages[groupType];
        if (record) {
            record->Source.DriveLetter = id;
            // 0xFF marks the number that does not apply: no physical disk for a drive letter, and
            // no letter for a physical disk.
            record->Source.PhysicalNumber = 0xFF;
        }
    } else {
        // With physical drives hidden there is no group, so the disk is dropped.
        if (ItemManager->PhysicalGroup == nullptr) {
            FreeItemData(this, record);
            return;
        }
        const AnsiString caption =
            AnsiString(g(66, "Hard Drive").c_str()) + " " + AnsiString(id + 1);
        node = trDrives->Items->AddChild(ItemManager->PhysicalGroup, caption);
        node->ImageIndex = IMG_PHYSICAL;
        if (record) {
            record->Source.DriveLetter = 0xFF;
            record->Source.PhysicalNumber = id;
            record->Source.Flags = VZ_PHYSICAL;
        }
    }
    // When there is no record, the node stays in the tree without data after the error is
    // reported.
    node->SelectedIndex = node->ImageIndex;
    if (record == nullptr) {
        ReportNoRecord(this);
        return;
    }
    record->ItemType = ITEM_TYPE_SOURCE;
    // Every source starts at sector 0.
    record->Source.StartSector = 0;
    node->Data = record;
}

void TForm1::AddImage(TObject* Sender) {
    if (AnyOf(Busy) || ItemManager->ImagesGroup == nullptr) return;
    // Preselects the second filter of the open dialog.
    OpenImage->FilterIndex = 2;
    if (!OpenImage->Execute()) return;
    AddImageNode(OpenImage->FileName);
    // The image is counted even when AddImageNode could not attach a record.
    ++ImageSourceCount;
    // Only the group opens: the folders listed under the other images keep
    // the state the user left them in.
    ItemManager->ImagesGroup->Expand(false);
    TreeClickState = 0;
}

TTreeNode* TForm1::AddImageNode(const AnsiString& path) {
    // The caption is only the file name; the full path is kept in the record as the copy made by
    // strdup.
    TTreeNode* node = trDrives->Items->AddChild(ItemManager->ImagesGroup, ExtractFileName(path));
    node->ImageIndex = IMG_IMAGE_SOURCE;
    node->SelectedIndex = IMG_IMAGE_SOURCE;
    TreeNodeData* record = NewNodeRecord();
    // A failed allocation or a failed copy of the path frees the record and leaves the node
    // without data; the node is returned either way.
    if (record == nullptr || (record->Source.ImageFileName = strdup(path.c_str())) == nullptr) {
        FreeItemData(this, record);
        ReportNoRecord(this);
    } else {
        record->ItemType = ITEM_TYPE_SOURCE;
        record->Source.Flags = VZ_FILE;
        node->Data = record;
    }
    return node;
}

// The images stay loaded in the source cache with the results of every scan
// run on them: a rebuilt tree gives each its node back, with a command node
// for each scan that holds results, so that neither is lost. The count of
// image sources is the count of image nodes again.
void TForm1::RestoreImageSources() {
    ImageSourceCount = 0;
    for (VZPluginSlot* slot : SourceCache->ImageSlots()) {
        TTreeNode* node = AddImageNode(slot->Identity.ImageFileName);
        ++ImageSourceCount;
        // Results are restored only for a node that got its record, once for each of the three
        // scan kinds.
        if (const TreeNodeData* record = NodeRecord(node))
            for (uint32_t id : {CMD_GENERIC_SCAN, CMD_NTFS_SCAN, CMD_FAT_SCAN})
                RestoreScanResults(node, *record, slot->Store(static_cast<int>(id)), id);
    }
}

namespace {

// The state passed to EnumChildren as its context: the command node and store the results go to,
// and how many were added.
struct Restoring {
    TForm1* Form;
    TTreeNode* Command;
    TGenericScanResult* Store;
    int Added;
};

bool RestoreResult(void* context, uint32_t index, TFoundFile* find, uint32_t scanType) {
    auto* r = static_cast<Restoring*>(context);
    // A null entry, or one that AddStoredResult refuses, is skipped without being counted; every
    // call returns true.
    if (find && r->Form->AddStoredResult(r->Command, r->Store, index, *find, scanType)) ++r->Added;
    return true;
}

}  // namespace

void TForm1::RestoreScanResults(TTreeNode* image, const TreeNodeData& imageRecord,
                                TGenericScanResult* store, uint32_t id) {
    // A scan that was not run or not finished on this image leaves no command node.
    if (store == nullptr || !store->Done) return;
    TTreeNode* command = trDrives->Items->AddChild(image, CommandCaption(id));
    command->ImageIndex = IMG_NONE;
    command->SelectedIndex = IMG_NONE;
    // The command node takes a copy of the image's record, so it refers to the same source.
    TreeNodeData* record = CopyNodeRecord(&imageRecord);
    if (record == nullptr) {
        ReportNoRecord(this);
        // A failed copy removes the command node again rather than leaving it without data.
        command->Delete();
        return;
    }
    record->ItemType = ITEM_TYPE_COMMAND;
    record->Param = id;
    command->Data = record;
    // In the order and with the captions the scan left: the rescan node
    // first, then the results, sorted as the end of a scan sorts them.
    AddRescanNode(command, record);
    Restoring restoring{this, command, store, 0};
    store->Tree.EnumChildren(TAbstractTree<TFoundFile>::kRoot, &RestoreResult, &restoring, id);
    // A scan whose results are gone (one that found nothing) leaves no node.
    if (restoring.Added == 0) {
        command->Delete();
        return;
    }
    // The alphabetical sort is skipped when the UI sort is disabled, which leaves the results in
    // enumeration order.
    if (!Settings::ReadBool(Settings::Keys::UIDisableSort, false)) command->AlphaSort(false);
}

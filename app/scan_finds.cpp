#include "app/scan_finds.h"

#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "app/engine.h"
#include "app/engine_types.h"
#include "app/main_form.h"
#include "app/node_records.h"
#include "app/tree_images.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "disk/source/vz_source.h"
#include "scan/formatdb/format_store.h"
#include "scan/tasks/scan_find.h"
#include "scan/tasks/x_format_store.h"

namespace {

using Tree = TAbstractTree<TFoundFile>;

constexpr int kHiveNoIcon = 38;
constexpr int kFatFolderImage = 34;
constexpr int kPartitionImage = 27;

PoolRef AppendText(TGenericScanResult* store, const std::string& text) {
    if (text.empty() || text.size() >= UINT32_MAX) return PoolRef{0, 0};
    return store->Pool.Append(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

void LowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Keeps a text within `room` bytes, cut on a character boundary.
std::string CutText(std::string text, size_t room) {
    if (text.size() < room) return text;
    size_t n = room - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

// The folder of finds without an extension, named once per scan window.
const std::string& NoExtensionName(TForm1* form) {
    if (form->NoExtensionHive.empty()) form->NoExtensionHive = NoExtensionFolderName();
    return form->NoExtensionHive;
}

// The result folder the current find is filed under: its extension, or the
// folder of finds without one.
const std::string& FolderName(TForm1* form) {
    return form->CurrentHiveExt.empty() ? NoExtensionName(form) : form->CurrentHiveExt;
}

bool ViewingCurrentNode(TForm1* form) {
    TTreeNode* current = form->Status.CurrentNode;
    return current != nullptr && form->trDrives->Selected == current;
}

// A new result folder gets its row at once while the user looks at the
// scan's node, as the single-threaded scan's folders do: the list then shows
// what the tree shows, without a click on the node again.
void ShowNewFolderRow(TForm1* form, const std::string& text, TTreeNode* node, int image) {
    if (node == nullptr || !ViewingCurrentNode(form) ||
        form->Status.CurrentNode != form->CurrentResultNode || form->Status.AddFolderRow == nullptr)
        return;
    form->Status.AddFolderRow(text.c_str(), "", "", "", reinterpret_cast<uintptr_t>(node), 1,
                              image);
}

// The partition source node of a find on a whole disk, as the listing of a
// disk makes them, but at the boot sector the finder reported.
void AddPartitionNode(TForm1* form, const std::string& label, uint32_t drive, uint32_t flags,
                      units::Sectors bootSector) {
    if (flags & VZ_FILE) {
        ReportError(form->ItemManager.get(),
                    "ItemManager::AddSource => [Debug] OpenFlag or FileName does not valid");
        return;
    }
    TTreeNode* node = form->trDrives->Items->AddChild(form->CurrentResultNode, label.c_str());
    node->ImageIndex = kPartitionImage;
    node->SelectedIndex = kPartitionImage;
    TreeNodeData* record = NewNodeRecord();
    if (record == nullptr) {
        ReportError(form, g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
    } else {
        record->ItemType = ITEM_TYPE_SOURCE;
        record->Source =
            FoundVolumeSource(static_cast<uint8_t>(drive & 0xFF), flags, bootSector.value);
        node->Data = record;
    }
    if (ViewingCurrentNode(form) && form->Status.CurrentNode == form->CurrentResultNode &&
        form->Status.AddFolderRow != nullptr)
        form->Status.AddFolderRow(label.c_str(), "", "", "", reinterpret_cast<uintptr_t>(node), 0,
                                  kPartitionImage);
}

// Files a find of types 1 and 4 under its folder and shows it where the user looks.
void FileUnderHive(TForm1* form, TGenericScanResult* store, uint32_t folder,
                   const TFoundFile& find) {
    const uint32_t index = store->Tree.AddChild(folder, &find);
    TTreeNode* current = form->Status.CurrentNode;
    if (index != 0 && ViewingCurrentNode(form) && current != form->CurrentResultNode &&
        current->GetParent() == form->CurrentResultNode) {
        const TreeNodeData* record = NodeRecord(current);
        if (record != nullptr && record->ItemType == ITEM_TYPE_RESULT_FOLDER &&
            record->NodeIndex == static_cast<intptr_t>(folder))
            RenderFoundFile(store->Find(index), store, index, &form->Status);
    }
    for (TForm1::HIVE_DATA& hive : form->Hives) {
        if (hive.HiveIndex != folder) continue;
        ++hive.Count;
        if (hive.Node != nullptr)
            hive.Node->Text = ZEMTA::ResultGroupCaption(FolderName(form), hive.Count).c_str();
        break;
    }
}

}  // namespace

void SetFormatTable(void* owner, ZEMTA::X_FormatStore* formats) {
    if (auto* form = static_cast<TForm1*>(owner)) form->FormatTable = formats;
}

namespace {

// Files each kind of find: the partition at once, the rest under their
// result folders. `Folder` is the folder to file `Find` under, 0 for none.
struct Filing {
    TForm1* Form;
    TGenericScanResult* Store;
    uint32_t ScanType;
    TFoundFile Find{};
    uint32_t Folder = 0;

    // A file find goes into the folder of its extension (Form->CurrentHiveExt).
    void FileFind(const std::string& name, uint64_t start, uint64_t size) {
        Folder = FindOrAddHive(Form, Store, ScanType);
        Find.Name = AppendText(Store, name);
        Find.Extension = AppendText(Store, Form->CurrentHiveExt);
        Find.Start = start;
        Find.Size = size;
    }

    // False when the find names no format of the table.
    bool operator()(const ZEMTA::FormatFind& f) {
        TFormatStore* table = Form->FormatTable;
        if (table == nullptr || f.Slot >= table->Count || f.Slot >= kFormatSlots) return false;
        const FormatRecord& record = table->Records[f.Slot];
        Form->CurrentHiveExt = table->Text(record.Extension);
        Form->DisplayName = CutText(std::string(table->Text(record.Name)) + " " +
                                        std::to_string(Form->FoundCount) + Form->CurrentHiveExt,
                                    kDisplayNameSize);
        FileFind(Form->DisplayName, f.Start.value, f.Size.value);
        return true;
    }
    bool operator()(const ZEMTA::FileRecordFind& f) {
        Form->CurrentHiveExt = f.Extension;
        FileFind(f.Name, f.Record.value, f.Size.value);
        return true;
    }
    bool operator()(const ZEMTA::FolderFind& f) {
        Form->CurrentHiveExt = f.Name;
        Form->FoundFolderStart = f.Start.value;
        FindOrAddHive(Form, Store, ScanType);
        return true;
    }
    // Stored, like the single-threaded engine's, by the boot sector's number.
    bool operator()(const ZEMTA::PartitionFind& f) {
        Form->CurrentHiveExt = f.Label;
        Find.Name = AppendText(Store, Form->CurrentHiveExt);
        Find.Start = f.BootSector.value;
        Find.Extension = PoolRef{f.Drive, f.SourceFlags};
        Form->FoundHiveIndex = Store->Tree.AddChild(Tree::kRoot, &Find);
        AddPartitionNode(Form, Form->CurrentHiveExt, f.Drive, f.SourceFlags, f.BootSector);
        return true;
    }
};

}  // namespace

void OnFoundFile(void* owner, ZEMTA::GenericScanContext* context, const ZEMTA::FoundItemMsg* item) {
    auto* form = static_cast<TForm1*>(owner);
    if (form == nullptr || context == nullptr || item == nullptr) return;
    TGenericScanResult* store = context->Store;
    const uint32_t type = context->ScanType;
    if (store == nullptr || form->CurrentResultNode == nullptr) return;
    const std::optional<ZEMTA::ScanFind> find = ZEMTA::ReadFind(*item, static_cast<int32_t>(type));
    if (!find) return;
    Filing filing{form, store, type};
    if (!std::visit(filing, *find)) return;
    if (form->FoundCount == 0) form->CurrentResultNode->Expand(false);
    if ((type == SCAN_FORMATS || type == SCAN_NTFS_RECORDS) && filing.Folder != 0)
        FileUnderHive(form, store, filing.Folder, filing.Find);
    ++form->FoundCount;
}

uint32_t FindOrAddHive(TForm1* form, TGenericScanResult* store, uint32_t scanType) {
    if (form == nullptr || store == nullptr) return 0;
    if (scanType != SCAN_FAT_FOLDERS) {
        LowerAscii(form->CurrentHiveExt);
        form->FoundHiveIndex = 0;
        HiveLookup lookup{form, store};
        store->Tree.EnumChildren(Tree::kRoot, &CompareHiveName, &lookup, 0);
        if (form->FoundHiveIndex != 0) return form->FoundHiveIndex;
    }
    const std::string text = scanType == SCAN_FAT_FOLDERS ? form->CurrentHiveExt : FolderName(form);
    TFoundFile hive{};
    if (scanType == SCAN_FORMATS || scanType == SCAN_NTFS_RECORDS) {
        hive.Extension = AppendText(store, text);
        int image = FileTypeIcon(form->treeImages, text.c_str(), false);
        if (image == -1) image = kHiveNoIcon;
        form->FoundHiveIndex = store->Tree.AddChild(Tree::kRoot, &hive);
        if (form->FoundHiveIndex == 0) return 0;
        TTreeNode* node =
            form->ItemManager->AddChildItemEx(form->CurrentResultNode, text.c_str(), image,
                                              static_cast<int32_t>(scanType), form->FoundHiveIndex);
        if (node != nullptr) node->SelectedIndex = image;
        form->Hives.push_back({node, 0, form->FoundHiveIndex});
        ShowNewFolderRow(form, text, node, image);
    } else if (scanType == SCAN_FAT_FOLDERS) {
        hive.Name = AppendText(store, text);
        hive.Start = form->FoundFolderStart;
        form->FoundHiveIndex = store->Tree.AddChild(Tree::kRoot, &hive);
        if (form->FoundHiveIndex == 0) return 0;
        TTreeNode* node =
            form->ItemManager->AddChildItem(form->CurrentResultNode, kFatFolderImage, text.c_str(),
                                            form->FoundFolderStart, 0, SCAN_FAT_FOLDERS);
        ShowNewFolderRow(form, text, node, kFatFolderImage);
    } else {
        return 0;
    }
    return form->FoundHiveIndex;
}

bool CompareHiveName(void* context, uint32_t index, TFoundFile* node, uint32_t) {
    auto* lookup = static_cast<HiveLookup*>(context);
    TForm1* form = lookup != nullptr ? lookup->Form : nullptr;
    TGenericScanResult* store = lookup != nullptr ? lookup->Store : nullptr;
    if (form == nullptr || store == nullptr || node == nullptr) return false;
    const PoolRef ref = node->Extension;
    const char* text = "";
    if (ref.Length != 0) {
        TVariableDynamicArray& pool = store->Pool;
        // A reference outside the pool, or one that is not a text, ends the walk.
        if (pool.Data == nullptr || ref.Offset > pool.Used || ref.Length > pool.Used - ref.Offset ||
            pool.Data[ref.Offset + ref.Length - 1] != 0)
            return false;
        char* stored = reinterpret_cast<char*>(pool.Data + ref.Offset);
        // The folder of finds without an extension keeps its name as made.
        if (IsNoExtensionFolder(stored, NoExtensionName(form))) {
            if (!form->CurrentHiveExt.empty()) return true;
            form->FoundHiveIndex = index;
            return false;
        }
        for (uint32_t i = 0; i + 1 < ref.Length && stored[i] != '\0'; ++i)
            if (stored[i] >= 'A' && stored[i] <= 'Z')
                stored[i] = static_cast<char>(stored[i] - 'A' + 'a');
        text = stored;
    }
    if (FolderName(form) != text) return true;
    form->FoundHiveIndex = index;
    return false;
}

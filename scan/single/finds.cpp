// Registration of finds in the result store of the running scan type, and
// the result folders ("hives") that group them in the store and in the drive
// tree. The store is only appended to, on the scan thread; every tree and
// list operation is carried to the main thread.
#include <cstring>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/system/disk_units.h"
#include "core/tavro/text/format.h"
#include "core/tavro/text/lang.h"
#include "disk/items/item_manager.h"
#include "disk/source/vz_source.h"
#include "platform/vcl/mainthread.h"
#include "platform/win32/win32.h"
#include "scan/single/scanner.h"
#include "scan/tasks/scan_find.h"

namespace {

using Tree = TAbstractTree<TFoundFile>;

// Stores the text with its closing zero, so "jpg" takes 4 bytes of the pool; empty text, or text
// too long for a 32-bit length, gives the empty reference {0,0} without touching the pool.
PoolRef AppendText(TGenericScanResult* store, const char* text) {
    const size_t n = std::strlen(text);
    if (n == 0 || n >= UINT32_MAX) return PoolRef{0, 0};
    return store->Pool.Append(text, static_cast<uint32_t>(n + 1));
}

// Works in place and changes only the bytes 'A' to 'Z', so bytes of multi-byte UTF-8 characters
// pass unchanged; it stops at the first zero or after n bytes.
void LowerAscii(char* text, size_t n) {
    for (size_t i = 0; i < n && text[i] != '\0'; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

// Copies text into a buffer of `room` bytes, cut on a character boundary.
void CopyCut(char* out, size_t room, const std::string& text) {
    // When the text is longer than room-1, the cut backs up over continuation bytes (10xxxxxx) so
    // no character is split: with room 4 and "ab\xC3\xA9", n starts at 3, text[3] is a
    // continuation byte so n becomes 2, and only "ab" is copied.
    size_t n = text.size() < room - 1 ? text.size() : room - 1;
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The result folder a find's extension files it under.
const char* FolderNameFor(const TScanner& s) {
    // Finds without an extension are filed under the scan's no-extension folder name.
    return s.ExtensionBuffer[0] != '\0' ? s.ExtensionBuffer : s.NoExtensionName.c_str();
}

// Both a missing image list and a -1 from the resolver end as kScanImageNoIcon.
int IconFor(ThreadStatus* status, const char* extension) {
    const int icon = status && status->TreeImages
                         ? ResolveFileTypeIcon(status->TreeImages, extension, false)
                         : -1;
    return icon == -1 ? kScanImageNoIcon : icon;
}

}  // namespace

// FoundStart is made relative to the partition in place, so each find must pass through here once.
// The flags choose whether the extension and the three times are kept; text finds are only
// counted.
void TScanner::RegisterFileGeneric() {
    ++FoundCounter;
    FoundStart -= PartitionStart;
    switch (ScanType) {
        case SCAN_NTFS_RECORDS:
            AddToHive(true, true);
            break;
        case SCAN_FAT_FOLDERS:
            AddToHive(false, false);
            break;
        case SCAN_FORMATS:
            AddToHive(true, false);
            break;
        case SCAN_PARTITIONS:
            RegisterPartition();
            break;
        case SCAN_TEXT:
            break;
        default:
            ReportError(this, "TScanner::RegisterFileGeneric => Unregistered scan type");
            break;
    }
}

void TScanner::AddToHive(bool withExtension, bool withTimes) {
    if (Store == nullptr) return;
    // A FAT folder find carries no extension, and GetHiveByExt then always gives it a folder of
    // its own.
    if (!withExtension) ExtensionBuffer[0] = '\0';
    HiveIndex = GetHiveByExt();
    // Zero means no folder could be had (none made, or a scan type without folders), and the find
    // is dropped.
    if (HiveIndex == 0) return;
    Scratch = TFoundFile{};
    Scratch.Name = AppendText(Store, NameBuffer);
    if (withExtension) Scratch.Extension = AppendText(Store, ExtensionBuffer);
    Scratch.Start = FoundStart;
    Scratch.Size = FoundSize;
    if (withTimes)
        for (int i = 0; i < 3; ++i) Scratch.Times[i] = FoundTimes[i];
    LastNewIndex = Store->Tree.AddChild(HiveIndex, &Scratch);
    // Only finds filed under an extension folder are counted, and only when the store took the
    // record.
    if (LastNewIndex != 0 && withExtension) CountInGroup(HiveIndex);
}

// Captions are refreshed on a group's first find, or when kGroupCaptionsMs have passed since the
// last refresh; the unsigned subtraction still works after GetTickCount wraps. A hive with no
// group, such as a FAT folder, is ignored.
void TScanner::CountInGroup(uint32_t hive) {
    for (Group& g : groups_) {
        if (g.Hive != hive) continue;
        ++g.Finds;
        const uint32_t now = GetTickCount();
        if (g.Finds == 1 || now - captionsShownAt_ >= kGroupCaptionsMs) ShowGroupCaptions();
        return;
    }
}

void TScanner::ShowGroupCaptions() {
    if (groups_.empty()) return;
    // The time is taken before the main-thread work, so CountInGroup measures from the request,
    // not from the redraw.
    captionsShownAt_ = GetTickCount();
    vcl::OnMainThread([this] {
        TTreeNode* parent = Status != nullptr ? Status->CurrentNode : nullptr;
        if (parent == nullptr) return;
        // The nodes are looked up under the scan's node each time, by the
        // group their record names: one the tree has lost meanwhile is left.
        for (int i = 0; i < parent->Count; ++i) {
            TTreeNode* node = parent->Item[i];
            const TreeNodeData* record = TreeNodeDataOf(node);
            if (record == nullptr || record->ItemType != ITEM_TYPE_RESULT_FOLDER ||
                record->ResultKind != static_cast<int32_t>(ScanType))
                continue;
            for (Group& g : groups_) {
                // A node belongs to a group when its NodeIndex equals the hive index NewHive gave
                // AddChildItemEx; groups whose shown count already matches are skipped, so
                // repeated calls rewrite only changed captions.
                if (static_cast<intptr_t>(g.Hive) != record->NodeIndex || g.Shown == g.Finds)
                    continue;
                node->Text = ZEMTA::ResultGroupCaption(g.Folder, g.Finds).c_str();
                g.Shown = g.Finds;
            }
        }
    });
}

uint32_t TScanner::GetHiveByExt() {
    // The extension is lowered first, so folder lookup ignores ASCII case: "JPG" and "jpg" share
    // one folder.
    LowerAscii(ExtensionBuffer, sizeof ExtensionBuffer);
    switch (ScanType) {
        case SCAN_NTFS_RECORDS:
        case SCAN_FORMATS:
            // NTFS and format scans reuse the folder of the same extension and make one only when
            // none matches.
            if (const uint32_t found = FindMatchingHive()) return found;
            return NewHive();
        case SCAN_FAT_FOLDERS:
            return NewHive();
        case SCAN_PARTITIONS:
            ReportError(this, "TScanner::GetHiveByExt => GetHive not applied to partition scan!");
            return 0;
        default:
            ReportError(this, "TScanner::GetHiveByExt => Unregistered scan type");
            return 0;
    }
}

uint32_t TScanner::FindMatchingHive() {
    // The enumeration callback sets HiveIndex and stops at the first match; zero is left when
    // nothing matches.
    HiveIndex = 0;
    if (Store != nullptr)
        Store->Tree.EnumChildren(Tree::kRoot, &TScanner::OnEnumHivesCompare, this, 0);
    return HiveIndex;
}

// Returns true to go on to the next folder and false to stop, either at a match or at a bad pool
// reference.
bool TScanner::OnEnumHivesCompare(void* context, uint32_t index, TFoundFile* node, uint32_t) {
    auto* s = static_cast<TScanner*>(context);
    const char* text = "";
    const PoolRef ref = node->Extension;
    if (ref.Length != 0) {
        TVariableDynamicArray& pool = s->Store->Pool;
        // A reference outside the pool, or one that is not a text, ends the lookup.
        if (pool.Data == nullptr || ref.Offset > pool.Used || ref.Length > pool.Used - ref.Offset ||
            pool.Data[ref.Offset + ref.Length - 1] != 0)
            return false;
        char* stored = reinterpret_cast<char*>(pool.Data + ref.Offset);
        // The folder of finds without an extension keeps its name as made.
        if (IsNoExtensionFolder(stored, s->NoExtensionName)) {
            // The no-extension folder matches only a find without an extension, whatever text the
            // find's extension has.
            if (s->ExtensionBuffer[0] != '\0') return true;
            s->HiveIndex = index;
            return false;
        }
        // The stored extension is lowered in the pool itself, so the comparison below is
        // case-blind on both sides.
        LowerAscii(stored, ref.Length);
        text = stored;
    }
    if (std::strcmp(text, FolderNameFor(*s)) != 0) return true;
    s->HiveIndex = index;
    return false;
}

uint32_t TScanner::NewHive() {
    Scratch = TFoundFile{};
    std::string text;
    int image = kScanImageFatFolder;
    // A FAT folder is named after the sector where it was found and keeps that start; other
    // folders keep their extension text as their name.
    if (ScanType == SCAN_FAT_FOLDERS) {
        text = ZEMTA::FolderFindName(units::SectorOf(units::Bytes{FoundStart}, SectorSize));
        Scratch.Name = AppendText(Store, text.c_str());
        Scratch.Start = FoundStart;
    } else {
        text = FolderNameFor(*this);
        Scratch.Extension = AppendText(Store, text.c_str());
    }
    const uint32_t index = Store->Tree.AddChild(Tree::kRoot, &Scratch);
    if (index == 0) return 0;
    LastNewIndex = index;
    const uint64_t start = FoundStart;
    vcl::OnMainThread([&] {
        if (Status == nullptr || Status->ItemManager == nullptr) return;
        TTreeNode* node = nullptr;
        if (ScanType == SCAN_FAT_FOLDERS) {
            node = Status->ItemManager->AddChildItem(Status->CurrentNode, image, text.c_str(),
                                                     start, 0, SCAN_FAT_FOLDERS);
        } else {
            image = IconFor(Status, text.c_str());
            node = Status->ItemManager->AddChildItemEx(Status->CurrentNode, text.c_str(), image,
                                                       static_cast<int32_t>(ScanType), index);
            if (node) node->SelectedIndex = image;
        }
        IconIndex = image;
        LastNode = node;
        ShowFolderRow(text.c_str(), node, 1, image);
        ExpandCurrentNode();
    });
    // Only extension folders get a group, the only ones CountInGroup and ShowGroupCaptions count
    // and caption.
    if (ScanType != SCAN_FAT_FOLDERS) groups_.push_back({index, text});
    return index;
}

// A partition find is stored, like the multithreaded engine's, by the number
// of its boot sector on the scanned disk: the unit of the node it opens.
void TScanner::RegisterPartition() {
    // The caption reads as the found name, the size in brackets, then "  Sector " and the sector
    // number.
    const units::Sectors sector = units::SectorOf(units::Bytes{FoundStart}, SectorSize);
    PartitionCaption = std::string(NameBuffer) + " (" +
                       FormatSizeGb(FoundSize, static_cast<int32_t>(SectorSize)) + ")  Sector " +
                       std::to_string(sector.value);
    if (Store != nullptr) {
        Scratch = TFoundFile{};
        Scratch.Name = AppendText(Store, PartitionCaption.c_str());
        // The extension field carries the drive number as Offset and the source flags as Length;
        // OnEnumItemsAddItem reads them back the same way.
        Scratch.Extension = PoolRef{PartitionDrive, PartitionFlags};
        Scratch.Start = sector.value;
        Scratch.Size = FoundSize;
        LastNewIndex = Store->Tree.AddChild(Tree::kRoot, &Scratch);
    }
    vcl::OnMainThread([&] {
        LastNode =
            AddPartitionSourceNode(PartitionCaption, PartitionDrive, PartitionFlags, sector.value);
        if (LastNode) ShowFolderRow(PartitionCaption.c_str(), LastNode, 0, kScanImagePartition);
        ExpandCurrentNode();
    });
}

TTreeNode* TScanner::AddPartitionSourceNode(const std::string& caption, uint32_t drive,
                                            uint32_t flags, uint64_t sector) {
    if (Status == nullptr || Status->Tree == nullptr) return nullptr;
    // File sources are refused, so a partition node is made only for physical or disc sources.
    if (flags & VZ_FILE) {
        ReportError(Status->ItemManager,
                    "ItemManager::AddSource => [Debug] OpenFlag or FileName does not valid");
        return nullptr;
    }
    // The node stays in the tree with its image and caption even when no record could be made for
    // it.
    TTreeNode* node = Status->Tree->Items->AddChild(Status->CurrentNode, "");
    TreeNodeData* record = NewTreeNodeData();
    if (record == nullptr) {
        ReportError(this, g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
    } else {
        record->ItemType = ITEM_TYPE_SOURCE;
        // Only the low 8 bits of the drive number are passed on.
        record->Source = FoundVolumeSource(static_cast<uint8_t>(drive & 0xFF), flags, sector);
        node->Data = record;
    }
    node->ImageIndex = kScanImagePartition;
    node->SelectedIndex = kScanImagePartition;
    node->Text = caption.c_str();
    return node;
}

// Rebuilds one drive-tree node from a stored result when stored results are listed again; without
// an item manager it returns false, which stops the listing.
bool TScanner::OnEnumItemsAddItem(void* context, uint32_t index, TFoundFile* node, uint32_t) {
    auto* s = static_cast<TScanner*>(context);
    ThreadStatus* status = s->Status;
    if (status == nullptr || status->ItemManager == nullptr) return false;
    const TVariableDynamicArray& pool = s->Store->Pool;
    std::string text;
    int image = kScanImageFatFolder;
    TTreeNode* made = nullptr;
    switch (s->ScanType) {
        case SCAN_NTFS_RECORDS:
        case SCAN_FORMATS: {
            text = pool.TextAt(node->Extension);
            image = IconFor(status, text.c_str());
            // The count the scan showed, taken from what the store holds.
            const std::string caption = ZEMTA::StoredGroupCaption(*s->Store, index, text);
            made = status->ItemManager->AddChildItemEx(status->CurrentNode, caption.c_str(), image,
                                                       static_cast<int32_t>(s->ScanType), index);
            break;
        }
        case SCAN_FAT_FOLDERS:
            text = pool.TextAt(node->Name);
            made = status->ItemManager->AddChildItem(status->CurrentNode, image, text.c_str(),
                                                     node->Start, 0, SCAN_FAT_FOLDERS);
            break;
        case SCAN_PARTITIONS:
            text = pool.TextAt(node->Name);
            image = kScanImagePartition;
            // The drive number and flags come back out of the Extension field where
            // RegisterPartition put them.
            made = s->AddPartitionSourceNode(text, node->Extension.Offset, node->Extension.Length,
                                             node->Start);
            break;
        default:
            ReportError(s, "TScanner::OnEnumItemsAddItem => Unregistered scan type");
            return false;
    }
    s->ShowFolderRow(text.c_str(), made, 1, image);
    return true;
}

void TScanner::ShowFolderRow(const char* text, TTreeNode* node, uint8_t deleted, int image) {
    // The node pointer goes to the row as a number, which ties the row to its tree node.
    if (Status != nullptr && Status->AddFolderRow != nullptr)
        Status->AddFolderRow(text, "", "", "", reinterpret_cast<uintptr_t>(node), deleted, image);
}

void TScanner::ExpandCurrentNode() {
    if (Status != nullptr && Status->CurrentNode != nullptr) Status->CurrentNode->Expand(false);
}

void TScanner::SetFoundName(const std::string& name) {
    // Long names are cut to the buffer on a character boundary and always end with a zero.
    CopyCut(NameBuffer, sizeof NameBuffer, name);
}

void TScanner::SetFoundExtension(const std::string& extension) {
    // The cut extension is lowered later, by GetHiveByExt, not here.
    CopyCut(ExtensionBuffer, sizeof ExtensionBuffer, extension);
}

#include "disk/walk/file_enum.h"

#include <algorithm>

#include "core/tavro/strings/rows.h"
#include "disk/cache/past_end.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "disk/source/target_name.h"

using TAVRO::System::Strings::IsFolderRow;

namespace {

TListView* WalkedList(const ThreadStatus* status) { return status ? status->FileList : nullptr; }

// A command row ("( Generic Scan Results )" and the like) runs its scan when
// opened: it is selected only by the user's own hand, never with a level.
bool IsCommandRow(const TListItem* row) {
    if (!IsFolderRow(row)) return false;
    const TreeNodeData* record = TreeNodeDataOf(static_cast<const TTreeNode*>(row->Data));
    return record && record->ItemType == ITEM_TYPE_COMMAND;
}

void SelectLevel(TListView* list, int first, int end) {
    for (int i = first; i < end; ++i) {
        TListItem* row = list->Items->Item[i];
        row->Selected = !IsCommandRow(row);
    }
}

}  // namespace

void TFileEnum::StopWalk() {
    Stop = 1;
    Depth = 0;
    path_.clear();
    onPath_.clear();
}

TFileEnum::FolderKey TFileEnum::KeyOf(const TreeNodeData& record) {
    const VZ_Source& s = record.Source;
    return FolderKey{s.ImageFileName ? s.ImageFileName : "",
                     s.Flags,
                     s.DriveLetter,
                     s.PhysicalNumber,
                     s.StartSector,
                     record.Param,
                     record.ItemType,
                     record.ResultKind,
                     record.NodeIndex};
}

bool TFileEnum::ShouldEnter(const TreeNodeData* record) {
    if (!record) return false;
    // A folder met again on the way down (a looping FAT folder) ends there.
    if (onPath_.count(KeyOf(*record))) return false;
    if (record->ItemType != ITEM_TYPE_COMMAND) return true;
    // A scan command is entered only when its scan has results to walk.
    VZPluginSlot* slot = Cache ? Cache->GetSourceFromCache(&record->Source, true, false) : nullptr;
    return slot && slot->IsScanned(static_cast<int>(record->Param));
}

void TFileEnum::SaveSelection() {
    TListView* list = WalkedList(Status);
    const int count = list ? list->Items->Count : 0;
    TopSelection.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        TopSelection[static_cast<size_t>(i)] = list->Items->Item[i]->Selected ? 1 : 0;
}

void TFileEnum::RestoreLevel() {
    const Level& level = Levels[static_cast<size_t>(Depth)];
    // The level is listed again only to walk on: what its listing tells was
    // told when it was first listed.
    struct Relisting {
        VZ_SourceCache* cache;
        explicit Relisting(VZ_SourceCache* c) : cache(c) {
            if (cache) cache->WalkRelisting = 1;
        }
        ~Relisting() {
            if (cache) cache->WalkRelisting = 0;
        }
    } relisting(Cache);
    // A level without a node (a list filled by other means) keeps its rows as they are.
    if (level.Node) {
        if (Status && Status->Tree) Status->Tree->Selected = level.Node;
        if (OnRunNode) OnRunNode(level.Node);
    }
    if (WaitWorkState) WaitWorkState();
    if (WaitIdle) WaitIdle();
    TListView* list = WalkedList(Status);
    const int count = list ? list->Items->Count : 0;
    Row = static_cast<int>(level.RowIndex) < count
              ? list->Items->Item[static_cast<int>(level.RowIndex)]
              : nullptr;
    const int end = std::min(count, static_cast<int>(level.RowCount));
    // The top level gets back the user's whole selection, the rows already
    // walked included; a level below is walked whole from the next row on.
    if (Depth > 0) return SelectLevel(list, static_cast<int>(level.RowIndex) + 1, end);
    for (int i = 0; i < end; ++i)
        list->Items->Item[i]->Selected =
            static_cast<size_t>(i) < TopSelection.size() && TopSelection[static_cast<size_t>(i)];
}

void TFileEnum::SaveLevel() {
    if (Levels.size() <= static_cast<size_t>(Depth)) Levels.resize(static_cast<size_t>(Depth) + 1);
    Level& level = Levels[static_cast<size_t>(Depth)];
    level.RowCount = RowCount;
    if (Depth == 0) SaveSelection();
    level.RowIndex = RowIndex;
    level.TargetLength = static_cast<size_t>(Target.Length());
    // The caption comes from the disk: cleaned, it stays one level below the target.
    AppendTargetName(Target.str(), Caption.c_str());
    level.Node = ListedNode;
}

void TFileEnum::EnterFolder() {
    TListView* list = WalkedList(Status);
    // The open callback opens the first selected row: make it this one.
    list->ClearSelection();
    Row->Selected = true;
    if (OnOpen) OnOpen();
    if (WaitWorkState) WaitWorkState();
    if (WaitIdle) WaitIdle();
    if (TListView* opened = WalkedList(Status)) SelectLevel(opened, 0, opened->Items->Count);
    path_.push_back(KeyOf(*FolderData));
    onPath_.insert(path_.back());
    ++Depth;
}

TListItem* TFileEnum::BackToLevel() {
    Target.SetLength(static_cast<int>(Levels[static_cast<size_t>(Depth)].TargetLength));
    RestoreLevel();
    TListView* list = WalkedList(Status);
    return list && Row ? list->GetNextItem(Row, vcl::sdAll, Filter) : nullptr;
}

// The levels are walked in one loop rather than by recursion: a damaged or
// crafted volume can nest folders deeper than any stack holds.
void TFileEnum::Walk() {
    TListView* list = WalkedList(Status);
    if (!list || !OnFile) return;
    // A walk that was stopped from outside (the Cancel button) left its path.
    path_.clear();
    onPath_.clear();
    const int32_t top = Depth;
    StoppedEarly = false;
    TListItem* row = list->GetNextItem(nullptr, vcl::sdAll, Filter);
    for (;;) {
        while (row && !Stop) {
            ListedNode = Status->CurrentNode;
            RowCount = static_cast<uint32_t>(list->Items->Count);
            RowIndex = static_cast<uint32_t>(row->Index);
            Caption = row->Caption;
            Row = row;
            const bool isFile = !IsFolderRow(row);
            // Told before the row goes to the callback, which names the cause.
            RowUnread = isFile || !Cache ? FolderUnread{} : FolderEntriesUnread(*Cache, *row);
            if (!OnFile(row, Target, isFile, Depth)) {
                StoppedEarly = true;
                return StopWalk();
            }
            if (isFile) {
                row = list->GetNextItem(row, vcl::sdAll, Filter);
                continue;
            }
            SaveLevel();
            FolderNode = static_cast<TTreeNode*>(row->Data);
            FolderData = TreeNodeDataOf(FolderNode);
            if (FolderData && RowUnread) {
                // Its entries cannot be read: its line said so, there is
                // nothing in it to walk, and this level's list is as it
                // was, so the walk goes on with the next row.
                Target.SetLength(static_cast<int>(Levels[static_cast<size_t>(Depth)].TargetLength));
                row = list->GetNextItem(row, vcl::sdAll, Filter);
                continue;
            }
            if (ShouldEnter(FolderData)) {
                EnterFolder();
                list = WalkedList(Status);
                row = list ? list->GetNextItem(nullptr, vcl::sdAll, Filter) : nullptr;
            } else {
                row = BackToLevel();
                list = WalkedList(Status);
                if (!list) return;
            }
        }
        // A stop from outside leaves the depth and the lists as they are.
        // Rows may be left on this level, or on the levels above it.
        if (Stop) {
            StoppedEarly = row != nullptr || Depth > top;
            return;
        }
        if (Depth <= top) return;
        --Depth;
        onPath_.erase(path_.back());
        path_.pop_back();
        row = BackToLevel();
        list = WalkedList(Status);
        if (!list) return;
    }
}

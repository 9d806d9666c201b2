/*
 * Keeps each search result row's private node record in a static map keyed by the row's address.
 * Each record is owned by a unique_ptr whose deleter calls FreeItemData. CopyListItem creates a
 * row's entry, FreeListItemData (called from the list's deletion handler) drops it, and
 * GetListItemData looks it up.
 */
#include "app/search_rows.h"

#include <map>
#include <memory>

#include "app/node_records.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/lang.h"

namespace {

struct RecordFree {
    void operator()(TreeNodeData* record) const { FreeItemData(nullptr, record); }
};

// Rows live on the main thread only, so no lock guards the map.
std::map<const TListItem*, std::unique_ptr<TreeNodeData, RecordFree>>& Records() {
    static std::map<const TListItem*, std::unique_ptr<TreeNodeData, RecordFree>> records;
    return records;
}

}  // namespace

// If the record cannot be allocated, an error is reported but the row is still added, and it then
// has no record.
TListItem* CopyListItem(void* sender, TCustomListView* target, TListItem* source, TTreeNode* node) {
    if (target == nullptr || source == nullptr) return nullptr;
    TListItem* row = target->Items->Add();
    row->Caption = source->Caption;
    row->ImageIndex = source->ImageIndex;
    // Only the Data pointer is copied, so the result row and its source row point at the same
    // data.
    row->Data = source->Data;
    for (int i = 0; i < source->SubItems->Count; ++i)
        row->SubItems->Add(source->SubItems->Strings[i]);
    const TreeNodeData* nodeRecord = node ? NodeRecord(node) : nullptr;
    TreeNodeData* record = nodeRecord ? CopyNodeRecord(nodeRecord) : NewNodeRecord();
    if (record == nullptr)
        ReportError(sender, g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
    // The "~Source" column stays, empty: the record goes with the row itself.
    row->SubItems->Add("");
    // A new row may get the address of a deleted row. Erasing first makes sure a row without a new
    // record does not inherit an old one.
    Records().erase(row);
    if (record) Records()[row].reset(record);
    TAVRO::System::Strings::SetFolderRowMark(row, TAVRO::System::Strings::IsFolderRow(source));
    return row;
}

void FreeListItemData(void* sender, TListItem* row) { Records().erase(row); }

TreeNodeData* GetListItemData(const TListItem* row) {
    if (row == nullptr) return nullptr;
    auto it = Records().find(row);
    return it == Records().end() ? nullptr : it->second.get();
}

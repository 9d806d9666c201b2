/*
 * Runs the Change File Size dialog for one row of a generic-scan result folder. The main window
 * hands over the tree node and the list row. GenericStoreOf reaches the result store only through
 * a source already in the cache, CanChangeSize asks whether that scan is done, and
 * FindSelectedItemRecord turns the row's Data number into the store's record. On show the spin
 * edit gets the record's size in whole megabytes, and Change writes the new size back to both the
 * record and the row.
 */
#include "app/dialogs/file_size_form.h"

#include <algorithm>

#include "disk/cache/source_cache.h"
#include "disk/items/file_row.h"
#include "disk/status/tree_node_data.h"

namespace {

// The generic-scan store of the node's source, when the node is one of its
// result folders and the source is loaded.
TGenericScanResult* GenericStoreOf(VZ_SourceCache* cache, const TTreeNode* node) {
    if (cache == nullptr || node == nullptr) return nullptr;
    const auto* record = static_cast<const TreeNodeData*>(node->Data);
    if (record == nullptr || record->ItemType != ITEM_TYPE_RESULT_FOLDER ||
        record->ResultKind != SCAN_FORMATS)
        return nullptr;
    // Only a source that is loaded already: asking the menu's state must not
    // open a source.
    VZPluginSlot* slot = cache->FindSlot(record);
    return slot ? slot->Store(SCAN_FORMATS) : nullptr;
}

}  // namespace

TForm6::TForm6(TComponent* AOwner) : TForm(AOwner) {
    Name = "Form6";
    Caption = "Change File Size";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biSystemMenu};
    Position = poMainFormCenter;
    SetBounds(0, 0, 262, 82);

    sLabel1 = Place<TsLabel>(this, "sLabel1", 12, 16, 60, 13);
    sLabel1->Caption = "File Size:";
    sLabel1->Visible = false;
    sSpinEdit1 = Place<TsSpinEdit>(this, "sSpinEdit1", 12, 12, 120, 21);
    sSpinEdit1->MinValue = 0;
    sSpinEdit1->MaxValue = 0;
    sLabel2 = Place<TsLabel>(this, "sLabel2", 140, 16, 30, 13);
    sLabel2->Caption = "Mb";
    // The unit is the same in every language.
    sLabel2->Tag = 10;
    sButton1 = Place<TsButton>(this, "sButton1", 90, 48, 75, 25);
    sButton1->Caption = "Change";
    sButton1->Default = true;
    sButton2 = Place<TsButton>(this, "sButton2", 174, 48, 75, 25);
    sButton2->Caption = "Cancel";
    sButton2->Cancel = true;

    OnShow = [this](TObject* s) { FormShow(s); };
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    sButton2->OnClick = [this](TObject* s) { sButton2Click(s); };
    sSpinEdit1->OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) {
        sSpinEdit1KeyDown(s, key, shift);
    };
}

bool TForm6::CanChangeSize() const {
    TGenericScanResult* store = GenericStoreOf(SourceCache, Node);
    return store != nullptr && store->Done != 0;
}

TFoundFile* TForm6::FindSelectedItemRecord() const {
    TGenericScanResult* store = GenericStoreOf(SourceCache, Node);
    if (store == nullptr || Row == nullptr) return nullptr;
    const auto number = reinterpret_cast<uintptr_t>(Row->Data);
    // The row's Data holds the record's number in the store; 0, or anything above 32 bits, means
    // no record, since Find takes a uint32_t.
    if (number == 0 || number > UINT32_MAX) return nullptr;
    return store->Find(static_cast<uint32_t>(number));
}

void TForm6::FormShow(TObject* Sender) {
    const TFoundFile* record = FindSelectedItemRecord();
    const uint64_t mb = record ? record->Size / kBytesPerMb : 0;
    // Rounds down to whole megabytes, then clamps to at least 1 and at most INT32_MAX. For
    // example, 3,500,000 bytes shows as 3, and a file under 1 MB or a row without a record shows
    // 1.
    sSpinEdit1->SetValue(static_cast<int>(std::clamp<uint64_t>(mb, 1, INT32_MAX)));
}

void SetRowSize(TListItem* row, uint64_t bytes) {
    FileRow::SetSize(row, bytes);
    row->Update();
}

void TForm6::sButton1Click(TObject* Sender) {
    const int value = sSpinEdit1->GetValue();
    // GetValue gives 0 for text that is not a number, so zero, negative and unreadable entries all
    // keep the dialog open with the text selected for retyping.
    if (value <= 0) {
        sSpinEdit1->SetFocus();
        sSpinEdit1->SelectAll();
        return;
    }
    // Without a record there is nothing to change: the row stays as it is.
    if (TFoundFile* record = FindSelectedItemRecord()) {
        // The product is taken in 64 bits, so large values cannot overflow an int; for example, 5
        // becomes 5,242,880 bytes.
        record->Size = static_cast<uint64_t>(value) * kBytesPerMb;
        SetRowSize(Row, record->Size);
    }
    // When shown through ShowModal, setting the result ends the modal loop; otherwise the form is
    // simply closed.
    if (IsModal())
        ModalResult = mrOk;
    else
        Close();
}

void TForm6::sButton2Click(TObject* Sender) { Close(); }

void TForm6::sSpinEdit1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
    if (Key != VK_RETURN) return;
    // Clearing the key stops the edit from handling the same Enter press as well.
    Key = 0;
    sButton1Click(Sender);
}

/*
 * Implements the Select by Mask dialog and the selection routine it drives. Select stores the
 * trimmed mask, selects the matching rows of the main window's file list through SelectRowsByMask,
 * shows the count in the first status panel and closes. With no match it shows a message and stays
 * open. PageIntoView scrolls the list a page at a time until the first match is visible.
 */
#include "app/dialogs/select_mask_form.h"

#include <algorithm>

#include "core/tavro/text/lang.h"
#include "core/tavro/text/mask.h"
#include "platform/win32/win32.h"

namespace {

// Command rows of a source carry this image.
constexpr int kCommandRowImage = 8;
// The row height the list is paged by.
constexpr int kPagingRowHeight = 17;

// Pages the list until the row is in view, and stops where the list cannot
// scroll any further.
void PageIntoView(TCustomListView* list, int index) {
    // For example, a list 340 pixels high counts as 20 rows, so row 45 with row 0 at the top is
    // paged down until TopIndex plus 20 exceeds 45; the max keeps a very short list at one row.
    const int rows = std::max(1, list->Height / kPagingRowHeight);
    while (index < list->TopIndex()) {
        const int before = list->TopIndex();
        list->Perform(WM_VSCROLL, SB_PAGEUP, 0);
        // An unchanged top row means the list can scroll no further, which ends the loop instead
        // of letting it spin.
        if (list->TopIndex() == before) break;
    }
    while (index >= list->TopIndex() + rows) {
        const int before = list->TopIndex();
        list->Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
        if (list->TopIndex() == before) break;
    }
}

}  // namespace

int SelectRowsByMask(TCustomListView* list, const AnsiString& mask) {
    // These three masks select every row without testing any caption.
    const bool everything = mask.IsEmpty() || mask == "*.*" || mask == "*";
    int count = 0;
    for (int i = 0; i < list->Items->Count; ++i) {
        TListItem* row = list->Items->Item[i];
        if (row->ImageIndex == kCommandRowImage) continue;
        if (everything || MatchesMaskList(row->Caption, mask)) {
            row->Selected = true;
            // Only the first match is brought into view, and nothing is scrolled when everything
            // is selected.
            if (count++ == 0 && !everything) PageIntoView(list, i);
        } else {
            row->Selected = false;
        }
    }
    return count;
}

TForm8::TForm8(TComponent* AOwner) : TForm(AOwner) {
    Name = "Form8";
    Caption = "Select by Mask";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biSystemMenu};
    Position = poMainFormCenter;
    SetBounds(0, 0, 286, 82);

    sEdit1 = Place<TsEdit>(this, "sEdit1", 12, 12, 262, 21);
    sButton1 = Place<TsButton>(this, "sButton1", 114, 48, 75, 25);
    sButton1->Caption = "Select";
    sButton1->Default = true;
    sButton2 = Place<TsButton>(this, "sButton2", 198, 48, 75, 25);
    sButton2->Caption = "Close";
    sButton2->Cancel = true;

    OnShow = [this](TObject* s) { FormShow(s); };
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    sButton2->OnClick = [this](TObject* s) { sButton2Click(s); };
}

void TForm8::FormShow(TObject* Sender) {
    // Each showing starts from "*.*", selected so that typing replaces it.
    sEdit1->Text = "*.*";
    sEdit1->SelectAll();
    sEdit1->SetFocus();
}

void TForm8::sButton1Click(TObject* Sender) {
    // The mask is kept even when there is no file list to select in.
    Mask = sEdit1->Text().Trim();
    if (Files == nullptr) return;
    const int count = SelectRowsByMask(Files, Mask);
    TStatusPanel* panel =
        StatusBar && StatusBar->Panels->Count > 0 ? StatusBar->Panels->Items[0] : nullptr;
    if (count != 0) {
        if (panel) panel->Text = IntToStr(count) + " " + " item(s) selected.";
        if (IsModal())
            ModalResult = mrOk;
        else
            Close();
        return;
    }
    const AnsiString none = g(105, AnsiString("No items found."));
    if (panel) panel->Text = none;
    // The dialog stays open so that the mask can be changed.
    Application->MessageBox(none.c_str(), nullptr, MB_OK);
}

void TForm8::sButton2Click(TObject* Sender) { Close(); }

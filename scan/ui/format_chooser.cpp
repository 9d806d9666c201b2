/*
 * A modal dialog asks which file formats to scan for. Choose hands it a format store and shows it.
 * FormShow fills the checkbox list from the store's records, capped at kFormatSlots by
 * RecordCount. The buttons write the ticks back into each record's Selected byte. ScanChosen tells
 * Choose whether the dialog was left through Scan with at least one format ticked, or closed any
 * other way.
 */
#include "scan/ui/format_chooser.h"

#include <algorithm>
#include <iterator>

#include "core/tavro/text/lang.h"
#include "disk/items/item_manager.h"
#include "platform/win32/shell.h"

namespace {

// Record indexes ticked when the list is filled; an index at or past RecordCount is never reached
// and ticks nothing.
constexpr int kDefaultChoice[] = {8, 9, 10, 12, 33, 38, 39, 44, 45, 50, 56, 58, 63};

void UseVerdana(TControl* c) {
    c->ParentFont = false;
    c->Font->Name = "Verdana";
    c->Font->Height = -11;
}

}  // namespace

TForm9::TForm9(TComponent* owner) : TForm(owner) {
    Name = "Form9";
    Caption = "Low-level File Search";
    BorderIcons = TBorderIcons{biSystemMenu, biMaximize};
    Position = poMainFormCenter;
    Font->Name = "Verdana";
    Font->Height = -11;
    Constraints->MinWidth = 494;
    Constraints->MinHeight = 362;

    sLabel1 = Place<TsLabel>(this, "sLabel1", 10, 11, 260, 13);
    sLabel1->Caption = "What file types would you like to recover?";
    sListView1 = Place<TsListView>(this, "sListView1", 10, 35, 385, 286);
    sListView1->Checkboxes = true;
    sListView1->ViewStyle = vsList;
    sListView1->Color = clWhite;
    UseVerdana(sListView1);
    sListView1->Font->Color = clBlack;
    sListView1->AllocBy = 100;
    sButton1 = Place<TsButton>(this, "sButton1", 405, 35, 73, 38);
    sButton1->Caption = "Scan";
    sButton1->Default = true;
    sButton2 = Place<TsButton>(this, "sButton2", 405, 83, 73, 23);
    sButton2->Caption = "Close";
    sButton2->Cancel = true;
    sButton3 = Place<TsButton>(this, "sButton3", 405, 153, 73, 38);
    sButton3->Caption = "Select All";
    sButton4 = Place<TsButton>(this, "sButton4", 405, 201, 73, 38);
    sButton4->Caption = "Select None";
    sSkinProvider1 = new TsSkinProvider(this);
    sSkinProvider1->Name = "sSkinProvider1";
    sHintManager1 = new TsHintManager(this);
    sHintManager1->Name = "sHintManager1";

    // The size last: the resize handler places the controls made above.
    OnResize = [this](TObject* s) { FormResize(s); };
    SetBounds(0, 0, 756, 536);
    OnShow = [this](TObject* s) { FormShow(s); };
    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    sButton2->OnClick = [this](TObject* s) { sButton2Click(s); };
    sButton3->OnClick = [this](TObject* s) { sButton3Click(s); };
    sButton4->OnClick = [this](TObject* s) { sButton4Click(s); };
}

uint32_t TForm9::RecordCount() const {
    // A count past the table's slots cannot come from a checked load, but the
    // list never reads past the slots whatever the caller hands in.
    return Store ? std::min<uint32_t>(Store->Count, kFormatSlots) : 0;
}

// The list is rebuilt on every show, so ticks from an earlier show give way to the default choice.
// ScanChosen is reset, so closing through the system menu counts as no scan.
void TForm9::FormShow(TObject*) {
    sListView1->ViewStyle = vsSmallIcon;
    sListView1->SmallImages = Images;
    sListView1->Items->BeginUpdate();
    sListView1->Items->Clear();
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        const FormatRecord& record = Store->Records[i];
        TListItem* item = sListView1->Items->Add();
        item->Caption = Store->Text(record.Name);
        // Without an image list, or when the extension resolves to -1, the item gets
        // kUnknownTypeImage.
        int image = Images ? ResolveFileTypeIcon(Images, Store->Text(record.Extension), false) : -1;
        item->ImageIndex = image == -1 ? kUnknownTypeImage : image;
        item->Checked = std::find(std::begin(kDefaultChoice), std::end(kDefaultChoice),
                                  static_cast<int>(i)) != std::end(kDefaultChoice);
    }
    sListView1->Items->EndUpdate();
    if (sListView1->CanFocus()) sListView1->SetFocus();
    ScanChosen = 0;
    sListView1->ViewStyle = vsList;
}

// Every record up to RecordCount has Selected rewritten, and a record without a list item counts
// as unticked. With nothing ticked, the message box shows and the dialog stays open with
// ScanChosen still 0.
void TForm9::sButton1Click(TObject*) {
    uint32_t chosen = 0;
    const int items = sListView1->Items->Count;
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        const bool checked =
            static_cast<int>(i) < items && sListView1->Items->Item[int(i)]->Checked;
        Store->Records[i].Selected = checked ? 1 : 0;
        chosen += checked ? 1 : 0;
    }
    if (chosen == 0) {
        const std::string text = g(114, "Please select formats.");
        Application->MessageBox(text.c_str(), nullptr, MB_OK);
        return;
    }
    ScanChosen = 1;
    Close();
}

void TForm9::sButton2Click(TObject*) {
    ScanChosen = 0;
    Close();
}

// Store and ticks change together, so they agree even before Scan rewrites Selected from the
// ticks.
void TForm9::sButton3Click(TObject*) {
    const int items = sListView1->Items->Count;
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        Store->Records[i].Selected = 1;
        if (static_cast<int>(i) < items) sListView1->Items->Item[int(i)]->Checked = true;
    }
    sListView1->Invalidate();
}

void TForm9::sButton4Click(TObject*) {
    const int items = sListView1->Items->Count;
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        Store->Records[i].Selected = 0;
        if (static_cast<int>(i) < items) sListView1->Items->Item[int(i)]->Checked = false;
    }
    sListView1->Invalidate();
}

// Buttons stay 89 pixels left of the form's right edge and the list stretches with the form. At
// the starting 756 by 536 the buttons sit at x 667 and the list is 647 by 460.
void TForm9::FormResize(TObject*) {
    for (TsButton* b : {sButton1, sButton2, sButton3, sButton4})
        b->SetBounds(Width - 89, b->Top, b->Width, b->Height);
    sListView1->SetBounds(sListView1->Left, sListView1->Top, Width - 109, Height - 76);
}

// Owner must already be a TForm9; the static_cast does not check it. The store stays attached to
// the form after return, and true means Scan closed it.
bool TForm9::Choose(void* owner, TFormatStore* formats) {
    auto* form = static_cast<TForm9*>(owner);
    if (form == nullptr || formats == nullptr) return false;
    form->Store = formats;
    form->ShowModal();
    return form->ScanChosen == 1;
}

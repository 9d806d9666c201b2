/*
 * Keeps the state and event rules of the standard controls. Setters store a value and fire the
 * control's event only on a real change. User actions (Click, UserSelect) return early on a
 * disabled control and otherwise go through those setters. Combo and list boxes own their string
 * list through items_ and expose it through Items.
 */
#include "platform/vcl/stdctrls.h"

#include <algorithm>

#include "platform/vcl/forms.h"

namespace vcl {

// --- Edits --------------------------------------------------------------------------------
TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    Color = clWindow;
    Width = 121;
    Height = 21;
}

void TCustomEdit::SetText(AnsiString text) {
    // Equal text returns before the event, so Clear on an already empty edit fires no OnChange.
    if (text == text_) return;
    text_ = std::move(text);
    if (OnChange) OnChange(this);
}

// --- Buttons ------------------------------------------------------------------------------
void TButton::Click() {
    if (!Enabled) return;
    // The owning form gets the result before the base Click runs, so an OnClick handler already
    // sees it set.
    if (ModalResult != mrNone)
        if (TCustomForm* form = OwnerForm()) form->ModalResult = ModalResult;
    TWinControl::Click();
}

void TCheckBox::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    if (OnClick) OnClick(this);
}

void TCheckBox::Click() {
    if (Enabled) SetChecked(!checked_);
}

void TRadioButton::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    // Siblings are cleared through SetChecked(false), which fires no OnClick because only a check
    // does, so one click fires a single event.
    if (value && GetParent()) {
        for (int i = 0; i < GetParent()->GetControlCount(); ++i)
            if (auto* other = dynamic_cast<TRadioButton*>(GetParent()->GetControl(i));
                other && other != this)
                other->SetChecked(false);
    }
    if (value && OnClick) OnClick(this);
}

void TRadioButton::Click() {
    if (Enabled) SetChecked(true);
}

// --- Combo and list boxes ----------------------------------------------------------------------
TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner), Items(new TStringList), items_(static_cast<TStringList*>(Items)) {
    Color = clWindow;
    Width = 145;
    Height = 21;
}

void TComboBox::SetItemIndex(int index) {
    // An out-of-range index, such as 5 with three items, becomes -1 and clears the text.
    if (index < -1 || index >= Items->GetCount()) index = -1;
    itemIndex_ = index;
    text_ = index >= 0 ? Items->Strings[index] : AnsiString();
}

AnsiString TComboBox::GetText() const { return text_; }

void TComboBox::SetText(AnsiString text) {
    text_ = std::move(text);
    // Sets the text and index without firing OnChange; the index follows the text's place in
    // Items.
    itemIndex_ = Items->IndexOf(text_);
}

void TComboBox::UserSelect(int index) {
    if (!Enabled) return;
    SetItemIndex(index);
    // OnChange always runs before OnSelect.
    if (OnChange) OnChange(this);
    if (OnSelect) OnSelect(this);
}

TListBox::TListBox(TComponent* AOwner)
    : TWinControl(AOwner), Items(new TStringList), items_(static_cast<TStringList*>(Items)) {
    Color = clWindow;
    Width = 121;
    Height = 97;
}

void TListBox::SetItemIndex(int index) {
    if (index < -1 || index >= Items->GetCount()) index = -1;
    itemIndex_ = index;
    // In single-select mode selected_ is either {index} or empty.
    if (!MultiSelect) selected_.assign(index >= 0 ? 1 : 0, index);
}

int TListBox::SelCount() const {
    if (!MultiSelect) return itemIndex_ >= 0 ? 1 : 0;
    // Entries at or past the current item count, such as those left after a Clear, are not
    // counted.
    return static_cast<int>(std::count_if(selected_.begin(), selected_.end(),
                                          [this](int i) { return i < Items->GetCount(); }));
}

}  // namespace vcl

// Standard controls: labels, edits, buttons, check and radio buttons, combo
// and list boxes, group boxes, memos.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

namespace vcl {

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11
};

class TLabel : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    AnsiString ClassName() const override { return "TLabel"; }
    bool AutoSize = true;
    bool WordWrap = false;
    bool Transparent = false;
    TAlignment Alignment = taLeftJustify;
};

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* AOwner);
    AnsiString ClassName() const override { return "TCustomEdit"; }
    virtual AnsiString GetText() const { return text_; }
    // Fires OnChange when the text changes.
    virtual void SetText(AnsiString text);
    Property<TCustomEdit, AnsiString, &TCustomEdit::GetText, &TCustomEdit::SetText> Text{this};
    bool ReadOnly = false;
    int MaxLength = 0;
    char PasswordChar = 0;
    TBorderStyle BorderStyle = bsSingle;
    TNotifyEvent OnChange;
    void SelectAll() {}
    void Clear() { SetText(""); }
    // An edit with a browse button at its right end (the skinning pack's
    // folder edit) says so; its peer shows the button, and a press of it
    // calls ButtonClick.
    virtual bool HasButton() const { return false; }
    virtual void ButtonClick() {}

private:
    AnsiString text_;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
    AnsiString ClassName() const override { return "TEdit"; }
};

class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;
    AnsiString ClassName() const override { return "TButton"; }
    // Enter presses the default button of a form, Escape the cancel button.
    bool Default = false;
    bool Cancel = false;
    int ModalResult = mrNone;
    // Fires OnClick and hands ModalResult to the form.
    void Click() override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWinControl {
public:
    using TWinControl::TWinControl;
    AnsiString ClassName() const override { return "TCheckBox"; }
    bool GetChecked() const { return checked_; }
    // Fires OnClick when the state changes, as the class library does.
    void SetChecked(bool value);
    Property<TCheckBox, bool, &TCheckBox::GetChecked, &TCheckBox::SetChecked> Checked{this};
    // A user click toggles the box.
    void Click() override;

private:
    bool checked_ = false;
};

class TRadioButton : public TWinControl {
public:
    using TWinControl::TWinControl;
    AnsiString ClassName() const override { return "TRadioButton"; }
    bool GetChecked() const { return checked_; }
    // Checking one clears the other radio buttons of the same parent.
    void SetChecked(bool value);
    Property<TRadioButton, bool, &TRadioButton::GetChecked, &TRadioButton::SetChecked> Checked{
        this};
    void Click() override;

private:
    bool checked_ = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    AnsiString ClassName() const override { return "TComboBox"; }
    TStrings* const Items;
    TComboBoxStyle Style = csDropDown;
    int DropDownCount = 8;
    int GetItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    Property<TComboBox, int, &TComboBox::GetItemIndex, &TComboBox::SetItemIndex> ItemIndex{this};
    AnsiString GetText() const;
    void SetText(AnsiString text);
    Property<TComboBox, AnsiString, &TComboBox::GetText, &TComboBox::SetText> Text{this};
    // A user choice: sets the index and fires OnChange and OnSelect.
    void UserSelect(int index);
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;

private:
    std::unique_ptr<TStringList> items_;
    int itemIndex_ = -1;
    AnsiString text_;
};

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    AnsiString ClassName() const override { return "TListBox"; }
    TStrings* const Items;
    bool MultiSelect = false;
    bool Sorted = false;
    // -1 once the lines it chose are gone (cleared).
    int GetItemIndex() const { return itemIndex_ < Items->GetCount() ? itemIndex_ : -1; }
    void SetItemIndex(int index);
    Property<TListBox, int, &TListBox::GetItemIndex, &TListBox::SetItemIndex> ItemIndex{this};
    int SelCount() const;
    void Clear() { Items->Clear(); }

private:
    std::unique_ptr<TStringList> items_;
    int itemIndex_ = -1;
    std::vector<int> selected_;
};

class TGroupBox : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    AnsiString ClassName() const override { return "TGroupBox"; }
};

}  // namespace vcl

using vcl::TModalResult;
using enum vcl::TModalResult;
using vcl::TButton;
using vcl::TCheckBox;
using vcl::TComboBox;
using vcl::TCustomEdit;
using vcl::TEdit;
using vcl::TGroupBox;
using vcl::TLabel;
using vcl::TListBox;
using vcl::TRadioButton;
using enum vcl::TComboBoxStyle;
using enum vcl::TCheckBoxState;
using vcl::TCheckBoxState;
using vcl::TComboBoxStyle;

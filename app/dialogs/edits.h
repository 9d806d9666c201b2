// Two edits of the skinning pack that the dialogs use: a number edit with
// spin buttons and a folder edit with a browse button. Both are edits under
// their own class-name texts; the folder edit's button asks the folder dialog.
#pragma once

#include "platform/vcl/vcl.h"

class TsSpinEdit : public TsEdit {
public:
    using TsEdit::TsEdit;
    AnsiString ClassName() const override { return "TsSpinEdit"; }
    // The number shown; 0 for a text that is not one (as the pack reads it).
    int GetValue() const { return StrToIntDef(GetText().Trim(), 0); }
    void SetValue(int value) { Text = IntToStr(value); }
    int MinValue = 0;
    int MaxValue = 0;
};

class TsDirectoryEdit : public TsEdit {
public:
    using TsEdit::TsEdit;
    AnsiString ClassName() const override { return "TsDirectoryEdit"; }
    bool HasButton() const override { return true; }
    // The browse button: the folder dialog starts at the shown folder and a
    // choice replaces the text.
    void ButtonClick() override {
        TFolderDialog dialog(nullptr);
        dialog.Path = GetText();
        if (dialog.Execute()) Text = dialog.Path;
    }
};

// Select by Mask: selects the rows of the file list whose names match a list
// of masks separated by ';'.
#pragma once

#include "platform/vcl/vcl.h"

class TForm8 : public TForm {
public:
    explicit TForm8(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm8"; }

    TsEdit* sEdit1;
    TsButton *sButton1, *sButton2;
    // The trimmed mask of the last Select.
    AnsiString Mask;

    // The main window's file list and status bar (set once at start).
    TCustomListView* Files = nullptr;
    TStatusBar* StatusBar = nullptr;

    void FormShow(TObject* Sender);
    void sButton1Click(TObject* Sender);
    void sButton2Click(TObject* Sender);
};

// Selects the rows whose captions match the mask list (all of them for "*.*",
// "*" or an empty mask) and deselects the others; command rows are left as
// they are. Brings the first match into view; returns the number selected.
int SelectRowsByMask(TCustomListView* list, const AnsiString& mask);

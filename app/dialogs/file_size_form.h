// Change File Size: sets the size of a find of the generic (signature) scan,
// in megabytes, in its found-file record and in its file-list row, so that a
// later recovery or preview writes that many bytes.
#pragma once

#include <cstdint>

#include "app/dialogs/edits.h"
#include "core/tavro/containers/found_file.h"
#include "platform/vcl/vcl.h"

class VZ_SourceCache;

inline constexpr uint64_t kBytesPerMb = 1048576;

class TForm6 : public TForm {
public:
    explicit TForm6(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm6"; }

    TsSpinEdit* sSpinEdit1;
    TsLabel* sLabel2;
    TsButton *sButton1, *sButton2;
    TsLabel* sLabel1;

    // Handed over by the main window before it asks CanChangeSize or shows
    // the dialog: the drive tree's selected node and the list's selected row.
    TTreeNode* Node = nullptr;
    TListItem* Row = nullptr;
    // The main window's source cache (set once at start).
    VZ_SourceCache* SourceCache = nullptr;

    // True for a row of a generic-scan result folder of a loaded source whose
    // generic scan has run.
    bool CanChangeSize() const;
    // The found-file record of the handed row, nullptr when it has none.
    TFoundFile* FindSelectedItemRecord() const;

    void FormShow(TObject* Sender);
    void sButton1Click(TObject* Sender);
    void sButton2Click(TObject* Sender);
    void sSpinEdit1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
};

// The list's "Size" and hidden "~full_size" columns for a size in bytes,
// shown at once.
void SetRowSize(TListItem* row, uint64_t bytes);

// The format chooser "Low-level File Search": one check box per record of a
// format table, a fixed set checked each time it opens, Select All / Select
// None, and Scan or Close. Scan writes the choice into the records' Selected
// bytes. Both scan engines show it, modally, on the main thread.
#pragma once

#include <cstdint>

#include "platform/vcl/vcl.h"
#include "scan/formatdb/format_store.h"

class TForm9 : public TForm {
public:
    explicit TForm9(TComponent* owner);
    AnsiString ClassName() const override { return "TForm9"; }

    TsLabel* sLabel1;
    TsListView* sListView1;
    TsButton* sButton1;
    TsButton* sButton2;
    TsButton* sButton3;
    TsButton* sButton4;
    TsSkinProvider* sSkinProvider1;
    TsHintManager* sHintManager1;

    // The table to offer; set by the caller before each showing.
    TFormatStore* Store = nullptr;
    // 1 when the dialog was left with Scan.
    uint8_t ScanChosen = 0;
    // The main window's image list of file types; without it every item
    // shows the fixed picture.
    TCustomImageList* Images = nullptr;

    void FormShow(TObject* Sender);
    void sButton1Click(TObject* Sender);
    void sButton2Click(TObject* Sender);
    void sButton3Click(TObject* Sender);
    void sButton4Click(TObject* Sender);
    void FormResize(TObject* Sender);
    // The list's mouse moves; does nothing.
    void sListView1MouseMove(TObject* Sender) {}

    // Shows the chooser (owner: a TForm9) over the table modally and answers
    // whether the user chose Scan. Main thread; the form of the engines'
    // chooser callbacks.
    static bool Choose(void* owner, TFormatStore* formats);

    // The picture of an extension the image list has no icon for.
    static constexpr int kUnknownTypeImage = 38;

private:
    uint32_t RecordCount() const;
};

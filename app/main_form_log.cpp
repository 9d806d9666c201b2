// The message list (the "Messages" page) and the error hooks that feed it.
// Reports made on a worker thread are carried to the main thread and wait
// there, so lines appear in the order in which they were made.
#include "app/main_form.h"
#include "app/tree_images.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/format.h"

namespace {

void AppendRow(TForm1* form, const AnsiString& text, int image) {
    TListItem* row = form->sListView1->Items->Add();
    row->Caption = " " + text;
    // The list's one column is as wide as its longest line, which the list
    // scrolls to: no line is cut.
    form->sListView1->FitColumnsTo(row);
    row->ImageIndex = image;
    form->LastMessageIndex = static_cast<uint32_t>(row->Index);
    if (image == LOG_ERROR) form->sPageControl1->ActivePage = form->sTabSheet1;
    // Bring the new row into view, as a page-down scroll of the list does.
    row->MakeVisible(false);
}

}  // namespace

void TForm1::AddLogInfo(AnsiString text) {
    vcl::OnMainThread([&] { AppendRow(this, text, LOG_INFO); });
}

void TForm1::AddLogWarning(AnsiString text) {
    if (Settings::ReadBool(Settings::Keys::UIDisableWarnings, false)) return;
    vcl::OnMainThread([&] { AppendRow(this, text, LOG_WARNING); });
}

void TForm1::AddLogError(AnsiString text) {
    CrLfToBlanks(text);
    vcl::OnMainThread([&] { AppendRow(this, text, LOG_ERROR); });
}

void TForm1::RewriteLogLine(TListItem* row, const AnsiString& text) {
    row->Caption = " " + text;
    sListView1->FitColumnsTo(row);
}

void TForm1::ClearLog1Click(TObject* Sender) { sListView1->Items->Clear(); }

// The main window's side of its dialogs and of the file preview: what the
// dialogs are handed once every form exists, and the handlers that open them
// or show a row in the preview.

#include "app/dialog_forms.h"
#include "app/dialogs/handlers.h"
#include "app/help_links.h"
#include "app/main_form.h"
#include "app/preview/preview_handlers.h"
#include "app/preview_folder.h"
#include "app/search_rows.h"

void TForm1::ConnectDialogs() {
    WatchOpenFailures();
    if (Form5 != nullptr) {
        Form5->Host = {S1, sLabel2, sLabel3, SourceCache.get(), treeImages,
                       [](const AnsiString& text) {
                           if (Form1 != nullptr) Form1->AddLogError(text);
                       },
                       // The stored folder is the one PreviewFolder() reads as well.
                       [this](const AnsiString&) { CleanPreviewFolder(); }, &PreviewFolderPath};
    }
    if (Form6 != nullptr) Form6->SourceCache = SourceCache.get();
    if (Form8 != nullptr) {
        Form8->Files = Files;
        Form8->StatusBar = sStatusBar1;
    }
}

void TForm1::CleanPreviewFolder() {
    // Only the files this run or an earlier one extracted are known to be
    // ours; anything else in the folder stays, and so does the folder while
    // it holds anything.
    RemoveOpenedFiles();
    RemoveExtractedFiles(PreviewFolderPath());
}

void TForm1::ToolButton3Click(TObject* Sender) {
    dialogs::ToolButton3Click(
        Form5, Busy.Loading || Busy.Recovering || Busy.Searching || Busy.SavingImage);
}

void TForm1::A1Click(TObject* Sender) { dialogs::A1Click(Form2); }

void TForm1::SetFileSize1Click(TObject* Sender) {
    dialogs::SetFileSize1Click(Form6, trDrives->Selected, Files->Selected);
}

void TForm1::SelectbyMask2Click(TObject* Sender) {
    if (!EnumRunning) dialogs::SelectbyMask2Click(Form8);
}

void TForm1::FilesClick(TObject* Sender) {
    if (!Player) return;
    PreviewOnFilesClick(*this, *Player, [this](TObject*) { LayoutPreview(); });
}

void TForm1::sListView2Click(TObject* Sender) {
    if (!Player) return;
    PreviewOnSearchHitClick(*this, *Player, GetListItemData(sListView2->Selected),
                            [this](TObject*) { LayoutPreview(); });
}

void TForm1::S1Click(TObject* Sender) { PreviewOnEnableToggle(*this); }

void TForm1::R2Click(TObject* Sender) {
    if (Player) PreviewResetSound(*Player);
}

void TForm1::ResetPreviewPanel() {
    if (Player) PreviewOnPanelReset(*this, *Player, [this](TObject*) { LayoutPreview(); });
}

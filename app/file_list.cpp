// What the user does with the file list besides recovery, search and
// preview: opening a row, the keyboard, the menu states that follow the
// selection, Select All and Invert Selection.
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/dialog_forms.h"
#include "app/dialogs/handlers.h"
#include "app/engine_types.h"
#include "app/file_sort.h"
#include "app/main_form.h"
#include "app/preview_folder.h"
#include "app/recovery_paths.h"
#include "app/tree_images.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

namespace {

constexpr TColor kCommandRowColor = vcl::RGBColor(0, 0, 0x80);

bool IsFolderRow(const TListItem* row) { return TAVRO::System::Strings::IsFolderRow(row); }

// The list the selection commands act on: the search results while they
// have the focus, else the file list.
TCustomListView* SelectionList(TForm1* form) {
    return form->sListView2->Focused() ? static_cast<TCustomListView*>(form->sListView2)
                                       : static_cast<TCustomListView*>(form->Files);
}

}  // namespace

void TForm1::FilesDblClick(TObject* Sender) {
    OpenWithTextEditor = 0;
    OpenSelectedItem(Sender);
}

void TForm1::OpenwithNotepad1Click(TObject* Sender) {
    OpenWithTextEditor = 1;
    OpenSelectedItem(Sender);
}

bool TForm1::OpenSelectedItem(TObject* Sender) {
    if (Busy.Loading || Busy.SavingImage) return false;
    TListItem* row = Files->Selected;
    if (row == nullptr) return false;
    if (IsFolderRow(row)) {
        // Only a node of this tree is followed.
        auto* node = static_cast<TTreeNode*>(row->Data);
        bool known = false;
        for (int i = 0; i < trDrives->Items->Count && !known; ++i)
            known = trDrives->Items->Item[i] == node;
        if (!known) return false;
        RunTreeCommand(node);
        return true;
    }

    // The selection walk opens folder rows only; a file is never handed to
    // the shell on its way.
    if (EnumRunning) return false;
    const std::string folder = PreviewFolder();
    if (folder.empty()) {
        AddLogError(
            g(241, "The preview folder cannot be found: set Preview.TempFolder in Settings.ini")
                .c_str());
        SetStatusText("");
        return false;
    }
    // A file this program extracted before under the same name is replaced,
    // so the shell gets the fresh copy; anything else in the folder stays.
    const std::string expected = JoinPath(folder.c_str(), CleanFolderName(row->Caption)).str();
    auto earlier = std::find(OpenedFiles.begin(), OpenedFiles.end(), expected);
    if (earlier != OpenedFiles.end()) {
        ::unlink(expected.c_str());
        OpenedFiles.erase(earlier);
    }
    const bool extracted = ExtractItem(row, folder.c_str(), "", nullptr);
    // Exactly the file the disk layer wrote, never another entry of the folder.
    const std::string path = Extractor->LastTargetPath.str();
    if (!path.empty() && ::access(path.c_str(), F_OK) == 0) {
        OpenedFiles.push_back(path);
        RememberExtractedFile(folder, path);
    }
    if (extracted && !path.empty()) {
        if (OpenWithTextEditor)
            win32::OpenInTextEditor(path);
        else
            ShellExecuteA(GetHandle(), "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    SetStatusText("");
    return extracted;
}

void TForm1::RemoveOpenedFiles() {
    for (const std::string& path : OpenedFiles) ::unlink(path.c_str());
    OpenedFiles.clear();
}

void TForm1::FilesKeyPress(TObject* Sender, char& Key) {
    if (Key == '\r')
        FilesDblClick(Sender);
    else if (Key == ' ')
        FilesClick(Sender);
}

void TForm1::FilesKeyUp(TObject* Sender, WORD& Key, TShiftState Shift) {
    if (Key == VK_UP || Key == VK_DOWN) FilesClick(Sender);
}

void TForm1::FilesColumnClick(TObject* Sender, TListColumn* Column) {
    if (Files->Items->Count == 0 || Column == nullptr) return;
    if (Column == FilesSortColumn) {
        FilesSortDescending = FilesSortDescending ? 0 : 1;
    } else {
        FilesSortColumn = Column;
        FilesSortDescending = 0;
    }
    ShowFilesSortArrow();
    Files->AlphaSort();
}

void TForm1::FilesCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data,
                          int& Compare) {
    const int column = FilesSortColumn ? FilesSortColumn->Index : 2;
    Compare = CompareFileRows(Item1, Item2, column, FilesSortDescending != 0);
}

void TForm1::FilesAdvancedCustomDrawItem(TCustomListView* Sender, TListItem* Item,
                                         TCustomDrawState State, TCustomDrawStage Stage,
                                         bool& DefaultDraw) {
    if (Item == nullptr) return;
    Sender->Canvas->Font->Color = Item->ImageIndex == IMG_COMMAND_ROW ? kCommandRowColor : clBlack;
}

void TForm1::FileMenuPopup(TObject* Sender) {
    TListItem* row = Files->Selected;
    const bool selected = Files->SelCount > 0 && row != nullptr;
    Recover1->Enabled = selected;
    Find1->Enabled = selected;
    const bool file = selected && !IsFolderRow(row);
    Open1->Enabled = file;
    OpenwithNotepad1->Enabled = file && win32::TextEditorAvailable();
    // Whether the size may be changed is the Change File Size dialog's to say.
    SetFileSize1->Enabled = selected && dialogs::FileMenuPopupCanSetFileSize(
                                            Form6, trDrives->Selected, Files->Selected);
    // A running recovery or search walks the selection: it is not changed under it.
    SelectAll1->Enabled = !EnumRunning;
    InvertSelection1->Enabled = !EnumRunning;
    SelectbyMask2->Enabled = !EnumRunning;
    ViewFileInformation1->Enabled = false;
}

void TForm1::FilesSelectItem(TObject* Sender, TListItem* Item, bool Selected) {
    TListItem* row = Files->Selected;
    const bool selected = Files->SelCount > 0 && row != nullptr;
    ViewInfo1->Enabled = selected;
    const bool file = selected && !IsFolderRow(row);
    Open2->Enabled = file;
    OpenwithTextEditor1->Enabled = file && win32::TextEditorAvailable();
}

// A command row starts its scan when opened, so a recovery would walk into
// the scan: the selection commands leave those rows out.
void TForm1::SelectAll1Click(TObject* Sender) {
    if (EnumRunning) return;
    TCustomListView* list = SelectionList(this);
    for (TListItem* row : list->Items->Rows()) row->Selected = row->ImageIndex != IMG_COMMAND_ROW;
}

void TForm1::InvertSelection1Click(TObject* Sender) {
    if (EnumRunning) return;
    TCustomListView* list = SelectionList(this);
    for (TListItem* row : list->Items->Rows())
        row->Selected = !row->Selected && row->ImageIndex != IMG_COMMAND_ROW;
}

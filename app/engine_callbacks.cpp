// The callbacks of ThreadStatus through which the engines fill the file list
// and the drive tree and write to the message list. A call from a worker
// thread is carried to the main thread and waits there.
#include <cstring>
#include <string>

#include "app/engine.h"
#include "app/main_form.h"
#include "app/node_records.h"
#include "app/tree_images.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/filetype.h"
#include "core/tavro/text/lang.h"
#include "disk/items/file_row.h"

namespace {

// The name the engine passes for its lost-files folder. Such a folder gets the "Lost files"
// caption and image instead of this mark as its name.
constexpr const char* kLostFolderMark = "|LF";

// Takes the text from the last dot on, dot included. "a.b.txt" gives ".txt", and a name without a
// dot gives an empty string.
std::string Extension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(dot) : std::string();
}

void AddFileRowCb(const char* name, uint64_t size, const char* type, const char* created,
                  const char* modified, const char* accessed, uintptr_t rowData, uint8_t deleted) {
    if (Form1 == nullptr) return;
    // The lambda captures the arguments by reference, which is sound only because the call waits
    // on the main thread until the row is added.
    vcl::OnMainThread([&] {
        TListItem* row = Form1->Files->Items->Add();
        row->Caption = name ? name : "";
        row->Data = reinterpret_cast<void*>(rowData);
        // Passing deleted as faded gives a dimmed icon. When the type has no icon (-1), the
        // generic file or deleted-file image is used instead.
        int image =
            FileTypeIcon(Form1->treeImages, Extension(row->Caption.c_str()).c_str(), deleted != 0);
        if (image == -1) image = deleted ? IMG_DELETED_FILE : IMG_FILE;
        row->ImageIndex = image;
        FileRow::Listed(size, type, created, modified, accessed, deleted != 0).AppendTo(row);
        // The mark is cleared, so sorting and opening treat this row as a file.
        TAVRO::System::Strings::SetFolderRowMark(row, false);
    });
}

// Returns the new node so the engine can hang that folder's children on it. Returns null when the
// form is gone or the item manager adds nothing. The fourth argument is ignored.
TTreeNode* AddFolderTreeNodeCb(TTreeNode* parent, const char* name, uint64_t value, uint32_t,
                               uintptr_t folderRef, uint8_t deleted) {
    if (Form1 == nullptr) return nullptr;
    return vcl::OnMainThread([&]() -> TTreeNode* {
        const bool lost = name && std::strcmp(name, kLostFolderMark) == 0;
        const AnsiString caption = lost ? AnsiString("Lost files") : AnsiString(name ? name : "");
        const int image = lost ? IMG_LOST_FILES : (deleted ? IMG_DELETED_FOLDER : IMG_FOLDER);
        TTreeNode* node = AddFolderChild(Form1, parent, image, caption, value,
                                         static_cast<intptr_t>(folderRef), 0);
        if (node == nullptr) return nullptr;
        // An empty child makes the folder expandable before it is listed.
        TTreeNode* dummy = Form1->trDrives->Items->AddChild(node, "");
        dummy->ImageIndex = IMG_NONE;
        dummy->SelectedIndex = IMG_NONE;
        // The dummy gets a separator record so that code reading node records finds one. If
        // allocation fails, an error is reported, the dummy stays without data, and the folder
        // node is still returned.
        if (TreeNodeData* record = NewNodeRecord()) {
            record->ItemType = ITEM_TYPE_SEPARATOR;
            dummy->Data = record;
        } else {
            ReportError(Form1,
                        g(65, "ITM_AllocItemMemory: Cannot allocate memory for item").c_str());
        }
        return node;
    });
}

void AddFolderRowCb(const char* name, const char* created, const char* modified,
                    const char* accessed, uintptr_t rowData, uint8_t deleted, int32_t image) {
    if (Form1 == nullptr) return;
    vcl::OnMainThread([&] {
        TListItem* row = Form1->Files->Items->Add();
        const bool lost = name && std::strcmp(name, kLostFolderMark) == 0;
        if (lost) {
            row->Caption = ("< " + g(0, "Lost files") + " >").c_str();
            row->ImageIndex = IMG_LOST_FILES;
        } else {
            row->Caption = name ? name : "";
            row->ImageIndex = deleted ? IMG_DELETED_FOLDER : IMG_FOLDER;
        }
        // An explicit image from the engine overrides the lost, deleted or plain folder choice
        // made above.
        if (image != -1) row->ImageIndex = image;
        // OpenSelectedItem reads a folder row's Data as a tree node and follows it only when that
        // node is in trDrives.
        row->Data = reinterpret_cast<void*>(rowData);
        const std::string folder = "< " + g(1, "Folder") + " >";
        FileRow::Listed(std::nullopt, folder.c_str(), created, modified, accessed).AppendTo(row);
        TAVRO::System::Strings::SetFolderRowMark(row, true);
    });
}

// With no form the command counts as not run.
bool RunCommandCb(uint32_t id) {
    return Form1 ? vcl::OnMainThread([&] { return Form1->UI_OnCommand(id); }) : false;
}

// The log callbacks call the form directly rather than through OnMainThread. A null text is logged
// as empty.
void LogInfoCb(const char* text) {
    if (Form1) Form1->AddLogInfo(text ? text : "");
}
void LogWarningCb(const char* text) {
    if (Form1) Form1->AddLogWarning(text ? text : "");
}
void LogErrorCb(const char* text) {
    if (Form1) Form1->AddLogError(text ? text : "");
}
void StartProgressCb() {
    if (Form1) vcl::OnMainThread([] { Form1->StartProgressThread(); });
}
// Stopping goes through CancelWorkAndWait, so the caller blocks until the work is cancelled.
void StopProgressCb() {
    if (Form1) Form1->CancelWorkAndWait();
}

}  // namespace

// Must run after BuildEngine, since ItemManager.get() is stored here and would be null before it.
// Each call also clears StopRequested and ProgressPublished.
void TForm1::FillStatus() {
    Status.Tree = trDrives;
    Status.FileList = Files;
    Status.TreeImages = treeImages;
    Status.AddFileRow = &AddFileRowCb;
    Status.AddFolderTreeNode = &AddFolderTreeNodeCb;
    Status.AddFolderRow = &AddFolderRowCb;
    Status.RunCommand = &RunCommandCb;
    Status.TreeClickState = &TreeClickState;
    Status.Application = Application;
    Status.ItemManager = ItemManager.get();
    Status.StopRequested = 0;
    Status.ProgressPublished = 0;
    Status.LogInfo = &LogInfoCb;
    Status.LogWarning = &LogWarningCb;
    Status.LogError = &LogErrorCb;
    Status.StartProgress = &StartProgressCb;
    Status.StopProgress = &StopProgressCb;
}

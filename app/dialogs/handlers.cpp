/*
 * Thin entry points that open the dialogs from the main window's menus and buttons. Each one does
 * nothing on a null form pointer. The two Change File Size calls store the node and row on the
 * form before the form reads them.
 */
#include "app/dialogs/handlers.h"

#include "app/dialogs/about_form.h"
#include "app/dialogs/file_size_form.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/select_mask_form.h"

namespace dialogs {

void ToolButton3Click(TForm5* options, bool jobRunning) {
    if (options == nullptr || jobRunning) return;
    options->ShowModal();
}

void A1Click(TForm2* about) {
    if (about) about->ShowModal();
}

bool FileMenuPopupCanSetFileSize(TForm6* fileSize, TTreeNode* node, TListItem* row) {
    if (fileSize == nullptr) return false;
    fileSize->Node = node;
    fileSize->Row = row;
    return fileSize->CanChangeSize();
}

void SetFileSize1Click(TForm6* fileSize, TTreeNode* node, TListItem* row) {
    if (fileSize == nullptr) return;
    fileSize->Node = node;
    fileSize->Row = row;
    fileSize->ShowModal();
}

void SelectbyMask2Click(TForm8* selectByMask) {
    if (selectByMask) selectByMask->ShowModal();
}

}  // namespace dialogs

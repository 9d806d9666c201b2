// The main window's commands that open these dialogs, for the main window's
// handlers of the same names to call.
#pragma once

#include "platform/vcl/vcl.h"

class TForm2;
class TForm5;
class TForm6;
class TForm8;

namespace dialogs {

// Options: shown modally only while no loading, recovery, search or image
// saving runs (the source-cache settings never change under a job).
void ToolButton3Click(TForm5* options, bool jobRunning);
// Help, "About ...".
void A1Click(TForm2* about);
// The file list's menu is opening: hands the selection to Change File Size
// and tells whether "Set File Size" is enabled.
bool FileMenuPopupCanSetFileSize(TForm6* fileSize, TTreeNode* node, TListItem* row);
// "Set File Size": hands the selection over and shows the dialog.
void SetFileSize1Click(TForm6* fileSize, TTreeNode* node, TListItem* row);
// "Select by Mask".
void SelectbyMask2Click(TForm8* selectByMask);

}  // namespace dialogs

// What the main window asks of the disk layer's source cache, tree items and
// recovery, in one place.
#pragma once

#include <cstdint>

#include "disk/status/tree_node_data.h"
#include "platform/vcl/vcl.h"

class TForm1;

// The caption of a command node ("< Rescan >" for 7 and 8).
AnsiString CommandCaption(uint32_t id);
// Lists the ThreadStatus's current node through the source cache.
bool ListCurrentNode(TForm1* form, bool reload, bool paused);
// The image-list index of the extension's icon (".txt"), -1 when the type has
// none; a picture the icon theme cannot show is stood in for (never blank).
int FileTypeIcon(TCustomImageList* list, const char* extension, bool faded);
// A folder node (item type 2) under parent whose record copies the parent's.
TTreeNode* AddFolderChild(TForm1* form, TTreeNode* parent, int image, const AnsiString& caption,
                          uint64_t param, intptr_t nodeIndex, int32_t resultKind);

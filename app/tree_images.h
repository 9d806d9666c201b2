// The image lists of the main window. Every picture comes from the desktop
// icon theme where the theme has one, with a small drawn picture as the
// fallback; the system refers to the pictures by index only.
#pragma once

#include "platform/vcl/vcl.h"

// Fixed indexes of treeImages that the code names.
enum TreeImage : int {
    IMG_NONE = -1,
    IMG_FLOPPY = 2,
    IMG_REMOVABLE = 3,
    IMG_FIXED = 4,
    IMG_COMMAND_ROW = 8,
    IMG_PHYSICAL = 26,
    IMG_FOUND_PARTITION = 27,
    IMG_IMAGE_SOURCE = 31,
    IMG_SELECTED_FOLDER = 32,
    IMG_FOLDER = 33,
    IMG_DELETED_FOLDER = 34,
    IMG_FILE = 35,
    IMG_DELETED_FILE = 36,
    IMG_SORT_LAST = 37,
    IMG_NO_ICON_GROUP = 38,
    IMG_LOST_FILES = 39,
    TREE_IMAGE_COUNT = 41,
};

// Indexes of LogImages.
enum LogImage : int { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2 };

void FillTreeImages(TImageList* list);
void FillToolImages(TImageList* list);
void FillLogImages(TImageList* list);

// A 16 x 16 picture of the icon theme, taken only while a display's
// application runs; false headless or when the theme lacks the name.
bool ThemePicture(const char* themeName, bool faded, TBitmap& picture, std::vector<bool>& mask);

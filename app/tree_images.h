// The image lists of the main window. Every picture comes from the desktop
// icon theme where the theme has one, with a small drawn picture as the
// fallback; the system refers to the pictures by index only.
#pragma once

#include <string>
#include <vector>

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
// The drawn picture of a fixed index of treeImages, without the theme.
void DrawnTreePicture(int index, TIcon& icon);
// The name under which the icon theme shows a file type: the type's own icon
// name when the theme has it, else the type's generic icon name
// ("text-x-generic") when the theme has that, else nothing (the drawn
// picture). Without a display's application the theme cannot be asked and
// the type's own name is kept.
std::string FileTypeThemeName(const std::string& iconName, const char* extension);
// Whether the theme shows `name`; false without a display's application.
bool ThemeHasIcon(const std::string& name);
void FillToolImages(TImageList* list);
void FillLogImages(TImageList* list);

// A 16 x 16 picture of the icon theme, taken only while a display's
// application runs; false headless or when the theme lacks the name.
bool ThemePicture(const char* themeName, bool faded, TBitmap& picture, std::vector<bool>& mask);

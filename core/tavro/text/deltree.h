// Removal of a folder with everything in it (the preview folder).
#pragma once

#include <string_view>

#include "core/tavro/text/ansi.h"

// Deletes the folder's files and sub-folders and then the folder. False only
// when the folder cannot be listed (nothing is deleted then); entries that
// cannot be deleted stay. A symbolic link is removed as a link and never
// followed, so nothing outside the folder is touched.
bool DeleteDirectoryTree(std::string_view folder);

template <TAVRO::System::Strings::AnsiStringLike A>
bool DeleteDirectoryTree(const A& folder) {
    return DeleteDirectoryTree(std::string_view(TAVRO::Text::AsCStr(folder)));
}

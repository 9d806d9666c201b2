// The picture of a file type in the main window's lists. The file-type view
// names an icon of the desktop theme; when the theme lacks that name (the
// specific names of many types), the type's generic icon is shown, and when
// it lacks that too, the drawn file picture: a row is never left blank.
#include <map>
#include <tuple>
#include <utility>

#include "app/engine.h"
#include "app/engine_types.h"
#include "app/tree_images.h"

namespace {

// (list, index of the view's icon, faded) -> index of the picture shown instead.
std::map<std::tuple<uint64_t, int, bool>, int>& Replacements() {
    static std::map<std::tuple<uint64_t, int, bool>, int> replacements;
    return replacements;
}

}  // namespace

int FileTypeIcon(TCustomImageList* list, const char* extension, bool faded) {
    if (list == nullptr || extension == nullptr || *extension == 0) return -1;
    const int index = GetFileTypeIcon(list, extension, faded);
    if (index < 0) return -1;
    const TCustomImageList::Entry* entry = list->GetEntry(index);
    if (entry == nullptr) return -1;
    // Drawn pixels, or a name the theme shows: nothing to stand in for.
    if (!entry->picture.Empty() || ThemeHasIcon(entry->themeName.str())) return index;

    const auto key = std::make_tuple(list->Id(), index, faded);
    auto it = Replacements().find(key);
    if (it != Replacements().end()) {
        if (it->second < list->Count) return it->second;
        Replacements().erase(it);
    }
    TIcon icon;
    DrawnTreePicture(IMG_FILE, icon);
    icon.ThemeName = FileTypeThemeName(entry->themeName.str(), extension).c_str();
    icon.Faded = faded;
    const int replacement = list->AddIcon(&icon);
    Replacements()[key] = replacement;
    return replacement;
}

/*
 * Joins output paths and replaces characters a file name cannot hold with underscores.
 */
#include "app/recovery_paths.h"

#include <cstring>

#include "disk/source/target_name.h"

// Adds "/" unless the folder already ends in either slash, so "out" and "a.txt" give "out/a.txt".
AnsiString JoinPath(const AnsiString& folder, const AnsiString& name) {
    const std::string& f = folder.str();
    if (!f.empty() && (f.back() == '/' || f.back() == '\\')) return folder + name;
    return folder + "/" + name;
}

// pathMode keeps ':' and '\\' so that drives and separators survive. Bytes of 128 and up stay as
// they are.
void SanitizeFileName(AnsiString& text, bool pathMode) {
    const char* forbidden = pathMode ? "\"*/<>?|" : "\"*/:<>?\\|";
    for (char& c : text.str()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128) continue;
        if (byte < 32 || std::strchr(forbidden, c) != nullptr) c = '_';
    }
}

AnsiString CleanFolderName(const AnsiString& name) {
    AnsiString text = name;
    SanitizeFileName(text, false);
    return AnsiString(CleanTargetName(text.str()));
}

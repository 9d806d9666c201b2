/*
 * Deletes a folder depth first. A link is removed as a link, a sub-folder is handled by a
 * recursive call, and a file is deleted; the folder itself is removed after its listing ends.
 * Listing uses the Win32 find functions, while std::filesystem only tests for links and removes
 * them. A failure on a single entry is ignored.
 */
#include "core/tavro/text/deltree.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32/win32.h"

namespace {

bool IsLink(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::path(path), ec);
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

}  // namespace

bool DeleteDirectoryTree(std::string_view folder) {
    std::string base(folder);
    if (base.empty()) return false;
    // A link given as the folder is removed itself; its target is not ours.
    if (IsLink(EndsWithSeparator(base) ? base.substr(0, base.size() - 1) : base)) {
        const std::string link = EndsWithSeparator(base) ? base.substr(0, base.size() - 1) : base;
        std::error_code ec;
        return std::filesystem::remove(std::filesystem::path(link), ec);
    }
    if (!EndsWithSeparator(base)) base += '/';

    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA((base + "*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        const char* name = entry.cFileName;
        // Without this skip, "." would list the same folder again and ".." would climb to the
        // parent.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const std::string path = base + name;
        // The link test comes before the directory flag, so a link to a folder is never recursed
        // into.
        if (IsLink(path)) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(path), ec);
        } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // The result is ignored, so a sub-folder that cannot be listed stays in place.
            DeleteDirectoryTree(path);
        } else {
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    // If any entry stayed, this removal fails quietly and true is still returned.
    RemoveDirectoryA(base.c_str());
    return true;
}

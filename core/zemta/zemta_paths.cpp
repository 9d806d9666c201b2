#include "core/zemta/zemta_paths.h"

#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace ZEMTA {

namespace {

constexpr uint32_t kFirstTry = MAX_PATH;
// Beyond any real path; ends the growth should the module name keep being cut.
constexpr uint32_t kLongestPath = 1u << 16;

int LastSeparator(const UnicodeString& path) {
    int back = FindLast(path, UnicodeString(u"\\"));
    int slash = FindLast(path, UnicodeString(u"/"));
    return back > slash ? back : slash;
}

}  // namespace

UnicodeString GetExePath() {
    // A cut name fills the whole buffer: try again with a larger one.
    for (uint32_t size = kFirstTry;; size *= 2) {
        UnicodeString path(size, u'\0');
        DWORD n = GetModuleFileNameW(nullptr, path.Data(), size);
        path.SyncLength();
        if (n < size || size >= kLongestPath) return path;
    }
}

UnicodeString ExtractDir(UnicodeString path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return path;
    int at = LastSeparator(path);
    if (at < 0) return path;
    return path.Mid(0, static_cast<uint32_t>(at));
}

void SetCurrentDirToExe() {
    UnicodeString folder = ExtractDir(GetExePath());
    // An executable in the root folder leaves an empty folder name.
    if (folder.Length() == 0) folder = UnicodeString(u"/");
    SetCurrentDirectoryW(folder.c_str());
}

}  // namespace ZEMTA

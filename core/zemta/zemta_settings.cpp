/*
 * Reads values from section MAIN of the settings file beside the executable through
 * GetPrivateProfileStringW. Each read builds the path again from GetExePath. The typed readers
 * pass their default in as text, so a missing key yields the default's own text.
 */
#include "core/zemta/zemta_settings.h"

#include "core/zemta/zemta_paths.h"
#include "platform/win32/profile.h"

namespace ZEMTA::Settings {

namespace {
// This is room for the value and its NUL, so the longest value read is 1023 characters.
constexpr uint32_t kValueRoom = 1024;
}  // namespace

UnicodeString FilePath() {
    // The executable's path names a file, so its folder is the text before
    // the last separator: no look at the disk for every setting read.
    UnicodeString exe = GetExePath();
    const int back = FindLast(exe, UnicodeString(u"\\"));
    const int slash = FindLast(exe, UnicodeString(u"/"));
    const int at = back > slash ? back : slash;
    UnicodeString folder = at < 0 ? exe : exe.Mid(0, static_cast<uint32_t>(at));
    // The separator added is '/', which the Win32 file functions accept as well as '\'.
    return UnicodeString::Concat(folder, UnicodeString(u"/Settings.ini"));
}

UnicodeString ReadString(const char* key, const char* defaultValue) {
    UnicodeString wideKey = UnicodeString::FromAnsi(key);
    UnicodeString wideDefault = UnicodeString::FromAnsi(defaultValue);
    UnicodeString value(kValueRoom, u'\0');
    UnicodeString path = FilePath();
    GetPrivateProfileStringW(u"MAIN", wideKey.c_str(), wideDefault.c_str(), value.Data(),
                             kValueRoom, path.c_str());
    // GetPrivateProfileStringW NUL-terminates what it writes; SyncLength drops the unused rest of
    // the 1024-character buffer.
    value.SyncLength();
    return value;
}

UnicodeString ReadStr(const char* key, const char* defaultValue) {
    return ReadString(key, defaultValue);
}

bool ReadBool(const char* key, bool defaultValue) {
    // Any stored text other than exactly "true", such as "True" or "1", gives false, even when the
    // default is true.
    return ReadString(key, defaultValue ? "true" : "false") == UnicodeString(u"true");
}

int ReadInt(const char* key, int defaultValue) {
    UnicodeString text = UnicodeString::FromInt(defaultValue);
    // The default goes in as its decimal text: for example, 5 becomes "5", so a missing key reads
    // back through ToInt as 5.
    return ReadString(key, text.ToNarrow()).ToInt();
}

}  // namespace ZEMTA::Settings

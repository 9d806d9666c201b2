// GetPrivateProfileString / WritePrivateProfileString over ini_text; the
// readers take the parsed copy that profile_cache keeps of a file.
#include "platform/win32/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/ini_text.h"
#include "platform/win32/internal.h"
#include "platform/win32/profile_cache.h"
#include "platform/win32/text.h"

using win32::detail::IniText;

namespace {

// A name without a folder lives in the Windows directory.
std::string ProfilePath(const char* fileName) {
    // Only a name with no separator goes to the Windows directory: "a.ini" becomes
    // WindowsDirectory() + "/a.ini", while "cfg\\a.ini" becomes "cfg/a.ini" under the current
    // directory.
    std::string name = fileName ? fileName : "";
    if (name.find_first_of("/\\") == std::string::npos)
        return win32::WindowsDirectory() + "/" + name;
    return win32::NativePath(name.c_str());
}

// Only spaces and tabs are trimmed; an all-blank text gives "".
std::string TrimBlanks(const char* text) {
    std::string t = text ? text : "";
    size_t start = t.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    size_t end = t.find_last_not_of(" \t");
    return t.substr(start, end - start + 1);
}

// Copies a value cut to the buffer; the count without the NUL.
DWORD CopyValue(const std::string& value, LPSTR buffer, DWORD size) {
    // "hello" with size 3 gives "he" and returns 2; a null buffer or zero size copies nothing.
    if (buffer == nullptr || size == 0) return 0;
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// The list as one text: each name NUL-terminated.
std::string Joined(const std::vector<std::string>& names) {
    // std::string holds the NULs, so {"a","bc"} gives "a\0bc\0", size 5.
    std::string list;
    for (const auto& name : names) {
        list += name;
        list += '\0';
    }
    return list;
}

// Copies a list of NUL-terminated names ended by a second NUL.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    // Room only for the closing NUL, which reads as an empty list.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    const std::string list = Joined(names);
    // The list fits when its bytes plus the closing NUL do: "a\0bc\0" needs size 6.
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    // Cut: the last name is cut short and the list still ends in two NULs.
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

}  // namespace

namespace {

// What a read asks for, before it is cut to the caller's buffer: a list of
// names, or one value.
struct Answer {
    // Separates an empty list from an empty value, which both leave names and value empty.
    bool list = false;
    std::vector<std::string> names;
    std::string value;
};

Answer Ask(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPCSTR lpFileName) {
    Answer answer;
    // A null file name reads no file; an empty, default-made profile takes its place.
    const std::shared_ptr<const win32::detail::ParsedProfile> file =
        lpFileName != nullptr ? win32::detail::ReadProfile(ProfilePath(lpFileName))
                              : std::make_shared<const win32::detail::ParsedProfile>();
    // A null section name lists every section's name in file order.
    if (lpAppName == nullptr) {
        answer.list = true;
        for (const auto& section : file->sections) answer.names.push_back(section.name);
        return answer;
    }
    // Sections are searched only in a loaded file; otherwise key lists are empty and values fall
    // to the default.
    const win32::detail::ProfileSection* section = file->loaded ? file->Find(lpAppName) : nullptr;
    if (lpKeyName == nullptr) {
        answer.list = true;
        if (section)
            for (const auto& pair : section->pairs) answer.names.push_back(pair.first);
        return answer;
    }
    if (section) {
        if (const std::string* value = file->Value(*section, TrimBlanks(lpKeyName))) {
            answer.value = *value;
            return answer;
        }
    }
    // Only an unloaded file sets ERROR_FILE_NOT_FOUND; a key missing from a loaded file leaves the
    // last error as it was.
    if (!file->loaded) SetLastError(ERROR_FILE_NOT_FOUND);
    // Windows drops the default's trailing blanks only.
    answer.value = lpDefault ? lpDefault : "";
    // For an empty or all-blank default, npos + 1 wraps to 0 and the whole text is erased; "x  "
    // gives "x", "  x" stays.
    answer.value.erase(answer.value.find_last_not_of(" \t") + 1);
    return answer;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    const Answer answer = Ask(lpAppName, lpKeyName, lpDefault, lpFileName);
    return answer.list ? CopyList(answer.names, lpReturnedString, nSize)
                       : CopyValue(answer.value, lpReturnedString, nSize);
}

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    // Unlike the narrow call, no file is read and no error set when there is no room.
    if (lpReturnedString == nullptr || nSize == 0) return 0;
    std::string app = win32::Utf16ToUtf8(lpAppName), key = win32::Utf16ToUtf8(lpKeyName);
    std::string def = win32::Utf16ToUtf8(lpDefault), file = win32::Utf16ToUtf8(lpFileName);
    // Null section and key stay null so Ask still answers with lists.
    const Answer answer = Ask(lpAppName ? app.c_str() : nullptr, lpKeyName ? key.c_str() : nullptr,
                              def.c_str(), lpFileName ? file.c_str() : nullptr);
    // The whole value is read through a narrow room of 64 Ki bytes, then cut
    // in 16-bit units.
    constexpr size_t kNarrowRoom = 1 << 16;
    std::string narrow;
    if (!answer.list) {
        narrow = answer.value.substr(0, kNarrowRoom - 1);
    } else {
        narrow = Joined(answer.names);
        // A list is cut to 65534 bytes, which leaves room for both closing NULs.
        if (narrow.size() + 1 > kNarrowRoom) narrow.resize(kNarrowRoom - 2);
    }
    std::u16string wide = win32::Utf8ToUtf16(narrow);
    bool list = lpAppName == nullptr || lpKeyName == nullptr;
    // A value always takes this branch and is cut to nSize - 1 units; a list only when it fits
    // with its closing NUL.
    if (!list || wide.size() + 1 <= nSize) {
        size_t count = std::min<size_t>(wide.size(), nSize - 1);
        std::memcpy(lpReturnedString, wide.data(), count * sizeof(char16_t));
        lpReturnedString[count] = 0;
        // The joined list already ends with its last name's NUL, so the NUL at count closes the
        // list; one more is written when there is room.
        if (list && count + 1 < nSize) lpReturnedString[count + 1] = 0;
        return static_cast<DWORD>(count);
    }
    if (nSize == 1) {
        lpReturnedString[0] = 0;
        return 0;
    }
    // A list that does not fit is cut as in CopyList, in 16-bit units, and still ends in two NULs.
    std::memcpy(lpReturnedString, wide.data(), (nSize - 2) * sizeof(char16_t));
    lpReturnedString[nSize - 2] = 0;
    lpReturnedString[nSize - 1] = 0;
    return nSize - 2;
}

// --- Writing --------------------------------------------------------------------

namespace {

// One mutex per path string, made on first use and kept for the run; the table is never freed, so
// it outlives static destruction, and map nodes keep each mutex at the same address.
std::mutex& FileMutex(const std::string& path) {
    static std::mutex tableMutex;
    static auto* table = new std::map<std::string, std::unique_ptr<std::mutex>>();
    std::lock_guard<std::mutex> lock(tableMutex);
    auto& slot = (*table)[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

// Holds the folder's flock, so writers in other processes take turns too.
class FolderLock {
public:
    // The folder is locked rather than the file because ReplaceFile renames a new inode over the
    // old one, so a lock on the file would belong to the replaced copy; EINTR retries, and a
    // folder that cannot be opened leaves no lock held.
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor releases the flock.
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// umask() can only read the mask by also setting it, which would affect other threads; /proc
// reports it without changing it, and 022 is used when the line is not found.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// Writes the whole text to a temporary file beside the target and renames it over.
bool ReplaceFile(const std::string& path, const std::string& content) {
    // The temporary ".name.XXXXXX" lies in the same folder, so rename stays on one filesystem and
    // replaces the target in one step.
    std::string temp =
        win32::detail::FolderOf(path) + "/." + win32::detail::FileNameOf(path) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastError(win32::detail::PathError(errno, path));
        return false;
    }
    struct stat st {};
    // An existing file's permission bits carry over; a new file gets 0666 less the umask, as a
    // plain create would.
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::fchmod(fd, mode);
    size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // EINTR retries the write; a write of zero bytes is reported as ENOSPC.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastError(win32::ErrorFromErrno(n == 0 ? ENOSPC : errno));
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // fsync runs before rename so the renamed file already holds its data.
    if (ok && ::fsync(fd) != 0) {
        win32::SetLastErrorFromErrno();
        ok = false;
    }
    // close always runs, but its error is only reported when nothing failed earlier, keeping the
    // first error.
    if (::close(fd) != 0 && ok) {
        win32::SetLastErrorFromErrno();
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        win32::SetLastErrorFromErrno();
        ok = false;
    }
    // On any failure the temporary is removed and the target is left as it was.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

// Applies one change to the parsed file; false when nothing changed.
bool Edit(IniText* text, const std::string& section, const char* key, const char* value) {
    // Removing a section erases its header through the end of its body as SectionBody reports it.
    int header = win32::detail::FindSection(*text, section);
    if (key == nullptr) {  // remove the section
        if (header < 0) return false;
        int first = 0, end = 0;
        win32::detail::SectionBody(*text, header, &first, &end);
        text->lines.erase(text->lines.begin() + header, text->lines.begin() + end);
        return true;
    }
    std::string keyName = TrimBlanks(key);
    // Deleting from a missing section changes nothing; a new section is appended at the end of the
    // file with its one key.
    if (header < 0) {
        if (value == nullptr) return false;
        if (!text->lines.empty() && !text->endsWithLineEnd) text->endsWithLineEnd = true;
        text->lines.push_back("[" + section + "]");
        text->lines.push_back(keyName + "=" + value);
        text->endsWithLineEnd = true;
        return true;
    }
    int first = 0, end = 0;
    win32::detail::SectionBody(*text, header, &first, &end);
    std::string k, v;
    // Starting at the header puts a key for a section with no keys right after its header.
    int lastKeyLine = header;
    for (int i = first; i < end; ++i) {
        if (!win32::detail::KeyValue(text->lines[i], &k, &v)) continue;
        lastKeyLine = i;
        // Only the first key that matches regardless of case is changed, and its line is rewritten
        // as the caller's key name, "=" and the value, dropping its old spacing.
        if (!win32::detail::EqualNoCase(k, keyName)) continue;
        if (value == nullptr)
            text->lines.erase(text->lines.begin() + i);
        else
            text->lines[i] = keyName + "=" + value;
        return true;
    }
    if (value == nullptr) return false;
    // A new key goes after the section's last key, before blank lines that part sections.
    int at = lastKeyLine + 1;
    // Non-blank lines after the last key, such as comments, push the insertion past them; trailing
    // blank lines stay after the new key.
    for (int i = lastKeyLine + 1; i < end; ++i) {
        if (text->lines[i].find_first_not_of(" \t") != std::string::npos) at = i + 1;
    }
    text->lines.insert(text->lines.begin() + at, keyName + "=" + value);
    // A key added as the file's last line is marked as ending in a line break.
    if (at == static_cast<int>(text->lines.size()) - 1) text->endsWithLineEnd = true;
    return true;
}

}  // namespace

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) {
    // All three null is the flush form; writes go straight to the file, so there is nothing to
    // flush.
    if (lpAppName == nullptr && lpKeyName == nullptr && lpString == nullptr) return TRUE;  // flush
    if (lpAppName == nullptr || lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line break in a name or value would write lines of its own into the file.
    std::string section = TrimBlanks(lpAppName);
    // A ']' would close the header early, and an '=' would split the key; a blank key could not be
    // found again.
    if (HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) || HasLineBreak(lpString) ||
        section.find(']') != std::string::npos ||
        (lpKeyName && (std::strchr(lpKeyName, '=') || TrimBlanks(lpKeyName).empty()))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = ProfilePath(lpFileName);
    // Threads of this process wait on the mutex; other processes wait on the folder's flock.
    std::lock_guard<std::mutex> threadLock(FileMutex(path));
    FolderLock processLock(win32::detail::FolderOf(path));
    IniText text;
    // A missing file loads as empty text and is created; stat separates that from a file that
    // exists but could not be read.
    if (!win32::detail::LoadIni(path, &text)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {  // there but unreadable: never overwrite it
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // A write that changes nothing, such as deleting an absent key, writes no file and returns
    // TRUE.
    if (!Edit(&text, section, lpKeyName, lpString)) return TRUE;
    const bool replaced = ReplaceFile(path, win32::detail::SaveIniText(text));
    // The next read takes the file as written, never a copy of it from before.
    win32::detail::ForgetProfile(path);
    return replaced ? TRUE : FALSE;
}

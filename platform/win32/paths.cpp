// Path helpers, the program folder, the Windows directory and the current directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/internal.h"
#include "platform/win32/text.h"

namespace win32 {

// Only backslashes change: drive letters, doubled slashes and ".." pass through as given, and null
// gives "".
std::string NativePath(const char* path) {
    std::string native = path ? path : "";
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

namespace {

// The program's file names the same file for the whole run; it is asked
// for on every settings read, so the link is read once.
const std::string& ExecutablePath() {
    // The static is initialised once, thread-safely; readlink writes no NUL, so the string is
    // built from its length n, and a failed read leaves "" for the whole run.
    static const std::string path = [] {
        char buffer[PATH_MAX + 1];
        ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

// "/" itself is kept: "/a//" becomes "/a", while "/" stays "/".
std::string StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// An override is used as given once its separators are converted; otherwise the executable's
// folder, e.g. "/opt/app/bin/trovex" gives "/opt/app/bin", and an unreadable link gives ".".
std::string ProgramFolder() {
    std::string folder = detail::ProgramFolderOverride();
    if (!folder.empty()) return StripTrailingSeparators(NativePath(folder.c_str()));
    return detail::FolderOf(ExecutablePath());
}

std::string WindowsDirectory() {
    std::string folder = detail::WindowsDirectoryOverride();
    if (folder.empty()) {
        // Order: the override, then $XDG_CONFIG_HOME only when absolute, then $HOME/.config, then
        // /tmp; a relative $XDG_CONFIG_HOME is passed over.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (config != nullptr && config[0] == '/')
            folder = std::string(config) + "/trovex";
        else if (home != nullptr && *home)
            folder = std::string(home) + "/.config/trovex";
        else
            folder = "/tmp/trovex";
    }
    folder = StripTrailingSeparators(NativePath(folder.c_str()));
    // The folder is created on every call so callers can write into it at once; the path is
    // returned whether or not creation succeeded.
    detail::MakeFolders(folder);
    return folder;
}

namespace detail {

// Matches the device prefix with either slash kind, e.g. "\\\\.\\COM1" or "//./pipe/x".
bool IsDeviceName(const char* name) {
    if (name == nullptr || std::strlen(name) < 4) return false;
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    return sep(name[0]) && sep(name[1]) && name[2] == '.' && sep(name[3]);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a/b" gives "a", "/a" gives "/", and "a" with no separator gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t start = 0;
    // Each prefix is made in turn: "/x/y" skips the empty prefix, then tries "/x" and "/x/y";
    // start reaching size + 1 ends the loop after the last part. Errors such as EEXIST are
    // ignored; the final stat decides.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty()) ::mkdir(partial.c_str(), 0777);
        start = slash + 1;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD PathError(int err, const std::string& nativePath) {
    // ENOENT splits by whether the parent exists: "/no/such/f" gives ERROR_PATH_NOT_FOUND,
    // "/tmp/nofile" (with /tmp present) ERROR_FILE_NOT_FOUND.
    if (err == ENOENT) {
        struct stat st {};
        std::string folder = FolderOf(nativePath);
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return ErrorFromErrno(err);
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    // FILETIME counts 100-ns ticks from its own epoch: 1 s and 500 ns give 10000000 + 5 +
    // kFileTimeUnixOffset; times before that epoch clamp to 0.
    int64_t ticks = seconds * 10000000LL + nanoseconds / 100 + kFileTimeUnixOffset;
    if (ticks < 0) ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

}  // namespace detail
}  // namespace win32

namespace {

// Copies text into a buffer of `size` characters: the length copied, or the
// size needed (with the NUL) when it does not fit. Used by the folder queries.
template <class Char>
DWORD CopyOrNeed(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
    // Fits only when size exceeds the length, leaving room for the NUL: "abc" with size 3 writes
    // nothing and returns 4; with size 4 it copies and returns 3.
    if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return static_cast<DWORD>(text.size());
}

// Copies a module name: cut names return nSize with ERROR_INSUFFICIENT_BUFFER.
template <class Char>
DWORD CopyCut(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
    // Unlike CopyOrNeed, a short buffer still gets a cut, terminated copy: "abcdef" with size 4
    // gives "abc" and returns 4 with ERROR_INSUFFICIENT_BUFFER.
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() < size) {
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
        return static_cast<DWORD>(text.size());
    }
    std::memcpy(buffer, text.c_str(), (size - 1) * sizeof(Char));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

}  // namespace

namespace win32::detail {
std::string ModulePath(HMODULE module);  // modules.cpp
}

namespace {

// A null module names the program itself; under a program-folder override the executable's file
// name is placed in the overridden folder, and an unreadable link gives the name "trovex".
std::string ModuleFileName(HMODULE module) {
    if (module != nullptr) return win32::detail::ModulePath(module);
    std::string overrideFolder = win32::detail::ProgramFolderOverride();
    if (overrideFolder.empty()) return win32::ExecutablePath();
    const std::string& exe = win32::ExecutablePath();
    return win32::ProgramFolder() + "/" + win32::detail::FileNameOf(exe.empty() ? "trovex" : exe);
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path = ModuleFileName(hModule);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return CopyCut(path, lpFilename, nSize);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::string path = ModuleFileName(hModule);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The buffer size is checked in 16-bit units, after conversion.
    return CopyCut(win32::Utf8ToUtf16(path), lpFilename, nSize);
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return CopyOrNeed(win32::WindowsDirectory(), lpBuffer, uSize);
}

namespace {
std::string CurrentDirectory() {
    char buffer[PATH_MAX + 1];
    // A directory longer than the buffer makes getcwd fail, and its errno becomes the last error
    // in the caller.
    if (::getcwd(buffer, sizeof buffer) == nullptr) return std::string();
    return buffer;
}
}  // namespace

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string cwd = CurrentDirectory();
    if (cwd.empty()) {
        win32::SetLastErrorFromErrno();
        return 0;
    }
    return CopyOrNeed(cwd, lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (lpPathName == nullptr || *lpPathName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = win32::NativePath(lpPathName);
    if (::chdir(path.c_str()) != 0) {
        // ENOTDIR, where a path part is a file, maps to ERROR_DIRECTORY; other failures go through
        // PathError.
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : win32::detail::PathError(errno, path));
        return FALSE;
    }
    return TRUE;
}

BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
    std::string path = win32::Utf16ToUtf8(lpPathName);
    // A null pointer stays null, so the narrow call reports ERROR_INVALID_PARAMETER for it.
    return SetCurrentDirectoryA(lpPathName ? path.c_str() : nullptr);
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
    if (pSecurityDescriptor == nullptr || dwRevision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pSecurityDescriptor = SECURITY_DESCRIPTOR{};
    pSecurityDescriptor->Revision = static_cast<BYTE>(dwRevision);
    return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                               void* pDacl, BOOL bDaclDefaulted) {
    if (pSecurityDescriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    constexpr WORD kDaclPresent = 0x0004, kDaclDefaulted = 0x0008;
    // Only the two DACL bits are replaced; other control bits stay, and an absent DACL stores null
    // whatever pDacl was.
    WORD control = pSecurityDescriptor->Control & ~(kDaclPresent | kDaclDefaulted);
    if (bDaclPresent) control |= kDaclPresent;
    if (bDaclDefaulted) control |= kDaclDefaulted;
    pSecurityDescriptor->Control = control;
    pSecurityDescriptor->Dacl = bDaclPresent ? pDacl : nullptr;
    return TRUE;
}

// Major version in the low byte, minor in the next, build in the high word.
DWORD GetVersion() {
    // NT 6.2, build 9200: what a manifest-less program sees on current Windows.
    return (9200u << 16) | (2u << 8) | 6u;
}

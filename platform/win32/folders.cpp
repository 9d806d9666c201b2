// Folders, deletion, renaming, attributes and the find-first/next listing.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/internal.h"
#include "platform/win32/text.h"

namespace {

BOOL FailWith(DWORD code) {
    SetLastError(code);
    return FALSE;
}

bool ValidName(LPCSTR name) { return name != nullptr && *name != '\0'; }

}  // namespace

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (!ValidName(lpPathName)) return FailWith(ERROR_PATH_NOT_FOUND);
    std::string path = win32::NativePath(lpPathName);
    if (::mkdir(path.c_str(), 0777) != 0) {
        return FailWith(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                        : win32::detail::PathError(errno, path));
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    if (!ValidName(lpPathName)) return FailWith(ERROR_PATH_NOT_FOUND);
    std::string path = win32::NativePath(lpPathName);
    if (::rmdir(path.c_str()) != 0) {
        if (errno == ENOTDIR) return FailWith(ERROR_DIRECTORY);
        if (errno == EEXIST) return FailWith(ERROR_DIR_NOT_EMPTY);
        return FailWith(win32::detail::PathError(errno, path));
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (!ValidName(lpFileName)) return FailWith(ERROR_PATH_NOT_FOUND);
    std::string path = win32::NativePath(lpFileName);
    if (::unlink(path.c_str()) != 0) return FailWith(win32::detail::PathError(errno, path));
    return TRUE;
}

namespace {

bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(win32::detail::PathError(errno, from));
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = ::open(to.c_str(), flags, 0666);
    if (out < 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : win32::detail::PathError(errno, to));
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            if (!ok) win32::SetLastErrorFromErrno();
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                SetLastError(win32::ErrorFromErrno(w == 0 ? ENOSPC : errno));
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        win32::SetLastErrorFromErrno();
        ok = false;
    }
    return ok;
}

}  // namespace

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (!ValidName(lpExistingFileName) || !ValidName(lpNewFileName))
        return FailWith(ERROR_INVALID_PARAMETER);
    std::string from = win32::NativePath(lpExistingFileName);
    std::string to = win32::NativePath(lpNewFileName);
    unsigned int renameFlags = (dwFlags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), renameFlags) == 0) return TRUE;
    if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
    if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED)) {
        if (!CopyContents(from, to, !(dwFlags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
        ::unlink(from.c_str());
        return TRUE;
    }
    return FailWith(win32::detail::PathError(errno, from));
}

namespace {

DWORD AttributesOf(const struct stat& st, const std::string& name) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (!ValidName(lpFileName)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = win32::NativePath(lpFileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(win32::detail::PathError(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string name = win32::detail::FileNameOf(path);
    return AttributesOf(st, name);
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    std::string path = win32::Utf16ToUtf8(lpFileName);
    return GetFileAttributesA(lpFileName ? path.c_str() : nullptr);
}

// --- Find first / next ------------------------------------------------------------

namespace {

struct FindObject : win32::detail::Object {
    std::string folder;
    std::vector<std::string> names;
    size_t next = 0;
};

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// '*' any run, '?' one byte; case is ignored as on Windows volumes.
bool Matches(const char* pattern, const char* name) {
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || Fold(*pattern) == Fold(*name)) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// The Windows reading of a pattern: "*.*" is every name, and "name.*" also
// matches "name" without an extension.
bool MatchesPattern(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*" || pattern == "*") return true;
    if (Matches(pattern.c_str(), name.c_str())) return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        return Matches(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

bool FillFindData(const std::string& folder, const std::string& name, LPWIN32_FIND_DATAA data) {
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    bool link = S_ISLNK(st.st_mode);
    if (link) {
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
            st = target;
        else
            st.st_mode = S_IFREG | (st.st_mode & 07777);  // shown as a file, never entered
    }
    *data = WIN32_FIND_DATAA{};
    data->dwFileAttributes = AttributesOf(st, name) | (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
    data->ftLastWriteTime = win32::detail::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    data->ftLastAccessTime = win32::detail::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    const auto& born = st.st_ctim.tv_sec < st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim;
    data->ftCreationTime = win32::detail::FileTimeFromUnix(born.tv_sec, born.tv_nsec);
    if (!S_ISDIR(st.st_mode)) {
        uint64_t size = static_cast<uint64_t>(st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    }
    size_t n = std::min(name.size(), sizeof data->cFileName - 1);
    std::memcpy(data->cFileName, name.data(), n);
    data->cFileName[n] = '\0';
    return true;
}

// Next entry that can still be described; false at the end.
bool NextEntry(FindObject& find, LPWIN32_FIND_DATAA data) {
    while (find.next < find.names.size()) {
        const std::string& name = find.names[find.next++];
        if (FillFindData(find.folder, name, data)) return true;
    }
    return false;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (!ValidName(lpFileName) || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = win32::NativePath(lpFileName);
    size_t slash = path.find_last_of('/');
    auto find = std::make_shared<FindObject>();
    find->folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(find->folder.c_str());
    if (dir == nullptr) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : win32::ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (MatchesPattern(pattern, name)) find->names.push_back(name);
    }
    ::closedir(dir);
    // A steady order, with "." and ".." first as Windows lists them.
    std::sort(find->names.begin(), find->names.end(),
              [](const std::string& a, const std::string& b) {
                  bool dotsA = a == "." || a == "..", dotsB = b == "." || b == "..";
                  if (dotsA != dotsB) return dotsA;
                  return a < b;
              });
    if (!NextEntry(*find, lpFindFileData)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return win32::detail::AddHandle(std::move(find));
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    auto find = win32::detail::HandleAs<FindObject>(hFindFile);
    if (!find) return FailWith(ERROR_INVALID_HANDLE);
    if (lpFindFileData == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (!NextEntry(*find, lpFindFileData)) return FailWith(ERROR_NO_MORE_FILES);
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    if (!win32::detail::HandleAs<FindObject>(hFindFile)) return FailWith(ERROR_INVALID_HANDLE);
    win32::detail::RemoveHandle(hFindFile);
    return TRUE;
}

// The shell's open verb, the text editor, and environment variables.
#include "platform/win32/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/internal.h"

extern char** environ;

namespace {

constexpr intptr_t kShellSuccess = 33;

HINSTANCE ShellResult(intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// Starts the program found on the PATH with the argument list, never through a
// shell, and reaps it in the background.
bool SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    std::thread([pid, argv] {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped != pid || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return;
        if (auto failed = win32::detail::CurrentLaunchFailureHandler())
            failed(argv, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
    return true;
}

bool Launch(const std::vector<std::string>& argv) {
    if (auto launcher = win32::detail::CurrentLauncher()) return launcher(argv);
    return SpawnDetached(argv);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The scheme of an address ("http" of "http://..."); empty for a path. A
// single letter before the colon is a drive, not a scheme.
std::string SchemeOf(const std::string& target) {
    size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return {};
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                             c == '.'));
        if (!ok) return {};
    }
    return Lower(target.substr(0, colon));
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t sep = dirs.find(':', start);
        if (sep == std::string::npos) sep = dirs.size();
        std::string candidate = dirs.substr(start, sep - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = sep + 1;
    }
    return false;
}

// A program of our own: a regular file we may execute that lies inside the
// program folder. `resolved` has its links resolved already, so a link placed
// in the folder that points elsewhere does not count.
bool IsOwnProgram(const char* resolved) {
    struct stat st {};
    if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 || ::access(resolved, X_OK) != 0)
        return false;
    char folder[PATH_MAX];
    if (::realpath(win32::ProgramFolder().c_str(), folder) == nullptr) return false;
    std::string prefix = folder;
    if (prefix.back() != '/') prefix += '/';
    return std::strncmp(resolved, prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR, LPCSTR lpDirectory, INT) {
    std::string verb = lpOperation ? Lower(lpOperation) : "open";
    if (verb != "open" && verb != "explore") {
        SetLastError(ERROR_NOT_SUPPORTED);
        return ShellResult(SE_ERR_NOASSOC);
    }
    if (lpFile == nullptr || *lpFile == '\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return ShellResult(SE_ERR_FNF);
    }
    std::string target = lpFile;
    std::string scheme = SchemeOf(target);
    if (!scheme.empty()) {
        // Only web and mail addresses: other schemes can name local programs or scripts.
        if (scheme != "http" && scheme != "https" && scheme != "mailto") {
            SetLastError(ERROR_ACCESS_DENIED);
            return ShellResult(SE_ERR_ACCESSDENIED);
        }
        if (!Launch({"xdg-open", target})) return ShellResult(SE_ERR_NOASSOC);
        return ShellResult(kShellSuccess);
    }
    std::string path = win32::NativePath(target.c_str());
    if (path[0] != '/' && lpDirectory != nullptr && *lpDirectory)
        path = win32::NativePath(lpDirectory) + "/" + path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        DWORD code = win32::detail::PathError(errno, path);
        SetLastError(code);
        return ShellResult(code == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF);
    }
    // xdg-open does not run programs, so one of ours is started directly. The
    // parameters are not passed on: nothing here splits a command line safely.
    if (verb == "open" && IsOwnProgram(resolved)) {
        if (!Launch({resolved})) return ShellResult(SE_ERR_NOASSOC);
        return ShellResult(kShellSuccess);
    }
    // An absolute path, so a name starting with '-' is never read as an option.
    if (!Launch({"xdg-open", resolved})) return ShellResult(SE_ERR_NOASSOC);
    return ShellResult(kShellSuccess);
}

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    const char* value = lpName ? std::getenv(lpName) : nullptr;
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    size_t length = std::strlen(value);
    if (lpBuffer == nullptr || nSize <= length) return static_cast<DWORD>(length + 1);
    std::memcpy(lpBuffer, value, length + 1);
    return static_cast<DWORD>(length);
}

namespace win32 {

bool OpenInTextEditor(const std::string& path) {
    std::string native = NativePath(path.c_str());
    if (native.empty()) return false;
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
        native = std::string(cwd) + "/" + native;
    }
    return Launch({"xdg-open", native});
}

bool TextEditorAvailable() { return detail::CurrentLauncher() != nullptr || OnPath("xdg-open"); }

}  // namespace win32

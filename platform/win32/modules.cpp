// Run-time modules, from the program folder only.
#include "platform/win32/modules.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/internal.h"

namespace {

// A loaded module as an entry in the handle table; the library is closed only when this object is
// destroyed, not when a lookup finishes with it.
struct ModuleObject : win32::detail::Object {
    void* library = nullptr;
    std::string path;
    ~ModuleObject() override {
        if (library) ::dlclose(library);
    }
};

// realpath resolves symbolic links and "..", so the prefix test below compares real locations; a
// path that does not exist or cannot be resolved gives "".
std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The module's real path when it lies inside the program folder; empty otherwise.
std::string AllowedPath(const char* name) {
    // Backslashes become slashes first, so "sub\\x.so" counts as a path and not a bare name; a
    // bare "plugin.so" becomes ProgramFolder() + "/plugin.so".
    std::string path = win32::NativePath(name);
    if (path.empty()) return {};
    if (path.find('/') == std::string::npos)
        path = win32::ProgramFolder() + "/" + path;
    else if (path[0] != '/')
        return {};  // a relative path would depend on the current folder
    std::string folder = Canonical(win32::ProgramFolder());
    std::string file = Canonical(path);
    if (folder.empty() || file.empty()) return {};
    // The trailing slash keeps "/opt/app2/x.so" from passing as inside "/opt/app": the prefix
    // compared is "/opt/app/".
    if (folder.back() != '/') folder += '/';
    return file.compare(0, folder.size(), folder) == 0 ? file : std::string();
}

}  // namespace

namespace win32::detail {
std::string ModulePath(HMODULE module) {
    auto object = HandleAs<ModuleObject>(reinterpret_cast<HANDLE>(module));
    return object ? object->path : std::string();
}
}  // namespace win32::detail

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    // A null name and a path outside the program folder both end as ERROR_MOD_NOT_FOUND, the same
    // error as a library that fails to load.
    std::string path = lpLibFileName ? AllowedPath(lpLibFileName) : std::string();
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol here, so a missing dependency fails this call rather than a
    // later call into the module; RTLD_LOCAL keeps its symbols from resolving other modules'
    // references.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto module = std::make_shared<ModuleObject>();
    module->library = library;
    module->path = path;
    // The table's handle is the HMODULE; GetProcAddress, FreeLibrary and ModulePath find the
    // object again through this same value.
    return reinterpret_cast<HMODULE>(win32::detail::AddHandle(module));
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    auto module = win32::detail::HandleAs<ModuleObject>(reinterpret_cast<HANDLE>(hModule));
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An ordinal (a value below 0x10000) has no meaning for these modules.
    if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(module->library, lpProcName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    if (!win32::detail::HandleAs<ModuleObject>(reinterpret_cast<HANDLE>(hLibModule))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Removing the handle drops the table's reference; dlclose runs in ~ModuleObject when the
    // object is destroyed.
    win32::detail::RemoveHandle(reinterpret_cast<HANDLE>(hLibModule));
    return TRUE;
}

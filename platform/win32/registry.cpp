// HKEY_CLASSES_ROOT as a view of the shared MIME database.
#include "platform/win32/registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/internal.h"
#include "platform/win32/mime_db.h"

namespace {

// A handle-table entry naming a key by its parts below the root; a key opened from it copies these
// parts and appends its own, so every handle holds a full path.
struct KeyObject : win32::detail::Object {
    std::vector<std::string> path;  // the parts below HKEY_CLASSES_ROOT
};

// Folds only ASCII A to Z and leaves every other byte as it is.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The type of an extension ".ext"; empty when the database does not know it
// or gives only the type of any bytes.
std::string TypeOfExtension(const std::string& extension) {
    // Rejects a lone ".", a name not starting with '.', and any '/', so "file" plus the extension
    // stays one file name: ".txt" is looked up as "file.txt".
    if (extension.size() < 2 || extension[0] != '.' || extension.find('/') != std::string::npos)
        return {};
    std::string type = win32::MimeDatabase::System().TypeOfFileName("file" + extension);
    return type == "application/octet-stream" ? std::string() : type;
}

// The key exists only when the lower-cased name has a canonical type; its comment or icon may
// still come back empty.
bool TypeDetails(const std::string& name, std::string* comment, std::string* icon) {
    const win32::MimeDatabase& db = win32::MimeDatabase::System();
    const std::string type = db.Canonical(Lower(name));
    if (type.empty()) return false;
    if (comment) *comment = db.Comment(type);
    if (icon) *icon = db.IconName(type);
    return true;
}

// Empty parts are dropped, so "\\.txt\\" gives {".txt"}, and a null or empty subkey gives no
// parts, which is the base key itself. The loop runs while start <= size so the part after the
// last backslash is taken; start = size + 1 ends it.
std::vector<std::string> SplitKey(const char* subKey) {
    std::vector<std::string> parts;
    std::string text = subKey ? subKey : "";
    size_t start = 0;
    while (start <= text.size()) {
        size_t sep = text.find('\\', start);
        if (sep == std::string::npos) sep = text.size();
        if (sep > start) parts.push_back(text.substr(start, sep - start));
        start = sep + 1;
    }
    return parts;
}

// Whether the key exists, and its default value when it has one.
bool Resolve(const std::vector<std::string>& path, std::string* defaultValue, bool* hasValue) {
    *hasValue = false;
    // The root exists but has no default value, so a query on it gives ERROR_FILE_NOT_FOUND.
    if (path.empty()) return true;  // the root itself
    // An extension key has no subkeys; any other first part is taken as a type name, whose only
    // subkey is DefaultIcon.
    if (path[0].size() > 1 && path[0][0] == '.') {
        if (path.size() != 1) return false;
        std::string type = TypeOfExtension(path[0]);
        if (type.empty()) return false;
        *defaultValue = type;
        *hasValue = true;
        return true;
    }
    std::string comment, icon;
    if (!TypeDetails(path[0], &comment, &icon)) return false;
    if (path.size() == 1) {
        *defaultValue = comment;
        *hasValue = true;
        return true;
    }
    if (path.size() == 2 && EqualNoCase(path[1], "DefaultIcon")) {
        // "name,index" as icon values are written, so a split at the last comma finds the name.
        *defaultValue = icon + ",0";
        *hasValue = true;
        return true;
    }
    return false;
}

// On success `status` is left untouched; HKEY_CLASSES_ROOT gives an empty path.
bool BasePath(HKEY key, std::vector<std::string>* path, LSTATUS* status) {
    if (key == HKEY_CLASSES_ROOT) return true;
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        *status = ERROR_FILE_NOT_FOUND;
        return false;
    }
    auto object = win32::detail::HandleAs<KeyObject>(reinterpret_cast<HANDLE>(key));
    if (!object) {
        *status = ERROR_INVALID_HANDLE;
        return false;
    }
    *path = object->path;
    return true;
}

}  // namespace

// A handle is made only for a path that resolves now; it keeps the path, not the value, so each
// query looks the key up again.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::string> path;
    LSTATUS status = ERROR_SUCCESS;
    if (!BasePath(hKey, &path, &status)) return status;
    for (auto& part : SplitKey(lpSubKey)) path.push_back(part);
    std::string value;
    bool hasValue = false;
    // An extension the database does not know fails here, so such a key cannot be opened.
    if (!Resolve(path, &value, &hasValue)) return ERROR_FILE_NOT_FOUND;
    auto key = std::make_shared<KeyObject>();
    key->path = path;
    *phkResult = reinterpret_cast<HKEY>(win32::detail::AddHandle(key));
    return ERROR_SUCCESS;
}

// The handle is checked before the parameters. The default value is the only value, so any
// non-empty name is not found.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    std::vector<std::string> path;
    LSTATUS status = ERROR_SUCCESS;
    if (!BasePath(hKey, &path, &status)) return status;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpValueName != nullptr && *lpValueName != '\0') return ERROR_FILE_NOT_FOUND;
    std::string value;
    bool hasValue = false;
    // The database is asked again, so a key that no longer resolves gives ERROR_BADKEY.
    if (!Resolve(path, &value, &hasValue)) return ERROR_BADKEY;
    if (!hasValue) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = REG_SZ;
    // The size counts the NUL: "text/plain" needs 11 bytes.
    const DWORD needed = static_cast<DWORD>(value.size() + 1);
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    if (lpData == nullptr) {
        *lpcbData = needed;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, value.c_str(), needed);
    *lpcbData = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
    // The predefined roots are not in the handle table, so closing them does nothing.
    if (hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    // Only a key handle is removed; a handle of another kind is refused.
    if (!win32::detail::HandleAs<KeyObject>(reinterpret_cast<HANDLE>(hKey)))
        return ERROR_INVALID_HANDLE;
    win32::detail::RemoveHandle(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}

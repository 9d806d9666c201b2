/*
 * Finds a file's type description under HKEY_CLASSES_ROOT in two steps. The extension key's
 * unnamed value names a class, and that class key's unnamed value holds the description.
 * ExtractExtension supplies the first key name, RegQueryClassesRoot chains the two reads through
 * ReadDefaultValue, and GetFileTypeName falls back to an upper-cased extension text or to user
 * text 48.
 */
#include "core/tavro/text/filetype.h"

#include <cstring>

#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

namespace {

constexpr REGSAM kAllAccess = 0xF003F;
constexpr DWORD kClassNameCapacity = 50;

// The unnamed value of HKEY_CLASSES_ROOT\<subKey>, NUL-terminated inside
// `capacity` bytes. The value type is not checked.
bool ReadDefaultValue(const char* subKey, char* buffer, DWORD capacity) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey, 0, kAllAccess, &key) != ERROR_SUCCESS)
        return false;
    // size is both input and output: the buffer's capacity goes in, and the number of stored bytes
    // comes out.
    DWORD size = capacity;
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    // A stored value need not end in a NUL; one must fit behind it.
    if (size < capacity) {
        buffer[size] = '\0';
        return true;
    }
    return size == capacity && size > 0 && buffer[size - 1] == '\0';
}

}  // namespace

bool RegQueryClassesRoot(const char* extension, char* buffer, uint32_t capacity) {
    if (extension == nullptr || buffer == nullptr || capacity == 0) return false;
    char className[kClassNameCapacity] = {};
    if (!ReadDefaultValue(extension, className, kClassNameCapacity)) return false;
    return ReadDefaultValue(className, buffer, capacity);
}

std::string ExtractExtension(std::string_view fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos) return "";
    // In "C:\a.b\file" the last dot has a separator after it, so the result is "" rather than
    // ".b\file".
    if (fileName.find_first_of("\\/:", dot) != std::string_view::npos) return "";
    return std::string(fileName.substr(dot));
}

std::string GetFileTypeName(std::string_view fileName) {
    const std::string ext = ExtractExtension(fileName);
    char description[500] = {};
    // The description must fit in 500 bytes including its NUL.
    if (RegQueryClassesRoot(ext.c_str(), description, sizeof description)) return description;
    if (!ext.empty()) {
        std::string upper = ext;
        // The copy is upper-cased in place, so ".txt" gives File ".TXT".
        CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
        return "File \"" + upper + "\"";
    }
    // Reached only when the name has no extension.
    return g(48, "File");
}

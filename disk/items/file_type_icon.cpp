// The small icon of a file type, from the file-type view of the system, with a
// cache so that a list of many rows adds one image per distinct icon.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "disk/items/item_manager.h"
#include "platform/win32/win32.h"

namespace {

constexpr size_t kIconCacheLimit = 10000;
constexpr DWORD kValueBufferBytes = 1024;
constexpr DWORD kVariableRoom = 500;

// Keyed by the image list (its process-unique id), the extension's bytes and
// the fading: an index is only ever valid for the list it was added to.
using IconKey = std::tuple<uint64_t, std::string, bool>;

struct IconCache {
    std::mutex lock;
    std::map<IconKey, int> entries;
};

IconCache& Cache() {
    static IconCache cache;
    return cache;
}

// The default value of HKEY_CLASSES_ROOT\<path>; nothing when the key or the
// value is missing or does not fit the buffer.
std::optional<std::string> ReadDefaultValue(const std::string& path, bool* keyMissing = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        if (keyMissing) *keyMissing = true;
        return std::nullopt;
    }
    char buffer[kValueBufferBytes] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    buffer[sizeof buffer - 1] = '\0';
    return std::string(buffer);
}

// "program args" or "\"program\" args" -> "program,0".
std::optional<std::string> IconTextFromCommand(const std::string& command) {
    std::string program;
    if (!command.empty() && command[0] == '"') {
        const size_t close = command.find('"', 1);
        if (close == std::string::npos) return std::nullopt;
        program = command.substr(1, close - 1);
    } else {
        const size_t blank = command.find(' ');
        program = blank == std::string::npos ? command : command.substr(0, blank);
    }
    return program + ",0";
}

// Replaces each %NAME% by the variable's value; an unclosed '%' or a variable
// that is not set gives nothing.
std::optional<std::string> ExpandVariables(std::string text) {
    size_t from = 0;
    for (size_t open; (open = text.find('%', from)) != std::string::npos;) {
        const size_t close = text.find('%', open + 1);
        if (close == std::string::npos) return std::nullopt;
        const std::string name = text.substr(open + 1, close - open - 1);
        char value[kVariableRoom + 1] = {};
        const DWORD length = GetEnvironmentVariableA(name.c_str(), value, kVariableRoom);
        if (length == 0 || length >= kVariableRoom) return std::nullopt;
        text.replace(open, close - open + 1, value);
        from = open + length;
    }
    return text;
}

// The icon text ("path,index") that the file-type view registers for an extension.
std::optional<std::string> IconTextOf(const char* extension) {
    const std::optional<std::string> typeClass = ReadDefaultValue(extension);
    if (!typeClass || typeClass->empty()) return std::nullopt;
    bool missing = false;
    std::optional<std::string> text = ReadDefaultValue(*typeClass + "\\DefaultIcon", &missing);
    if (!text && missing) {
        const std::optional<std::string> command =
            ReadDefaultValue(*typeClass + "\\shell\\open\\command");
        if (!command) return std::nullopt;
        text = IconTextFromCommand(*command);
    }
    if (!text) return std::nullopt;
    return ExpandVariables(*text);
}

int AddIconOf(TCustomImageList* list, const std::string& iconText, bool faded) {
    const size_t comma = iconText.rfind(',');
    if (comma == std::string::npos) return -1;
    const std::string path = iconText.substr(0, comma);
    if (path.empty()) return -1;
    // The view names icons of the desktop theme; the index picks nothing more there.
    TIcon icon;
    icon.ThemeName = path;
    icon.Faded = faded;
    return list->AddIcon(&icon);
}

}  // namespace

uint32_t PackBytesLE(const uint8_t* bytes, int n) {
    if (!bytes || n <= 0) return 0;
    if (n > 4) n = 4;
    uint32_t value = 0;
    for (int i = n - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void ResetFileTypeIconCache() {
    IconCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.entries.clear();
}

int GetFileTypeIcon(TCustomImageList* list, const char* extension, bool faded) {
    if (!list || !extension || std::strlen(extension) <= 1) return -1;
    IconCache& cache = Cache();
    const IconKey key{list->Id(), extension, faded};
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.entries.find(key);
        // An index the list no longer holds (the list was cleared) is looked up anew.
        if (it != cache.entries.end()) {
            if (it->second < list->Count) return it->second;
            cache.entries.erase(it);
        }
    }
    const std::optional<std::string> iconText = IconTextOf(extension);
    if (!iconText) return -1;
    const int index = AddIconOf(list, *iconText, faded);
    if (index < 0) return -1;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.entries.size() < kIconCacheLimit) cache.entries.emplace(key, index);
    return index;
}

namespace {
std::atomic<FileTypeIconResolver> g_iconResolver{nullptr};
}  // namespace

void SetFileTypeIconResolver(FileTypeIconResolver resolver) { g_iconResolver = resolver; }

int ResolveFileTypeIcon(TCustomImageList* list, const char* extension, bool faded) {
    const FileTypeIconResolver resolver = g_iconResolver.load();
    return resolver ? resolver(list, extension, faded) : GetFileTypeIcon(list, extension, faded);
}

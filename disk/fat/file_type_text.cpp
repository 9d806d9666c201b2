#include "disk/fat/file_type_text.h"

#include <mutex>
#include <unordered_map>

#include "core/tavro/text/filetype.h"

// A folder of many files of one type would otherwise ask the type database
// once per row; the answer for an extension does not change during a run.
std::string FileTypeText(const std::string& name) {
    std::string ext = ExtractExtension(name);
    if (ext.size() <= 1) return GetFileTypeName(std::string_view(name));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> cache;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = cache.find(ext);
        if (it != cache.end()) return it->second;
    }
    std::string type = GetFileTypeName(std::string_view(name));
    std::lock_guard<std::mutex> guard(lock);
    if (cache.size() < 10000) cache.emplace(ext, type);
    return type;
}

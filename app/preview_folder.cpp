#include "app/preview_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "platform/win32/win32.h"

namespace {

bool IsDriveLetterPath(const std::string& value) {
    return value.size() >= 2 && value[1] == ':' &&
           ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
}

std::string UserCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        base = std::string(home) + "/.cache";
    }
    return base + "/trovex/preview";
}

}  // namespace

std::string PreviewFolderPath() {
    const std::string value = Settings::ReadString(Settings::Keys::PreviewTempFolder, "C:\\Temp");
    if (!value.empty() && !IsDriveLetterPath(value)) return win32::NativePath(value.c_str());
    return UserCacheFolder();
}

std::string PreviewFolder() {
    const std::string folder = PreviewFolderPath();
    if (folder.empty() || folder != UserCacheFolder()) return folder;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

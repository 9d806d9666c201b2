/*
 * Resolves the folder for extracted preview files and keeps a list that lets a later run delete
 * only what it extracted. A configured folder is used as given; an empty value or a drive-letter
 * path falls back to a per-user cache folder, and only that folder is created. Each extracted file
 * adds a line to the list holding its device, inode, ctime seconds and nanoseconds, and bare name.
 * Cleanup replays the list, then removes the list and tries the folder. Recording should follow
 * the last write, since any later change moves the ctime and the file is then kept.
 */
#include "app/preview_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "platform/win32/win32.h"

namespace {

constexpr const char* kExtractedList = ".trovex-extracted";

std::string ListPath(const std::string& folder) { return folder + "/" + kExtractedList; }

// Matches a letter and colon prefix such as "C:\Temp" or "d:"; "/tmp" does not match.
bool IsDriveLetterPath(const std::string& value) {
    return value.size() >= 2 && value[1] == ':' &&
           ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
}

// A relative XDG_CACHE_HOME is ignored; with it unset and HOME=/home/u the result is
// /home/u/.cache/trovex/preview. The result is empty when HOME is missing or relative.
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
    // A configured folder is returned untouched; only the cache path is created.
    if (folder.empty() || folder != UserCacheFolder()) return folder;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

void RememberExtractedFile(const std::string& folder, const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat info {};
    // A newline in the name would split the record; lstat records the entry itself, never a link's
    // target.
    if (folder.empty() || name.empty() || name.find('\n') != std::string::npos ||
        ::lstat(path.c_str(), &info) != 0)
        return;
    // The inode alone is not the file: a freed number is given to the next
    // new file. Any change to the file, or a new one, also moves its ctime.
    std::ostringstream line;
    line << info.st_dev << ' ' << info.st_ino << ' ' << info.st_ctim.tv_sec << ' '
         << info.st_ctim.tv_nsec << ' ' << name << '\n';
    // Never through a link: the folder may be one that others can write to.
    const int list = ::open(ListPath(folder).c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (list < 0) return;
    const std::string text = line.str();
    const ssize_t written = ::write(list, text.data(), text.size());
    (void)written;  // a list that misses a line leaves that file to the user
    ::close(list);
}

void RemoveExtractedFiles(const std::string& folder) {
    if (folder.empty()) return;
    std::ifstream list(ListPath(folder));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        uint64_t device = 0, inode = 0;
        int64_t changed = 0, changedNs = 0;
        // Exactly one space must follow the nanoseconds, so a name that starts with spaces is kept
        // whole.
        if (!(fields >> device >> inode >> changed >> changedNs) || fields.get() != ' ') continue;
        std::string name;
        std::getline(fields, name);
        // A name with a slash could reach outside the folder.
        if (name.empty() || name.find('/') != std::string::npos) continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == device &&
            info.st_ino == inode && info.st_ctim.tv_sec == changed &&
            info.st_ctim.tv_nsec == changedNs)
            ::unlink(path.c_str());
    }
    // rmdir fails while any file is left, so kept files keep their folder.
    list.close();
    ::unlink(ListPath(folder).c_str());
    ::rmdir(folder.c_str());
}

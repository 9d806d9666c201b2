#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/vcl/sysutils.h"

namespace vcl {
namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

// --- File names -------------------------------------------------------------------
AnsiString ExtractFileExt(const AnsiString& name) {
    const std::string& s = name.str();
    size_t at = s.find_last_of(".\\/:");
    if (at == std::string::npos || s[at] != '.') return AnsiString();
    return AnsiString(s.substr(at));
}

AnsiString ExtractFilePath(const AnsiString& name) {
    const std::string& s = name.str();
    size_t at = s.find_last_of("\\/:");
    return at == std::string::npos ? AnsiString() : AnsiString(s.substr(0, at + 1));
}

AnsiString ExtractFileDir(const AnsiString& name) {
    const std::string& s = name.str();
    size_t at = s.find_last_of("\\/:");
    if (at == std::string::npos) return AnsiString();
    // Keep the separator of a root folder.
    if (at == 0 || s[at] == ':' || (at > 0 && s[at - 1] == ':'))
        return AnsiString(s.substr(0, at + 1));
    return AnsiString(s.substr(0, at));
}

AnsiString ExtractFileName(const AnsiString& name) {
    const std::string& s = name.str();
    size_t at = s.find_last_of("\\/:");
    return AnsiString(at == std::string::npos ? s : s.substr(at + 1));
}

AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext) {
    AnsiString old = ExtractFileExt(name);
    return name.SubString(1, name.Length() - old.Length()) + ext;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    if (!path.IsEmpty() && IsSeparator(path.str().back())) return path;
    return path + "/";
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    std::string s = path.str();
    if (s.size() > 1 && IsSeparator(s.back())) s.pop_back();
    return AnsiString(std::move(s));
}

namespace {
std::string NativePath(const AnsiString& name) {
    std::string s = name.str();
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}
}  // namespace

bool FileExists(const AnsiString& name) {
    struct stat st;
    return stat(NativePath(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const AnsiString& name) {
    struct stat st;
    return stat(NativePath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const AnsiString& path) {
    if (path.IsEmpty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(NativePath(path), ec);
    return DirectoryExists(path);
}

bool DeleteFile(const AnsiString& name) { return ::unlink(NativePath(name).c_str()) == 0; }

}  // namespace vcl

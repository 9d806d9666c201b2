#include "core/tavro/settings/settings.h"

#include "core/tavro/files/tini.h"

namespace Settings {

using TAVRO::System::Files::TIni;
using TAVRO::System::Strings::TStr;

namespace {

constexpr const char* kSection = "MAIN";

// Each call builds its own ini object on the absolute path, so the current
// folder never decides which file is used and no state is shared between
// threads.
TStr Read(const char* key, const char* defaultText) {
    TIni ini{TStr(FilePath())};
    return ini.ReadStr(TStr(kSection), TStr(key ? key : ""), TStr(defaultText ? defaultText : ""));
}

void Write(const char* key, const char* value) {
    TIni ini{TStr(FilePath())};
    ini.WriteStr(TStr(kSection), TStr(key ? key : ""), TStr(value ? value : ""));
}

}  // namespace

std::string FilePath() {
    // The program's path names a file, so its folder is the text up to the
    // last separator; no look at the disk is needed for every setting read.
    std::string path = TStr::ExePath().ToStdString();
    const size_t last = path.find_last_of("/\\");
    if (last != std::string::npos) path.erase(last + 1);
    return path + "Settings.ini";
}

bool ReadBool(const char* key, bool defaultValue) {
    return Read(key, defaultValue ? "true" : "false") == "true";
}

void WriteBool(const char* key, bool value) { Write(key, value ? "true" : "false"); }

int ReadInt(const char* key, int defaultValue) {
    return Read(key, std::to_string(defaultValue).c_str()).ToInt();
}

void WriteInt(const char* key, int value) { Write(key, std::to_string(value).c_str()); }

std::string ReadString(const char* key, const char* defaultValue) {
    return Read(key, defaultValue).ToStdString();
}

void WriteString(const char* key, const char* value) { Write(key, value); }

}  // namespace Settings

// Named values of one ini file through the profile functions. Every call
// goes to the file; nothing is cached.
#pragma once

#include <cstdint>

#include "core/tavro/strings/tstr.h"

namespace TAVRO::System::Files {

using TAVRO::System::Strings::TStr;

// Values longer than this are cut.
inline constexpr uint32_t kIniValueLimit = 600;

class TIni {
public:
    TIni();  // an empty name, as the library's global ini objects start
    // `tag` is kept and never read; with `prefixCurrentDir` the current
    // folder is put in front of the name.
    explicit TIni(TStr fileName, uint32_t tag = 128, bool prefixCurrentDir = false);
    TIni(const TIni&) = delete;
    TIni& operator=(const TIni&) = delete;

    void SetFileName(TStr fileName);
    // The value, cut to 600 characters, or defaultText when the file, the
    // section or the key is missing; an empty value gives "".
    TStr ReadStr(TStr section, TStr key, TStr defaultText);
    // False (logged) when the profile function fails.
    bool WriteStr(TStr section, TStr key, TStr value);

    TStr FileName;
    uint32_t Tag = 128;
};

}  // namespace TAVRO::System::Files

// The plain twin of the namespace's class, which the language lookup uses.
using TIni = TAVRO::System::Files::TIni;

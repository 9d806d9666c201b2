/*
 * Both functions cut at the last backslash, slash or colon; the extension keeps its dot, and a dot
 * before that separator, as in "a.b/c", gives no extension.
 */
#include "platform/vcl/sysutils.h"

namespace vcl {

// --- File names -------------------------------------------------------------------
AnsiString ExtractFileExt(const AnsiString& name) {
    const std::string& s = name.str();
    size_t at = s.find_last_of(".\\/:");
    if (at == std::string::npos || s[at] != '.') return AnsiString();
    return AnsiString(s.substr(at));
}

AnsiString ExtractFileName(const AnsiString& name) {
    const std::string& s = name.str();
    size_t at = s.find_last_of("\\/:");
    return AnsiString(at == std::string::npos ? s : s.substr(at + 1));
}

}  // namespace vcl

// The type text of the file list's type column, from the file-type view of
// HKEY_CLASSES_ROOT (the desktop's MIME database).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/tavro/text/ansi.h"

// The type description of an extension (".txt"): the extension's class name
// (under 50 bytes), then that class's description, NUL-terminated in buffer.
// False when either key or value is missing or does not fit.
bool RegQueryClassesRoot(const char* extension, char* buffer, uint32_t capacity);
// The description of the name's extension; else File ".EXT" with the
// extension upper-cased; else user text 48 ("File") when there is none.
std::string GetFileTypeName(std::string_view fileName);
// The text from the last '.' when no separator or ':' follows it, else "".
std::string ExtractExtension(std::string_view fileName);

template <TAVRO::System::Strings::AnsiStringLike A>
std::string GetFileTypeName(const A& fileName) {
    return GetFileTypeName(std::string_view(TAVRO::Text::AsCStr(fileName)));
}

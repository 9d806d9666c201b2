// One value of section "MAIN" of "Settings.ini" in the program folder per
// call. Nothing is cached: every call reads or writes the file, so a value
// written anywhere is seen by the next read everywhere. Each reader passes
// its own default (the keys and their readers' defaults: keys.h).
#pragma once

#include <string>

#include "core/tavro/strings/tstr.h"

namespace Settings {

// The program folder (with its trailing separator) followed by "Settings.ini".
std::string FilePath();

// True exactly when the stored text is "true" (case-sensitive); an empty
// stored value gives false.
bool ReadBool(const char* key, bool defaultValue);
void WriteBool(const char* key, bool value);
// The stored text as atoi reads it (blanks, a sign, digits up to the first
// other character; no digits give 0); an empty stored value gives 0.
int ReadInt(const char* key, int defaultValue);
void WriteInt(const char* key, int value);
// The stored text, at most 600 characters.
std::string ReadString(const char* key, const char* defaultValue);
void WriteString(const char* key, const char* value);

// The same with the class library's string.
template <TAVRO::System::Strings::AnsiStringLike A>
void WriteString(const char* key, const A& value) {
    const char* p = value.c_str();
    WriteString(key, p ? p : "");
}
template <TAVRO::System::Strings::AnsiStringLike A>
std::string ReadString(const char* key, const A& defaultValue) {
    const char* p = defaultValue.c_str();
    return ReadString(key, p ? p : "");
}

}  // namespace Settings

// A read-only, wide-character reader of section "MAIN" of "Settings.ini"
// beside the executable: the same file, section, keys and value forms as the
// 8-bit accessors, which alone write the file. Every call reads the file anew.
#pragma once

#include "core/zemta/unicode_string.h"

namespace ZEMTA::Settings {

// The stored value, at most 1023 characters (a longer one comes back cut);
// the default when the file, the section or the key is missing.
UnicodeString ReadString(const char* key, const char* defaultValue);
UnicodeString ReadStr(const char* key, const char* defaultValue);
// True exactly when the stored text is "true".
bool ReadBool(const char* key, bool defaultValue);
// The stored text as atoi reads it; an empty stored value gives 0.
int ReadInt(const char* key, int defaultValue);

// The file that the reader reads.
UnicodeString FilePath();

}  // namespace ZEMTA::Settings

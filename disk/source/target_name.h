// Names read from a disk become file names inside a chosen target folder.
#pragma once

#include <string>
#include <string_view>

// A name that is safe as one path component: separators ('/' and '\'), NUL
// and control characters become '_', "." and ".." become "_" and "__", an
// empty name becomes "_", and a name over 255 bytes loses the end of its stem
// (on a character boundary), keeping its extension. Nothing built from it can
// leave the folder it is joined to.
std::string CleanTargetName(std::string_view name);

// Longest file name, in bytes, that the target file systems take.
constexpr size_t kMaxTargetNameBytes = 255;

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
void CutUtf8(std::string& text, size_t bytes);
// Cuts a file name to at most `bytes` bytes from the end of its stem, so that
// its extension (from the last dot that is not the first character) stays.
void CutKeepingExtension(std::string& name, size_t bytes);

// folder + separator + the cleaned name; no second separator when the folder
// already ends with '/' or '\'.
std::string JoinTargetPath(std::string_view folder, std::string_view name);
// The same join made in place, for a path that grows one level at a time.
void AppendTargetName(std::string& folder, std::string_view name);

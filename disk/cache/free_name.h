// Target names of recovered files: a name from the disk is cleaned to one
// safe path component, and a file already in the target folder is never
// replaced: the new file takes the first free name "name (n).ext".
#pragma once

#include <string>
#include <string_view>

// "name.ext" -> "name (n).ext"; the extension starts at the last dot that is
// not the first character. The result stays within 255 bytes (the stem is cut
// on a character boundary).
std::string NumberedName(std::string_view cleanName, unsigned n);

// Reserves a free file in `folder` for the cleaned `name` by creating it
// empty and exclusively, and returns the name taken (one path component), or
// "" when no name could be had.
std::string ReserveFreeName(const std::string& folder, std::string_view name);

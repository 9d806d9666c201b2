// The list of masks that the Search dialog remembers, kept in
// "search_history.dat" beside the program: one mask per line, lines ended
// by CR LF, the oldest first, at most 27 lines.
#pragma once

#include <string>
#include <vector>

constexpr size_t kSearchHistoryLimit = 27;
constexpr const char* kSearchHistoryFile = "search_history.dat";

enum class HistoryRead { Loaded, Missing, Damaged, Unreadable };

// Reads the list. A file that is too large, holds too many or too long lines
// or a NUL byte is Damaged, and `masks` is left as it was.
HistoryRead LoadSearchHistory(const std::string& path, std::vector<std::string>& masks);
// The list in the bytes of such a file; false (and `masks` left as it was)
// when they are not a list this program wrote.
bool ParseSearchHistory(const std::string& bytes, std::vector<std::string>& masks);
// Writes the list through a temporary file and a rename, so a failed write
// never loses the old list. False when it cannot be written.
bool SaveSearchHistory(const std::string& path, const std::vector<std::string>& masks);
// Adds a typed mask as the dialog's Find does: not an empty (after trimming),
// "*" or "*.*" mask, nor one already listed exactly; a full list drops its
// oldest entry. True when the list changed.
bool AddToSearchHistory(std::vector<std::string>& masks, const std::string& typed);

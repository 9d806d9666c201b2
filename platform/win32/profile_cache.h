// The profile files as the readers see them, kept parsed between calls.
//
// Settings.ini and a language file are read for nearly every row a listing
// or a walk shows, so a read must not parse the file again each time. A
// file's parsed copy is kept with the file's device, inode, size and times;
// a read whose file still has them takes the copy. Those say nothing of a
// change made within the file system's timestamp granularity after the copy
// was read, so they are trusted only for a file that had stood unchanged for
// a while when it was read (kSettleTime); a file changed more recently is
// read again on every call, and parsed again when its bytes differ. A write
// of the layer forgets the copy of the file it replaced.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win32::detail {

// One section header of the file and the keys of its body (up to the next
// header), in file order, values cleaned as the readers give them.
struct ProfileSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
    // Key folded to lower case -> its first pair; filled for a kept copy.
    std::unordered_map<std::string, size_t> firstKey;
};

struct ParsedProfile {
    bool loaded = false;                   // the file could be opened
    std::vector<ProfileSection> sections;  // one per header line, in file order
    // Name folded to lower case -> its first section; filled for a kept copy.
    std::unordered_map<std::string, size_t> firstSection;
    bool indexed = false;

    // The first section of that name (without regard to case), or nullptr.
    const ProfileSection* Find(const std::string& section) const;
    // The value of the first key of that name in the section, or nullptr.
    const std::string* Value(const ProfileSection& section, const std::string& key) const;
};

// The file at the native `path`, parsed. Safe to call from several threads.
std::shared_ptr<const ParsedProfile> ReadProfile(const std::string& path);
// Drops the copy kept of the file: the layer has just replaced it.
void ForgetProfile(const std::string& path);

}  // namespace win32::detail

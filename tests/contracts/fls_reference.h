// What The Sleuth Kit says a fixture volume holds (its fls listing and the
// manifest of icat's contents), in the shapes the disk engines' contract
// compares with, and the comparison of an engine's listing with it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/contracts/disk_engines.h"
#include "tests/support/fixtures.h"

namespace contracts {

// NTFS, by record: the names of its unnamed data stream (hard links have
// several), whether it is deleted, its size and where icat's bytes are.
struct NtfsFile {
    std::set<std::string> paths;  // '/'-separated; orphans (no known folder) have none
    std::set<std::string> names;  // the last part of every path, orphans' too
    bool deleted = false;
    uint64_t size = 0;
    std::string content;  // relative to the fixtures folder; "" when not saved
};
struct NtfsReference {
    std::map<uint64_t, NtfsFile> files;
    std::set<uint64_t> folderRecords;
    std::set<std::string> folderPaths;
};
NtfsReference ReadNtfsReference(const std::string& volume);

// FAT, by path. A deleted entry's name has lost its first character (fls
// shows '_'), so deleted entries are compared without it.
struct FatReference {
    std::set<std::string> liveFolders;
    std::map<std::string, uint64_t> liveFiles;   // path -> size; files without clusters left out
    std::map<std::string, std::string> content;  // live path -> icat's bytes (relative)
    std::multiset<std::string> deletedInLiveFolders;  // DeletedKey() of files and folders
};
FatReference ReadFatReference(const std::string& volume);
// "docs/_emoved.txt" and "docs/?emoved.txt" alike become "docs/\x01emoved.txt size".
std::string DeletedKey(const std::string& path, bool folder, uint64_t size);

// Each difference between a listing and the reference, as a line of text.
std::vector<std::string> CompareNtfs(const std::vector<Listed>& rows, const NtfsReference& ref,
                                     const Capabilities& can);
std::vector<std::string> CompareFat(const std::vector<Listed>& rows, const FatReference& ref);

std::string LastPart(const std::string& path);
std::string ParentOf(const std::string& path);

}  // namespace contracts

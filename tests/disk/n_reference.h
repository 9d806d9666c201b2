// The Sleuth Kit's fls output as the reference of an NTFS listing.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/disk/n_volume.h"

namespace ntest {

inline uint32_t RecordOf(const std::string& inode) {
    return uint32_t(std::stoul(inode.substr(0, inode.find('-'))));
}

// Streams ("file:stream") and The Sleuth Kit's virtual orphan folder have no
// row of their own in the listing.
inline bool Listable(const fixtures::FlsLine& l) {
    const std::string last = l.path.substr(l.path.rfind('/') + 1);
    return last.find(':') == std::string::npos && l.path.rfind("$OrphanFiles", 0) != 0 &&
           !l.realloc;
}

struct Reference {
    std::map<uint32_t, std::set<std::string>> files;  // record -> its names
    std::map<std::string, bool> deleted;              // path -> deleted
    std::set<std::string> folders;
};

inline Reference ReferenceOf(const std::vector<fixtures::FlsLine>& fls) {
    Reference ref;
    for (const auto& l : fls) {
        if (!Listable(l)) continue;
        if (l.type.back() == 'd') {
            ref.folders.insert(l.path);
        } else {
            ref.files[RecordOf(l.inode)].insert(l.path);
            ref.deleted[l.path] = l.deleted;
        }
    }
    return ref;
}

// Every file row is a name of its record as fls gives it, with fls's deleted
// mark; every folder row is a folder of fls; every record fls lists is listed.
inline void ExpectListingMatches(const std::vector<NtRow>& ours, const Reference& ref,
                                 const std::string& name) {
    std::set<uint32_t> seen;
    for (const auto& r : ours) {
        if (r.folder) {
            if (r.name == "|LF") continue;
            EXPECT_TRUE(ref.folders.count(r.path)) << name << ": folder not in fls: " << r.path;
            continue;
        }
        const uint32_t record = uint32_t(r.data);
        auto it = ref.files.find(record);
        ASSERT_NE(it, ref.files.end())
            << name << ": record not in fls: " << record << " " << r.path;
        EXPECT_TRUE(it->second.count(r.path))
            << name << ": " << r.path << " is not a name of record " << record;
        EXPECT_EQ(r.deleted, ref.deleted.at(*it->second.begin())) << name << ": " << r.path;
        seen.insert(record);
    }
    for (const auto& [record, names] : ref.files)
        EXPECT_TRUE(seen.count(record)) << name << ": not listed: " << *names.begin();
}

}  // namespace ntest

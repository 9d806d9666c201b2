// Every folder of every fixture volume listed through the source cache, as
// clicks on the drive tree list them, against The Sleuth Kit's fls; whole
// disks mapped as physical drives list their partitions first.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/win32/device_map.h"

using namespace drivetreetest;

namespace {

// Keeps volumes with a non-empty device when onDisks is true, meaning volumes reached through a
// mapped whole disk, and volumes with an empty device (standalone images) when it is false.
std::vector<fixtures::Volume> VolumesOf(bool onDisks) {
    std::vector<fixtures::Volume> out;
    for (auto& v : fixtures::Volumes())
        if (v.device.empty() != onDisks) out.push_back(v);
    return out;
}

// Returns the text before the last slash, so "a/b/c.txt" gives "a/b" and a top-level "c.txt" gives
// "", which the callers treat as the root.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// FAT: live entries exactly (paths and sizes); deleted ones by their number
// per live folder, as a deleted short name shows its first character
// differently.
void ExpectFatMatches(const std::vector<Listed>& ours, const fixtures::Volume& v) {
    std::set<std::string> refLive, ourLive;
    std::map<std::string, int> refDeleted, ourDeleted;
    std::map<std::string, uint64_t> sizes;
    for (const auto& e : fixtures::Manifest(v.name)) {
        // Entries with an empty path, names starting with '$' and the volume label entry are never
        // compared.
        if (e.path.empty() || e.path[0] == '$' ||
            e.path.find("(Volume Label Entry)") != std::string::npos)
            continue;
        // An entry without clusters (an empty file) has no row of its own.
        if (e.IsFile() && e.size == 0) continue;
        // Only live entries that are folders or non-empty files reach here, so `sizes` has no
        // entry for a zero-size file.
        if (!e.deleted) {
            refLive.insert(e.path);
            if (e.IsFile()) sizes[e.path] = e.size;
        } else if (refLive.count(ParentOf(e.path)) || ParentOf(e.path).empty()) {
            ++refDeleted[ParentOf(e.path)];
        }
    }
    // The same parent rule is applied to our rows, so both deleted counts come from one filter.
    for (const auto& r : ours) {
        if (!r.deleted) {
            ourLive.insert(r.path);
            if (!r.folder) {
                // Every live file row must be a non-empty live file of the manifest; a listed
                // zero-size file fails here.
                EXPECT_TRUE(sizes.count(r.path)) << v.name << ": " << r.path;
                if (sizes.count(r.path)) {
                    EXPECT_EQ(r.size, sizes[r.path]) << v.name << ": " << r.path;
                }
            }
        } else if (ourLive.count(ParentOf(r.path)) || ParentOf(r.path).empty()) {
            ++ourDeleted[ParentOf(r.path)];
        }
    }
    EXPECT_EQ(ourLive, refLive) << v.name;
    EXPECT_EQ(ourDeleted, refDeleted) << v.name;
}

// Takes the number before the first '-', so "64-128-2" gives 64; stoul throws if the text does not
// start with digits.
uint32_t RecordOf(const std::string& inode) {
    return uint32_t(std::stoul(inode.substr(0, inode.find('-'))));
}

// NTFS: every record of fls is listed under one of its names, with fls's
// deleted mark and the manifest's size.
void ExpectNtfsMatches(const std::vector<Listed>& ours, const fixtures::Volume& v) {
    std::map<uint32_t, std::set<std::string>> names;
    std::map<std::string, bool> deleted;
    std::set<std::string> folders;
    for (const auto& l : fixtures::Fls(v.name)) {
        const std::string last = l.path.substr(l.path.rfind('/') + 1);
        // Named streams (a ':' in the last component), anything under $OrphanFiles, and
        // reallocated names are left out of the reference.
        if (last.find(':') != std::string::npos || l.path.rfind("$OrphanFiles", 0) == 0 ||
            l.realloc)
            continue;
        // A type ending in 'd' is a folder. Folders are checked by path only, while files are
        // grouped by record so that hard links share one set of names.
        if (l.type.back() == 'd') {
            folders.insert(l.path);
        } else {
            names[RecordOf(l.inode)].insert(l.path);
            deleted[l.path] = l.deleted;
        }
    }
    const auto manifest = fixtures::Manifest(v.name);
    std::set<uint32_t> seen;
    for (const auto& r : ours) {
        // Rows under lost files only mark their record as seen; their paths are not compared.
        if (r.inLostFiles) {
            seen.insert(uint32_t(r.data));
            continue;
        }
        if (r.folder) {
            EXPECT_TRUE(folders.count(r.path)) << v.name << ": folder not in fls: " << r.path;
            continue;
        }
        auto it = names.find(uint32_t(r.data));
        // ASSERT stops this volume's test at the first row whose record fls does not list, so
        // later rows go unchecked.
        ASSERT_NE(it, names.end()) << v.name << ": record not in fls: " << r.path;
        EXPECT_TRUE(it->second.count(r.path)) << v.name << ": " << r.path;
        // The deleted mark is compared with that of the record's smallest name in set order,
        // whichever name the row carries.
        EXPECT_EQ(r.deleted, deleted.at(*it->second.begin())) << v.name << ": " << r.path;
        // Sizes are checked only for paths the manifest holds.
        if (auto e = fixtures::Find(manifest, r.path)) {
            EXPECT_EQ(r.size, e->size) << v.name << ": " << r.path;
        }
        seen.insert(uint32_t(r.data));
    }
    // Each fls file record must have been listed under at least one name, or as a lost file.
    for (const auto& [record, n] : names)
        EXPECT_TRUE(seen.count(record)) << v.name << ": not listed: " << *n.begin();
}

// Only an fs of exactly "ntfs" selects the NTFS comparison; every other file system takes the FAT
// one.
void ExpectMatches(const std::vector<Listed>& ours, const fixtures::Volume& v) {
    if (v.fs == "ntfs")
        ExpectNtfsMatches(ours, v);
    else
        ExpectFatMatches(ours, v);
}

class ImageVolume : public testing::TestWithParam<fixtures::Volume> {};

TEST_P(ImageVolume, EveryFolderListsAsFls) {
    const auto& v = GetParam();
    Window w;
    TTreeNode* source = w.AddImageSource(fixtures::PathOf(v.image));
    std::vector<Listed> ours;
    ListTree(w, source, "", ours);
    ExpectMatches(ours, v);
    // Every progress start must have a matching stop.
    EXPECT_EQ(w.progressStarts, w.progressStops);
    EXPECT_EQ(w.Failures(), std::vector<std::string>{});
    // The source node's record learned its file system when it was listed.
    EXPECT_EQ(TreeNodeDataOf(source)->FileSystem, w.cache.Slot(0)->Drive.FileSystem);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageVolume, testing::ValuesIn(VolumesOf(false)),
                         [](const auto& test) { return test.param.name; });

class DiskPartition : public testing::TestWithParam<fixtures::Volume> {};

TEST_P(DiskPartition, ListsThroughTheWholeDisk) {
    const auto& v = GetParam();
    testsupport::MapFixtureDisks();
    Window w;
    // The drive number is parsed from the device name after its first 13 characters.
    TTreeNode* disk = w.AddPhysicalSource(static_cast<uint8_t>(std::stoi(v.device.substr(13))));
    // The click must succeed before the disk node has partition children to search.
    ASSERT_TRUE(w.Click(disk));
    TTreeNode* partition = nullptr;
    for (TTreeNode* c = disk->getFirstChild(); c; c = c->getNextSibling()) {
        const TreeNodeData* record = TreeNodeDataOf(c);
        // The partition is matched by the fixture's start sector; if several children match, the
        // last one wins.
        if (record && record->ItemType == ITEM_TYPE_SOURCE &&
            record->Source.StartSector == v.startSector)
            partition = c;
    }
    ASSERT_NE(partition, nullptr) << v.name;
    std::vector<Listed> ours;
    ListTree(w, partition, "", ours);
    ExpectMatches(ours, v);
    EXPECT_EQ(w.progressStarts, w.progressStops);
}

// Test names may only hold letters, digits and underscores, so each '/' in a volume name becomes
// '_'.
INSTANTIATE_TEST_SUITE_P(Disks, DiskPartition, testing::ValuesIn(VolumesOf(true)),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

// A whole disk shows the two scan commands with their caption rows, then one
// node and one row per partition that carries a file system, as mmls has them.
TEST(WholeDisk, ShowsCommandsThenPartitions) {
    testsupport::MapFixtureDisks();
    for (const auto& d : fixtures::Disks()) {
        Window w;
        TTreeNode* disk = w.AddPhysicalSource(static_cast<uint8_t>(std::stoi(d.device.substr(13))));
        ASSERT_TRUE(w.Click(disk)) << d.name;
        std::vector<std::string> captions;
        for (TTreeNode* c = disk->getFirstChild(); c; c = c->getNextSibling())
            captions.push_back(c->Text.c_str());
        // At least the two scan command nodes must be present.
        ASSERT_GE(captions.size(), 2u);
        std::set<uint64_t> starts;
        for (TTreeNode* c = disk->getFirstChild(); c; c = c->getNextSibling())
            if (TreeNodeDataOf(c)->ItemType == ITEM_TYPE_SOURCE)
                starts.insert(TreeNodeDataOf(c)->Source.StartSector);
        std::set<uint64_t> expected;
        for (const auto& m : fixtures::Mmls(d.name))
            if (m.type != 0x05 && m.type != 0x0F && m.type != 0x83) expected.insert(m.start);
        EXPECT_EQ(starts, expected) << d.name;
        ASSERT_GE(w.files->Items->Count, 2);
        EXPECT_EQ(std::string(w.files->Items->Item[0]->Caption.c_str()),
                  "( Generic Scan Results )");
        EXPECT_EQ(std::string(w.files->Items->Item[1]->Caption.c_str()),
                  "( Partition Scan Results )");
        // The row count is the two caption rows plus one per expected partition; for example,
        // three openable partitions give 5.
        EXPECT_EQ(w.files->Items->Count, static_cast<int>(2 + expected.size())) << d.name;
    }
}

}  // namespace

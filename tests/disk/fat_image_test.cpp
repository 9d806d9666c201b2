// Every FAT volume of the fixtures, as images and as partitions of mapped
// disks, listed and recovered, with The Sleuth Kit's listings as the reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "disk/fat/x_array.h"
#include "disk/source/target_name.h"
#include "platform/vcl/sysutils.h"
#include "tests/support/disk/fat_listing.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace fattest;

namespace {

// Keeps only fixture volumes whose fs text begins with "fat" (rfind at position 0 is a prefix
// test), so each FAT width becomes its own instance of the FatImage suite below.
std::vector<fixtures::Volume> FatVolumes() {
    std::vector<fixtures::Volume> out;
    for (auto& v : fixtures::Volumes())
        if (v.fs.rfind("fat", 0) == 0) out.push_back(v);
    return out;
}

// The Sleuth Kit shows a deleted entry's lost first character as '_'.
std::string AsSleuthKitPath(std::string path) {
    // Only a '?' that opens a path component is replaced: "docs/?ILE.TXT" becomes "docs/_ILE.TXT",
    // while a '?' later inside a name stays as it is.
    for (size_t i = 0; i < path.size(); ++i)
        if ((i == 0 || path[i - 1] == '/') && path[i] == '?') path[i] = '_';
    return path;
}

// The write date text of a manifest time "YYYY-MM-DD hh:mm:ss".
std::string DateTextOf(const std::string& mtime) {
    int y, mo, d, h, mi, s;
    // Unless all six numbers parse, the text is "?" and the date values are never used.
    if (std::sscanf(mtime.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return "?";
    // The text is formatted by the vcl date routines, so it follows their format rather than the
    // manifest's "YYYY-MM-DD hh:mm:ss".
    return vcl::DateTimeToStr(vcl::EncodeDate(y, mo, d) + vcl::EncodeTime(h, mi, s, 0)).c_str();
}

// Holds an opened drive together with the table loaded from it and the tree listed through that
// table; the table's block is released with std::free.
struct Loaded {
    VZ_Drive drive;
    std::unique_ptr<uint8_t, decltype(&std::free)> table{nullptr, &std::free};
    std::vector<Listed> listing;
};

// Returns nullptr when the volume does not open or no table loads, so each test only has to check
// the pointer before using drive, table or listing.
std::unique_ptr<Loaded> Load(const fixtures::Volume& v) {
    auto l = std::make_unique<Loaded>();
    if (!OpenVolume(l->drive, v)) return nullptr;
    l->table.reset(l->drive.FatLoadTable());
    if (!l->table) return nullptr;
    ListTree(l->drive, l->table.get(), 0, "", l->listing);
    return l;
}

class FatImage : public ::testing::TestWithParam<fixtures::Volume> {
protected:
    // Installed before every parameterised case, so every instance runs with the error hook in
    // place.
    void SetUp() override { InstallErrorHook(); }
};

TEST_P(FatImage, OpensWithTheVolumesGeometry) {
    const auto& v = GetParam();
    VZ_Drive drive;
    ASSERT_TRUE(OpenVolume(drive, v)) << v.name;
    // The fixture's fs text picks the expected code; any text other than "fat12" or "fat16" is
    // expected to be FAT32.
    EXPECT_EQ(drive.FileSystem, v.fs == "fat12" ? FS_FAT12 : v.fs == "fat16" ? FS_FAT16 : FS_FAT32);
    EXPECT_EQ(drive.BytesPerSector, static_cast<int32_t>(v.sectorSize));
    EXPECT_EQ(drive.StartSector, v.startSector);
    EXPECT_GT(drive.TotalSectors, 0u);
    // The record size is expected to be 1024 on these FAT volumes as well.
    EXPECT_EQ(drive.MftRecordSize, 1024);
}

TEST_P(FatImage, ListingEqualsTheSleuthKit) {
    const auto& v = GetParam();
    auto loaded = Load(v);
    ASSERT_TRUE(loaded) << v.name;
    // Keys are our paths rewritten the way The Sleuth Kit writes them, so each manifest path finds
    // its row directly; a key seen twice fails.
    std::map<std::string, const Listed*> ours;
    for (const auto& l : loaded->listing) {
        std::string key = AsSleuthKitPath(l.path);
        EXPECT_FALSE(ours.count(key)) << "listed twice: " << key;
        ours[key] = &l;
    }
    size_t expected = 0;
    for (const auto& e : fixtures::Manifest(v.name)) {
        // Entries without clusters (the volume label, empty files) are not listed.
        if (e.path.find("(Volume Label Entry)") != std::string::npos || (e.IsFile() && e.size == 0))
            continue;
        ++expected;
        auto it = ours.find(e.path);
        if (it == ours.end()) {
            ADD_FAILURE() << v.name << ": missing " << e.path;
            continue;
        }
        const Row& r = it->second->row;
        EXPECT_EQ(r.folder, e.IsDir()) << e.path;
        EXPECT_EQ(r.deleted, e.deleted) << e.path;
        if (e.IsFile()) {
            EXPECT_EQ(r.size, e.size) << e.path;
        }
        EXPECT_EQ(r.modified, DateTextOf(e.mtime)) << e.path;
    }
    // Every expected entry was looked up, so equal counts mean nothing beyond them was listed; the
    // floor of 25 keeps a nearly empty fixture from passing.
    EXPECT_EQ(ours.size(), expected) << v.name;
    EXPECT_GE(expected, 25u) << v.name;
}

TEST_P(FatImage, RecoveredFilesEqualIcat) {
    const auto& v = GetParam();
    auto loaded = Load(v);
    ASSERT_TRUE(loaded) << v.name;
    // Recovered files go to a scratch folder of their own for each volume; an empty path means no
    // folder could be made.
    std::string target = testsupport::ScratchFolder("recover/" + v.name);
    ASSERT_FALSE(target.empty());
    auto manifest = fixtures::Manifest(v.name);
    size_t compared = 0;
    for (const auto& l : loaded->listing) {
        if (l.row.folder) continue;
        auto e = fixtures::Find(manifest, AsSleuthKitPath(l.path));
        ASSERT_TRUE(e) << l.path;
        // Reallocated entries and entries without recorded content are skipped, because there are
        // no bytes to compare them with.
        if (e->realloc || e->content.empty()) continue;
        auto want = e->Content();
        ASSERT_TRUE(want);

        VZ_Drive& drive = loaded->drive;
        // The chain sizes follow the table tests: 513 bytes in clusters of 512 gives a count of 2
        // with 1 byte in the last cluster.
        FatChainSizes sizes =
            MakeFatChainSizes(l.row.size, static_cast<uint32_t>(drive.BytesPerCluster));
        FatRecoverRequest request{l.row.name.c_str(),
                                  target.c_str(),
                                  static_cast<uint32_t>(l.row.data),
                                  static_cast<uint32_t>(l.row.size),
                                  loaded->table.get(),
                                  0,
                                  0};
        X_Array<uint32_t> list;
        // The same cluster list and sizes serve both recoveries below: first to a file, which
        // returns 1, then into memory.
        ASSERT_TRUE(drive.FatBuildClusterChain(&request, &list, &sizes));
        ASSERT_EQ(drive.FatRecoverFile(&request, &list, &sizes), 1u) << l.path;
        auto got = testsupport::TryReadBytes(JoinTargetPath(target, l.row.name));
        ASSERT_TRUE(got) << l.path;
        EXPECT_TRUE(*got == *want) << v.name << ": " << l.path;

        request.IntoMemory = 1;
        // With IntoMemory set, the result is the address of a block holding the file's bytes,
        // compared over want's size and then released with std::free.
        uintptr_t block = drive.FatRecoverFile(&request, &list, &sizes);
        ASSERT_NE(block, 0u) << l.path;
        EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(block), want->data(), want->size()), 0)
            << l.path;
        std::free(reinterpret_cast<void*>(block));
        ++compared;
    }
    EXPECT_GE(compared, 15u) << v.name;
}

TEST_P(FatImage, FolderGivenBySectorListsLikeByCluster) {
    const auto& v = GetParam();
    auto loaded = Load(v);
    ASSERT_TRUE(loaded) << v.name;
    const Listed* docs = nullptr;
    for (const auto& l : loaded->listing)
        if (l.path == "docs") docs = &l;
    ASSERT_TRUE(docs);
    VZ_Drive& drive = loaded->drive;
    // Data clusters are numbered from 2, so cluster c begins at FatFirstDataSector + (c - 2) *
    // SectorsPerCluster; cluster 5 with 4 sectors per cluster lies 12 sectors past the start of
    // the data.
    uint64_t sector =
        drive.FatFirstDataSector() + (docs->row.folderValue - 2) * drive.SectorsPerCluster;
    // Each call clears the shared record of rows first, so the names it returns are only those its
    // own listing added.
    auto names = [&](uint64_t firstCluster, uint64_t atSector, const uint8_t* table) {
        ThreadStatus status = MakeStatus();
        Rec().rows.clear();
        FatListParams params{firstCluster, atSector, 0, table};
        bool ok = drive.FatListDirectory(&params, &status);
        std::vector<std::string> out;
        for (const auto& r : Rec().rows) out.push_back(r.name);
        return std::make_pair(ok, out);
    };
    auto byCluster = names(docs->row.folderValue, 0, loaded->table.get());
    // A folder found by the folder search comes as a sector, without the table.
    auto bySector = names(0, sector, nullptr);
    EXPECT_TRUE(byCluster.first && bySector.first);
    EXPECT_EQ(bySector.second, byCluster.second);
    EXPECT_GE(byCluster.second.size(), 3u);
    // A sector that does not begin a folder (the data of a file) lists nothing.
    const Listed* readme = nullptr;
    for (const auto& l : loaded->listing)
        if (l.path == "readme.txt") readme = &l;
    ASSERT_TRUE(readme);
    // The same cluster-to-sector rule applied to readme's data gives a sector that holds the
    // file's contents instead of a folder.
    auto notFolder = names(
        0, drive.FatFirstDataSector() + (readme->row.data - 2) * drive.SectorsPerCluster, nullptr);
    EXPECT_FALSE(notFolder.first);
    EXPECT_TRUE(notFolder.second.empty());
}

// Short names alone whose letters are not all ASCII, with the lower-case
// marks, as mtools writes them: shown under the names they were written
// with. The Sleuth Kit shows each such letter as '^' and the rest of each
// name as we do.
TEST(FatNames, LowerCaseMarksLowerTheLettersOfTheCodePage) {
    // Installed by hand, since this test is not part of the FatImage fixture whose SetUp does it.
    InstallErrorHook();
    const auto v = fixtures::FindVolume("fatnames", "names.tsv");
    ASSERT_TRUE(v) << "no fatnames in names.tsv";
    auto loaded = Load(*v);
    ASSERT_TRUE(loaded);
    std::set<std::string> ours, oursAsSleuthKit;
    for (const auto& l : loaded->listing) {
        ours.insert(l.path);
        std::string shown;
        // Each byte below 0x80 is kept, a UTF-8 lead byte (0xC0 and up) becomes '^' and
        // continuation bytes are dropped, so each non-ASCII letter becomes one '^': "été" becomes
        // "^t^".
        for (size_t i = 0; i < l.path.size(); ++i) {
            const auto c = static_cast<unsigned char>(l.path[i]);
            if (c < 0x80)
                shown += l.path[i];
            else if (c >= 0xC0)
                shown += '^';
        }
        oursAsSleuthKit.insert(shown);
    }
    // The literals are split after each escape so that the letters which follow, such as the C of
    // COLE, are not read as further hex digits.
    EXPECT_EQ(ours, (std::set<std::string>{"effac\xC3\xA9.txt",
                                           "\xC3\x89"
                                           "COLE.txt",
                                           "\xC3\xA7"
                                           "a.TXT",
                                           "\xC3\xA9t\xC3\xA9",
                                           "\xC3\xA9t\xC3\xA9/\xC3\xBC"
                                           "ber.txt"}));
    std::set<std::string> sleuthKit;
    for (const auto& e : fixtures::Manifest(v->name))
        if (e.path.find("(Volume Label Entry)") == std::string::npos) sleuthKit.insert(e.path);
    EXPECT_EQ(oursAsSleuthKit, sleuthKit);
}

// Test names come from fixture names with every character that is not a letter or digit turned
// into '_', since gtest accepts only those in parameter names.
INSTANTIATE_TEST_SUITE_P(Fixtures, FatImage, ::testing::ValuesIn(FatVolumes()),
                         [](const ::testing::TestParamInfo<fixtures::Volume>& test) {
                             std::string n = test.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace

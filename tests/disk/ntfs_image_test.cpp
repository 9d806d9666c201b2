// Every NTFS volume of the fixtures (512- and 4096-byte sectors, images and
// partitions of mapped disks), listed and extracted, with The Sleuth Kit's
// fls and icat output as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

using namespace ntfstest;

namespace {

// The common volumes and the special ones (ntfsholes: names in extension
// records, a file in hundreds of pieces; ntfslinks: files of several names;
// ntfsreused: deleted folders whose records hold other files now).
std::vector<fixtures::Volume> NtfsVolumes() {
    std::vector<fixtures::Volume> out;
    for (const char* index : {"volumes.tsv", "special.tsv"})
        for (auto& v : fixtures::Volumes(index))
            if (v.fs == "ntfs") out.push_back(v);
    return out;
}

// The files each volume must have extracted: one of every kind it holds.
std::set<std::string> MustCheck(const std::string& volume) {
    if (volume == "ntfsholes") return {"holes/pieces.bin", "holes/h00002.bin", "holes/h00001.bin"};
    if (volume == "ntfslinks") return {"system/kernel.dll", "system/config.ini", "other/gone.bin"};
    if (volume == "ntfsextents") return {"pieces.bin", "gone.txt"};
    if (volume == "ntfsreused") return {"new.txt", "late.bin", "kept/d.txt", "kept/sub/e.bin"};
    return {"tiny.txt",           "empty.txt",
            "medium.bin",         "frag_a.bin",
            "frag_b.bin",         "sparse.bin",
            "packed/numbers.txt", "links/target.bin",
            "gone.bin",           "gonedir/sub/inner3.txt"};
}

class NtfsImage : public testing::TestWithParam<fixtures::Volume> {};

TEST_P(NtfsImage, ListingOfAllFilesEqualsFls) {
    const auto& v = GetParam();
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, v)) << v.name;
    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    ASSERT_TRUE(drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> ours;
    NtListAll(drive, ours);
    ExpectListingMatches(ours, ReferenceOf(fixtures::Fls(v.name)), v.name);
    // A sound volume is listed without a word of a damaged record.
    for (const std::string& line : NtRec().reported)
        EXPECT_EQ(line.find("MFT record"), std::string::npos) << line;
    // Sizes as the manifest gives them; fls's orphans, which are "Lost
    // files" here, are not in it.
    const auto manifest = fixtures::Manifest(v.name);
    for (const auto& r : ours) {
        if (r.folder || r.path.rfind("|LF/", 0) == 0) continue;
        auto e = fixtures::Find(manifest, r.path);
        ASSERT_TRUE(e) << r.path;
        EXPECT_EQ(r.size, e->size) << r.path;
    }
}

TEST_P(NtfsImage, ListingOfDeletedFilesEqualsFls) {
    const auto& v = GetParam();
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, v)) << v.name;
    ASSERT_TRUE(drive.NtBuildDeletedFilesTree(nullptr));
    std::vector<NtRow> ours;
    NtListAll(drive, ours);
    Reference ref = ReferenceOf(fixtures::Fls(v.name, true));
    // A deleted file may sit in a live folder.
    for (const auto& l : fixtures::Fls(v.name))
        if (l.type.back() == 'd') ref.folders.insert(l.path);
    ExpectListingMatches(ours, ref, v.name);
    EXPECT_FALSE(ours.empty());
}

// The record window's size changes how records are read, never what is listed.
TEST_P(NtfsImage, ListingIsTheSameForAnyWindow) {
    const auto& v = GetParam();
    auto list = [&](uint32_t window) {
        NtOpened opened;
        std::vector<std::string> out;
        if (!NtOpen(opened.drive, v, window) || !opened.drive.NtBuildFilesTree(nullptr)) return out;
        std::vector<NtRow> rows;
        NtListAll(opened.drive, rows);
        for (const auto& r : rows) out.push_back(r.path + " " + std::to_string(r.size));
        return out;
    };
    const auto reference = list(16);
    ASSERT_FALSE(reference.empty());
    for (uint32_t window : {1u, 3u, 1024u})
        EXPECT_EQ(list(window), reference) << "window " << window;
}

TEST_P(NtfsImage, EveryFileExtractsLikeIcat) {
    const auto& v = GetParam();
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, v)) << v.name;
    const std::string dir = testsupport::FreshFolder("extract");
    size_t checked = 0, taken = 0;
    std::set<std::string> mustCheck = MustCheck(v.name);
    for (const auto& e : fixtures::Manifest(v.name)) {
        const std::string last = e.path.substr(e.path.rfind('/') + 1);
        if (!e.IsFile() && e.type != "-/r") continue;
        if (last.find(':') != std::string::npos || e.realloc) continue;
        auto expected = e.Content();
        if (!expected) continue;
        // A deleted file whose clusters other files hold now fails and
        // leaves no file (ntfs_taken_test tells the rest).
        if (e.deleted && fixtures::WhollyHeldByOtherFiles(v.name, e.path, *expected)) {
            std::filesystem::remove(dir + "/out.bin");
            NtRecoverRequest request{"out.bin", dir.c_str(), RecordOf(e.inode), 0, 0, 16, 0, 0};
            EXPECT_EQ(drive.NtRecoverFile(&request), 0u) << e.path;
            EXPECT_FALSE(std::filesystem::exists(dir + "/out.bin")) << e.path;
            NtRecoverRequest memory{"", "", RecordOf(e.inode), 0, 0, 16, 1, 0};
            EXPECT_EQ(drive.NtRecoverFile(&memory), 0u) << e.path;
            ++taken;
            ++checked;
            mustCheck.erase(e.path);
            continue;
        }
        NtRecoverRequest request{"out.bin", dir.c_str(), RecordOf(e.inode), 0, 0, 16, 0, 0};
        ASSERT_EQ(drive.NtRecoverFile(&request), 1u)
            << e.path << (NtRec().reported.empty() ? "" : NtRec().reported.back());
        EXPECT_TRUE(testsupport::ReadBytes(dir + "/out.bin") == *expected)
            << v.name << ": " << e.path;
        // Into memory, the same bytes.
        if (expected->size() <= (1u << 20)) {
            NtRecoverRequest memory{"", "", RecordOf(e.inode), 0, 0, 16, 1, 0};
            const uintptr_t block = drive.NtRecoverFile(&memory);
            ASSERT_NE(block, 0u) << e.path;
            const auto* p = reinterpret_cast<const uint8_t*>(block);
            EXPECT_TRUE(std::equal(expected->begin(), expected->end(), p)) << e.path;
            std::free(reinterpret_cast<void*>(block));
        }
        ++checked;
        mustCheck.erase(e.path);
    }
    EXPECT_TRUE(mustCheck.empty()) << v.name << ": not checked: " << *mustCheck.begin();
    // Most of the deleted files of ntfsholes lie where pieces.bin is now.
    if (v.name == "ntfsholes") EXPECT_GT(taken, 1000u);
    // The volumes of one special case hold a few files; the others hold many.
    EXPECT_GT(checked, v.name == "ntfslinks" || v.name == "ntfsextents" || v.name == "ntfsreused"
                           ? 1u
                           : 20u);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A file with several names is a row under each, in both trees; the folder
// that holds only second names is there; the DOS name beside a long name
// and the link that was removed are not. Every row recovers as icat reads it.
TEST(HardLinks, EveryNameIsARowThatRecovers) {
    const auto v = fixtures::FindVolume("ntfslinks", "special.tsv");
    ASSERT_TRUE(v);
    const auto manifest = fixtures::Manifest(v->name);
    const std::string dir = testsupport::FreshFolderForThisTest();
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, *v));
    for (bool deletedOnly : {false, true}) {
        ASSERT_TRUE(deletedOnly ? drive.NtBuildDeletedFilesTree(nullptr)
                                : drive.NtBuildFilesTree(nullptr));
        std::vector<NtRow> rows;
        NtListAll(drive, rows);
        std::multiset<std::string> files;
        for (const auto& r : rows) {
            if (r.folder || r.path[0] == '$') continue;  // the volume's own files
            files.insert(r.path);
            const auto e = fixtures::Find(manifest, r.path);
            ASSERT_TRUE(e && e->Content()) << r.path;
            EXPECT_EQ(RecordOf(e->inode), uint32_t(r.data)) << r.path;
            NtRecoverRequest request{"out.bin", dir.c_str(), uint32_t(r.data), 0, 0, 16, 0, 0};
            ASSERT_EQ(drive.NtRecoverFile(&request), 1u) << r.path;
            EXPECT_EQ(testsupport::TryReadBytes(dir + "/out.bin"), e->Content()) << r.path;
        }
        const std::multiset<std::string> expected =
            deletedOnly
                ? std::multiset<std::string>{"other/gone.bin"}
                : std::multiset<std::string>{
                      "other/gone.bin",    "other/kernel-copy.dll", "other/note1.txt",
                      "other/note2.txt",   "other/note3.txt",       "other/note4.txt",
                      "other/note5.txt",   "other/note6.txt",       "other/note7.txt",
                      "other/note8.txt",   "other/own.txt",         "store/Long Name Link.txt",
                      "store/config.ini",  "store/kernel.dll",      "system/Long Name.txt",
                      "system/config.ini", "system/kernel.dll",     "system/kernel32.dll"};
        EXPECT_EQ(files, expected) << (deletedOnly ? "deleted files" : "all files");
    }
}

// Deleted folders whose records were taken again: by the file new.txt
// (old/: a.txt, b.bin), by the folder newdir (old2/: c.txt) and by the
// deleted file late.bin (gone3/: g.txt). Their deleted files are listed
// under "Lost files" in both trees, where fls lists them under
// $OrphanFiles; the deleted folder kept/, whose record lies freed and one
// sequence number on, keeps its files. No file is a folder node, and every
// file recovers as icat reads it, but a.txt: late.bin, made after it, wrote
// into its cluster (claims.tsv), which icat reads, so it fails and nothing
// of it is written.
TEST(ReusedFolders, DeletedFilesOfATakenFolderAreLostFilesAndRecover) {
    const auto v = fixtures::FindVolume("ntfsreused", "special.tsv");
    ASSERT_TRUE(v);
    std::map<uint32_t, std::string> inodes;
    for (const auto& l : fixtures::Fls(v->name))
        if (l.inode.find("-128-") != std::string::npos) inodes[RecordOf(l.inode)] = l.inode;
    const std::string dir = testsupport::FreshFolderForThisTest();
    NtOpened opened;
    VZ_Drive& drive = opened.drive;
    ASSERT_TRUE(NtOpen(drive, *v));
    std::set<uint32_t> rewritten;
    for (const auto& c : fixtures::ClaimsOf(v->name))
        if (c.Overwritten()) rewritten.insert(c.record);
    ASSERT_EQ(rewritten.size(), 1u);
    const std::set<std::string> lost{"|LF/a.txt", "|LF/b.bin", "|LF/c.txt", "|LF/g.txt"},
        kept{"kept/d.txt", "kept/sub/e.bin", "late.bin"};
    for (bool deletedOnly : {false, true}) {
        SCOPED_TRACE(deletedOnly ? "deleted files" : "all files");
        ASSERT_TRUE(deletedOnly ? drive.NtBuildDeletedFilesTree(nullptr)
                                : drive.NtBuildFilesTree(nullptr));
        // The root folder alone: a folder node for each folder row, none
        // for new.txt, which names no folder now.
        {
            ThreadStatus status = NtStatus();
            TreeNodeData record{};
            status.CurrentNodeData = &record;
            NtRec().rows.clear();
            NtRec().nodeRefs.clear();
            drive.NtListFolder(&status, true);
            std::set<std::string> folders;
            for (const auto& r : NtRec().rows)
                if (r.folder) folders.insert(r.name);
            EXPECT_EQ(NtRec().nodeRefs.size(), folders.size());
            EXPECT_TRUE(folders.count("|LF"));
            EXPECT_FALSE(folders.count("new.txt"));
        }
        std::vector<NtRow> rows;
        NtListAll(drive, rows);
        std::set<std::string> files, folders;
        for (const auto& r : rows) {
            if (r.path[0] == '$') continue;  // the volume's own files
            (r.folder ? folders : files).insert(r.path);
            if (r.folder) continue;
            const bool live = r.path == "new.txt" || r.path.rfind("notes/", 0) == 0;
            EXPECT_EQ(r.deleted, !live) << r.path;
            ASSERT_TRUE(inodes.count(uint32_t(r.data))) << r.path;
            const auto icat = testsupport::TryReadBytes(fixtures::PathOf(
                "expected/" + v->name + "/data/" + inodes[uint32_t(r.data)] + ".bin"));
            ASSERT_TRUE(icat) << r.path;
            EXPECT_EQ(r.size, icat->size()) << r.path;
            std::filesystem::remove(dir + "/out.bin");
            NtRecoverRequest request{"out.bin", dir.c_str(), uint32_t(r.data), 0, 0, 16, 0, 0};
            if (rewritten.count(uint32_t(r.data))) {
                EXPECT_EQ(r.path, "|LF/a.txt");
                EXPECT_EQ(drive.NtRecoverFile(&request), 0u) << r.path;
                EXPECT_FALSE(std::filesystem::exists(dir + "/out.bin")) << r.path;
                continue;
            }
            ASSERT_EQ(drive.NtRecoverFile(&request), 1u) << r.path;
            EXPECT_EQ(testsupport::TryReadBytes(dir + "/out.bin"), icat) << r.path;
        }
        std::set<std::string> expected = lost;
        expected.insert(kept.begin(), kept.end());
        if (!deletedOnly)
            expected.insert(
                {"new.txt", "notes/n1.txt", "notes/n2.txt", "notes/n3.txt", "notes/n4.txt"});
        EXPECT_EQ(files, expected);
        // The trees are built from the files: newdir, empty, has no node.
        std::set<std::string> expectedFolders{"|LF", "kept", "kept/sub"};
        if (!deletedOnly) expectedFolders.insert("notes");
        EXPECT_EQ(folders, expectedFolders);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, NtfsImage, testing::ValuesIn(NtfsVolumes()),
                         [](const auto& test) {
                             std::string n = test.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace

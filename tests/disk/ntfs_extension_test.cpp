// Names kept in extension records, attribute lists that claim more than
// any list holds, a file's other names that only its folders' indexes
// give, and runs kept in extension records read torn, on a volume written
// byte by byte.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "disk/source/recover_outcome.h"
#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/files.h"
#include "tests/support/ntfs_synthetic_volume.h"
#include "tests/support/scratch.h"

using namespace ntfstest;

namespace {

// An attribute with the instance id that list entries name.
Bytes WithId(Bytes attr, uint16_t id) {
    Put16(attr, 0x0E, id);
    return attr;
}

// Builds the tree of all files and lists it: the rows of files by their
// paths, each with its record.
std::map<std::string, uint64_t> ListedFiles(VZ_Drive& drive) {
    std::map<std::string, uint64_t> files;
    if (!drive.NtBuildFilesTree(nullptr)) return files;
    std::vector<NtRow> rows;
    NtListAll(drive, rows);
    for (const auto& r : rows)
        if (!r.folder) files[r.path] = r.data;
    return files;
}

Bytes Name(const std::u16string& name, uint16_t id, uint8_t nameSpace = 1) {
    return WithId(ResidentAttr(0x30, FileNameValue(RecordRef(5), name, nameSpace)), id);
}

TEST(ExtensionRecords, NamesAreFoundWhereTheListPutsThem) {
    SynthVolume v(512, 1024, 64, 2048);
    // A folder whose name lives in record 31, with a file in it.
    v.Put(30, Record(1024, {ResidentAttr(0x20, AttrListEntry(0x30, 0, 31, 4))}, 3, true));
    v.Put(31, Extension(30, {Name(u"named dir", 4)}));
    v.Put(32, v.FileRecord(30, u"inside.txt", {ResidentAttr(0x80, {1, 2, 3})}));
    // The DOS name's extension comes first in the list; the long name wins.
    Bytes both = AttrListEntry(0x30, 0, 34, 1), longName = AttrListEntry(0x30, 0, 35, 2);
    both.insert(both.end(), longName.begin(), longName.end());
    v.Put(33, Record(1024, {ResidentAttr(0x20, both), ResidentAttr(0x80, {4})}, 1, true));
    v.Put(34, Extension(33, {Name(u"LONGNA~1.TXT", 1, 2)}));
    v.Put(35, Extension(33, {Name(u"Long name.txt", 2)}));
    // An extension that names another base is not this file's: the file has
    // no name and is listed by its number; nor is an extension record ever a
    // file of its own.
    v.Put(36,
          Record(1024, {ResidentAttr(0x20, AttrListEntry(0x30, 0, 37, 1)), ResidentAttr(0x80, {5})},
                 1, true));
    v.Put(37, Extension(40, {Name(u"stray.txt", 1), ResidentAttr(0x80, {6})}));
    // A damaged list beside a name and data of the record's own.
    NonResidentShape huge = DataRuns({{1280, 300}}, 5u << 20);
    v.Put(38, v.FileRecord(5, u"kept.txt", {NonResidentAttr(0x20, huge), ResidentAttr(0x80, {7})}));
    // A list whose size passes any real one is not read, so the name it
    // names is not found (the file is listed by its number); the same list
    // at its true size is.
    const Bytes entry = AttrListEntry(0x30, 0, 41, 1);
    std::copy(entry.begin(), entry.end(), v.Cluster(300));
    v.Put(39, Record(1024, {NonResidentAttr(0x20, huge), ResidentAttr(0x80, {8})}, 1, true));
    v.Put(41, Extension(39, {Name(u"too big.txt", 1)}));
    const Bytes entry2 = AttrListEntry(0x30, 0, 43, 1);
    std::copy(entry2.begin(), entry2.end(), v.Cluster(310));
    v.Put(42,
          Record(1024, {NonResidentAttr(0x20, DataRuns({{1, 310}}, 32)), ResidentAttr(0x80, {9})},
                 1, true));
    v.Put(43, Extension(42, {Name(u"listed.txt", 1)}));

    const std::string folder = testsupport::FreshFolderForThisTest();
    ASSERT_TRUE(v.Save(folder + "/ext.img"));
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, folder + "/ext.img"));
    const std::map<std::string, uint64_t> files = ListedFiles(o.drive);
    const std::map<std::string, uint64_t> expected{
        {"$MFT", 0},      {"named dir/inside.txt", 32}, {"Long name.txt", 33}, {"[record 36]", 36},
        {"kept.txt", 38}, {"[record 39]", 39},          {"listed.txt", 42}};
    EXPECT_EQ(files, expected);
    // The files recover, the damaged list in the way or not, named or not.
    for (auto [record, byte] :
         std::vector<std::pair<uint32_t, uint8_t>>{{33, 4}, {36, 5}, {38, 7}, {39, 8}, {42, 9}}) {
        NtRecoverRequest request{"", "", record, 0, 0, 16, 1, 0};
        const uintptr_t block = o.drive.NtRecoverFile(&request);
        ASSERT_NE(block, 0u) << record;
        EXPECT_EQ(*reinterpret_cast<const uint8_t*>(block), byte) << record;
        std::free(reinterpret_cast<void*>(block));
    }
}

// A folder whose record is full: its index (root, blocks and bitmap) lies
// in an extension record its attribute list names, with entries both in its
// root and in its block. A file of it whose own name cannot be read is
// listed by the name that index gives it, in the folder, beside the other
// eight, and recovers.
TEST(ExtensionRecords, AFoldersIndexIsReadWhereItsListPutsIt) {
    SynthVolume v(512, 4096, 64, 2048);
    constexpr uint32_t kFolder = 30, kIndexRecord = 31, kFirst = 40, kNameless = 44;
    constexpr uint64_t kBlockCluster = 300;
    std::vector<Bytes> inRoot, inBlock;
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t n = kFirst + k;
        const std::u16string name = u"f" + std::u16string(1, char16_t(u'1' + k)) + u".txt";
        const Bytes data{uint8_t(k + 1)};
        if (n == kNameless)  // its name's length is gone: it names nothing
            v.Put(n, Record(4096,
                            {ResidentAttr(0x30, FileNameValue(RecordRef(kFolder), u"")),
                             ResidentAttr(0x80, data)},
                            1, true));
        else
            v.Put(n, v.FileRecord(kFolder, name, {ResidentAttr(0x80, data)}));
        (k < 4 ? inRoot : inBlock)
            .push_back(IndexEntryOf(RecordRef(n), FileNameValue(RecordRef(kFolder), name)));
    }
    Bytes list = AttrListEntry(0x30, 0, kFolder, 1);
    for (auto [type, id] : {std::pair{0x90u, 4}, {0xA0u, 5}, {0xB0u, 6}}) {
        const Bytes e = AttrListEntry(type, 0, kIndexRecord, uint16_t(id), u"$I30");
        list.insert(list.end(), e.begin(), e.end());
    }
    v.Put(kFolder, Record(4096, {ResidentAttr(0x20, list), Name(u"sub", 1)}, 3, true));
    NonResidentShape blocks = DataRuns({{1, int64_t(kBlockCluster)}}, 4096, 0, u"$I30");
    v.Put(kIndexRecord,
          Extension(kFolder,
                    {WithId(ResidentAttr(0x90, IndexRootValue(inRoot, true), u"$I30"), 4),
                     WithId(NonResidentAttr(0xA0, blocks), 5),
                     WithId(ResidentAttr(0xB0, {0x01}, u"$I30"), 6)},
                    4096));
    const Bytes block = IndexBlock(inBlock);
    std::copy(block.begin(), block.end(), v.Cluster(kBlockCluster));

    const std::string folder = testsupport::FreshFolderForThisTest();
    ASSERT_TRUE(v.Save(folder + "/index.img"));
    NtStatus();  // installs the report hooks
    NtRec().reported.clear();
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, folder + "/index.img"));
    const std::map<std::string, uint64_t> files = ListedFiles(o.drive);
    std::map<std::string, uint64_t> expected{{"$MFT", 0}};
    for (uint32_t k = 0; k < 9; ++k)
        expected["sub/f" + std::to_string(k + 1) + ".txt"] = kFirst + k;
    EXPECT_EQ(files, expected);
    std::vector<std::string> lines;
    for (const std::string& line : NtRec().reported)
        if (line.rfind("MFT record ", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "MFT record 44 (f5.txt) is damaged: its file name is damaged. It is listed by "
                  "the name its folder gives it, and its data is read as the record holds it."});
    NtRecoverRequest request{"", "", kNameless, 0, 0, 16, 1, 0};
    const uintptr_t recovered = o.drive.NtRecoverFile(&request);
    ASSERT_NE(recovered, 0u);
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(recovered), 5);
    std::free(reinterpret_cast<void*>(recovered));
}

// A live file of two names, one in each of two folders, whose record no
// longer gives the second: its attribute list cannot be read (an empty
// one), or its one name is damaged (its length is gone). Each name its
// folders' indexes give is a row, in both folders: the indexes are searched
// until they have named it as often as its header counts names.
TEST(NamesFromIndexes, AreTakenFromEveryFolderUntilTheLinkCountIsMet) {
    SynthVolume v(512, 1024, 64, 2048);
    constexpr uint32_t kA = 30, kB = 31;
    const struct {
        uint32_t record;
        bool listRefused;  // else its name is damaged
    } files[] = {{40, true}, {44, false}};
    std::vector<Bytes> inA, inB;
    std::map<std::string, uint64_t> expected{{"$MFT", 0}};
    for (const auto& f : files) {
        const std::u16string n(1, char16_t(u'0' + f.record % 10));
        const std::u16string a = u"a" + n + u".txt", b = u"b" + n + u".txt";
        std::vector<Bytes> attrs;
        if (f.listRefused) attrs.push_back(ResidentAttr(0x20, {}));
        attrs.push_back(ResidentAttr(0x30, FileNameValue(RecordRef(kA), f.listRefused ? a : u"")));
        attrs.push_back(ResidentAttr(0x80, {uint8_t(f.record)}));
        Bytes r = Record(1024, attrs, 1, true);
        Put16(r, 0x12, 2);  // its names, as its header counts them
        v.Put(f.record, r);
        inA.push_back(IndexEntryOf(RecordRef(f.record), FileNameValue(RecordRef(kA), a)));
        inB.push_back(IndexEntryOf(RecordRef(f.record), FileNameValue(RecordRef(kB), b)));
        const std::string n8(1, char('0' + f.record % 10));
        expected["A/a" + n8 + ".txt"] = f.record;
        expected["B/b" + n8 + ".txt"] = f.record;
    }
    for (auto [number, name, entries] : {std::tuple{kA, u"A", &inA}, {kB, u"B", &inB}})
        v.Put(number, Record(1024,
                             {ResidentAttr(0x30, FileNameValue(RecordRef(5), name)),
                              ResidentAttr(0x90, IndexRootValue(*entries, false), u"$I30")},
                             3, true));
    const std::string folder = testsupport::FreshFolderForThisTest();
    ASSERT_TRUE(v.Save(folder + "/links.img"));
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, folder + "/links.img"));
    EXPECT_EQ(ListedFiles(o.drive), expected);
}

// A file's data runs kept in extension records its attribute list names,
// one of which was read torn (its first sector no longer ends with the
// update sequence number): the file is written as its runs lead, but its
// outcome names that record and sector, so it is never called whole. Its
// first extent in its own record, or in an extension record too.
TEST(ExtensionRecords, ATornOneThatHoldsRunsIsNamed) {
    SynthVolume v(512, 1024, 64, 2048);
    constexpr uint64_t kBytes = 4 * SynthVolume::kBpc;
    const struct {
        const char* what;
        uint32_t base, first, torn;  // the records of its first and later extents
        uint64_t cluster;            // of its data: two runs of two clusters
    } cases[] = {
        {"its first extent in its own record", 40, 40, 41, 300},
        {"every extent in an extension record", 44, 45, 46, 320},
    };
    std::vector<Bytes> contents;
    for (const auto& c : cases) {
        Bytes content = v.Fill(c.cluster, 2, uint8_t(c.base));
        const Bytes second = v.Fill(c.cluster + 10, 2, uint8_t(c.base + 1));
        content.insert(content.end(), second.begin(), second.end());
        contents.push_back(content);
        NonResidentShape head = DataRuns({{2, int64_t(c.cluster)}}, kBytes);
        head.allocated = kBytes;
        const NonResidentShape tail = DataRuns({{2, int64_t(c.cluster + 10)}}, kBytes, 2);
        Bytes list = AttrListEntry(0x30, 0, c.base, 1);
        for (auto [vcn, record] : {std::pair{0, c.first}, {2, c.torn}}) {
            const Bytes e = AttrListEntry(0x80, vcn, record, 2);
            list.insert(list.end(), e.begin(), e.end());
        }
        std::vector<Bytes> own{ResidentAttr(0x20, list), Name(u"runs.bin", 1)};
        if (c.first == c.base)
            own.push_back(WithId(NonResidentAttr(0x80, head), 2));
        else
            v.Put(c.first, Extension(c.base, {WithId(NonResidentAttr(0x80, head), 2)}));
        v.Put(c.base, Record(1024, own, 1, true));
        v.Put(c.torn, Extension(c.base, {WithId(NonResidentAttr(0x80, tail), 2)}));
        v.image[SynthVolume::kMftCluster * SynthVolume::kBpc + c.torn * v.rs + 510] ^= 0x5A;
    }
    const std::string folder = testsupport::FreshFolderForThisTest();
    ASSERT_TRUE(v.Save(folder + "/torn.img"));
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, folder + "/torn.img"));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.what);
        RecoverOutcome outcome;
        NtRecoverRequest request{"runs.bin", folder.c_str(), c.base, 0, 0, 16, 0, 0};
        request.outcome = &outcome;
        EXPECT_EQ(o.drive.NtRecoverFile(&request), 1u);
        EXPECT_EQ(testsupport::TryReadBytes(folder + "/runs.bin"), contents[k]);
        EXPECT_EQ(outcome.Ntfs.tornRecord, c.torn);
        EXPECT_EQ(outcome.Ntfs.tornStride, 1u);
        EXPECT_TRUE(outcome.Ntfs.Suspect());
        EXPECT_FALSE(outcome.Whole());
    }
}

}  // namespace

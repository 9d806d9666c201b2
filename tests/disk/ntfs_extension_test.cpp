// Names kept in extension records, and attribute lists that claim more than
// any list holds, on a volume written byte by byte.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/ntfs_synthetic_volume.h"
#include "tests/support/scratch.h"

using namespace ntfstest;

namespace {

// An attribute with the instance id that list entries name.
Bytes WithId(Bytes attr, uint16_t id) {
    Put16(attr, 0x0E, id);
    return attr;
}

Bytes Name(const std::u16string& name, uint16_t id, uint8_t nameSpace = 1) {
    return WithId(ResidentAttr(0x30, FileNameValue(5, name, nameSpace)), id);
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
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    std::map<std::string, uint64_t> files;
    for (const auto& r : rows)
        if (!r.folder) files[r.path] = r.data;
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

}  // namespace

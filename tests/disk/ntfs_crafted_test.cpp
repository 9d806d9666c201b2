// Crafted volumes for the damaged and unusual layouts: the record window,
// a fragmented $MFT, broken folder chains, attribute lists, records found at
// byte positions, cancel, and sizes that do not agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "disk/ntfs/nt_tree_builder.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/win32.h"
#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/files.h"
#include "tests/support/ntfs_synthetic_volume.h"
#include "tests/support/scratch.h"

using namespace ntfstest;

namespace {

std::string TempPath(const std::string& name) {
    return testsupport::ScratchFolder("crafted") + "/" + name;
}

bool Open(NtOpened& o, const SynthVolume& v, const std::string& name, uint32_t window = 16) {
    const std::string path = TempPath(name);
    return v.Save(path) && NtOpenImage(o.drive, path, window);
}

std::string NameOf(VZ_Drive& d, uint32_t n) {
    uint8_t* r = d.NtGetMftRecord(n);
    if (!r) return "<none>";
    char name[kNtEngineNameSize];
    const uintptr_t v = d.NtGetFileName(r, 0x30, name);
    return v > 1 && v != kNtNotFileRecord ? name : "<no name>";
}

TEST(RecordWindow, MovesBackAtTheEndAndCountsOnlyRecordsTheVolumeHolds) {
    // 128 records: the first 64 in the MFT's first run, the next 64 in a run
    // that lies past the end of the volume, so they are no records at all.
    SynthVolume v(512, 1024, 128);
    NonResidentShape mft = DataRuns({{16, 4}, {16, 100000}}, 128 * 1024);
    v.Put(0, v.FileRecord(5, u"$MFT", {NonResidentAttr(0x80, mft)}));
    for (uint32_t i = 16; i < 64; ++i)
        v.Put(i, v.FileRecord(5, u"r" + std::u16string(1, char16_t('0' + i % 10)), {}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "window.img"));
    VZ_Drive& d = o.drive;
    EXPECT_EQ(d.NtRecordCount, 64u);
    EXPECT_EQ(NameOf(d, 23), "r3");
    EXPECT_EQ(d.NtWindowStart, 23u);
    EXPECT_EQ(NameOf(d, 20), "r0");  // a miss below the window
    EXPECT_EQ(d.NtWindowStart, 20u);
    EXPECT_EQ(d.NtGetMftRecord(70), nullptr);
    EXPECT_EQ(d.NtGetMftRecord(127), nullptr);
    EXPECT_EQ(NameOf(d, 21), "r1");
}

TEST(RecordWindow, WindowAtTheEndStartsAtCountMinusWindow) {
    SynthVolume v(512, 1024, 64);
    for (uint32_t i = 16; i < 64; ++i) v.Put(i, v.FileRecord(5, u"x", {}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "end.img"));
    ASSERT_NE(o.drive.NtGetMftRecord(60), nullptr);
    EXPECT_EQ(o.drive.NtWindowStart, 48u);
    ASSERT_NE(o.drive.NtGetMftRecord(47), nullptr);
    EXPECT_EQ(o.drive.NtWindowStart, 47u);
}

TEST(RecordWindow, FewerRecordsThanTheWindowStartAtTheOneAsked) {
    SynthVolume v(512, 1024, 64);
    for (uint32_t i = 16; i < 64; ++i) v.Put(i, v.FileRecord(5, u"y", {}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "wide.img", 1024));
    ASSERT_NE(o.drive.NtGetMftRecord(30), nullptr);
    EXPECT_EQ(o.drive.NtWindowStart, 30u);
    EXPECT_EQ(NameOf(o.drive, 63), "y");
    EXPECT_EQ(NameOf(o.drive, 16), "y");
}

TEST(RecordWindow, RecordsPastTheMftRunlistAreRefused) {
    // The base extent maps 16 clusters of an allocation of 32; the rest
    // would be in an extent that no list names.
    SynthVolume v(512, 1024, 128);
    NonResidentShape mft = DataRuns({{16, 4}}, 128 * 1024);
    mft.allocated = 32 * SynthVolume::kBpc;
    v.Put(0, v.FileRecord(5, u"$MFT", {NonResidentAttr(0x80, mft)}));
    // Bytes right after the first run look like records but are not the MFT's.
    for (uint32_t i = 64; i < 80; ++i) v.Put(i, v.FileRecord(5, u"stray", {}));
    v.Put(30, v.FileRecord(5, u"inside", {}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "short.img"));
    EXPECT_EQ(NameOf(o.drive, 30), "inside");
    EXPECT_EQ(o.drive.NtGetMftRecord(64), nullptr);
    EXPECT_EQ(o.drive.NtGetMftRecord(70), nullptr);
}

TEST(MftLoad, ExtentsNamedByTheMftsAttributeListAreMerged) {
    SynthVolume v(512, 1024, 128);
    // Records 0..63 at cluster 4, records 64..127 at cluster 200; the second
    // extent is described in record 16.
    NonResidentShape first = DataRuns({{16, 4}}, 128 * 1024);
    first.highest = 15;
    first.allocated = 32 * SynthVolume::kBpc;
    NonResidentShape second = DataRuns({{16, 200}}, 0, 16);
    v.Put(0,
          v.FileRecord(5, u"$MFT",
                       {ResidentAttr(0x20, AttrList({{0x30, 0, 0}, {0x80, 0, 0}, {0x80, 16, 16}})),
                        NonResidentAttr(0x80, first)}));
    v.Put(16, Record(1024, {NonResidentAttr(0x80, second)}, 1, true));
    const uint64_t base = 200 * SynthVolume::kBpc;
    for (uint32_t i = 64; i < 128; ++i) {
        Bytes r = v.FileRecord(5, u"far", {});
        std::memcpy(v.image.data() + base + (i - 64) * 1024, r.data(), r.size());
    }
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "mftlist.img"));
    EXPECT_TRUE(NtRunlistIsComplete(o.drive.NtMftRunlist));
    EXPECT_EQ(NameOf(o.drive, 100), "far");
    EXPECT_EQ(NameOf(o.drive, 64), "far");
}

TEST(RecordWindow, MftRunLongerThanBytesCanCountStillReads) {
    // 2^52 clusters of 4 KiB are 2^64 bytes: the run's byte length wraps
    // to 0 in 64 bits. Records at its start must still be read, not looped on.
    SynthVolume v(512, 1024, 128);
    NonResidentShape mft;
    mft.highest = 0;
    mft.allocated = mft.dataSize = mft.initialized = 128 * 1024;
    mft.pairs = SynthVolume::Pairs({{int64_t(1) << 52, int64_t(SynthVolume::kMftCluster)}});
    v.Put(0, v.FileRecord(5, u"$MFT", {NonResidentAttr(0x80, mft)}));
    v.Put(20, v.FileRecord(5, u"early", {}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "wrap.img"));
    EXPECT_EQ(NameOf(o.drive, 0), "$MFT");
    EXPECT_EQ(NameOf(o.drive, 20), "early");
}

TEST(MftLoad, RecordCountStaysInsideTheVolume) {
    // $MFT claims 1 TiB of records on a 2 MiB volume: the trees are sized by
    // the record count, which must not exceed what the volume can hold.
    SynthVolume v(512, 1024, 64);
    NonResidentShape mft = DataRuns({{16, 4}}, 0);
    mft.allocated = mft.dataSize = mft.initialized = uint64_t(1) << 40;
    v.Put(0, v.FileRecord(5, u"$MFT", {NonResidentAttr(0x80, mft)}));
    v.Put(20, v.FileRecord(5, u"kept", {}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "bigmft.img"));
    EXPECT_LE(uint64_t(o.drive.NtRecordCount) * 1024, v.image.size());
    EXPECT_EQ(NameOf(o.drive, 20), "kept");
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
}

// Folders 20..22 and files in them, with parent references set per case.
TEST(FolderTree, BrokenChainsEndAndLandUnderLostFiles) {
    SynthVolume v(512, 1024, 512, 1024);
    // A cycle: 20's parent is 21, 21's parent is 20; a deleted file in 20.
    v.Put(20, v.FileRecord(21, u"cycA", {}, 3));
    v.Put(21, v.FileRecord(20, u"cycB", {}, 3));
    v.Put(22, v.FileRecord(20, u"incycle.txt", {ResidentAttr(0x80, {1, 2, 3})}, 0));
    // A chain of 300 nested folders, a deleted file at its bottom.
    for (uint32_t i = 0; i < 300; ++i) v.Put(100 + i, v.FileRecord(i ? 99 + i : 5, u"d", {}, 3));
    v.Put(30, v.FileRecord(399, u"deep.txt", {ResidentAttr(0x80, {4})}, 0));
    // A parent reference whose upper bits are set is not record 20.
    v.Put(31, v.FileRecord((uint64_t(1) << 32) | 20, u"high.txt", {ResidentAttr(0x80, {5})}, 0));
    // A parent that is a file.
    v.Put(32, v.FileRecord(5, u"plain.txt", {ResidentAttr(0x80, {6})}, 1));
    v.Put(33, v.FileRecord(32, u"underfile.txt", {ResidentAttr(0x80, {7})}, 0));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "chains.img"));
    ASSERT_TRUE(o.drive.NtBuildDeletedFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    std::map<std::string, std::string> where;
    for (const auto& r : rows)
        if (!r.folder) where[r.name] = r.path;
    EXPECT_EQ(where["high.txt"], "high.txt");
    EXPECT_EQ(where["underfile.txt"], "|LF/underfile.txt");
    ASSERT_TRUE(where.count("incycle.txt"));
    EXPECT_EQ(where["incycle.txt"].rfind("|LF/", 0), 0u) << where["incycle.txt"];
    ASSERT_TRUE(where.count("deep.txt"));
    EXPECT_LE(where["deep.txt"].size(), 2 * kNtChainRoom + 8);

    // The tree of all files ends the same chains without hanging.
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    rows.clear();
    NtListAll(o.drive, rows);
    where.clear();
    for (const auto& r : rows)
        if (!r.folder) where[r.name] = r.path;
    EXPECT_TRUE(where.count("incycle.txt"));
    EXPECT_TRUE(where.count("deep.txt"));
    EXPECT_EQ(where["plain.txt"], "plain.txt");
    // A file is no folder: what names it as its folder is a lost file here too.
    EXPECT_EQ(where["underfile.txt"], "|LF/underfile.txt");
    for (const auto& r : rows) EXPECT_FALSE(r.folder && r.name == "plain.txt");
}

// Whether the folder a name names is still there, by the sequence number of
// its record. NTFS raises a record's number when it frees it: a deleted
// folder not used again is one on from what its deleted files name, and
// keeps them; a record taken again by a folder or a file, live or deleted,
// sends the deleted files that named it to "Lost files", in both trees, as
// does a folder record that cannot be read. A live record keeps the place
// its name gives it. A reference that carries sequence number 0 carries
// none, and names the folder whatever its number.
TEST(FolderTree, ADeletedFilesFolderMustStillHoldItsRecord) {
    SynthVolume v;  // 64 records
    const uint64_t root = RecordRef(5);
    auto ref = [](uint64_t record, uint16_t sequence) { return record | uint64_t(sequence) << 48; };
    // Each reference as it is given, sequence number 0 too.
    auto put = [&](uint32_t n, uint16_t sequence, uint64_t parent, const std::u16string& name,
                   uint16_t flags) {
        std::vector<Bytes> attrs{ResidentAttr(0x30, FileNameValue(parent, name))};
        if (!(flags & 2)) attrs.push_back(ResidentAttr(0x80, {uint8_t(n)}));
        Bytes r = Record(v.rs, attrs, flags, true);
        Put16(r, 0x10, sequence);
        v.Put(n, r);
    };
    // The folders, each named by files below with sequence number 1, flags
    // 2 = deleted folder, 3 = live folder, 1 = live file, 0 = deleted file.
    put(20, 2, root, u"freed", 2);           // freed, not used again
    put(21, 2, root, u"retaken", 3);         // taken again by a new folder
    put(22, 2, root, u"taker.txt", 1);       // taken again by a file
    put(23, 3, root, u"twice", 2);           // taken again and freed again
    put(24, 1, root, u"wrapped", 2);         // freed at 65535: the number skips 0
    put(25, 7, root, u"live", 3);            // a live folder, named as it is
    put(26, 2, ref(21, 1), u"sub", 2);       // a freed folder in a folder taken again
    put(27, 4, ref(22, 2), u"misnamed", 3);  // a live folder that names a file
    // A live folder whose record cannot be read: its update sequence is too
    // long to fit in it.
    put(28, 3, root, u"unread", 3);
    Put16(v.image, SynthVolume::kMftCluster * SynthVolume::kBpc + 28 * v.rs + 6, 0xFFFF);
    struct Case {
        uint32_t record;
        uint64_t parent;
        const char16_t* name;
        uint16_t flags;
        const char* all;      // where the tree of all files lists it
        const char* deleted;  // where the tree of deleted files does, "" nowhere
    } cases[] = {
        {40, ref(20, 1), u"a.txt", 0, "freed/a.txt", "freed/a.txt"},
        {41, ref(21, 1), u"b.txt", 0, "|LF/b.txt", "|LF/b.txt"},
        {42, ref(22, 1), u"c.txt", 0, "|LF/c.txt", "|LF/c.txt"},
        {43, ref(23, 1), u"d.txt", 0, "|LF/d.txt", "|LF/d.txt"},
        {44, ref(24, 0xFFFF), u"e.txt", 0, "wrapped/e.txt", "wrapped/e.txt"},
        {45, ref(25, 7), u"f.txt", 0, "live/f.txt", "live/f.txt"},
        {46, ref(25, 6), u"g.txt", 0, "|LF/g.txt", "|LF/g.txt"},
        {47, ref(26, 1), u"h.txt", 0, "|LF/sub/h.txt", "|LF/sub/h.txt"},
        {48, ref(27, 4), u"i.txt", 0, "|LF/misnamed/i.txt", "|LF/misnamed/i.txt"},
        {49, ref(21, 1), u"j.txt", 1, "retaken/j.txt", ""},
        {50, ref(27, 4), u"k.txt", 1, "|LF/misnamed/k.txt", ""},
        {51, ref(25, 0), u"l.txt", 0, "live/l.txt", "live/l.txt"},
        {52, ref(28, 3), u"m.txt", 0, "|LF/m.txt", "|LF/m.txt"},
        {53, ref(28, 3), u"n.txt", 1, "[record 28]/n.txt", ""},
    };
    for (const Case& c : cases) put(c.record, 2, c.parent, c.name, c.flags);
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "sequences.img"));
    for (bool deletedOnly : {false, true}) {
        SCOPED_TRACE(deletedOnly ? "deleted files" : "all files");
        ASSERT_TRUE(deletedOnly ? o.drive.NtBuildDeletedFilesTree(nullptr)
                                : o.drive.NtBuildFilesTree(nullptr));
        std::vector<NtRow> rows;
        NtListAll(o.drive, rows);
        std::map<uintptr_t, std::string> where;
        for (const auto& r : rows)
            if (!r.folder) where[r.data] = r.path;
        for (const Case& c : cases) {
            const std::string want = deletedOnly ? c.deleted : c.all;
            const auto it = where.find(c.record);
            EXPECT_EQ(it == where.end() ? "" : it->second, want) << c.record;
        }
        // The file that took a folder's record is a row, never a folder.
        if (!deletedOnly) EXPECT_EQ(where[22], "taker.txt");
        for (const auto& r : rows) EXPECT_FALSE(r.folder && r.name == "taker.txt");
    }
}

TEST(FolderTree, NoDeletedFilesLogsTheWarning) {
    SynthVolume v;
    v.Put(20, v.FileRecord(5, u"live.txt", {ResidentAttr(0x80, {1})}, 1));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "nodeleted.img"));
    ASSERT_TRUE(o.drive.NtBuildDeletedFilesTree(nullptr));
    NtRec().warnings.clear();
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    EXPECT_TRUE(rows.empty());
    ASSERT_EQ(NtRec().warnings.size(), 1u);
    EXPECT_NE(NtRec().warnings[0].find("No deleted files found"), std::string::npos);
}

// The date columns of a row, folder or file: the record change, modification
// and access times of its $FILE_NAME, in that order, in local time; the
// creation time is not shown.
TEST(FolderTree, DateColumnsAreChangeModifiedAndAccessed) {
    struct Moment {
        int year, month, day, hour, minute, second;
    };
    const Moment created{2001, 2, 3, 4, 5, 6}, modified{2002, 3, 4, 5, 6, 7},
        changed{2003, 4, 5, 6, 7, 8}, accessed{2004, 11, 30, 22, 59, 58};
    auto unixOf = [](const Moment& m) {
        std::tm tm{};
        tm.tm_year = m.year - 1900;
        tm.tm_mon = m.month - 1;
        tm.tm_mday = m.day;
        tm.tm_hour = m.hour;
        tm.tm_min = m.minute;
        tm.tm_sec = m.second;
        return ::timegm(&tm);
    };
    auto textOf = [&](const Moment& m) {
        const time_t t = unixOf(m);
        std::tm local{};
        ::localtime_r(&t, &local);
        return std::string(
            vcl::DateTimeToStr(
                vcl::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                vcl::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0))
                .c_str());
    };
    auto dated = [&](uint64_t parent, const std::u16string& name) {
        Bytes fn = FileNameValue(RecordRef(parent), name);
        const Moment order[] = {created, modified, changed, accessed};
        for (int i = 0; i < 4; ++i)
            Put64(fn, 0x08 + 8 * i,
                  (uint64_t(unixOf(order[i])) + 11644473600ull) * 10000000ull + 1234567);
        return ResidentAttr(0x30, fn);
    };
    SynthVolume v;
    v.Put(20, Record(1024, {dated(5, u"kept")}, 3, true));
    v.Put(21, Record(1024, {dated(20, u"note.txt"), ResidentAttr(0x80, {1})}, 1, true));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "dates.img"));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    const std::vector<std::string> want{textOf(changed), textOf(modified), textOf(accessed)};
    int seen = 0;
    for (const auto& r : rows) {
        if (r.path != "kept" && r.path != "kept/note.txt") continue;
        ++seen;
        EXPECT_EQ(std::vector<std::string>(r.dates, r.dates + 3), want) << r.path;
    }
    EXPECT_EQ(seen, 2);
}

// A climb meets folders the walk has not reached yet (numbers above the
// file's): their names are read by number through the record window, also
// one that only its attribute list places in an extension record.
TEST(FolderTree, ClimbsThroughFoldersAheadOfTheWalk) {
    SynthVolume v;
    v.Put(40, v.FileRecord(5, u"outer", {}, 3));
    v.Put(41, v.FileRecord(40, u"inner", {}, 2));
    Bytes listed = ResidentAttr(0x30, FileNameValue(RecordRef(40), u"listed", 1));
    Put16(listed, 0x0E, 4);
    v.Put(42, Record(1024, {ResidentAttr(0x20, AttrListEntry(0x30, 0, 43, 4))}, 2, true));
    v.Put(43, Extension(42, {listed}));
    v.Put(20, v.FileRecord(41, u"ahead.txt", {ResidentAttr(0x80, {1})}, 0));
    v.Put(21, v.FileRecord(42, u"extended.txt", {ResidentAttr(0x80, {2})}, 0));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "ahead.img"));
    for (bool deletedOnly : {true, false}) {
        ASSERT_TRUE(deletedOnly ? o.drive.NtBuildDeletedFilesTree(nullptr)
                                : o.drive.NtBuildFilesTree(nullptr));
        std::vector<NtRow> rows;
        NtListAll(o.drive, rows);
        std::map<std::string, std::string> where;
        for (const auto& r : rows)
            if (!r.folder) where[r.name] = r.path;
        EXPECT_EQ(where["ahead.txt"], "outer/inner/ahead.txt") << deletedOnly;
        EXPECT_EQ(where["extended.txt"], "outer/listed/extended.txt") << deletedOnly;
    }
}

// The $FILE_NAME (or another attribute) of a record reached by its number,
// with the results its callers test in order: not a FILE record, not
// found, not resident, the value.
TEST(RecordAttribute, ResultsByNumber) {
    SynthVolume v;  // 64 records
    v.Put(20, v.FileRecord(7, u"named", {ResidentAttr(0x80, {9, 8})}));
    v.Put(21, Record(1024, {ResidentAttr(0x80, {1})}, 1, true));
    NonResidentShape outside = DataRuns({{1, 300}}, 100);
    v.Put(22, Record(1024, {NonResidentAttr(0x30, outside)}, 1, true));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "attribute.img"));
    VZ_Drive& d = o.drive;
    ASSERT_EQ(d.NtRecordCount, 64u);
    struct Case {
        const char* what;
        uint32_t number, type;
        uintptr_t result;  // 2: a value
        Bytes head;        // the value's first bytes
    } cases[] = {
        {"a name", 20, 0x30, 2, {7, 0, 0, 0, 0, 0}},
        {"another type", 20, 0x80, 2, {9, 8}},
        {"no name", 21, 0x30, kNtAttrNotFound, {}},
        {"a name out of the record", 22, 0x30, kNtAttrNonResident, {}},
        {"no FILE record", 23, 0x30, kNtNotFileRecord, {}},
        {"the record count", 64, 0x30, kNtNotFileRecord, {}},
        {"far past the count", 0xFFFFFFFFu, 0x30, kNtNotFileRecord, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uintptr_t got = d.NtGetRecordAttribute(c.number, c.type);
        if (c.result != 2) {
            EXPECT_EQ(got, c.result);
            continue;
        }
        ASSERT_GT(got, kNtAttrNotFound);
        ASSERT_NE(got, kNtNotFileRecord);
        // The value lies in the record as the window holds it.
        const uint8_t* record = d.NtGetMftRecord(c.number);
        const auto* value = reinterpret_cast<const uint8_t*>(got);
        ASSERT_GE(value, record);
        ASSERT_LE(value + c.head.size(), record + d.MftRecordSize);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), value));
    }
}

// A deleted file keeps all its names: a row under each folder that one of
// its long names places it in, none for the DOS name beside one of them. A
// file whose names cannot be read is still a row, by its number: under the
// parent its damaged name still gives, else with the lost files. Both trees.
TEST(FolderTree, EveryNameIsARowAndAFileWithoutOneIsListedByNumber) {
    SynthVolume v;
    v.Put(20, v.FileRecord(5, u"system", {}, 3));
    v.Put(21, v.FileRecord(5, u"store", {}, 3));
    auto name = [](uint64_t parent, const std::u16string& n, uint8_t space) {
        return ResidentAttr(0x30, FileNameValue(RecordRef(parent), n, space));
    };
    v.Put(30, Record(1024,
                     {name(20, u"Report File.txt", 1), name(20, u"REPORT~1.TXT", 2),
                      name(21, u"copy.txt", 0), ResidentAttr(0x80, {1, 2, 3})},
                     0, true));
    // The name's length reaches past its value.
    Bytes broken = FileNameValue(RecordRef(20), u"broken.txt", 0);
    broken[0x40] = 200;
    v.Put(31, Record(1024, {ResidentAttr(0x30, broken), ResidentAttr(0x80, {4, 5})}, 0, true));
    // The name lies in an extension record that holds nothing.
    v.Put(32, Record(1024, {ResidentAttr(0x20, AttrList({{0x30, 0, 33}})), ResidentAttr(0x80, {6})},
                     0, true));
    // No trace of a name: an empty record is no file.
    v.Put(34, Record(1024, {ResidentAttr(0x80, {7})}, 0, true));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "names.img"));
    for (bool deletedOnly : {true, false}) {
        ASSERT_TRUE(deletedOnly ? o.drive.NtBuildDeletedFilesTree(nullptr)
                                : o.drive.NtBuildFilesTree(nullptr));
        std::vector<NtRow> rows;
        NtListAll(o.drive, rows);
        std::multimap<std::string, uintptr_t> files;
        for (const auto& r : rows)
            if (!r.folder && r.data != 0) {  // $MFT is the one live file
                files.emplace(r.path, r.data);
                EXPECT_TRUE(r.deleted) << r.path;
            }
        const std::multimap<std::string, uintptr_t> expected{
            {"system/Report File.txt", 30},
            {"store/copy.txt", 30},
            {"system/[record 31]", 31},
            {deletedOnly ? "|LF/[record 32]" : "[record 32]", 32}};
        EXPECT_EQ(files, expected) << (deletedOnly ? "deleted files" : "all files");
    }
    for (auto [record, data] : {std::pair<uint32_t, Bytes>{31, {4, 5}}, {32, {6}}}) {
        NtRecoverRequest memory{"", "", record, 0, 0, 16, 1, 0};
        const uintptr_t block = o.drive.NtRecoverFile(&memory);
        ASSERT_NE(block, 0u) << record;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const uint8_t*>(block)));
        std::free(reinterpret_cast<void*>(block));
    }
}

// Files of many names need more nodes than the tree sets aside for a
// volume of that many records: every name is still listed.
TEST(FolderTree, ManyNamesOutgrowThePlannedRoom) {
    SynthVolume v;  // 64 records
    std::set<std::string> expected;
    for (uint32_t n = 20; n < 60; ++n) {
        std::vector<Bytes> attrs;
        for (int k = 0; k < 8; ++k) {
            const std::string name = std::to_string(n) + "-" + std::to_string(k);
            attrs.push_back(ResidentAttr(
                0x30, FileNameValue(RecordRef(5), std::u16string(name.begin(), name.end()), 0)));
            expected.insert(name);
        }
        attrs.push_back(ResidentAttr(0x80, {uint8_t(n)}));
        v.Put(n, Record(1024, attrs, 1, true));
    }
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "manynames.img"));
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    ASSERT_GT(expected.size(), 2u * o.drive.NtRecordCount + 2);
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    std::set<std::string> listed;
    for (const auto& r : rows)
        if (!r.folder && r.data != 0) {
            EXPECT_EQ(r.name.substr(0, 2), std::to_string(r.data)) << r.name;
            listed.insert(r.name);
        }
    EXPECT_EQ(listed, expected);
}

class Extraction : public testing::Test {
protected:
    uintptr_t Recover(VZ_Drive& d, uint32_t record, bool memory,
                      const std::string& name = "out.bin") {
        dir_ = TempPath("");
        NtRecoverRequest r{name.c_str(), dir_.c_str(), record, 0, 0, 16, uint8_t(memory), 0};
        return d.NtRecoverFile(&r);
    }
    Bytes Written(const std::string& name = "out.bin") {
        return testsupport::ReadBytes(dir_ + "/" + name);
    }
    std::string dir_;
};

TEST_F(Extraction, LaterExtentsOnlyInTheAttributeList) {
    SynthVolume v;
    const Bytes a = v.Fill(300, 2, 1), b = v.Fill(310, 3, 2);
    Bytes whole = a;
    whole.insert(whole.end(), b.begin(), b.end());
    whole.resize(5 * 4096 - 100);
    // Record 40: the base extent (VCN 0..1) here, VCN 2..4 in record 41.
    NonResidentShape base = DataRuns({{2, 300}}, whole.size());
    base.highest = 1;
    base.allocated = 5 * 4096;
    v.Put(40, v.FileRecord(5, u"split.bin",
                           {ResidentAttr(0x20, AttrList({{0x80, 0, 40}, {0x80, 2, 41}})),
                            NonResidentAttr(0x80, base)}));
    v.Put(41, Extension(40, {NonResidentAttr(0x80, DataRuns({{3, 310}}, 0, 2))}));
    // Record 42: no $DATA of its own, both extents elsewhere.
    NonResidentShape first = base;
    v.Put(42, v.FileRecord(5, u"listed.bin",
                           {ResidentAttr(0x20, AttrList({{0x80, 0, 43}, {0x80, 2, 46}}))}));
    v.Put(43, Extension(42, {NonResidentAttr(0x80, first)}));
    v.Put(46, Extension(42, {NonResidentAttr(0x80, DataRuns({{3, 310}}, 0, 2))}));
    // Record 44: like 40, but its second extent's record is gone.
    v.Put(44, v.FileRecord(5, u"broken.bin",
                           {ResidentAttr(0x20, AttrList({{0x80, 0, 44}, {0x80, 2, 45}})),
                            NonResidentAttr(0x80, base)}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "lists.img"));
    ASSERT_EQ(Recover(o.drive, 40, false), 1u);
    EXPECT_EQ(Written(), whole);
    ASSERT_EQ(Recover(o.drive, 42, false), 1u);
    EXPECT_EQ(Written(), whole);
    EXPECT_EQ(Recover(o.drive, 42, true), 0u);   // such streams are only written to files
    EXPECT_EQ(Recover(o.drive, 44, false), 0u);  // never a truncated success
    // The listing gives the listed file its size.
    ASSERT_TRUE(o.drive.NtBuildFilesTree(nullptr));
    std::vector<NtRow> rows;
    NtListAll(o.drive, rows);
    bool found = false;
    for (const auto& r : rows)
        if (r.name == "listed.bin") {
            found = true;
            EXPECT_EQ(r.size, whole.size());
        }
    EXPECT_TRUE(found);
}

// A record that a deleted file's list names may since have been taken by
// another file: its runs are that file's, and the deleted file's part there
// reads as unreadable zeros, while its other extents still give their data.
TEST_F(Extraction, ExtentsInRecordsOfAnotherFileAreLeftOut) {
    SynthVolume v;
    const Bytes a = v.Fill(300, 2, 1), b = v.Fill(310, 3, 2), c = v.Fill(320, 2, 3);
    v.Fill(330, 3, 4);  // the other file's clusters
    const Bytes zeros(3 * 4096, 0);
    // A file in three extents: VCN 0..1 in its own record, 2..4 in the
    // middle record, 5..6 in record `number + 2`.
    const auto put = [&](uint32_t number, const Bytes& middle) {
        NonResidentShape shape = DataRuns({{2, 300}}, 7 * 4096 - 100);
        shape.highest = 1;
        shape.allocated = 7 * 4096;
        v.Put(number, v.FileRecord(5, u"split.bin",
                                   {ResidentAttr(0x20, AttrList({{0x80, 0, number},
                                                                 {0x80, 2, number + 1},
                                                                 {0x80, 5, number + 2}})),
                                    NonResidentAttr(0x80, shape)},
                                   0));
        v.Put(number + 1, middle);
        v.Put(number + 2, Extension(number, {NonResidentAttr(0x80, DataRuns({{2, 320}}, 0, 5))}));
    };
    const Bytes theirs = NonResidentAttr(0x80, DataRuns({{3, 330}}, 0, 2));
    struct Case {
        const char* what;
        uint32_t number;
        Bytes middle;
        const Bytes& expected;
    } cases[] = {
        {"still the file's", 20, Extension(20, {NonResidentAttr(0x80, DataRuns({{3, 310}}, 0, 2))}),
         b},
        {"an extension of another file", 24, Extension(50, {theirs}), zeros},
        {"another file's own record", 28, v.FileRecord(5, u"new.bin", {theirs}), zeros},
    };
    for (const Case& k : cases) put(k.number, k.middle);
    // The first extent, which gives the size, in another file's record: no
    // size and no data are taken from it.
    v.Put(32, v.FileRecord(5, u"gone.bin",
                           {ResidentAttr(0x20, AttrList({{0x80, 0, 33}, {0x80, 2, 34}}))}, 0));
    NonResidentShape head = DataRuns({{2, 330}}, 5 * 4096);
    head.highest = 1;
    head.allocated = 5 * 4096;
    v.Put(33, Extension(50, {NonResidentAttr(0x80, head)}));
    v.Put(34, Extension(32, {NonResidentAttr(0x80, DataRuns({{3, 310}}, 0, 2))}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "foreign.img"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes whole = a;
        whole.insert(whole.end(), k.expected.begin(), k.expected.end());
        whole.insert(whole.end(), c.begin(), c.end());
        whole.resize(7 * 4096 - 100);
        Recover(o.drive, k.number, false);  // what a part left out makes of the result is not asked
        EXPECT_EQ(Written(), whole);
    }
    EXPECT_EQ(Recover(o.drive, 32, false), 0u);
}

TEST_F(Extraction, SizesThatDisagreeAndResidentBounds) {
    SynthVolume v;
    const Bytes data = v.Fill(300, 2, 9);
    // Data size above the allocation: only the allocated clusters exist.
    NonResidentShape over = DataRuns({{2, 300}}, 3 * 4096);
    v.Put(50, v.FileRecord(5, u"over.bin", {NonResidentAttr(0x80, over)}));
    // A resident value longer than its attribute.
    Bytes bad = ResidentAttr(0x80, Bytes(16, 1));
    Put32(bad, 0x10, 4000);
    v.Put(51, v.FileRecord(5, u"bad.txt", {bad}));
    // Initialized size short of the data size: the rest reads as zeros.
    NonResidentShape init = DataRuns({{2, 300}}, 2 * 4096);
    init.initialized = 5000;
    v.Put(52, v.FileRecord(5, u"init.bin", {NonResidentAttr(0x80, init)}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "sizes.img"));
    ASSERT_EQ(Recover(o.drive, 50, false), 1u);
    EXPECT_EQ(Written(), data);
    EXPECT_EQ(Recover(o.drive, 51, false), 0u);
    ASSERT_EQ(Recover(o.drive, 52, false), 1u);
    Bytes expected = data;
    std::fill(expected.begin() + 5000, expected.end(), 0);
    EXPECT_EQ(Written(), expected);
}

TEST_F(Extraction, NamesFromTheDiskStayInsideTheTarget) {
    SynthVolume v;
    v.Put(60, v.FileRecord(5, u"x", {ResidentAttr(0x80, {1, 2})}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "names.img"));
    for (const std::string name : {"../escape.txt", "..", "a/b\\c"}) {
        ASSERT_EQ(Recover(o.drive, 60, false, name), 1u) << name;
    }
    EXPECT_FALSE(std::ifstream(dir_ + "/../escape.txt").good());
    EXPECT_EQ(Written(".._escape.txt"), (Bytes{1, 2}));
    EXPECT_EQ(Written("__"), (Bytes{1, 2}));
    EXPECT_EQ(Written("a_b_c"), (Bytes{1, 2}));
}

TEST_F(Extraction, CancelFailsToFileAndZeroesTheTailInMemory) {
    SynthVolume v;
    v.Fill(300, 8, 3);
    v.Put(61, v.FileRecord(5, u"c.bin", {NonResidentAttr(0x80, DataRuns({{8, 300}}, 8 * 4096))}));
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "cancel.img"));
    VZ_Drive& d = o.drive;
    std::vector<uint8_t> record(1024);
    std::memcpy(record.data(), d.NtGetMftRecord(61), 1024);
    NtAttrSearch s;
    d.NtFindAttributes(record.data(), 0x80, &s, nullptr);
    ASSERT_TRUE(d.NtSelectAttribute(&s, 0x80));
    d.Cancel.Raise();
    const int64_t block = d.NtAllocAndExtractAttribute(record.data(), 0x80, &s, 0, nullptr);
    ASSERT_NE(block, -1);
    const auto* p = reinterpret_cast<const uint8_t*>(block);
    EXPECT_TRUE(std::all_of(p, p + 8 * 4096, [](uint8_t b) { return b == 0; }));
    std::free(reinterpret_cast<void*>(block));
    const std::string path = TempPath("cancelled.bin");
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    VZ_ExtractParams params;
    params.outputFile = f;
    d.Cancel.Raise();
    EXPECT_EQ(d.NtAllocAndExtractAttribute(record.data(), 0x80, &s, 0, &params), -1);
    CloseHandle(f);
    d.Cancel.Clear();
}

// Resident memory of this process, in bytes.
uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(::sysconf(_SC_PAGESIZE));
}

TEST_F(Extraction, LargeAllocationIsNotTouchedBeyondItsData) {
    // One cluster of data in an allocation of 1 GiB (damage, or a file that
    // was shrunk): the memory block has the allocated size, but only the
    // bytes read may cost memory.
    constexpr uint64_t kAllocated = uint64_t(1) << 30;
    constexpr uint64_t kVolumeClusters = kAllocated / SynthVolume::kBpc + 1024;
    SynthVolume v;
    Put64(v.image, 0x28, kVolumeClusters * (SynthVolume::kBpc / 512) - 1);
    const Bytes data = v.Fill(300, 1, 4);
    NonResidentShape big = DataRuns({{1, 300}}, SynthVolume::kBpc);
    big.highest = 0;
    big.allocated = kAllocated;
    v.Put(62, v.FileRecord(5, u"big.bin", {NonResidentAttr(0x80, big)}));
    const std::string path = TempPath("sparse-big.img");
    ASSERT_TRUE(v.Save(path));
    ASSERT_EQ(::truncate(path.c_str(), off_t(kVolumeClusters * SynthVolume::kBpc)), 0);
    NtOpened o;
    ASSERT_TRUE(NtOpenImage(o.drive, path, 16));
    const uint64_t before = ResidentBytes();
    const uintptr_t block = Recover(o.drive, 62, true);
    ASSERT_NE(block, 0u);
    const uint64_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    const auto* p = reinterpret_cast<const uint8_t*>(block);
    EXPECT_EQ(Bytes(p, p + data.size()), data);
    EXPECT_EQ(p[kAllocated - 1], 0);
    std::free(reinterpret_cast<void*>(block));
    ::unlink(path.c_str());
    EXPECT_LT(grown, uint64_t(256) << 20);
}

// A record found by the record search is read at its byte position, also
// when that position is not on a sector boundary, with either sector size.
class RecordAtPosition : public testing::TestWithParam<uint32_t> {};

TEST_P(RecordAtPosition, ReadsExactlyThere) {
    const uint32_t bps = GetParam();
    SynthVolume v(bps, 1024, 64);
    const Bytes data = v.Fill(300, 3, 5);
    Bytes record =
        v.FileRecord(5, u"found.bin", {NonResidentAttr(0x80, DataRuns({{3, 300}}, 3 * 4096 - 10))});
    const uint64_t position = 250 * SynthVolume::kBpc + 700;
    v.PutAt(position, record);
    NtOpened o;
    ASSERT_TRUE(Open(o, v, "pos" + std::to_string(bps) + ".img"));
    const std::string dir = TempPath("");
    NtRecoverRequest r{"found.bin", dir.c_str(), 0, position / bps * bps, int32_t(position % bps),
                       16,          0,           1};
    ASSERT_EQ(o.drive.NtRecoverFile(&r), 1u);
    Bytes expected(data.begin(), data.end() - 10);
    EXPECT_EQ(testsupport::ReadBytes(dir + "/found.bin"), expected);
    std::vector<uint8_t> buffer(1024 + bps);
    NtRecordLocator where{position, 1};
    ASSERT_TRUE(o.drive.NtReadRecordAt(&where, buffer.data()));
    EXPECT_EQ(o.drive.InSectorOffset, position % bps);
    EXPECT_EQ(std::memcmp(buffer.data(), "FILE", 4), 0);
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, RecordAtPosition, testing::Values(512u, 4096u));

}  // namespace

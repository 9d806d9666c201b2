// The shared on-disk layouts: the bounded reader, the boot-sector parse and
// FAT geometry, partition entries, folder entries, FILE records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "layout/boot_sector.h"
#include "layout/fat_dirent.h"
#include "layout/le.h"
#include "layout/mbr.h"
#include "layout/mft_record.h"
#include "layout/ntfs_index.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LeView, FieldsOutsideTheBytesReadAsZero) {
    const uint8_t b[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const layout::LeView v(b, sizeof b);
    EXPECT_EQ(v.U16(0), 0x0201);
    EXPECT_EQ(v.U32(2), 0x06050403u);
    EXPECT_EQ(v.U32(3), 0u);  // one byte short
    EXPECT_EQ(v.U64(0), 0u);
    EXPECT_EQ(v.U8(6), 0);
    EXPECT_EQ(v.U16(SIZE_MAX), 0);  // no wrap-around
    EXPECT_EQ(v.At(4, 3), nullptr);
    EXPECT_EQ(layout::LeView(nullptr, 100).U8(0), 0);
}

TEST(LeView, WritesAndReadsBackEveryWidth) {
    uint8_t b[8] = {};
    layout::PutLe64(b, 0x0807060504030201ull);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[7], 8);
    EXPECT_EQ(layout::Le64(b), 0x0807060504030201ull);
    layout::PutLe16(b, 0xBEEF);
    EXPECT_EQ(layout::Le16(b), 0xBEEF);
}

Bytes Fat16Boot(uint16_t rootEntries, uint16_t bps = 512) {
    Bytes b(512, 0);
    b[0] = 0xEB;
    layout::PutLe16(&b[0x0B], bps);
    b[0x0D] = 4;
    layout::PutLe16(&b[0x0E], 1);
    b[0x10] = 2;
    layout::PutLe16(&b[0x11], rootEntries);
    layout::PutLe16(&b[0x13], 2048);
    layout::PutLe16(&b[0x16], 8);
    b[0x26] = 0x29;
    layout::PutLe32(&b[0x27], 0x12345678);
    std::memcpy(&b[0x2B], "VOLUME     ", 11);
    std::memcpy(&b[0x36], "FAT16   ", 8);
    return b;
}

// A root folder of N entries takes N × 32 bytes; its last sector may be
// partly used but is still the root's, so the data area begins after it.
TEST(FatGeometry, RootFolderSectorsAreRoundedUp) {
    struct Case {
        uint16_t rootEntries, bps;
        uint64_t rootSectors, firstData;
    };
    const Case cases[] = {
        {512, 512, 32, 49},  // the usual 32 full sectors
        {24, 512, 2, 19},    // 1.5 sectors: rounded down this would start data inside the root
        {500, 512, 32, 49},  // 31.25 sectors
        {1, 4096, 1, 18},    // one entry still takes a sector
        {0, 512, 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rootEntries);
        const Bytes b = Fat16Boot(c.rootEntries, c.bps);
        const layout::FatGeometry g =
            layout::FatGeometryOf(layout::ParseFatBoot(b.data(), b.size()), false);
        EXPECT_EQ(g.firstRootSector, 17u);
        EXPECT_EQ(g.rootFolderSectors, c.rootSectors);
        EXPECT_EQ(g.firstDataSector, c.firstData);
        EXPECT_EQ(g.totalSectors, 2048u);
        EXPECT_EQ(g.clusterCount, (2048 - c.firstData) / 4);
    }
}

TEST(FatGeometry, Fat32HasNoFixedRootAndUsesTheWideFatSize) {
    Bytes b = Fat16Boot(512);
    layout::PutLe16(&b[0x16], 0);
    layout::PutLe32(&b[0x24], 100);
    layout::PutLe32(&b[0x2C], 2);
    layout::PutLe16(&b[0x13], 0);
    layout::PutLe32(&b[0x20], 100000);
    const layout::FatBootSector boot = layout::ParseFatBoot(b.data(), b.size());
    EXPECT_EQ(boot.rootCluster, 2u);
    const layout::FatGeometry g = layout::FatGeometryOf(boot, true);
    EXPECT_EQ(g.rootFolderSectors, 0u);
    EXPECT_EQ(g.firstDataSector, 201u);
    EXPECT_EQ(g.totalSectors, 100000u);
    EXPECT_EQ(g.clusterCount, (100000u - 201u) / 4);
}

TEST(FatGeometry, DamagedFieldsGiveNoClustersAndNoFault) {
    Bytes b = Fat16Boot(512);
    b[0x0D] = 0;  // no sectors per cluster
    EXPECT_EQ(layout::FatGeometryOf(layout::ParseFatBoot(b.data(), b.size()), false).clusterCount,
              0u);
    b = Fat16Boot(512);
    layout::PutLe16(&b[0x0B], 0);  // no sector size: no root sectors either
    EXPECT_EQ(
        layout::FatGeometryOf(layout::ParseFatBoot(b.data(), b.size()), false).rootFolderSectors,
        0u);
    b = Fat16Boot(512);
    layout::PutLe16(&b[0x16], 0xFFFF);  // FATs beyond the volume
    EXPECT_EQ(layout::FatGeometryOf(layout::ParseFatBoot(b.data(), b.size()), false).clusterCount,
              0u);
}

TEST(FatBoot, AShortCopyReadsTheFieldsItHolds) {
    const Bytes b = Fat16Boot(512);
    const layout::FatBootSector full = layout::ParseFatBoot(b.data(), b.size());
    const layout::FatBootSector head = layout::ParseFatBoot(b.data(), 0x14);
    EXPECT_EQ(head.rootEntries, full.rootEntries);
    EXPECT_EQ(head.sectorsPerFat16, 0);  // beyond the 0x14 bytes
    const layout::FatBootExtension ext = layout::ParseFatBootExtension(b.data(), b.size(), false);
    EXPECT_TRUE(ext.HasSerialAndLabel());
    EXPECT_EQ(ext.serial, 0x12345678u);
    EXPECT_EQ(std::memcmp(ext.label, "VOLUME     ", 11), 0);
    EXPECT_EQ(std::memcmp(ext.fileSystemType, "FAT16   ", 8), 0);
    // Cut inside the label: the label is left empty, the fields before it kept.
    const layout::FatBootExtension cut = layout::ParseFatBootExtension(b.data(), 0x30, false);
    EXPECT_TRUE(cut.HasSerialAndLabel());
    EXPECT_EQ(cut.label[0], 0);
}

TEST(NtfsBoot, ClusterAndRecordSizesFromTheirStoredBytes) {
    struct Case {
        uint8_t raw;
        uint32_t sectors;
    };
    for (const Case& c :
         {Case{8, 8}, Case{0x80, 0x80}, Case{0xF4, 4096}, Case{0xF0, 65536}, Case{0xEF, 0}})
        EXPECT_EQ(layout::NtfsSectorsPerCluster(c.raw), c.sectors) << int(c.raw);
    EXPECT_EQ(layout::NtfsRecordBytes(-10, 4096), 1024u);
    EXPECT_EQ(layout::NtfsRecordBytes(2, 4096), 8192u);
    EXPECT_EQ(layout::NtfsRecordBytes(0, 4096), 0u);
    EXPECT_EQ(layout::NtfsRecordBytes(-128, 4096), 0u);
    EXPECT_EQ(layout::NtfsRecordBytes(-31, 4096), uint64_t{1} << 31);  // the largest shift
    EXPECT_EQ(layout::NtfsRecordBytes(-32, 4096), 0u);

    Bytes b(512, 0);
    std::memcpy(&b[3], "NTFS    ", 8);
    layout::PutLe16(&b[0x0B], 512);
    b[0x0D] = 8;
    layout::PutLe64(&b[0x28], 999999);
    layout::PutLe64(&b[0x30], 4);
    b[0x40] = 0xF6;
    layout::PutLe64(&b[0x48], 0x1122334455667788ull);
    const layout::NtfsBootSector n = layout::ParseNtfsBoot(b.data(), b.size());
    EXPECT_EQ(n.bytesPerSector, 512);
    EXPECT_EQ(n.totalSectors, 999999u);
    EXPECT_EQ(n.mftCluster, 4u);
    EXPECT_EQ(n.clustersPerRecordRaw, -10);
    EXPECT_EQ(n.serial, 0x1122334455667788ull);
}

TEST(Mbr, EntriesAndSignature) {
    Bytes b(512, 0);
    uint8_t* e = &b[0x1BE + 16];
    e[0] = 0x80;
    e[4] = 0x0C;
    layout::PutLe32(e + 8, 2048);
    layout::PutLe32(e + 12, 0xFFFFFFFF);
    EXPECT_FALSE(layout::HasBootSignature(b.data(), b.size()));
    b[510] = 0x55;
    b[511] = 0xAA;
    EXPECT_TRUE(layout::HasBootSignature(b.data(), b.size()));
    EXPECT_FALSE(layout::HasBootSignature(b.data(), 511));
    const layout::MbrEntry m = layout::ParseMbrEntry(b.data(), b.size(), 1);
    EXPECT_EQ(m.BootIndicator, 0x80);
    EXPECT_EQ(m.Type, 0x0C);
    EXPECT_EQ(m.StartSector, 2048u);
    EXPECT_EQ(m.SectorCount, 0xFFFFFFFFu);
    EXPECT_EQ(layout::ParseMbrEntry(b.data(), b.size(), 4).Type, 0);
    EXPECT_EQ(layout::ParseMbrEntry(b.data(), 0x1CE + 15, 1).Type, 0);  // cut short
}

TEST(FatDirEntry, FieldsAndFirstCluster) {
    uint8_t e[32] = {};
    std::memcpy(e, "README  TXT", 11);
    e[11] = 0x20;
    layout::PutLe16(e + 20, 0x0001);
    layout::PutLe16(e + 26, 0x0203);
    layout::PutLe32(e + 28, 12345);
    layout::PutLe16(e + 24, 0x5A21);
    const layout::FatDirEntry d = layout::ParseFatDirEntry(e);
    EXPECT_EQ(d.attributes, 0x20);
    EXPECT_EQ(d.fileSize, 12345u);
    EXPECT_EQ(d.writeDate, 0x5A21);
    EXPECT_EQ(d.FirstCluster(false), 0x0203u);
    EXPECT_EQ(d.FirstCluster(true), 0x00010203u);

    uint8_t folder[64] = {};
    folder[0] = '.';
    folder[32] = folder[33] = '.';
    EXPECT_TRUE(layout::IsFatFolderStart(folder));
    folder[60] = 1;  // ".." with a size is no folder
    EXPECT_FALSE(layout::IsFatFolderStart(folder));
}

TEST(FatTable, EntriesOfEachWidthAndTheTableEnd) {
    const uint8_t t12[] = {0xF8, 0xFF, 0xFF, 0x03, 0x40, 0x00};
    EXPECT_EQ(layout::FatTableEntry(t12, sizeof t12, layout::FatWidth::Fat12, 2), 0x003u);
    EXPECT_EQ(layout::FatTableEntry(t12, sizeof t12, layout::FatWidth::Fat12, 3), 0x004u);
    EXPECT_EQ(layout::FatTableEntry(t12, sizeof t12, layout::FatWidth::Fat12, 4), 0u);  // beyond
    const uint8_t t32[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(layout::FatTableEntry(t32, sizeof t32, layout::FatWidth::Fat32, 1), 0x0FFFFFFFu);
    EXPECT_EQ(layout::FatTableEntry(t32, sizeof t32, layout::FatWidth::Fat32, 0xFFFFFFFF), 0u);
    // The free-space lists count a FAT32 cluster free only when all 32 bits are 0.
    const uint8_t top[] = {0, 0, 0, 0, 0, 0, 0, 0x10};
    EXPECT_EQ(layout::FatTableEntry(top, sizeof top, layout::FatWidth::Fat32, 1), 0u);
    EXPECT_EQ(layout::Fat32StoredEntry(top, sizeof top, 1), 0x10000000u);
    EXPECT_EQ(layout::Fat32StoredEntry(top, sizeof top, 2), 0u);
    EXPECT_EQ(layout::Fat32StoredEntry(top, 3, 0), 0u);
}

// A FILE record of 1024 bytes with a resident name attribute.
Bytes VolumeRecord(const char16_t* name) {
    Bytes r(1024, 0);
    std::memcpy(r.data(), "FILE", 4);
    layout::PutLe16(&r[0x04], 0x30);
    layout::PutLe16(&r[0x06], 3);
    layout::PutLe16(&r[0x14], 0x38);
    layout::PutLe16(&r[0x30], 0x0007);  // update sequence number
    const size_t units = std::char_traits<char16_t>::length(name);
    const uint32_t length = uint32_t((0x18 + units * 2 + 7) & ~size_t(7));
    uint8_t* a = &r[0x38];
    layout::PutLe32(a, layout::kAttrVolumeName);
    layout::PutLe32(a + 4, length);
    layout::PutLe32(a + 0x10, uint32_t(units * 2));
    layout::PutLe16(a + 0x14, 0x18);
    for (size_t i = 0; i < units; ++i) layout::PutLe16(a + 0x18 + 2 * i, name[i]);
    layout::PutLe32(a + length, layout::kAttrEnd);
    layout::PutLe32(&r[0x18], 0x38 + length + 8);
    // The stride ends carry the sequence number; the real bytes are in the array.
    layout::PutLe16(&r[0x32], layout::Le16(&r[510]));
    layout::PutLe16(&r[510], 0x0007);
    layout::PutLe16(&r[0x34], layout::Le16(&r[1022]));
    layout::PutLe16(&r[1022], 0x0007);
    return r;
}

TEST(MftRecord, FixupsWalkAndResidentValue) {
    Bytes r = VolumeRecord(u"DATA");
    ASSERT_TRUE(layout::MftApplyFixups(r.data(), r.size()));
    EXPECT_EQ(layout::Le16(&r[510]), 0);
    ASSERT_TRUE(layout::MftRecordIsValid(r.data(), r.size()));
    layout::MftRecordHeader h;
    ASSERT_TRUE(layout::ParseMftRecordHeader(r.data(), r.size(), h));
    EXPECT_EQ(h.firstAttribute, 0x38);
    layout::MftAttrWalker walker(r.data(), r.size());
    layout::MftAttr a;
    ASSERT_TRUE(walker.Next(a));
    EXPECT_EQ(a.Type(), layout::kAttrVolumeName);
    const uint8_t* value = nullptr;
    size_t size = 0;
    ASSERT_TRUE(layout::MftResidentValue(a, value, size));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(layout::Le16(value), u'D');
    EXPECT_FALSE(walker.Next(a));
}

TEST(MftRecord, DamagedHeadersAreRefused) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        bool noEndMarker = false;  // its attributes no longer reach one
    };
    const Case cases[] = {
        {"signature", 0, 0x454C4946 ^ 1, 4},
        {"bytes in use past the record, and no end marker inside it", 0x18, 4096, 4, true},
        {"first attribute past the bytes in use", 0x14, 0x3F0, 2},
        {"first attribute inside the header", 0x14, 0x10, 2},
        {"first attribute off the 8-byte grid of attributes", 0x14, 0x39, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = VolumeRecord(u"X");
        if (c.width == 4)
            layout::PutLe32(&r[c.at], c.value);
        else
            layout::PutLe16(&r[c.at], uint16_t(c.value));
        if (c.noEndMarker) layout::PutLe32(&r[0x38 + layout::Le32(&r[0x38 + 4])], 0x40);
        EXPECT_FALSE(layout::MftRecordIsValid(r.data(), r.size()));
        layout::MftAttrWalker walker(r.data(), r.size());
        layout::MftAttr a;
        EXPECT_FALSE(walker.Next(a));
    }
    Bytes r = VolumeRecord(u"X");
    layout::PutLe16(&r[0x06], 600);  // more entries than the record holds
    EXPECT_FALSE(layout::MftApplyFixups(r.data(), r.size()));
    r = VolumeRecord(u"X");
    layout::PutLe32(&r[0x38 + 4], 0x10);  // an attribute shorter than its header
    layout::MftAttrWalker walker(r.data(), r.size());
    layout::MftAttr a;
    EXPECT_FALSE(walker.Next(a));
    // One whose length is not in 8s: the next would be read from inside it,
    // unless the end marker follows at its length rounded down.
    r = VolumeRecord(u"X");
    const uint32_t length = layout::Le32(&r[0x38 + 4]);
    layout::PutLe32(&r[0x38 + 4], length + 9);
    layout::MftAttrWalker odd(r.data(), r.size());
    EXPECT_FALSE(odd.Next(a));
    layout::PutLe32(&r[0x38 + 4], length + 1);
    layout::MftAttrWalker marked(r.data(), r.size());
    ASSERT_TRUE(marked.Next(a));
    EXPECT_EQ(a.size, length);
    EXPECT_FALSE(marked.Next(a));
}

// The first fault of a record, from its header through its attributes to
// the end marker, and where it lies; a whole record has none.
TEST(MftRecord, DiagnosisNamesTheFirstFaultAndWhereItIs) {
    using layout::MftRecordFault;
    Bytes whole = VolumeRecord(u"X");
    ASSERT_TRUE(layout::MftApplyFixups(whole.data(), whole.size()));
    const uint32_t length = layout::Le32(&whole[0x38 + 4]), end = 0x38 + length;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        MftRecordFault fault;
        uint32_t faultAt, faultValue;
    };
    const Case cases[] = {
        {"whole", 0, 0, 0, MftRecordFault::None, 0, 0},
        {"update sequence count", 0x06, 0xFFFF, 2, MftRecordFault::UpdateSequence, 0x30, 0xFFFF},
        {"bytes in use below the header", 0x18, 0x10, 4, MftRecordFault::BytesInUse, 0x18, 0x10},
        {"bytes in use that end before the first attribute", 0x18, 0x30, 4,
         MftRecordFault::BytesInUseShort, 0x38, 0x30},
        {"first attribute off the grid", 0x14, 0x3A, 2, MftRecordFault::FirstAttribute, 0x14, 0x3A},
        {"attribute length 0", 0x38 + 4, 0, 4, MftRecordFault::AttributeLength, 0x38, 0},
        {"attribute past the bytes in use", 0x18, end - 8, 4, MftRecordFault::AttributePastEnd,
         0x38, end - 8},
        {"value past the attribute", 0x38 + 0x10, 0x400, 4, MftRecordFault::AttributeValue, 0x38,
         0},
        {"name past the attribute", 0x38 + 9, 0x40, 1, MftRecordFault::AttributeName, 0x38, 0},
        {"end marker before the bytes in use end", 0x18, end + 16, 4, MftRecordFault::EarlyEnd, end,
         end + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = whole;
        if (c.width == 4) layout::PutLe32(&r[c.at], c.value);
        if (c.width == 2) layout::PutLe16(&r[c.at], uint16_t(c.value));
        if (c.width == 1) r[c.at] = uint8_t(c.value);
        const layout::MftRecordDiagnosis d = layout::DiagnoseMftRecord(r.data(), r.size());
        EXPECT_EQ(d.fault, c.fault);
        EXPECT_EQ(d.at, c.faultAt);
        EXPECT_EQ(d.value, c.faultValue);
    }
}

// A file's record as fixups leave it: a $FILE_NAME, a named $DATA stream,
// then the unnamed $DATA (resident) and, after it, an $OBJECT_ID.
struct FileRecordBytes {
    Bytes r = Bytes(1024, 0);
    size_t name = 0x38, stream = 0, data = 0, after = 0, end = 0;
};

FileRecordBytes FileRecord() {
    FileRecordBytes f;
    Bytes& r = f.r;
    std::memcpy(r.data(), "FILE", 4);
    layout::PutLe16(&r[0x04], 0x30);
    layout::PutLe16(&r[0x06], 3);
    layout::PutLe16(&r[0x14], 0x38);
    // A resident attribute of `type` at `at`: `nameUnits` of name, then `value` bytes.
    auto put = [&r](size_t at, uint32_t type, size_t nameUnits, size_t value) {
        const size_t valueAt = (0x18 + nameUnits * 2 + 7) & ~size_t(7);
        const uint32_t length = uint32_t((valueAt + value + 7) & ~size_t(7));
        layout::PutLe32(&r[at], type);
        layout::PutLe32(&r[at + 4], length);
        r[at + 9] = uint8_t(nameUnits);
        layout::PutLe16(&r[at + 0x0A], 0x18);
        layout::PutLe32(&r[at + 0x10], uint32_t(value));
        layout::PutLe16(&r[at + 0x14], uint16_t(valueAt));
        return at + length;
    };
    f.stream = put(f.name, layout::kAttrFileName, 0, 0x42 + 2);
    r[f.name + 0x18 + 0x40] = 1;  // a name of one unit
    f.data = put(f.stream, layout::kAttrData, 3, 16);
    f.after = put(f.data, layout::kAttrData, 0, 5);
    f.end = put(f.after, 0x40, 0, 16);
    layout::PutLe32(&r[f.end], layout::kAttrEnd);
    layout::PutLe32(&r[0x18], uint32_t(f.end + 8));
    return f;
}

// Judged for its data, a record is faulted only by what keeps the data from
// being read: its header, an attribute before the data that ends the walk,
// or the data's own attribute. A name or value of another attribute that
// does not fit, or any fault after the data, is not the data's; a record
// whose attributes end without it has no fault, and the data not found.
TEST(MftRecord, DiagnosisForTheDataNamesWhatKeepsItFromBeingRead) {
    using layout::MftRecordFault;
    const FileRecordBytes f = FileRecord();
    {
        layout::MftAttrWalker walker(f.r.data(), f.r.size());
        layout::MftAttr a;
        size_t attributes = 0;
        while (walker.Next(a)) ++attributes;
        ASSERT_EQ(attributes, 4u) << "the record is built whole";
    }
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        MftRecordFault fault;  // judged for the data
        uint32_t faultAt;      // or where the data was found
        bool found;
        MftRecordFault first;  // the record's first fault, judged whole
    };
    const Case cases[] = {
        {"whole", 0, 0, 0, MftRecordFault::None, uint32_t(f.data), true, MftRecordFault::None},
        {"no unnamed data", f.data, 0x40, 4, MftRecordFault::None, 0, false, MftRecordFault::None},
        {"a name's value past its attribute", f.name + 0x10, 0x400, 4, MftRecordFault::None,
         uint32_t(f.data), true, MftRecordFault::AttributeValue},
        {"a stream's name past its attribute", f.stream + 9, 0x40, 1, MftRecordFault::None,
         uint32_t(f.data), true, MftRecordFault::AttributeName},
        {"a name's length of 0", f.name + 4, 0, 4, MftRecordFault::AttributeLength,
         uint32_t(f.name), false, MftRecordFault::AttributeLength},
        {"a name's length not in 8s", f.name + 4, 0x71, 4, MftRecordFault::AttributeLength,
         uint32_t(f.name), false, MftRecordFault::AttributeLength},
        {"the end marker over the name", f.name, layout::kAttrEnd, 4, MftRecordFault::EarlyEnd,
         uint32_t(f.name), false, MftRecordFault::EarlyEnd},
        {"the bytes in use ending in the stream", 0x18, uint32_t(f.stream + 0x20), 4,
         MftRecordFault::AttributePastEnd, uint32_t(f.stream), false,
         MftRecordFault::AttributePastEnd},
        {"the data's value past its attribute", f.data + 0x10, 0x400, 4,
         MftRecordFault::AttributeValue, uint32_t(f.data), false, MftRecordFault::AttributeValue},
        {"a length of 0 after the data", f.after + 4, 0, 4, MftRecordFault::None, uint32_t(f.data),
         true, MftRecordFault::AttributeLength},
        {"the first attribute off the grid", 0x14, 0x3A, 2, MftRecordFault::FirstAttribute, 0x14,
         false, MftRecordFault::FirstAttribute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = f.r;
        if (c.width == 4) layout::PutLe32(&r[c.at], c.value);
        if (c.width == 2) layout::PutLe16(&r[c.at], uint16_t(c.value));
        if (c.width == 1) r[c.at] = uint8_t(c.value);
        const layout::MftRecordDiagnosis d =
            layout::DiagnoseMftRecordFor(r.data(), r.size(), layout::kAttrData);
        EXPECT_EQ(d.fault, c.fault);
        EXPECT_EQ(d.at, c.faultAt);
        EXPECT_EQ(d.found, c.found);
        EXPECT_EQ(layout::DiagnoseMftRecord(r.data(), r.size()).fault, c.first);
    }
}

// The walk over a record's attributes is one: the walker hands out the
// attributes the diagnosis finds whole, and a record marked "BAAD" is taken
// exactly when the diagnosis finds no fault in it. A non-resident flag other
// than 1 is read as runs by all three.
TEST(MftRecord, TheWalkTheDiagnosisAndTheBadMarkAgree) {
    using layout::MftBadMark;
    using layout::MftRecordFault;
    Bytes base = VolumeRecord(u"X");
    // A non-resident $DATA of one run in place of the name, then the end marker.
    std::fill(base.begin() + 0x38, base.begin() + 0xA0, 0);
    uint8_t* a = &base[0x38];
    layout::PutLe32(a, layout::kAttrData);
    layout::PutLe32(a + 4, 0x48);
    a[8] = 1;
    layout::PutLe16(a + 0x20, 0x40);
    layout::PutLe64(a + 0x28, 4096);
    layout::PutLe64(a + 0x30, 100);
    layout::PutLe64(a + 0x38, 100);
    a[0x40] = 0x11;
    a[0x41] = 0x01;
    a[0x42] = 0x05;
    layout::PutLe32(&base[0x80], layout::kAttrEnd);
    layout::PutLe32(&base[0x18], 0x88);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        size_t attributes;
        MftRecordFault fault;
        MftRecordFault spared = MftRecordFault::None;
        uint32_t taken = 0;  // what is taken in place of the field passed over
    };
    const Case cases[] = {
        {"whole", 0, 0, 0, 1, MftRecordFault::None},
        {"a non-resident flag of 2", 0x38 + 8, 2, 1, 1, MftRecordFault::None},
        // The end marker follows at its length rounded down: passed over.
        {"a length a few bytes past the end marker", 0x38 + 4, 0x4C, 4, 1, MftRecordFault::None,
         MftRecordFault::AttributeLength, 0x48},
        {"a length not in 8s", 0x38 + 4, 0x54, 4, 0, MftRecordFault::AttributeLength},
        {"bytes in use past the record", 0x18, 0xFFFFFF, 4, 1, MftRecordFault::None,
         MftRecordFault::BytesInUse, 0x88},
        {"a length short of the non-resident header", 0x38 + 4, 0x38, 4, 0,
         MftRecordFault::AttributeLength},
        {"an end marker short of the bytes in use", 0x18, 0xA0, 4, 1, MftRecordFault::EarlyEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = base;
        if (c.width == 4) layout::PutLe32(&r[c.at], c.value);
        if (c.width == 1) r[c.at] = uint8_t(c.value);
        Bytes fixed = r;
        ASSERT_TRUE(layout::MftApplyFixups(fixed.data(), fixed.size()));
        layout::MftAttrWalker walker(fixed.data(), fixed.size());
        layout::MftAttr attr;
        size_t attributes = 0;
        while (walker.Next(attr)) ++attributes;
        EXPECT_EQ(attributes, c.attributes);
        const layout::MftRecordDiagnosis d = layout::DiagnoseMftRecord(fixed.data(), fixed.size());
        EXPECT_EQ(d.fault, c.fault);
        EXPECT_EQ(d.spared, c.spared);
        EXPECT_EQ(d.sparedTaken, c.taken);
        EXPECT_EQ(
            layout::DiagnoseMftRecordFor(fixed.data(), fixed.size(), layout::kAttrData).spared,
            c.spared)
            << "judged for the data too";
        // A record marked "BAAD" is taken only whole: no field passed over.
        layout::PutLe32(&r[0], layout::kMftBadSignature);
        EXPECT_EQ(layout::MftTakeBadMark(r.data(), r.size()),
                  c.fault == MftRecordFault::None && c.spared == MftRecordFault::None
                      ? MftBadMark::Taken
                      : MftBadMark::Attributes);
    }
}

// An INDX block of a folder's index: taken when its update sequence covers
// it and every stride end holds the sequence number; its entries stay
// inside the node, and the last entry ends them.
TEST(NtfsIndex, BlocksAndEntriesAreReadWithinTheirBounds) {
    Bytes block(4096, 0);
    layout::PutLe32(&block[0], layout::kIndexBlockSignature);
    layout::PutLe16(&block[4], 0x28);
    layout::PutLe16(&block[6], 9);
    const size_t header = 0x18, first = 0x40;
    layout::PutLe32(&block[header], uint32_t(first));
    // Two entries of a name, a last one.
    const size_t entry = 0x10 + 0x42 + 2;  // the name "a"
    const size_t length = (entry + 7) & ~size_t(7);
    for (int k = 0; k < 2; ++k) {
        uint8_t* e = &block[header + first + k * length];
        layout::PutLe64(e, 70 + k);
        layout::PutLe16(e + 8, uint16_t(length));
        layout::PutLe16(e + 10, uint16_t(entry - 0x10));
        e[0x10 + 0x40] = 1;
        e[0x10 + 0x42] = 'a';
    }
    uint8_t* last = &block[header + first + 2 * length];
    layout::PutLe16(last + 8, 0x10);
    layout::PutLe32(last + 12, layout::kIndexEntryLast);
    layout::PutLe32(&block[header + 4], uint32_t(first + 2 * length + 0x10));
    for (size_t k = 1; k <= 8; ++k) {
        layout::PutLe16(&block[0x28 + 2 * k], layout::Le16(&block[512 * k - 2]));
        layout::PutLe16(&block[512 * k - 2], 0x0042);
    }
    layout::PutLe16(&block[0x28], 0x0042);

    Bytes torn = block;
    layout::PutLe16(&torn[512 * 5 - 2], 0x0041);  // one stride written apart from the rest
    const uint8_t* node = nullptr;
    size_t size = 0;
    EXPECT_FALSE(layout::ParseIndexBlock(torn.data(), torn.size(), node, size));
    ASSERT_TRUE(layout::ParseIndexBlock(block.data(), block.size(), node, size));
    layout::IndexEntryWalker walker(node, size);
    layout::IndexEntry e;
    ASSERT_TRUE(walker.Next(e));
    EXPECT_EQ(e.reference, 70u);
    EXPECT_EQ(e.keySize, entry - 0x10);
    ASSERT_TRUE(walker.Next(e));
    EXPECT_EQ(e.reference, 71u);
    EXPECT_FALSE(walker.Next(e));
    // An entry whose key passes its own end ends the walk there.
    layout::PutLe16(&block[header + first + length + 10], uint16_t(length));
    layout::IndexEntryWalker cut(node, size);
    ASSERT_TRUE(cut.Next(e));
    EXPECT_FALSE(cut.Next(e));
}

// A record is torn where a stride that holds bytes in use does not end with
// the update sequence number; a stride past them holds nothing of the
// record's. The tear shows only before the fixups are applied, which is why
// it is noted where the record is read.
TEST(MftRecord, ATearIsTheFirstStrideInUseThatDoesNotEndWithTheSequenceNumber) {
    struct Case {
        const char* what;
        uint32_t bytesInUse;  // 0: as built, in the first stride
        size_t torn;          // the stride end changed, 0 none
        size_t expected;
    };
    const Case cases[] = {
        {"whole", 0, 0, 0},
        {"the first stride torn", 0, 1, 1},
        {"the second stride torn, past the bytes in use", 0, 2, 0},
        {"the second stride torn, bytes in use reaching into it", 0x208, 2, 2},
        {"the second stride torn, bytes in use to the record's end", 1024, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = VolumeRecord(u"X");
        if (c.bytesInUse) layout::PutLe32(&r[0x18], c.bytesInUse);
        if (c.torn) layout::PutLe16(&r[512 * c.torn - 2], 0x0008);
        EXPECT_EQ(layout::MftTornStride(r.data(), r.size()), c.expected);
        ASSERT_TRUE(layout::MftApplyFixups(r.data(), r.size()));
        // Applied, the fixups put the true bytes at the stride ends: asked
        // again, any record would look torn.
        EXPECT_EQ(layout::MftTornStride(r.data(), r.size()), 1u);
    }
}

TEST(MftRecord, FixupsInUseOnlyWhereTheBytesInUseArePlausible) {
    Bytes r = VolumeRecord(u"X");
    layout::PutLe32(&r[0x18], 0x20);  // below the update sequence array at 0x30
    EXPECT_FALSE(layout::MftApplyFixupsInUse(r.data(), r.size()));
    EXPECT_EQ(layout::Le16(&r[510]), 0x0007);  // left as read
    // Past the record, they stand where the attributes reach their end
    // marker inside it, and nowhere when they do not.
    layout::PutLe32(&r[0x18], 1025);
    EXPECT_TRUE(layout::MftApplyFixupsInUse(r.data(), r.size()));
    EXPECT_EQ(layout::Le16(&r[510]), 0);
    r = VolumeRecord(u"X");
    layout::PutLe32(&r[0x18], 1025);
    layout::PutLe32(&r[0x38 + layout::Le32(&r[0x38 + 4])], 0x40);
    EXPECT_FALSE(layout::MftApplyFixupsInUse(r.data(), r.size()));
    r = VolumeRecord(u"X");
    EXPECT_TRUE(layout::MftApplyFixupsInUse(r.data(), r.size()));
    EXPECT_EQ(layout::Le16(&r[510]), 0);
}

// A record marked "BAAD" is taken only when every stride end still holds
// the update sequence number and its attributes run whole to the end marker;
// one that is not is left as read.
TEST(MftRecord, BadMarkIsTakenOnlyWhenTheRecordChecksOut) {
    using layout::MftBadMark;
    const uint32_t attrLength = layout::Le32(&VolumeRecord(u"X")[0x38 + 4]);
    struct Case {
        const char* what;
        size_t at;  // 0: nothing changed beside the mark
        uint32_t value;
        MftBadMark expected;
    };
    const Case cases[] = {
        {"intact", 0, 0, MftBadMark::Taken},
        {"torn inside the bytes in use", 510, 0x0008, MftBadMark::UpdateSequence},
        {"torn past the bytes in use", 1022, 0x0008, MftBadMark::UpdateSequence},
        {"an array short of the bytes in use", 0x06, 2, MftBadMark::UpdateSequence},
        {"an attribute past the bytes in use", 0x38 + 4, 0x300, MftBadMark::Attributes},
        {"no end marker", 0x38 + attrLength, layout::kAttrData, MftBadMark::Attributes},
        {"bytes in use past the record", 0x18, 2048, MftBadMark::Attributes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = VolumeRecord(u"X");
        layout::PutLe32(&r[0], layout::kMftBadSignature);
        if (c.at == 0x06)
            layout::PutLe32(&r[0x18], 700);  // and the bytes in use reach past one stride
        if (c.at == 0x06 || c.at == 510 || c.at == 1022)
            layout::PutLe16(&r[c.at], uint16_t(c.value));
        else if (c.at)
            layout::PutLe32(&r[c.at], c.value);
        const Bytes read = r;
        EXPECT_EQ(layout::MftTakeBadMark(r.data(), r.size()), c.expected);
        if (c.expected != MftBadMark::Taken) {
            EXPECT_EQ(r, read);
            continue;
        }
        EXPECT_TRUE(layout::MftRecordIsValid(r.data(), r.size()));
        EXPECT_EQ(layout::Le16(&r[510]), 0);  // fixed up
        EXPECT_EQ(layout::MftTakeBadMark(r.data(), r.size()), MftBadMark::None);
    }
}

TEST(AttrList, EntriesAndTheirBounds) {
    Bytes list(64, 0);
    layout::PutLe32(&list[0], layout::kAttrFileName);
    layout::PutLe16(&list[4], 32);
    list[6] = 0;
    list[7] = 26;
    layout::PutLe64(&list[8], 0);
    layout::PutLe64(&list[16], 0x0003000000001234ull);
    layout::PutLe16(&list[24], 5);
    layout::PutLe32(&list[32], layout::kAttrData);
    layout::PutLe16(&list[36], 32);
    layout::PutLe64(&list[40], 7);
    layout::AttrListEntry e;
    ASSERT_TRUE(layout::ParseAttrListEntry(list.data(), list.size(), 0, e));
    EXPECT_EQ(e.type, layout::kAttrFileName);
    EXPECT_EQ(e.length, 32);
    EXPECT_EQ(e.nameOffset, 26);
    EXPECT_EQ(e.Record(), 0x1234u);
    EXPECT_EQ(e.id, 5);
    ASSERT_TRUE(layout::ParseAttrListEntry(list.data(), list.size(), 32, e));
    EXPECT_EQ(e.type, layout::kAttrData);
    EXPECT_EQ(e.startVcn, 7);
    // Past the end, too few bytes left, a length below the fixed fields or
    // beyond the bytes left.
    EXPECT_FALSE(layout::ParseAttrListEntry(list.data(), list.size(), 64, e));
    EXPECT_FALSE(layout::ParseAttrListEntry(list.data(), list.size(), 100, e));
    EXPECT_FALSE(layout::ParseAttrListEntry(list.data(), 57, 32, e));
    layout::PutLe16(&list[36], 25);
    EXPECT_FALSE(layout::ParseAttrListEntry(list.data(), list.size(), 32, e));
    layout::PutLe16(&list[36], 33);
    EXPECT_FALSE(layout::ParseAttrListEntry(list.data(), list.size(), 32, e));
    EXPECT_FALSE(layout::ParseAttrListEntry(nullptr, 0, 0, e));
}

}  // namespace

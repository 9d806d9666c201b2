// The engine's NTFS operations on records and volumes written byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/runlist.h"
#include "platform/win32/win32.h"
#include "tests/support/disk/xdrive_fixture.h"
#include "tests/support/files.h"
#include "tests/support/lznt1_encoder.h"
#include "tests/support/ntfs_record_builder.h"

using ZEMTA::X_Drive;
using ZEMTA::X_SOURCE;
using namespace xdrivetest;
using ntfstest::NonResidentAttr;
using ntfstest::NonResidentShape;
using ntfstest::Record;
using ntfstest::ResidentAttr;

namespace {

// Bytes per cluster of the built volume. SetUp gives NtfsBoot 512 and 8 for the same 4096, so the
// image is kClusters * kBpc = 1 MiB and its total sector count is 256 * 8 - 1 = 2047.
constexpr uint32_t kBpc = 4096;
constexpr uint32_t kClusters = 256;

// Each cluster gets its own byte pattern, so a run read from the wrong cluster shows as a
// difference. Neighbouring clusters differ by 7 at every offset. For example, cluster 10 gives 70
// at i = 0 and 83 at i = 1.
uint8_t PatternByte(uint64_t cluster, uint32_t i) {
    return uint8_t(cluster * 7 + i * 13 + (i >> 8));
}

// Finds the fewest bytes that hold v as a signed little-endian number. 127 needs 1 and 128 needs
// 2. The delta -20 needs 1, and the delta kClusters - 2 = 254 needs 2.
int BytesFor(int64_t v) {
    int n = 1;
    while (!(v >= -(int64_t(1) << (8 * n - 1)) && v < (int64_t(1) << (8 * n - 1)))) ++n;
    return n;
}

// One mapping pair: a run of `length` clusters `delta` clusters from the
// previous run's start, or a hole.
void AddRun(Bytes& pairs, int64_t length, int64_t delta, bool hole = false) {
    // The header byte holds the offset's byte count in its high nibble and the length's in its low
    // one. A hole writes no offset bytes, so it leaves the next delta relative to the run before
    // it. For example, AddRun(p, 3, 10) appends 0x11 0x03 0x0A.
    const int lb = BytesFor(length), ob = hole ? 0 : BytesFor(delta);
    pairs.push_back(uint8_t((ob << 4) | lb));
    for (int i = 0; i < lb; ++i) pairs.push_back(uint8_t(length >> (8 * i)));
    for (int i = 0; i < ob; ++i) pairs.push_back(uint8_t(delta >> (8 * i)));
}

Bytes ClusterBytes(uint64_t cluster) {
    Bytes b(kBpc);
    for (uint32_t i = 0; i < kBpc; ++i) b[i] = PatternByte(cluster, i);
    return b;
}

// SetUp fills every cluster but 0 with its pattern and puts the boot sector in cluster 0. A test
// may patch image before it calls Load, which writes the image to disk and sets path.
class XNtExtract : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        image = Bytes(uint64_t(kClusters) * kBpc);
        for (uint64_t c = 1; c < kClusters; ++c) {
            Bytes cb = ClusterBytes(c);
            std::memcpy(image.data() + c * kBpc, cb.data(), kBpc);
        }
        // Cluster 0 was left zero by the loop so that the boot sector lands on clean bytes.
        NtfsBoot(image, 0, 512, 8, uint64_t(kClusters) * 8 - 1, 0xF6);
    }
    // Writes the image and loads it.
    void Load() {
        // Any change to image after this point is not seen by the drive. Fault ranges given to
        // SetReadFaults need this path, so they are set after Load.
        path = folder + "/ntfs.img";
        testsupport::WriteBytes(path, image);
        ASSERT_TRUE(drive.LoadDisk(ImageSource(source, path), 0));
        ASSERT_EQ(drive.FileSystem.load(), FS_NTFS);
        ASSERT_EQ(drive.MftRecordSize, 1024);
    }
    void TearDown() override {
        // The drive is closed before the base class tears down the folder that holds its image.
        drive.Close();
        DriveTest::TearDown();
    }
    // Extracts the $DATA of a record into memory; the bytes, or nothing on -1.
    bool ToMemory(Bytes& record, Bytes& out, size_t size, VZ_ExtractParams* params = nullptr) {
        // Finds the $DATA (0x80) attributes, lets the engine choose one, and extracts it into a
        // block. It copies exactly size bytes, so size must not exceed the extracted value. The
        // block comes from the engine's allocator and is freed with vfree.
        NtAttrSearch search;
        drive.NtFindAttributes(record.data(), 0x80, &search, nullptr);
        drive.NtSelectAttribute(&search, 0x80);
        int64_t r = drive.NtAllocAndExtractAttribute(record.data(), 0x80, &search, 0, params);
        if (r == -1) return false;
        auto* block = reinterpret_cast<uint8_t*>(r);
        out.assign(block, block + size);
        TAVRO::System::Memory::vfree(block);
        return true;
    }
    // Extracts it into a new file; the file's bytes, or nothing on failure.
    bool ToFile(Bytes& record, std::string& out, int32_t delta = 0) {
        // The output file is truncated on each call and read back even when extraction fails, so a
        // failed call shows what was written, if anything. In file mode the engine returns 1 on
        // success.
        std::string target = folder + "/out.bin";
        HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        VZ_ExtractParams params;
        params.delta = delta;
        params.outputFile = file;
        NtAttrSearch search;
        drive.NtFindAttributes(record.data(), 0x80, &search, nullptr);
        drive.NtSelectAttribute(&search, 0x80);
        int64_t r = drive.NtAllocAndExtractAttribute(record.data(), 0x80, &search, 0, &params);
        CloseHandle(file);
        out = testsupport::ReadText(target);
        return r == 1;
    }

    Bytes image;
    std::string path;
    X_SOURCE source;
    X_Drive drive;
};

// Where two byte strings first differ (-1 when equal), so a failure prints a position, not
// megabytes.
long FirstDiff(const Bytes& a, const Bytes& b) {
    // When one string is a prefix of the other, the result is the shorter length.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(n);
}
long FirstDiff(const std::string& a, const Bytes& b) {
    return FirstDiff(Bytes(a.begin(), a.end()), b);
}

// Value(3) is 1, 4, 7. Bytes wrap past 255.
Bytes Value(size_t n) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 3 + 1);
    return v;
}

TEST_F(XNtExtract, FileNameOrNothing) {
    Load();
    char name[kNtEngineNameSize];
    NonResidentShape nonResident;
    AddRun(nonResident.pairs, 1, 10);
    nonResident.allocated = nonResident.dataSize = nonResident.initialized = kBpc;
    struct Case {
        const char* what;
        Bytes record;
        const char* name;  // NULL: no value
    } cases[] = {
        {"not a FILE record", Bytes(1024, 0), nullptr},
        {"no $FILE_NAME", Record(1024, {ResidentAttr(0x80, Value(10))}), nullptr},
        {"non-resident $FILE_NAME", Record(1024, {NonResidentAttr(0x30, nonResident)}), nullptr},
        {"one name", Record(1024, {ResidentAttr(0x30, ntfstest::FileNameValue(5, u"hello.txt"))}),
         "hello.txt"},
        {"DOS name passed over",
         Record(1024, {ResidentAttr(0x30, ntfstest::FileNameValue(5, u"LONGNA~1.TXT", 2)),
                       ResidentAttr(0x30, ntfstest::FileNameValue(5, u"long name \u00e9.txt", 1))}),
         "long name \xC3\xA9.txt"},
    };
    for (auto& c : cases) {
        // Cleared for each case so that a name left by the case before cannot pass.
        std::memset(name, 0, sizeof name);
        // A null return means there is no name. The all-zero record, a record with no 0x30
        // attribute and a non-resident 0x30 all give null.
        uint8_t* value = drive.NtGetFileName(c.record.data(), 0x30, name);
        if (!c.name) {
            EXPECT_EQ(value, nullptr) << c.what;
        } else {
            ASSERT_NE(value, nullptr) << c.what;
            EXPECT_STREQ(name, c.name) << c.what;
        }
    }
}

TEST_F(XNtExtract, ResidentValueWithDeltaToFile) {
    Load();
    Bytes value = Value(300);
    Bytes record = Record(1024, {ResidentAttr(0x80, value)});
    struct Case {
        int32_t delta;
        size_t from;
    } cases[] = {{0, 0}, {100, 100}, {299, 299}, {300, 0}, {1000, 0}};
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(ToFile(record, out, c.delta)) << c.delta;
        EXPECT_EQ(out, std::string(value.begin() + long(c.from), value.end())) << c.delta;
        // The engine's NtDelta is back at 0 after every extraction, whatever delta was asked for.
        EXPECT_EQ(drive.NtDelta.load(), 0);
    }
    Bytes mem;
    ASSERT_TRUE(ToMemory(record, mem, 300));
    EXPECT_EQ(mem, value);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(XNtExtract, SizesAndAttributeInfo) {
    Load();
    NonResidentShape desc;
    // Three clusters at LCN 10, with data 100 bytes short of the allocation: 3 * 4096 - 100 =
    // 12188.
    AddRun(desc.pairs, 3, 10);
    desc.allocated = 3 * kBpc;
    desc.dataSize = desc.initialized = 3 * kBpc - 100;
    // A resident $DATA named "s" comes before the unnamed non-resident one, so selection must pass
    // over a named stream.
    Bytes record = Record(1024, {ResidentAttr(0x80, Value(7), u"s"), NonResidentAttr(0x80, desc)});
    NtAttrSearch search;
    drive.NtFindAttributes(record.data(), 0x80, &search, nullptr);
    ASSERT_NE(drive.NtSelectAttribute(&search, 0x80), 0u);  // the unnamed stream
    EXPECT_EQ(
        drive.NtAllocAndExtractAttribute(record.data(), 0x80, &search, OA_GET_DATA_SIZE, nullptr),
        int64_t(3 * kBpc - 100));
    // The attribute-info query returns the chosen attribute's address as an integer.
    EXPECT_EQ(drive.NtAllocAndExtractAttribute(record.data(), 0x80, &search, OA_GET_ATTRIBUTE_INFO,
                                               nullptr),
              int64_t(reinterpret_cast<intptr_t>(search.chosen)));
    NtAttrSearch none;
    // A search that found nothing cannot be extracted.
    EXPECT_EQ(drive.NtAllocAndExtractAttribute(record.data(), 0x80, &none, 0, nullptr), -1);
}

TEST_F(XNtExtract, SparseRunGivesZeros) {
    Load();
    NonResidentShape desc;
    AddRun(desc.pairs, 2, 10);
    AddRun(desc.pairs, 8, 0, true);
    // The hole has no offset, so this delta of 10 counts from the first run's LCN 10, giving LCN
    // 20.
    AddRun(desc.pairs, 2, 10);  // clusters 20 and 21
    // Highest VCN 11 makes 12 clusters: 2 + 8 + 2. The expected bytes are 2 pattern clusters, 8
    // zero clusters and 2 pattern clusters, 49152 bytes in all.
    desc.highest = 11;
    desc.allocated = desc.dataSize = desc.initialized = 12 * kBpc;
    Bytes record = Record(1024, {NonResidentAttr(0x80, desc)});
    Bytes expected;
    for (uint64_t c : {10, 11}) {
        Bytes cb = ClusterBytes(c);
        expected.insert(expected.end(), cb.begin(), cb.end());
    }
    expected.resize(10 * kBpc, 0);
    for (uint64_t c : {20, 21}) {
        Bytes cb = ClusterBytes(c);
        expected.insert(expected.end(), cb.begin(), cb.end());
    }
    Bytes mem;
    ASSERT_TRUE(ToMemory(record, mem, expected.size()));
    EXPECT_EQ(FirstDiff(mem, expected), -1);
    std::string file;
    ASSERT_TRUE(ToFile(record, file));
    EXPECT_EQ(FirstDiff(file, expected), -1);
    // With a delta the value moves to the start of the block.
    VZ_ExtractParams params;
    params.delta = 5000;
    // 49152 - 5000 = 44152 bytes, starting at the value's byte 5000.
    ASSERT_TRUE(ToMemory(record, mem, expected.size() - 5000, &params));
    EXPECT_EQ(FirstDiff(mem, Bytes(expected.begin() + 5000, expected.end())), -1);
}

TEST_F(XNtExtract, CompressedUnitEndingInAShortRun) {
    // 16-cluster units; the last unit is a run of 5 clusters and a hole of 11.
    Bytes plain(16 * kBpc);
    // A text repeated every 18 bytes, so the LZNT1 output fits in the 5 stored clusters, as
    // checked below.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t("compressible text "[i % 18]);
    Bytes packed = ntfstest::Lznt1Encode(plain);
    ASSERT_LE(packed.size(), 5u * kBpc);
    // The stored clusters are zeroed first, so the bytes after the packed stream are zeros rather
    // than the cluster pattern.
    std::memset(image.data() + 40 * kBpc, 0, 5 * kBpc);
    std::memcpy(image.data() + 40 * kBpc, packed.data(), packed.size());
    // Load comes after the patch because it writes image to the file.
    Load();
    NonResidentShape desc;
    // compressionUnit 4 gives units of 2^4 = 16 clusters. A unit fully backed by clusters is read
    // as plain data.
    AddRun(desc.pairs, 16, 60);  // the first unit stored as it is: clusters 60..75
    // 60 - 20 = 40, relative to the previous run's start. With the 11-cluster hole, this completes
    // the second unit, which is decoded.
    AddRun(desc.pairs, 5, -20);  // clusters 40..44
    AddRun(desc.pairs, 11, 0, true);
    desc.highest = 31;
    desc.compressionUnit = 4;
    desc.allocated = 32 * kBpc;
    // 65536 + 30000 = 95536 bytes: the first unit whole, then the first 30000 decoded bytes of the
    // second.
    desc.dataSize = desc.initialized = 16 * kBpc + 30000;
    Bytes attr = NonResidentAttr(0x80, desc);
    Put16(attr, 0x0C, 0x0001);  // the compressed flag
    Bytes record = Record(1024, {attr});
    Bytes expected;
    for (uint64_t c = 60; c < 76; ++c) {
        Bytes cb = ClusterBytes(c);
        expected.insert(expected.end(), cb.begin(), cb.end());
    }
    expected.insert(expected.end(), plain.begin(), plain.begin() + 30000);
    Bytes mem;
    ASSERT_TRUE(ToMemory(record, mem, expected.size()));
    EXPECT_EQ(FirstDiff(mem, expected), -1);
    std::string file;
    ASSERT_TRUE(ToFile(record, file));
    EXPECT_EQ(FirstDiff(file, expected), -1);
    // A compressed attribute is never cut by a delta: -1, nothing written, no report.
    ASSERT_FALSE(ToFile(record, file, 10));
    EXPECT_TRUE(file.empty());
    VZ_ExtractParams params;
    params.delta = 10;
    EXPECT_FALSE(ToMemory(record, mem, 1, &params));
    EXPECT_TRUE(Errors().empty());
}

// The engine's decoder takes a later extent into the runlist so far through
// its own runlist merge: the not-mapped run the base extent left is
// replaced; an extent over clusters already mapped, or one cut to its header
// (its runs lost), is refused, and the runlist stays with its holder as it
// was: nothing comes back that could pass for the extent's runs.
TEST_F(XNtExtract, LaterExtentMergesThroughTheEnginesRunlistMerge) {
    // No Load is needed: mapping pairs are decoded on their own, with only the cluster size given.
    NonResidentShape base, next, clash;
    AddRun(base.pairs, 8, 0x40);
    base.highest = 7;
    // An allocation of 24 clusters but runs for only 8, so the decoder fills VCNs 8..23 with a
    // not-mapped run.
    base.allocated = 24 * kBpc;
    AddRun(next.pairs, 16, 0x60);
    next.lowest = 8;
    next.highest = 23;
    // VCNs 4..7 are already mapped by base, so this extent clashes.
    AddRun(clash.pairs, 4, 0x70);
    clash.lowest = 4;
    clash.highest = 7;
    const Bytes a = NonResidentAttr(0x80, base), b = NonResidentAttr(0x80, next),
                c = NonResidentAttr(0x80, clash);
    // Collects each element up to and including the terminator, whose length is 0.
    auto runs = [](const NtRunlistElement* rl) {
        std::vector<std::vector<int64_t>> v;
        for (size_t i = 0;; ++i) {
            v.push_back({rl[i].VCN, rl[i].LCN, rl[i].length});
            if (rl[i].length == 0) return v;
        }
    };
    NtRunlistElement* rl = drive.NtDecompressMappingPairs(kBpc, a.data(), a.size(), nullptr);
    ASSERT_NE(rl, nullptr);
    EXPECT_EQ(runs(rl), (std::vector<std::vector<int64_t>>{
                            {0, 0x40, 8}, {8, kNtLcnNotMapped, 16}, {24, kNtLcnEnd, 0}}));
    // Passing rl merges the extent into it. The merged list replaces the not-mapped run with LCN
    // 0x60.
    NtRunlistElement* merged = drive.NtDecompressMappingPairs(kBpc, b.data(), b.size(), rl);
    ASSERT_NE(merged, nullptr);
    const std::vector<std::vector<int64_t>> whole{{0, 0x40, 8}, {8, 0x60, 16}, {24, kNtLcnEnd, 0}};
    EXPECT_EQ(runs(merged), whole);
    // A later extent of the same clusters, cut to its header.
    Bytes cut(b.begin(), b.begin() + 0x40);
    // Sets the attribute's length to 0x40, so the header is all that is left.
    Put32(cut, 4, 0x40);
    for (const Bytes* refused : std::vector<const Bytes*>{&c, &cut}) {
        EXPECT_EQ(drive.NtDecompressMappingPairs(kBpc, refused->data(), refused->size(), merged),
                  nullptr);
        // After each refusal the runlist still holds the merged runs unchanged.
        EXPECT_EQ(runs(merged), whole);
    }
    std::free(merged);
}

TEST_F(XNtExtract, AttributeListOnlyIsRefusedSilently) {
    Load();
    Bytes list(32, 0);
    // One attribute-list entry: type 0x80, entry length 32 and record 70 at 0x10. The $DATA exists
    // only as a reference to another record.
    Put32(list, 0, 0x80);
    Put16(list, 4, 32);
    Put64(list, 0x10, 70);
    Bytes record = Record(1024, {ResidentAttr(0x20, list)});
    NtAttrSearch search;
    drive.NtFindAttributes(record.data(), 0x80, &search, nullptr);
    // 0xFFFFFFFF marks a stream that is named in the list but not held in this record. Both
    // extraction and the size query then give -1, and no error is reported.
    EXPECT_EQ(drive.NtSelectAttribute(&search, 0x80), uintptr_t(0xFFFFFFFF));
    EXPECT_EQ(drive.NtAllocAndExtractAttribute(record.data(), 0x80, &search, 0, nullptr), -1);
    EXPECT_EQ(
        drive.NtAllocAndExtractAttribute(record.data(), 0x80, &search, OA_GET_DATA_SIZE, nullptr),
        -1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(XNtExtract, DamagedRunsAndSizesFail) {
    Load();
    struct Case {
        const char* what;
        NonResidentShape desc;
    } cases[4];
    cases[0].what = "run past the volume";
    // LCN 254 with length 4 ends at cluster 258, past the 256 clusters of the volume.
    AddRun(cases[0].desc.pairs, 4, kClusters - 2);
    cases[0].desc.allocated = cases[0].desc.dataSize = cases[0].desc.initialized = 4 * kBpc;
    cases[1].what = "allocation beyond the volume";
    AddRun(cases[1].desc.pairs, 1, 10);
    // 257 clusters allocated on a 256-cluster volume.
    cases[1].desc.allocated = uint64_t(kClusters + 1) * kBpc;
    cases[1].desc.dataSize = cases[1].desc.initialized = kBpc;
    cases[2].what = "runs shorter than the data";
    AddRun(cases[2].desc.pairs, 1, 10);
    // One mapped cluster for 3 clusters of data.
    cases[2].desc.allocated = cases[2].desc.dataSize = cases[2].desc.initialized = 3 * kBpc;
    cases[3].what = "allocation of 4 GiB";
    AddRun(cases[3].desc.pairs, 1, 10);
    cases[3].desc.allocated = 0x100000000ull;
    cases[3].desc.dataSize = cases[3].desc.initialized = kBpc;
    // Each shape makes extraction return -1, so ToMemory reports false.
    for (auto& c : cases) {
        Bytes record = Record(1024, {NonResidentAttr(0x80, c.desc)});
        Bytes mem;
        EXPECT_FALSE(ToMemory(record, mem, 1)) << c.what;
    }
}

TEST_F(XNtExtract, BadSectorsInARunReadAsZerosWhenSkipping) {
    Load();
    NonResidentShape desc;
    AddRun(desc.pairs, 4, 30);
    desc.allocated = desc.dataSize = desc.initialized = 4 * kBpc;
    Bytes record = Record(1024, {NonResidentAttr(0x80, desc)});
    // A CRC error on the first sector of cluster 31, within the run's clusters 30..33.
    ZEMTA::SetReadFaults({{path, 31 * kBpc, 31 * kBpc + 512, ERROR_CRC}});
    Bytes mem;
    // By default a bad sector fails the whole extraction.
    EXPECT_FALSE(ToMemory(record, mem, 4 * kBpc));
    drive.SkipBadSectors = 1;
    ASSERT_TRUE(ToMemory(record, mem, 4 * kBpc));
    // The read unit holding the bad sector (8 KiB: clusters 30 and 31) is zeros.
    Bytes expected(2 * kBpc, 0);
    for (uint64_t c : {32, 33}) {
        Bytes cb = ClusterBytes(c);
        expected.insert(expected.end(), cb.begin(), cb.end());
    }
    EXPECT_EQ(FirstDiff(mem, expected), -1);
}

TEST_F(XNtExtract, FixupsStayInsideTheRecord) {
    Load();
    // Built with its fixups in place, so the last two bytes of the first sector differ from plain
    // until they are applied.
    Bytes record = Record(1024, {ResidentAttr(0x80, Value(10))}, 1, true);
    Bytes plain = Record(1024, {ResidentAttr(0x80, Value(10))});
    EXPECT_TRUE(drive.NtApplyFixups(record.data()));
    EXPECT_EQ(record[510], plain[510]);
    EXPECT_EQ(record[511], plain[511]);
    // An update-sequence array that runs past the record is refused.
    Put16(record, 6, 500);
    EXPECT_FALSE(drive.NtApplyFixups(record.data()));
}

}  // namespace

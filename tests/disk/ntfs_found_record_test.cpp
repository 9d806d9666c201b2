// What both engines' record searches make of a record they found, on a
// crafted volume whose records lie in the order of their numbers (1 KiB
// each, record n at byte n × 1024): the name of the record itself, else the
// one an extension record beside it gives, checked by the number it gives
// itself and the base it names, else "[record N]"; the size of its unnamed
// $DATA, in the record or in the first extent its list places beside it. A
// record stands for no file where it is an extension without a name of its
// own, or has no data to recover.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/ntfs/nt_found_record.h"
#include "disk/ntfs/record.h"
#include "tests/support/ntfs_record_builder.h"

using namespace ntfstest;

namespace {

constexpr size_t kR = 1024;
constexpr uint64_t kBase = 64;

class Volume : public NtFoundRecordVolume {
public:
    Bytes bytes = Bytes(200 * kR, 0);
    bool ReadBytes(uint64_t at, uint8_t* out, size_t size) override {
        if (at > bytes.size() || size > bytes.size() - at) return false;
        std::memcpy(out, bytes.data() + at, size);
        return true;
    }
    uint32_t BytesPerCluster() const override { return 4096; }
    // Places a record where record `place` lies, giving it number `number`.
    void Put(uint64_t number, Bytes record, uint64_t place) {
        Put32(record, 0x2C, uint32_t(number));
        std::memcpy(bytes.data() + place * kR, record.data(), record.size());
    }
};

// An attribute list entry of `type` in record `record`, from cluster `vcn`
// of the value on, for the attribute of that id.
Bytes ListEntry(uint32_t type, uint64_t record, uint16_t id, uint64_t vcn = 0) {
    Bytes e(32, 0);
    Put32(e, 0, type);
    Put16(e, 4, 32);
    Put64(e, 8, vcn);
    Put64(e, 16, RecordRef(record));
    Put16(e, 24, id);
    return e;
}

Bytes List(const std::vector<Bytes>& entries) {
    Bytes value;
    for (const Bytes& e : entries) value.insert(value.end(), e.begin(), e.end());
    return ResidentAttr(0x20, value);
}

// A $FILE_NAME attribute carrying the id `id`.
Bytes Name(const std::u16string& name, uint16_t id, uint8_t nameSpace = 1) {
    Bytes a = ResidentAttr(0x30, FileNameValue(RecordRef(5), name, nameSpace));
    Put16(a, 0x0E, id);
    return a;
}

Bytes Data(size_t size) { return ResidentAttr(0x80, Bytes(size, 'd')); }

Bytes BigData(uint64_t size) {
    NonResidentShape s;
    s.allocated = (size + 4095) / 4096 * 4096;
    s.dataSize = s.initialized = size;
    s.highest = int64_t(s.allocated / 4096) - 1;
    s.pairs = {0x11, uint8_t(s.allocated / 4096), 0x20};
    return NonResidentAttr(0x80, s);
}

Bytes Base(const std::vector<Bytes>& attrs, uint16_t flags = 1) {
    return Record(kR, attrs, flags, true);
}

TEST(NtFoundRecord, WhatARecordFoundAnywhereStandsFor) {
    const std::string kNone = "(no file)";
    struct Placed {
        uint64_t number;
        Bytes record;
        uint64_t place = UINT64_MAX;  // where record `number` lies, when not there
    };
    struct Case {
        const char* what;
        std::vector<Placed> records;  // the first is the one found
        std::string name;
        uint64_t size = 0;
    };
    const Case cases[] = {
        {"its own name", {{kBase, Base({Name(u"own.txt", 1), Data(10)})}}, "own.txt", 10},
        {"a name in an extension beside it",
         {{kBase, Base({List({ListEntry(0x30, 66, 3), ListEntry(0x80, kBase, 0)}), Data(20)})},
          {66, Extension(kBase, {Name(u"ext.bin", 3)})}},
         "ext.bin",
         20},
        {"a name in an extension before it",
         {{kBase, Base({List({ListEntry(0x30, 60, 3)}), Data(20)})},
          {60, Extension(kBase, {Name(u"early.bin", 3)})}},
         "early.bin",
         20},
        {"a long name beside its DOS name in extensions",
         {{kBase, Base({List({ListEntry(0x30, 66, 3), ListEntry(0x30, 67, 4)}), Data(20)})},
          {66, Extension(kBase, {Name(u"LONGNA~1.BIN", 3, 2)})},
          {67, Extension(kBase, {Name(u"Long name.bin", 4)})}},
         "Long name.bin",
         20},
        {"an extension beside it that names another base",
         {{kBase, Base({List({ListEntry(0x30, 66, 3)}), Data(20)})},
          {66, Extension(kBase + 1, {Name(u"other.bin", 3)})}},
         "[record 64]",
         20},
        {"a record beside it that gives another number",
         {{kBase, Base({List({ListEntry(0x30, 66, 3)}), Data(20)})},
          {67, Extension(kBase, {Name(u"moved.bin", 3)}), 66}},
         "[record 64]",
         20},
        // A deleted file whose name was taken out of its extension.
        {"no name anywhere",
         {{kBase, Base({List({ListEntry(0x30, 66, 3)}), Data(20)}, 0)}, {66, Extension(kBase, {})}},
         "[record 64]",
         20},
        {"no name and no list", {{kBase, Base({Data(30)})}}, "[record 64]", 30},
        // NTFS keeps records in reserve with an empty $DATA and no name.
        {"no name and no data", {{kBase, Base({Data(0)})}}, kNone},
        {"an extension that holds data but no name",
         {{66, Extension(kBase, {BigData(8192)})}},
         kNone},
        {"an extension that names the file and holds data",
         {{66, Extension(kBase, {Name(u"both.bin", 3), Data(40)})}},
         "both.bin",
         40},
        {"its data's first extent in an extension beside it",
         {{kBase, Base({List({ListEntry(0x80, 66, 7)}), Name(u"far.bin", 1)})},
          {66, Extension(kBase, {BigData(5000)})}},
         "far.bin",
         5000},
        {"its data's first extent in no record beside it",
         {{kBase, Base({List({ListEntry(0x80, 66, 7)}), Name(u"lost.bin", 1)})}},
         kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Volume volume;
        for (const Placed& p : c.records)
            volume.Put(p.number, p.record, p.place == UINT64_MAX ? p.number : p.place);
        const uint64_t found = c.records.front().number;
        Bytes record(volume.bytes.begin() + long(found * kR),
                     volume.bytes.begin() + long((found + 1) * kR));
        ASSERT_TRUE(NtTakeFoundRecord(record.data(), kR));
        NtFoundFile file;
        const bool taken =
            NtFoundRecordFile(record.data(), kR, found * kR, volume, kNtEngineNameSize, file);
        EXPECT_EQ(taken ? file.name : kNone, c.name);
        if (!taken) continue;
        EXPECT_EQ(file.size, c.size);
        // The times of its name: changed, modified, accessed; none without.
        const bool named = c.name[0] != '[';
        EXPECT_EQ(file.times[0], named ? 0x01D0000000000002ull : 0u);
        EXPECT_EQ(file.times[1], named ? 0x01D0000000000001ull : 0u);
        EXPECT_EQ(file.times[2], named ? 0x01D0000000000003ull : 0u);
    }
}

// A record of an older NTFS carries no number of its own: without a name,
// it is named by where it was found.
TEST(NtFoundRecord, ARecordWithoutItsNumberIsNamedByItsPlace) {
    Volume volume;
    Bytes record = Record(kR, {Data(30)}, 1, false);
    Put16(record, 4, 0x2A);
    ASSERT_TRUE(NtTakeFoundRecord(record.data(), kR));
    NtFoundFile file;
    ASSERT_TRUE(NtFoundRecordFile(record.data(), kR, 70 * kR, volume, kNtEngineNameSize, file));
    EXPECT_EQ(file.name, "[record at byte " + std::to_string(70 * kR) + "]");
    EXPECT_EQ(file.size, 30u);
}

}  // namespace

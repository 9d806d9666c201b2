/*
 * Tests the record-level NTFS parsing: update-sequence fixups, header checks, the attribute
 * walker, attribute search and $DATA selection, $FILE_NAME reading with UTF-16 to UTF-8
 * conversion, and attribute-list entries. Each test builds a record in memory with the ntfstest
 * builder (Record, ResidentAttr, NonResidentAttr, Put16/Put32). It then damages one field and
 * checks two things: that the parser stays inside the buffer, and that it gives the expected
 * result or marker value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "tests/support/ntfs_record_builder.h"

namespace {

using namespace ntfstest;

// One fixup case. It gives the record size and the header fields written into a blank record,
// whether MftApplyFixups should succeed, and which stride ends (512*k-2) should end up holding
// their saved array entry.
struct FixupCase {
    const char* label;
    size_t recordSize;
    uint16_t usaOffset, usaCount;
    uint32_t bytesInUse;
    bool ok;
    std::vector<size_t> fixedAt;  // stride ends that receive their saved value
};

class Fixups : public testing::TestWithParam<FixupCase> {};

TEST_P(Fixups, WritesOnlyInsideRecordAndUse) {
    const FixupCase& c = GetParam();
    Bytes r(c.recordSize, 0);
    Put32(r, 0, layout::kMftSignature);
    Put16(r, 4, c.usaOffset);
    Put16(r, 6, c.usaCount);
    Put32(r, 0x18, c.bytesInUse);
    // The array offset is rounded down to even, so the odd_offset_rounds_down case (0x31) fills
    // the same array as 0x30.
    const size_t usa = c.usaOffset & ~1u;
    // Entry k holds 0x1100+k, which is the value stride k's end should receive. The size check
    // stops an array that runs past the record, as in count_past_record, from being written
    // outside the buffer.
    for (size_t k = 0; k < c.usaCount && usa + 2 * k + 1 < r.size(); ++k)
        Put16(r, usa + 2 * k, uint16_t(0x1100 + k));
    // Stride ends outside the array get 0x5A5A. This value differs from every 0x11xx entry, so an
    // end left untouched still shows its old bytes. Stride ends that fall inside the array are
    // left alone so the array stays intact.
    for (size_t k = 1; 512 * k <= r.size(); ++k)
        if (512 * k - 2 >= usa + 2 * c.usaCount || 512 * k - 2 < usa) Put16(r, 512 * k - 2, 0x5A5A);
    const Bytes before = r;
    EXPECT_EQ(layout::MftApplyFixups(r.data(), r.size()), c.ok);
    // Each stride end must either hold 0x1100+k when it is listed in fixedAt, or be unchanged from
    // the copy taken before the call.
    for (size_t k = 1; 512 * k <= r.size(); ++k) {
        const size_t at = 512 * k - 2;
        const bool fixed = std::find(c.fixedAt.begin(), c.fixedAt.end(), at) != c.fixedAt.end();
        if (fixed)
            EXPECT_EQ(ntfs::Le16(r.data() + at), 0x1100 + k) << at;
        else
            EXPECT_EQ(ntfs::Le16(r.data() + at), ntfs::Le16(before.data() + at)) << at;
    }
    // Applying them again changes nothing.
    const Bytes once = r;
    // The second call is made on already-fixed data. The assertion below only checks that this
    // leaves the bytes as they were.
    layout::MftApplyFixups(r.data(), r.size());
    EXPECT_EQ(r, once);
}

// Example: in_use_stops_early marks 0x1A0 (416) bytes in use. That ends inside the first 512-byte
// stride, so only offset 510 is fixed. count_one_writes_nothing has only the first array entry, so
// no stride gets a value. count_beyond_strides lists 7 entries, but a 1024-byte record has only
// two stride ends, and it still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fixups,
    testing::Values(
        FixupCase{"full_1024", 1024, 0x30, 3, 0x400, true, {510, 1022}},
        FixupCase{"in_use_stops_early", 1024, 0x30, 3, 0x1A0, true, {510}},
        FixupCase{"odd_offset_rounds_down", 1024, 0x31, 3, 0x400, true, {510, 1022}},
        FixupCase{"count_one_writes_nothing", 1024, 0x30, 1, 0x3F8, true, {}},
        FixupCase{"count_past_record", 1024, 0x3F0, 9, 0x3F8, false, {}},
        FixupCase{"offset_past_record", 1024, 0x500, 3, 0x3F8, false, {}},
        FixupCase{"offset_inside_header", 1024, 0x02, 3, 0x3F8, false, {}},
        FixupCase{"count_beyond_strides", 1024, 0x30, 7, 0x400, true, {510, 1022}},
        FixupCase{
            "record_4096", 4096, 0x30, 9, 0xF00, true, {510, 1022, 1534, 2046, 2558, 3070, 3582}}),
    [](const auto& test) { return std::string(test.param.label); });

// Checks the header validity rules: the signature, a bytes-in-use value past the record, a
// first-attribute offset past the use, and a buffer too short for the header.
TEST(RecordCheck, HeaderFields) {
    Bytes good = Record(1024, {});
    EXPECT_TRUE(layout::MftRecordIsValid(good.data(), good.size()));
    Bytes bad = good;
    bad[0] = 'B';
    EXPECT_FALSE(layout::MftRecordIsValid(bad.data(), bad.size()));
    // Bytes in use past the record stand where the attributes end inside
    // it, and nowhere when they do not reach their end marker.
    bad = good;
    // 1025 is one byte past the 1024-byte record. The record stays valid, but DiagnoseMftRecord
    // reports BytesInUse as the fault it let pass.
    Put32(bad, 0x18, 1025);
    EXPECT_TRUE(layout::MftRecordIsValid(bad.data(), bad.size()));
    EXPECT_EQ(layout::DiagnoseMftRecord(bad.data(), bad.size()).spared,
              layout::MftRecordFault::BytesInUse);
    // The word at the first attribute offset is overwritten with 0x10. With no attributes built,
    // that is where the walk looks for its end marker, and with bytes in use still past the record
    // the record now fails.
    Put32(bad, ntfs::Le16(good.data() + 0x14), 0x10);
    EXPECT_FALSE(layout::MftRecordIsValid(bad.data(), bad.size()));
    bad = good;
    // The first attribute offset is placed one byte past bytes in use, so no attribute can start
    // inside the used part.
    Put16(bad, 0x14, uint16_t(ntfs::Le32(good.data() + 0x18) + 1));
    EXPECT_FALSE(layout::MftRecordIsValid(bad.data(), bad.size()));
    EXPECT_FALSE(layout::MftRecordIsValid(good.data(), 16));
}

// The attribute walk stops at damage instead of leaving the record.
TEST(AttributeWalk, BoundedByRecordAndAttributeLength) {
    // 0xFFFFFFFF stands for writing a zero length, because 0 in lengthOfSecond already means that
    // the built length is kept.
    const Bytes name = FileNameValue(5, u"a.txt");
    struct Case {
        const char* label;
        uint32_t lengthOfSecond;  // 0 = leave as built
        bool dropEndMarker;
        size_t expected;
    } cases[] = {
        {"intact", 0, false, 2},
        {"zero_length", 0xFFFFFFFF, false, 1},
        {"length_past_use", 0x7000, false, 1},
        {"length_below_header", 0x10, false, 1},
        {"no_end_marker", 0, true, 2},
    };
    for (const auto& c : cases) {
        // A $FILE_NAME (0x30) followed by a 40-byte $DATA (0x80). The offsets below locate the
        // second attribute through the first one's length at +4.
        Bytes r = Record(1024, {ResidentAttr(0x30, name), ResidentAttr(0x80, Bytes(40, 1))});
        const size_t first = ntfs::Le16(r.data() + 0x14);
        const size_t second = first + ntfs::Le32(r.data() + first + 4);
        if (c.lengthOfSecond)
            Put32(r, second + 4, c.lengthOfSecond == 0xFFFFFFFF ? 0 : c.lengthOfSecond);
        // The word after the second attribute is zeroed and bytes in use is set to end exactly
        // there. The walk must then stop at the use boundary and still count both attributes.
        if (c.dropEndMarker) {
            const size_t end = second + ntfs::Le32(r.data() + second + 4);
            Put32(r, end, 0);
            Put32(r, 0x18, uint32_t(end));
        }
        layout::MftAttrWalker w(r.data(), r.size());
        layout::MftAttr a;
        size_t n = 0;
        // Each attribute yielded must start and end inside the buffer, whatever length field was
        // planted.
        while (w.Next(a)) {
            ASSERT_GE(a.p, r.data());
            ASSERT_LE(a.p + a.size, r.data() + r.size());
            ++n;
        }
        EXPECT_EQ(n, c.expected) << c.label;
    }
}

// A named stream "ads" comes before the unnamed one. Selection must skip it, so byte 9 of the
// chosen header (the name length) is 0.
TEST(AttributeSearch, DataSelection) {
    Bytes r = Record(4096, {ResidentAttr(0x80, {1}, u"ads"), ResidentAttr(0x80, {2, 3})});
    NtAttrSearch s;
    NtFindAttributesIn(r.data(), r.size(), 0x80, &s, nullptr);
    EXPECT_EQ(s.count, 2u);
    ASSERT_NE(NtSelectAttributeIn(&s, 0x80), nullptr);
    EXPECT_EQ(s.chosen[9], 0);  // the unnamed stream
    // A record with only named $DATA yields no selection.
    Bytes onlyNamed = Record(1024, {ResidentAttr(0x80, {1}, u"ads")});
    NtFindAttributesIn(onlyNamed.data(), onlyNamed.size(), 0x80, &s, nullptr);
    EXPECT_EQ(NtSelectAttributeIn(&s, 0x80), nullptr);
    // A record holding only an $ATTRIBUTE_LIST (0x20) and no $DATA returns the kNtChosenInList
    // marker rather than null.
    Bytes listOnly = Record(1024, {ResidentAttr(0x20, Bytes(32, 0))});
    NtFindAttributesIn(listOnly.data(), listOnly.size(), 0x80, &s, nullptr);
    EXPECT_EQ(NtSelectAttributeIn(&s, 0x80), kNtChosenInList);
}

// Only the first attributes of a type fit the search; the data is the
// first unnamed stream among them, as far as they go.
TEST(AttributeSearch, MoreThanRoomChoosesAmongTheFirst) {
    // room+5 named streams plus one unnamed make room+6 met. count caps at kNtAttrSearchRoom and
    // overflow is set. When the unnamed stream is inserted last it lies beyond the stored ones, so
    // nothing is chosen and the fault records both counts.
    const std::vector<Bytes> named(kNtAttrSearchRoom + 5, ResidentAttr(0x80, {7}, u"s"));
    for (bool unnamedFirst : {true, false}) {
        SCOPED_TRACE(unnamedFirst ? "unnamed first" : "unnamed last");
        std::vector<Bytes> attrs = named;
        attrs.insert(unnamedFirst ? attrs.begin() : attrs.end(), ResidentAttr(0x80, {9}));
        Bytes r = Record(4096, attrs);
        NtAttrSearch s;
        NtFindAttributesIn(r.data(), r.size(), 0x80, &s, nullptr);
        EXPECT_EQ(s.count, kNtAttrSearchRoom);
        EXPECT_EQ(s.met, kNtAttrSearchRoom + 6);
        EXPECT_TRUE(s.overflow);
        const uint8_t* chosen = NtSelectAttributeIn(&s, 0x80);
        const NtFault fault = NtDataSearchFault(s);
        if (unnamedFirst) {
            ASSERT_EQ(chosen, s.found[0]);
            EXPECT_FALSE(fault);
        } else {
            EXPECT_EQ(chosen, nullptr);
            EXPECT_EQ(fault.kind, NtFaultKind::TooManyData);
            EXPECT_EQ(fault.streams.count, int64_t(kNtAttrSearchRoom + 6));
            EXPECT_EQ(fault.streams.room, int64_t(kNtAttrSearchRoom));
        }
    }
}

// Two non-resident extents cover VCNs 0-3 and 4-7, each a single 4-cluster run at LCN 0x20, next
// to a resident $DATA. With lowestVcnFilter = 4 only the second extent is kept. The resident one
// is dropped too, and 0x10 is the lowest-VCN field of the non-resident header.
TEST(AttributeSearch, LowestVcnFilter) {
    NonResidentShape a, b;
    a.lowest = 0;
    a.highest = 3;
    a.allocated = 4 * 4096;
    a.pairs = {0x11, 0x04, 0x20};
    b = a;
    b.lowest = 4;
    b.highest = 7;
    Bytes r =
        Record(1024, {ResidentAttr(0x80, {1}), NonResidentAttr(0x80, a), NonResidentAttr(0x80, b)});
    VZ_ExtractParams filter;
    filter.lowestVcnFilter = 4;
    NtAttrSearch s;
    NtFindAttributesIn(r.data(), r.size(), 0x80, &s, &filter);
    ASSERT_EQ(s.count, 1u);
    EXPECT_EQ(ntfs::LeI64(s.found[0] + 0x10), 4);
}

TEST(FileNameReader, Cases) {
    const Bytes dos = FileNameValue(5, u"LONGNA~1.TXT", 2);
    // The parent reference carries 3 in its top 16 bits, so masking with kMftRecordNumberMask must
    // leave only 0x1234.
    const Bytes win = FileNameValue(0x0003000000001234ull, u"long name.txt", 1);
    char name[kNtNameBufferSize];
    Bytes r = Record(1024, {ResidentAttr(0x30, dos), ResidentAttr(0x30, win)});
    size_t size = 0;
    // When both names are present, the non-DOS one is returned. A result above 1 is a pointer to
    // the chosen $FILE_NAME value, whose first 8 bytes are the parent reference.
    uintptr_t v = NtGetFileNameIn(r.data(), r.size(), 0x30, name, sizeof(name), &size);
    ASSERT_GT(v, 1u);
    EXPECT_STREQ(name, "long name.txt");
    // Parent references keep all 48 bits.
    EXPECT_EQ(ntfs::Le64(reinterpret_cast<const uint8_t*>(v)) & layout::kMftRecordNumberMask,
              0x1234u);

    Bytes dosOnly = Record(1024, {ResidentAttr(0x30, dos)});
    ASSERT_GT(NtGetFileNameIn(dosOnly.data(), dosOnly.size(), 0x30, name, sizeof(name)), 1u);
    EXPECT_STREQ(name, "LONGNA~1.TXT");

    NonResidentShape nr;
    nr.allocated = 4096;
    nr.pairs = {0x11, 0x01, 0x20};
    Bytes nonResident = Record(1024, {NonResidentAttr(0x30, nr)});
    EXPECT_EQ(NtGetFileNameIn(nonResident.data(), nonResident.size(), 0x30, name, sizeof(name)),
              kNtAttrNonResident);
    Bytes none = Record(1024, {ResidentAttr(0x80, {1})});
    EXPECT_EQ(NtGetFileNameIn(none.data(), none.size(), 0x30, name, sizeof(name)), kNtAttrNotFound);
    Bytes notFile = r;
    notFile[0] = 'X';
    EXPECT_EQ(NtGetFileNameIn(notFile.data(), notFile.size(), 0x30, name, sizeof(name)),
              kNtNotFileRecord);
    // A name length that runs past the value is not taken.
    Bytes shortValue = win;
    // Offset 0x40 of the value is the name length in UTF-16 units. A length of 200 needs 400
    // bytes, far past the 13-unit name, so the attribute is not taken.
    shortValue[0x40] = 200;
    Bytes damaged = Record(1024, {ResidentAttr(0x30, shortValue)});
    EXPECT_EQ(NtGetFileNameIn(damaged.data(), damaged.size(), 0x30, name, sizeof(name)),
              kNtAttrNotFound);
}

// Two-byte and four-byte UTF-8 forms come from Cyrillic and a surrogate pair. A lone high or low
// surrogate becomes EF BF BD (U+FFFD), and the conversion goes on after it.
TEST(FileNameReader, Utf8Conversion) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"abc", "abc"},
        {u"\u0444\u0430\u0439\u043b", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {std::u16string(1, char16_t(0xDC00)) + u"x", "\xEF\xBF\xBDx"},
    };
    for (const auto& c : cases) {
        const Bytes raw = Utf16(c.in);
        char out[kNtNameBufferSize];
        NtUtf16ToUtf8(raw.data(), c.in.size(), out, sizeof(out));
        EXPECT_EQ(std::string(out), c.out);
    }
    // 255 units of three UTF-8 bytes each fit the buffer whole.
    const Bytes wide = Utf16(std::u16string(255, char16_t(0x4E2D)));
    char out[kNtNameBufferSize];
    // Example: 255 copies of U+4E2D at 3 bytes each come to 765 bytes, and they fit
    // kNtNameBufferSize with room for the terminator.
    EXPECT_EQ(NtUtf16ToUtf8(wide.data(), 255, out, sizeof(out)), 765u);
    // A buffer too small cuts the name on a character boundary.
    char tiny[6];
    // A 6-byte buffer takes one 3-byte character. A second one would need bytes 3-5 plus a
    // terminator, so it is dropped whole and 3 is returned.
    EXPECT_EQ(NtUtf16ToUtf8(wide.data(), 255, tiny, sizeof(tiny)), 3u);
    EXPECT_EQ(std::string(tiny), "\xE4\xB8\xAD");
    char engine[kNtEngineNameSize];
    // 498 bytes is 166 whole characters, so the cut falls on a character boundary for the
    // engine-sized buffer too.
    EXPECT_EQ(NtUtf16ToUtf8(wide.data(), 255, engine, sizeof(engine)), 498u);
}

TEST(AttributeList, EntriesAreBounded) {
    // Three 32-byte list entries of type 0x80 with lowest VCNs 0, 10 and 20. Each file reference
    // has 0xABCD in its top 16 bits and record number 0x40+i.
    Bytes v(32 * 3, 0);
    for (int i = 0; i < 3; ++i) {
        Put32(v, 32 * i, 0x80);
        Put16(v, 32 * i + 4, 32);
        Put64(v, 32 * i + 8, uint64_t(i * 10));
        Put64(v, 32 * i + 16, 0xABCD000000000040ull + uint64_t(i));
    }
    struct Case {
        const char* label;
        size_t secondLength;
        size_t expected;
    } cases[] = {{"intact", 32, 3}, {"zero", 0, 1}, {"short", 25, 1}, {"past_end", 200, 1}};
    for (const auto& c : cases) {
        Bytes b = v;
        // Only the second entry's length is damaged: zero, 25 bytes, or 200 bytes past the 96-byte
        // value. Each stops the walk after the first entry.
        Put16(b, 32 + 4, uint16_t(c.secondLength));
        NtAttrListWalker w(b.data(), b.size());
        NtAttrListEntry e;
        size_t n = 0;
        while (w.Next(e)) {
            EXPECT_EQ(e.record, 0x40u + n);  // the sequence number stays out of the record number
            ++n;
        }
        EXPECT_EQ(n, c.expected) << c.label;
    }
}

}  // namespace

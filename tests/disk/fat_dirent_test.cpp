// Directory entries: short names, long-name groups, deleted entries.
#include "disk/fat/fat_dirent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Entry = std::array<uint8_t, 32>;

Entry Short(const char name11[12], uint8_t attr = 0x20, uint16_t cluster = 5, uint32_t size = 100) {
    Entry e{};
    std::memcpy(e.data(), name11, 11);
    e[11] = attr;
    e[26] = cluster & 0xFF;
    e[27] = cluster >> 8;
    for (int i = 0; i < 4; ++i) e[28 + i] = (size >> (8 * i)) & 0xFF;
    return e;
}

uint8_t Checksum(const Entry& s) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + s[i]);
    return sum;
}

// The long-name entries for `name` (UTF-16), in stored order (last part first).
std::vector<Entry> LongName(const std::u16string& name, const Entry& shortEntry,
                            bool deleted = false) {
    std::u16string units = name;
    if (units.size() % 13) {
        units.push_back(0);
        while (units.size() % 13) units.push_back(0xFFFF);
    }
    size_t n = units.size() / 13;
    static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<Entry> out;
    for (size_t k = n; k-- > 0;) {
        Entry e{};
        e[0] = deleted ? 0xE5 : static_cast<uint8_t>((k + 1) | (k + 1 == n ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = Checksum(shortEntry);
        for (int i = 0; i < 13; ++i) {
            char16_t u = units[k * 13 + i];
            e[kOffsets[i]] = u & 0xFF;
            e[kOffsets[i] + 1] = u >> 8;
        }
        out.push_back(e);
    }
    return out;
}

// Feeds the entries and returns the names of the items, stopping at the end mark.
std::vector<FatDirItem> Parse(const std::vector<Entry>& entries, bool fat32 = false) {
    FatDirParser parser(fat32);
    std::vector<FatDirItem> items;
    FatDirItem item;
    for (const Entry& e : entries) {
        auto step = parser.Feed(e.data(), item);
        if (step == FatDirParser::Step::End) break;
        if (step == FatDirParser::Step::Item) items.push_back(item);
    }
    return items;
}

TEST(FatDirent, ShortNames) {
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"README     ", "README"},
        {"A       TXT", "A.TXT"},
        {"\xE5ILE    TXT", "?ILE.TXT"},
        {"\x05X      TXT", "\xCF\x83X.TXT"},    // 0x05 stands for 0xE5 (sigma in code page 437)
        {"CAF\x82    TXT", "CAF\xC3\xA9.TXT"},  // code page 437 to UTF-8
        {"NOEXT   A  ", "NOEXT.A"},
        {".          ", "."},
        {"..         ", ".."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FatShortName(Short(c.stored).data()), c.shown) << c.stored;
    struct Lower {
        const char* stored;
        uint8_t flags;
        const char* shown;
    } lower[] = {
        {"README  TXT", 0x00, "README.TXT"},
        {"README  TXT", 0x08, "readme.TXT"},
        {"README  TXT", 0x10, "README.txt"},
        {"README  TXT", 0x18, "readme.txt"},
        // The code page's own capitals are lowered too: EFFACÉ, ÇA, ÄÅÆÖÜÑ.
        {"EFFAC\x90  TXT", 0x18, "effac\xC3\xA9.txt"},
        {"\x80"
         "A      \x90\x90\x90",
         0x18,
         "\xC3\xA7"
         "a.\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"\x8E\x8F\x92\x99\x9A\xA5  TXT", 0x08,
         "\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xB6\xC3\xBC\xC3\xB1.TXT"},
        {"EFFAC\x90  TXT", 0x10, "EFFAC\xC3\x89.txt"},  // only the extension is marked
        // Sigma and phi have their small letters in the page; gamma has not.
        {"\xE4\xE8\xE2     TXT", 0x08, "\xCF\x83\xCF\x86\xCE\x93.TXT"},
        {"A\xB0\x9B_1   TXT", 0x08, "a\xE2\x96\x91\xC2\xA2_1.TXT"},  // no case: kept
        {"\xE5"
         "FFAC\x90  TXT",
         0x18, "?ffac\xC3\xA9.txt"},  // deleted: the mark stays
    };
    for (const auto& c : lower) {
        Entry e = Short(c.stored);
        e[12] = c.flags;
        EXPECT_EQ(FatShortName(e.data()), c.shown) << c.stored;
    }
}

TEST(FatDirent, FirstClusterHighWordOnlyOnFat32) {
    Entry e = Short("A       TXT", 0x20, 0x1234);
    e[20] = 0x02;
    EXPECT_EQ(FatEntryFirstCluster(e.data(), true), 0x21234u);
    EXPECT_EQ(FatEntryFirstCluster(e.data(), false), 0x1234u);
}

TEST(FatDirent, LongNames) {
    struct Case {
        std::u16string name;
        std::string utf8;
    } cases[] = {
        {u"readme.txt", "readme.txt"},
        {u"exactly13char", "exactly13char"},  // one entry, no terminator
        {u"Long file name with spaces.txt", "Long file name with spaces.txt"},
        {u"\u041f\u0440\u0438\u0432\u0435\u0442.txt",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
        {u"\U0001F600.txt", "\xF0\x9F\x98\x80.txt"},  // a surrogate pair split across parts
        {u".hidden", ".hidden"},
        {std::u16string(255, u'x'), std::string(255, 'x')},
    };
    for (const auto& c : cases) {
        Entry s = Short("SHORTN~1TXT");
        auto entries = LongName(c.name, s);
        entries.push_back(s);
        auto items = Parse(entries);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Name, c.utf8);
        EXPECT_FALSE(items[0].Deleted);
    }
}

TEST(FatDirent, DeletedLongNameKeepsItsWholeName) {
    Entry s = Short("\xE5ONG-N~1TXT");
    Entry live = s;
    live[0] = 'L';
    auto entries = LongName(u"a deleted long name.txt", live, true);
    entries.push_back(s);
    auto items = Parse(entries);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name, "a deleted long name.txt");
    EXPECT_TRUE(items[0].Deleted);
}

TEST(FatDirent, StaleLongNameBeforeAnotherEntryIsNotUsed) {
    // The long name of a deleted file followed by a short entry written later in its slot.
    Entry old = Short("OLDNAM~1TXT");
    auto entries = LongName(u"old long name.txt", old, true);
    entries.push_back(Short("NEW     TXT"));
    auto items = Parse(entries);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name, "NEW.TXT");
}

TEST(FatDirent, GroupsAreSeparatedAndTheEndMarkStops) {
    Entry a = Short("A       TXT"), b = Short("B       TXT", 0x10, 9, 0);
    auto entries = LongName(u"first.txt", a);
    entries.push_back(a);
    auto second = LongName(u"Second Folder", b);
    entries.insert(entries.end(), second.begin(), second.end());
    entries.push_back(b);
    entries.push_back(Entry{});  // end of the folder
    entries.push_back(Short("AFTER   TXT"));
    auto items = Parse(entries);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Name, "first.txt");
    EXPECT_EQ(items[1].Name, "Second Folder");
    EXPECT_TRUE(items[1].IsDirectory());
    EXPECT_EQ(items[1].FirstCluster, 9u);
}

TEST(FatDirent, OverlongRunOfLongNameEntriesIsCut) {
    Entry s = Short("X       TXT");
    std::vector<Entry> entries;
    for (int i = 0; i < 200; ++i) {
        auto one = LongName(u"abcdefghijklm", s, true);
        entries.push_back(one[0]);
    }
    entries.push_back(s);
    auto items = Parse(entries);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name.size(), 13u * FAT_MAX_LFN_ENTRIES);
}

TEST(FatDirent, Utf16Conversion) {
    const char16_t fillers[] = {u'a', 0, 0xFFFF, 0xFFFF};
    EXPECT_EQ(Utf16ToUtf8(fillers, 4), "a");
    const char16_t lone[] = {0xD800, u'b'};
    EXPECT_EQ(Utf16ToUtf8(lone, 2),
              "\xEF\xBF\xBD"
              "b");
    const char16_t onlyFillers[] = {0xFFFF, u'c'};
    EXPECT_EQ(Utf16ToUtf8(onlyFillers, 2), "c");
}

// A folder's first buffer after its (damaged) first entry: what a folder
// holds passes, anything a short entry or a long-name part never holds fails.
TEST(FatDirent, RestOfAFolder) {
    Entry lfn = LongName(u"a long name.txt", Short("ALONGN~1TXT"))[0];
    struct Case {
        const char* what;
        std::vector<Entry> after;  // the entries after the first one
        bool folder;
    } cases[] = {
        {"dot-dot, a long name, a file",
         {Short("..         ", 0x10, 0), lfn, Short("ALONGN~1TXT")},
         true},
        {"a deleted file", {Short("\xE5ILE    TXT")}, true},
        {"nothing but the end", {}, false},
        {"an unknown attribute bit", {Short("FILE    TXT", 0x60)}, false},
        {"a character no short name holds", {Short("FI*E    TXT")}, false},
        {"a dot in a name", {Short("A.B     TXT")}, false},
        {"a cluster past the volume", {Short("FILE    TXT", 0x20, 5000)}, false},
        {"a long-name part with a cluster",
         {[&] {
             Entry e = lfn;
             e[26] = 1;
             return e;
         }()},
         false},
    };
    for (const auto& c : cases) {
        std::vector<Entry> entries = {Short("X          ", 0x10)};
        entries.insert(entries.end(), c.after.begin(), c.after.end());
        entries.push_back(Entry{});
        EXPECT_EQ(FatRestIsFolder(entries[0].data(), entries.size(), false, 4000), c.folder)
            << c.what;
    }
}

// The cluster after a lost folder's full one goes on with its entries only
// when it holds entries from its first one on: the end mark first, the "."
// entry that begins another folder, or a file's bytes stop the folder.
TEST(FatDirent, AClusterThatGoesOnAsAFolder) {
    Entry bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    const struct {
        const char* what;
        std::vector<Entry> entries;
        bool goesOn;
    } cases[] = {
        {"two files", {Short("FILE30  TXT"), Short("\xE5ILE31  TXT")}, true},
        {"the end mark first", {Entry{}, Short("FILE30  TXT")}, false},
        {"another folder's own entry", {Short(".          ", 0x10), Short("FILE30  TXT")}, false},
        {"a file's bytes", {bytes, Short("FILE30  TXT")}, false},
    };
    for (const auto& c : cases) {
        std::vector<Entry> cluster = c.entries;
        cluster.push_back(Entry{});
        EXPECT_EQ(FatGoesOnAsFolder(cluster[0].data(), cluster.size(), false, 4000), c.goesOn)
            << c.what;
    }
}

// A small FAT16 table that gives clusters 5 and 7 to chains (5 -> 6 -> end,
// 7 -> end) and leaves the others free, and what a listing knows of its
// volume: 4000 clusters of 512 bytes.
struct Volume {
    std::vector<uint8_t> table = std::vector<uint8_t>(2 * 4002, 0);
    Volume() {
        Set(5, 6);
        Set(6, 0xFFFF);
        Set(7, 0xFFF8);
    }
    void Set(uint32_t cluster, uint16_t next) {
        table[2 * cluster] = next & 0xFF;
        table[2 * cluster + 1] = next >> 8;
    }
    FatVolumeFacts Facts() const { return {2, 4000, table.data(), table.size(), 3999u * 512}; }
};

// 32 bytes that no folder entry holds: a first byte below blank and an
// attribute byte with unknown bits.
Entry Junk(uint8_t seed) {
    Entry e;
    for (size_t i = 0; i < e.size(); ++i) e[i] = uint8_t(i * 37 + 11 + seed);
    e[0] = 0x01;
    e[11] = 0xC2;
    return e;
}

// A root has no "." entry: it holds entries while at least half of its
// first run of entries are plausible (one damaged entry hides none of the
// others), or while an entry anywhere in it looks whole with its name as
// written (random bytes over the first entries, an end mark after them, hide
// none of the others); it is empty when nothing follows the end mark. Free
// entries before anything else are an end mark at its first byte: whole
// entries after them are still the root's, and without a table nothing
// tells them whole. A table's bytes, whatever follows them, hold no entries;
// a file's bytes are damage that the root's next clusters may pass.
TEST(FatDirent, WhatARootHolds) {
    Entry table{0xF8, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07};
    // A stretch from inside a FAT16 table: clusters 0x101 on, each linked to the next.
    std::vector<Entry> stretch(15);
    for (size_t i = 0; i < stretch.size() * 16; ++i) {
        stretch[i / 16][i % 16 * 2] = uint8_t(0x101 + i);
        stretch[i / 16][i % 16 * 2 + 1] = uint8_t((0x101 + i) >> 8);
    }
    stretch.push_back(Short("FILE    TXT"));
    std::vector<Entry> copy = {table, Junk(5), Junk(6), Short("FILE    TXT")};
    Entry text;
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("Dear reader, the"[i % 16]);
    const Volume volume;
    const struct {
        const char* what;
        std::vector<Entry> entries;
        FatRootContent content;  // with the table
        FatRootContent withoutTable;
    } cases[] = {
        {"a label and a file",
         {Short("TROVEX     ", 0x08, 0), Short("FILE    TXT")},
         FatRootContent::Entries,
         FatRootContent::Entries},
        {"a damaged entry among files",
         {Short("FI*E    TXT", 0x60), Short("FILE    TXT"), Short("B       TXT")},
         FatRootContent::Entries,
         FatRootContent::Entries},
        {"random bytes over the first entries, then files",
         {Junk(1), Junk(2), Junk(3), Short("FILE    TXT"), Short("B       TXT", 0x20, 7)},
         FatRootContent::Entries,
         FatRootContent::Damaged},
        {"random bytes over the first entries, an end mark, then a file",
         {Junk(1), Junk(2), Junk(3), Entry{}, Short("FILE    TXT")},
         FatRootContent::Entries,
         FatRootContent::Damaged},
        {"random bytes, then only a file whose name holds a byte no short name holds",
         {Junk(1), Junk(2), Junk(3), Short("FI+E    TXT")},
         FatRootContent::Damaged,
         FatRootContent::Damaged},
        {"a label and a deleted file beside two damaged entries: exactly half plausible",
         {Short("TROVEX     ", 0x08, 0), Short("\xE5       TXT", 0x20, 9), Junk(1), Junk(2)},
         FatRootContent::Entries,
         FatRootContent::Entries},
        {"one more damaged entry",
         {Short("TROVEX     ", 0x08, 0), Junk(1), Junk(2)},
         FatRootContent::Damaged,
         FatRootContent::Damaged},
        {"a zeroed first entry, then a file",
         {Entry{}, Short("FILE    TXT")},
         FatRootContent::Entries,
         FatRootContent::Damaged},
        {"free entries, then files",
         {Entry{}, Entry{}, Short("FILE    TXT"), Short("B       TXT", 0x20, 7)},
         FatRootContent::Entries,
         FatRootContent::Damaged},
        {"nothing", {Entry{}, Entry{}}, FatRootContent::Empty, FatRootContent::Empty},
        {"the end mark, then a table's bytes",
         {Entry{}, table},
         FatRootContent::NoEntries,
         FatRootContent::NoEntries},
        {"a table's bytes", {table, table}, FatRootContent::NoEntries, FatRootContent::NoEntries},
        {"a copy of the table, then an entry that looks whole", copy, FatRootContent::NoEntries,
         FatRootContent::NoEntries},
        {"a stretch from inside a table, then an entry that looks whole", stretch,
         FatRootContent::NoEntries, FatRootContent::NoEntries},
        {"a file's bytes", {text, text, text}, FatRootContent::Damaged, FatRootContent::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FatRootContentOf(c.entries[0].data(), c.entries.size(), volume.Facts()),
                  c.content);
        EXPECT_EQ(FatRootContentOf(c.entries[0].data(), c.entries.size(), {2, 4000}),
                  c.withoutTable);
    }
    // On a FAT16 volume of 65,000 clusters, links from cluster 0x3040 on read
    // as four plausible entries ("A0B0C0D0E0F" and on, attributes 0x30,
    // clusters the volume holds); the table test, asked first, tells them.
    std::vector<Entry> links(16);
    for (size_t i = 0; i < 4 * 16; ++i) {
        links[i / 16][i % 16 * 2] = uint8_t(0x41 + i);
        links[i / 16][i % 16 * 2 + 1] = 0x30;
    }
    EXPECT_EQ(FatRootContentOf(links[0].data(), links.size(), {2, 65000}),
              FatRootContent::NoEntries);
}

// An entry looks whole when it is a live file or folder whose first cluster
// the table gives to a chain, whose size the volume can hold, and whose
// long-name parts carry its check byte; bytes no entry holds are damaged,
// a first cluster past the volume is not.
TEST(FatDirent, WholeAndDamagedEntries) {
    const Volume volume;
    Entry big = Short("BIG     BIN");
    for (int i = 0; i < 4; ++i) big[28 + i] = 0xFF;
    const Entry named = Short("FILENU~1TXT");
    std::vector<Entry> wrongParts = LongName(u"file number 1.txt", Short("OTHER~1 TXT"));
    wrongParts.push_back(named);
    std::vector<Entry> rightParts = LongName(u"file number 1.txt", named);
    rightParts.push_back(named);
    const struct {
        const char* what;
        std::vector<Entry> entries;  // the last one is judged
        bool whole, damaged;
    } cases[] = {
        {"a file in a chain", {Short("FILE    TXT")}, true, false},
        {"a folder in a chain", {Short("SUB        ", 0x10, 7, 0)}, true, false},
        {"a cluster the table leaves free", {Short("FILE    TXT", 0x20, 9)}, false, false},
        {"a cluster past the volume", {Short("FILE    TXT", 0x20, 5000)}, false, false},
        {"no cluster", {Short("EMPTY   TXT", 0x20, 0, 0)}, false, false},
        {"a deleted file", {Short("\xE5ILE    TXT")}, false, false},
        {"a label", {Short("TROVEX     ", 0x08, 5, 0)}, false, false},
        {"the folder's own entry", {Short(".          ", 0x10)}, false, false},
        {"a size beyond the volume", {big}, false, false},
        {"long-name parts written for it", rightParts, true, false},
        {"long-name parts of another name", wrongParts, false, false},
        {"random bytes", {Junk(0)}, false, true},
        {"a character no short name holds", {Short("FI*E    TXT")}, true, true},
        {"an unknown attribute bit", {Short("FILE    TXT", 0x60)}, false, true},
        {"a control byte in its name, under long-name parts written for the name before",
         [&] {
             std::vector<Entry> parts = rightParts;
             parts.back()[2] = 0x01;
             return parts;
         }(),
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t last = c.entries.size() - 1;
        EXPECT_EQ(FatIsWholeEntry(c.entries[0].data(), last, volume.Facts()), c.whole);
        EXPECT_EQ(FatIsDamagedEntry(c.entries[last].data()), c.damaged);
        EXPECT_FALSE(FatIsWholeEntry(c.entries[0].data(), last, {2, 4000})) << "without a table";
    }
    // The last whole entry of a run, or the count when none is.
    const std::vector<Entry> run = {Short("A       TXT"), Entry{}, Short("B       TXT", 0x20, 7),
                                    Short("C       TXT", 0x20, 9), Entry{}};
    const FatVolumeFacts facts = volume.Facts();
    EXPECT_EQ(FatLastWholeEntry(run[0].data(), 0, run.size(), facts), 2u);
    EXPECT_EQ(FatLastWholeEntry(run[0].data(), 3, run.size(), facts), run.size());
}

// The listing passes over bytes no entry holds, but not an entry of which
// only the name is wrong: a deleted one, whose clusters the table no longer
// backs, or a live one without clusters (an empty file, a label), as long as
// its attributes, first cluster and size are as an entry holds them.
TEST(FatDirent, EntriesPassedOver) {
    const Volume volume;
    const struct {
        const char* what;
        Entry entry;
        bool passedOver;
    } cases[] = {
        {"a sound live file", Short("FILE    TXT"), false},
        {"a live file in a chain with '+' in its name", Short("FI+E    TXT"), false},
        {"a live file with '+' whose cluster the table leaves free", Short("FI+E    TXT", 0x20, 9),
         true},
        {"an empty live file with '+'", Short("EM+TY   TXT", 0x20, 0, 0), false},
        {"a label with '+'", Short("MY+DISK    ", 0x08, 0, 0), false},
        {"a live folder with '+' and no cluster", Short("SU+        ", 0x10, 0, 0), true},
        {"a live file with '+', no cluster and a size", Short("EM+TY   TXT", 0x20, 0, 10), true},
        {"a deleted file with '+'", Short("\xE5I+E    TXT", 0x20, 9), false},
        {"a deleted folder with '+'", Short("\xE5U+        ", 0x10, 9, 0), false},
        {"a deleted empty file with '+'", Short("\xE5I+E    TXT", 0x20, 0, 0), false},
        {"a deleted file with a control byte",
         Short("\xE5I\x01"
               "E    TXT",
               0x20, 9),
         false},
        {"a deleted file with '+' and an unknown attribute bit", Short("\xE5I+E    TXT", 0x60, 9),
         true},
        {"a deleted file with '+' and first cluster 1", Short("\xE5I+E    TXT", 0x20, 1), true},
        {"a deleted file with '+' and a cluster past the volume",
         Short("\xE5I+E    TXT", 0x20, 4001), true},
        {"a deleted file with '+' and a size beyond the volume",
         Short("\xE5I+E    TXT", 0x20, 9, 3999u * 512 + 1), true},
        {"a deleted file with '+' and the largest size the volume holds",
         Short("\xE5I+E    TXT", 0x20, 9, 3999u * 512), false},
        {"random bytes", Junk(0), true},
        {"random bytes marked deleted",
         [] {
             Entry e = Junk(0);
             e[0] = 0xE5;
             return e;
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FatIsPassedOverEntry(c.entry.data(), 0, volume.Facts()), c.passedOver);
    }
}

// A long name is taken only whole: where its parts disagree (a check byte
// changed, a part gone or out of its place), the short name stands, never
// the parts that happen to agree with it.
TEST(FatDirent, ALongNameWhosePartsDisagreeGivesTheShortName) {
    const std::u16string name = u"file number 1 with a long name.txt";  // three parts
    const Entry live = Short("FILENU~1TXT");
    Entry deleted = live;
    deleted[0] = 0xE5;
    const std::vector<Entry> parts = LongName(name, live);
    const std::vector<Entry> deletedParts = LongName(name, live, true);
    auto changed = [](std::vector<Entry> group, size_t part) {
        group[part][13] ^= 0x5A;
        return group;
    };
    auto without = [](std::vector<Entry> group, size_t part) {
        group.erase(group.begin() + long(part));
        return group;
    };
    const std::vector<Entry> other = LongName(u"another one.txt", Short("ANOTHE~1TXT"), true);
    std::vector<Entry> afterOther = other;
    afterOther.insert(afterOther.end(), deletedParts.begin(), deletedParts.end());
    const struct {
        const char* what;
        std::vector<Entry> group;
        Entry shortEntry;
        std::string shown;
    } cases[] = {
        {"whole", parts, live, "file number 1 with a long name.txt"},
        {"the first stored part's check byte changed", changed(parts, 0), live, "FILENU~1.TXT"},
        {"the middle part's check byte changed", changed(parts, 1), live, "FILENU~1.TXT"},
        {"the last part's check byte changed", changed(parts, 2), live, "FILENU~1.TXT"},
        {"the first stored part gone", without(parts, 0), live, "FILENU~1.TXT"},
        {"the middle part gone", without(parts, 1), live, "FILENU~1.TXT"},
        {"two parts swapped", {parts[1], parts[0], parts[2]}, live, "FILENU~1.TXT"},
        {"parts 1 and 2 swapped", {parts[0], parts[2], parts[1]}, live, "FILENU~1.TXT"},
        {"deleted, whole", deletedParts, deleted, "file number 1 with a long name.txt"},
        {"deleted, the first stored part's check byte changed", changed(deletedParts, 0), deleted,
         "?ILENU~1.TXT"},
        {"deleted, the middle part's check byte changed", changed(deletedParts, 1), deleted,
         "?ILENU~1.TXT"},
        {"deleted, after another deleted name's parts", afterOther, deleted,
         "file number 1 with a long name.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries = c.group;
        entries.push_back(c.shortEntry);
        const auto items = Parse(entries);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Name, c.shown);
    }
}

}  // namespace

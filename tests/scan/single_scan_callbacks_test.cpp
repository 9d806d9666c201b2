// The buffer callbacks over crafted buffers: sizes of format finds, scripts
// that stop a buffer or the whole scan, check-ups of the wrong kind, reads
// past the buffer, FAT folder sectors and boot sectors.
#include <gtest/gtest.h>

#include <cstring>

#include "scan/formatdb/format_db.h"
#include "tests/support/bytes.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"

using namespace singlescantest;

namespace {

// Drives the scanner's format, FAT folder and partition buffer callbacks directly over hand-built
// buffers of 512-byte sectors and checks what lands in the result tree or the window. Each test
// loads a format table through the fixture, fills a two- to four-sector buffer, then calls the
// callback with a sector count and a byte position. Tests that loop over cases call SetUp again or
// reset the store so that finds from one case do not carry into the next.
constexpr size_t kSector = 512;

class Callbacks : public ::testing::Test {
protected:
    // SetUp is also called by hand once per case, so every case starts with an empty store and a
    // fresh window folder.
    void SetUp() override {
        // The old window is released before the new one is built, so two windows never exist at
        // once during a repeated SetUp.
        w.reset();
        w = std::make_unique<Window>(testsupport::FreshFolderForThisTest());
        // The "command" node becomes status.CurrentNode, which the partition test reads as the
        // parent of its captions.
        w->Point(w->tree->Items->AddChild(nullptr, "command"));
        store.Reset();
        scanner.Store = &store;
        scanner.Status = &w->status;
        scanner.SectorSize = kSector;
        scanner.ScanType = SCAN_FORMATS;
    }
    // The ASSERT inside this void helper aborts only the helper, and the parse error text is
    // printed with the failure.
    void Load(testdb::Builder& db) {
        std::string why;
        ASSERT_EQ(ParseFormatDatabase(db.Table().data(), db.Table().size(), db.Pool().data(),
                                      db.Pool().size(), scanner.Formats, &why),
                  FormatDbStatus::Loaded)
            << why;
    }
    // The callback takes its length in whole sectors (any tail shorter than a sector is dropped)
    // and its position as a byte offset.
    bool Format(std::vector<uint8_t>& buffer, uint64_t position = 0) {
        return TScanner::OnBufferFormatSearch(&scanner, &scanner, buffer.data(),
                                              static_cast<int32_t>(buffer.size() / kSector),
                                              position);
    }
    // Walks two levels: each child of the root, then each of that child's children, collecting
    // their start and size in tree order.
    std::vector<std::pair<uint64_t, uint64_t>> StartsAndSizes() {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (uint32_t h = store.Tree.Root.FirstChild; h; h = store.Tree.Node(h)->NextSibling)
            for (uint32_t f = store.Tree.Node(h)->FirstChild; f;
                 f = store.Tree.Node(f)->NextSibling)
                out.push_back({store.Tree.Node(f)->Start, store.Tree.Node(f)->Size});
        return out;
    }

    std::unique_ptr<Window> w;
    TGenericScanResult store;
    TScanner scanner;
};

TEST_F(Callbacks, TheSizeOfAFindComesFromItsScriptItsMaximumOrTheSetting) {
    struct Case {
        int32_t maxSize;
        const char* script;
        const char* settings;
        uint64_t size;
    };
    // In the last case the two bytes 0x02, 0x01 at offset 4 of the find read as 0x0102 = 258, so
    // the script gives 268. With maxSize 0 and no setting the size is 2097152; with
    // MaxFileSizeMb=3 it is 3 × 1048576.
    const Case cases[] = {
        {5000, "1200", "", 1200},  {5000, "", "", 5000},
        {0, "", "", 2097152},      {0, "", "Core.GenericScan.MaxFileSizeMb=3\n", 3145728},
        {-1, "", "", 0xFFFFFFFFu}, {0, "[4,D] + 10", "", 0x0102 + 10}};
    for (const Case& c : cases) {
        SetUp();
        // Settings are written after SetUp, so each case sees only its own setting.
        w->WriteSettings(c.settings);
        testdb::Builder db;
        db.Add({.name = "F",
                .extension = ".f",
                .signature = {'S', 'G'},
                .sizeScript = c.script,
                .maxSize = c.maxSize,
                .selected = 1});
        Load(db);
        std::vector<uint8_t> buffer(2 * kSector, 0);
        buffer[kSector] = 'S';
        buffer[kSector + 1] = 'G';
        buffer[kSector + 4] = 0x02;
        buffer[kSector + 5] = 0x01;
        // The signature sits in sector 1, so the find starts at 1048576 + 512 = 1049088.
        EXPECT_TRUE(Format(buffer, 1 << 20));
        EXPECT_EQ(StartsAndSizes(),
                  (std::vector<std::pair<uint64_t, uint64_t>>{{(1 << 20) + kSector, c.size}}))
            << c.script << " " << c.maxSize;
    }
}

// Only the selected format produces finds; the unselected one matches nothing.
TEST_F(Callbacks, AnEmptySignatureMatchesEverySectorAndNamesCountUp) {
    testdb::Builder db;
    db.Add({.name = "JPEG image", .extension = ".jpg", .selected = 1});
    db.Add({.name = "Not chosen", .extension = ".no"});
    Load(db);
    std::vector<uint8_t> buffer(4 * kSector, 0);
    EXPECT_TRUE(Format(buffer));
    EXPECT_EQ(StartsAndSizes().size(), 4u);
    // The node with handle 4 is a later find, so its name carries the counter 2 before the
    // extension.
    EXPECT_STREQ(store.NameOf(*store.Find(4)), "JPEG image 2.jpg");
}

// Sector 0 reads size 5, and sector 1 reads size 0, which ends the buffer, so the 7 in sector 2 is
// never seen. The second call at byte 1536 again finds size 5 at its sector 0.
TEST_F(Callbacks, ASizeOfZeroLeavesTheRestOfTheBufferUnexamined) {
    testdb::Builder db;
    db.Add({.name = "F", .extension = ".f", .sizeScript = "[0,B]", .selected = 1});
    Load(db);
    std::vector<uint8_t> buffer(3 * kSector, 0);
    buffer[0] = 5;
    buffer[2 * kSector] = 7;
    EXPECT_TRUE(Format(buffer));
    EXPECT_TRUE(Format(buffer, 3 * kSector));
    EXPECT_EQ(StartsAndSizes(),
              (std::vector<std::pair<uint64_t, uint64_t>>{{0, 5}, {3 * kSector, 5}}));
}

TEST_F(Callbacks, ScriptErrorsAndReadsPastTheBuffer) {
    struct Case {
        const char* what;
        std::string checkUps, size;
        bool goesOn;
        size_t boxes, finds;
        const char* box;
    };
    // Both sectors start with "CK". A wrong-kind check-up shows one E1018 box per sector. A size
    // script error shows one box and returns false. Reads at 1000 or 600 past a find in sector 1
    // run beyond the 1024-byte buffer, so only the sector 0 find remains.
    const Case cases[] = {
        {"check-up of the wrong kind", "5", "", true, 2, 0, "E1018"},
        {"check-up false", "[2,B] == 1", "", true, 0, 0, nullptr},
        {"check-up true", "[2,B] == 0", "", true, 0, 2, nullptr},
        {"size script error stops the scan", "", "[0,Q]", false, 1, 0, "E1023"},
        {"size read past the buffer is no find", "", "[1000,D] + 1", true, 0, 1, nullptr},
        {"check-up read past the buffer is no find", "[600,B] == 0", "", true, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        testdb::Builder db;
        db.Add({.name = "F",
                .extension = ".f",
                .signature = {'C', 'K'},
                .sizeScript = c.size,
                .maxSize = 9,
                .checkUps = c.checkUps,
                .selected = 1});
        Load(db);
        std::vector<uint8_t> buffer(2 * kSector, 0);
        std::memcpy(&buffer[0], "CK", 2);
        std::memcpy(&buffer[kSector], "CK", 2);
        EXPECT_EQ(Format(buffer), c.goesOn) << c.what;
        EXPECT_EQ(w->boxes.size(), c.boxes) << c.what;
        if (c.box && !w->boxes.empty()) {
            EXPECT_NE(w->boxes[0].text.find(c.box), std::string::npos) << c.what;
        }
        EXPECT_EQ(StartsAndSizes().size(), c.finds) << c.what;
    }
}

// "Before" looks 4 bytes ahead of each sector and "After" 1023 bytes past it. Only "Before" at
// sector 1 (buffer[508]) fits inside the buffer, and it takes the default size.
TEST_F(Callbacks, ASignatureIsComparedOnlyInsideTheBuffer) {
    testdb::Builder db;
    db.Add({.name = "Before",
            .extension = ".b",
            .signature = {'X', 'Y'},
            .offset = -4,
            .selected = 1});
    db.Add({.name = "After",
            .extension = ".a",
            .signature = {'X', 'Y'},
            .offset = 1023,
            .selected = 1});
    Load(db);
    std::vector<uint8_t> buffer(2 * kSector, 0);
    std::memcpy(&buffer[kSector - 4], "XY", 2);
    EXPECT_TRUE(Format(buffer));
    EXPECT_EQ(StartsAndSizes(), (std::vector<std::pair<uint64_t, uint64_t>>{{kSector, 2097152}}));
}

TEST_F(Callbacks, FatFolderSectorsNeedTheDotEntriesAndAnEmptyParentSize) {
    struct Case {
        const char* what;
        uint8_t first, second0, second1;
        uint32_t parentSize;
        bool found;
    };
    const Case cases[] = {{"folder", '.', '.', '.', 0, true},
                          {"parent entry with a size", '.', '.', '.', 1, false},
                          {"no parent entry", '.', 'A', 'B', 0, false},
                          {"no own entry", 'A', '.', '.', 0, false}};
    scanner.ScanType = SCAN_FAT_FOLDERS;
    for (const Case& c : cases) {
        store.Reset();
        std::vector<uint8_t> buffer(2 * kSector, 0);
        // Sector 1 gets a "." first entry and a ".." second entry 32 bytes later.
        uint8_t* s = &buffer[kSector];
        s[0] = c.first;
        s[32] = c.second0;
        s[33] = c.second1;
        // Offset 60 of the sector is 28 bytes into the second 32-byte entry, the parent size that
        // must be zero.
        testsupport::Put32(buffer, kSector + 60, c.parentSize);
        EXPECT_TRUE(TScanner::OnBufferFatFolderSearch(&scanner, &scanner, buffer.data(), 2, 4096));
        EXPECT_EQ(store.Tree.Count, c.found ? 2u : 0u) << c.what;
        if (c.found) {
            // The folder is named by its byte position: 4096 + 512 = 4608.
            EXPECT_STREQ(store.NameOf(*store.Find(2)), "folder 4608");
        }
    }
}

TEST_F(Callbacks, BootSectorsOfPartitions) {
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, std::string>> bytes;
        const char* caption;
    };
    const std::string ntfsJump =
        "\xEB\x52\x90"
        "NTFS";
    const std::string fatJump = "\xEB\x3C\x90";
    // Byte strings are copied into sector 1, so every caption ends in Sector 1. For NTFS,
    // 0x02000000 sectors at offset 40 × 512 bytes give 16.00 Gb. FAT16 has 512 bytes per sector
    // and 32768 sectors, which is 16 MiB and shows as 0.02 Gb. FAT32 has 1048576 sectors × 512,
    // which gives 0.50 Gb.
    const Case cases[] = {
        {"NTFS of no size", {{0, ntfsJump}}, "NTFS (0.00 Gb)  Sector 1"},
        {"NTFS of 16 Gb",
         {{0, ntfsJump}, {40, std::string("\x00\x00\x00\x02", 4)}},
         "NTFS (16.00 Gb)  Sector 1"},
        {"NTFS with another jump",
         {{0,
           "\xEB\x58\x90"
           "NTFS"}},
         nullptr},
        {"FAT16 by its own layout",
         {{0, fatJump},
          {11, std::string("\x00\x02", 2)},
          {19, std::string("\x00\x80", 2)},
          {54, "FAT16   "}},
         "FAT16 (0.02 Gb)  Sector 1"},
        {"FAT32",
         {{0, "\xEB\x58\x90"},
          {11, std::string("\x00\x02", 2)},
          {32, std::string("\x00\x00\x10\x00", 4)},
          {82, "FAT32   "}},
         "FAT32 (0.50 Gb)  Sector 1"},
        {"FAT type text without a jump",
         {{54, "FAT12   "}, {11, std::string("\x00\x02", 2)}},
         nullptr},
    };
    scanner.ScanType = SCAN_PARTITIONS;
    scanner.PartitionFlags = VZ_PHYSICAL;
    TTreeNode* current = w->status.CurrentNode;
    for (const Case& c : cases) {
        // Clearing the children before each case leaves only that case's caption, or none, under
        // the current node.
        current->DeleteChildren();
        std::vector<uint8_t> buffer(2 * kSector, 0);
        for (const auto& [at, text] : c.bytes)
            std::memcpy(&buffer[kSector + at], text.data(), text.size());
        EXPECT_TRUE(TScanner::OnBufferPartitionSearch(&scanner, &scanner, buffer.data(), 2, 0));
        EXPECT_EQ(w->ChildTexts(current),
                  c.caption ? std::vector<std::string>{c.caption} : std::vector<std::string>{})
            << c.what;
    }
}

}  // namespace

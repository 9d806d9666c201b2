// The format database: golden bytes of both files, the store's operations,
// the flush, and the one reader refusing damaged databases as a whole.
#include "scan/formatdb/format_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "platform/win32/hooks.h"
#include "scan/formatdb/hex_text.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/format_db_builder.h"

namespace {

namespace fs = std::filesystem;
using testdb::Builder;
using Bytes = std::vector<uint8_t>;

// Each test gets its own empty folder, which is also set as the program folder, and a new store
// created after vinit.
class FormatDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRO::System::Memory::vinit();
        const char* tmp = std::getenv("TROVEX_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = (fs::path(tmp ? tmp : "/tmp/trovex-scan-formatdb") / info->name()).string();
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The file layer's error log lands in the program folder.
        win32::SetProgramFolderOverride(folder);
        store = std::make_unique<TFormatStore>();
    }
    void TearDown() override { win32::SetProgramFolderOverride(""); }

    Bytes TableFile() const { return testsupport::ReadBytes(fs::path(folder) / "vzfmt.dat"); }
    Bytes PoolFile() const { return testsupport::ReadBytes(fs::path(folder) / "vzstr.dat"); }
    // Only the Used bytes count; capacity beyond them is not part of the data.
    Bytes PoolBytes(const TFormatStore& s) const {
        return Bytes(s.Pool.Data, s.Pool.Data + s.Pool.Used);
    }

    FormatStoreResult Add(TFormatStore& s, const char* name, const char* signature = "",
                          const char* group = "") {
        // The extension is always ".x" and every other field is empty or 0, so only the name,
        // signature and group vary the pool.
        return s.AddRecord(name, ".x", signature, 0, "", "", 0, "", group);
    }

    std::string folder;
    std::unique_ptr<TFormatStore> store;
};

// One record written by the store, compared with bytes written out by hand.
TEST_F(FormatDbTest, GoldenBytesOfOneRecord) {
    ASSERT_EQ(store->AddRecord("ZIP", ".zip", "0x504b0304", 2, "[18,D]+30", "PK", 1000, "[0,B]==80",
                               "Archives"),
              FormatStoreResult::Stored);
    ASSERT_TRUE(SaveFormatDatabase(folder, *store));

    // Entry positions: "ZIP\0" at 0 with length 4, ".zip\0" at 4 with 5, the signature as 4
    // hex-parsed bytes at 9, the script at 13 with 10, footer "PK" without NUL at 23 with 2, the
    // check-ups at 25 with 10 and the group at 35 with 9.
    const std::string poolText = std::string("ZIP\0.zip\0", 9) + "PK\x03\x04" +
                                 std::string("[18,D]+30\0", 10) + "PK" +
                                 std::string("[0,B]==80\0", 10) + std::string("Archives\0", 9);
    EXPECT_EQ(PoolFile(), Bytes(poolText.begin(), poolText.end()));

    const Bytes record = {
        0x00, 0,    0, 0, 0x04, 0, 0, 0,  // Name {0, 4}
        0x04, 0,    0, 0, 0x05, 0, 0, 0,  // Extension {4, 5}
        0x09, 0,    0, 0, 0x04, 0, 0, 0,  // Signature {9, 4}
        0x02, 0,    0, 0,                 // Offset 2
        0x0D, 0,    0, 0, 0x0A, 0, 0, 0,  // SizeFromFile {13, 10}
        0x17, 0,    0, 0, 0x02, 0, 0, 0,  // Footer {23, 2}
        0xE8, 0x03, 0, 0,                 // MaxSize 1000
        0x00, 0,    0, 0,                 // Index 0
        0x00, 0,    0, 0,                 // Selected and three unused bytes
        0x19, 0,    0, 0, 0x0A, 0, 0, 0,  // CheckUps {25, 10}
        0x23, 0,    0, 0, 0x09, 0, 0, 0,  // Group {35, 9}
    };
    const Bytes table = TableFile();
    // 4 + 1000 × 72: a single record still writes every slot.
    ASSERT_EQ(table.size(), 72004u);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 4), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Bytes(table.begin() + 4, table.begin() + 76), record);
    EXPECT_TRUE(std::all_of(table.begin() + 76, table.end(), [](uint8_t b) { return b == 0; }));

    // The builder writes the same files.
    Builder b;
    // The builder takes the signature as raw bytes; it matches the bytes the store parsed from the
    // hex text.
    b.Add({"ZIP",
           ".zip",
           {0x50, 0x4B, 3, 4},
           2,
           "[18,D]+30",
           {'P', 'K'},
           1000,
           "[0,B]==80",
           "Archives"});
    EXPECT_EQ(b.Table(), table);
    EXPECT_EQ(b.Pool(), PoolFile());
}

// RAW has an empty extension and offset -4, which must survive the trip as a signed value. Slot 5
// is written by UpdateRecord beyond the count, and it must come through load and both saves byte
// for byte.
TEST_F(FormatDbTest, SaveLoadSaveRoundTrip) {
    ASSERT_EQ(store->AddRecord("BMP", ".bmp", "BM", 0, "[2,D]", "", 0, "[0,B]==66", "Images"),
              FormatStoreResult::Stored);
    ASSERT_EQ(store->AddRecord("RAW", "", "0x00FF00", -4, "", "0xFFD9", 2048, "", ""),
              FormatStoreResult::Stored);
    ASSERT_EQ(store->UpdateRecord(5, "late", "", "", 0, "", "", 0, "", ""),
              FormatStoreResult::Stored);
    ASSERT_TRUE(SaveFormatDatabase(folder, *store));
    const Bytes table = TableFile(), pool = PoolFile();

    TFormatStore loaded;
    ASSERT_EQ(LoadFormatDatabase(folder, loaded), FormatDbStatus::Loaded);
    EXPECT_EQ(loaded.Count, 2u);
    EXPECT_EQ(FormatTableBytes(loaded), table);
    EXPECT_EQ(PoolBytes(loaded), pool);
    EXPECT_EQ(loaded.Records[1].Offset, -4);
    EXPECT_STREQ(loaded.Text(loaded.Records[5].Name),
                 "late");  // slots past the count are kept as they are
    ASSERT_TRUE(SaveFormatDatabase(folder, loaded));
    EXPECT_EQ(TableFile(), table);
    EXPECT_EQ(PoolFile(), pool);
}

TEST_F(FormatDbTest, EmptyDatabaseIsValid) {
    ASSERT_TRUE(SaveFormatDatabase(folder, *store));
    const Bytes table = TableFile();
    EXPECT_EQ(table.size(), 72004u);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(PoolFile().empty());
    // After saving, the store holds a zero-length pool.
    EXPECT_EQ(store->Pool.Data, nullptr);  // the shrunk pool holds no block

    TFormatStore loaded;
    EXPECT_EQ(LoadFormatDatabase(folder, loaded), FormatDbStatus::Loaded);
    EXPECT_EQ(loaded.Count, 0u);
    // A loaded empty database still takes new records.
    EXPECT_EQ(Add(loaded, "A"), FormatStoreResult::Stored);
    EXPECT_STREQ(loaded.Text(loaded.Records[0].Name), "A");
}

// With every text empty, no pool bytes are added and every reference stays {0,0}. A bare "0x" with
// no digits also gives {0,0}.
TEST_F(FormatDbTest, EmptyTextsAppendNothing) {
    ASSERT_EQ(store->AddRecord("", "", "", 0, "", "", 0, "", ""), FormatStoreResult::Stored);
    EXPECT_EQ(store->Pool.Used, 0u);
    const FormatRecord& r = store->Records[0];
    for (PoolRef ref :
         {r.Name, r.Extension, r.Signature, r.SizeFromFile, r.Footer, r.CheckUps, r.Group}) {
        EXPECT_EQ(ref, (PoolRef{0, 0}));
    }
    EXPECT_EQ(store->StoreSignature("0x"), (PoolRef{0, 0}));
}

TEST_F(FormatDbTest, SignatureTextsAndHexTextsStoreTheSameBytes) {
    const struct {
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        {"MZ", {0x4D, 0x5A}, "0x4D5A"},     {"0x4d5a", {0x4D, 0x5A}, "0x4D5A"},
        {"0X4D5A", {0x4D, 0x5A}, "0x4D5A"}, {"0x0A10", {0x0A, 0x10}, "0x0A10"},
        {"0x414", {0x41}, "0x41"},          {"x0", {'x', '0'}, "0x7830"},
    };
    for (const auto& c : cases) {
        PoolRef ref = store->StoreSignature(c.text);
        FormatBytes got = store->Bytes(ref);
        EXPECT_EQ(Bytes(got.Data, got.Data + got.Size), c.bytes) << c.text;
        EXPECT_STREQ(BytesToHexText(got.Data, got.Size, 16).c_str(), c.shown) << c.text;
    }
}

TEST_F(FormatDbTest, FlushKeepsSignaturesAndDropsDeadBytes) {
    ASSERT_EQ(Add(*store, "first", "0x0A10"), FormatStoreResult::Stored);
    ASSERT_EQ(Add(*store, "second", "MZ"), FormatStoreResult::Stored);
    // The update appends new entries for slot 0 and leaves its old ones in the pool as dead bytes,
    // so a plain save keeps the pool at its full size.
    ASSERT_EQ(store->UpdateRecord(0, "renamed", ".y", "0x0A10", 0, "", "", 0, "", ""),
              FormatStoreResult::Stored);
    const uint32_t before = store->Pool.Used;
    ASSERT_TRUE(SaveFormatDatabase(folder, *store));
    EXPECT_EQ(PoolFile().size(), before);  // the old entries of slot 0 are still there

    // The list gives one name per record in slot order. Flush rebuilds the pool from the live
    // records only, which matches a builder given the two records fresh. The first reference is
    // then "renamed\0", at offset 0 with length 8.
    ASSERT_TRUE(FlushFormatDatabase(folder, *store, {"renamed", "second"}));
    ASSERT_EQ(store->Count, 2u);
    Builder b;
    b.Add({"renamed", ".y", {0x0A, 0x10}});
    b.Add({"second", ".x", {0x4D, 0x5A}});
    EXPECT_EQ(PoolFile(), b.Pool());
    EXPECT_EQ(TableFile(), b.Table());
    EXPECT_EQ(store->Records[0].Name, (PoolRef{0, 8}));
}

TEST_F(FormatDbTest, FlushAfterDeleteMovesLaterSlotsUp) {
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const char* n : names) ASSERT_EQ(Add(*store, n), FormatStoreResult::Stored);
    // The exact text "<removed>" drops record 2. Records d and e move up to slots 2 and 3 with
    // their Index renumbered, and the freed slot 4 is written as zeros.
    ASSERT_TRUE(FlushFormatDatabase(folder, *store, {"a", "b", "<removed>", "d", "e"}));
    ASSERT_EQ(store->Count, 4u);
    const char* expected[] = {"a", "b", "d", "e"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(store->Text(store->Records[i].Name), expected[i]);
        EXPECT_EQ(store->Records[i].Index, i);
    }
    const Bytes table = TableFile();
    const size_t slot4 = Builder::At(4, testdb::kName);
    EXPECT_TRUE(std::all_of(table.begin() + static_cast<long>(slot4),
                            table.begin() + static_cast<long>(slot4) + 72,
                            [](uint8_t x) { return x == 0; }));
}

TEST_F(FormatDbTest, FlushEdgeLists) {
    const struct {
        std::vector<std::string> list;
        uint32_t count;
    } cases[] = {
        {{"<removed>", "<removed>"}, 0},   // every record removed
        {{}, 0},                           // an empty list writes an empty database
        {{"<REMOVED>", "<removed> "}, 2},  // only the exact text counts
    };
    for (const auto& c : cases) {
        TFormatStore s;
        ASSERT_EQ(Add(s, "one"), FormatStoreResult::Stored);
        ASSERT_EQ(Add(s, "two"), FormatStoreResult::Stored);
        ASSERT_TRUE(FlushFormatDatabase(folder, s, c.list));
        EXPECT_EQ(s.Count, c.count);
        if (c.count == 0) {
            EXPECT_TRUE(PoolFile().empty());
        }
    }
}

TEST_F(FormatDbTest, FullTableIsReportedAndChangesNothing) {
    for (uint32_t i = 0; i < kFormatMaxRecords; ++i)
        ASSERT_EQ(Add(*store, "f"), FormatStoreResult::Stored);
    const uint32_t used = store->Pool.Used;
    // The refused record adds no pool bytes and leaves slot 999 with an empty name reference.
    EXPECT_EQ(Add(*store, "one more"), FormatStoreResult::Full);
    EXPECT_EQ(store->Count, kFormatMaxRecords);
    EXPECT_EQ(store->Pool.Used, used);
    EXPECT_EQ(store->Records[999].Name, (PoolRef{0, 0}));
}

TEST_F(FormatDbTest, UpdateOutsideTheEditorsSlotsIsRefused) {
    // Each of these indices is refused without adding pool bytes. 998 is accepted, and storing
    // into it does not raise the count.
    for (int32_t index : {999, 1000, -1, INT32_MIN}) {
        EXPECT_EQ(store->UpdateRecord(index, "n", "", "", 0, "", "", 0, "", ""),
                  FormatStoreResult::BadIndex);
    }
    EXPECT_EQ(store->Pool.Used, 0u);
    EXPECT_EQ(store->UpdateRecord(998, "n", "", "", 0, "", "", 0, "", ""),
              FormatStoreResult::Stored);
    EXPECT_EQ(store->Count, 0u);  // an update never changes the count
}

TEST_F(FormatDbTest, UpdateKeepsTheChoosersByte) {
    ASSERT_EQ(Add(*store, "a"), FormatStoreResult::Stored);
    store->Records[0].Selected = 1;
    ASSERT_EQ(store->UpdateRecord(0, "b", "", "", 0, "", "", 0, "", ""), FormatStoreResult::Stored);
    // Update rewrites every field it is given but leaves the Selected byte that the chooser owns.
    EXPECT_EQ(store->Records[0].Selected, 1);
}

// A pool that cannot grow fails the whole Add or Update: the bytes already
// appended for the record are taken back and the slot stays as it was.
TEST_F(FormatDbTest, FailedGrowthChangesNothing) {
    ASSERT_EQ(Add(*store, "kept"), FormatStoreResult::Stored);
    const FormatRecord before = store->Records[0];
    const Bytes pool = PoolBytes(*store);
    // 5000 bytes is enough to force the pool to grow, and the single failed allocation makes that
    // growth fail. Case 0 is an Add and case 1 is an Update of record 0.
    const std::string big(5000, 'g');
    for (int which = 0; which < 2; ++which) {
        win32::FailNextVirtualAllocations(1);
        FormatStoreResult r =
            which == 0 ? Add(*store, "new", "", big.c_str())
                       : store->UpdateRecord(0, "new", "", "", 0, "", "", 0, "", big.c_str());
        // The failure is switched off before the checks, so the later Add can grow the pool.
        win32::FailNextVirtualAllocations(0);
        EXPECT_EQ(r, FormatStoreResult::NoMemory);
        EXPECT_EQ(store->Count, 1u);
        EXPECT_EQ(PoolBytes(*store), pool);
        EXPECT_EQ(std::memcmp(&store->Records[0], &before, sizeof before), 0);
    }
    EXPECT_EQ(Add(*store, "new", "", big.c_str()), FormatStoreResult::Stored);
}

TEST_F(FormatDbTest, SaveKeepsTheOldFilesWhenAWriteFails) {
    ASSERT_EQ(Add(*store, "old"), FormatStoreResult::Stored);
    ASSERT_TRUE(SaveFormatDatabase(folder, *store));
    const Bytes table = TableFile(), pool = PoolFile();
    // A folder at either .tmp path stops the save. Both old files must then be left byte for byte.
    // The count of 3 at the end is "old" plus the two "new" records added in the loop.
    for (const char* blocked : {"vzstr.dat.tmp", "vzfmt.dat.tmp"}) {
        fs::create_directories(fs::path(folder) / blocked /
                               "x");  // a folder where the file should go
        ASSERT_EQ(Add(*store, "new"), FormatStoreResult::Stored);
        EXPECT_FALSE(SaveFormatDatabase(folder, *store));
        EXPECT_EQ(TableFile(), table);
        EXPECT_EQ(PoolFile(), pool);
        fs::remove_all(fs::path(folder) / blocked);
    }
    EXPECT_TRUE(SaveFormatDatabase(folder, *store));
    TFormatStore loaded;
    ASSERT_EQ(LoadFormatDatabase(folder, loaded), FormatDbStatus::Loaded);
    EXPECT_EQ(loaded.Count, 3u);
}

// The files always land in the program folder, whatever the current folder
// is (a file dialog may have changed it).
TEST_F(FormatDbTest, FilesGoToTheProgramFolder) {
    // The folder returned is the program folder set in SetUp.
    EXPECT_EQ(FormatDatabaseFolder(), folder);
    const fs::path elsewhere = fs::path(folder) / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path before = fs::current_path();
    // The current folder is moved away and then restored right after the save. Only the program
    // folder may receive the files.
    fs::current_path(elsewhere);
    ASSERT_EQ(Add(*store, "a"), FormatStoreResult::Stored);
    const bool saved = SaveFormatDatabase(FormatDatabaseFolder(), *store);
    fs::current_path(before);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(FormatDatabaseExists(folder));
    EXPECT_FALSE(fs::exists(elsewhere / "vzfmt.dat"));
    EXPECT_FALSE(fs::exists(elsewhere / "vzstr.dat"));
}

// Damaged databases are refused as a whole and the store keeps what it had.
TEST_F(FormatDbTest, DamagedDatabasesAreRefused) {
    auto good = [] {
        Builder b;
        b.Add({"JPEG", ".jpg", {0xFF, 0xD8}, 0, "[2,I]", {}, 0, "[0,B]==255", "Images"});
        b.Add({"PNG", ".png", {0x89, 'P'}, 0, "", {}, 100, "", ""});
        return b;
    };
    const struct {
        const char* what;
        void (*damage)(Builder&);
    } cases[] = {
        {"short table", [](Builder& b) { b.Table().pop_back(); }},
        {"long table", [](Builder& b) { b.Table().push_back(0); }},
        {"empty table", [](Builder& b) { b.Table().clear(); }},
        {"count 1001", [](Builder& b) { b.SetCount(1001); }},
        {"count all ones", [](Builder& b) { b.SetCount(0xFFFFFFFFu); }},
        {"offset at the pool's end",
         [](Builder& b) { b.SetRef(1, testdb::kName, static_cast<uint32_t>(b.Pool().size()), 1); }},
        {"length past the end",
         [](Builder& b) {
             b.SetRef(0, testdb::kGroup, 0, static_cast<uint32_t>(b.Pool().size() + 1));
         }},
        {"wrapping run", [](Builder& b) { b.SetRef(0, testdb::kSignature, 0xFFFFFFF0u, 0x20); }},
        {"text without NUL", [](Builder& b) { b.SetRef(0, testdb::kName, 0, 2); }},
        {"script without NUL",
         [](Builder& b) {
             const size_t at = Builder::At(0, testdb::kSizeFromFile);
             b.SetRef(0, testdb::kSizeFromFile, testsupport::Get32(b.Table(), at),
                      testsupport::Get32(b.Table(), at + 4) - 1);
         }},
        {"truncated pool", [](Builder& b) { b.Pool().erase(b.Pool().end() - 3, b.Pool().end()); }},
        {"empty pool", [](Builder& b) { b.Pool().clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormatStore held;
        ASSERT_EQ(Add(held, "held"), FormatStoreResult::Stored);
        Builder b = good();
        c.damage(b);
        b.WriteTo(folder);
        std::string why;
        // A damaged database gives a non-empty reason, and the held store keeps its single "held"
        // record.
        EXPECT_EQ(LoadFormatDatabase(folder, held, &why), FormatDbStatus::Damaged);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(held.Count, 1u);
        EXPECT_STREQ(held.Text(held.Records[0].Name), "held");
    }
}

TEST_F(FormatDbTest, AcceptedOddities) {
    const struct {
        const char* what;
        void (*change)(Builder&);
        uint32_t count;
    } cases[] = {
        {"a full table of 1000 empty records", [](Builder& b) { b.SetCount(1000); }, 1000},
        {"a bad reference past the count",
         [](Builder& b) { b.SetRef(5, testdb::kName, 0xFFFFFFF0u, 9); }, 1},
        {"a zero length with any offset",
         [](Builder& b) { b.SetRef(0, testdb::kGroup, 0xFFFFFFF0u, 0); }, 1},
        {"signature bytes without NUL", [](Builder& b) { b.SetRef(0, testdb::kSignature, 0, 2); },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Builder b;
        b.Add({"GIF", ".gif", {'G', 'I', 'F'}});
        c.change(b);
        b.WriteTo(folder);
        TFormatStore s;
        ASSERT_EQ(LoadFormatDatabase(folder, s), FormatDbStatus::Loaded);
        EXPECT_EQ(s.Count, c.count);
    }
}

TEST_F(FormatDbTest, MissingFilesLeaveTheStoreAlone) {
    Builder b;
    b.Add({"GIF", ".gif"});
    // Both files are written again in each round, then one is removed. Either file missing makes
    // the database absent, and loading returns Missing without touching the held store.
    for (const char* missing : {"vzfmt.dat", "vzstr.dat"}) {
        b.WriteTo(folder);
        fs::remove(fs::path(folder) / missing);
        TFormatStore held;
        ASSERT_EQ(Add(held, "held"), FormatStoreResult::Stored);
        EXPECT_FALSE(FormatDatabaseExists(folder));
        EXPECT_EQ(LoadFormatDatabase(folder, held), FormatDbStatus::Missing);
        EXPECT_EQ(held.Count, 1u);
    }
}

TEST_F(FormatDbTest, LoadedRecordsResolveInPlace) {
    Builder b;
    b.Add({"JPEG", ".jpg", {0xFF, 0xD8}, 0, "[2,I]", {}, 5, "[0,B]==255", "Images", 1});
    b.WriteTo(folder);
    ASSERT_EQ(LoadFormatDatabase(folder, *store), FormatDbStatus::Loaded);
    const FormatRecord& r = store->Records[0];
    EXPECT_STREQ(store->Text(r.Name), "JPEG");
    EXPECT_STREQ(store->Text(r.SizeFromFile), "[2,I]");
    // An empty reference resolves to "" rather than to no text.
    EXPECT_STREQ(store->Text(r.Footer), "");
    EXPECT_EQ(store->Bytes(r.Signature).Size, 2u);
    EXPECT_EQ(r.MaxSize, 5);
    EXPECT_EQ(r.Selected, 1);
    // The pool is held whole: capacity and used are the file's size.
    EXPECT_EQ(store->Pool.Used, b.Pool().size());
    // A reference starting at the pool's end also resolves to "".
    EXPECT_STREQ(store->Text(PoolRef{store->Pool.Used, 1}), "");
}

TEST_F(FormatDbTest, ShrinkingEndsAtTheUsedSize) {
    ASSERT_EQ(Add(*store, "abc"), FormatStoreResult::Stored);
    // After shrinking, capacity equals Used. The next Add must grow the pool again, and the
    // earlier texts must still be readable.
    store->ShrinkPool();
    EXPECT_EQ(store->Pool.Capacity, store->Pool.Used);
    EXPECT_STREQ(store->Text(store->Records[0].Name), "abc");
    ASSERT_EQ(Add(*store, "def"), FormatStoreResult::Stored);  // grows again
    EXPECT_STREQ(store->Text(store->Records[1].Name), "def");
}

}  // namespace

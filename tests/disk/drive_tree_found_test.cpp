// Finds of the scans kept in a slot's result stores: a result folder lists
// them as rows, and their rows are recovered from the raw byte range (format
// search) or from the file record found at a position (record search).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace drivetreetest;
namespace fs = std::filesystem;

namespace {

// Adds a result group with the finds to a store; returns the group's index.
uint32_t AddFinds(TGenericScanResult& store,
                  const std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>>& finds) {
    TFoundFile group{};
    group.Name = store.Pool.Append("bin", 4);
    const uint32_t groupIndex = store.Tree.AddChild(TAbstractTree<TFoundFile>::kRoot, &group);
    for (const auto& [name, range] : finds) {
        TFoundFile f{};
        f.Name = store.Pool.Append(name.c_str(), static_cast<uint32_t>(name.size() + 1));
        f.Start = range.first;
        f.Size = range.second;
        store.Tree.AddChild(groupIndex, &f);
    }
    return groupIndex;
}

TListItem* RowNamed(Window& w, const std::string& caption) {
    for (int i = 0; i < w.files->Items->Count; ++i)
        if (caption == w.files->Items->Item[i]->Caption.c_str()) return w.files->Items->Item[i];
    return nullptr;
}

TEST(Found, FormatSearchFindsListAndRecoverFromTheirRange) {
    const auto v = fixtures::FindVolume("fat16");
    ASSERT_TRUE(v);
    const std::string image = fixtures::PathOf(v->image);
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(image);
    ASSERT_FALSE(bytes.empty());
    const std::string dir = testsupport::FreshFolder("found_formats");

    Window w;
    TTreeNode* source = w.AddImageSource(image);
    ASSERT_TRUE(w.Click(source));
    TGenericScanResult& store = *w.cache.Slot(0)->Store(SCAN_FORMATS);
    // 16 sectors make one piece of the copy: a find of exactly two pieces,
    // one with a tail, an empty one and one whose name carries the deleted mark.
    const uint32_t group = AddFinds(store, {{"two_pieces.bin", {4096, 16384}},
                                            {"tail.bin", {8192, 10000}},
                                            {"empty.bin", {512, 0}},
                                            {"?eleted.bin", {0, 700}}});
    store.Done = 1;
    TTreeNode* folder = w.items.AddChildItemEx(source, "bin", 38, SCAN_FORMATS, group);
    ASSERT_TRUE(w.Click(folder));
    ASSERT_EQ(w.files->Items->Count, 4);

    TFileExtractor extractor;
    extractor.Cache = &w.cache;
    extractor.DestinationFolder = dir.c_str();
    struct Case {
        const char* row;
        const char* file;
        uint64_t start, size;
    };
    const Case cases[] = {{"two_pieces.bin", "two_pieces.bin", 4096, 16384},
                          {"tail.bin", "tail.bin", 8192, 10000},
                          {"empty.bin", "empty.bin", 512, 0},
                          {"?eleted.bin", "_eleted.bin", 0, 700}};
    for (const Case& c : cases) {
        TListItem* row = RowNamed(w, c.row);
        ASSERT_NE(row, nullptr) << c.row;
        VZ_RecoverRequest request;
        request.SourceNode = folder;
        request.FileRow = row;
        EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), 1u) << c.row;
        const std::vector<uint8_t> got = testsupport::ReadBytes(dir + "/" + c.file);
        const std::vector<uint8_t> want(bytes.begin() + static_cast<long>(c.start),
                                        bytes.begin() + static_cast<long>(c.start + c.size));
        EXPECT_EQ(got, want) << c.row;
        // Into memory, the same bytes.
        request.Flags = VZ_RECOVER_TO_MEMORY;
        auto* block = reinterpret_cast<uint8_t*>(w.cache.RecoverFile(&extractor, &request));
        ASSERT_NE(block, nullptr) << c.row;
        if (!want.empty()) {
            EXPECT_EQ(std::memcmp(block, want.data(), want.size()), 0) << c.row;
        }
        std::free(block);
    }
    EXPECT_EQ(w.Failures(), std::vector<std::string>{});
}

TEST(Found, RecordSearchFindRecoversFromItsPosition) {
    const auto v = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(v);
    const std::string image = fixtures::PathOf(v->image);
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(image);
    const auto manifest = fixtures::Manifest(v->name);
    const auto tiny = fixtures::Find(manifest, "tiny.txt");
    const auto medium = fixtures::Find(manifest, "medium.bin");
    ASSERT_TRUE(tiny && medium);
    // The FILE records that name the files, found as the record search finds them.
    auto recordOf = [&](const std::u16string& name) -> uint64_t {
        std::string needle(reinterpret_cast<const char*>(name.data()), name.size() * 2);
        for (uint64_t at = 0; at + 1024 <= bytes.size(); at += 1024) {
            if (std::memcmp(&bytes[at], "FILE", 4) != 0) continue;
            if (std::string(reinterpret_cast<const char*>(&bytes[at]), 1024).find(needle) !=
                std::string::npos)
                return at;
        }
        return 0;
    };
    const uint64_t tinyAt = recordOf(u"tiny.txt"), mediumAt = recordOf(u"medium.bin");
    ASSERT_NE(tinyAt, 0u);
    ASSERT_NE(mediumAt, 0u);
    const std::string dir = testsupport::FreshFolder("found_records");

    Window w;
    TTreeNode* source = w.AddImageSource(image);
    ASSERT_TRUE(w.Click(source));
    TGenericScanResult& store = *w.cache.Slot(0)->Store(SCAN_NTFS_RECORDS);
    const uint32_t group = AddFinds(
        store, {{"tiny.txt", {tinyAt, tiny->size}}, {"medium.bin", {mediumAt, medium->size}}});
    TTreeNode* folder = w.items.AddChildItemEx(source, "txt", 38, SCAN_NTFS_RECORDS, group);
    ASSERT_TRUE(w.Click(folder));
    TFileExtractor extractor;
    extractor.Cache = &w.cache;
    extractor.DestinationFolder = dir.c_str();
    for (const auto& e : {*tiny, *medium}) {
        TListItem* row = RowNamed(w, e.path);
        ASSERT_NE(row, nullptr) << e.path;
        VZ_RecoverRequest request;
        request.SourceNode = folder;
        request.FileRow = row;
        EXPECT_NE(w.cache.RecoverFile(&extractor, &request), 0u) << e.path;
        EXPECT_EQ(testsupport::ReadBytes(dir + "/" + e.path), *e.Content()) << e.path;
    }
    // A find at position 0 is read there (the boot sector, no FILE record),
    // never taken for record 0, whose data is the $MFT.
    const uint32_t zeroGroup = AddFinds(store, {{"zero.bin", {0, 4096}}});
    TTreeNode* zeroFolder = w.items.AddChildItemEx(source, "bin", 38, SCAN_NTFS_RECORDS, zeroGroup);
    ASSERT_TRUE(w.Click(zeroFolder));
    TListItem* zero = RowNamed(w, "zero.bin");
    ASSERT_NE(zero, nullptr);
    VZ_RecoverRequest request;
    request.SourceNode = zeroFolder;
    request.FileRow = zero;
    EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), 0u);
    EXPECT_TRUE(testsupport::ReadBytes(dir + "/zero.bin").empty());
}

// Rows of stored finds: a name outside the pool's used part shows empty; the
// dates show only when the first time is set, and then all three are shown.
TEST(Found, RowsOfStoredFinds) {
    Window w;
    TGenericScanResult store;
    store.Reset();
    const PoolRef name = store.Pool.Append("found.jpg", 10);
    struct Case {
        PoolRef name;
        uint64_t times[3];
        const char* caption;
        bool dates[3];
    };
    const uint64_t t = 132000000000000000ull;  // a day in 2019
    const Case cases[] = {{name, {0, 0, 0}, "found.jpg", {false, false, false}},
                          {name, {t, 0, t}, "found.jpg", {true, true, true}},
                          {name, {0, t, t}, "found.jpg", {false, false, false}},
                          {{store.Pool.Used, 4}, {0, 0, 0}, "", {false, false, false}},
                          {{name.Offset, 0}, {0, 0, 0}, "", {false, false, false}}};
    for (const Case& c : cases) {
        w.files->Items->Clear();
        TFoundFile f{};
        f.Name = c.name;
        f.Size = 1234;
        for (int i = 0; i < 3; ++i) {
            f.Times[i].dwLowDateTime = static_cast<uint32_t>(c.times[i]);
            f.Times[i].dwHighDateTime = static_cast<uint32_t>(c.times[i] >> 32);
        }
        EXPECT_TRUE(RenderFoundFile(&f, &store, 7, &w.status));
        ASSERT_EQ(w.files->Items->Count, 1);
        TListItem* row = w.files->Items->Item[0];
        EXPECT_EQ(std::string(row->Caption.c_str()), c.caption);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(row->Data), 7u);
        EXPECT_EQ(std::string(row->SubItems->Strings[5].c_str()), "1234");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!row->SubItems->Strings[2 + i].IsEmpty(), c.dates[i])
                << c.caption << " date " << i;
    }
}

// A result folder of the FAT folder search is not recovered from; text and
// partition results list nothing.
TEST(Found, OtherResultKinds) {
    const auto v = fixtures::FindVolume("fat12");
    ASSERT_TRUE(v);
    Window w;
    TTreeNode* source = w.AddImageSource(fixtures::PathOf(v->image));
    ASSERT_TRUE(w.Click(source));
    for (int kind : {SCAN_TEXT, SCAN_PARTITIONS}) {
        TTreeNode* folder = w.items.AddChildItemEx(source, "r", 38, kind, 1);
        EXPECT_TRUE(w.Click(folder));
        EXPECT_EQ(w.files->Items->Count, 0) << kind;
    }
    TTreeNode* bad = w.items.AddChildItemEx(source, "r", 38, 9, 1);
    EXPECT_FALSE(w.Click(bad));
    EXPECT_TRUE(w.WasReported("Invalid second scan type flag for this folder"));
    EXPECT_EQ(w.progressStarts, w.progressStops);
}

}  // namespace

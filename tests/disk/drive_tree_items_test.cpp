// Pure helpers of the items and the recovery (tables of cases), and the
// cache's behaviour on its failure paths and on reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "disk/cache/free_name.h"
#include "disk/source/target_name.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace drivetreetest;

namespace {

TEST(Items, CommandNames) {
    Window w;
    const std::pair<int, const char*> cases[] = {{0, "< Click here to add a drive image ... >"},
                                                 {1, "< Advanced NTFS Scan >"},
                                                 {2, "< Advanced FAT Scan >"},
                                                 {3, "< Update drives >"},
                                                 {4, "< Generic Scan >"},
                                                 {5, "< Search for text >"},
                                                 {6, "< Partition Scan >"},
                                                 {7, "< Rescan >"},
                                                 {8, "< Rescan >"},
                                                 {9, "???"},
                                                 {-1, "???"}};
    for (const auto& [id, caption] : cases)
        EXPECT_EQ(std::string(GetCommandName(nullptr, id).c_str()), caption) << id;
    EXPECT_TRUE(w.WasReported("Internal error. GetCommandName: Invalid command id"));
}

TEST(Items, PackBytesLE) {
    const uint8_t bytes[] = {'.', 't', 'x', 't', 'z'};
    const std::pair<int, uint32_t> cases[] = {
        {0, 0}, {1, 0x2E}, {2, 0x742E}, {4, 0x7478742E}, {5, 0x7478742E}};
    for (const auto& [n, value] : cases) EXPECT_EQ(PackBytesLE(bytes, n), value) << n;
}

TEST(Items, ChildRecordsCopyTheParentOrStartFresh) {
    Window w;
    TTreeNode* source = w.AddImageSource("/some/image.img");
    TreeNodeDataOf(source)->FileSystem = FS_FAT16;
    TTreeNode* folder = w.items.AddChildItem(source, 33, "docs", 7, 0, 0);
    ASSERT_NE(folder, nullptr);
    const TreeNodeData* r = TreeNodeDataOf(folder);
    EXPECT_EQ(r->ItemType, ITEM_TYPE_FOLDER);
    EXPECT_EQ(r->Param, 7u);
    EXPECT_EQ(r->FileSystem, FS_FAT16);
    EXPECT_STREQ(r->Source.ImageFileName, "/some/image.img");
    EXPECT_NE(r->Source.ImageFileName, TreeNodeDataOf(source)->Source.ImageFileName);
    EXPECT_EQ(folder->SelectedIndex, 32);
    TTreeNode* found = w.items.AddChildItemEx(folder, "jpg", 38, SCAN_FORMATS, 5);
    EXPECT_EQ(TreeNodeDataOf(found)->ItemType, ITEM_TYPE_RESULT_FOLDER);
    EXPECT_EQ(TreeNodeDataOf(found)->Param, 0u);
    EXPECT_EQ(TreeNodeDataOf(found)->NodeIndex, 5);
    EXPECT_EQ(found->SelectedIndex, 38);
    // A parent without a record gives a fresh record.
    TTreeNode* bare = w.tree->Items->AddChild(nullptr, "bare");
    TTreeNode* child = w.items.AddChildItem(bare, 33, "x", 0, 0, 0);
    EXPECT_EQ(TreeNodeDataOf(child)->Source.ImageFileName, nullptr);
    EXPECT_EQ(TreeNodeDataOf(child)->FileSystem, FS_NOT_LOADED);
}

// A folder is named in the message list by its drive and its folders: an
// image's root ends with '/', a partition is named with its disk, and the
// group that holds the drives is no part of it.
TEST(Items, FolderPlaces) {
    Window w;
    TTreeNode* images = w.tree->Items->AddChild(nullptr, "Images");
    TreeNodeData* group = NewTreeNodeData();
    group->ItemType = ITEM_TYPE_GROUP;
    images->Data = group;
    TTreeNode* image = w.items.AddChildItem(images, 27, "fat16.img", 0, 0, 0);
    TreeNodeDataOf(image)->ItemType = ITEM_TYPE_SOURCE;
    TTreeNode* docs = w.items.AddChildItem(image, 33, "docs", 7, 0, 0);
    TTreeNode* level2 = w.items.AddChildItem(docs, 33, "level2", 9, 0, 0);
    TTreeNode* disk = w.AddPhysicalSource(0);
    TTreeNode* partition = w.items.AddChildItem(disk, 27, "Partition1 - FAT16", 0, 0, 0);
    TreeNodeDataOf(partition)->ItemType = ITEM_TYPE_SOURCE;
    TTreeNode* gone = w.items.AddChildItem(partition, 34, "?onedir", 11, 0, 0);
    const std::pair<TTreeNode*, std::string> cases[] = {
        {image, "fat16.img/"},
        {docs, "fat16.img/docs"},
        {level2, "fat16.img/docs/level2"},
        {partition, "Hard Drive/Partition1 - FAT16/"},
        {gone, "Hard Drive/Partition1 - FAT16/?onedir"},
        {disk, "Hard Drive/"},
    };
    for (const auto& [node, place] : cases) EXPECT_EQ(FolderPlaceOf(node), place);
}

TEST(Recovery, NumberedNames) {
    const std::pair<const char*, const char*> cases[] = {{"photo.jpg", "photo (2).jpg"},
                                                         {"archive.tar.gz", "archive.tar (2).gz"},
                                                         {".bashrc", ".bashrc (2)"},
                                                         {"README", "README (2)"}};
    for (const auto& [name, numbered] : cases) EXPECT_EQ(NumberedName(name, 2), numbered) << name;
    const std::string longName(260, 'a');
    EXPECT_LE(NumberedName(longName + ".txt", 12).size(), 255u);
    // A long extension stays while a byte of the stem still fits before the
    // number (the stem is cut on a character boundary), else it goes; the
    // result stays within 255 bytes.
    const std::string e249(249, 'e');
    const std::pair<std::string, std::string> longExtensions[] = {
        {"xy." + e249, "x (2)." + e249},
        {"xy.e" + e249, "xy (2)"},
        {"a." + std::string(253, 'b'), "a (2)"},
        {"\xC3\xA9\xC3\xA9." + std::string(247, 'e'), "\xC3\xA9 (2)." + std::string(247, 'e')},
    };
    for (const auto& [name, numbered] : longExtensions) {
        EXPECT_EQ(NumberedName(name, 2), numbered) << name.size();
        EXPECT_LE(NumberedName(name, 2).size(), 255u) << name.size();
    }
}

// A name over 255 bytes loses the end of its stem, never its extension, and
// never half a character.
TEST(Recovery, LongNamesKeepTheirExtension) {
    std::string accented;
    for (int i = 0; i < 150; ++i) accented += "\xC3\xA9";  // 'é', two bytes each
    const struct {
        std::string name, cleaned;
    } cases[] = {
        {std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {accented + ".jpeg", accented.substr(0, 250) + ".jpeg"},
        {std::string(300, 'a'), std::string(255, 'a')},
        {"." + std::string(300, 'h'), "." + std::string(254, 'h')},
        {"a." + std::string(300, 'b'), "a." + std::string(253, 'b')},
        {std::string(200, 'c') + ".tar.gz", std::string(200, 'c') + ".tar.gz"},
    };
    for (const auto& c : cases) {
        const std::string cleaned = CleanTargetName(c.name);
        EXPECT_EQ(cleaned, c.cleaned) << c.name.size();
        EXPECT_LE(cleaned.size(), 255u);
    }
    EXPECT_EQ(NumberedName(CleanTargetName(std::string(300, 'a') + ".txt"), 2),
              std::string(247, 'a') + " (2).txt");
}

TEST(Recovery, FreeNamesNeverReplaceAFile) {
    const std::string dir = testsupport::FreshFolder("free_names");
    std::ofstream(dir + "/a.txt") << "old";
    std::ofstream(dir + "/a (2).txt") << "old";
    EXPECT_EQ(ReserveFreeName(dir, "a.txt"), "a (3).txt");
    EXPECT_EQ(ReserveFreeName(dir, "../a.txt"), ".._a.txt");
    EXPECT_EQ(ReserveFreeName(dir, ".."), "__");
    std::ifstream in(dir + "/a.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

// Progress starts and stops balance whatever way the listing ends.
TEST(Listing, ProgressBalancesOnFailures) {
    Window w;
    TTreeNode* missing = w.AddImageSource("/nonexistent/image.img");
    EXPECT_FALSE(w.Click(missing));
    TTreeNode* bare = w.tree->Items->AddChild(nullptr, "no record");
    EXPECT_FALSE(w.Click(bare));
    EXPECT_TRUE(w.WasReported("(TreeNodeData*)Selected->Data=0 !"));
    EXPECT_EQ(w.progressStarts, w.progressStops);
    EXPECT_GT(w.progressStarts, 0);
}

TEST(Listing, ImageWithoutFileSystemIsUnsupported) {
    const std::string dir = testsupport::FreshFolder("raw");
    const std::string path = dir + "/zeros.img";
    std::ofstream(path, std::ios::binary) << std::string(1 << 20, '\0');
    Window w;
    EXPECT_FALSE(w.Click(w.AddImageSource(path)));
    EXPECT_EQ(w.progressStarts, w.progressStops);
}

TEST(Listing, GroupToggles) {
    Window w;
    TTreeNode* group = w.tree->Items->AddChild(nullptr, "[ Disk Images ]");
    TreeNodeData* record = NewTreeNodeData();
    record->ItemType = ITEM_TYPE_GROUP;
    group->Data = record;
    w.tree->Items->AddChild(group, "child");
    w.treeClickState = 2;
    EXPECT_TRUE(w.Click(group));
    EXPECT_TRUE(group->Expanded);
    EXPECT_EQ(w.treeClickState, 0u);
    EXPECT_TRUE(w.Click(group));
    EXPECT_FALSE(group->Expanded);
    EXPECT_EQ(w.progressStarts, 0);
}

class Fixture : public testing::Test {
protected:
    void SetUp() override {
        auto v = fixtures::FindVolume("fat16");
        ASSERT_TRUE(v);
        path = fixtures::PathOf(v->image);
    }
    std::string path;
};

TEST_F(Fixture, FatSourceShowsItsCommandsAndReloadEmptiesStores) {
    Window w;
    TTreeNode* source = w.AddImageSource(path);
    ASSERT_TRUE(w.Click(source));
    std::vector<std::string> commands;
    for (TTreeNode* c = source->getFirstChild(); c; c = c->getNextSibling())
        if (TreeNodeDataOf(c)->ItemType == ITEM_TYPE_COMMAND) commands.push_back(c->Text.c_str());
    // The children are sorted after the listing (the window's order puts "< Rescan >" last).
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands, (std::vector<std::string>{"< Advanced FAT Scan >", "< Advanced NTFS Scan >",
                                                  "< Generic Scan >", "< Rescan >"}));
    // A second click lists anew: the children are rebuilt, not added again.
    const int children = source->Count;
    const int rows = w.files->Items->Count;
    ASSERT_TRUE(w.Click(source));
    EXPECT_EQ(source->Count, children);
    EXPECT_EQ(w.files->Items->Count, rows);
    VZPluginSlot* slot = w.cache.Slot(0);
    slot->Store(SCAN_FORMATS)->Done = 1;
    EXPECT_TRUE(slot->IsScanned(SCAN_FORMATS));
    EXPECT_FALSE(slot->IsScanned(3));
    EXPECT_TRUE(w.WasReported("VZPluginSlot::IsScanned => itemID_Flags=? (unknown scan type)"));
    // A second click lists anew; a reload empties the stores of the slot.
    ASSERT_TRUE(w.Click(source, true));
    EXPECT_EQ(w.cache.Count, 1);
    EXPECT_FALSE(slot->IsScanned(SCAN_FORMATS));
    EXPECT_EQ(w.progressStarts, w.progressStops);
}

TEST_F(Fixture, SourceLoadedWithoutAnalysisIsAnalysedWhenListed) {
    Window w;
    VZ_Source source{};
    source.ImageFileName = path.data();
    source.Flags = VZ_FILE;
    VZPluginSlot* slot = w.cache.GetSourceFromCache(&source, false, false);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Analysed, 0);
    EXPECT_EQ(slot->FatTable, nullptr);
    ASSERT_TRUE(w.Click(w.AddImageSource(path)));
    EXPECT_EQ(w.cache.Count, 1);
    EXPECT_EQ(slot->Analysed, 1);
    EXPECT_NE(slot->FatTable, nullptr);
}

TEST_F(Fixture, TheLastFiveSlotsAreNeverUsed) {
    Window w;
    w.cache.Count = kCacheUsableSlots;  // slots without a loaded source are never matched
    VZ_Source source{};
    source.ImageFileName = path.data();
    source.Flags = VZ_FILE;
    EXPECT_EQ(w.cache.GetSourceFromCache(&source, true, false), nullptr);
    EXPECT_TRUE(w.WasReported("cache overflow: too many disks loaded"));
    w.cache.Count = 0;
    EXPECT_NE(w.cache.GetSourceFromCache(&source, true, false), nullptr);
    // The same path in other letter case is another source.
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    VZ_Source other = source;
    other.ImageFileName = upper.data();
    EXPECT_EQ(w.cache.GetSourceFromCache(&other, true, false), nullptr);
    EXPECT_EQ(w.cache.Count, 1);
}

TEST_F(Fixture, NodeRecordsFindTheirSlot) {
    Window w;
    TTreeNode* source = w.AddImageSource(path);
    EXPECT_EQ(w.cache.FindSlot(TreeNodeDataOf(source)), nullptr);
    ASSERT_TRUE(w.Click(source));
    EXPECT_EQ(w.cache.FindSlot(TreeNodeDataOf(source)), w.cache.Slot(0));
    // Every child record names the same source.
    for (TTreeNode* c = source->getFirstChild(); c; c = c->getNextSibling())
        if (TreeNodeDataOf(c)) {
            EXPECT_EQ(w.cache.FindSlot(TreeNodeDataOf(c)), w.cache.Slot(0));
        }
}

TEST(Reload, NtfsFolderRecordsOutliveAReload) {
    const auto v = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(v);
    Window w;
    TTreeNode* source = w.AddImageSource(fixtures::PathOf(v->image));
    ASSERT_TRUE(w.Click(source));
    TTreeNode* docs = nullptr;
    for (TTreeNode* c = source->getFirstChild(); c; c = c->getNextSibling())
        if (std::string(c->Text.c_str()) == "docs") docs = c;
    ASSERT_NE(docs, nullptr);
    // A copy of the folder's record outlives its node, as a search result's does.
    TTreeNode* kept = w.tree->Items->AddChild(nullptr, "kept");
    kept->Data = CopyTreeNodeData(TreeNodeDataOf(docs));
    ASSERT_TRUE(w.Click(source, true));
    EXPECT_TRUE(w.Click(kept));
    ASSERT_TRUE(w.Click(kept, true));
    EXPECT_EQ(w.progressStarts, w.progressStops);
}

// An NTFS volume opened without analysis (image saving, the size dialog)
// lists its files when it is clicked later, not "No deleted files found".
TEST(Analysis, NtfsLoadedWithoutAnalysisListsItsFiles) {
    const auto v = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(v);
    std::string path = fixtures::PathOf(v->image);
    Window w;
    VZ_Source source{};
    source.ImageFileName = path.data();
    source.Flags = VZ_FILE;
    ASSERT_NE(w.cache.GetSourceFromCache(&source, false, false), nullptr);
    ASSERT_TRUE(w.Click(w.AddImageSource(path)));
    EXPECT_EQ(w.warnings, std::vector<std::string>{});
    EXPECT_GT(w.files->Items->Count, 10);
    EXPECT_EQ(w.cache.Count, 1);
}

TEST_F(Fixture, RecoverRefusals) {
    Window w;
    TTreeNode* source = w.AddImageSource(path);
    ASSERT_TRUE(w.Click(source));
    TListItem* row = nullptr;
    for (int i = 0; i < w.files->Items->Count && !row; ++i)
        if (!IsFolderRow(w.files->Items->Item[i])) row = w.files->Items->Item[i];
    ASSERT_NE(row, nullptr);
    TFileExtractor extractor;
    extractor.Cache = &w.cache;
    VZ_RecoverRequest request;
    request.SourceNode = source;
    request.FileRow = row;
    // No destination folder.
    EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), 0u);
    EXPECT_TRUE(w.WasReported("Destination folder must be specified!"));
    // Size only wins over memory, and gives the listed size.
    request.Flags = VZ_RECOVER_SIZE_ONLY | VZ_RECOVER_TO_MEMORY;
    const uint64_t size = std::stoull(row->SubItems->Strings[5].c_str());
    EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), size);
    // An unreadable size text is a failure, not an exception.
    const char* sizes[] = {"", "12a", "-1", "99999999999999999999999"};
    for (const char* text : sizes) {
        row->SubItems->Strings[5] = text;
        EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), 0u) << text;
    }
    // A command node's rows are refused.
    TTreeNode* command = nullptr;
    for (TTreeNode* c = source->getFirstChild(); c; c = c->getNextSibling())
        if (TreeNodeDataOf(c)->ItemType == ITEM_TYPE_COMMAND) command = c;
    row->SubItems->Strings[5] = "1";
    request.SourceNode = command;
    EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), 0u);
    EXPECT_TRUE(w.WasReported(
        "ITEM_TYPE_COMMAND, ITEM_TYPE_GROUP or ITEM_TYPE_SEPARATOR cannot have the files..."));
}

}  // namespace

namespace {

// Icons of file types come from the system's file-type view; each distinct
// icon is added once per image list, faded or not, however many rows ask.
TEST(Icons, CachedPerListExtensionAndFading) {
    ResetFileTypeIconCache();
    TImageList list(nullptr);
    EXPECT_EQ(GetFileTypeIcon(&list, ".", false), -1);
    EXPECT_EQ(GetFileTypeIcon(&list, "", false), -1);
    EXPECT_EQ(GetFileTypeIcon(&list, ".no-such-extension-here", false), -1);
    const int plain = GetFileTypeIcon(&list, ".txt", false);
    ASSERT_GE(plain, 0) << "the MIME database (shared-mime-info) knows .txt";
    const int faded = GetFileTypeIcon(&list, ".txt", true);
    ASSERT_GE(faded, 0);
    EXPECT_NE(plain, faded);
    EXPECT_TRUE(list.GetEntry(faded)->faded);
    const int jpeg = GetFileTypeIcon(&list, ".jpeg", true);
    const int count = list.Count;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(GetFileTypeIcon(&list, ".txt", false), plain);
        EXPECT_EQ(GetFileTypeIcon(&list, ".txt", true), faded);
        EXPECT_EQ(GetFileTypeIcon(&list, ".jpeg", true), jpeg);
    }
    EXPECT_EQ(list.Count, count);
    // Another list gets its own images.
    TImageList other(nullptr);
    EXPECT_EQ(GetFileTypeIcon(&other, ".txt", false), 0);
}

}  // namespace

// Registration of finds: result folders by extension (any case), one folder
// per FAT folder find, partition finds as source nodes, and listing a filled
// store again.
#include <gtest/gtest.h>

#include "platform/vcl/mainthread.h"
#include "tests/support/scan/single_scan_window.h"
#include "tests/support/scratch.h"

using namespace singlescantest;

namespace {

// Each test gets a Window with one physical source, drive 2, and a generic-scan command under it.
// The scanner writes into this fixture's own store and reports through the window's status.
class Finds : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<Window>(testsupport::FreshFolderForThisTest());
        VZ_Source s{};
        s.PhysicalNumber = 2;
        s.Flags = VZ_PHYSICAL;
        command = w->AddCommand(w->AddSource(s, "disk"), CMD_GENERIC_SCAN);
        // The command is pointed at before any find is registered. The checks on the command's
        // children below read the folders the scanner added there.
        w->Point(command);
        // Resetting the store first means every test starts from an empty tree, so the first
        // result folder a test registers is node 1.
        store.Reset();
        scanner.Store = &store;
        scanner.Status = &w->status;
        // Names and starts in sectors are derived from this size: a FAT folder find at byte 4096
        // is named "Folder 00000008", and a partition at byte 1048576 is stored as sector 2048.
        scanner.SectorSize = 512;
    }
    // Sets every scanner field a find is built from, then registers it. The size defaults to 0, as
    // the FAT folder finds use it.
    void Register(uint32_t type, const std::string& name, const std::string& extension,
                  uint64_t start, uint64_t size = 0) {
        scanner.ScanType = type;
        scanner.SetFoundName(name);
        scanner.SetFoundExtension(extension);
        scanner.FoundStart = start;
        scanner.FoundSize = size;
        scanner.RegisterFileGeneric();
    }
    // Walks the root's children, which are the result folders, in tree order. It reads either each
    // folder's name or its extension from the store's text pool.
    std::vector<std::string> RootTexts(bool byName) {
        std::vector<std::string> out;
        for (uint32_t i = store.Tree.Root.FirstChild; i; i = store.Tree.Node(i)->NextSibling)
            out.push_back(store.Pool.TextAt(byName ? store.Tree.Node(i)->Name
                                                   : store.Tree.Node(i)->Extension));
        return out;
    }
    // Counts only the direct children of a node, which for a folder are its finds.
    uint32_t Children(uint32_t index) {
        uint32_t n = 0;
        for (uint32_t i = store.Tree.Node(index)->FirstChild; i;
             i = store.Tree.Node(i)->NextSibling)
            ++n;
        return n;
    }

    std::unique_ptr<Window> w;
    TTreeNode* command = nullptr;
    TGenericScanResult store;
    TScanner scanner;
};

TEST_F(Finds, ExtensionsOfAnyCaseShareOneLowerCaseFolder) {
    Register(SCAN_FORMATS, "a 0.JPG", ".JPG", 0, 10);
    EXPECT_EQ(scanner.HiveIndex, 1u) << "the first result folder is node 1";
    Register(SCAN_FORMATS, "a 1.jpg", ".jpg", 512, 10);
    Register(SCAN_FORMATS, "b 2.Png", ".Png", 1024, 10);
    Register(SCAN_FORMATS, "a 3.jPg", ".jPg", 2048, 10);
    EXPECT_EQ(RootTexts(false), (std::vector<std::string>{".jpg", ".png"}));
    // Each caption counts the finds of its folder, as the other engine's do.
    scanner.ShowGroupCaptions();
    EXPECT_EQ(w->ChildTexts(command), (std::vector<std::string>{".jpg (3)", ".png (1)"}));
    EXPECT_EQ(Children(1), 3u);
    EXPECT_EQ(scanner.FoundCounter, 4u);
    // The finds keep their own names.
    const TFoundFile* first = store.Find(store.Tree.Node(1)->FirstChild);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(store.NameOf(*first), "a 0.JPG");
    const TreeNodeData* r = TreeNodeDataOf(command->Item[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ItemType, ITEM_TYPE_RESULT_FOLDER);
    EXPECT_EQ(r->ResultKind, SCAN_FORMATS);
    EXPECT_EQ(r->NodeIndex, 1);
    // Both icon indexes are equal, so a result folder shows the same icon whether or not it is
    // selected.
    EXPECT_EQ(command->Item[0]->SelectedIndex, command->Item[0]->ImageIndex);
    EXPECT_EQ(w->folderRows, (std::vector<std::string>{".jpg", ".png"}));
}

TEST_F(Finds, StartsAreKeptRelativeToThePartition) {
    scanner.PartitionStart = 2048 * 512;
    Register(SCAN_FORMATS, "x", ".x", 2048 * 512 + 1536, 1);
    // The start is kept relative to the partition: 1048576 + 1536 minus a PartitionStart of
    // 1048576 gives 1536. Node 2 is the find, and node 1 is its folder.
    EXPECT_EQ(store.Find(2)->Start, 1536u);
}

TEST_F(Finds, EachFatFolderFindHasAFolderOfItsOwn) {
    // The three starts are bytes 4096, 8192 and 28672. Divided by 512 they give the decimal,
    // zero-padded folder names 8, 16 and 56.
    for (uint64_t start : {4096u, 8192u, 4096u * 7})
        Register(SCAN_FAT_FOLDERS, "folder " + std::to_string(start), "", start);
    // Named by its first sector, as the other engine names them, without a count.
    const std::vector<std::string> names = {"Folder 00000008", "Folder 00000016",
                                            "Folder 00000056"};
    EXPECT_EQ(RootTexts(true), names);
    scanner.ShowGroupCaptions();
    EXPECT_EQ(w->ChildTexts(command), names);
    for (uint32_t i = store.Tree.Root.FirstChild; i; i = store.Tree.Node(i)->NextSibling) {
        EXPECT_EQ(Children(i), 1u);
        // A FAT folder's single find has the same start as the folder that holds it.
        EXPECT_EQ(store.Tree.Node(store.Tree.Node(i)->FirstChild)->Start,
                  store.Tree.Node(i)->Start);
    }
    ASSERT_EQ(command->Count, 3);
    // The tree item's Param holds the start in bytes, 28672, not the sector number that its name
    // shows.
    EXPECT_EQ(TreeNodeDataOf(command->Item[2])->Param, 28672u);
    EXPECT_EQ(TreeNodeDataOf(command->Item[2])->ResultKind, SCAN_FAT_FOLDERS);
    EXPECT_EQ(command->Item[2]->ImageIndex, kScanImageFatFolder);
}

TEST_F(Finds, APartitionFindBecomesASourceNodeUnlessTheDiskIsAnImage) {
    scanner.PartitionDrive = 2;
    scanner.PartitionFlags = VZ_PHYSICAL;
    // 26214400 sectors of 512 bytes are 12.50 Gb.
    Register(SCAN_PARTITIONS, "NTFS", "", 2048 * 512, 26214400);
    ASSERT_EQ(command->Count, 1);
    EXPECT_EQ(std::string(command->Item[0]->Text.c_str()), "NTFS (12.50 Gb)  Sector 2048");
    const TreeNodeData* r = TreeNodeDataOf(command->Item[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ItemType, ITEM_TYPE_SOURCE);
    EXPECT_EQ(r->Source.PhysicalNumber, 2);
    EXPECT_EQ(r->Source.StartSector, 2048u);
    EXPECT_EQ(r->Source.ImageFileName, nullptr);
    EXPECT_EQ(store.Tree.Node(1)->Start, 2048u) << "stored, as by the other engine, in sectors";

    // With VZ_FILE the source cannot be added, so a debug line is reported and the command gains
    // no child. The store still records the partition folder, with a size of 0, shown as 0.00 Gb.
    scanner.PartitionFlags = VZ_FILE;
    Register(SCAN_PARTITIONS, "FAT32", "", 4096 * 512, 0);
    EXPECT_TRUE(
        w->WasReported("ItemManager::AddSource => [Debug] OpenFlag or FileName does not valid"));
    EXPECT_EQ(command->Count, 1);
    EXPECT_EQ(RootTexts(true), (std::vector<std::string>{"NTFS (12.50 Gb)  Sector 2048",
                                                         "FAT32 (0.00 Gb)  Sector 4096"}));
    // The partition folder's Extension.Length field carries the partition flags, here VZ_FILE,
    // rather than the length of a text.
    EXPECT_EQ(store.Tree.Node(2)->Extension.Length, VZ_FILE);
}

TEST_F(Finds, FindsWithoutAnExtensionShareANamedFolder) {
    Register(SCAN_FORMATS, "a 0", "", 0, 10);
    Register(SCAN_FORMATS, "a 1", "", 512, 10);
    EXPECT_EQ(RootTexts(false), (std::vector<std::string>{"(no extension)"}));
    scanner.ShowGroupCaptions();
    EXPECT_EQ(w->ChildTexts(command), (std::vector<std::string>{"(no extension) (2)"}));
    EXPECT_EQ(Children(1), 2u);
    EXPECT_EQ(store.Find(2)->Extension.Length, 0u) << "the find keeps its own, empty extension";
    command->DeleteChildren();
    // Walking the root with OnEnumItemsAddItem and the scanner as context rebuilds the command's
    // children from the stored tree alone.
    store.Tree.EnumChildren(TAbstractTree<TFoundFile>::kRoot, &TScanner::OnEnumItemsAddItem,
                            &scanner, 0);
    // Listed again, the group keeps the caption the scan gave it.
    EXPECT_EQ(w->ChildTexts(command), (std::vector<std::string>{"(no extension) (2)"}));
}

TEST_F(Finds, AFilledStoreIsListedAgainAsItsFoldersInOrder) {
    // The .png folder is created first, so it becomes node 1 with its find at node 2. The .jpg
    // folder becomes node 3, which is the NodeIndex that is checked below.
    Register(SCAN_FORMATS, "b", ".png", 0, 1);
    Register(SCAN_FORMATS, "a", ".jpg", 512, 1);
    Register(SCAN_FORMATS, "c", ".png", 1024, 1);
    command->DeleteChildren();
    w->folderRows.clear();
    store.Tree.EnumChildren(TAbstractTree<TFoundFile>::kRoot, &TScanner::OnEnumItemsAddItem,
                            &scanner, 0);
    // The captions count the finds each group holds; the rows name the folders.
    EXPECT_EQ(w->ChildTexts(command), (std::vector<std::string>{".png (2)", ".jpg (1)"}));
    EXPECT_EQ(w->folderRows, (std::vector<std::string>{".png", ".jpg"}));
    EXPECT_EQ(TreeNodeDataOf(command->Item[1])->NodeIndex, 3);
}

TEST_F(Finds, UnknownScanTypesAreReported) {
    struct Case {
        uint32_t type;
        const char* message;
    };
    // Type 0 and type 3 each get the same report and add nothing.
    for (const Case c : {Case{3, "TScanner::RegisterFileGeneric => Unregistered scan type"},
                         Case{0, "TScanner::RegisterFileGeneric => Unregistered scan type"}}) {
        Register(c.type, "x", ".x", 0);
        EXPECT_TRUE(w->WasReported(c.message)) << c.type;
    }
    scanner.ScanType = SCAN_PARTITIONS;
    EXPECT_EQ(scanner.GetHiveByExt(), 0u);
    EXPECT_TRUE(w->WasReported("TScanner::GetHiveByExt => GetHive not applied to partition scan!"));
    // A text-scan find is not placed in the tree, and together with the refused types above this
    // leaves the tree with no nodes.
    Register(SCAN_TEXT, "x", ".x", 0);
    EXPECT_EQ(store.Tree.Count, 0u);
}

TEST_F(Finds, AStoredReferenceOutsideThePoolEndsTheLookupWithoutAMatch) {
    Register(SCAN_FORMATS, "a", ".jpg", 0, 1);
    // The folder's extension now points past the used part of the pool. The lookup for ".jpg"
    // finds no match and stops there, so the next find opens folder 3 after folder 1 and find 2.
    store.Tree.Node(1)->Extension = PoolRef{store.Pool.Used + 100, 5};
    Register(SCAN_FORMATS, "b", ".jpg", 512, 1);
    EXPECT_EQ(scanner.HiveIndex, 3u) << "a new folder";
}

TEST_F(Finds, LongNamesAreCutOnACharacterBoundary) {
    std::string name;
    while (name.size() < 700) name += "\xD0\x96";  // a two-byte character
    scanner.SetFoundName("x" + name);
    EXPECT_LT(std::strlen(scanner.NameBuffer), kScanNameBufferSize);
    EXPECT_EQ(std::strlen(scanner.NameBuffer) % 2, 1u) << "no character is cut in half";
}

}  // namespace

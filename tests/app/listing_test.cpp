// Listing disk images through the drive tree: the rows of each folder are
// those The Sleuth Kit lists, deleted ones included.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/node_records.h"
#include "app/tree_images.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/fixtures.h"

namespace {

using apptest::AppTest;

class Listing : public AppTest {
protected:
    // Turns the physical drives group on, which the whole-disk tests below need to find "Hard
    // Drive 1" under it.
    std::string ExtraSettings() const override { return "UI.HidePhysicalDrives=false\n"; }
};

// One listed row, reduced to what the checks compare; a folder row always carries size 0.
struct Row {
    bool folder;
    uint64_t size;
};

// The name as The Sleuth Kit prints it: a deleted FAT entry's lost first
// character is '?' here and '_' there.
std::string TskName(std::string name, bool fat) {
    // Only a FAT name's first character changes, so "?eadme.txt" becomes "_eadme.txt" while an
    // NTFS name starting with '?' stays as is; the empty check keeps name[0] from being read on
    // "".
    if (fat && !name.empty() && name[0] == '?') name[0] = '_';
    return name;
}

// Keyed by the name in TSK's form, so it can be looked up directly with TskChildren's names; two
// rows with the same name would collapse into one entry, the later one winning.
std::map<std::string, Row> ListedRows(bool fat) {
    std::map<std::string, Row> rows;
    for (TListItem* row : Form1->Files->Items->Rows()) {
        if (row->ImageIndex == IMG_COMMAND_ROW) continue;  // the scans' caption rows
        // A StateIndex of -1 marks a folder; a file's size is parsed from column 5 with stoull,
        // which throws if that column holds no number.
        const bool folder = row->StateIndex == -1;
        const uint64_t size = folder ? 0 : std::stoull(row->SubItems->Strings[5].str());
        rows[TskName(row->Caption.str(), fat)] = {folder, size};
    }
    return rows;
}

// One entry TSK lists directly in a folder, in the form the listing checks compare against.
struct Expected {
    std::string name;
    bool folder;
    bool deleted;
    uint64_t size;
    std::string record;  // the file record (NTFS) or entry number
};

// The entries directly inside `folder` ("" for the root) that a listing shows.
std::vector<Expected> TskChildren(const std::string& volume, const std::string& folder) {
    // Sizes come only from live manifest entries, so a deleted entry gets size 0 below and its
    // size is never checked.
    std::map<std::string, uint64_t> sizes;
    for (const auto& e : fixtures::Manifest(volume))
        if (!e.deleted) sizes[e.path] = e.size;
    std::vector<Expected> out;
    for (const auto& line : fixtures::Fls(volume)) {
        const std::string& path = line.path;
        // Splits at the last slash: "docs/sub/a.txt" gives parent "docs/sub" and name "a.txt";
        // "a.txt" gives parent "" and name "a.txt", a root entry.
        const auto slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (parent != folder) continue;
        // Entries whose type starts with 'v' or 'V', and names holding a colon, are not expected
        // as rows.
        if (line.type[0] == 'v' || line.type[0] == 'V' || name.find(':') != std::string::npos)
            continue;
        if (name == "$OrphanFiles" || name.find("(Volume Label Entry)") != std::string::npos)
            continue;
        // A type such as "d/d" marks a folder; "r/r" or any type not three characters long counts
        // as a file.
        const bool isFolder = line.type.size() == 3 && line.type[2] == 'd';
        const uint64_t size = sizes.count(path) ? sizes[path] : 0;
        out.push_back(
            {name, isFolder, line.deleted, size, line.inode.substr(0, line.inode.find('-'))});
    }
    return out;
}

// Runs the whole-tree listing check once for each volume name given below.
class VolumeListing : public Listing, public ::testing::WithParamInterface<std::string> {};

TEST_P(VolumeListing, EveryFolderListsTheEntriesTheSleuthKitLists) {
    const auto volume = fixtures::FindVolume(GetParam());
    ASSERT_TRUE(volume.has_value()) << "fixture missing: " << GetParam();
    // Every file system other than "ntfs" takes the FAT rules: '?' names, and no empty files or
    // dot names.
    const bool fat = volume->fs != "ntfs";
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf(volume->image));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Text, volume->image);

    int folders = 0;
    // Clicks a folder, checks its rows both ways against TSK, then walks its subfolders
    // depth-first with their paths in TSK's form.
    std::function<void(TTreeNode*, const std::string&)> check = [&](TTreeNode* node,
                                                                    const std::string& path) {
        SCOPED_TRACE("folder '" + path + "'");
        Click(node);
        ++folders;
        const auto rows = ListedRows(fat);
        // An NTFS file record with several names (hard links) is one row under one of them.
        std::map<std::string, int> namesShown;
        for (const Expected& e : TskChildren(GetParam(), path))
            if (rows.count(e.name)) ++namesShown[e.record];
        for (const Expected& e : TskChildren(GetParam(), path)) {
            // FAT lists no entry without clusters (empty files) and no dot name.
            if (fat && ((!e.folder && e.size == 0) || e.name[0] == '.')) continue;
            auto it = rows.find(e.name);
            if (!fat && it == rows.end() && namesShown[e.record] > 0) continue;
            ASSERT_NE(it, rows.end()) << e.name << (e.deleted ? " (deleted)" : "");
            EXPECT_EQ(it->second.folder, e.folder) << e.name;
            // Sizes are compared only for live files, since deleted entries got no size from the
            // manifest.
            if (!e.folder && !e.deleted) {
                EXPECT_EQ(it->second.size, e.size) << e.name;
            }
        }
        std::set<std::string> known;
        for (const Expected& e : TskChildren(GetParam(), path)) known.insert(e.name);
        // The reverse direction: a row TSK does not list at that folder fails, so extra rows are
        // caught as well as missing ones.
        for (const auto& [name, row] : rows)
            EXPECT_TRUE(known.count(name)) << "not listed by TSK: " << name;

        std::vector<std::pair<TTreeNode*, std::string>> subfolders;
        for (int i = 0; i < node->Count; ++i) {
            TTreeNode* child = node->Item[i];
            const TreeNodeData* record = NodeRecord(child);
            // Only folder records are descended into; the lost-files node is skipped even though
            // its record is a folder.
            if (record && record->ItemType == ITEM_TYPE_FOLDER &&
                child->ImageIndex != IMG_LOST_FILES)
                subfolders.push_back(
                    {child, (path.empty() ? "" : path + "/") + TskName(child->Text.str(), fat)});
        }
        // Recursion starts after this folder's checks are done, so each check sees the rows of the
        // folder just clicked.
        for (auto& [child, childPath] : subfolders) check(child, childPath);
    };
    check(image, "");
    // More than three folders must be visited, which fails a walk that stops at the root or one
    // level down.
    EXPECT_GT(folders, 3);
    // A listing reports nothing to the message list but the welcome line.
    EXPECT_EQ(apptest::LogLines().size(), 1u) << apptest::LogLines().back();
}

INSTANTIATE_TEST_SUITE_P(Images, VolumeListing,
                         ::testing::Values("fat12", "fat16", "fat32", "ntfs512", "ntfs4k"));

TEST_F(Listing, AnImageAppearsUnderItsGroupWithItsRecord) {
    ShowMainWindow();
    const std::string path = fixtures::PathOf("fat16.img");
    TTreeNode* node = AddImage(path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), Form1->ItemManager->ImagesGroup);
    EXPECT_EQ(node->ImageIndex, IMG_IMAGE_SOURCE);
    const TreeNodeData* record = NodeRecord(node);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ItemType, ITEM_TYPE_SOURCE);
    EXPECT_EQ(record->Source.Flags, VZ_FILE);
    EXPECT_STREQ(record->Source.ImageFileName, path.c_str());
    EXPECT_EQ(Form1->ImageSourceCount, 1u);
    EXPECT_EQ(vcl::DialogScript::Log().back(), "open");
    // A cancelled dialog adds nothing.
    vcl::DialogScript::PushFile(false, "");
    Form1->AddImage(Form1);
    // The group holds the add-image command node plus the one image, so 2 means the cancelled
    // dialog added nothing.
    EXPECT_EQ(Form1->ItemManager->ImagesGroup->Count, 2);
}

TEST_F(Listing, TheAddImageCommandNodeOpensTheDialogAndRefusesATenthImage) {
    ShowMainWindow();
    TTreeNode* command = Form1->ItemManager->ImagesGroup->Item[0];
    // Nine images load through the command node, each releasing the busy flag; the tenth click is
    // refused with a log line and the count stays at nine.
    for (int i = 0; i < 9; ++i) {
        vcl::DialogScript::PushFile(true, fixtures::PathOf("fat12.img").c_str());
        Click(command);
        EXPECT_FALSE(Form1->Busy.Loading);
    }
    EXPECT_EQ(Form1->ImageSourceCount, 9u);
    EXPECT_EQ(vcl::DialogScript::Pending(), 0u);
    Click(command);
    EXPECT_EQ(apptest::LogLines().back(), "Cannot add an image. Too many image drives");
    EXPECT_EQ(Form1->ImageSourceCount, 9u);
    EXPECT_FALSE(Form1->Busy.Loading);
}

TEST_F(Listing, AWholeDiskMappedAsAPhysicalDriveShowsItsPartitions) {
    ShowMainWindow();
    TTreeNode* physical = Form1->ItemManager->PhysicalGroup;
    ASSERT_NE(physical, nullptr);
    TTreeNode* disk = apptest::FindChild(physical, "Hard Drive 1");
    ASSERT_NE(disk, nullptr) << "TROVEX_DEVICE_MAP must map PHYSICALDRIVE0";
    EXPECT_EQ(disk->ImageIndex, IMG_PHYSICAL);
    Click(disk);
    std::vector<TTreeNode*> partitions;
    for (int i = 0; i < disk->Count; ++i)
        if (NodeRecord(disk->Item[i]) && NodeRecord(disk->Item[i])->ItemType == ITEM_TYPE_SOURCE)
            partitions.push_back(disk->Item[i]);
    std::map<uint64_t, std::string> expected;
    std::set<uint64_t> shown;
    // Expected partitions are keyed by start sector, which is also how the shown nodes are
    // matched, whatever their captions.
    for (const auto& v : fixtures::Volumes())
        if (v.device == "PHYSICALDRIVE0") expected[v.startSector] = v.fs;
    for (TTreeNode* p : partitions) shown.insert(NodeRecord(p)->Source.StartSector);
    EXPECT_EQ(shown.size(), expected.size());
    for (const auto& [start, fs] : expected)
        EXPECT_TRUE(shown.count(start)) << "partition at " << start;
    // Each partition lists its own files.
    for (TTreeNode* p : partitions) {
        Click(p);
        const std::string& fs = expected[NodeRecord(p)->Source.StartSector];
        // Each partition must list a file known to be on it: "tiny.txt" on NTFS, "readme.txt" on
        // FAT.
        EXPECT_NE(apptest::FindRow(Form1->Files, fs == "ntfs" ? "tiny.txt" : "readme.txt"), nullptr)
            << p->Text.str();
    }
}

// Sorted by the type column (the start-up's), every partition row is a
// folder: the rows and the nodes keep the disk's order all the same.
TEST_F(Listing, AWholeDiskListsItsPartitionsInTheirOrderOnTheDisk) {
    ShowMainWindow();
    TTreeNode* disk = apptest::FindChild(Form1->ItemManager->PhysicalGroup, "Hard Drive 1");
    ASSERT_NE(disk, nullptr);
    Click(disk);
    std::vector<uint64_t> rows, nodes;
    for (TListItem* row : Form1->Files->Items->Rows())
        if (const TreeNodeData* r = NodeRecord(static_cast<TTreeNode*>(row->Data));
            r && r->ItemType == ITEM_TYPE_SOURCE)
            rows.push_back(r->Source.StartSector);
    for (int i = 0; i < disk->Count; ++i)
        if (const TreeNodeData* r = NodeRecord(disk->Item[i]); r && r->ItemType == ITEM_TYPE_SOURCE)
            nodes.push_back(r->Source.StartSector);
    std::vector<uint64_t> expected;
    for (const auto& v : fixtures::Volumes())
        if (v.device == "PHYSICALDRIVE0") expected.push_back(v.startSector);
    // Sorted ascending, the expected starts are the disk's order; at least three are needed for
    // the order check to say anything.
    std::sort(expected.begin(), expected.end());
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(nodes, expected);
}

// Collapsing a node that holds the selection shows the collapsed node
// selected, as the platform's tree does; the list still shows what it showed.
TEST_F(Listing, CollapsingANodeAboveTheSelectionSelectsIt) {
    ShowMainWindow();
    TTreeNode* disk = apptest::FindChild(Form1->ItemManager->PhysicalGroup, "Hard Drive 1");
    ASSERT_NE(disk, nullptr);
    Click(disk);
    TTreeNode* partition = nullptr;
    for (int i = 0; i < disk->Count && !partition; ++i)
        if (NodeRecord(disk->Item[i])->ItemType == ITEM_TYPE_SOURCE) partition = disk->Item[i];
    ASSERT_NE(partition, nullptr);
    Click(partition);
    // The row count taken here must survive the collapse, showing the list was not reloaded.
    const int rows = Form1->Files->Items->Count;
    ASSERT_EQ(Form1->trDrives->Selected, partition);
    disk->Collapse(false);
    EXPECT_EQ(Form1->trDrives->Selected, disk);
    EXPECT_EQ(Form1->Files->Items->Count, rows);
    // A collapse elsewhere leaves the selection alone.
    disk->Expand(false);
    Form1->trDrives->Selected = partition;
    Form1->ItemManager->ImagesGroup->Collapse(false);
    EXPECT_EQ(Form1->trDrives->Selected, partition);
}

TEST_F(Listing, ASecondClickWhileAListingRunsIsRefused) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    Click(image);
    ASSERT_FALSE(Form1->Busy.Loading);
    // Setting the flag by hand stands for a listing that is still pumping messages.
    Form1->Busy.Loading = 1;  // as while a listing pumps messages
    Form1->Files->Items->Clear();
    Click(image);
    EXPECT_EQ(Form1->Files->Items->Count, 0);
    EXPECT_EQ(Form1->trDrives->Selected(), nullptr);
    // The refused click released nothing it had not taken.
    EXPECT_TRUE(Form1->Busy.Loading);
    Form1->Busy.Loading = 0;
    Click(image);
    EXPECT_GT(Form1->Files->Items->Count, 0);
    EXPECT_FALSE(Form1->Busy.Loading);
}

TEST_F(Listing, ArrowKeysListTheNewlySelectedNodeUnderTheBusyFlag) {
    ShowMainWindow();
    TTreeNode* first = AddImage(fixtures::PathOf("fat12.img"));
    TTreeNode* second = AddImage(fixtures::PathOf("ntfs512.img"));
    Click(first);
    // Selection moves to the second image without a click, so only KeyUp can list it.
    Form1->trDrives->Selected = second;
    WORD key = VK_DOWN;
    Form1->Busy.Loading = 1;
    Form1->trDrives->KeyUp(key, TShiftState());
    // With the flag set, KeyUp must not list, so the first image's "readme.txt" stays in the list.
    EXPECT_NE(apptest::FindRow(Form1->Files, "readme.txt"), nullptr)
        << "a refused key must not list";
    Form1->Busy.Loading = 0;
    Form1->trDrives->KeyUp(key, TShiftState());
    // With the flag clear, the same key lists the second image, whose "tiny.txt" now shows, and
    // the flag is released afterwards.
    EXPECT_NE(apptest::FindRow(Form1->Files, "tiny.txt"), nullptr);
    EXPECT_FALSE(Form1->Busy.Loading);
}

}  // namespace

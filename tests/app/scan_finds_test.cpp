// The multithreaded scan's finds as the main window files them: result
// folders by extension with counts in their captions, the running number in
// a format find's name, FAT folders and partitions, and the file list kept
// in step with the folder the user views.
#include "app/scan_finds.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>

#include "app/engine_types.h"
#include "app/node_records.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "disk/cache/source_cache.h"
#include "disk/xdrive/x_drive.h"
#include "platform/win32/devices.h"
#include "platform/win32/win32.h"
#include "scan/formatdb/format_db.h"
#include "scan/tasks/x_format_store.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

using apptest::AppTest;
using apptest::LogLines;

// Feeds the main window's find handler with hand-made find messages instead of running a scan.
// Start must run first: it lists an image, hangs a command node under it, makes that node and the
// image's result store the window's running scan, and loads a format table. Found then delivers
// one find the way a scan thread would, and Captions and FindNames read back what the window filed
// in the tree view and in the store.
class ScanFinds : public AppTest {
protected:
    // A command node of scan type `type` under a listed image, made the
    // running scan's result node, and a format table of three records.
    void Start(uint32_t type, const std::string& imageName = "fat16.img") {
        ShowMainWindow();
        TTreeNode* image = AddImage(fixtures::PathOf(imageName));
        ASSERT_NE(image, nullptr);
        // The command node stands for the scan; every result folder or find node the window makes
        // lands under it.
        command = Form1->trDrives->Items->AddChild(image, "< Scan >");
        // A copy of the image's record, so the command node points at the same source while its
        // own type and Param can be changed without touching the image node.
        TreeNodeData* record = CopyNodeRecord(NodeRecord(image));
        record->ItemType = ITEM_TYPE_COMMAND;
        record->Param = type;
        command->Data = record;
        // The cache slot for that same source owns one result store per scan type. Reset empties
        // it so finds from an earlier scan of the fixture cannot appear in FindNames.
        VZPluginSlot* slot = Form1->SourceCache->GetSourceFromCache(&record->Source, true, false);
        ASSERT_NE(slot, nullptr);
        store = slot->Store(static_cast<int>(type));
        ASSERT_NE(store, nullptr);
        store->Reset();
        context.Store = store;
        context.ScanType = type;
        // The window's running-scan state that OnFoundFile files into. FoundCount restarts at zero
        // because it gives each format find its running number, and Hives is cleared so no entry
        // from an earlier scan remains.
        Form1->CurrentResultNode = command;
        Form1->CurrentResultStore = store;
        Form1->FoundCount = 0;
        Form1->Hives.clear();
        // The command node starts as the viewed node, so no result folder is viewed until a test
        // calls View.
        View(command);

        // Keys 0 to 3 in Found pick these records in the order they are added. 0 and 1 differ only
        // in the case of their extension, 2 has a name longer than the display buffer, and 3 has
        // no extension.
        testdb::Builder db;
        db.Add({.name = "Picture", .extension = ".JPG", .signature = {'A'}});
        db.Add({.name = "Photo", .extension = ".jpg", .signature = {'B'}});
        db.Add({.name = std::string(1100, 'N'), .extension = ".doc", .signature = {'C'}});
        db.Add({.name = "Raw", .extension = "", .signature = {'D'}});
        db.WriteTo(program / "db");
        ASSERT_EQ(LoadFormatDatabase((program / "db").string(), formats), FormatDbStatus::Loaded);
        // Hands the loaded table to the window, which looks up each find's key in it.
        SetFormatTable(Form1, &formats);
    }

    // The user looks at `node`: it is selected and the listing's current node.
    static void View(TTreeNode* node) {
        Form1->trDrives->Selected = node;
        // Both are set because the window checks the listing's current node, not only the tree
        // selection, when it decides whether a new find belongs in the file list.
        Form1->Status.CurrentNode = node;
    }

    // Builds one find message and passes it to OnFoundFile with the fixture's context. For a
    // format scan `key` is the table index; the partition test packs a drive number above bit 16
    // and source flags below it. `name` stays null unless the scan type names its finds.
    void Found(uintptr_t key, uint64_t position, uint64_t size = 100, const char* name = nullptr) {
        ZEMTA::FoundItemMsg item;
        item.Key = key;
        item.Name = name;
        item.Position = position;
        item.Size = size;
        OnFoundFile(Form1, &context, &item);
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        // Only the command node's direct children, in tree order, so a folder's caption shows its
        // count but not its finds.
        for (int i = 0; i < command->Count; ++i) out.push_back(command->Item[i]->Text.str());
        return out;
    }

    // Walks the store's own tree, not the tree view. A child or sibling index of 0 ends the chain,
    // so an empty folder gives an empty list.
    std::vector<std::string> FindNames(uint32_t folder) {
        std::vector<std::string> out;
        for (uint32_t i = store->Tree.Node(folder)->FirstChild; i != 0;
             i = store->Tree.Node(i)->NextSibling)
            out.push_back(store->NameOf(*store->Tree.Node(i)));
        return out;
    }

    // Set by Start; null until then.
    TTreeNode* command = nullptr;
    TGenericScanResult* store = nullptr;
    ZEMTA::GenericScanContext context;
    // Outlives Start because the window keeps a pointer to it through SetFormatTable.
    ZEMTA::X_FormatStore formats;
};

// Traced: key 0 makes ".jpg (1)" holding "Picture 0.JPG"; key 1 has ".jpg" in other case, joins
// that folder as "Photo 1.jpg", and the caption becomes ".jpg (2)". The number in each name is
// FoundCount before the find.
TEST_F(ScanFinds, FormatFindsOfOneExtensionShareAFolderThatCountsThem) {
    Start(SCAN_FORMATS);
    Found(0, 4096);
    // The first find expands the result node so its new folder is visible.
    EXPECT_TRUE(command->Expanded);
    Found(1, 8192);
    ASSERT_EQ(Captions(), (std::vector<std::string>{".jpg (2)"}));
    const TreeNodeData* hive = NodeRecord(command->Item[0]);
    ASSERT_NE(hive, nullptr);
    EXPECT_EQ(hive->ItemType, ITEM_TYPE_RESULT_FOLDER);
    EXPECT_EQ(hive->ResultKind, static_cast<int32_t>(SCAN_FORMATS));
    const uint32_t folder = static_cast<uint32_t>(hive->NodeIndex);
    EXPECT_EQ(FindNames(folder), (std::vector<std::string>{"Picture 0.JPG", "Photo 1.jpg"}));
    // A find's Start in the store is the position the message carried.
    EXPECT_EQ(store->Tree.Node(store->Tree.Node(folder)->FirstChild)->Start, 4096u);
    // A name longer than the name buffer is cut, never overrun.
    Found(2, 12288);
    EXPECT_EQ(Form1->FoundCount, 3u);
    // The ".doc" find opens a second folder rather than joining the ".jpg" one.
    ASSERT_EQ(command->Count, 2);
    const std::string longName =
        FindNames(static_cast<uint32_t>(NodeRecord(command->Item[1])->NodeIndex)).at(0);
    // Cut below kDisplayNameSize; the first four characters show the cut keeps the start of the
    // name.
    EXPECT_LT(longName.size(), kDisplayNameSize);
    EXPECT_EQ(longName.substr(0, 4), "NNNN");
    // Finds without an extension share a folder with a name.
    Found(3, 16384);
    Found(3, 20480);
    EXPECT_EQ(Captions().back(), "(no extension) (2)");
    // A slot the table does not hold stores nothing.
    Found(900, 0);
    // Five finds were filed before key 900; that find is dropped without raising FoundCount.
    EXPECT_EQ(Form1->FoundCount, 5u);
}

// A find adds a row to the file list only when its folder is the viewed node. Viewing the ".jpg"
// folder and clearing the list, the next ".jpg" find adds "Photo 2.jpg" (two finds came before
// it), while the ".doc" find adds nothing.
TEST_F(ScanFinds, TheFileListFollowsOnlyTheFolderTheUserViews) {
    Start(SCAN_FORMATS);
    Found(0, 4096);
    Found(2, 8192);
    ASSERT_EQ(command->Count, 2);
    View(command->Item[0]);
    Form1->Files->Items->Clear();
    Found(1, 12288);
    ASSERT_EQ(Form1->Files->Items->Count, 1);
    EXPECT_EQ(Form1->Files->Items->Item[0]->Caption.str(), "Photo 2.jpg");
    Found(2, 16384);
    EXPECT_EQ(Form1->Files->Items->Count, 1);
}

// FAT folder finds get one node each, captioned with the find's name, so two finds named "alpha"
// stay two nodes with no count. Param holds the position and no Hives entry is made.
TEST_F(ScanFinds, EachFatFolderFindIsAFolderOfItsOwnWithoutACount) {
    Start(SCAN_FAT_FOLDERS);
    const std::vector<std::pair<const char*, uint64_t>> finds = {
        {"alpha", 2048}, {"beta", 4096}, {"alpha", 8192}};
    for (const auto& [name, position] : finds) Found(0, position, 0, name);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "beta", "alpha"}));
    for (int i = 0; i < command->Count; ++i) {
        const TreeNodeData* r = NodeRecord(command->Item[i]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ItemType, ITEM_TYPE_FOLDER);
        EXPECT_EQ(r->ResultKind, static_cast<int32_t>(SCAN_FAT_FOLDERS));
        EXPECT_EQ(r->Param, finds[static_cast<size_t>(i)].second);
    }
    EXPECT_TRUE(Form1->Hives.empty());
}

// A partition find whose key carries VZ_FILE makes no tree node and logs the open failure, yet it
// is still stored, so the store's root holds both finds while the view shows only the VZ_PHYSICAL
// one on drive 1.
TEST_F(ScanFinds, APartitionFindOnAnImageFileMakesNoNodeButStaysStored) {
    Start(SCAN_PARTITIONS);
    Found((uintptr_t{0} << 16) | VZ_FILE, 63, 0, "Image part");
    EXPECT_EQ(command->Count, 0);
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("OpenFlag or FileName does not valid") != std::string::npos;
    }));
    Found((uintptr_t{1} << 16) | VZ_PHYSICAL, 2048, 0, "Data");
    ASSERT_EQ(command->Count, 1);
    TTreeNode* node = command->Item[0];
    EXPECT_EQ(node->Text.str(), "Data");
    EXPECT_EQ(node->ImageIndex, 27);
    const TreeNodeData* r = NodeRecord(node);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ItemType, ITEM_TYPE_SOURCE);
    // The node's start sector is the message's position.
    EXPECT_EQ(r->Source.StartSector, 2048u);
    EXPECT_EQ(r->Source.PhysicalNumber, 1);
    uint32_t stored = 0;
    for (uint32_t i = store->Tree.Root.FirstChild; i != 0; i = store->Tree.Node(i)->NextSibling)
        ++stored;
    EXPECT_EQ(stored, 2u);
}

// The fixtures' disks as physical drives: partition finds on the second one
// (4096-byte sectors), filed by either engine and listed again by either,
// each open that disk at its boot sector.
class PartitionFinds : public AppTest {
protected:
    // Physical drives are listed only with this setting, and every test here opens one.
    std::string ExtraSettings() const override { return "UI.HidePhysicalDrives=false\n"; }
    void SetUp() override {
        // The device map must be set before AppTest::SetUp so the window lists the fixtures' disks
        // when it starts; ReloadDeviceMap makes the platform layer read it again.
        setenv("TROVEX_DEVICE_MAP", fixtures::DeviceMap().c_str(), 1);
        win32::ReloadDeviceMap();
        AppTest::SetUp();
    }
    // Both engines are stopped before the window is torn down, since either may still be running.
    // The map is then removed and reloaded so later tests see no mapped drives.
    void TearDown() override {
        if (Form1) {
            Form1->StopScanThread();
            Form1->StopMultithreadedScan();
        }
        AppTest::TearDown();
        unsetenv("TROVEX_DEVICE_MAP");
        win32::ReloadDeviceMap();
    }
    // Runs the partition search of `scan` with the engine chosen, through
    // "< Rescan >" when `rescan` asks (its question answered), or lists its
    // finds again by clicking it; returns once the scan has ended.
    void SearchWith(TTreeNode* scan, bool multithreaded, bool rescan) {
        // The engine is chosen through the setting, which takes effect on the next click.
        Settings::WriteBool(Settings::Keys::CoreGenericScanUseNewMultithreadedEngine,
                            multithreaded);
        if (rescan) {
            // The rescan asks a question first; the scripted box answers it with OK.
            boxes.Script({IDOK});
            Click(apptest::FindChild(scan, "< Rescan >"));
        } else {
            Click(scan);
        }
        WaitForScanThread();
    }
};

// Six searches alternate engine and between scanning and listing stored finds again. After each,
// every source find must be on drive 1 with VZ_PHYSICAL set, all three expected volumes must be
// found at their start sectors, and opening each must list a file its file system's fixture holds.
TEST_F(PartitionFinds, FindsOnTheSecondDiskOpenItAtTheirBootSectorWithEitherEngine) {
    ShowMainWindow();
    TTreeNode* disk = apptest::FindChild(Form1->ItemManager->PhysicalGroup, "Hard Drive 2");
    ASSERT_NE(disk, nullptr) << "the fixtures' device map names PHYSICALDRIVE1";
    Click(disk);
    TTreeNode* scan = apptest::FindChild(disk, "< Partition Scan >");
    ASSERT_NE(scan, nullptr);
    std::map<uint64_t, std::string> expected;
    for (const auto& v : fixtures::Volumes())
        if (v.device == "PHYSICALDRIVE1") expected[v.startSector] = v.fs;
    // The fixtures place three volumes on the second disk.
    ASSERT_EQ(expected.size(), 3u);

    struct Step {
        const char* what;
        bool multithreaded, rescan;
    };
    const Step steps[] = {{"multithreaded scan", true, false},
                          {"its finds listed again", true, false},
                          {"listed again by the single-threaded engine", false, false},
                          {"single-threaded rescan", false, true},
                          {"its finds listed again", false, false},
                          {"listed again by the multithreaded engine", true, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SearchWith(scan, step.multithreaded, step.rescan);
        std::map<uint64_t, TTreeNode*> found;
        for (int i = 0; i < scan->Count; ++i) {
            const TreeNodeData* r = NodeRecord(scan->Item[i]);
            if (r == nullptr || r->ItemType != ITEM_TYPE_SOURCE) continue;
            EXPECT_EQ(r->Source.PhysicalNumber, 1) << scan->Item[i]->Text.str();
            EXPECT_NE(r->Source.Flags & VZ_PHYSICAL, 0u);
            found[r->Source.StartSector] = scan->Item[i];
        }
        for (const auto& [sector, fs] : expected) {
            ASSERT_TRUE(found.count(sector)) << "no find at sector " << sector;
            Click(found[sector]);
            EXPECT_NE(apptest::FindRow(Form1->Files, fs == "ntfs" ? "tiny.txt" : "readme.txt"),
                      nullptr)
                << "the find at sector " << sector << " opens another place";
        }
    }
}

// A disk with a FAT32 and an NTFS volume (disk_mbr), each with the copy of
// its boot sector inside it, searched by either engine: every volume is
// listed once, where it starts, and opens there. With the two volumes' own
// boot sectors damaged, their copies list them where they start, and they
// open there through those copies.
class PartitionCopies : public PartitionFinds {
protected:
    // For the damaged variant, a sparse copy of the first fixture disk has the first 512 bytes of
    // two volumes zeroed and is mapped as the only drive. PartitionFinds::SetUp is skipped so the
    // fixtures' map does not replace this one, while the inherited TearDown still removes it.
    void SetUp() override {
        if (Damaged()) {
            const std::string folder = testsupport::FreshFolder("damaged_disk");
            const std::string disk = folder + "/disk.img";
            ASSERT_EQ(testsupport::RunShell("cp --sparse=always '" +
                                            fixtures::PathOf("disk_mbr.img") + "' '" + disk + "'"),
                      0);
            std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
            for (const char* p : {"disk_mbr/p2", "disk_mbr/p5"}) {
                const auto v = fixtures::FindVolume(p);
                ASSERT_TRUE(v);
                out.seekp(static_cast<std::streamoff>(v->offset));
                out.write(std::string(512, '\0').data(), 512);
            }
            ASSERT_TRUE(out.good());
            out.close();
            const std::string map = folder + "/devices.ini";
            std::ofstream(map) << "[devices]\nPHYSICALDRIVE0=" << disk << "\n";
            // The damaged disk takes the first fixture disk's place.
            setenv("TROVEX_DEVICE_MAP", map.c_str(), 1);
            win32::ReloadDeviceMap();
            AppTest::SetUp();
            return;
        }
        PartitionFinds::SetUp();
    }
    // The damaged subclass overrides this; SetUp reads it before anything else.
    virtual bool Damaged() const { return false; }

    // Searches the first disk with each engine and opens every find.
    void SearchAndOpen() {
        ShowMainWindow();
        TTreeNode* disk = apptest::FindChild(Form1->ItemManager->PhysicalGroup, "Hard Drive 1");
        ASSERT_NE(disk, nullptr);
        Click(disk);
        TTreeNode* scan = apptest::FindChild(disk, "< Partition Scan >");
        ASSERT_NE(scan, nullptr);
        std::map<uint64_t, std::string> expected;
        for (const auto& v : fixtures::Volumes())
            if (v.device == "PHYSICALDRIVE0") expected[v.startSector] = v.name;
        ASSERT_EQ(expected.size(), 4u);
        for (bool multithreaded : {true, false}) {
            SCOPED_TRACE(multithreaded ? "multithreaded" : "single-threaded");
            // The first pass finds no children under the scan node and clicks it; the second goes
            // through "< Rescan >", which the first scan leaves there.
            SearchWith(scan, multithreaded, scan->Count > 0);
            std::map<uint64_t, std::vector<TTreeNode*>> found;
            for (int i = 0; i < scan->Count; ++i) {
                const TreeNodeData* r = NodeRecord(scan->Item[i]);
                if (r != nullptr && r->ItemType == ITEM_TYPE_SOURCE)
                    found[r->Source.StartSector].push_back(scan->Item[i]);
            }
            std::map<uint64_t, size_t> counts;
            for (const auto& [sector, nodes] : found) counts[sector] = nodes.size();
            // Each of the four volumes is found exactly once at its start; a boot sector's copy
            // must not add a second find.
            EXPECT_EQ(counts,
                      (std::map<uint64_t, size_t>{{2048, 1}, {34816, 1}, {86016, 1}, {169984, 1}}));
            for (const auto& [sector, volume] : expected) {
                // A missing find was already reported by the counts above.
                if (!found.count(sector)) continue;
                SCOPED_TRACE(volume);
                Click(found[sector].front());
                size_t rows = 0;
                // Only undeleted, non-empty root files of the volume are expected as rows: paths
                // with a slash or colon, names starting with '$' and volume label entries are left
                // out. At least eight must be listed.
                for (const auto& e : fixtures::Manifest(volume)) {
                    if (!e.IsFile() || e.deleted || e.size == 0 ||
                        e.path.find('/') != std::string::npos ||
                        e.path.find(':') != std::string::npos || e.path[0] == '$' ||
                        e.path.find("(Volume Label Entry)") != std::string::npos)
                        continue;
                    EXPECT_NE(apptest::FindRow(Form1->Files, e.path), nullptr) << e.path;
                    ++rows;
                }
                EXPECT_GE(rows, 8u);
            }
        }
    }
};

TEST_F(PartitionCopies, EveryVolumeOnceWhereItStarts) { SearchAndOpen(); }

class DamagedPartitionCopies : public PartitionCopies {
protected:
    bool Damaged() const override { return true; }
};

// Besides the log line, each damaged volume is loaded straight into an X_Drive at its start
// sector, so the multithreaded engine's source must detect the file system and report which copy
// it read.
TEST_F(DamagedPartitionCopies, VolumesWhoseBootSectorIsDamagedOpenThroughTheirCopies) {
    SearchAndOpen();
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The boot sector of this volume is damaged: the copy it keeps is read."),
              lines.end());
    // The multithreaded engine's source, which its scans read, opens them alike.
    for (const auto& [name, fs, copy] : {std::tuple{"disk_mbr/p2", FS_NTFS, uint64_t{49151}},
                                         std::tuple{"disk_mbr/p5", FS_FAT32, uint64_t{6}}}) {
        SCOPED_TRACE(name);
        const auto v = fixtures::FindVolume(name);
        ASSERT_TRUE(v);
        // A physical source starting at the volume's first sector.
        const VZ_Source source{nullptr, 0xFF, 0, VZ_PHYSICAL, v->startSector};
        ZEMTA::X_Drive drive;
        ASSERT_TRUE(drive.LoadDisk(&source, 1));
        EXPECT_EQ(drive.FileSystem.load(), fs);
        EXPECT_EQ(drive.BootCopyRead, copy);
        // Each drive is closed before the next is loaded.
        drive.Close();
    }
}

// USB sticks and memory cards are often formatted without a partition
// table: the volume starts at the disk's first sector. Partition Scan of
// either engine finds it there once, and the find opens as that volume, not
// as the disk again (also through its boot sector's copy, when the boot
// sector itself is damaged): its files are listed and recovered, and Save
// Drive Image writes the volume, as for any other find.
struct Stick {
    // Names the test case.
    const char* what;
    const char* volume;
    // Whether the first 512 bytes of the stick are zeroed, so the volume can be opened only
    // through its boot sector's copy.
    bool bootSectorZeroed;
};

class VolumeAtSectorZero : public PartitionFinds, public ::testing::WithParamInterface<Stick> {
protected:
    // The volume image itself serves as the whole disk, so the volume starts at sector 0. When the
    // boot sector is to be zeroed, a sparse copy is changed instead of the fixture. AppTest::SetUp
    // is called directly so the fixtures' device map is not used.
    void SetUp() override {
        const std::string folder =
            testsupport::FreshFolder(std::string("stick_") + GetParam().what);
        image_ = fixtures::PathOf(std::string(GetParam().volume) + ".img");
        if (GetParam().bootSectorZeroed) {
            const std::string copy = folder + "/stick.img";
            ASSERT_EQ(testsupport::RunShell("cp --sparse=always '" + image_ + "' '" + copy + "'"),
                      0);
            std::fstream out(copy, std::ios::binary | std::ios::in | std::ios::out);
            out.write(std::string(512, '\0').data(), 512);
            ASSERT_TRUE(out.good());
            image_ = copy;
        }
        const std::string map = folder + "/devices.ini";
        std::ofstream(map) << "[devices]\nPHYSICALDRIVE0=" << image_ << "\n";
        setenv("TROVEX_DEVICE_MAP", map.c_str(), 1);
        win32::ReloadDeviceMap();
        AppTest::SetUp();
    }
    // The file mapped as the drive, which a saved image must equal byte for byte.
    const std::string& Image() const { return image_; }
    std::string image_;
};

TEST_P(VolumeAtSectorZero, TheFindOpensAsTheVolumeAndIsListedRecoveredAndSaved) {
    const auto volume = fixtures::FindVolume(GetParam().volume);
    ASSERT_TRUE(volume);
    const std::vector<fixtures::Entry> manifest = fixtures::Manifest(GetParam().volume);
    // Two files each fixture's file system is known to hold.
    const std::vector<std::string> files = volume->fs == "ntfs"
                                               ? std::vector<std::string>{"tiny.txt", "medium.bin"}
                                               : std::vector<std::string>{"readme.txt", "frag.bin"};
    ShowMainWindow();
    TTreeNode* stick = apptest::FindChild(Form1->ItemManager->PhysicalGroup, "Hard Drive 1");
    ASSERT_NE(stick, nullptr);
    Click(stick);
    TTreeNode* scan = apptest::FindChild(stick, "< Partition Scan >");
    ASSERT_NE(scan, nullptr);
    struct Step {
        const char* what;
        bool multithreaded, rescan;
    };
    const Step steps[] = {{"multithreaded scan", true, false},
                          {"listed again by the single-threaded engine", false, false},
                          {"single-threaded rescan", false, true},
                          {"listed again by the multithreaded engine", true, false}};
    int run = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SearchWith(scan, step.multithreaded, step.rescan);
        std::vector<TTreeNode*> finds;
        for (int i = 0; i < scan->Count; ++i)
            if (const TreeNodeData* r = NodeRecord(scan->Item[i]);
                r != nullptr && r->ItemType == ITEM_TYPE_SOURCE)
                finds.push_back(scan->Item[i]);
        // The volume is found once, with either engine and after a rescan.
        ASSERT_EQ(finds.size(), 1u) << "one volume, found once";
        TTreeNode* found = finds[0];
        const std::string caption = found->Text.str();
        // The caption ends with the find's sector.
        EXPECT_EQ(caption.substr(caption.size() - 10), "  Sector 0") << caption;

        Click(found);
        // A find opened as the disk again would offer its own "< Partition Scan >".
        EXPECT_EQ(apptest::FindChild(found, "< Partition Scan >"), nullptr)
            << "the find opened as the disk again";
        // Selects only the rows of the two files, so the recovery command extracts just those.
        for (TListItem* row : Form1->Files->Items->Rows())
            row->Selected =
                std::find(files.begin(), files.end(), row->Caption.str()) != files.end();
        // A fresh folder for each step, so files recovered in an earlier step cannot satisfy the
        // checks.
        const std::string target = testsupport::FreshFolder(
            std::string("stick_target_") + GetParam().what + std::to_string(++run));
        vcl::DialogScript::PushFile(true, target.c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);
        const auto lines = LogLines();
        for (const std::string& name : files) {
            SCOPED_TRACE(name);
            const auto entry = fixtures::Find(manifest, name);
            ASSERT_TRUE(entry && entry->Content());
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Extracting " + name + " ... OK."),
                      lines.end());
            // Recovered content must equal the manifest's bytes for that file.
            EXPECT_EQ(testsupport::ReadBytes(target + "/" + name), *entry->Content());
        }

        const std::string saved = target + "/stick.img";
        Form1->trDrives->Selected = found;
        vcl::DialogScript::PushFile(true, saved.c_str());
        Form1->x4Click(Form1->ToolButton10);
        EXPECT_EQ(LogLines().back(), "Drive image was successfully saved to file " + saved);
        // cmp exits with 0 only when both files are identical, so the saved image must be the
        // whole mapped volume, zeroed boot sector included where the case zeroes it.
        EXPECT_EQ(testsupport::RunShell("cmp -s '" + saved + "' '" + Image() + "'"), 0)
            << "the image is the whole volume";
    }
}

// Each case's name becomes the test name, so it must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Sticks, VolumeAtSectorZero,
                         ::testing::Values(Stick{"Fat12", "fat12", false},
                                           Stick{"Fat32", "fat32", false},
                                           Stick{"Fat32ThroughItsBootSectorsCopy", "fat32", true},
                                           Stick{"Ntfs", "ntfs512", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

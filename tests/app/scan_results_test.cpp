// The single-threaded scan run from the drive tree: its finds under the
// command node, the result folders' listing, recovering a find, the close
// guard while it runs, and a scan whose source cannot be loaded; and a format
// search that either engine runs alike.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "app/engine_types.h"
#include "app/language_menu.h"
#include "app/node_records.h"
#include "disk/cache/source_cache.h"
#include "platform/win32/win32.h"
#include "scan/tasks/scan_find.h"
#include "scan/ui/format_chooser.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/ntfs_record_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/tools.h"
#include "tests/support/win32/device_map.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::FindChild;
using apptest::LogLines;

class ScanResults : public AppTest {
protected:
    std::string ExtraSettings() const override {
        return "Core.GenericScan.UseNewMultithreadedEngine=false\n";
    }

    void TearDown() override {
        if (Form1) Form1->StopScanThread();
        AppTest::TearDown();
    }
};

TEST_F(ScanResults, AdvancedFatScanShowsTheTwoDeletedFoldersUnderTheCommand) {
    TTreeNode* image = ListImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    TTreeNode* scan = FindChild(image, "< Advanced FAT Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    WaitForScanThread();

    std::vector<TTreeNode*> folders;
    for (int i = 0; i < scan->Count; ++i)
        if (scan->Item[i]->Text != "< Rescan >") folders.push_back(scan->Item[i]);
    ASSERT_EQ(folders.size(), 2u);
    ASSERT_NE(FindChild(scan, "< Rescan >"), nullptr);
    std::set<std::string> listed;
    for (TTreeNode* folder : folders) {
        const TreeNodeData* r = NodeRecord(folder);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ResultKind, SCAN_FAT_FOLDERS);
        // Named by its first sector, as the multithreaded scan names them.
        EXPECT_EQ(folder->Text.str(), ZEMTA::FolderFindName(units::Sectors{r->Param / 512}));
        // Clicking a found folder lists what it held.
        Click(folder);
        for (TListItem* row : Form1->Files->Items->Rows()) listed.insert(row->Caption.str());
    }
    // The deleted folder "gonedir" held inner1.txt and inner2.bin, its "sub" inner3.txt.
    for (const char* tail : {"nner1.txt", "nner2.bin", "nner3.txt"}) {
        bool seen = false;
        for (const std::string& name : listed) seen |= name.size() >= 9 && name.ends_with(tail);
        EXPECT_TRUE(seen) << tail;
    }
    EXPECT_FALSE(Form1->Busy.Loading);
    EXPECT_TRUE(Closable());

    // A second click shows the stored results again, without a new scan.
    const std::string first = folders[0]->Text.str();
    Click(scan);
    WaitForScanThread();
    EXPECT_EQ(scan->Count, 3);
    EXPECT_NE(FindChild(scan, first), nullptr);
}

// A lost folder whose sectors cannot all be read: the scan, going on past
// the bad sector, finds it by its first sector, but its listing reads its
// whole cluster. A click on it says which sector cannot be read; a recovery
// of the scan's finds names the folder and that sector on the folder's own
// line and counts it with the folders whose entries could not be read. The
// read's bare error is not shown.
class UnreadableFoundFolder : public ScanResults {
protected:
    std::string ExtraSettings() const override {
        return ScanResults::ExtraSettings() + "Core.GenericScan.SkipOverBadSectors=true\n";
    }
};

TEST_F(UnreadableFoundFolder, ItsLineNamesTheFolderAndTheSector) {
    REQUIRE_TOOL("istat", "sleuthkit");
    // The deleted folder gonedir: one cluster, two sectors; the second is bad.
    std::string inode;
    for (const fixtures::FlsLine& line : fixtures::Fls("fat16", true))
        if (line.path == "_onedir") inode = line.inode;
    ASSERT_FALSE(inode.empty());
    std::vector<uint64_t> sectors;
    bool in = false;
    for (const std::string& line : testsupport::CommandLines(
             "istat -f fat16 '" + fixtures::PathOf("fat16.img") + "' " + inode)) {
        if (line.rfind("Sectors:", 0) == 0) in = true;
        std::istringstream numbers(in ? line : "");
        for (uint64_t n = 0; numbers >> n;)
            if (n) sectors.push_back(n);
    }
    ASSERT_EQ(sectors.size(), 2u);
    const fs::path map = program / "devices.ini";
    testsupport::WriteText(map, "[devices]\nC:=" + fixtures::PathOf("fat16.img") +
                                    "\nC:.BadSectors=" + std::to_string(sectors[1]) + "\n");
    const testsupport::ScopedDeviceMap devices(map.string());

    ShowMainWindow();
    TTreeNode* drive = nullptr;
    for (TTreeNode* group : Form1->ItemManager->LogicalSubGroups)
        for (int i = 0; group && i < group->Count; ++i)
            if (const TreeNodeData* r = NodeRecord(group->Item[i]);
                r && r->Source.DriveLetter == 'C')
                drive = group->Item[i];
    ASSERT_NE(drive, nullptr);
    Click(drive);
    TTreeNode* scan = FindChild(drive, "< Advanced FAT Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    WaitForScanThread();
    const std::string name = ZEMTA::FolderFindName(units::Sectors{sectors[0]});
    TTreeNode* found = FindChild(scan, name);
    ASSERT_NE(found, nullptr) << "the scan found no folder at sector " << sectors[0];
    const std::string why = "sector " + std::to_string(sectors[1]) +
                            ", which holds its entries, cannot be read (Data error (cyclic "
                            "redundancy check))";

    Form1->sListView1->Items->Clear();
    Click(found);
    EXPECT_EQ(Form1->Files->Items->Count, 0);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"The folder " + name + " cannot be listed: " + why + "."}));

    // The scan's finds, listed again from its command, and the bad one recovered.
    Click(scan);
    WaitForScanThread();
    TListItem* row = apptest::FindRow(Form1->Files, name);
    ASSERT_NE(row, nullptr);
    Form1->Files->ClearSelection();
    row->Selected = true;
    const fs::path target = testsupport::FreshFolder("unreadable-found-folder");
    vcl::DialogScript::PushFile(true, target.string().c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Recovering files to \"" + target.string() + "\" ...",
                              "Extracting " + name + " ... Failed: " + why + ".",
                              "- recovered 0 file(s), 1 folder(s) whose entries could not be read",
                          }));
    EXPECT_EQ(Form1->sListView1->Items->Item[1]->ImageIndex, 2);
    EXPECT_EQ(Form1->StatusText(), "");
}

// The progress thread polls as often as it can, so the end of a scan often
// meets one of its synchronised steps: a step that let pending messages run
// ran the end nested inside itself, and the two then waited for each other
// for ever, with the dialog on "please wait ...".
class QuickProgress : public ScanResults {
protected:
    std::string ExtraSettings() const override {
        return ScanResults::ExtraSettings() + "UI.Timers.ProgressUpdateTimerMS=1\n";
    }
};

TEST_F(QuickProgress, TheEndOfAScanNeverWaitsForTheProgressThreadForEver) {
    TTreeNode* image = ListImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    TTreeNode* scan = FindChild(image, "< Advanced FAT Scan >");
    ASSERT_NE(scan, nullptr);
    VZPluginSlot* slot =
        Form1->SourceCache->GetSourceFromCache(&NodeRecord(image)->Source, true, false);
    ASSERT_NE(slot, nullptr);
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        slot->Store(SCAN_FAT_FOLDERS)->Reset();
        Form1->sListView1->Items->Clear();
        Click(scan);
        WaitForScanThread();
        ASSERT_EQ(Form1->ProgressState->State.load(), 2u);
        EXPECT_FALSE(Form1->WorkRunning);
        EXPECT_FALSE(Form3->Visible);
        EXPECT_EQ(scan->Count, 3);
        EXPECT_EQ(Form1->StatusText(), "") << "the time estimate stays after the scan";
        const auto lines = LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Scan complete: 2 found."), lines.end());
    }
    EXPECT_TRUE(Closable());
}

TEST_F(ScanResults, StoppingARunningScanJoinsItsThreadAndFreesTheWindow) {
    TTreeNode* image = ListImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    TTreeNode* scan = FindChild(image, "< Advanced FAT Scan >");
    ASSERT_NE(scan, nullptr);
    Click(scan);
    EXPECT_TRUE(Form1->ScanRunning);
    EXPECT_FALSE(Closable());
    // What the window does before its engine goes, wherever the scan is.
    Form1->StopScanThread();
    EXPECT_EQ(Form1->ScanThread, nullptr);
    EXPECT_FALSE(Form1->ScanRunning);
    EXPECT_FALSE(Form1->Busy.Loading);
    EXPECT_EQ(Form1->WorkState, 2u);
    EXPECT_TRUE(Closable());
}

// A copy of fat16.img with two files of one format placed in the free tail of
// its data area, and a database of that format in the program folder.
class GenericScan : public ScanResults {
protected:
    static constexpr char kSignature[] = "TRVXSAMPLE:v1\x01\x02";
    static constexpr size_t kSize = 3000;

    void SetUp() override {
        ScanResults::SetUp();
        image = program / "placed.img";
        std::vector<uint8_t> bytes = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
        ASSERT_GT(bytes.size(), 64u * 1024);
        for (int n = 0; n < 2; ++n) {
            std::vector<uint8_t> file(kSize);
            for (size_t i = 0; i < kSize; ++i)
                file[i] = static_cast<uint8_t>(i * 7 + n * 31 + (i >> 8));
            std::memcpy(file.data(), kSignature, sizeof kSignature - 1);
            const size_t at = bytes.size() - (n == 0 ? 40 : 20) * 1024;
            std::copy(file.begin(), file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            placed.push_back(file);
        }
        testsupport::WriteBytes(image, bytes);
        testdb::Builder db;
        db.Add({.name = "Sample",
                .extension = ".smp",
                .signature = {kSignature, kSignature + sizeof kSignature - 1},
                .maxSize = static_cast<int32_t>(kSize)});
        db.WriteTo(program);
    }

    // Plays the user in the chooser: `during` runs while the scan waits for it.
    void AnswerChooser(bool scan, std::function<void()> during = {}) {
        vcl::DialogScript::PushModal([scan, during](TCustomForm* f) {
            if (during) during();
            auto* chooser = static_cast<TForm9*>(f);
            chooser->sButton3->Click();  // Select All
            (scan ? chooser->sButton1 : chooser->sButton2)->Click();
            return mrNone;
        });
    }

    fs::path image;
    std::vector<std::vector<uint8_t>> placed;
};

TEST_F(GenericScan, FindsThePlacedFilesAndRecoversTheirBytes) {
    TTreeNode* source = ListImage(image.string());
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Generic Scan >");
    ASSERT_NE(scan, nullptr);
    bool closable = true;
    AnswerChooser(true, [&] { closable = Closable(); });
    Click(scan);
    WaitForScanThread();
    EXPECT_FALSE(closable) << "the window closed while a scan ran";
    EXPECT_EQ(vcl::DialogScript::Pending(), 0u);

    TTreeNode* folder = FindChild(scan, ".smp (2)");
    ASSERT_NE(folder, nullptr) << "children: " << scan->Count;
    Click(folder);
    ASSERT_EQ(Form1->Files->Items->Count, 2);
    for (TListItem* row : Form1->Files->Items->Rows()) row->Selected = true;
    const fs::path target = testsupport::FreshFolder("generic-target");
    vcl::DialogScript::PushFile(true, target.string().c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);

    std::vector<std::vector<uint8_t>> recovered;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) recovered.push_back(testsupport::ReadBytes(entry.path()));
    ASSERT_EQ(recovered.size(), 2u);
    std::sort(recovered.begin(), recovered.end());
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(recovered, placed);
    EXPECT_TRUE(Closable());
}

TEST_F(GenericScan, ClosingTheChooserScansNothingAndFreesTheWindow) {
    TTreeNode* source = ListImage(image.string());
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Generic Scan >");
    ASSERT_NE(scan, nullptr);
    AnswerChooser(false);
    Click(scan);
    WaitForScanThread();
    EXPECT_EQ(scan->Count, 0);
    EXPECT_FALSE(Form1->Busy.Loading);
    EXPECT_TRUE(Closable());
}

// The same image, scanned by either engine as the user starts it: the same
// result groups with the same captions, and a file of a format without a size
// of its own placed near the end of the volume found as long as the volume
// holds it and recovered whole, byte for byte.
class BothEngines : public GenericScan, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr char kTail[] = "TRVXTAIL:v1";
    static constexpr size_t kTailBytes = 4096;

    std::string ExtraSettings() const override {
        return std::string("Core.GenericScan.UseNewMultithreadedEngine=") +
               (GetParam() ? "true" : "false") + "\n";
    }
    void SetUp() override {
        GenericScan::SetUp();
        std::vector<uint8_t> bytes = testsupport::ReadBytes(image);
        tail.assign(bytes.end() - kTailBytes, bytes.end());
        std::memcpy(tail.data(), kTail, sizeof kTail - 1);
        std::copy(tail.begin(), tail.end(), bytes.end() - kTailBytes);
        // A file record left in the free space, for the record search.
        using namespace ntfstest;
        const Bytes record = Record(1024,
                                    {ResidentAttr(0x30, FileNameValue(5, u"kept.txt")),
                                     ResidentAttr(0x80, Bytes{'k', 'e', 'p', 't'})},
                                    1, true);
        std::copy(record.begin(), record.end(), bytes.end() - 60 * 1024);
        testsupport::WriteBytes(image, bytes);
        testdb::Builder db;
        db.Add({.name = "Sample",
                .extension = ".smp",
                .signature = {kSignature, kSignature + sizeof kSignature - 1},
                .maxSize = static_cast<int32_t>(kSize)});
        db.Add(
            {.name = "Tail", .extension = ".tal", .signature = {kTail, kTail + sizeof kTail - 1}});
        db.WriteTo(program);
    }
    void WaitForEither() { WaitForEngine(GetParam()); }
    void TearDown() override {
        if (Form1) Form1->StopMultithreadedScan();
        GenericScan::TearDown();
    }

    std::vector<uint8_t> tail;
};

TEST_P(BothEngines, CaptionTheirGroupsAlikeAndEndAFindWithTheVolume) {
    TTreeNode* source = ListImage(image.string());
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Generic Scan >");
    ASSERT_NE(scan, nullptr);
    AnswerChooser(true);
    Click(scan);
    WaitForEither();
    std::vector<std::string> captions;
    for (int i = 0; i < scan->Count; ++i)
        if (scan->Item[i]->Text != "< Rescan >") captions.push_back(scan->Item[i]->Text.str());
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, (std::vector<std::string>{".smp (2)", ".tal (1)"}));
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Scan complete: 3 found."), lines.end());

    TTreeNode* folder = FindChild(scan, ".tal (1)");
    ASSERT_NE(folder, nullptr);
    Click(folder);
    ASSERT_EQ(Form1->Files->Items->Count, 1);
    Form1->Files->Items->Item[0]->Selected = true;
    const fs::path target = testsupport::FreshFolder(GetParam() ? "tail-mt" : "tail-st");
    vcl::DialogScript::PushFile(true, target.string().c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);
    std::vector<std::vector<uint8_t>> recovered;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file()) recovered.push_back(testsupport::ReadBytes(entry.path()));
    EXPECT_EQ(recovered, std::vector<std::vector<uint8_t>>{tail});
}

// The time estimate counts from the start of the scan: the time the user
// spends in the format chooser is no part of it. Here an hour seemingly
// passes in the chooser; the clock must be started again once it closes.
TEST_P(BothEngines, CountTheEstimateFromTheStartOfTheScanNotFromTheChooser) {
    TTreeNode* source = ListImage(image.string());
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Generic Scan >");
    ASSERT_NE(scan, nullptr);
    const uint32_t anHourAgo = GetTickCount() - 3600u * 1000u;
    AnswerChooser(true, [&] { Form1->WorkStartTick = anHourAgo; });
    Click(scan);
    WaitForEither();
    EXPECT_EQ(vcl::DialogScript::Pending(), 0u);
    EXPECT_NE(Form1->WorkStartTick.load(), anHourAgo);
}

std::vector<std::string> ChildCaptions(TTreeNode* node) {
    std::vector<std::string> captions;
    for (int i = 0; i < node->Count; ++i) captions.push_back(node->Item[i]->Text.str());
    return captions;
}

std::vector<std::string> SortedRows() {
    std::vector<std::string> rows;
    for (TListItem* row : Form1->Files->Items->Rows()) rows.push_back(row->Caption.str());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// At the end of every kind of scan the file list shows what the tree shows
// under the scan's node: a row for each result folder, without a click on
// the node again.
TEST_P(BothEngines, ListTheirFindsInTheFileListWhenTheScanEnds) {
    TTreeNode* source = ListImage(image.string());
    ASSERT_NE(source, nullptr);
    struct Case {
        const char* command;
        std::vector<std::string> rows;  // empty: the folders' own captions
    };
    const Case cases[] = {
        {"< Advanced FAT Scan >", {}},
        {"< Advanced NTFS Scan >", {".txt"}},
        {"< Generic Scan >", {".smp", ".tal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TTreeNode* scan = FindChild(source, c.command);
        ASSERT_NE(scan, nullptr);
        if (std::string(c.command) == "< Generic Scan >") AnswerChooser(true);
        Click(scan);
        WaitForEither();
        std::vector<std::string> folders;
        for (const std::string& caption : ChildCaptions(scan))
            if (caption != "< Rescan >") folders.push_back(caption);
        ASSERT_FALSE(folders.empty());
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(SortedRows(), c.rows.empty() ? folders : c.rows);
    }
}

// The result groups keep the captions and the order the scan left them
// ("< Rescan >" first, each group with the count of its finds) whenever the
// scan's node is shown again: after a recovery from it, a second click on
// it, Update Drives and a language switch.
TEST_P(BothEngines, KeepTheirGroupsAsTheScanLeftThem) {
    TTreeNode* source = ListImage(image.string());
    ASSERT_NE(source, nullptr);
    TTreeNode* scan = FindChild(source, "< Generic Scan >");
    ASSERT_NE(scan, nullptr);
    AnswerChooser(true);
    Click(scan);
    WaitForEither();
    const std::vector<std::string> left = ChildCaptions(scan);
    ASSERT_EQ(left, (std::vector<std::string>{"< Rescan >", ".smp (2)", ".tal (1)"}));

    // Both groups recovered from the scan's node: the walk lists the node again.
    ASSERT_EQ(Form1->Files->Items->Count, 2);
    for (TListItem* row : Form1->Files->Items->Rows()) row->Selected = true;
    const fs::path target = testsupport::FreshFolder(GetParam() ? "groups-mt" : "groups-st");
    vcl::DialogScript::PushFile(true, target.string().c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);
    WaitForEither();
    EXPECT_EQ(ChildCaptions(scan), left) << "after a recovery";

    Click(scan);
    WaitForEither();
    EXPECT_EQ(ChildCaptions(scan), left) << "after a second click";
    EXPECT_EQ(SortedRows(), (std::vector<std::string>{".smp", ".tal"}));

    for (const char* how : {"Update Drives", "a language switch"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "Update Drives")
            Form1->U2->Click();
        else
            UpdateLanguageFiles();
        TTreeNode* restored = FindChild(Form1->ItemManager->ImagesGroup, "placed.img");
        ASSERT_NE(restored, nullptr);
        scan = FindChild(restored, "< Generic Scan >");
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(ChildCaptions(scan), left);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BothEngines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& engine) {
                             return engine.param ? "Multithreaded" : "SingleThreaded";
                         });

// A lost folder whose one cluster is full has no end mark, and the table no
// longer links its clusters: the cluster after it often holds another
// file's bytes. The finds of both engines list the folder's own entries, and
// read on into the next cluster only while it goes on with folder entries
// and no live chain owns it; where they stop, one line says that the
// entries may go on. Its recovery writes its files and nothing else.
class LostFolder : public ScanResults, public ::testing::WithParamInterface<bool> {
protected:
    std::string ExtraSettings() const override {
        return std::string("Core.GenericScan.UseNewMultithreadedEngine=") +
               (GetParam() ? "true" : "false") + "\n";
    }
    void TearDown() override {
        if (Form1) Form1->StopMultithreadedScan();
        ScanResults::TearDown();
    }
};

TEST_P(LostFolder, ListsItsOwnEntriesAndRecoversOnlyItsFiles) {
    const testsupport::Bytes intact = testsupport::ReadBytes(fixtures::PathOf("fat16.img"));
    ASSERT_GT(intact.size(), 512u);
    auto le16 = [&](size_t at) { return uint64_t(intact[at] | intact[at + 1] << 8); };
    const uint64_t bps = le16(11), spc = intact[13], reserved = le16(14);
    const uint64_t fats = intact[16], perFat = le16(22), bpc = bps * spc;
    const uint64_t data = reserved + fats * perFat + (le16(17) * 32 + bps - 1) / bps;
    auto at = [&](uint64_t c) { return long((data + (c - 2) * spc) * bps); };
    // A run of free clusters: the folder's, the one after it, one for each file.
    const uint64_t perCluster = bpc / 32, entries = perCluster + 2;
    uint64_t folder = 0;
    for (uint64_t c = 2, run = 0; !folder && c <= (le16(19) - data) / spc + 1; ++c) {
        run = le16(reserved * bps + c * 2) == 0 ? run + 1 : 0;
        if (run == entries) folder = c + 1 - run;
    }
    ASSERT_NE(folder, 0u);
    // ".", "..", then FILE00.TXT, FILE01.TXT, ... of 100, 101, ... bytes,
    // `count` entries in all.
    std::map<std::string, testsupport::Bytes> files;
    auto makeFolder = [&](uint64_t count) {
        testsupport::Bytes image = intact;
        std::fill_n(image.begin() + at(folder), 2 * bpc, uint8_t(0));
        files.clear();
        for (uint64_t i = 0; i < count; ++i) {
            char file[16];
            std::snprintf(file, sizeof file, "FILE%02u  TXT", unsigned(i - 2));
            const std::string name = i == 0 ? ".          " : i == 1 ? "..         " : file;
            const long e = at(folder) + long(i * 32);
            std::copy(name.begin(), name.end(), image.begin() + e);
            image[size_t(e) + 11] = i < 2 ? 0x10 : 0x20;
            const uint64_t cluster = i == 0 ? folder : i == 1 ? 0 : folder + i;
            testsupport::Put16(image, size_t(e) + 26, uint16_t(cluster));
            if (i < 2) continue;
            testsupport::Bytes content(98 + i);
            for (size_t k = 0; k < content.size(); ++k) content[k] = uint8_t('a' + (i + k) % 26);
            std::copy(content.begin(), content.end(), image.begin() + at(cluster));
            testsupport::Put32(image, size_t(e) + 28, uint32_t(content.size()));
            files[name.substr(0, 6) + ".TXT"] = content;
        }
        return image;
    };
    const std::string find = ZEMTA::FolderFindName(units::Sectors{data + (folder - 2) * spc});
    const std::string goesOn = "The folder " + find + " was listed as far as byte " +
                               std::to_string(bpc) +
                               " of it: its entries may go on in clusters that cannot be found.";
    const struct {
        const char* next;  // what the cluster after the folder's holds
        uint64_t entries;  // of the folder; past its cluster's, they go on in the next
        bool owned;        // the table gives that cluster to a chain
        uint64_t listed;   // the files of the folder that are listed
        bool told;         // the line that its entries may go on
    } cases[] = {
        {"random bytes", perCluster, false, perCluster - 2, true},
        {"the folder's own entries", entries, false, entries - 2, false},
        {"entries of a cluster a chain owns", entries, true, perCluster - 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        const std::string tag = std::string(GetParam() ? "mt-" : "st-") + c.next;
        testsupport::Bytes image = makeFolder(c.entries);
        if (c.entries == perCluster) {
            std::mt19937 random(417);
            for (uint64_t k = 0; k < bpc; k += 4)
                testsupport::Put32(image, size_t(at(folder + 1)) + k, uint32_t(random()));
        }
        if (c.owned)
            for (uint64_t copy = 0; copy < fats; ++copy)
                testsupport::Put16(image, (reserved + copy * perFat) * bps + (folder + 1) * 2,
                                   0xFFFF);
        std::vector<std::string> names;
        for (const auto& file : files)
            if (names.size() < c.listed) names.push_back(file.first);
        const fs::path path = program / (tag + ".img");
        testsupport::WriteBytes(path, image);

        // The scan's finds are listed when it ends; the folder recovered from there.
        TTreeNode* scan = FindChild(ListImage(path.string()), "< Advanced FAT Scan >");
        ASSERT_NE(scan, nullptr);
        Click(scan);
        WaitForEngine(GetParam());
        TListItem* row = apptest::FindRow(Form1->Files, find);
        ASSERT_NE(row, nullptr);
        Form1->Files->ClearSelection();
        row->Selected = true;
        const fs::path target = testsupport::FreshFolder("lost-folder-" + tag);
        vcl::DialogScript::PushFile(true, target.string().c_str());
        Form1->ToolButton1Click(Form1->ToolButton1);
        std::vector<std::string> written;
        for (const auto& e : fs::recursive_directory_iterator(target)) {
            if (!e.is_regular_file()) continue;
            written.push_back(e.path().filename().string());
            EXPECT_EQ(testsupport::ReadBytes(e.path()), files[written.back()]) << written.back();
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, names);
        const auto lines = LogLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), goesOn), c.told ? 1 : 0);
        EXPECT_EQ(lines.back(), "- recovered " + std::to_string(c.listed) + " file(s)");

        Form1->sListView1->Items->Clear();
        Click(FindChild(scan, find));
        EXPECT_EQ(SortedRows(), names);
        EXPECT_EQ(LogLines(),
                  c.told ? std::vector<std::string>{goesOn} : std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LostFolder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& engine) {
                             return engine.param ? "Multithreaded" : "SingleThreaded";
                         });

TEST_F(ScanResults, AScanWhoseSourceCannotBeLoadedWritesAnErrorAndFreesTheWindow) {
    ShowMainWindow();
    TTreeNode* image = AddImage((program / "missing.img").string());
    ASSERT_NE(image, nullptr);
    TTreeNode* scan = Form1->trDrives->Items->AddChild(image, "< Generic Scan >");
    TreeNodeData* record = CopyNodeRecord(NodeRecord(image));
    record->ItemType = ITEM_TYPE_COMMAND;
    record->Param = CMD_GENERIC_SCAN;
    scan->Data = record;
    Click(scan);
    bool errorLine = false;
    for (TListItem* row : Form1->sListView1->Items->Rows()) errorLine |= row->ImageIndex == 2;
    EXPECT_TRUE(errorLine);
    EXPECT_FALSE(Form1->ScanRunning);
    EXPECT_FALSE(Form1->WorkRunning);
    EXPECT_FALSE(Form1->Busy.Loading);
    EXPECT_EQ(Form1->WorkState, 2u);
    EXPECT_TRUE(Closable());
}

}  // namespace

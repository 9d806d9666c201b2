// The scans of the drive tree on the multithreaded engine (the default): the
// deleted folders of fat16.img found through the scan window, and the scans
// that cannot start leave an error line and a window that is free again.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>

#include "app/engine_types.h"
#include "app/language_menu.h"
#include "app/node_records.h"
#include "layout/le.h"
#include "platform/win32/win32.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"

namespace {

using apptest::AppTest;
using apptest::FindChild;

class MultithreadedScan : public AppTest {
protected:
    void TearDown() override {
        if (Form1) Form1->StopMultithreadedScan();
        AppTest::TearDown();
    }

    // Serves the scan window's messages until the scan has ended.
    static void WaitForScan() {
        while (Form1->ScanRunning) {
            Sleep(10);
            Application->ProcessMessages();
        }
    }

    static bool HasErrorLine() {
        for (TListItem* row : Form1->sListView1->Items->Rows())
            if (row->ImageIndex == 2) return true;
        return false;
    }

    static void ExpectFree() {
        EXPECT_FALSE(Form1->ScanRunning);
        EXPECT_FALSE(Form1->WorkRunning);
        EXPECT_FALSE(Form1->Busy.Loading);
        EXPECT_TRUE(Closable());
    }

    // Shows the window, lists fat16.img and finds its scan command of this
    // caption (not clicked yet).
    void ListFat16(const char* caption) {
        ShowMainWindow();
        image = AddImage(fixtures::PathOf("fat16.img"));
        ASSERT_NE(image, nullptr);
        Click(image);
        scan = FindChild(image, caption);
        ASSERT_NE(scan, nullptr);
    }

    // A command node of the given id under a listed image.
    TTreeNode* CommandUnder(TTreeNode* listed, const char* caption, uint32_t id) {
        TTreeNode* node = Form1->trDrives->Items->AddChild(listed, caption);
        TreeNodeData* record = CopyNodeRecord(NodeRecord(listed));
        record->ItemType = ITEM_TYPE_COMMAND;
        record->Param = id;
        node->Data = record;
        return node;
    }

    TTreeNode* image = nullptr;
    TTreeNode* scan = nullptr;
};

TEST_F(MultithreadedScan, AdvancedFatScanFindsTheTwoDeletedFolders) {
    ASSERT_NO_FATAL_FAILURE(ListFat16("< Advanced FAT Scan >"));
    Click(scan);
    WaitForScan();

    std::vector<TTreeNode*> folders;
    for (int i = 0; i < scan->Count; ++i)
        if (scan->Item[i]->Text != "< Rescan >") folders.push_back(scan->Item[i]);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_NE(FindChild(scan, "< Rescan >"), nullptr);
    std::set<std::string> listed;
    for (TTreeNode* folder : folders) {
        const TreeNodeData* r = NodeRecord(folder);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ResultKind, SCAN_FAT_FOLDERS);
        Click(folder);
        for (TListItem* row : Form1->Files->Items->Rows()) listed.insert(row->Caption.str());
    }
    // The deleted folder "gonedir" held inner1.txt and inner2.bin, its "sub" inner3.txt.
    for (const char* tail : {"nner1.txt", "nner2.bin", "nner3.txt"}) {
        bool seen = false;
        for (const std::string& name : listed) seen |= name.ends_with(tail);
        EXPECT_TRUE(seen) << tail;
    }
    ExpectFree();
    // The pause of a listing reaches the scan window.
    EXPECT_EQ(Form1->Status.PauseContext, static_cast<void*>(Form10));
}

// The images stay in the source cache with their scans' results: rebuilding
// the tree (Update Drives, a language switch) gives each image that was
// listed its node back, with its results; an image never opened goes, and
// the count of images follows the nodes.
TEST_F(MultithreadedScan, RebuildingTheTreeGivesTheImagesAndTheirResultsBack) {
    ASSERT_NO_FATAL_FAILURE(ListFat16("< Advanced FAT Scan >"));
    Click(scan);
    WaitForScan();
    std::set<std::string> found;
    for (int i = 0; i < scan->Count; ++i) found.insert(scan->Item[i]->Text.str());
    ASSERT_EQ(found.size(), 3u);  // two folders and "< Rescan >"
    ASSERT_NE(AddImage(fixtures::PathOf("fat12.img")), nullptr);
    ASSERT_EQ(Form1->ImageSourceCount, 2u);

    for (const char* how : {"Update Drives", "a language switch"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "Update Drives")
            Form1->U2->Click();
        else
            UpdateLanguageFiles();
        TTreeNode* images = Form1->ItemManager->ImagesGroup;
        ASSERT_NE(images, nullptr);
        ASSERT_EQ(images->Count, 2);  // the add-image command and fat16.img
        image = FindChild(images, "fat16.img");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Form1->ImageSourceCount, 1u);
        const TreeNodeData* record = NodeRecord(image);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->ItemType, ITEM_TYPE_SOURCE);
        EXPECT_STREQ(record->Source.ImageFileName, fixtures::PathOf("fat16.img").c_str());
        ASSERT_EQ(image->Count, 1);
        scan = FindChild(image, "< Advanced FAT Scan >");
        ASSERT_NE(scan, nullptr);
        std::set<std::string> shown;
        for (int i = 0; i < scan->Count; ++i) shown.insert(scan->Item[i]->Text.str());
        EXPECT_EQ(shown, found);
    }

    // A restored folder lists what it held; the command shows the results again.
    TTreeNode* folder = nullptr;
    for (int i = 0; i < scan->Count; ++i)
        if (scan->Item[i]->Text != "< Rescan >") folder = scan->Item[i];
    ASSERT_NE(folder, nullptr);
    Click(folder);
    EXPECT_GT(Form1->Files->Items->Count, 0);
    Click(scan);
    WaitForScan();
    EXPECT_EQ(scan->Count, 3);
    // Eight more images fit beside it, as the limit of nine says.
    TTreeNode* command = Form1->ItemManager->ImagesGroup->Item[0];
    for (int i = 0; i < 8; ++i) {
        vcl::DialogScript::PushFile(true, fixtures::PathOf("fat12.img").c_str());
        Click(command);
    }
    EXPECT_EQ(Form1->ImageSourceCount, 9u);
    ExpectFree();
}

// The window is laid out for its caption's length: a longer caption (a
// language's) widens it, the controls staying centred.
TEST_F(MultithreadedScan, TheScanWindowIsWideEnoughForItsTitle) {
    ASSERT_NO_FATAL_FAILURE(ListFat16("< Advanced FAT Scan >"));
    Click(scan);
    WaitForScan();
    const int width = Form10->Width;
    EXPECT_GT(width, 272);
    auto centre = [](TControl* c) { return c->Left + c->Width / 2; };
    EXPECT_NEAR(centre(Form10->sButton1), width / 2, 2);
    Form10->Caption = Form10->Caption + " (a longer caption of another language)";
    Click(scan);  // the stored results again: no new scan window
    Form10->FitTitle();
    EXPECT_GT(Form10->Width, width);
    EXPECT_NEAR(centre(Form10->sButton1), Form10->Width / 2, 2);
    ExpectFree();
}

TEST_F(MultithreadedScan, StoppingARunningScanJoinsEveryTask) {
    ASSERT_NO_FATAL_FAILURE(ListFat16("< Advanced FAT Scan >"));
    Click(scan);
    // The end of a scan comes through the message loop, not served yet.
    ASSERT_EQ(Form10->TaskManager.Started, 1);
    EXPECT_FALSE(Closable());
    // The box that says why is the scan window's: that window stays on top
    // of the main window and would hide a box of the main window.
    ASSERT_FALSE(boxes.Calls().empty());
    EXPECT_EQ(boxes.Calls().back().owner, Form10->GetHandle());
    const std::string text = boxes.Calls().back().text;
    EXPECT_NE(text.find("cannot close while a job runs"), std::string::npos);
    // It names the button that the scan window shows, as the window shows it.
    EXPECT_EQ(Form10->sButton1->Caption.str(), "Stop");
    EXPECT_NE(text.find("\"Stop\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Cancel"), std::string::npos) << text;
    // What the window does before the source cache and the allocator go.
    Form1->StopMultithreadedScan();
    for (auto& task : Form10->TaskManager.Tasks) {
        if (!task->hThread) continue;
        EXPECT_EQ(WaitForSingleObject(task->hThread, 0), WAIT_OBJECT_0);
    }
    WaitForScan();
    ExpectFree();
}

// The scan window's title-bar button (which closes the form) stops the scan
// as its Stop button does: the window goes, and so does the scan, leaving the
// main window free, never a main window that refuses every click while a
// scan nobody can stop goes on.
TEST_F(MultithreadedScan, ClosingTheScanWindowStopsTheScan) {
    ASSERT_NO_FATAL_FAILURE(ListFat16("< Advanced FAT Scan >"));
    Click(scan);
    ASSERT_EQ(Form10->TaskManager.Started, 1);
    ASSERT_TRUE(Form10->Visible);
    Form10->Close();
    EXPECT_FALSE(Form10->Visible);
    WaitForScan();
    for (auto& task : Form10->TaskManager.Tasks) {
        if (!task->hThread) continue;
        EXPECT_EQ(WaitForSingleObject(task->hThread, 0), WAIT_OBJECT_0);
    }
    EXPECT_EQ(Form10->TaskManager.TaskCount(), 0u);
    bool ended = false;
    for (const std::string& line : apptest::LogLines())
        ended |= line.starts_with("Scan stopped by the user") || line.starts_with("Scan complete");
    EXPECT_TRUE(ended);
    ExpectFree();
}

// No file-record pattern lies in the free clusters of a FAT volume: the
// scan leaves no results and says so.
TEST_F(MultithreadedScan, ScanThatFindsNothingSaysSo) {
    ASSERT_NO_FATAL_FAILURE(ListFat16("< Advanced NTFS Scan >"));
    Form1->sListView1->Items->Clear();
    Click(scan);
    WaitForScan();
    EXPECT_EQ(scan->Count, 0);
    EXPECT_FALSE(HasErrorLine());
    const std::vector<std::string> lines = apptest::LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Scan complete: nothing found."), lines.end());
    ExpectFree();
}

// An NTFS image whose $MFT record 0 lost its first sector: the listing
// refuses the volume, and the default engine's Advanced NTFS Scan reads the
// whole volume, says why, and finds the records of its files in $MFT's own
// clusters.
TEST_F(MultithreadedScan, AVolumeTheListingRefusesIsReadWhole) {
    const auto volume = fixtures::FindVolume("ntfs512");
    ASSERT_TRUE(volume.has_value());
    std::vector<uint8_t> bytes = testsupport::ReadBytes(fixtures::PathOf(volume->image));
    const uint64_t mft = layout::Le64(bytes.data() + 0x30) * bytes[13] * layout::Le16(&bytes[11]);
    ASSERT_LT(mft + 512, bytes.size());
    std::fill_n(bytes.begin() + long(mft), 512, 0);
    const std::string path = (program / "torn.img").string();
    testsupport::WriteBytes(path, bytes);
    ShowMainWindow();
    image = AddImage(path);
    ASSERT_NE(image, nullptr);
    Click(image);
    scan = FindChild(image, "< Advanced NTFS Scan >");
    ASSERT_NE(scan, nullptr);
    Form1->sListView1->Items->Clear();
    Click(scan);
    WaitForScan();
    const std::vector<std::string> lines = apptest::LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "The file system of this volume cannot be read, so the scan reads the whole volume, "
              "not only its free space.");
    uint64_t found = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "Scan complete: %" SCNu64 " found.", &found), 1)
        << lines.back();
    EXPECT_GT(found, 3000u) << "the files of many/ among them";
    EXPECT_NE(FindChild(scan, "< Rescan >"), nullptr);
    EXPECT_GT(scan->Count, 1);
    ExpectFree();
}

// A FAT volume of one table whose sectors per table are one too few, and
// whose one live folder in the root no longer begins with its own entry:
// where its areas lie is unknown, and the listing refuses it. The default
// engine's Advanced FAT Scan reads the whole volume, says why, and finds the
// folder below it by its "." entry; that folder lists nothing, as its own
// entry names a cluster the fields place a sector before it, and its files'
// clusters would be placed as wrongly.
TEST_F(MultithreadedScan, AVolumeWhoseAreasCannotBePlacedIsReadWhole) {
    const auto volume = fixtures::FindVolume("fat16one", "special.tsv");
    ASSERT_TRUE(volume.has_value());
    std::vector<uint8_t> bytes = testsupport::ReadBytes(fixtures::PathOf(volume->image));
    ASSERT_GT(bytes.size(), 512u);
    const uint64_t reserved = layout::Le16(&bytes[14]), perFat = layout::Le16(&bytes[22]);
    const uint64_t data = reserved + perFat + layout::Le16(&bytes[17]) * 32 / 512;
    uint64_t sub = 0;
    for (uint64_t at = (reserved + perFat) * 512; at < data * 512; at += 32)
        if (std::memcmp(&bytes[at], "SUBFOL~1   ", 11) == 0) sub = layout::Le16(&bytes[at + 26]);
    ASSERT_GE(sub, 2u);
    const uint64_t subAt = (data + (sub - 2) * bytes[13]) * 512;
    std::fill_n(bytes.begin() + long(subAt), 64, 0x01);
    layout::PutLe16(&bytes[22], uint16_t(perFat - 1));
    const std::string path = (program / "unplaced.img").string();
    testsupport::WriteBytes(path, bytes);
    ShowMainWindow();
    image = AddImage(path);
    ASSERT_NE(image, nullptr);
    Click(image);
    scan = FindChild(image, "< Advanced FAT Scan >");
    ASSERT_NE(scan, nullptr);
    Form1->sListView1->Items->Clear();
    Click(scan);
    WaitForScan();
    const std::vector<std::string> lines = apptest::LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "The file system of this volume cannot be read, so the scan reads the whole volume, "
              "not only its free space.");
    EXPECT_EQ(lines.back(), "Scan complete: 1 found.");
    TTreeNode* found = nullptr;
    for (int i = 0; i < scan->Count; ++i)
        if (scan->Item[i]->Text.str() != "< Rescan >") found = scan->Item[i];
    ASSERT_NE(found, nullptr);
    Form1->sListView1->Items->Clear();
    Click(found);
    EXPECT_EQ(Form1->Files->Items->Count, 0);
    const std::vector<std::string> said = apptest::LogLines();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find(" cannot be listed: its own entry names cluster "),
              std::string::npos)
        << said.back();
    ExpectFree();
}

TEST_F(MultithreadedScan, ScansThatCannotStartWriteAnErrorAndFreeTheWindow) {
    // No format database in the program folder: the scan window cannot load
    // it, and the engine's box names the file it could not open.
    ASSERT_NO_FATAL_FAILURE(ListFat16("< Generic Scan >"));
    const size_t boxesBefore = boxes.Calls().size();
    Click(scan);
    WaitForScan();
    ASSERT_EQ(boxes.Calls().size(), boxesBefore + 1);
    EXPECT_EQ(boxes.Calls().back().caption, "Error");
    EXPECT_EQ(boxes.Calls().back().text.rfind(
                  "X_File::OpenGeneric=> " + (program / "vzfmt.dat").string() + ": ", 0),
              0u)
        << boxes.Calls().back().text;
    EXPECT_TRUE(HasErrorLine());
    const std::vector<std::string> lines = apptest::LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X_GenericScan => Can't load formats"),
              lines.end());
    EXPECT_EQ(scan->Count, 0);
    ExpectFree();

    // A source that cannot be loaded.
    Form1->sListView1->Items->Clear();
    TTreeNode* missing = AddImage((program / "missing.img").string());
    ASSERT_NE(missing, nullptr);
    Click(CommandUnder(missing, "< Generic Scan >", CMD_GENERIC_SCAN));
    WaitForScan();
    EXPECT_TRUE(HasErrorLine());
    ExpectFree();
}

}  // namespace

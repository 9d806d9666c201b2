// The command nodes of the drive tree: the rescan, unknown ids, and commands
// that cannot start (the scans themselves: app_scan_results and
// app_multithreaded_scan).
#include <algorithm>

#include "app/engine_types.h"
#include "app/node_records.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "disk/cache/source_cache.h"
#include "platform/win32/win32.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/hang_guard.h"

namespace {

using apptest::AppTest;
using apptest::LogLines;

class Commands : public AppTest {
protected:
    std::string ExtraSettings() const override { return engine_; }

    // A command node made by hand under `parent`, as the listing makes them.
    TTreeNode* AddCommand(TTreeNode* parent, uint32_t id) {
        TTreeNode* node = Form1->trDrives->Items->AddChild(parent, CommandCaptionFor(id));
        TreeNodeData* record = CopyNodeRecord(NodeRecord(parent));
        record->ItemType = ITEM_TYPE_COMMAND;
        record->Param = id;
        node->Data = record;
        return node;
    }
    static AnsiString CommandCaptionFor(uint32_t id) {
        return id == 8 ? "< Rescan >" : "< Generic Scan >";
    }

    void TearDown() override {
        if (Form1) {
            Form1->StopScanThread();
            Form1->StopMultithreadedScan();
        }
        AppTest::TearDown();
    }

    std::string engine_;
};

TEST_F(Commands, ARescanWithoutAParentAndAnUnknownIdWriteAnErrorLine) {
    ShowMainWindow();
    TTreeNode* rescan = AddCommand(nullptr, CMD_RESCAN2);
    boxes.Script({IDOK});
    Click(rescan);
    EXPECT_EQ(boxes.Calls().at(0).text, "Continue and lost current search results ?");
    // The language file writes a blank as '_', so the English text reads "UI OnCommand".
    EXPECT_EQ(LogLines().back(),
              "Internal error. UI OnCommand: Command item does not contain parent item ");
    EXPECT_FALSE(Form1->Busy.Loading);
    EXPECT_FALSE(Form1->UI_OnCommand(3));
    EXPECT_EQ(LogLines().back(), "Internal error. UI OnCommand: Unregistered command ID");
    // Cancel in the question lists nothing.
    boxes.Script({IDCANCEL});
    const size_t lines = LogLines().size();
    Click(rescan);
    EXPECT_EQ(LogLines().size(), lines);
    EXPECT_FALSE(Form1->Busy.Loading);
}

TEST_F(Commands, ACommandWhoseSourceCannotBeLoadedResetsTheWorkFlags) {
    ShowMainWindow();
    TTreeNode* image = AddImage((program / "missing.img").string());
    ASSERT_NE(image, nullptr);
    TTreeNode* scan = AddCommand(image, CMD_GENERIC_SCAN);
    Click(scan);
    bool errorLine = false;
    for (TListItem* row : Form1->sListView1->Items->Rows()) errorLine |= row->ImageIndex == 2;
    EXPECT_TRUE(errorLine);
    EXPECT_FALSE(Form1->ScanRunning);
    EXPECT_FALSE(Form1->WorkRunning);
    EXPECT_FALSE(Form1->Busy.Loading);
    EXPECT_TRUE(Closable());
}

// The rescan command empties the scan's command node, its own node
// included, and lists that node again: the click that ran it must not touch
// the node afterwards (the sanitizers watch).
TEST_F(Commands, RescanScansAgainWithEitherEngine) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    Click(image);
    TTreeNode* scan = apptest::FindChild(image, "< Advanced FAT Scan >");
    ASSERT_NE(scan, nullptr);
    for (const bool multithreaded : {false, true}) {
        SCOPED_TRACE(multithreaded ? "multithreaded" : "single-threaded");
        Settings::WriteBool(Settings::Keys::CoreGenericScanUseNewMultithreadedEngine,
                            multithreaded);
        // The other engine's results, listed again, say that they are not all there.
        TGenericScanResult* store =
            Form1->SourceCache->GetSourceFromCache(&NodeRecord(image)->Source, true, false)
                ->Store(SCAN_FAT_FOLDERS);
        store->Incomplete = store->Done;
        Click(scan);
        WaitForScanThread();
        const auto lines = LogLines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), IncompleteResultsNote()) != lines.end(),
                  multithreaded);
        TTreeNode* rescan = apptest::FindChild(scan, "< Rescan >");
        ASSERT_NE(rescan, nullptr);
        boxes.Script({IDOK});
        Click(rescan);
        WaitForScanThread();
        EXPECT_EQ(scan->Count, 3);
        EXPECT_NE(apptest::FindChild(scan, "< Rescan >"), nullptr);
        EXPECT_EQ(Form1->Status.CurrentNode, scan);
        EXPECT_FALSE(Form1->Busy.Loading);
        EXPECT_FALSE(Form1->RescanRequested);
    }
}

}  // namespace

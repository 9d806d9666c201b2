// The message list, the engine callbacks from other threads, the close
// guard, the busy guards and the progress thread with its dialog.
#include <atomic>
#include <thread>

#include "app/node_records.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/settings/settings.h"
#include "platform/win32/win32.h"
#include "tests/support/app/app_fixture.h"

namespace {

using apptest::AppTest;
using apptest::LogLines;

class Work : public AppTest {};

// A worker thread posts 200 lines that rotate through info, warning and error, while the main
// thread pumps messages until the worker ends. Order and kind are then checked row by row.
TEST_F(Work, LogLinesFromWorkerThreadsArriveInOrder) {
    ShowMainWindow();
    // Existing rows are cleared so that row i matches line i.
    Form1->sListView1->Items->Clear();
    constexpr int kLines = 200;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            if (i % 3 == 0)
                Form1->Status.LogInfo(("info " + std::to_string(i)).c_str());
            else if (i % 3 == 1)
                Form1->Status.LogWarning(("warning " + std::to_string(i)).c_str());
            else
                ReportError(nullptr, ("error " + std::to_string(i)).c_str());
        }
        // done is set only after the last line has been sent, so the pump loop cannot end before
        // every line has been posted.
        done = true;
    });
    while (!done) Application->ProcessMessages();
    worker.join();
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        const char* kind = i % 3 == 0 ? "info " : i % 3 == 1 ? "warning " : "error ";
        EXPECT_EQ(lines[i], kind + std::to_string(i));
        // The image index equals the kind: 0 for info, 1 for warning and 2 for error, following i
        // % 3.
        EXPECT_EQ(Form1->sListView1->Items->Item[i]->ImageIndex, i % 3);
    }
    // LastMessageIndex is the index of the last row: 199 for 200 lines.
    EXPECT_EQ(Form1->LastMessageIndex, static_cast<uint32_t>(kLines - 1));
}

// An info line leaves the active page alone, while an error switches to sTabSheet1. In the error
// text each of CR and LF becomes a space, so "bad\r\nthing" turns into "bad  thing" with two
// spaces, while the info line keeps its line break.
TEST_F(Work, ErrorLinesAreOneLineAndBringTheMessagesPageForward) {
    ShowMainWindow();
    Form1->sPageControl1->ActivePage = Form1->sTabSheet3;
    Form1->AddLogInfo("two\r\nlines");
    EXPECT_EQ(Form1->sPageControl1->ActivePage(), Form1->sTabSheet3);
    Form1->AddLogError("bad\r\nthing");
    EXPECT_EQ(Form1->sPageControl1->ActivePage(), Form1->sTabSheet1);
    const auto lines = LogLines();
    EXPECT_EQ(lines[lines.size() - 2], "two\r\nlines");
    EXPECT_EQ(lines.back(), "bad  thing");
}

class QuietWarnings : public AppTest {
    // The line is added to the settings the fixture provides, turning warnings off for this
    // fixture only.
    std::string ExtraSettings() const override { return "UI.DisableWarnings=true\n"; }
};

// With warnings off, AddLogWarning leaves both the row count and LastMessageIndex unchanged.
TEST_F(QuietWarnings, AWarningAddsNoRowAndKeepsTheLastIndex) {
    ShowMainWindow();
    const uint32_t last = Form1->LastMessageIndex;
    const size_t rows = LogLines().size();
    Form1->AddLogWarning("ignored");
    EXPECT_EQ(LogLines().size(), rows);
    EXPECT_EQ(Form1->LastMessageIndex, last);
}

TEST_F(Work, TheGlobalErrorHandlerKeepsTheCode) {
    ShowMainWindow();
    // The code is set just before ReportError, which is given no window and no text yet must still
    // copy the thread's last error into LastErrorCode.
    SetLastError(112);
    ReportError(nullptr, static_cast<const char*>(nullptr));
    EXPECT_EQ(Form1->LastErrorCode, 112u);
}

TEST_F(Work, TheWindowRefusesToCloseWhileAnyJobRuns) {
    ShowMainWindow();
    // Each entry pairs a name, used for the trace and to pick the expected text, with a setter for
    // one busy flag.
    struct Flag {
        const char* name;
        std::function<void(uint8_t)> set;
    };
    const Flag flags[] = {
        {"WorkRunning", [](uint8_t v) { Form1->WorkRunning = v; }},
        {"ScanRunning", [](uint8_t v) { Form1->ScanRunning = v; }},
        {"EnumRunning", [](uint8_t v) { Form1->EnumRunning = v; }},
        {"Loading", [](uint8_t v) { Form1->Busy.Loading = v; }},
        {"Recovering", [](uint8_t v) { Form1->Busy.Recovering = v; }},
        {"Searching", [](uint8_t v) { Form1->Busy.Searching = v; }},
        {"SavingImage", [](uint8_t v) { Form1->Busy.SavingImage = v; }},
    };
    // Only one flag is raised per pass and it is cleared afterwards, so each refusal comes from
    // that flag alone.
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        flag.set(1);
        // caHide goes in, and FormClose refuses by writing caNone.
        TCloseAction action = caHide;
        Form1->FormClose(Form1, action);
        EXPECT_EQ(action, caNone);
        flag.set(0);
    }
    // Each refusal tells the user why the window stays; a walk over the
    // selection, which has no Cancel button, by the command that stops it.
    ASSERT_EQ(boxes.Count(), std::size(flags));
    for (size_t i = 0; i < std::size(flags); ++i) {
        const std::string name = flags[i].name;
        const std::string text = boxes.Calls()[i].text;
        if (name == "Recovering")
            EXPECT_EQ(text,
                      "The window cannot close while files are being recovered. Stop the recovery "
                      "first (click \"Recover\" again, or press Ctrl+R), then close the window.");
        else if (name == "Searching")
            EXPECT_EQ(text,
                      "The window cannot close while files are being searched. Stop the search "
                      "first (click \"Find\" again, or press Ctrl+F), then close the window.");
        else
            EXPECT_NE(text.find("cannot close while a job runs"), std::string::npos) << name;
    }
    // With every flag cleared the close goes ahead: the action stays caHide and the maximized
    // state is stored as the text "true".
    Form1->WindowState = wsMaximized;
    TCloseAction action = caHide;
    Form1->FormClose(Form1, action);
    EXPECT_EQ(action, caHide);
    EXPECT_EQ(Settings::ReadString("UI.Maximized", ""), "true");
}

// Each TryBegin call returns true and raises its own busy flag when allowed; the flags are lowered
// by hand between steps. Traced: loading blocks a second loading, recovery and search; recovery
// blocks an image save but not loading; a preview blocks nothing; an image save then blocks
// loading.
TEST_F(Work, BusyGuardsKeepJobsApart) {
    EXPECT_TRUE(Form1->TryBeginLoading());
    EXPECT_FALSE(Form1->TryBeginLoading());
    EXPECT_FALSE(Form1->TryBeginRecovery());
    EXPECT_FALSE(Form1->TryBeginSearch());
    Form1->Busy.Loading = 0;
    EXPECT_TRUE(Form1->TryBeginRecovery());
    EXPECT_FALSE(Form1->TryBeginImageSave());
    EXPECT_TRUE(Form1->TryBeginLoading());  // loading only minds an image save
    Form1->Busy.Loading = 0;
    Form1->Busy.Recovering = 0;
    Form1->Busy.Previewing = 1;  // nobody minds a preview
    EXPECT_TRUE(Form1->TryBeginImageSave());
    EXPECT_FALSE(Form1->TryBeginLoading());
}

// A job that publishes its progress the way the disk engine does.
struct FakeJob {
    // The cancel flag that the progress dialog's Cancel must raise.
    CancelFlag abort;
    ProgressCounter total;
    ProgressCounter position;
    // A total of 1000 is what the dialog's bar must take as its Max.
    FakeJob() { total = 1000; }
    // Points the status at the job's own counters and sets ProgressPublished only after the three
    // pointers.
    void Publish(ThreadStatus& status) {
        status.AbortByte = &abort;
        status.ProgressTotal = &total;
        status.ProgressPosition = &position;
        status.ProgressPublished = 1;
    }
};

class Progress : public AppTest {
    // A 5 ms update interval lets the short pump loops below see many polls.
    std::string ExtraSettings() const override { return "UI.Timers.ProgressUpdateTimerMS=5\n"; }
};

TEST_F(Progress, ASlowJobShowsTheDialogAndItsCancelStopsTheJob) {
    ShowMainWindow();
    FakeJob job;
    // StartProgress must set WorkRunning before any job has published.
    Form1->Status.StartProgress();
    EXPECT_TRUE(Form1->WorkRunning);
    job.Publish(Form1->Status);
    // Pumps until the dialog appears; the job's position stays at its starting value, well below
    // the total.
    while (!Form3->Visible) {
        Sleep(5);
        Application->ProcessMessages();
    }
    EXPECT_TRUE(Form3->sButton1->Visible);
    EXPECT_TRUE(Form3->pb->Visible);
    EXPECT_EQ(Form3->pb->Max, 1000);
    EXPECT_EQ(Form3->Height, TForm3::kTallHeight);
    // Cancel raises the job's flag and hides itself while the dialog stays. StopProgress then
    // clears the published state, the stop request and the status text.
    Form3->sButton1->Click();
    EXPECT_TRUE(job.abort.Raised());
    EXPECT_FALSE(Form3->sButton1->Visible);
    Form1->Status.StopProgress();
    EXPECT_FALSE(Form1->WorkRunning);
    EXPECT_FALSE(Form3->Visible);
    EXPECT_EQ(Form1->Status.ProgressPublished, 0);
    EXPECT_EQ(Form1->Status.StopRequested, 0);
    EXPECT_EQ(Form1->StatusText(), "");
}

// The dialog's title-bar button (which closes the form) never hides it while
// the job runs: that left a main window refusing every click and no Cancel.
// It cancels the job as Cancel does and stays until the job ends; a job that
// cannot be cancelled keeps it, and a box says why. The main window's own
// "cannot close" box opens in front of the dialog, which stays on top.
TEST_F(Progress, TheTitleBarCloseButtonCancelsTheJobOrSaysWhyItCannot) {
    ShowMainWindow();
    // Both cases run on one window. The pointers are cleared at the end of each pass, so the
    // second pass starts without the first job's counters.
    for (const bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable);
        FakeJob job;
        Form1->Status.StartProgress();
        job.Publish(Form1->Status);
        // With no abort byte, the job cannot be cancelled.
        if (!cancellable) Form1->Status.AbortByte = nullptr;
        while (!Form3->Visible) {
            Sleep(5);
            Application->ProcessMessages();
        }
        EXPECT_FALSE(Closable());
        ASSERT_FALSE(boxes.Calls().empty());
        // The box from the refused close must be owned by the dialog's handle.
        EXPECT_EQ(boxes.Calls().back().owner, Form3->GetHandle());
        // The box count before the title-bar close shows whether that close added a box: none when
        // cancellable, exactly one otherwise.
        const size_t before = boxes.Count();
        Form3->Close();
        // Polls go on until the job ends: the dialog stays, its Cancel gone.
        for (int i = 0; i < 20; ++i) {
            Sleep(5);
            Application->ProcessMessages();
        }
        EXPECT_TRUE(Form3->Visible);
        EXPECT_FALSE(Form3->sButton1->Visible);
        EXPECT_EQ(job.abort.Raised(), cancellable);
        if (cancellable) {
            EXPECT_EQ(boxes.Count(), before);
        } else {
            ASSERT_EQ(boxes.Count(), before + 1);
            EXPECT_EQ(boxes.Calls().back().owner, Form3->GetHandle());
            EXPECT_NE(boxes.Calls().back().text.find("cannot be cancelled"), std::string::npos);
        }
        // Ending the job hides the dialog and lets the window close again.
        Form1->Status.StopProgress();
        EXPECT_FALSE(Form3->Visible);
        EXPECT_TRUE(Closable());
        Form1->Status.AbortByte = nullptr;
        Form1->Status.ProgressTotal = nullptr;
        Form1->Status.ProgressPosition = nullptr;
    }
}

// A position of 700 out of 1000 is 70%, past the 60% limit. Variant 1 removes the total, so no
// share exists. Both cases must keep the dialog hidden through 40 polls of about 5 ms each.
TEST_F(Progress, AJobPastSixtyPercentOrWithoutATotalNeverShowsTheDialog) {
    ShowMainWindow();
    for (int variant = 0; variant < 2; ++variant) {
        FakeJob job;
        job.position = 700;
        Form1->Status.StartProgress();
        job.Publish(Form1->Status);
        if (variant == 1) Form1->Status.ProgressTotal = nullptr;
        for (int i = 0; i < 40; ++i) {
            Sleep(5);
            Application->ProcessMessages();
        }
        EXPECT_FALSE(Form3->Visible) << variant;
        Form1->Status.StopProgress();
        // The pointers into the job are cleared before job goes out of scope at the end of the
        // pass.
        Form1->Status.AbortByte = nullptr;
        Form1->Status.ProgressTotal = nullptr;
        Form1->Status.ProgressPosition = nullptr;
    }
}

// Nothing is ever published: another thread requests the stop 30 ms later, while Cancel waits for
// the progress thread.
TEST_F(Progress, CancelNeverHangsWhenTheJobEndsBeforeItPublishes) {
    ShowMainWindow();
    Form1->Status.StartProgress();
    std::thread stopper([] {
        Sleep(30);
        Form1->Status.StopRequested = 1;
    });
    Form3->sButton1->Click();  // returns once the progress thread has ended
    stopper.join();
    EXPECT_EQ(Form1->ProgressState->State.load(), 2u);
    Form1->Status.StopProgress();
    EXPECT_FALSE(Form1->WorkRunning);
}

// A worker thread calls the ThreadStatus adders while the main thread pumps messages. Rows and the
// node must exist once the loop ends.
TEST_F(Work, EngineRowsAndNodesFromAWorkerThreadAreMadeOnTheMainThread) {
    ShowMainWindow();
    Form1->Files->Items->Clear();
    TTreeNode* parent = Form1->ItemManager->ImagesGroup;
    TTreeNode* folder = nullptr;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ThreadStatus& s = Form1->Status;
        s.AddFileRow("empty", 0, "File", "", "", "", 7, 0);
        s.AddFileRow("small.bin", 1023, "File", "a", "b", "c", 8, 1);
        s.AddFileRow("mega.bin", 1048576, "File", "", "", "", 9, 0);
        s.AddFolderRow("|LF", "", "", "", 0, 0, -1);
        s.AddFolderRow("gone", "", "", "", 0, 1, -1);
        folder = s.AddFolderTreeNode(parent, "|LF", 5, 0, 6, 0);
        done = true;
    });
    while (!done) Application->ProcessMessages();
    worker.join();
    struct Expect {
        const char* caption;
        const char* size;
        const char* fullSize;
        int image;
        int mark;
    };
    // Sizes show in KB with a space between thousands: 1023 bytes shows as "1 KB", 0 as "0 KB",
    // and 1048576 as "1 024 KB". Sub-item 5 keeps the raw byte count. The name "|LF" becomes "<
    // Lost files >" in the list, and folder rows get empty sizes.
    const Expect rows[] = {
        {"empty", "0 KB", "0", 35, 0},
        {"small.bin", "1 KB", "1023", 36, 0},
        {"mega.bin", "1 024 KB", "1048576", 35, 0},
        {"< Lost files >", "", "", 39, -1},
        {"gone", "", "", 34, -1},
    };
    ASSERT_EQ(Form1->Files->Items->Count, 5);
    for (int i = 0; i < 5; ++i) {
        TListItem* row = Form1->Files->Items->Item[i];
        SCOPED_TRACE(rows[i].caption);
        EXPECT_EQ(row->Caption, rows[i].caption);
        EXPECT_EQ(row->SubItems->Strings[0], rows[i].size);
        EXPECT_EQ(row->SubItems->Strings[5], rows[i].fullSize);
        EXPECT_EQ(row->ImageIndex, rows[i].image);
        EXPECT_EQ(row->StateIndex, rows[i].mark);
    }
    // The seventh argument passed for small.bin, 8, is stored as that row's Data.
    EXPECT_EQ(Form1->Files->Items->Item[1]->Data, reinterpret_cast<void*>(8));
    EXPECT_EQ(Form1->Files->Items->Item[3]->SubItems->Strings[1], "< Folder >");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Text, "Lost files");
    EXPECT_EQ(folder->ImageIndex, 39);
    EXPECT_TRUE(folder->HasChildren());  // shows an expand button before it is listed
    EXPECT_EQ(NodeRecord(folder)->ItemType, ITEM_TYPE_FOLDER);
    // Param and NodeIndex take the third and fifth arguments of AddFolderTreeNode, 5 and 6.
    EXPECT_EQ(NodeRecord(folder)->Param, 5u);
    EXPECT_EQ(NodeRecord(folder)->NodeIndex, 6);
}

TEST_F(Work, TheStatusBarIndicatorShowsOnlyForAJobAtSixtyPercentOrLess) {
    ShowMainWindow();
    struct Case {
        uint8_t idle;
        int max, position;
        bool shown;
    };
    // The cases cover idle, a zero Max, 61 of 100, and 60 and 0 of 100. The limit is inclusive:
    // 60% still shows the indicator.
    for (const Case& c : {Case{1, 100, 10, false},
                          {0, 0, 0, false},
                          {0, 100, 61, false},
                          {0, 100, 60, true},
                          {0, 100, 0, true}}) {
        // Both controls are hidden before each case, so only this case's timer tick can show them.
        Form1->StatusBarProgressBar->Visible = false;
        Form1->StatusBarCancelButton->Visible = false;
        Form1->StatusProgress.Idle = c.idle;
        Form1->StatusBarProgressBar->Max = c.max;
        Form1->StatusBarProgressBar->Position = c.position;
        // The timer's handler is fired directly instead of waiting for it.
        Form1->StatusProgress.Timer->Fire();
        EXPECT_EQ(Form1->StatusBarProgressBar->Visible, c.shown) << c.position << "/" << c.max;
        EXPECT_EQ(Form1->StatusBarCancelButton->Visible, c.shown);
    }
    // Idle is restored so the timer does nothing after the test.
    Form1->StatusProgress.Idle = 1;
}

TEST_F(Work, TheTimeEstimateGoesToTheStatusBar) {
    // With the work timer started: 100 of 100 gives the waiting text, 0 of 0 gives a text starting
    // with "Time estimated: ", and a negative first argument clears the status.
    Form1->StartWorkTimer();
    Form1->UpdateTimeEstimate(100, 100);
    EXPECT_EQ(Form1->StatusText(), "Time estimated:   please wait  ...");
    Form1->UpdateTimeEstimate(0, 0);
    EXPECT_EQ(Form1->StatusText().str().rfind("Time estimated: ", 0), 0u);
    Form1->UpdateTimeEstimate(-1, 100);
    EXPECT_EQ(Form1->StatusText(), "");
}

TEST_F(Progress, ClosingTheWindowJoinsARunningProgressThread) {
    ShowMainWindow();
    // StopProgress is never called, so the window's teardown has to end the polling thread itself.
    static FakeJob job;  // outlives the forms, which go after the test body
    Form1->Status.StartProgress();
    job.Publish(Form1->Status);
    // The forms go now, with the thread still polling; the sanitizers watch.
}

}  // namespace

/*
 * Runs the scan-task pipeline against a form whose message handlers record what the tasks post:
 * progress pairs, finished ids, copies of each found item and error texts. Run arms the continue
 * flag and starts the manager. Serve then pumps messages until the finished count reaches the task
 * count, and only the finished handler advances that count. TaskTest brackets each test with a
 * freshly reset Application.
 */
#include "tests/support/scan/task_pipeline.h"

#include "tests/support/hang_guard.h"

namespace scantaskstest {

ScanWindow::ScanWindow() : form(nullptr) {
    form.SetMessageHandler(ZEMTA::WM_TASK_PROGRESS, [this](TMessage& m) {
        progress.push_back({uint32_t(m.WParam), uint32_t(m.LParam)});
    });
    form.SetMessageHandler(ZEMTA::WM_TASK_FINISHED, [this](TMessage& m) {
        finished.push_back(int32_t(m.WParam));
        ++manager.FinishedCount;
    });
    form.SetMessageHandler(ZEMTA::WM_TASK_FOUND, [this](TMessage& m) {
        const auto* item = reinterpret_cast<const ZEMTA::FoundItemMsg*>(m.WParam);
        // A null name becomes empty; the key text is read only when the test set keyIsText and the
        // key is nonzero.
        Find f{item->Key, "", item->Name ? item->Name : "", item->Size, item->Position};
        if (keyIsText && item->Key) f.keyText = item->KeyText();
        finds.push_back(f);
    });
    form.SetMessageHandler(ZEMTA::WM_TASK_ERROR, [this](TMessage&) {
        errors.push_back(ZEMTA::X_Task::ReadStatusText(&status).ToNarrow());
        // An error stops the whole graph, so one failing task ends the run.
        manager.Stop();
    });
    manager.hWindow = form.Handle;
    manager.StatusText = &status;
}

void ScanWindow::Run() {
    manager.SetContinueFlag(&continueByte);
    manager.ResetStopFlags();
    ASSERT_TRUE(manager.Start());
    Serve();
}

void ScanWindow::Serve() {
    // A hung pipeline fails the test instead of hanging it.
    if (!ServeUntil([&] { return manager.FinishedCount >= manager.TaskCount(); })) {
        ADD_FAILURE() << "the tasks did not finish";
        // Stop gets its own 60-second limit under the guard.
        testsupport::HangGuard guard("stopping the tasks that did not finish",
                                     std::chrono::seconds(60));
        manager.Stop();
    }
    // One more pass delivers messages posted after the last task finished.
    Application->ProcessMessages();
}

void TaskTest::SetUp() {
    xdrivetest::DriveTest::SetUp();
    Application->Initialize();
    Application->ResetForTests();
}

void TaskTest::TearDown() {
    Application->ProcessMessages();
    Application->ResetForTests();
    xdrivetest::DriveTest::TearDown();
}

}  // namespace scantaskstest

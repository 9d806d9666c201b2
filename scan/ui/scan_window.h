// The window of a running multithreaded scan "Multithreaded Low-level file
// search": a status line, the count of finds, a progress bar and one button
// that starts and stops the scan. It owns the scan's format table, source,
// task manager, pause lock and continue byte. The tasks reach it only through
// window messages; it hands what they carry to the main window through its
// GenericScanContext. Everything here runs on the main thread.
//
// Stopping: the Stop button and a task's report only tell the tasks to stop;
// their finish messages then end the scan, so the main thread never waits
// for a task that may itself be waiting for the main thread. Closing and
// destroying the window stop and join every task thread; that wait keeps
// serving the message loop, and the end of the scan that it sees is carried
// out when the wait is over, so the error line of a failed scan comes before
// the main window hears that the scan has finished.
//
// A scan that ends before the end of its source (stopped, a read that
// failed, a task's report) says where and why in the message list and is
// reported as incomplete; a complete scan says what it found. Runs of
// unreadable sectors read as zeros are warned of as the reader meets them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "disk/xdrive/x_source.h"
#include "platform/vcl/vcl.h"
#include "scan/tasks/free_clusters_reader.h"
#include "scan/tasks/scan_find.h"
#include "scan/tasks/x_format_store.h"
#include "scan/tasks/x_task_manager.h"
#include "scan/ui/generic_scan_context.h"

namespace ZEMTA {

// Its name clashes with the format editor's About box, which links this
// library too: the scan window keeps to the engine's namespace.
class TForm10 : public TForm {
public:
    explicit TForm10(TComponent* owner);
    ~TForm10() override;
    AnsiString ClassName() const override { return "TForm10"; }

    TsLabel* sLabel1;
    TsLabel* sLabel3;
    TsProgressBar* sProgressBar1;
    TsButton* sButton1;
    TsSkinProvider* sSkinProvider1;

    // Declared before the task manager: the tasks point at them, so they
    // outlive it.
    X_FormatStore FormatStore;
    X_SOURCE ScanSource;
    UnicodeString StatusText;
    uint32_t ItemsFound = 0;
    std::atomic<uint8_t> ContinueByte{0};
    X_ManualLock PauseLock;
    X_TaskManager TaskManager;
    uint8_t ShowThreadStats = 0;
    GenericScanContext ScanContext;

    void sButton1Click(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormResize(TObject*) {}
    // Widens the window so that its title bar shows the whole caption (a
    // language may make it longer), the controls staying centred.
    void FitTitle();
    void Pause();
    void Resume();
    // The ThreadStatus callbacks, with the window as context.
    static void PauseCallback(void* window);
    static void ResumeCallback(void* window);

    void WMTaskProgress(TMessage& message);
    void WMTaskFinished(TMessage& message);
    void WMTaskFound(TMessage& message);
    void WMTaskError(TMessage& message);
    void WMTaskStatus(TMessage& message);
    void WMTaskWarning(TMessage& message);

    // Builds the reader and n finders (1 to 8) of the scan type.
    bool BuildTaskGraph(int32_t finders);

    // Finds held back during a pause, waiting for Resume.
    size_t HeldFinds() const { return held_.size(); }
    // The texts shown after a scan has ended.
    static constexpr const char* kStatsText =
        "Task profiling has been disabled for optimization purposes. To enable set "
        "X_THREAD_DEBUG_MODE";

private:
    void HandFound(const FoundItemMsg& item);
    void Hold(const FoundItemMsg& item);
    void DeliverHeld();
    void StopTasks();
    void FinishScan();
    void ReportEnd();
    // The reader of the running scan, while its tasks are there.
    X_Drive_FreeClustersEnumerator* Reader() const;
    // Hands the reader's warnings to the message list.
    void PassWarnings();
    void FinishIfDue();
    void ReleaseFormats();

    std::deque<ScanFind> held_;
    // A scan is running (started and not yet finished).
    bool active_ = false;
    int stopDepth_ = 0;
    bool finishDue_ = false;
    bool destroying_ = false;
    // What ended the running scan besides the end of its source.
    bool stopPressed_ = false;
    bool failed_ = false;
};

// Starts a multithreaded scan on the window (main thread): loads the format
// table for a format search, presses Scan and shows the window. False, with
// nothing left running, when the formats cannot be loaded or no task was built.
bool X_GenericScan(TForm10* window);

// The line the message list gets when a scan ends: complete, or where and
// why it ended before the end of its source (then its results are
// incomplete), and the advice that may follow it on a line of its own.
// `totalSectors` is the source's length, `found` its finds.
struct ScanEnd {
    std::string Text;
    std::string Advice;
    bool IsError = false;
    bool Incomplete = false;
};
ScanEnd DescribeScanEnd(const ReadOutcome& outcome, uint64_t totalSectors, uint64_t found,
                        bool stopped, bool failed);

// "Core.GenericScan.StartFrom": a capital C and a sector of the source, or a
// percentage of the list of clusters.
struct StartPoint {
    uint8_t IsPercent = 1;
    int32_t Value = 0;
};
StartPoint ParseStartFrom(UnicodeString text);

}  // namespace ZEMTA

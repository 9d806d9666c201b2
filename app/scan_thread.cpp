// The single-threaded scan started from a command node: the scan thread is
// built suspended with everything it reaches of the window, and the window
// keeps it so that it can be joined when the window goes.
#include <exception>
#include <memory>

#include "app/main_form.h"
#include "scan/single/gen_scan.h"

bool TForm1::StartSingleThreadedScan(uint32_t id, VZPluginSlot* slot) {
    // A thread of an earlier scan has handed back its flags; it only has its
    // last steps to run, so joining it here is short.
    if (ScanThread) {
        ScanThread->WaitFor();
        ScanThread.reset();
    }
    std::unique_ptr<TGenScan> thread;
    try {
        thread = std::make_unique<TGenScan>(true);
    } catch (const std::exception& e) {
        return FailCommand(AnsiString("UI_OnCommand => the scan cannot start: ") + e.what());
    }
    StartProgressThread();
    WorkState = 0;
    thread->FreeOnTerminate = false;
    thread->Source = slot;
    thread->Rescan = RescanRequested;
    thread->ScanType = id;
    thread->WorkState = &WorkState;
    thread->Status = &Status;
    thread->Loading = &Busy.Loading;
    thread->ScanRunning = &ScanRunning;
    thread->ShowChooser = &TForm1::ShowFormatSelection;
    thread->ChooserOwner = this;
    // The thread has taken the rescan request; the next command starts afresh.
    RescanRequested = 0;
    // The thread releases the busy flag loading at its end, not the listing
    // that ran this command: further clicks are turned away until then.
    ++LoadingHandOvers;
    TGenScan* started = thread.get();
    ScanThread = std::move(thread);
    started->Resume();
    return true;
}

void TForm1::StopScanThread() {
    if (!ScanThread) return;
    if (ScanRunning && !ScanThread->Finished) {
        // The readers poll the abort byte they published; one not yet
        // published only means the scan runs on to its end.
        if (CancelFlag* abort = Status.AbortByte) abort->Raise();
    }
    // On the main thread the wait serves the thread's synchronised calls,
    // so its last steps on the window still run.
    ScanThread->WaitFor();
    ScanThread.reset();
}

// The thread of the single-threaded scan. The command dispatch builds it
// suspended, sets the source, the rescan flag, the scan type, the work-state
// pointer and the main window's hooks, and resumes it; it frees itself when
// its run has handed the main window back its idle state.
#pragma once

#include <atomic>
#include <cstdint>

#include "disk/cache/plugin_slot.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/thread.h"
#include "scan/formatdb/format_store.h"

class TGenScan : public vcl::TThread {
public:
    // Shows the format chooser over the table on the main thread; true when
    // the user chose to scan with the formats now marked Selected.
    using ShowChooserProc = bool (*)(void* owner, TFormatStore* formats);

    explicit TGenScan(bool createSuspended);
    AnsiString ClassName() const override { return "TGenScan"; }

    // The scanner's chooser: runs the main window's chooser on the main
    // thread and waits for its answer. No chooser installed: no scan.
    static bool ChooseFormatsCallback(void* thread, TFormatStore* formats);

    VZPluginSlot* Source = nullptr;
    uint8_t Rescan = 0;
    uint32_t ScanType = 4;
    std::atomic<uint32_t>* WorkState = nullptr;

    // What the run reaches of the main window.
    ThreadStatus* Status = nullptr;
    std::atomic<uint8_t>* Loading = nullptr;
    std::atomic<uint8_t>* ScanRunning = nullptr;
    ShowChooserProc ShowChooser = nullptr;
    void* ChooserOwner = nullptr;

protected:
    void Execute() override;

private:
    void FinishOnMainThread();
};

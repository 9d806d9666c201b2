/*
 * Runs one single-threaded scan on its own thread and then hands the main window back its idle
 * state. Execute builds a scanner whose format chooser is this thread's ChooseFormatsCallback,
 * runs the scan, and, while the scanner still lives, has FinishOnMainThread sort and expand the
 * results, stop the progress display and clear the running flags. Every step that touches the
 * window goes through Synchronize, so the worker waits for each one to finish on the main thread.
 */
#include "scan/single/gen_scan.h"

#include <exception>
#include <string>

#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "platform/vcl/vcl.h"
#include "scan/single/scanner.h"

// The thread deletes itself once Execute returns, so nothing may hold or touch it after that.
TGenScan::TGenScan(bool createSuspended) : vcl::TThread(createSuspended) { FreeOnTerminate = true; }

bool TGenScan::ChooseFormatsCallback(void* thread, TFormatStore* formats) {
    auto* self = static_cast<TGenScan*>(thread);
    if (self == nullptr || self->ShowChooser == nullptr) return false;
    bool answer = false;
    // Synchronize blocks this thread until the chooser has run on the main thread, so answer is
    // set before it is returned.
    self->Synchronize([&] { answer = self->ShowChooser(self->ChooserOwner, formats); });
    return answer;
}

void TGenScan::Execute() {
    {
        TScanner scanner;
        scanner.ChooseFormats = &TGenScan::ChooseFormatsCallback;
        scanner.ChooseFormatsContext = this;
        scanner.Rescan = Rescan;
        scanner.WorkState = WorkState;
        // Whatever happens in the run, the main window gets its idle state back.
        try {
            scanner.ExecuteScan(ScanType, Source, Status);
        } catch (const std::exception& e) {
            ReportError(this, (std::string("TGenScan::Execute => ") + e.what()).c_str());
            // Only a run that threw stores 2 in the work state here; a run that returns normally
            // leaves it to the scanner.
            if (WorkState != nullptr) WorkState->store(2);
        }
        // The progress display may poll the scanner's counters until it is
        // stopped, so the scanner outlives the end steps.
        FinishOnMainThread();
    }
}

void TGenScan::FinishOnMainThread() {
    Synchronize([this] {
        ThreadStatus* status = Status;
        if (status != nullptr) {
            if (status->CurrentNode != nullptr) {
                if (!Settings::ReadBool(Settings::Keys::UIDisableSort, false))
                    status->CurrentNode->AlphaSort(false);
                status->CurrentNode->Expand(false);
            }
            if (status->FileList != nullptr &&
                !Settings::ReadBool(Settings::Keys::UIDisableSort, false))
                status->FileList->AlphaSort();
            if (status->TreeClickState != nullptr) *status->TreeClickState = 0;
            if (status->StopProgress != nullptr) status->StopProgress();
            // The counters the progress display polled go with the scanner.
            status->ProgressPublished = 0;
            status->ProgressTotal = nullptr;
            status->ProgressPosition = nullptr;
        }
        if (Loading != nullptr) Loading->store(0);
        if (ScanRunning != nullptr) ScanRunning->store(0);
    });
}

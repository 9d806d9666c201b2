// Keeping the window's jobs apart (the busy guards), the wait loops that keep
// the window alive while the main thread waits, the progress thread's start
// and stop, and the time estimate in the status bar.
#include <cmath>
#include <limits>

#include "app/main_form.h"
#include "app/progress_form.h"
#include "core/tavro/text/format.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

namespace {

// Takes `mine` unless one of the guarding bytes is set.
bool TryTake(std::atomic<uint8_t>& mine,
             std::initializer_list<const std::atomic<uint8_t>*> guards) {
    for (const auto* guard : guards)
        if (guard->load()) return false;
    uint8_t expected = 0;
    return mine.compare_exchange_strong(expected, 1);
}

void PumpOnce() {
    Sleep(10);
    Application->ProcessMessages();
}

}  // namespace

bool TForm1::TryBeginLoading() { return TryTake(Busy.Loading, {&Busy.SavingImage}); }

bool TForm1::TryBeginRecovery() {
    return TryTake(Busy.Recovering, {&Busy.Loading, &Busy.Searching, &Busy.SavingImage});
}

bool TForm1::TryBeginSearch() {
    return TryTake(Busy.Searching, {&Busy.Loading, &Busy.Recovering, &Busy.SavingImage});
}

bool TForm1::TryBeginImageSave() {
    return TryTake(Busy.SavingImage, {&Busy.Loading, &Busy.Recovering, &Busy.Searching});
}

void TForm1::WaitForWorkState() {
    while (WorkState.load() != 2) PumpOnce();
}

void TForm1::WaitWhileBusy() {
    while (WorkRunning.load() && ProgressState && ProgressState->State.load() != 2) PumpOnce();
}

void TForm1::StartProgressThread() {
    // One progress thread at a time: an earlier one is stopped and joined first.
    if (ProgressThread) {
        if (ProgressState && ProgressState->State.load() != 2) {
            Status.StopRequested = 1;
            ProgressThread->WaitFor();
            Status.StopRequested = 0;
        }
        ProgressThread->WaitFor();
        ProgressThread.reset();
    }
    ProgressState = std::make_shared<ProgressShared>();
    ProgressThread = std::make_unique<TProgress>(&Status, ProgressState);
    ProgressThread->Start();
    while (ProgressState->State.load() == 0) PumpOnce();
}

void TForm1::CancelWorkAndWait() {
    TreeClickState = 0;
    Status.StopRequested = 1;
    RescanRequested = 0;
    WaitWhileBusy();
    Status.StopRequested = 0;
}

void TForm1::JoinEngineThreads() {
    // A running scan reads the source cache: it ends before anything goes.
    StopScanThread();
    StopMultithreadedScan();
    if (ProgressThread) {
        Status.StopRequested = 1;
        ProgressThread->WaitFor();
        ProgressThread.reset();
        Status.StopRequested = 0;
    }
}

void TForm1::StartWorkTimer() { WorkStartTick = GetTickCount(); }

// The remaining time from the share done so far, in floating point and
// guarded against an empty total, so no division by zero or overflow occurs.
int32_t RemainingSeconds(uint32_t elapsedMs, int64_t position, uint32_t total) {
    double ratio = total == 0 ? 0.0 : static_cast<double>(position) / static_cast<double>(total);
    if (ratio <= 0.0) ratio = 0.001;
    const double estimated = std::floor(elapsedMs / ratio);
    const double remainingMs = std::max(0.0, estimated - elapsedMs);
    const double seconds = std::floor(remainingMs / 1000.0);
    return seconds >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                          : static_cast<int32_t>(seconds);
}

void TForm1::UpdateTimeEstimate(int64_t position, uint32_t total) {
    if (position == -1) {
        SetStatusText("");
        return;
    }
    const uint32_t elapsed = GetTickCount() - WorkStartTick.load();
    const int32_t seconds = RemainingSeconds(elapsed, position, total);
    SetStatusText(
        (g(115, "Time estimated: ") + " " + FormatRemainingTime(seconds) + " ...").c_str());
}

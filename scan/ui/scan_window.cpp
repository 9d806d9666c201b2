#include "scan/ui/scan_window.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/win32/win32.h"

namespace ZEMTA {

TForm10::TForm10(TComponent* owner) : TForm(owner) {
    Name = "Form10";
    Caption = "Multithreaded Low-level file search";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biMinimize, biMaximize};
    FormStyle = fsStayOnTop;
    Position = poMainFormCenter;
    Font->Name = "Verdana";
    Font->Height = -11;
    SetBounds(0, 0, 272, 113);

    sLabel1 = Place<TsLabel>(this, "sLabel1", 12, 23, 90, 14);
    sLabel1->Caption = "Processing ...";
    sLabel1->ParentFont = false;
    sLabel1->Font->Name = "Verdana";
    sLabel1->Font->Height = -12;
    sLabel3 = Place<TsLabel>(this, "sLabel3", 164, 24, 90, 13);
    sLabel3->Tag = 10;
    sProgressBar1 = Place<TsProgressBar>(this, "sProgressBar1", 8, 44, 249, 15);
    sProgressBar1->Min = 0;
    sProgressBar1->Max = 100;
    sProgressBar1->Smooth = true;
    sButton1 = Place<TsButton>(this, "sButton1", 99, 72, 75, 23);
    sButton1->Caption = "Scan";
    sButton1->Default = true;
    sButton1->Tag = 10;
    sSkinProvider1 = new TsSkinProvider(this);
    sSkinProvider1->Name = "sSkinProvider1";

    sButton1->OnClick = [this](TObject* s) { sButton1Click(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnResize = [this](TObject* s) { FormResize(s); };
    SetMessageHandler(WM_TASK_PROGRESS, [this](TMessage& m) { WMTaskProgress(m); });
    SetMessageHandler(WM_TASK_FINISHED, [this](TMessage& m) { WMTaskFinished(m); });
    SetMessageHandler(WM_TASK_FOUND, [this](TMessage& m) { WMTaskFound(m); });
    SetMessageHandler(WM_TASK_ERROR, [this](TMessage& m) { WMTaskError(m); });
    SetMessageHandler(WM_TASK_STATUS, [this](TMessage& m) { WMTaskStatus(m); });
    SetMessageHandler(WM_TASK_WARNING, [this](TMessage& m) { WMTaskWarning(m); });

    // The window is built running; only the main window's listing pauses it.
    PauseLock.Unlock();
}

void TForm10::FitTitle() {
    // The title bar's font is the desktop's, which this window cannot ask:
    // a generous width per character, and room for the icon and the buttons.
    constexpr int kBaseWidth = 272, kPerCharacter = 7, kTitleBarRoom = 110;
    int characters = 0;
    for (unsigned char c : Caption.str()) characters += (c & 0xC0) != 0x80;
    const int width = std::max(kBaseWidth, characters * kPerCharacter + kTitleBarRoom);
    const int shift = (width - kBaseWidth) / 2;
    SetBounds(Left, Top, width, Height);
    for (auto [control, left] : {std::pair<TControl*, int>{sLabel1, 12},
                                 {sLabel3, 164},
                                 {sProgressBar1, 8},
                                 {sButton1, 99}})
        control->SetBounds(left + shift, control->Top, control->Width, control->Height);
}

TForm10::~TForm10() {
    // The tasks point into this window: every thread ends before any member
    // goes. Their messages that arrive meanwhile change nothing any more.
    destroying_ = true;
    TaskManager.StatsFlags[0] = TaskManager.StatsFlags[1] = 0;
    TaskManager.Stop();
    TaskManager.Clear();
    held_.clear();
}

void TForm10::sButton1Click(TObject*) {
    if (TaskManager.Started == 1) {
        // The tasks end on their own once told; their finish messages end
        // the scan.
        stopPressed_ = true;
        TaskManager.RequestStop();
        return;
    }
    if (!BuildTaskGraph(1)) {
        TaskManager.Clear();
        return;
    }
    ItemsFound = 0;
    held_.clear();
    stopPressed_ = failed_ = false;
    PauseLock.Unlock();
    TaskManager.ResetStopFlags();
    if (!TaskManager.Start()) {
        // The manager has shown why. No thread runs, so no message would ever
        // end this scan: leave nothing behind, as a failed build does.
        TaskManager.Clear();
        return;
    }
    active_ = true;
    sButton1->Caption = "Stop";
}

void TForm10::FormClose(TObject*, TCloseAction&) {
    if (TaskManager.Started == 1) {
        TaskManager.StatsFlags[0] = TaskManager.StatsFlags[1] = 0;
        stopPressed_ = true;
        StopTasks();
        FinishIfDue();
    }
    // A finder still inside its send may read the table when the handler it
    // waits for returns; the end of the scan closes the window again.
    if (TaskManager.ThreadsEnded()) ReleaseFormats();
}

void TForm10::Pause() { PauseLock.Lock(); }

void TForm10::Resume() {
    PauseLock.Unlock();
    if (held_.empty()) return;
    // Resume comes from inside the main window's own work: the held finds
    // reach it from the message loop, after that work is done.
    vcl::PostToMainThread([handle = GetHandle()] {
        if (auto* w = dynamic_cast<TForm10*>(TCustomForm::FromHandle(handle))) w->DeliverHeld();
    });
}

void TForm10::PauseCallback(void* window) {
    if (window) static_cast<TForm10*>(window)->Pause();
}

void TForm10::ResumeCallback(void* window) {
    if (window) static_cast<TForm10*>(window)->Resume();
}

void TForm10::WMTaskProgress(TMessage& message) {
    // A tick posted just before the scan ended would put the time estimate
    // back after the main window has cleared it.
    if (destroying_ || !active_) return;
    const auto position = static_cast<uint32_t>(message.WParam);
    const auto total = static_cast<uint32_t>(message.LParam);
    sProgressBar1->Max = static_cast<int>(total);
    sProgressBar1->Position = static_cast<int>(position);
    sProgressBar1->Update();
    if (ScanContext.ShowEstimated && ScanContext.OnProgress)
        ScanContext.OnProgress(ScanContext.OnProgressOwner, position, total);
}

void TForm10::WMTaskFound(TMessage& message) {
    const auto* item = reinterpret_cast<const FoundItemMsg*>(message.WParam);
    if (destroying_ || item == nullptr) return;
    if (PauseLock.IsLocked()) {
        // The tasks keep retrying their waits while the find is held back.
        ContinueByte = 1;
        Hold(*item);
        return;
    }
    if (!held_.empty()) {
        // Resumed, with the held finds not yet handed on: this one goes after them.
        Hold(*item);
        return;
    }
    HandFound(*item);
}

void TForm10::WMTaskError(TMessage&) {
    if (destroying_) return;
    // Only told to stop: the reporting task may still be waiting for this
    // thread (a send, a report of its own).
    if (active_) failed_ = true;
    TaskManager.RequestStop();
    if (ScanContext.OnError) {
        UnicodeString text = X_Task::ReadStatusText(&StatusText);
        ScanContext.OnError(text.ToNarrow());
    }
    FinishIfDue();
}

void TForm10::WMTaskStatus(TMessage&) {
    if (destroying_) return;
    UnicodeString text = X_Task::ReadStatusText(&StatusText);
    sLabel1->Caption = text.ToNarrow();
}

void TForm10::WMTaskWarning(TMessage&) {
    if (destroying_) return;
    PassWarnings();
}

void TForm10::WMTaskFinished(TMessage&) {
    // Finish messages of a graph that never started or is gone count for nothing.
    if (destroying_ || !active_) return;
    ++TaskManager.FinishedCount;
    if (TaskManager.FinishedCount < TaskManager.TaskCount()) return;
    finishDue_ = true;
    FinishIfDue();
}

void TForm10::StopTasks() {
    ++stopDepth_;
    TaskManager.Stop();
    --stopDepth_;
}

void TForm10::FinishIfDue() {
    // Inside a stop's wait, or with finds still held back, the end waits.
    if (!finishDue_ || stopDepth_ > 0 || !held_.empty()) return;
    finishDue_ = false;
    FinishScan();
}

void TForm10::FinishScan() {
    active_ = false;
    if (TaskManager.StartTick != UINT32_MAX) {
        if (TaskManager.StatsFlags[0] || TaskManager.StatsFlags[1])
            TaskManager.ShowStats(WidenAnsiString(kStatsText));
        TaskManager.StartTick = UINT32_MAX;
    }
    TaskManager.Started = 0;
    sLabel3->Caption = "";
    sButton1->Caption = "Close";
    sProgressBar1->Position = 0;
    ReportEnd();
    TaskManager.Clear();
    if (ScanContext.OnFinished) ScanContext.OnFinished();
    Close();
}

void TForm10::ReleaseFormats() {
    FormatStore.Count = 0;
    FormatStore.Pool.Release();
}

}  // namespace ZEMTA

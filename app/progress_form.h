// The progress dialog "Processing ..." and the thread that drives it. The
// thread polls the progress fields of the main window's ThreadStatus and
// touches the windows only through synchronised calls.
#pragma once

#include <atomic>
#include <memory>

#include "disk/status/thread_status.h"
#include "platform/vcl/vcl.h"

class TAnimate : public TWinControl {
public:
    using TWinControl::TWinControl;
    AnsiString ClassName() const override { return "TAnimate"; }
    bool Active = false;
};

class TForm3 : public TForm {
public:
    explicit TForm3(TComponent* owner);
    AnsiString ClassName() const override { return "TForm3"; }

    TsLabel* sLabel1;
    TsProgressBar* pb;
    TsLabel* sLabel2;
    TsButton* sButton1;
    TAnimate* Animate1;

    static constexpr int kShortHeight = 95;
    static constexpr int kTallHeight = 139;

    void FormShow(TObject* Sender);
    void sButton1Click(TObject* Sender);
    // The title bar's close button: the job is cancelled as by Cancel and the
    // dialog stays until the job has ended; a job that cannot be cancelled
    // keeps the dialog, and a box says why. Hidden while the job runs, the
    // dialog would leave a main window that refuses every click with no way
    // to stop the job.
    void FormClose(TObject* Sender, TCloseAction& Action);

private:
    // Raises the job's cancel byte once the job has published it. False when
    // the job has none (it cannot be cancelled); true when it was raised or
    // the job ended first.
    bool CancelJob();
};

extern TForm3* Form3;

// The state words of one progress thread, kept apart from the thread object
// so that the waits of the main window can read them at any time.
struct ProgressShared {
    std::atomic<uint32_t> State{0};  // 0 created, 1 running, 2 finished
};

class TProgress : public TThread {
public:
    TProgress(ThreadStatus* status, std::shared_ptr<ProgressShared> shared);
    AnsiString ClassName() const override { return "TProgress"; }

protected:
    void Execute() override;

private:
    void ResetDialog();
    void UpdateBar();
    void Refresh();
    void ShowDialog();
    void HideDialog(bool shown);
    void ShowCancel();
    bool ShouldShow() const;

    AnsiString text_;
    ThreadStatus* seen_ = nullptr;
    ThreadStatus* status_;
    std::shared_ptr<ProgressShared> shared_;
    uint32_t interval_ = 80;
    bool showEstimate_ = true;
    bool estimated_ = false;  // the status bar holds this job's time estimate
};

// Percent of position against total, 64-bit; -1 when the total is 0.
int64_t ProgressPercent(uint32_t position, uint32_t total);

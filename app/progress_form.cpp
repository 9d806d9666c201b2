#include "app/progress_form.h"

#include "app/main_form.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

TForm3* Form3 = nullptr;

int64_t ProgressPercent(uint32_t position, uint32_t total) {
    if (total == 0) return -1;
    return static_cast<int64_t>(position) * 100 / total;
}

TForm3::TForm3(TComponent* owner) : TForm(owner) {
    Name = "Form3";
    Caption = "Processing ...";
    BorderStyle = bsDialog;
    BorderIcons = TBorderIcons{biMinimize, biMaximize};
    FormStyle = fsStayOnTop;
    Position = poMainFormCenter;
    Width = 272;
    Height = kShortHeight;

    sLabel1 = new TsLabel(this);
    sLabel1->Name = "sLabel1";
    sLabel1->Parent = this;
    sLabel1->Caption = "Processing ...";
    sLabel1->SetBounds(16, 12, 240, 16);
    pb = new TsProgressBar(this);
    pb->Name = "pb";
    pb->Parent = this;
    pb->Min = 0;
    pb->Max = 100;
    pb->Smooth = true;
    pb->SetBounds(16, 36, 240, 16);
    sLabel2 = new TsLabel(this);
    sLabel2->Name = "sLabel2";
    sLabel2->Parent = this;
    sLabel2->Caption = "Time estimated:";
    sLabel2->SetBounds(16, 60, 240, 16);
    sButton1 = new TsButton(this);
    sButton1->Name = "sButton1";
    sButton1->Parent = this;
    sButton1->Caption = "Cancel";
    sButton1->Cancel = true;
    sButton1->SetBounds(96, 84, 80, 24);
    Animate1 = new TAnimate(this);
    Animate1->Name = "Animate1";
    Animate1->Parent = this;
    Animate1->Visible = false;

    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    sButton1->OnClick = [this](TObject* sender) { sButton1Click(sender); };
}

void TForm3::FormShow(TObject* Sender) {
    sButton1->Visible = Form1 != nullptr && Form1->Status.AbortByte != nullptr;
}

void TForm3::sButton1Click(TObject* Sender) {
    CancelJob();
    sButton1->Visible = false;
}

bool TForm3::CancelJob() {
    if (Form1 == nullptr) return true;
    ThreadStatus& status = Form1->Status;
    // The job may end before it publishes: then there is nothing to cancel,
    // and the wait ends with the progress thread.
    for (;;) {
        if (status.ProgressPublished) break;
        if (!Form1->ProgressState || Form1->ProgressState->State.load() == 2) return true;
        Sleep(10);
        Application->ProcessMessages();
    }
    CancelFlag* abort = status.AbortByte;
    if (abort == nullptr) return false;
    abort->Raise();
    return true;
}

void TForm3::FormClose(TObject* Sender, TCloseAction& Action) {
    // The progress thread hides the dialog when the job has ended.
    Action = caNone;
    if (CancelJob()) {
        sButton1->Visible = false;
        return;
    }
    const std::string text =
        g(279, "This job cannot be cancelled. The window closes by itself when the job has ended.");
    MessageBoxA(GetHandle(), text.c_str(), "Karvo Recovery", MB_OK | MB_ICONINFORMATION);
}

TProgress::TProgress(ThreadStatus* status, std::shared_ptr<ProgressShared> shared)
    : TThread(false), status_(status), shared_(std::move(shared)) {}

void TProgress::Execute() {
    if (Form1) Form1->WorkRunning = 1;
    Synchronize([this] { ResetDialog(); });
    interval_ =
        static_cast<uint32_t>(Settings::ReadInt(Settings::Keys::UIProgressUpdateTimerMS, 80));
    showEstimate_ = Settings::ReadBool(Settings::Keys::UIShowEstimatedRemaining, true);
    bool shown = false;
    int polls = 0;
    for (;;) {
        shared_->State = 1;
        if (!status_->ReListing) Sleep(interval_);
        if (status_->StopRequested) break;
        if (status_->ProgressPublished) {
            seen_ = status_;
            Synchronize([this] { UpdateBar(); });
            Synchronize([this] { Refresh(); });
        }
        if (shown) {
            Synchronize([this] { Refresh(); });
        } else if (!status_->ReListing && polls >= 5 && ShouldShow()) {
            Synchronize([this] { ShowDialog(); });
            shown = true;
        }
        if (status_->AbortByte != nullptr) Synchronize([this] { ShowCancel(); });
        ++polls;
    }
    status_->StopRequested = 0;
    status_->ProgressPublished = 0;
    // The estimate goes with the job, also when the dialog never showed.
    if (shown || estimated_) Synchronize([this, shown] { HideDialog(shown); });
    // The job's flags go before the state says the thread is done: whoever
    // waited for that state (the listing's end, which then releases its busy
    // flag unless work still runs) must find them cleared.
    status_->ReListing = 0;
    if (Form1) Form1->WorkRunning = 0;
    shared_->State = 2;
}

bool TProgress::ShouldShow() const {
    if (seen_ == nullptr || !seen_->ProgressPublished) return false;
    const ProgressCounter* total = seen_->ProgressTotal;
    const ProgressCounter* position = seen_->ProgressPosition;
    if (total == nullptr) return false;
    const int64_t percent = ProgressPercent(position ? uint32_t(*position) : 0u, *total);
    return percent >= 0 && percent < 60;
}

void TProgress::ResetDialog() {
    if (!Form3) return;
    Form3->pb->Visible = false;
    Form3->sButton1->Visible = false;
    Form3->sLabel2->Visible = false;
    Form3->Height = TForm3::kShortHeight;
    if (Form1) Form1->StartWorkTimer();
}

void TProgress::UpdateBar() {
    if (!Form3 || seen_ == nullptr) return;
    const ProgressCounter* total = seen_->ProgressTotal;
    if (total == nullptr) return;
    Form3->pb->Visible = true;
    if (!seen_->StopRequested) {
        Form3->pb->Max = static_cast<int>(std::min<uint32_t>(*total, INT32_MAX));
        if (const ProgressCounter* position = seen_->ProgressPosition)
            Form3->pb->Position = static_cast<int>(std::min<uint32_t>(*position, INT32_MAX));
    }
    if (showEstimate_ && Form1) {
        Form1->UpdateTimeEstimate(Form3->pb->Position, static_cast<uint32_t>(Form3->pb->Max));
        Form3->sLabel2->Caption = Form1->StatusText();
        Form3->sLabel2->Visible = true;
        estimated_ = true;
    }
    Form3->Height = TForm3::kTallHeight;
}

// The synchronised steps never let pending messages run themselves: the loop
// that serves them repaints anyway, and a step that pumps could run the end
// of the job nested inside itself, whose wait for this thread would then
// never end.
void TProgress::Refresh() {
    if (Form3) Form3->Invalidate();
    if (Form1) Form1->Invalidate();
}

void TProgress::ShowDialog() {
    if (Form3) Form3->Show();
}

void TProgress::HideDialog(bool shown) {
    if (Form3 && shown) Form3->Hide();
    if (Form1) {
        Form1->SetStatusText("");
        Form1->Invalidate();
    }
}

void TProgress::ShowCancel() {
    // A job already told to stop keeps its Cancel hidden; the test is made
    // here, on the main thread, where Cancel and the close button raise it.
    const CancelFlag* abort = status_->AbortByte;
    if (Form3 && abort != nullptr && !abort->Raised()) Form3->sButton1->Visible = true;
}

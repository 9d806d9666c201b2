// The status bar's text and its progress indicator (a bar and a Cancel
// button made at run time), which the disk engine drives through the
// ShowProgressRecord while a long read or write runs.
#include "app/main_form.h"

void TForm1::CreateStatusBarControls(TStatusBar* bar) {
    auto* progress = new TsProgressBar(bar);
    progress->Name = "StatusBarProgressBar";
    progress->Parent = bar;
    progress->Smooth = true;
    progress->SetBounds(0, 5, 114, 12);
    progress->Visible = false;
    StatusBarProgressBar = progress;

    auto* button = new TsButton(bar);
    button->Name = "StatusBarCancelButton";
    button->Parent = bar;
    button->Caption = "Cancel";
    button->SetBounds(0, 2, 75, 17);
    button->Visible = false;
    button->OnClick = [this](TObject* sender) { OnCancelRecovery(sender); };
    StatusBarCancelButton = button;
    LayoutStatusBarControls();
}

void TForm1::LayoutStatusBarControls() {
    if (StatusBarProgressBar == nullptr || StatusBarCancelButton == nullptr) return;
    const double base = Width * 0.4 + 2;
    StatusBarProgressBar->Left = static_cast<int>(base);
    StatusBarCancelButton->Left = static_cast<int>(base + StatusBarProgressBar->Width + 5);
}

void TForm1::ResetStatusBarControls() {
    // The controls belong to the status bar and go with it.
    StatusBarProgressBar = nullptr;
    StatusBarCancelButton = nullptr;
    StatusProgress.Bar = nullptr;
    StatusProgress.CancelButton = nullptr;
}

void TForm1::OnShowProgressTimer() {
    ShowProgressRecord& record = StatusProgress;
    if (record.Idle || record.Bar == nullptr || record.Bar->Max == 0) return;
    const double done = static_cast<double>(record.Bar->Position) / record.Bar->Max;
    if (done > 0.6) return;
    record.Bar->Visible = true;
    if (record.CancelButton) record.CancelButton->Visible = true;
}

void TForm1::SetStatusText(const AnsiString& text) {
    vcl::OnMainThread([&] {
        if (sStatusBar1->Panels->Count > 0) sStatusBar1->Panels->Items[0]->Text = text;
        sStatusBar1->Invalidate();
    });
}

AnsiString TForm1::StatusText() const {
    return sStatusBar1->Panels->Count > 0 ? sStatusBar1->Panels->Items[0]->Text : AnsiString();
}

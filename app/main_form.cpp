// Construction, first show, closing and destruction of the main window, and
// the process-wide hooks through which the engines report.
#include "app/main_form.h"

#include "app/dialog_forms.h"
#include "app/engine.h"
#include "app/engine_types.h"
#include "app/preview/pane_caption.h"
#include "app/preview/player.h"
#include "app/progress_form.h"
#include "app/recovery_outcome.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/strings/tstr.h"
#include "core/tavro/system/globals.h"
#include "core/tavro/text/lang.h"
#include "core/zemta/x_base.h"
#include "disk/items/item_manager.h"
#include "platform/vcl/mainthread.h"
#include "platform/win32/win32.h"

TForm1* Form1 = nullptr;

std::string ProgramFolder() {
    std::string path = Settings::FilePath();
    return path.substr(0, path.size() - std::string("Settings.ini").size());
}

namespace {

void OnGlobalError(const char* text, int code) {
    if (Form1 == nullptr) return;
    Form1->AddLogError(text ? text : "");
    Form1->LastErrorCode = static_cast<uint32_t>(code);
}

int ShowEngineError(ZEMTA::UnicodeString text, int kind) {
    if (kind != ZEMTA::kReportError) return 0;
    if (!vcl::IsMainThread()) {
        // A box would hold the scan's thread until the main thread answers
        // it, while the main thread may be stopping the scan and waiting for
        // that thread: the report becomes a line of the message list instead.
        std::string line = text.ToNarrow();
        vcl::PostToMainThread([line = std::move(line)] {
            if (Form1) Form1->AddLogError(line.c_str());
        });
        return 0;
    }
    MessageBoxW(ZEMTAMainWindow.load(), text.c_str(), u"Error", MB_ICONERROR);
    return 0;
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    Form1 = this;
    BuildLayout();
    BindEvents();
    BuildEngine();
    Player = std::make_unique<TPlayer>();
    Player->Init(Extractor.get());
    // The preview's caption says what a recovery's line says of the same file.
    Player->OutcomeWords = OutcomeWarning;
    Player->FailureWords = OutcomeFailure;
    Player->VolumeNotes = [this](const RecoverOutcome& outcome, const TreeNodeData* record,
                                 const TTreeNode* node) { SayVolumeNotes(outcome, record, node); };
    InstallHooks();
    TreeClickState = 0;
    PendingNodeSet = 0;
    ImageSourceCount = 0;
    FilesSortColumn = Files->Columns->Items[2];
    FilesSortDescending = 0;
    ShowFilesSortArrow();
    FillStatus();
    WorkRunning = 0;
    NodeToRun = nullptr;
    RescanRequested = 0;
    ScanRunning = 0;
    CreateStatusBarControls(sStatusBar1);

    StatusProgress.Timer = new TTimer(this);
    StatusProgress.Timer->Name = "StatusProgressTimer";
    StatusProgress.Timer->Enabled = false;
    StatusProgress.Timer->Interval =
        static_cast<unsigned>(Settings::ReadInt(Settings::Keys::UIShowProgressTimerMS, 2000));
    StatusProgress.Timer->OnTimer = [this](TObject*) { OnShowProgressTimer(); };
    StatusProgress.Status = &Status;
    StatusProgress.Idle = 1;
    StatusProgress.Bar = StatusBarProgressBar;
    StatusProgress.CancelButton = StatusBarCancelButton;
    StatusProgress.Application = Application;
    Image1->Visible = false;

    WorkState = 2;
    EnumRunning = 0;
    SetStatusText("");
    Busy.Status = &Status;
    sPageControl1->ActivePage = sTabSheet1;
    FormResize(this);
    SetSearchResultsHeader("", true);
    FilesSelectItem(this, nullptr, false);
    CurrentResultNode = nullptr;
    // What an earlier run extracted for opening and left (it ended without
    // closing its window) goes now.
    CleanPreviewFolder();
    S1->Checked = Settings::ReadBool(Settings::Keys::PreviewEnable, true);
    Settings::WriteString(Settings::Keys::CoreGenericScanStartFrom, "0");
}

void TForm1::InstallHooks() {
    ZEMTAMainWindow = GetHandle();
    ZEMTAErrorHook = &ShowEngineError;
    LanguagesFolder = ProgramFolder() + "Languages/";
    GlobalErrorHandler = &OnGlobalError;
    TErrHook = &OnGlobalError;
    LibraryOwnerWindow = GetHandle();
    // Result folders added by the scans get the same pictures as the lists.
    SetFileTypeIconResolver(&FileTypeIcon);
}

bool TForm1::AnyJobRunning() const {
    return WorkRunning || ScanRunning || EnumRunning || Busy.Loading || Busy.Recovering ||
           Busy.Searching || Busy.Previewing || Busy.SavingImage;
}

void TForm1::FormShow(TObject* Sender) {
    AddLogInfo(g(200, "Welcome to Karvo Recovery").c_str());
    BuildLanguageMenu(LanguageFiles, {"*.txt", "Languages", Settings::Keys::UILanguage, "English",
                                      L1, Form5 ? Form5->sListBox1 : nullptr,
                                      &EnsureDefaultLanguage, &UpdateLanguageFiles, Application});
    Invalidate();
    if (Settings::ReadBool(Settings::Keys::UIMaximized, false)) WindowState = wsMaximized;
    TuneSourceCacheFromSettings();
    ToolButton2Click(this);
    ResetPreviewPanel();
    if (!S1->Checked) {
        SetPaneCaption(sLabel2, "");
        SetPaneCaption(sLabel3, "");
    }
}

void TForm1::FormClose(TObject* Sender, TCloseAction& Action) {
    // Any running job keeps the window open, not only a reported one: the
    // engine still works on the sources that closing would release.
    if (AnyJobRunning()) {
        Action = caNone;
        // The scan window stays on top of every other: a box owned by the
        // main window would open beneath it, where the user cannot read it.
        const bool scanShown = Form10 != nullptr && Form10->Visible;
        // The scan window's button reads "Stop" while it scans: the box
        // names the button by its caption, as the user sees it.
        // A walk over the selection has no Cancel button of its own: the
        // command that started it stops it, and the box names that command
        // by its caption and its shortcut.
        std::string text;
        if (scanShown)
            text = LangFill(g(236,
                              "The window cannot close while a job runs. Stop the scan first "
                              "(the \"%1\" button of its window), then close this window."),
                            {Form10->sButton1->Caption.str()});
        else if (Busy.Recovering)
            text = LangFill(g(350,
                              "The window cannot close while files are being recovered. Stop the "
                              "recovery first (click \"%1\" again, or press %2), then close the "
                              "window."),
                            {ToolButton1->Caption.str(), ShortCutToText(x1->ShortCut).str()});
        else if (Busy.Searching)
            text = LangFill(g(351,
                              "The window cannot close while files are being searched. Stop the "
                              "search first (click \"%1\" again, or press %2), then close the "
                              "window."),
                            {ToolButton4->Caption.str(), ShortCutToText(F3->ShortCut).str()});
        else
            text = g(237,
                     "The window cannot close while a job runs. Stop the job first (its "
                     "Cancel button, or its command again), then close the window.");
        // The progress dialog stays on top too: the box goes in front of it.
        const bool progressShown = Form3 != nullptr && Form3->Visible;
        const HWND owner = scanShown       ? Form10->GetHandle()
                           : progressShown ? Form3->GetHandle()
                                           : GetHandle();
        MessageBoxA(owner, text.c_str(), "Karvo Recovery", MB_OK | MB_ICONINFORMATION);
        return;
    }
    ResetStatusBarControls();
    ReleaseEngineSources();
    Player->Shutdown();
    CleanPreviewFolder();
    Settings::WriteBool(Settings::Keys::UIMaximized, WindowState == wsMaximized);
}

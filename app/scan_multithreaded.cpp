// The multithreaded scan as the main window starts and stops it: the scan
// window is filled with the source and the callbacks that bring its finds,
// progress and end back here. Everything runs on the main thread.
#include "app/dialog_forms.h"
#include "app/main_form.h"
#include "app/scan_finds.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "disk/cache/plugin_slot.h"

namespace {

// The scan window outlives the main window at shutdown: a late end of scan
// must not reach a window that is gone, so these go through the global.
void ScanFinished() {
    if (Form1) Form1->OnWorkFinished();
}

void ScanError(const char* text) {
    if (Form1) Form1->AddLogError(text ? text : "");
}

void ScanInfo(const char* text) {
    if (Form1) Form1->AddLogInfo(text ? text : "");
}

void ScanWarning(const char* text) {
    if (Form1) Form1->AddLogWarning(text ? text : "");
}

// A scan that ended early keeps its finds, marked as not all there: each
// later listing of them says so.
void ScanIncomplete(void* owner) {
    auto* form = static_cast<TForm1*>(owner);
    if (form && form->CurrentResultStore) form->CurrentResultStore->Incomplete = 1;
}

void ScanProgress(void* owner, uint32_t position, uint32_t total) {
    if (owner) static_cast<TForm1*>(owner)->UpdateTimeEstimate(position, total);
}

}  // namespace

bool TForm1::StartMultithreadedScan(uint32_t id, VZPluginSlot* slot, TGenericScanResult* store) {
    ZEMTA::TForm10* window = Form10;
    if (window == nullptr || slot == nullptr) {
        AddLogError("UI_OnCommand => the scan window is not available");
        return false;
    }
    const VZ_Source& source = slot->Identity;
    const char* imageName = source.ImageFileName ? source.ImageFileName : "";
    if (!window->ScanSource.SetImageFileName(imageName)) {
        AddLogError("UI_OnCommand => the image file name is too long for the scan");
        return false;
    }
    window->ScanSource.DriveLetter = source.DriveLetter;
    window->ScanSource.PhysicalNumber = source.PhysicalNumber;
    window->ScanSource.Flags = source.Flags;
    window->ScanSource.StartSector = source.StartSector;
    window->ShowThreadStats =
        Settings::ReadBool(Settings::Keys::CoreMultithreadedEngineShowThreadStats, false) ? 1 : 0;

    ZEMTA::GenericScanContext& context = window->ScanContext;
    context.OnFinished = &ScanFinished;
    context.OnError = &ScanError;
    context.OnInfo = &ScanInfo;
    context.OnWarning = &ScanWarning;
    context.OnIncomplete = &ScanIncomplete;
    context.OnIncompleteOwner = this;
    context.ScanType = id;
    // Where the listing could not read the file system, or place a FAT
    // volume's clusters, its free space is no guide either: both engines
    // then read the whole volume.
    context.FileSystemUnreadable = slot->FreeSpaceKnown() ? 0 : 1;
    context.ChooseFormats = &TForm9::Choose;
    context.ChooseFormatsOwner = Form9;
    if (Form9 == nullptr) {
        // Without the dialogs the window's own chooser hook makes one.
        context.ChooseFormats = &TForm1::ShowFormatSelection;
        context.ChooseFormatsOwner = this;
    }
    context.Store = store;
    context.OnFound = &OnFoundFile;
    context.OnFoundOwner = this;
    context.SetFormatTable = &::SetFormatTable;
    context.SetFormatTableOwner = this;
    context.OnProgress = &ScanProgress;
    context.OnProgressOwner = this;
    context.ShowEstimated =
        Settings::ReadBool(Settings::Keys::UIShowEstimatedRemaining, true) ? 1 : 0;

    return ZEMTA::X_GenericScan(window);
}

void TForm1::AttachScanWindow() {
    // A listing that pauses the scan holds its finds back in the scan window.
    Status.Pause = &ZEMTA::TForm10::PauseCallback;
    Status.PauseContext = Form10;
    Status.Resume = &ZEMTA::TForm10::ResumeCallback;
    Status.ResumeContext = Form10;
    Hives.clear();
    NoExtensionHive.clear();
}

void TForm1::StopMultithreadedScan() {
    ZEMTA::TForm10* window = Form10;
    if (window == nullptr) return;
    if (window->TaskManager.Started == 1) {
        // Closing the scan window stops every task and waits for its thread.
        TCloseAction action = caHide;
        window->FormClose(window, action);
    }
    // Finds still queued or held for a pause must not reach a window that goes.
    window->ScanContext.OnFound = nullptr;
    window->ScanContext.OnFoundOwner = nullptr;
    window->ScanContext.OnProgress = nullptr;
    window->ScanContext.OnProgressOwner = nullptr;
    window->ScanContext.SetFormatTable = nullptr;
    window->ScanContext.SetFormatTableOwner = nullptr;
    window->ScanContext.OnIncomplete = nullptr;
    window->ScanContext.OnIncompleteOwner = nullptr;
}

// Recovery of the selected rows into a folder the user picks: the walk over
// the selection, one message line per file, and the final count.
//
// Names read from a disk never steer a write outside the chosen folder: the
// walk's own target text is not trusted; each level's folder is rebuilt here
// from the chosen folder and the cleaned names of the folders entered.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/engine_types.h"
#include "app/main_form.h"
#include "app/node_records.h"
#include "app/recovery_outcome.h"
#include "app/recovery_paths.h"
#include "app/search_rows.h"
#include "app/tree_images.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/strings/msgbox.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/lang.h"
#include "disk/cache/past_end.h"
#include "platform/win32/win32.h"

namespace {

constexpr DWORD kDiskFull = 112;

bool IsFolder(const AnsiString& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

AnsiString Indentation(int depth) { return AnsiString::StringOfChar(' ', depth * 4); }

// The last part of a path the disk layer wrote.
AnsiString FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return AnsiString(slash == std::string::npos ? path : path.substr(slash + 1));
}

off_t FileBytes(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
}

}  // namespace

void TUIModifier::PrepareToExtract(int page) {
    if (Busy) {
        StatusLogWarning(
            Status,
            g(39, "TUIModifier::PrepareToExtract=> Internal error: this function was called twice")
                .c_str());
        return;
    }
    PageControl->ActivePageIndex = page;
    SavedHeight = Panel->Height;
    Panel->Height = 0;
    Panel->Visible = false;
    Form->Repaint();
    Busy = 1;
}

void TUIModifier::RestoreAfterExtract(int page) {
    Panel->Height = SavedHeight;
    Panel->Visible = true;
    PageControl->ActivePageIndex = page;
    Busy = 0;
}

void TFileEnum::WalkSelection(int page) {
    Ui->PrepareToExtract(page);
    Cache->WalkRunning = 1;
    if (RunningFlag) *RunningFlag = 1;
    Depth = 0;
    Stop = 0;
    StartTick = GetTickCount();
    try {
        Walk();
    } catch (...) {
        Cache->WalkRunning = 0;
        if (RunningFlag) *RunningFlag = 0;
        Ui->RestoreAfterExtract(page);
        throw;
    }
    Cache->WalkRunning = 0;
    if (RunningFlag) *RunningFlag = 0;
    EndTick = GetTickCount();
    // A short walk keeps the window folded a moment longer, so it does not flicker.
    if (EndTick - StartTick <= 1000) Sleep(1200);
    Ui->RestoreAfterExtract(page);
}

void TForm1::ToolButton1Click(TObject* Sender) {
    if (Busy.Recovering) {
        // A second click cancels the running recovery.
        if (EnumRunning) RecoveryStopped = true;
        FileEnum->Stop = 1;
        if (Extractor->CancelByte) Extractor->CancelByte->Raise();
        ToolButton1->Down = false;
        return;
    }
    if (!TryBeginRecovery()) return;
    BusyGuard recovering{Busy.Recovering};

    const bool noRows = Files->Items->Count == 0 && sListView2->Items->Count == 0;
    if (noRows || (Files->SelCount == 0 && sListView2->SelCount == 0)) {
        MessageBoxA(GetHandle(), g(97, "Please select file(s) of folder(s) to recover").c_str(), "",
                    MB_OK);
        return;
    }
    if (!FolderSelector->Execute()) return;
    const AnsiString folder = FolderSelector->Path;

    ToolButton1->Down = true;
    sListView1->Items->Clear();
    AddLogInfo(AnsiString(g(94, "Recovering files to").c_str()) + " \"" + folder + "\" ...");

    RecoveredCount = 0;
    RecoveryIncompleteCount = 0;
    RecoveryPiecedCount = 0;
    RecoveryBrokenCount = 0;
    RecoveryTakenCount = 0;
    RecoveryOversizedCount = 0;
    RecoverySuspectCount = 0;
    RecoveryUnjudgedCount = 0;
    RecoveryFailedCount = 0;
    RecoveryStoppedFiles = 0;
    RecoveryUnreadFolders = 0;
    SourceCache->FoldersNotRead = 0;
    RecoveryStopped = false;
    const bool searchList = sListView2->Focused() && sListView2->SelCount > 0;
    if (searchList) Status.FileList = sListView2;
    RecoveryTargets.assign(1, folder);
    FileEnum->OnFile = [this](TListItem* row, AnsiString target, bool isFile, int depth) {
        return RegisterFoundFile(row, target, isFile, depth);
    };
    FileEnum->Target = folder;
    try {
        FileEnum->WalkSelection(0);
    } catch (...) {
        Status.FileList = Files;
        ToolButton1->Down = false;
        throw;
    }
    Status.FileList = Files;

    // A walk the user stopped says so before its count: the file it stopped
    // at, or the rows after it, were not recovered. A stop seen only once
    // the last row was written whole stopped nothing.
    if (RecoveryStopped && (FileEnum->StoppedEarly || RecoveryStoppedFiles != 0))
        AddLogInfo(g(352,
                     "Recovery stopped by the user before the end of the selection. Written so "
                     "far:")
                       .c_str());
    // The walk always ends with its count, also when nothing was written.
    RecoveryCounts counts;
    counts.written = RecoveredCount;
    counts.incomplete = RecoveryIncompleteCount;
    counts.pieced = RecoveryPiecedCount;
    counts.broken = RecoveryBrokenCount;
    counts.taken = RecoveryTakenCount;
    counts.oversized = RecoveryOversizedCount;
    counts.suspect = RecoverySuspectCount;
    counts.unjudged = RecoveryUnjudgedCount;
    counts.failed = RecoveryFailedCount;
    counts.stopped = RecoveryStoppedFiles;
    // Folders the walk did not enter, and those it entered whose listing
    // stopped where the source ends.
    counts.unreadFolders = RecoveryUnreadFolders + SourceCache->FoldersNotRead;
    AddLogInfo(RecoverySummary(counts));
    // The list was tall while the walk kept the drive tree folded away; once
    // the window is laid out again it is shorter, and its last line, the
    // count, must still be in view.
    Application->ProcessMessages();
    if (const int lines = sListView1->Items->Count; lines > 0)
        sListView1->Items->Item[lines - 1]->MakeVisible(false);
    if (RecoveredCount != 0) {
        SetStatusText(AnsiString(g(95, "Recovered").c_str()) + " " + AnsiString(RecoveredCount) +
                      " " + g(96, "file(s)").c_str());
    } else {
        SetStatusText("");
    }
    ToolButton1->Down = false;
}

AnsiString TForm1::RecoveryTarget(int depth) const {
    if (RecoveryTargets.empty()) return AnsiString();
    const size_t level = depth < 0 ? 0 : static_cast<size_t>(depth);
    return level < RecoveryTargets.size() ? RecoveryTargets[level] : RecoveryTargets.back();
}

bool TForm1::RegisterFoundFile(TListItem* row, AnsiString target, bool isFile, int depth) {
    const AnsiString indent = Indentation(depth);
    Application->ProcessMessages();
    const AnsiString folder = RecoveryTarget(depth);
    if (isFile) {
        // A search hit is read through the record of the folder it was
        // found in, whatever the tree shows now.
        TreeNodeData* hit = nullptr;
        if (Status.FileList == sListView2 && (hit = GetListItemData(row)) == nullptr) {
            AddLogError("RegisterFoundFile => The search result " + row->Caption +
                        " names no source");
            ++RecoveryFailedCount;
            return true;
        }
        if (ExtractItem(row, folder, indent, hit)) {
            ++RecoveredCount;
            if (!Extractor->LastOutcome.WholeAllocation()) ++RecoveryIncompleteCount;
            if (Extractor->LastOutcome.PassedInUse) ++RecoveryPiecedCount;
            if (Extractor->LastOutcome.TakenClusters || Extractor->LastOutcome.Claims())
                ++RecoveryTakenCount;
            // A chain that runs into another file's is as broken as one the
            // table does not link.
            if (Extractor->LastOutcome.Unlinked || Extractor->LastOutcome.Joined)
                ++RecoveryBrokenCount;
            if (Extractor->LastOutcome.Ntfs.OverAllocated()) ++RecoveryOversizedCount;
            if (Extractor->LastOutcome.Ntfs.Suspect()) ++RecoverySuspectCount;
            if (Extractor->LastOutcome.VolumeNotes) ++RecoveryUnjudgedCount;
            return true;
        }
        // A file the user stopped did not fail: the stop decides whether the
        // walk goes on (Recover again ends it, the status bar's Cancel not).
        if (Extractor->LastOutcome.Stopped) {
            ++RecoveryStoppedFiles;
            return true;
        }
        ++RecoveryFailedCount;
        // A full disk stops the walk; any other failure goes on with the next file.
        return !LastRecoveryDiskFull;
    }

    const AnsiString folderLine =
        AnsiString(g(88, "Extracting").c_str()) + " " + indent + row->Caption + " ...";
    // A folder whose own entries cannot be read (past the source's end, or
    // on a sector that fails) lists nothing, and the walk does not enter it:
    // its line says why, rather than leave it to look empty.
    if (const FolderUnread& unread = FileEnum->RowUnread) {
        AddLogError(folderLine + " " + FolderUnreadLineEnd(unread));
        ++RecoveryUnreadFolders;
    } else {
        AddLogInfo(folderLine);
    }
    SetStatusText(AnsiString(g(91, "Loading:").c_str()) + " " + row->Caption);
    // The folder's rows land in <this level>/<cleaned folder name>.
    const size_t next = static_cast<size_t>(depth < 0 ? 0 : depth) + 1;
    if (RecoveryTargets.size() < next + 1) RecoveryTargets.resize(next + 1);
    RecoveryTargets[next] = JoinPath(folder, CleanFolderName(row->Caption));
    const BOOL made = CreateDirectoryA(folder.c_str(), nullptr);
    const DWORD error = made ? 0 : GetLastError();
    if (!IsFolder(folder)) {
        // The line says why, in the system's words.
        AnsiString line =
            AnsiString(g(92, "RegisterFoundFile => Can't create directory").c_str()) + " " + folder;
        if (error) {
            std::string reason = TAVRO::System::Strings::SystemErrorText(error);
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
                reason.pop_back();
            line += ": " + AnsiString(reason.c_str());
        }
        AddLogError(line);
        return false;
    }
    return true;
}

bool TForm1::ExtractItem(TListItem* row, const AnsiString& folder, const AnsiString& indent,
                         TreeNodeData* override) {
    VZ_RecoverRequest request;
    request.IsBackgroundRecovery = 0;
    request.SourceNode = Status.CurrentNode;
    request.FileRow = row;
    request.Flags = 0;
    request.NodeData = override;
    Extractor->DestinationFolder = folder;

    // The row shows the name the file is written under.
    const AnsiString caption = CleanFolderName(row->Caption);
    row->Caption = caption;
    const AnsiString planned =
        AnsiString(g(88, "Extracting").c_str()) + " " + indent + caption + " ...";
    AddLogInfo(planned);
    const uint32_t messageIndex = LastMessageIndex;
    SetStatusText(AnsiString(g(88, "Extracting").c_str()) + ": " + caption);

    LastErrorCode = 0;
    SetLastError(0);
    const uintptr_t result = SourceCache->RecoverFile(Extractor.get(), &request);
    // Taken at once: anything that runs next may set the thread's last error anew.
    const DWORD error = GetLastError();
    LastRecoveryDiskFull = error == kDiskFull || LastErrorCode == kDiskFull;
    // The file the disk layer wrote: its name may carry a number when the
    // folder held one of that name already, and the line says so.
    const std::string written = Extractor->LastTargetPath.str();
    const AnsiString line = written.empty() ? planned
                                            : AnsiString(g(88, "Extracting").c_str()) + " " +
                                                  indent + FileNameOf(written) + " ...";

    TListItem* message = messageIndex < static_cast<uint32_t>(sListView1->Items->Count)
                             ? sListView1->Items->Item[static_cast<int>(messageIndex)]
                             : nullptr;
    // The disk layer tells a file the user stopped apart from one written to
    // its end before the stop was seen, which is recovered like any other.
    const bool recovered = result != 0;
    const RecoverOutcome& outcome = Extractor->LastOutcome;
    // What the file's volume could not tell of it is said after its line,
    // once per recovery.
    SayVolumeNotes(outcome, override ? override : NodeRecord(Status.CurrentNode),
                   Status.CurrentNode);
    if (recovered) {
        if (message) RewriteLogLine(message, line + " " + OutcomeLineEnd(outcome, true));
        // A file kept with unreadable parts or cut short is recovered, not
        // failed: its line says what it holds.
        if (!outcome.Whole() && message) message->ImageIndex = LOG_WARNING;
        return true;
    }
    // Only the file this call wrote is ever touched.
    const off_t bytes = written.empty() ? 0 : std::max<off_t>(FileBytes(written), 0);
    if (outcome.Stopped) {
        // What was written of a stopped file is no copy of it: it goes unless
        // the setting keeps it, and the line says which.
        const bool drop =
            bytes == 0 || Settings::ReadBool(Settings::Keys::CoreRecoveryDeleteAfterCancel, true);
        if (drop && !written.empty()) ::unlink(written.c_str());
        if (message) {
            RewriteLogLine(message,
                           line + " " + StoppedLineEnd(static_cast<uint64_t>(bytes), drop));
            message->ImageIndex = LOG_WARNING;
        }
        return false;
    }
    if (message) {
        RewriteLogLine(message, line + " " + OutcomeLineEnd(outcome, false));
        message->ImageIndex = LOG_ERROR;
    }
    // What was read stays, as far as it was read; an empty file holds
    // nothing to keep.
    if (!written.empty() && bytes == 0) ::unlink(written.c_str());
    return false;
}

void TForm1::OnCancelRecovery(TObject* Sender) {
    if (Extractor->CancelByte) Extractor->CancelByte->Raise();
    if (SavingSlot) static_cast<VZPluginSlot*>(SavingSlot)->Drive.Cancel.Raise();
}

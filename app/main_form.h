// The main window of trovex. Besides its controls it owns every long-lived
// engine object of the program (the source cache, the engine-to-window
// record, the tree item manager, the recovery walker) for the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/language_watcher.h"
#include "app/language_menu.h"
#include "core/tavro/containers/found_file.h"
#include "disk/status/show_progress_record.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/vcl.h"

class VZ_SourceCache;
class VZ_ItemManager;
class TProgress;
struct ProgressShared;
struct TFileExtractor;
struct TUIModifier;
class TFileEnum;
struct TGenericScanResult;
class TPlayer;
struct RecoverOutcome;

// The criteria of a search.
struct VZ_SearchParams {
    uint8_t MaskEnabled = 0;
    AnsiString Mask;
    uint8_t SizeEnabled = 0;
    uint32_t Comparison = 0;  // 0 not less than, 1 more than
    uint32_t SizeLimitMb = 0;
};

// Which of the long jobs of the window runs. Each job takes its byte with a
// test-and-set guard and clears it at its end.
struct BusyFlags {
    ThreadStatus* Status = nullptr;
    std::atomic<uint8_t> Loading{0};
    std::atomic<uint8_t> Recovering{0};
    std::atomic<uint8_t> Searching{0};
    std::atomic<uint8_t> Previewing{0};
    std::atomic<uint8_t> SavingImage{0};
};

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;
    AnsiString ClassName() const override { return "TForm1"; }

    // --- Components (layout: main_form_layout.cpp) ---------------------------
    TsToolBar* sToolBar1;
    TToolButton *ToolButton11, *ToolButton10, *ToolButton7, *ToolButton1, *ToolButton2,
        *ToolButton15, *ToolButton4, *ToolButton3, *ToolButton9, *ToolButton5;
    TsPanel *sPanel8, *sPanel6, *sPanel7, *sPanel9;
    TsTreeView* trDrives;
    TsSplitter* sSplitter1;
    TsListView* Files;
    TsSplitter* sSplitter2;
    TsPanel *sPanel1, *sPanel2;
    TsPageControl* sPageControl1;
    TsTabSheet *sTabSheet1, *sTabSheet2, *sTabSheet3;
    TsListView* sListView1;
    TImage* Image1;
    TsLabel *sLabel1, *sLabel2;
    TsCheckBox* sCheckBox1;
    TsProgressBar* sProgressBar1;
    TsRichEdit* sRichEdit1;
    TsPanel* sPanel3;
    TsLabel* sLabel3;
    TImage* Image2;
    TsRichEdit* sRichEdit2;
    TsListView* sListView2;
    TsStatusBar* sStatusBar1;

    TMainMenu* MainMenu1;
    TMenuItem *f1, *x1, *N22, *Open2, *OpenwithTextEditor1, *N21, *ViewInfo1, *N6, *x3, *x4, *N7,
        *E1;
    TMenuItem *E2, *F3, *ALPHACOMBOBOX1, *Selec1, *SelectNone1, *N14, *SelectbyMask1, *N13, *U2;
    TMenuItem *V1, *S1, *R2, *N5, *L1, *O1;
    TMenuItem *H1, *U1, *N4, *C1, *T1, *N3, *C2, *W1, *N1, *A1;
    TPopupMenu* FileMenu;
    TMenuItem *Recover1, *N17, *Open1, *OpenwithNotepad1, *N18, *Find1, *N19, *SelectAll1,
        *InvertSelection1, *SelectbyMask2, *N20, *SetFileSize1, *ViewFileInformation1;
    TPopupMenu* PopupMenu4;
    TMenuItem *Recover2, *N24, *SelectAll2, *InvertSelection2;
    TPopupMenu* PopupMenu2;
    TMenuItem* ClearLog1;

    TImageList *treeImages, *ImageList1, *LogImages;
    TOpenDialog* OpenImage;
    TSaveDialog* SaveImageDialog;
    TsPathDialog* FolderSelector;
    TsSkinManager* sSkinManager1;
    TsSkinProvider* sSkinProvider1;

    // --- Members (declaration order of the engine block) ---------------------
    uint32_t TreeClickState = 0;
    uint8_t PendingNodeSet = 0;
    TTreeNode* PendingNode = nullptr;
    TListColumn* FilesSortColumn = nullptr;
    uint8_t FilesSortDescending = 0;
    std::unique_ptr<VZ_SourceCache> SourceCache;
    ThreadStatus Status{};
    std::unique_ptr<VZ_ItemManager> ItemManager;
    uint32_t ImageSourceCount = 0;
    std::atomic<uint8_t> WorkRunning{0};
    TTreeNode* NodeToRun = nullptr;
    std::atomic<uint8_t> RescanRequested{0};
    std::atomic<uint8_t> ScanRunning{0};
    std::unique_ptr<TFileExtractor> Extractor;
    std::unique_ptr<TUIModifier> WalkUi;
    std::unique_ptr<TFileEnum> FileEnum;
    ShowProgressRecord StatusProgress{};
    std::atomic<uint32_t> WorkState{2};
    uint8_t EnumRunning = 0;
    uint32_t LastMessageIndex = 0;
    uint32_t RecoveredCount = 0;
    TsProgressBar* StatusBarProgressBar = nullptr;
    TsButton* StatusBarCancelButton = nullptr;
    BusyFlags Busy;
    void* SavingSlot = nullptr;
    std::atomic<uint32_t> LastErrorCode{0};
    uint32_t FoundCount = 0;
    std::atomic<uint32_t> WorkStartTick{0};
    TTreeNode* CurrentResultNode = nullptr;
    TGenericScanResult* CurrentResultStore = nullptr;

    // --- Single-threaded scan (scan_thread.cpp, scan_chooser.cpp) -----------
    // The running scan thread is kept (not self-freeing) so that the window
    // can always join it before the source cache and the page allocator go.
    std::unique_ptr<vcl::TThread> ScanThread;
    class TFormatStore* ChooserStore = nullptr;
    uint8_t ChooserResult = 0;
    bool StartSingleThreadedScan(uint32_t id, class VZPluginSlot* slot);
    // Aborts a running scan and waits for its thread to end.
    void StopScanThread();
    void ShowFormatSelectionSync();
    // The scan thread's chooser hook: owner is the main window.
    static bool ShowFormatSelection(void* owner, class TFormatStore* formats);
    // Finds of the multithreaded scan (scan_finds.cpp): the format table
    // that names them, the result folders made during the running scan and
    // the working fields of one find.
    struct HIVE_DATA {
        TTreeNode* Node;
        uint32_t Count;
        uint32_t HiveIndex;
    };
    class TFormatStore* FormatTable = nullptr;
    std::vector<HIVE_DATA> Hives;
    // Fills the scan window for one scan of this type on the slot and starts
    // it (scan_multithreaded.cpp); false when it could not start.
    bool StartMultithreadedScan(uint32_t id, class VZPluginSlot* slot, TGenericScanResult* store);
    // Points the listing's pause and resume at the scan window and forgets
    // the result folders of the previous scan.
    void AttachScanWindow();
    // Stops a running multithreaded scan and joins its tasks.
    void StopMultithreadedScan();
    std::string CurrentHiveExt;
    // The result folder of finds without an extension in the language of the
    // scan window's start; empty until a find needs it.
    std::string NoExtensionHive;
    uint32_t FoundHiveIndex = 0;
    std::string DisplayName;
    uint64_t FoundFolderStart = 0;

    // Counts the times the busy flag loading was released on behalf of the
    // listing that took it (a command, the end of a scan); that listing then
    // leaves the flag alone.
    uint32_t LoadingHandOvers = 0;

    // --- Start-up and lifetime (main_form.cpp) -------------------------------
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void A1Click(TObject* Sender);
    // True while any job runs: the window then refuses to close.
    bool AnyJobRunning() const;

    // --- Message list (main_form_log.cpp) ------------------------------------
    void AddLogInfo(AnsiString text);
    void AddLogWarning(AnsiString text);
    void AddLogError(AnsiString text);
    // A line written anew where it stands (a file's line once its outcome is known).
    void RewriteLogLine(TListItem* row, const AnsiString& text);
    void ClearLog1Click(TObject* Sender);

    // --- Notes of a volume (volume_notes.cpp) --------------------------------
    // Says each note of its volume that a file's outcome carries (what the
    // volume could not tell of the file, disk/source/volume_note.h), naming
    // the volume, unless the message list holds that line already: a
    // recovery empties the list as it starts, so each run says a note once
    // however many files meet it, and a preview or an Open says it where the
    // list does not show it. `record`: the item data the file was read
    // through; `near`: a node of the tree at or below its drive, if known.
    void SayVolumeNotes(const RecoverOutcome& outcome, const TreeNodeData* record,
                        const TTreeNode* near);
    // The volume a file was read through, as the message list names it: the
    // captions of the drive tree from its disk down to its drive.
    std::string VolumePlaceOf(const TreeNodeData& record, const TTreeNode* near) const;
    // The notes the message list holds: the line, and its row's index.
    struct SaidVolumeNote {
        AnsiString line;
        int row = 0;
    };
    std::vector<SaidVolumeNote> SaidVolumeNotes;

    // --- Status-bar progress indicator (status_bar_progress.cpp) -------------
    void CreateStatusBarControls(TStatusBar* bar);
    void LayoutStatusBarControls();
    void ResetStatusBarControls();
    void OnShowProgressTimer();
    void SetStatusText(const AnsiString& text);
    AnsiString StatusText() const;

    // --- Drive tree (drive_tree*.cpp) ----------------------------------------
    void ToolButton2Click(TObject* Sender);
    void AddImage(TObject* Sender);
    void trDrivesMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void trDrivesKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void trDrivesExpanding(TObject* Sender, TTreeNode* Node, bool& AllowExpansion);
    void trDrivesCollapsed(TObject* Sender, TTreeNode* Node);
    void trDrivesDeletion(TObject* Sender, TTreeNode* Node);
    void trDrivesCompare(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2, int Data,
                         int& Compare);
    void RememberListedNode(TTreeNode* node);
    TTreeNode* AddGroupNode(TTreeNode* parent, int groupType);
    void RebuildLogicalGroup(TTreeNode* group);
    void ClearPhysicalGroup(TTreeNode* group);
    void RebuildImageGroup(TTreeNode* group);
    void AddDriveNode(uint8_t id, int kind, int groupType);
    // An image source node under "[ Disk Images ]" for the file at path.
    TTreeNode* AddImageNode(const AnsiString& path);
    // The image sources the cache holds, each with the results of its scans.
    void RestoreImageSources();
    void RestoreScanResults(TTreeNode* image, const TreeNodeData& imageRecord,
                            TGenericScanResult* store, uint32_t id);
    void EnumerateDrives();
    void trDrivesAdvancedCustomDrawItem(TCustomTreeView* Sender, TTreeNode* Node,
                                        TCustomDrawState State, TCustomDrawStage Stage,
                                        bool& PaintImages, bool& DefaultDraw);

    // --- Commands and work control (commands.cpp, work_control.cpp) ----------
    bool TryBeginLoading();
    bool TryBeginRecovery();
    bool TryBeginSearch();
    bool TryBeginImageSave();
    void WaitForWorkState();
    void WaitWhileBusy();
    void StartProgressThread();
    void CancelWorkAndWait();
    void StartWorkTimer();
    void UpdateTimeEstimate(int64_t position, uint32_t total);
    bool UI_OnCommand(uint32_t id);
    bool StartScanCommand(uint32_t id);
    void AddRescanNode(TTreeNode* commandNode, const TreeNodeData* commandRecord);
    // The tree node of one stored top-level find of a result store (a folder
    // of finds, a found FAT folder or a partition) under parent; NULL when
    // none is made.
    TTreeNode* AddStoredResult(TTreeNode* parent, TGenericScanResult* store, uint32_t index,
                               const TFoundFile& find, uint32_t scanType);
    // Writes the error line and resets the work flags of a command that could not start.
    bool FailCommand(const AnsiString& text);
    void RunTreeCommand(TTreeNode* node);
    void OnWorkFinished();
    // The current progress thread and its state words. The thread object is
    // kept until the next one replaces it (or the window goes), so its state
    // stays readable and it can be joined.
    std::shared_ptr<ProgressShared> ProgressState;
    std::unique_ptr<TProgress> ProgressThread;

    // --- Recovery (recovery.cpp) ---------------------------------------------
    void ToolButton1Click(TObject* Sender);
    void OnCancelRecovery(TObject* Sender);
    bool OpenSelectedItem(TObject* Sender);
    bool RegisterFoundFile(TListItem* row, AnsiString target, bool isFile, int depth);
    bool ExtractItem(TListItem* row, const AnsiString& folder, const AnsiString& indent,
                     TreeNodeData* override);
    // The folder that receives the rows of a walk level: the chosen folder at
    // depth 0, then the cleaned names of the folders entered.
    AnsiString RecoveryTarget(int depth) const;
    std::vector<AnsiString> RecoveryTargets;
    bool LastRecoveryDiskFull = false;
    uint32_t RecoveryFailedCount = 0;  // files of the last recovery that failed
    // Files of the last recovery that the user stopped while they were
    // being written: not written, and not failed either.
    uint32_t RecoveryStoppedFiles = 0;
    // Files of the last recovery written with unreadable parts, cut short,
    // pieced around clusters in use, on a broken cluster chain (one the
    // table does not link, or one that runs into another file's) or partly
    // in clusters other files hold now, and of them those pieced, those on
    // a broken chain and those in others' clusters.
    uint32_t RecoveryIncompleteCount = 0;
    uint32_t RecoveryPiecedCount = 0;
    uint32_t RecoveryBrokenCount = 0;
    uint32_t RecoveryTakenCount = 0;
    uint32_t RecoveryOversizedCount = 0;  // NTFS files larger on record than their allocation
    uint32_t RecoverySuspectCount = 0;    // NTFS files read from a torn or damaged record
    uint32_t RecoveryUnjudgedCount = 0;   // deleted files their volume's notes left unchecked
    // Folders of the last recovery whose entries could not be read (past the
    // source's end, or on a sector that fails), so the walk passed them over.
    uint32_t RecoveryUnreadFolders = 0;
    // The user stopped the running walk of the last recovery (Recover again).
    bool RecoveryStopped = false;

    // --- Search (search.cpp) -------------------------------------------------
    void ToolButton4Click(TObject* Sender);
    bool RegisterFoundFileAsSearchResult(TListItem* row, AnsiString target, bool isFile, int depth);
    AnsiString DescribeSearchCriteria(const VZ_SearchParams& params) const;
    void SetSearchResultsHeader(AnsiString text, bool success);
    void sListView2KeyPress(TObject* Sender, char& Key);
    void sListView2KeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void sListView2Deletion(TObject* Sender, TListItem* Item);
    void PopupMenu4Popup(TObject* Sender);
    VZ_SearchParams SearchParams;
    // The colour the results header was last shown in.
    TColor SearchHeaderColor = clBlack;

    // --- Save drive image (save_image.cpp) -----------------------------------
    void x4Click(TObject* Sender);

    // --- File-list commands (file_list*.cpp) ---------------------------------
    void FilesDblClick(TObject* Sender);
    void OpenwithNotepad1Click(TObject* Sender);
    void FilesKeyPress(TObject* Sender, char& Key);
    void FilesKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void FilesColumnClick(TObject* Sender, TListColumn* Column);
    // The file list's header shows the sort column and direction.
    void ShowFilesSortArrow();
    void FilesCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare);
    void FilesAdvancedCustomDrawItem(TCustomListView* Sender, TListItem* Item,
                                     TCustomDrawState State, TCustomDrawStage Stage,
                                     bool& DefaultDraw);
    void FileMenuPopup(TObject* Sender);
    void FilesSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void SelectAll1Click(TObject* Sender);
    void InvertSelection1Click(TObject* Sender);
    void ToolButton3Click(TObject* Sender);
    void E1Click(TObject* Sender) { Close(); }
    void FormResize(TObject* Sender);
    void LayoutPreview();
    void LayoutSearchResults();
    void sSplitter2Resize(TObject* Sender) { LayoutPreview(); }
    void sPageControl1Resize(TObject* Sender) { LayoutSearchResults(); }
    void sTabSheet2Show(TObject* Sender) { LayoutSearchResults(); }
    // Set: the next open hands the file to the text editor instead of the shell.
    uint8_t OpenWithTextEditor = 0;
    // Files the Open commands wrote into the preview folder; removed on closing.
    std::vector<std::string> OpenedFiles;
    void RemoveOpenedFiles();

    // --- Help and web links (help_links.cpp) ---------------------------------
    void U1Click(TObject* Sender);
    void ShowHelpTopic(int topic);
    void OpenLink(const char* key);
    void W1Click(TObject* Sender);
    void C2Click(TObject* Sender);
    void T1Click(TObject* Sender);
    void C1Click(TObject* Sender);
    void F2Click(TObject* Sender);  // LINK.FAQ; bound to no menu item

    // --- Dialogs, preview and languages (main_form_dialogs.cpp) -------------
    void SelectbyMask2Click(TObject* Sender);
    void SetFileSize1Click(TObject* Sender);
    void S1Click(TObject* Sender);
    void R2Click(TObject* Sender);
    void FilesClick(TObject* Sender);
    void sListView2Click(TObject* Sender);
    // Hands the dialogs what they need of this window; run once every form exists.
    void ConnectDialogs();
    // The preview page back to "Please select a file".
    void ResetPreviewPanel();
    // Removes what the Open commands extracted into the preview folder, and
    // the folder when it is then empty.
    void CleanPreviewFolder();
    TLanguageWatcher LanguageWatcher;
    VZ_FileRenderEnumerator LanguageFiles;
    // Declared after the engine block: it plays from the extractor's data.
    std::unique_ptr<TPlayer> Player;

private:
    void BuildLayout();
    void BuildToolBar();
    void BuildUpperPanel();
    void BuildLowerArea();
    void BuildMenus();
    void BuildPopupMenus();
    void BuildDialogs();
    void BindEvents();
    void InstallHooks();
    void FillStatus();
    void BuildEngine();
    void TuneSourceCacheFromSettings();
    void ReleaseEngineSources();
    void JoinEngineThreads();
    void DestroyEngine();
};

// The drive tree's sort order (a strict weak order).
int CompareTreeNodes(const TTreeNode* a, const TTreeNode* b, const AnsiString& rescanCaption);
// Whole seconds left for a job at position of total after elapsedMs.
int32_t RemainingSeconds(uint32_t elapsedMs, int64_t position, uint32_t total);
AnsiString GetGroupName(void* sender, int groupType);

// The folder of the executable with its trailing separator.
std::string ProgramFolder();

extern TForm1* Form1;

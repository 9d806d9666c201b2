// The walk over the selected rows of the file list: every selected row goes to
// a per-file callback, and a selected folder is opened and walked one level
// deeper, its rows all selected; on the way back the level is listed again
// and its selection restored.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "disk/cache/past_end.h"
#include "disk/status/thread_status.h"
#include "platform/vcl/vcl.h"

class VZ_SourceCache;
struct TUIModifier;

class TFileEnum {
public:
    using PerFileProc =
        std::function<bool(TListItem* row, AnsiString target, bool isFile, int depth)>;
    using OpenProc = std::function<void()>;
    using RunNodeProc = std::function<void(TTreeNode* node)>;
    using WaitProc = std::function<void()>;

    TFileEnum() = default;
    TFileEnum(const TFileEnum&) = delete;
    TFileEnum& operator=(const TFileEnum&) = delete;

    // Walks the current level and every opened folder below it.
    // The caller sets Target, Depth 0 and Stop 0 first.
    void Walk();
    // One walk with the window prepared; defined by the main window.
    void WalkSelection(int page);

    // Per level: saved row count, target folder, listed node and row index.
    // A level's target folder is a prefix of every deeper one, so only its
    // length is kept: a deep tree then costs memory in proportion to its depth.
    struct Level {
        uint32_t RowCount = 0;
        size_t TargetLength = 0;
        TTreeNode* Node = nullptr;
        uint32_t RowIndex = 0;
    };

    TUIModifier* Ui = nullptr;
    ThreadStatus* Status =
        nullptr;  // its FileList is the list walked, its CurrentNode the node shown
    TItemStates Filter{vcl::isSelected};  // row states the walk follows
    int32_t Depth = 0;
    uint32_t RowCount = 0;
    uint32_t RowIndex = 0;
    std::vector<uint8_t> TopSelection;  // selected flags of the top level's rows
    std::vector<Level> Levels;
    AnsiString Caption;               // of the current row
    TTreeNode* ListedNode = nullptr;  // node listed when the current row was reached
    TreeNodeData* FolderData = nullptr;
    TTreeNode* FolderNode = nullptr;
    TListItem* Row = nullptr;
    // For the folder row handed to OnFile: why its own entries cannot be
    // read, in which case the walk does not enter it.
    FolderUnread RowUnread;
    AnsiString Target = "<Target Folder>";
    uint8_t* RunningFlag = nullptr;
    VZ_SourceCache* Cache = nullptr;
    uint32_t Stop = 0;
    // Set by a walk that a stop ended before it had handed on every row: a
    // stop seen after the last row was written leaves nothing undone.
    bool StoppedEarly = false;
    uint32_t StartTick = 0;
    uint32_t EndTick = 0;

    OpenProc OnOpen;  // opens the first selected row of the list
    PerFileProc OnFile;
    RunNodeProc OnRunNode;   // makes the node current and lists it
    WaitProc WaitWorkState;  // returns when the window's work state is idle
    WaitProc WaitIdle;       // returns when no job runs

private:
    // Identity of a folder on the way down: its source and where it lies.
    struct FolderKey {
        std::string Image;
        uint32_t Flags;
        uint8_t Letter, Physical;
        uint64_t StartSector, Param;
        int32_t ItemType, ResultKind;
        intptr_t NodeIndex;
        auto operator<=>(const FolderKey&) const = default;
    };
    void SaveSelection();
    void RestoreLevel();
    // Notes the level of the current folder row and extends the target by its caption.
    void SaveLevel();
    // Opens the folder of the current row and makes its rows the level walked.
    void EnterFolder();
    // Back from the folder of the current row: the level's target and rows
    // again; the row to go on after, NULL when the level has none left.
    TListItem* BackToLevel();
    bool ShouldEnter(const TreeNodeData* record);
    static FolderKey KeyOf(const TreeNodeData& record);
    void StopWalk();
    // Folders on the way down from the top level, to end a folder that
    // contains itself: in order, and as a set for the look-up.
    std::vector<FolderKey> path_;
    std::set<FolderKey> onPath_;
};

// The record through which the engines reach the main window: the controls a
// listing fills, the callback slots and the progress fields of a running job.
#pragma once

#include <cstdint>

#include "disk/status/tree_node_data.h"

namespace vcl {
class TTreeNode;
class TTreeView;
class TListView;
class TCustomImageList;
class TApplication;
}  // namespace vcl
class VZ_ItemManager;

// Row and node data hold pointers (a folder row's tree node), so they are pointer-sized.
using AddFileRowProc = void (*)(const char* name, uint64_t size, const char* type,
                                const char* created, const char* modified, const char* accessed,
                                uintptr_t rowData, uint8_t deleted);
using AddFolderTreeNodeProc = vcl::TTreeNode* (*)(vcl::TTreeNode* parent, const char* name,
                                                  uint64_t value, uint32_t unused,
                                                  uintptr_t folderRef, uint8_t deleted);
using AddFolderRowProc = void (*)(const char* name, const char* created, const char* modified,
                                  const char* accessed, uintptr_t rowData, uint8_t deleted,
                                  int32_t image);
using RunCommandProc = bool (*)(uint32_t commandId);
using LogProc = void (*)(const char* text);
using ProgressProc = void (*)();
using PauseProc = void (*)(void* context);

struct ThreadStatus {
    vcl::TTreeNode* CurrentNode;    // node being listed; parent of new folder nodes
    TreeNodeData* CurrentNodeData;  // its record, NULL when it has none
    vcl::TTreeView* Tree;
    vcl::TListView* FileList;
    vcl::TCustomImageList* TreeImages;
    AddFileRowProc AddFileRow;
    AddFolderTreeNodeProc AddFolderTreeNode;
    AddFolderRowProc AddFolderRow;
    RunCommandProc RunCommand;
    uint8_t StopRequested;
    uint8_t ProgressPublished;  // 1 once the job has set the three pointers below
    uint8_t* AbortByte;
    uint32_t* ProgressTotal;
    uint32_t* ProgressPosition;
    uint32_t* TreeClickState;
    vcl::TApplication* Application;
    VZ_ItemManager* ItemManager;
    LogProc LogInfo;
    LogProc LogWarning;
    LogProc LogError;
    ProgressProc StartProgress;
    ProgressProc StopProgress;
    uint32_t StartTick;
    uint8_t ReListing;
    PauseProc Pause;
    void* PauseContext;
    PauseProc Resume;
    void* ResumeContext;
};

// Hands a text to one of the status's log callbacks; a missing status or slot drops it.
void StatusLogInfo(const ThreadStatus* status, const char* text);
void StatusLogWarning(const ThreadStatus* status, const char* text);
void StatusLogError(const ThreadStatus* status, const char* text);

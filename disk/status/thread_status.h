// The record through which the engines reach the main window: the controls a
// listing fills, the callback slots and the progress fields of a running job.
#pragma once

#include <atomic>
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

// A field that one thread writes while another polls it. It reads and writes
// like the plain field it stands for (assignment, comparison, conversion), and
// copies by value, so the record stays a value its builders can return.
template <class T>
struct SharedField : std::atomic<T> {
    using std::atomic<T>::operator=;
    SharedField() noexcept : std::atomic<T>(T{}) {}
    SharedField(T value) noexcept : std::atomic<T>(value) {}
    SharedField(const SharedField& other) noexcept : std::atomic<T>(other.load()) {}
    SharedField& operator=(const SharedField& other) noexcept {
        this->store(other.load());
        return *this;
    }
};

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
    // The progress fields: written by the running job's thread (or the main
    // window), polled by the progress thread.
    SharedField<uint8_t> StopRequested;
    SharedField<uint8_t> ProgressPublished;  // 1 once the job has set the three pointers below
    SharedField<uint8_t*> AbortByte;
    SharedField<uint32_t*> ProgressTotal;
    SharedField<uint32_t*> ProgressPosition;
    uint32_t* TreeClickState;
    vcl::TApplication* Application;
    VZ_ItemManager* ItemManager;
    LogProc LogInfo;
    LogProc LogWarning;
    LogProc LogError;
    ProgressProc StartProgress;
    ProgressProc StopProgress;
    uint32_t StartTick;
    SharedField<uint8_t> ReListing;
    PauseProc Pause;
    void* PauseContext;
    PauseProc Resume;
    void* ResumeContext;
};

// The abort byte and the counters a job publishes are plain words of the
// job's own records (the source's Cancel, the reader's counters), read and
// written by the job's thread, the window and the progress thread at once:
// every access from more than one thread goes through these three, never
// through the word itself.
inline void StoreProgressCounter(uint32_t& counter, uint32_t value) {
    std::atomic_ref<uint32_t>(counter).store(value, std::memory_order_relaxed);
}
inline uint32_t LoadProgressCounter(uint32_t* counter) {
    return counter ? std::atomic_ref<uint32_t>(*counter).load(std::memory_order_relaxed) : 0;
}
inline void RequestAbort(uint8_t* abort) {
    if (abort) std::atomic_ref<uint8_t>(*abort).store(1, std::memory_order_relaxed);
}
// Publishes the job's abort byte and counters; the published flag comes last,
// so a poller that sees it also sees the pointers.
void PublishProgress(ThreadStatus* status, uint8_t* abort, uint32_t* total, uint32_t* position);

// Hands a text to one of the status's log callbacks; a missing status or slot drops it.
void StatusLogInfo(const ThreadStatus* status, const char* text);
void StatusLogWarning(const ThreadStatus* status, const char* text);
void StatusLogError(const ThreadStatus* status, const char* text);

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

// The rule for fields shared between threads: a field that more than one
// thread reads or writes is a std::atomic, a SharedField, a CancelFlag or a
// ProgressCounter, or is guarded by a lock named where it is declared. Never
// a plain field reached through compiler builtins, atomic_ref or volatile.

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

// A job's cancel flag: the Cancel button or another thread raises it, the job
// polls it between pieces and clears it when it starts. It carries no data,
// so its accesses are relaxed: what the job made is handed over by the end
// of its thread or a synchronised call, never through the flag.
class CancelFlag {
public:
    void Raise() noexcept { raised_.store(1, std::memory_order_relaxed); }
    void Clear() noexcept { raised_.store(0, std::memory_order_relaxed); }
    bool Raised() const noexcept { return raised_.load(std::memory_order_relaxed) != 0; }
    explicit operator bool() const noexcept { return Raised(); }

private:
    SharedField<uint8_t> raised_;
};

// A count a job publishes for the progress display: written by the job's
// thread, polled by the progress thread. It reads and writes like the
// uint32_t it stands for; its accesses are relaxed, as the cancel flag's.
class ProgressCounter {
public:
    ProgressCounter& operator=(uint32_t value) noexcept {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    ProgressCounter& operator++() noexcept {
        value_.fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    operator uint32_t() const noexcept { return value_.load(std::memory_order_relaxed); }

private:
    SharedField<uint32_t> value_;
};

// Holds a job's busy byte for the job's scope: the job has taken the byte
// (set it from 0 to 1) before the guard is made, and the guard gives it back
// on every way out, an exception included, so a job that ends early never
// leaves the window believing it still runs.
class BusyGuard {
public:
    explicit BusyGuard(std::atomic<uint8_t>& busy) noexcept : busy_(busy) {}
    ~BusyGuard() { busy_.store(0); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::atomic<uint8_t>& busy_;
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
    SharedField<CancelFlag*> AbortByte;
    SharedField<ProgressCounter*> ProgressTotal;
    SharedField<ProgressCounter*> ProgressPosition;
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

// Publishes the job's abort byte and counters; the published flag comes last,
// so a poller that sees it also sees the pointers.
void PublishProgress(ThreadStatus* status, CancelFlag* abort, ProgressCounter* total,
                     ProgressCounter* position);

// Hands a text to one of the status's log callbacks; a missing status or slot drops it.
void StatusLogInfo(const ThreadStatus* status, const char* text);
void StatusLogWarning(const ThreadStatus* status, const char* text);
void StatusLogError(const ThreadStatus* status, const char* text);

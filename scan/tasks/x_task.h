// One stage of the multithreaded scan pipeline: a thread that imports the
// buffers its source task exports, processes them one by one and exports
// buffers of its own for the tasks that import from it.
//
// The buffers travel in batches through the exporting task's ring
// (X_BufferRing): each buffer reaches exactly one consumer, in order, and a
// consumer's ProcessBuffer sees ImportBuffer pointing at that one buffer
// with ImportTag set, as if it had been copied there.
//
// Thread rules: Prepare, ExportBatch, ProcessBuffer and Finish run on the
// task's thread only. StopFlag and the continue byte are written by one
// thread and read by others, hence atomic. The manager creates the rings and
// counts their consumers before any thread starts; whoever sets a stop flag
// wakes the rings afterwards (X_TaskManager::RequestStop).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "core/zemta/unicode_string.h"
#include "platform/win32/types.h"
#include "scan/tasks/task_messages.h"
#include "scan/tasks/x_buffer_ring.h"
#include "scan/tasks/x_task_sync.h"

namespace ZEMTA {

// How long one wait of a task lasts before it looks at its stop conditions
// again, and how long it sleeps before it tries a send again.
constexpr DWORD kTaskWaitMs = 200;
constexpr DWORD kTaskRetryMs = 100;
// Bytes of one batch of a ring: the reader reads a run of clusters in one
// request per batch, as large as the single-threaded scan's requests, so
// that on a device where each request costs time the two engines ask as
// often; each side wakes once per batch.
constexpr uint32_t kBatchBytes = 4u << 20;
// Batches beyond one per consumer, so the producer fills one while the
// consumers work on theirs.
constexpr uint32_t kSpareBatches = 2;

class X_GenericTask {
public:
    virtual ~X_GenericTask() = default;
    virtual uint32_t Run() = 0;
};

class X_Task : public X_GenericTask {
public:
    X_Task();
    ~X_Task() override;
    X_Task(const X_Task&) = delete;
    X_Task& operator=(const X_Task&) = delete;

    // The thread body: 1 after a normal end, 0 when Prepare failed, the
    // buffers could not be had or the task failed.
    uint32_t Run() override;
    virtual bool Prepare() = 0;
    virtual bool ProcessBuffer() = 0;
    virtual void Finish() = 0;
    // A task at the head of the pipeline fills a batch of its ring: as many
    // buffers as it has room for (slot.Count, with their tags). False when
    // nothing comes after this batch. By default one ProcessBuffer per
    // buffer, with ExportBuffer pointing at it.
    virtual bool ExportBatch(X_BufferRing::Slot& slot);

    // Stores the message as the window's status text and posts
    // WM_TASK_ERROR; without a window, shows it in a message box captioned
    // with the task's name and id.
    void ReportError(const UnicodeString& message);
    // Sends a message to the window and waits until it has been handled;
    // tries again after a time-out until the task is told to stop. False
    // only then (or without a window).
    bool SendEngineMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool AllocBuffers();
    void SetName(UnicodeString name);

    // The ring this task exports through; made anew by the manager before
    // each start. Null before the first start.
    X_BufferRing* ExportRing() const { return ring_.get(); }
    void OpenExportRing() { ring_ = std::make_unique<X_BufferRing>(); }

    // Replaces or reads the shared status text; tasks and the window both
    // go through these, so two reports never write the text at once.
    static void StoreStatusText(UnicodeString* text, const UnicodeString& value);
    static UnicodeString ReadStatusText(const UnicodeString* text);

    HANDLE hThread = nullptr;
    std::atomic<uint8_t> StopFlag{0};
    uint8_t* ImportBuffer = nullptr;  // valloc; during a pass, the imported buffer
    uint8_t* ExportBuffer = nullptr;  // valloc; during a pass, the buffer to fill
    int32_t TaskId = -1;
    UnicodeString* StatusText = nullptr;
    X_AccessWatcher* Lock = nullptr;
    UnicodeString TaskName;
    std::atomic<uint8_t>* ContinueFlag = nullptr;
    HWND hWindow = nullptr;
    X_Task* SourceTask = nullptr;
    uint32_t ImportSize = 0;
    uint32_t ExportSize = 0;
    uint64_t ImportTag = 0;  // cluster numbers and indexes reach past 32 bits
    uint64_t ExportTag = 0;
    uint8_t ImportFromSource = 0;
    uint8_t NoReaders = 0;

protected:
    UnicodeString Quoted(const char* text) const;

private:
    uint32_t Loop();
    bool SendOnce(UINT message, WPARAM wParam, LPARAM lParam);
    bool SizeImportFromSource();
    void ImportAll();
    void ExportAll();
    bool PassImported();
    X_BufferRing::Slot* AcquireExport();
    void ReportFailure(std::exception_ptr failure);
    uint32_t End(bool prepared, uint32_t result);
    void PostFinished();

    std::unique_ptr<X_BufferRing> ring_;
    // The batch a middle stage fills, one buffer per imported buffer.
    X_BufferRing::Slot* out_ = nullptr;
};

// Main thread: true while the window's handler of a task's send runs. A
// task in such a send cannot end before the handler returns, so whoever
// would wait for the task's thread there must not.
bool InTaskSendHandler();
// Runs fn at once, or (inside such a handler) when the outermost one returns.
void AfterTaskSendHandlers(std::function<void()> fn);

// The start routine of every task thread.
DWORD X_TaskThreadProc(LPVOID task);

// Each byte widened with sign extension, as UnicodeString::FromAnsi does for
// the class library's 8-bit strings.
UnicodeString WidenAnsiString(const char* text);

}  // namespace ZEMTA

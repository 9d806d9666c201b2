// One stage of the multithreaded scan pipeline: a thread that imports the
// buffers its source task exports, processes them and exports buffers of its
// own for the tasks that import from it.
//
// Thread rules: Prepare, ProcessBuffer and Finish run on the task's thread
// only. A producer writes ExportBuffer and ExportTag only between its wait
// for hBufferFree and setting hDataReady; a consumer reads them only between
// its wait for the producer's hDataReady and setting the producer's
// hBufferFree, so the two never overlap. StopFlag and the continue byte are
// written by one thread and read by others, hence atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/zemta/unicode_string.h"
#include "platform/win32/types.h"
#include "scan/tasks/task_messages.h"
#include "scan/tasks/x_task_sync.h"

namespace ZEMTA {

// How long a task waits for one handshake step, and how long it sleeps
// before it tries again.
constexpr DWORD kTaskWaitMs = 200;
constexpr DWORD kTaskRetryMs = 100;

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

    // The thread body: 1 after a normal end, 0 when Prepare failed or the
    // import buffer could not be sized.
    uint32_t Run() override;
    virtual bool Prepare() = 0;
    virtual bool ProcessBuffer() = 0;
    virtual void Finish() = 0;

    // Stores the message as the window's status text and posts
    // WM_TASK_ERROR; without a window, shows it in a message box captioned
    // with the task's name and id.
    void ReportError(const UnicodeString& message);
    // Sends a message to the window, retrying as the continue byte says.
    bool SendEngineMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool AllocBuffers();
    void SetName(UnicodeString name);
    // The three synchronisation objects were created.
    bool IsValid() const { return hDataReady && hBufferFree && hSemaphore; }
    bool ContinueSet() const { return ContinueFlag && ContinueFlag->load() != 0; }

    // Replaces or reads the shared status text; tasks and the window both
    // go through these, so two reports never write the text at once.
    static void StoreStatusText(UnicodeString* text, const UnicodeString& value);
    static UnicodeString ReadStatusText(const UnicodeString* text);

    HANDLE hThread = nullptr;
    HANDLE hDataReady = nullptr;
    HANDLE hBufferFree = nullptr;
    HANDLE hSemaphore = nullptr;
    HANDLE WaitHandles[2] = {nullptr, nullptr};
    std::atomic<uint8_t> StopFlag{0};
    uint8_t* ImportBuffer = nullptr;  // valloc
    uint8_t* ExportBuffer = nullptr;  // valloc
    int32_t TaskId = -1;
    UnicodeString* StatusText = nullptr;
    X_AccessWatcher* Lock = nullptr;
    UnicodeString TaskName;
    std::atomic<uint8_t>* ContinueFlag = nullptr;
    HWND hWindow = nullptr;
    X_Task* SourceTask = nullptr;
    uint32_t ImportSize = 0;
    uint32_t ExportSize = 0;
    uint32_t ImportTag = 0;
    uint32_t ExportTag = 0;
    uint8_t ImportFromSource = 0;
    uint8_t NoReaders = 0;

private:
    bool SendOnce(UINT message, WPARAM wParam, LPARAM lParam);
    bool SizeImportFromSource();
    bool Import();
    bool WaitForReaders();
    uint32_t End(uint32_t result);
    UnicodeString Quoted(const char* text) const;
    void PostFinished();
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

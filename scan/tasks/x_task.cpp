#include "scan/tasks/x_task.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/tavro/memory/valloc.h"
#include "platform/vcl/messages.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;
using TAVRO::System::Memory::vrealloc;

namespace {

std::mutex& StatusTextLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

X_Task::X_Task() : TaskName(u"<task_name>") {
    hDataReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    hSemaphore = hDataReady ? CreateSemaphoreA(nullptr, 1, 1, nullptr) : nullptr;
    hBufferFree = hSemaphore ? CreateEventA(nullptr, FALSE, TRUE, nullptr) : nullptr;
    if (!hBufferFree) {
        if (hSemaphore) CloseHandle(hSemaphore);
        if (hDataReady) CloseHandle(hDataReady);
        hSemaphore = hDataReady = nullptr;
    }
}

X_Task::~X_Task() {
    if (hDataReady) CloseHandle(hDataReady);
    if (hBufferFree) CloseHandle(hBufferFree);
    if (hSemaphore) CloseHandle(hSemaphore);
    if (hThread) CloseHandle(hThread);
    vfree(ImportBuffer);
    vfree(ExportBuffer);
}

bool X_Task::AllocBuffers() {
    if (ImportSize) {
        ImportBuffer = static_cast<uint8_t*>(valloc(ImportSize));
        if (!ImportBuffer) return false;
    }
    if (ExportSize) {
        ExportBuffer = static_cast<uint8_t*>(valloc(ExportSize));
        if (!ExportBuffer) return false;
    }
    return true;
}

void X_Task::SetName(UnicodeString name) { TaskName = std::move(name); }

void X_Task::StoreStatusText(UnicodeString* text, const UnicodeString& value) {
    if (!text) return;
    std::lock_guard<std::mutex> hold(StatusTextLock());
    *text = value;
}

UnicodeString X_Task::ReadStatusText(const UnicodeString* text) {
    if (!text) return UnicodeString();
    std::lock_guard<std::mutex> hold(StatusTextLock());
    return *text;
}

UnicodeString X_Task::Quoted(const char* text) const {
    UnicodeString s = UnicodeString::FromAnsi("\"");
    s.Append(TaskName);
    s.AppendAnsi("\"");
    s.AppendAnsi(text);
    return s;
}

void X_Task::ReportError(const UnicodeString& message) {
    if (hWindow) {
        StoreStatusText(StatusText, message);
        PostMessageA(hWindow, WM_TASK_ERROR, 0, 0);
        return;
    }
    UnicodeString caption = TaskName;
    caption.AppendAnsi(" (Task ID=");
    caption.AppendAnsi(std::to_string(TaskId).c_str());
    caption.AppendAnsi(")");
    UnicodeString text = message;
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
}

void X_Task::PostFinished() {
    PostMessageA(hWindow, WM_TASK_FINISHED, static_cast<WPARAM>(TaskId), 0);
}

bool X_Task::SizeImportFromSource() {
    ImportSize = SourceTask->ExportSize;
    if (ImportSize == 0) {
        vfree(ImportBuffer);
        ImportBuffer = nullptr;
        return true;
    }
    auto* p = static_cast<uint8_t*>(vrealloc(ImportBuffer, ImportSize));
    if (!p) return false;
    ImportBuffer = p;
    return true;
}

// Takes the source's next buffer; false ends the task.
bool X_Task::Import() {
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, WaitHandles, TRUE, kTaskWaitMs);
        if (w == WAIT_OBJECT_0 || w == WAIT_OBJECT_0 + 1) break;
        // Nothing more can come once either side has been told to stop.
        if (StopFlag || SourceTask->StopFlag) return false;
        if (ContinueSet()) {
            Sleep(kTaskRetryMs);
            continue;
        }
        ReportError(Quoted(" task is waiting for input ..."));
        return false;
    }
    if (SourceTask->StopFlag) return false;
    ResetEvent(SourceTask->hDataReady);
    // Never more than the source's buffer holds (the sizes agree in every
    // graph the manager accepts).
    uint32_t bytes = SourceTask->ExportBuffer ? std::min(ImportSize, SourceTask->ExportSize) : 0;
    if (bytes) std::memcpy(ImportBuffer, SourceTask->ExportBuffer, bytes);
    ImportTag = SourceTask->ExportTag;
    SetEvent(SourceTask->hBufferFree);
    return true;
}

// Waits until a reader has taken the last export; false ends the task.
bool X_Task::WaitForReaders() {
    for (;;) {
        if (WaitForSingleObject(hBufferFree, kTaskWaitMs) == WAIT_OBJECT_0) break;
        if (StopFlag) return false;
        // A reader held back by a paused window takes the buffer later.
        if (ContinueSet()) {
            Sleep(kTaskRetryMs);
            continue;
        }
        ReportError(Quoted(" task is waiting for readers ..."));
        return false;
    }
    if (StopFlag) return false;
    ResetEvent(hBufferFree);
    return true;
}

uint32_t X_Task::End(uint32_t result) {
    StopFlag = 1;
    SetEvent(hDataReady);
    SetEvent(hBufferFree);
    ReleaseSemaphore(hSemaphore, 1, nullptr);
    if (SourceTask) {
        ReleaseSemaphore(SourceTask->hSemaphore, 1, nullptr);
        // Passes the source's end on to its other readers. While the source
        // still runs, a signal here would make another reader copy a buffer
        // the source is still filling.
        if (SourceTask->StopFlag) SetEvent(SourceTask->hDataReady);
    }
    Finish();
    PostFinished();
    return result;
}

uint32_t X_Task::Run() {
    if (!Prepare()) {
        PostFinished();
        return 0;
    }
    if (SourceTask && ImportFromSource && !SizeImportFromSource()) {
        ReportError(UnicodeString::FromAnsi("Import buffer reallocation failed"));
        return End(0);
    }
    // A buffer that AddTask could not size must not be copied into or filled.
    if (ImportSize && !ImportBuffer) {
        ReportError(UnicodeString::FromAnsi("Import buffer reallocation failed"));
        return End(0);
    }
    if (ExportSize && !ExportBuffer) {
        ReportError(UnicodeString::FromAnsi("Export buffer reallocation failed"));
        return End(0);
    }
    if (SourceTask) {
        WaitHandles[0] = SourceTask->hDataReady;
        WaitHandles[1] = SourceTask->hSemaphore;
    }
    while (!StopFlag) {
        if (SourceTask && !Import()) break;
        if (!NoReaders && !WaitForReaders()) break;
        if (!ProcessBuffer()) break;
        if (!NoReaders) {
            SetEvent(hDataReady);
            ReleaseSemaphore(hSemaphore, 1, nullptr);
        }
    }
    return End(1);
}

DWORD X_TaskThreadProc(LPVOID task) { return static_cast<X_Task*>(task)->Run(); }

UnicodeString WidenAnsiString(const char* text) { return UnicodeString::FromAnsi(text); }

}  // namespace ZEMTA

#include "scan/tasks/x_task_manager.h"

#include "platform/vcl/forms.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

using TAVRO::System::Memory::vfree;
using TAVRO::System::Memory::vrealloc;

namespace {

// How long the main thread waits for the task threads between two turns of
// the message loop.
constexpr DWORD kServeSliceMs = 10;

UnicodeString Text(const char* text) { return UnicodeString::FromAnsi(text); }

UnicodeString QuotedName(const char* before, const UnicodeString& name, const char* after) {
    UnicodeString s = Text(before);
    s.AppendAnsi("\"");
    s.Append(name);
    s.AppendAnsi("\"");
    s.AppendAnsi(after);
    return s;
}

}  // namespace

// A manager never outlives the threads of its tasks.
X_TaskManager::~X_TaskManager() { ClearNow(); }

void X_TaskManager::Report(const char* where, const UnicodeString& text) {
    ReportError(where, text, false);
}

int32_t X_TaskManager::Adopt(std::unique_ptr<X_Task> task, UnicodeString name, int32_t lockIndex,
                             int32_t importSize, int32_t exportSize) {
    task->hWindow = hWindow;
    task->StatusText = StatusText;
    task->TaskId = static_cast<int32_t>(Tasks.size());
    task->SetName(std::move(name));
    if (lockIndex != -1) {
        X_AccessWatcher* lock = GetLock(static_cast<uint32_t>(lockIndex));
        if (!lock) return -1;
        task->Lock = lock;
    }
    if (exportSize == 0) {
        task->NoReaders = 1;
        task->ExportSize = 0;
        vfree(task->ExportBuffer);
        task->ExportBuffer = nullptr;
    } else if (exportSize > 0) {
        task->ExportSize = static_cast<uint32_t>(exportSize);
        auto* p = static_cast<uint8_t*>(vrealloc(task->ExportBuffer, task->ExportSize));
        if (p)
            task->ExportBuffer = p;
        else
            task->ReportError(Text("Export buffer reallocation failed"));
    }
    if (importSize == -1) {
        task->ImportFromSource = 1;
    } else if (importSize == 0) {
        task->ImportSize = 0;
        vfree(task->ImportBuffer);
        task->ImportBuffer = nullptr;
    } else if (importSize > 0) {
        task->ImportSize = static_cast<uint32_t>(importSize);
        auto* p = static_cast<uint8_t*>(vrealloc(task->ImportBuffer, task->ImportSize));
        if (p)
            task->ImportBuffer = p;
        else
            task->ReportError(Text("Import buffer reallocation failed"));
    }
    Tasks.push_back(std::move(task));
    return static_cast<int32_t>(Tasks.size() - 1);
}

int32_t X_TaskManager::AddLock() {
    Locks.push_back(std::make_unique<X_AccessWatcher>());
    return static_cast<int32_t>(Locks.size() - 1);
}

X_Task* X_TaskManager::FindTask(uint32_t index, const char* where) {
    if (index >= Tasks.size()) {
        Report(where, Text("Task not found"));
        return nullptr;
    }
    return Tasks[index].get();
}

X_AccessWatcher* X_TaskManager::GetLock(uint32_t index) {
    if (index >= Locks.size()) {
        Report("X_TaskManager::GetLock", Text("Lock not found"));
        return nullptr;
    }
    return Locks[index].get();
}

bool X_TaskManager::ConnectTasks(uint32_t sourceIndex, uint32_t destinationIndex) {
    const char* where = "X_TaskManager::ConnectTasks";
    if (sourceIndex == destinationIndex) {
        Report(where, Text("Trying connect task input to itself output?"));
        return false;
    }
    X_Task* destination = FindTask(destinationIndex, "X_TaskManager::GetTask<T>");
    if (!destination) return false;
    X_Task* source = FindTask(sourceIndex, "X_TaskManager::GetTask<T>");
    if (!source) return false;
    if (destination->ImportSize == 0 && destination->ImportFromSource == 0) {
        Report(where, QuotedName("Destination task ", destination->TaskName,
                                 " has disabled import buffer and does not supports connection"));
        return false;
    }
    if (source->ExportSize == 0) {
        Report(where, QuotedName("Source task ", source->TaskName,
                                 " has disabled export buffer and does not supports connection"));
        return false;
    }
    if (destination->ImportFromSource == 0 && destination->ImportSize != source->ExportSize) {
        Report(where, Text("Buffer sizes of destination and source tasks are not equal"));
        return false;
    }
    destination->SourceTask = source;
    return true;
}

void X_TaskManager::SetContinueFlag(std::atomic<uint8_t>* flag) {
    for (auto& t : Tasks) t->ContinueFlag = flag;
}

void X_TaskManager::MarkSinkTasks() {
    for (auto& t : Tasks)
        if (t->ExportSize == 0) t->NoReaders = 1;
}

bool X_TaskManager::CheckForUnconnected() {
    UnicodeString lines;
    bool faulty = false;
    for (auto& t : Tasks) {
        if (t->ExportSize == 0 && t->ImportSize == 0 && t->ImportFromSource == 0) {
            lines.Append(QuotedName("Task ", t->TaskName, " - no import no export\r\n"));
            faulty = true;
        }
        if (!t->SourceTask && (t->ImportSize > 0 || t->ImportFromSource == 1)) {
            lines.Append(QuotedName("Task ", t->TaskName, " - no import thread assigned\r\n"));
            faulty = true;
        }
    }
    if (faulty) Report("X_TaskManager::CheckForUnconnected", lines);
    return !faulty;
}

bool X_TaskManager::Start() {
    FinishedCount = 0;
    MarkSinkTasks();
    if (!CheckForUnconnected()) return false;
    Started = 1;
    // The rings and their consumer counts are in place before any thread
    // looks at them.
    for (auto& t : Tasks) t->OpenExportRing();
    for (auto& t : Tasks)
        if (t->SourceTask) t->SourceTask->ExportRing()->AddConsumer();
    for (size_t i = 0; i < Tasks.size(); ++i) {
        X_Task& t = *Tasks[i];
        t.hThread = CreateThread(nullptr, 0, X_TaskThreadProc, &t, 0, nullptr);
        if (!t.hThread) {
            // The tasks already running are stopped again: a scan with a
            // missing stage would never see all its tasks finish. The
            // consumers that never ran leave their sources' rings for good.
            Report("X_TaskManager::Start", UnicodeString());
            for (size_t k = i; k < Tasks.size(); ++k)
                if (Tasks[k]->SourceTask) Tasks[k]->SourceTask->ExportRing()->Leave();
            Stop();
            Started = 0;
            return false;
        }
    }
    StartTick = GetTickCount();
    return true;
}

void X_TaskManager::ResetStopFlags() {
    for (auto& t : Tasks) t->StopFlag = 0;
}

void X_TaskManager::RequestStop() {
    // Every flag first: a task woken below looks at its own flag.
    for (auto& t : Tasks) t->StopFlag = 1;
    for (auto& t : Tasks)
        if (X_BufferRing* ring = t->ExportRing()) ring->Wake();
}

void X_TaskManager::Stop() {
    RequestStop();
    WaitForThreads();
}

bool X_TaskManager::ThreadsEnded() const {
    for (auto& t : Tasks)
        if (t->hThread && WaitForSingleObject(t->hThread, 0) != WAIT_OBJECT_0) return false;
    return true;
}

void X_TaskManager::WaitForThreads() {
    // Inside the window's handler of a task's send that task cannot end
    // until the handler returns: waiting here would never end. The tasks
    // have been told to stop and end once it returns; their finish messages
    // tell the window so.
    if (InTaskSendHandler()) return;
    std::vector<HANDLE> threads;
    for (auto& t : Tasks)
        if (t->hThread) threads.push_back(t->hThread);
    if (threads.empty()) return;
    // A task may be waiting for the main thread (a send, a report): the
    // main thread keeps serving the message loop and the user's input while
    // it waits. A message handled meanwhile may ask for Clear: the tasks
    // stay until this wait is over.
    ++waiting_;
    while (WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE,
                                  kServeSliceMs) == WAIT_TIMEOUT)
        Application->ProcessMessages();
    --waiting_;
    if (waiting_ == 0 && clearPending_) {
        clearPending_ = false;
        ClearNow();
    }
}

void X_TaskManager::Clear() {
    if (waiting_ > 0) {
        clearPending_ = true;
        return;
    }
    if (InTaskSendHandler()) {
        std::weak_ptr<bool> alive = alive_;
        AfterTaskSendHandlers([this, alive] {
            if (alive.lock()) Clear();
        });
        return;
    }
    ClearNow();
}

void X_TaskManager::ClearNow() {
    // A task is destroyed only after its thread has ended; one still running
    // is stopped first.
    if (!ThreadsEnded()) {
        ++waiting_;
        Stop();
        --waiting_;
        clearPending_ = false;
    }
    Tasks.clear();
    Locks.clear();
}

void X_TaskManager::ShowStats(UnicodeString text) {
    ZEMTAErrorHookProc hook = ZEMTAErrorHook.load();
    if (hook) hook(text, kReportStatistics);
}

}  // namespace ZEMTA

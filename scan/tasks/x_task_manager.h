// The owner of the tasks and locks of one multithreaded scan: builds and
// connects the tasks, starts a thread for each, stops them and clears them.
// Every operation runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "core/zemta/x_base.h"
#include "scan/tasks/x_task.h"
#include "scan/tasks/x_task_sync.h"

namespace ZEMTA {

class X_TaskManager : public X_Base {
public:
    X_TaskManager() = default;
    ~X_TaskManager() override;
    void Dump() override {}

    // Import size -2 keeps the type's own import, -1 takes the source's
    // export size when the task runs; export size -1 keeps the type's own
    // export, 0 makes the task a sink. -1 when the lock index is wrong.
    template <class T>
    int32_t AddTask(UnicodeString name, int32_t lockIndex, int32_t importSize, int32_t exportSize) {
        auto task = std::make_unique<T>();
        return Adopt(std::move(task), std::move(name), lockIndex, importSize, exportSize);
    }
    int32_t AddLock();
    template <class T>
    T* GetTask(uint32_t index) {
        return dynamic_cast<T*>(FindTask(index, "X_TaskManager::GetTask<T>"));
    }
    X_AccessWatcher* GetLock(uint32_t index);
    bool ConnectTasks(uint32_t sourceIndex, uint32_t destinationIndex);
    void SetContinueFlag(std::atomic<uint8_t>* flag);
    void MarkSinkTasks();
    bool CheckForUnconnected();
    bool Start();
    void ResetStopFlags();
    // Tells every task to stop and returns at once; the tasks end soon after
    // and post their finish messages.
    void RequestStop();
    // Returns when every task's thread has ended, serving the message loop
    // meanwhile; called inside the window's handler of a task's send, it
    // only tells the tasks to stop.
    void Stop();
    void WaitForThreads();
    bool ThreadsEnded() const;
    // Destroys every task and lock. Called while a Stop is waiting (a
    // message served by that wait) or inside the handler of a task's send,
    // it is carried out when the wait ends or the handler returns.
    void Clear();
    void ShowStats(UnicodeString text);

    uint32_t TaskCount() const { return static_cast<uint32_t>(Tasks.size()); }

    std::vector<std::unique_ptr<X_Task>> Tasks;
    HWND hWindow = nullptr;
    UnicodeString* StatusText = nullptr;
    uint32_t StartTick = UINT32_MAX;
    std::vector<std::unique_ptr<X_AccessWatcher>> Locks;
    uint32_t FinishedCount = 0;
    uint8_t Started = 0;
    uint8_t StatsFlags[2] = {1, 1};

private:
    int32_t Adopt(std::unique_ptr<X_Task> task, UnicodeString name, int32_t lockIndex,
                  int32_t importSize, int32_t exportSize);
    X_Task* FindTask(uint32_t index, const char* where);
    void Report(const char* where, const UnicodeString& text);
    void ClearNow();

    int waiting_ = 0;
    // Gone with the manager: a Clear put off until a handler returns is then dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool clearPending_ = false;
};

}  // namespace ZEMTA

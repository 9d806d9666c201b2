// Threads, events, semaphores and the waits on them.
//
// All waitable objects share one lock and one condition variable: a state
// change wakes every waiter, who looks again. With the few threads of these
// programs that is cheap, and it makes wait-all simple and exact: the objects
// are checked and taken together under the one lock.
#include "platform/win32/threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/internal.h"

namespace {

// Made on first use and never destroyed: a detached thread that has returned
// from its routine still takes the lock and notifies while the program ends
// and the statics are being torn down.
std::mutex& Sync() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::condition_variable& Changed() {
    static auto* changed = new std::condition_variable;
    return *changed;
}

struct Waitable : win32::detail::Object {
    // Both are called with Sync() held.
    virtual bool Signalled(DWORD thread) const = 0;
    virtual void Take(DWORD thread) = 0;
};

struct EventObject : Waitable {
    bool manualReset = false;
    bool state = false;
    bool Signalled(DWORD) const override { return state; }
    void Take(DWORD) override {
        if (!manualReset) state = false;
    }
};

struct SemaphoreObject : Waitable {
    LONG count = 0;
    LONG maximum = 1;
    bool Signalled(DWORD) const override { return count > 0; }
    void Take(DWORD) override { --count; }
};

struct ThreadObject : Waitable {
    DWORD id = 0;
    bool finished = false;
    bool started = false;  // false while held by CREATE_SUSPENDED
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
    bool Signalled(DWORD) const override { return finished; }
    void Take(DWORD) override {}
};

// Called with Sync() held, so a waiter cannot miss the change between its
// check and its wait.
void NotifyLocked() { Changed().notify_all(); }

template <class T>
std::shared_ptr<T> Get(HANDLE handle) {
    auto object = win32::detail::HandleAs<T>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

thread_local DWORD t_threadId = 0;

}  // namespace

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = static_cast<DWORD>(::syscall(SYS_gettid));
    return t_threadId;
}

void ExitProcess(UINT uExitCode) { std::_Exit(static_cast<int>(uExitCode)); }

// --- Threads ----------------------------------------------------------------------

namespace {

void* ThreadMain(void* argument) {
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(argument);
    std::shared_ptr<ThreadObject> thread = std::move(*holder);
    delete holder;
    {
        std::unique_lock<std::mutex> lock(Sync());
        thread->id = GetCurrentThreadId();
        Changed().notify_all();
        Changed().wait(lock, [&] { return thread->started; });
    }
    thread->routine(thread->parameter);
    {
        std::lock_guard<std::mutex> lock(Sync());
        thread->finished = true;
        NotifyLocked();
    }
    return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->routine = lpStartAddress;
    thread->parameter = lpParameter;
    thread->started = (dwCreationFlags & CREATE_SUSPENDED) == 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (dwStackSize >= 65536) pthread_attr_setstacksize(&attributes, dwStackSize);
    auto* holder = new std::shared_ptr<ThreadObject>(thread);
    pthread_t native;
    int rc = pthread_create(&native, &attributes, ThreadMain, holder);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        delete holder;
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : win32::ErrorFromErrno(rc));
        return nullptr;
    }
    {
        // The id is the new thread's own, so wait until it has told it.
        std::unique_lock<std::mutex> lock(Sync());
        Changed().wait(lock, [&] { return thread->id != 0; });
    }
    if (lpThreadId) *lpThreadId = thread->id;
    return win32::detail::AddHandle(thread);
}

DWORD ResumeThread(HANDLE hThread) {
    auto thread = Get<ThreadObject>(hThread);
    if (!thread) return static_cast<DWORD>(-1);
    DWORD previous = 0;
    {
        std::lock_guard<std::mutex> lock(Sync());
        previous = thread->started ? 0 : 1;
        thread->started = true;
        NotifyLocked();
    }
    return previous;
}

// --- Events, semaphores, mutexes ---------------------------------------------------

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    if (lpName != nullptr && *lpName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto event = std::make_shared<EventObject>();
    event->manualReset = bManualReset != 0;
    event->state = bInitialState != 0;
    SetLastError(ERROR_SUCCESS);
    return win32::detail::AddHandle(event);
}

BOOL SetEvent(HANDLE hEvent) {
    auto event = Get<EventObject>(hEvent);
    if (!event) return FALSE;
    {
        std::lock_guard<std::mutex> lock(Sync());
        event->state = true;
        NotifyLocked();
    }
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    auto event = Get<EventObject>(hEvent);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> lock(Sync());
    event->state = false;
    return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName) {
    if ((lpName != nullptr && *lpName) || lMaximumCount <= 0 || lInitialCount < 0 ||
        lInitialCount > lMaximumCount) {
        SetLastError(lpName && *lpName ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto semaphore = std::make_shared<SemaphoreObject>();
    semaphore->count = lInitialCount;
    semaphore->maximum = lMaximumCount;
    SetLastError(ERROR_SUCCESS);
    return win32::detail::AddHandle(semaphore);
}

// --- Waits --------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kUiSlice = std::chrono::milliseconds(5);

// Under Sync(): the index of the object that satisfies the wait (all: 0), or -1.
int TryTake(std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD self) {
    if (all) {
        for (auto& object : objects) {
            if (!object->Signalled(self)) return -1;
        }
        for (auto& object : objects) object->Take(self);
        return 0;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Signalled(self)) {
            objects[i]->Take(self);
            return static_cast<int>(i);
        }
    }
    return -1;
}

DWORD Wait(std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD milliseconds) {
    const DWORD self = GetCurrentThreadId();
    const bool infinite = milliseconds == INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);
    const bool ui = win32::IsUiThread();
    for (;;) {
        auto sliceEnd = infinite ? Clock::time_point::max() : deadline;
        if (ui) sliceEnd = std::min(sliceEnd, Clock::now() + kUiSlice);
        {
            std::unique_lock<std::mutex> lock(Sync());
            for (;;) {
                int index = TryTake(objects, all, self);
                if (index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
                if (!infinite && Clock::now() >= deadline) return WAIT_TIMEOUT;
                if (sliceEnd == Clock::time_point::max()) {
                    Changed().wait(lock);
                } else if (Changed().wait_until(lock, sliceEnd) == std::cv_status::timeout) {
                    if (!ui) continue;  // the deadline check above ends the wait
                    break;
                }
            }
        }
        // Served outside the lock: the pump may set events this wait looks at.
        if (auto pump = win32::detail::CurrentWaitPump()) pump();
    }
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = win32::detail::HandleAs<Waitable>(lpHandles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Windows refuses the same object twice in a wait-all.
        for (const auto& earlier : objects) {
            if (bWaitAll && earlier == object) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
        }
        objects.push_back(std::move(object));
    }
    return Wait(objects, bWaitAll != 0, dwMilliseconds);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

void Sleep(DWORD dwMilliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    if (!win32::IsUiThread()) {
        if (dwMilliseconds == INFINITE) {
            for (;;) ::pause();
        }
        std::this_thread::sleep_until(deadline);
        return;
    }
    // On the UI thread the pump keeps running while the sleep lasts.
    do {
        if (auto pump = win32::detail::CurrentWaitPump()) pump();
        auto now = Clock::now();
        if (dwMilliseconds != INFINITE && now >= deadline) break;
        auto next = now + kUiSlice;
        std::this_thread::sleep_until(dwMilliseconds == INFINITE ? next : std::min(next, deadline));
    } while (dwMilliseconds == INFINITE || Clock::now() < deadline);
}

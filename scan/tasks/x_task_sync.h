// The small objects around the scan tasks: the finders' shared lock, the
// pause lock of the scan window and the progress timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/zemta/x_base.h"
#include "platform/win32/types.h"

namespace vcl {
class TTimer;
}

namespace ZEMTA {

// A semaphore with count 1 and maximum 1, shared by the finders of a scan.
class X_AccessWatcher {
public:
    X_AccessWatcher();
    ~X_AccessWatcher();
    X_AccessWatcher(const X_AccessWatcher&) = delete;
    X_AccessWatcher& operator=(const X_AccessWatcher&) = delete;

    HANDLE hSemaphore = nullptr;
};

// A manual-reset event, signalled while the scan runs and reset while it is
// paused. Its owner tests it without waiting.
class X_ManualLock : public X_Base {
public:
    X_ManualLock();
    ~X_ManualLock() override;
    void Dump() override {}

    void Lock();    // paused
    void Unlock();  // running
    bool IsLocked() const;

    HANDLE hEvent = nullptr;
};

// A periodic timer whose calls come on the main thread (the thread that built
// it), through the form layer's timer. Start and Stop may come from any
// thread: the reader starts it in its preparation and stops it when it ends.
// After Stop returns, no further call of the callback begins.
class X_Timer {
public:
    using CallbackProc = bool (*)(void* context);

    X_Timer();
    ~X_Timer();
    X_Timer(const X_Timer&) = delete;
    X_Timer& operator=(const X_Timer&) = delete;

    void Start(uint32_t interval);
    void Stop();
    // One tick (main thread).
    void OnTimer();
    bool IsRunning() const { return running_.load(); }

    std::atomic<uint32_t> Interval{0};
    std::unique_ptr<vcl::TTimer> Timer;
    std::atomic<uint32_t> TickCount{0};
    CallbackProc Callback = nullptr;
    void* Context = nullptr;

private:
    struct Shared;
    void Apply();
    std::atomic<bool> running_{false};
    std::shared_ptr<Shared> shared_;
};

}  // namespace ZEMTA

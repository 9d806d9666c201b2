#include "scan/tasks/x_task_sync.h"

#include <mutex>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/mainthread.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

X_AccessWatcher::X_AccessWatcher() { hSemaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr); }

X_AccessWatcher::~X_AccessWatcher() {
    if (hSemaphore) CloseHandle(hSemaphore);
}

X_ManualLock::X_ManualLock() { hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr); }

X_ManualLock::~X_ManualLock() {
    if (hEvent) CloseHandle(hEvent);
}

void X_ManualLock::Lock() {
    if (hEvent) ResetEvent(hEvent);
}

void X_ManualLock::Unlock() {
    if (hEvent) SetEvent(hEvent);
}

bool X_ManualLock::IsLocked() const {
    return hEvent && WaitForSingleObject(hEvent, 0) == WAIT_TIMEOUT;
}

// What a change carried to the main thread needs: the timer, or null once it
// is gone, so a change that arrives late does nothing.
struct X_Timer::Shared {
    std::mutex lock;
    X_Timer* owner = nullptr;
};

X_Timer::X_Timer()
    : Timer(std::make_unique<vcl::TTimer>(nullptr)), shared_(std::make_shared<Shared>()) {
    Timer->Enabled = false;
    Timer->OnTimer = [this](vcl::TObject*) { OnTimer(); };
    shared_->owner = this;
}

X_Timer::~X_Timer() {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->owner = nullptr;
    }
    running_ = false;
    Timer.reset();
}

// Brings the form layer's timer in line with running_ (main thread).
void X_Timer::Apply() {
    if (running_) {
        Timer->Interval = Interval.load();
        Timer->Enabled = true;
    } else {
        Timer->Enabled = false;
    }
}

// The change is carried to the main thread without waiting for it: the
// reader starts and stops the timer while the main thread may itself be
// waiting for the reader's thread to end.
static void CarryToMainThread(const std::shared_ptr<void>& keep, std::function<void()> fn) {
    if (vcl::IsMainThread()) {
        fn();
        return;
    }
    vcl::PostToMainThread([keep, fn = std::move(fn)] { fn(); });
}

void X_Timer::Start(uint32_t interval) {
    Interval = interval;
    TickCount = 0;
    running_ = true;
    auto shared = shared_;
    CarryToMainThread(shared, [shared] {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (shared->owner) shared->owner->Apply();
    });
}

void X_Timer::Stop() {
    running_ = false;
    TickCount = 0;
    auto shared = shared_;
    CarryToMainThread(shared, [shared] {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (shared->owner) shared->owner->Apply();
    });
}

void X_Timer::OnTimer() {
    if (!running_ || !Callback) {
        running_ = false;
        Timer->Enabled = false;
        TickCount = 0;
        return;
    }
    ++TickCount;
    if (!Callback(Context)) {
        running_ = false;
        Timer->Enabled = false;
        TickCount = 0;
    }
}

}  // namespace ZEMTA

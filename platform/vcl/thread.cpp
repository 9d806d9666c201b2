#include "platform/vcl/thread.h"

#include "platform/vcl/mainthread.h"
#include "platform/win32/win32.h"

namespace vcl {

struct TThread::Impl {
    // Set when the object is freed before it ever ran: the thread then skips Execute.
    std::atomic<bool> abandon{false};
    // Cleared by the destructor, so a start still queued for the loop does nothing.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

TThread::TThread(bool CreateSuspended) : impl_(std::make_unique<Impl>()) {
    DWORD id = 0;
    handle_ = CreateThread(
        nullptr, 0, [](LPVOID self) -> DWORD { return Run(static_cast<TThread*>(self)); }, this,
        CREATE_SUSPENDED, &id);
    threadId_ = id;
    if (!handle_) throw EThread("Thread creation error: " + IntToStr(GetLastError()));
    if (!CreateSuspended) {
        // The derived object is not built yet while this constructor runs, so
        // the thread starts from the loop (or from WaitFor, Start or Resume).
        auto alive = impl_->alive;
        PostToMainThread([this, alive] {
            if (*alive) Start();
        });
    }
}

TThread::~TThread() {
    *impl_->alive = false;
    bool self = GetCurrentThreadId() == threadId_;
    if (!self && handle_) {
        if (!started_) {
            impl_->abandon = true;
            started_ = true;
            ResumeThread(handle_);
        } else {
            terminated_ = true;
        }
        WaitForSingleObject(handle_, INFINITE);
    }
    if (handle_) CloseHandle(handle_);
}

void TThread::Start() {
    bool expected = false;
    if (!started_.compare_exchange_strong(expected, true)) return;
    ResumeThread(handle_);
}

DWORD TThread::Run(TThread* self) {
    if (self->impl_->abandon) return 0;
    try {
        self->Execute();
    } catch (...) {
        self->FatalException = std::current_exception();
    }
    // The exit code is read before the object may free itself.
    auto code = static_cast<DWORD>(self->ReturnValue.load());
    self->Finish();
    return code;
}

void TThread::Finish() {
    bool freeSelf = FreeOnTerminate;
    if (OnTerminate) {
        try {
            Synchronize([this] { OnTerminate(this); });
        } catch (...) {
            // OnTerminate's exception has been shown where it ran.
        }
    }
    finished_ = true;
    if (freeSelf) delete this;
}

int TThread::WaitFor() {
    if (GetCurrentThreadId() == threadId_)
        throw EThread("Thread Error: a thread cannot wait for itself");
    if (!started_) Start();
    WaitForSingleObject(handle_, INFINITE);
    return ReturnValue;
}

void TThread::Synchronize(const TThreadMethod& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    RunOnMainThread(method);
}

void TThread::Synchronize(TThread* thread, const TThreadMethod& method) {
    if (thread)
        thread->Synchronize(method);
    else if (IsMainThread())
        method();
    else
        RunOnMainThread(method);
}

}  // namespace vcl

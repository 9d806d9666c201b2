// The class library's thread: Execute runs on its own thread; Synchronize
// carries a call to the main thread and waits for it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/vcl/classes.h"

namespace vcl {

using TThreadMethod = std::function<void()>;

class TThread : public TObject {
public:
    // A suspended thread starts with Resume or Start. One created running
    // starts once its object is complete: from the main loop's next pass (or
    // an earlier Start, Resume or WaitFor).
    explicit TThread(bool CreateSuspended);
    // Waits for the thread to end (after Terminate) unless it frees itself.
    ~TThread() override;
    AnsiString ClassName() const override { return "TThread"; }

    void Start();
    void Resume() { Start(); }
    void Terminate() { terminated_ = true; }
    // Waits for the end of Execute (serving synchronised calls when called on
    // the main thread) and returns ReturnValue.
    int WaitFor();

    bool GetTerminated() const { return terminated_; }
    bool GetFinished() const { return finished_; }
    bool GetSuspended() const { return !started_; }
    ReadProperty<TThread, bool, &TThread::GetTerminated> Terminated{this};
    ReadProperty<TThread, bool, &TThread::GetFinished> Finished{this};
    ReadProperty<TThread, bool, &TThread::GetSuspended> Suspended{this};

    // Frees the object when Execute has ended and OnTerminate has run.
    std::atomic<bool> FreeOnTerminate{false};
    std::atomic<int> ReturnValue{0};
    // Runs on the main thread after Execute.
    TNotifyEvent OnTerminate;
    // An exception that left Execute.
    std::exception_ptr FatalException;

    // The platform handle: waitable with WaitForSingleObject (win32 layer).
    HANDLE Handle() const { return handle_; }

    // Runs method on the main thread and waits for it; an exception thrown
    // there is raised again in this thread.
    void Synchronize(const TThreadMethod& method);
    static void Synchronize(TThread* thread, const TThreadMethod& method);

protected:
    virtual void Execute() = 0;

private:
    static DWORD Run(TThread* self);
    void Finish();
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
    HANDLE handle_ = nullptr;
    DWORD threadId_ = 0;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl

using vcl::TThread;
using vcl::TThreadMethod;

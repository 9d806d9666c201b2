// Internal: one call carried to the main thread (a synchronised call, a
// posted or a sent window message).
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace vcl {

struct MainThreadCall {
    enum class State { Pending, Running, Done, Withdrawn };
    std::function<void()> fn;
    std::atomic<State> state{State::Pending};
    std::mutex mutex;
    std::condition_variable done;
    std::exception_ptr error;
    // Someone waits for it and takes its exception.
    bool waited = false;

    // The main thread takes a pending call; false once withdrawn.
    bool Claim();
    // The sender gives up on a call that has not started; false once started.
    bool Withdraw();
    void Run();
    // -1 waits without a limit; false on time-out.
    bool WaitDone(int milliseconds);
};

void Enqueue(std::shared_ptr<MainThreadCall> call);
// Shows an exception that no caller can take (the application's exception box).
void ReportUnhandled(std::exception_ptr error);

}  // namespace vcl

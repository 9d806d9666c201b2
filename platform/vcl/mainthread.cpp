/*
 * Keeps one process-wide queue of calls for the main thread, and the handshake that lets other
 * threads wait on those calls. Enqueue adds a call under the queue's lock, sets the woken flag,
 * then wakes both WaitForMainThreadWork and any installed wake hook. RunOnMainThread blocks its
 * caller until the call is done and rethrows the call's exception, while PostToMainThread only
 * enqueues. ServeMainThreadCalls runs on the main thread and claims each call before running it,
 * so a sender that withdrew its call in time is skipped.
 */
#include "platform/vcl/mainthread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/vcl/calls.h"

namespace vcl {
namespace {

std::atomic<bool> g_marked{false};
// Atomic because the hook is installed on one thread and read by every thread that enqueues.
std::atomic<void (*)()> g_wakeHook{nullptr};

void CallWakeHook() {
    if (auto hook = g_wakeHook.load()) hook();
}
std::thread::id g_mainId;

struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<MainThreadCall>> calls;
    // Set by Enqueue and WakeMainThread and cleared only after a wait, so a wake that comes before
    // the wait starts still ends that wait at once.
    bool woken = false;
};

Queue& TheQueue() {
    // Never deleted on purpose: posts made during static destruction still find a live queue.
    static Queue* queue = new Queue;  // outlives every static object that might post
    return *queue;
}

}  // namespace

void MarkMainThread() {
    g_mainId = std::this_thread::get_id();
    g_marked = true;
}

// Until MarkMainThread runs, every thread counts as main, so RunOnMainThread runs fn in place
// there.
bool IsMainThread() { return !g_marked || std::this_thread::get_id() == g_mainId; }

void Enqueue(std::shared_ptr<MainThreadCall> call) {
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.calls.push_back(std::move(call));
        q.woken = true;
    }
    q.wake.notify_all();
    CallWakeHook();
}

void SetMainThreadWakeHook(void (*hook)()) { g_wakeHook = hook; }

// Claim and Withdraw both leave Pending only by compare-exchange, so the server and a timed-out
// sender cannot both win and a call either runs or is withdrawn.
bool MainThreadCall::Claim() {
    State expected = State::Pending;
    return state.compare_exchange_strong(expected, State::Running);
}

bool MainThreadCall::Withdraw() {
    State expected = State::Pending;
    return state.compare_exchange_strong(expected, State::Withdrawn);
}

void MainThreadCall::Run() {
    try {
        fn();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex that WaitDone holds, so a waiter cannot check the state and then
        // miss the notify.
        state = State::Done;
    }
    done.notify_all();
}

bool MainThreadCall::WaitDone(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    auto finished = [this] { return state == State::Done; };
    if (milliseconds < 0) {
        done.wait(lock, finished);
        return true;
    }
    return done.wait_for(lock, std::chrono::milliseconds(milliseconds), finished);
}

void RunOnMainThread(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    auto call = std::make_shared<MainThreadCall>();
    call->fn = fn;
    call->waited = true;
    Enqueue(call);
    call->WaitDone(-1);
    if (call->error) std::rethrow_exception(call->error);
}

void PostToMainThread(std::function<void()> fn) {
    auto call = std::make_shared<MainThreadCall>();
    call->fn = std::move(fn);
    Enqueue(std::move(call));
}

bool ServeMainThreadCalls() {
    if (!IsMainThread()) return false;
    Queue& q = TheQueue();
    size_t budget;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // With three calls queued the budget is 3, and calls posted while those run wait for the
        // next pass.
        budget = q.calls.size();
    }
    bool ran = false;
    // Only what is queued now: a sender that posts again at once must not
    // keep this loop from returning.
    while (budget-- > 0) {
        std::shared_ptr<MainThreadCall> call;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.calls.empty()) break;
            call = std::move(q.calls.front());
            q.calls.pop_front();
        }
        if (!call->Claim()) continue;  // withdrawn by its sender
        call->Run();
        ran = true;
        // A posted call has no one to carry its exception back to.
        if (call->error && !call->waited) ReportUnhandled(call->error);
    }
    return ran;
}

void WaitForMainThreadWork(int milliseconds) {
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                    [&q] { return q.woken || !q.calls.empty(); });
    // Cleared even on a time-out, so a later wait is not ended by an old wake.
    q.woken = false;
}

void WakeMainThread() {
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.woken = true;
    }
    q.wake.notify_all();
    CallWakeHook();
}

}  // namespace vcl

// The one thread that owns the windows, and the carrying of calls to it.
// Calls from other threads wait until the main thread has run them; the main
// thread serves them in its loop, in ProcessMessages, in modal loops and in
// the waits of the win32 layer (through the UI-thread pump).
#pragma once

#include <functional>
#include <optional>
#include <type_traits>

namespace vcl {

// The thread that called it becomes the main thread (Application->Initialize
// does this; until then the thread that first used the layer is main).
void MarkMainThread();
bool IsMainThread();

// Runs fn on the main thread and waits for it; runs it at once on the main
// thread. An exception thrown by fn is carried back to the caller.
void RunOnMainThread(const std::function<void()>& fn);
// Queues fn for the main thread and returns.
void PostToMainThread(std::function<void()> fn);
// Serves every queued call (main thread only; does nothing elsewhere).
// Returns true when at least one call ran.
bool ServeMainThreadCalls();
// Blocks the main thread until a call is queued or the time (ms) passes.
void WaitForMainThreadWork(int milliseconds);
// Wakes a main thread that waits for work.
void WakeMainThread();
// Called (from any thread) whenever work is queued for the main thread, so an
// event loop other than ours (the peers' Qt loop) can wake and serve it.
void SetMainThreadWakeHook(void (*hook)());

// Runs fn where the windows live and returns its result.
template <class F>
auto OnMainThread(F&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    if (IsMainThread()) return fn();
    if constexpr (std::is_void_v<R>) {
        RunOnMainThread(fn);
    } else {
        std::optional<R> result;
        RunOnMainThread([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

}  // namespace vcl

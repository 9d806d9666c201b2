/*
 * Starts a watcher thread in the constructor that waits up to the limit on a condition variable.
 * The destructor sets the done flag under the mutex, wakes the watcher and joins it. If the limit
 * passes first, the watcher prints the step's name and ends the process.
 */
#include "tests/support/hang_guard.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testsupport {

HangGuard::HangGuard(std::string what, std::chrono::seconds limit)
    : what_(std::move(what)), watcher_([this, limit] { Watch(limit); }) {}

HangGuard::~HangGuard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

void HangGuard::Watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a destructor that ran before the wait began and spurious wakeups; a
    // true result means done_ was set in time.
    if (wake_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "HANG: %s did not finish within %lld s; the test program ends here.\n",
                 what_.c_str(), static_cast<long long>(limit.count()));
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, so the hung thread and this guard's join are
    // never waited on.
    std::_Exit(3);
}

}  // namespace testsupport

/*
 * Tests the layer's events, semaphores, waits, threads, UI thread pump and tick count. Handle
 * closes its HANDLE when it leaves scope, so each test releases the objects it creates even when
 * an ASSERT returns early. Zero-time waits check the state of objects without blocking, and the
 * helper threads in some tests set events after a short sleep to show that blocking waits wake up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"

namespace {

// Closes only a non-null handle; a failed create leaves nothing to close.
struct Handle {
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
    HANDLE h;
};

TEST(Events, AutoAndManualResetTable) {
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD first;   // the result of a zero-time wait
        DWORD second;  // and of the next one
    };
    // A successful wait on an auto-reset event consumes the signal, so the second zero-time wait
    // times out; a manual-reset event stays signalled until it is reset.
    const Case cases[] = {
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // auto: one waiter takes the signal
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // manual: stays signalled
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        Handle event(CreateEventA(nullptr, c.manual, c.initial, nullptr));
        ASSERT_NE(event.h, nullptr);
        EXPECT_EQ(WaitForSingleObject(event.h, 0), c.first) << c.manual << c.initial;
        EXPECT_EQ(WaitForSingleObject(event.h, 0), c.second) << c.manual << c.initial;
    }
    Handle manual(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    ASSERT_TRUE(ResetEvent(manual.h));
    // Resetting a signalled manual event makes even a 10 ms wait time out.
    EXPECT_EQ(WaitForSingleObject(manual.h, 10), WAIT_TIMEOUT);
}

TEST(Events, SetFromAnotherThreadWakesAnInfiniteWait) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::thread setter([&] {
        // The sleep gives the main thread time to enter the infinite wait before the event is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(event.h);
    });
    EXPECT_EQ(WaitForSingleObject(event.h, INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(Semaphores, EachWaitTakesOneCount) {
    // Initial count 2 and maximum 2, so two waits succeed and the third finds none.
    Handle semaphore(CreateSemaphoreA(nullptr, 2, 2, nullptr));
    ASSERT_NE(semaphore.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_TIMEOUT);
    // An initial count above the maximum fails the create with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Waits, AnyReturnsTheFirstSignalledIndex) {
    Handle a(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle c(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE all[] = {a.h, b.h, c.h};
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(c.h);
    SetEvent(b.h);
    // b and c are both set, and the lowest signalled index, b at 1, wins. b is auto-reset, so that
    // wait consumes it and the next one returns c at 2.
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    // c is auto-reset as well, and a is never set, so nothing is left.
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, AllTakesEveryObjectAtOnceOrNone) {
    Handle semaphore(CreateSemaphoreA(nullptr, 2, 2, nullptr));
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE both[] = {semaphore.h, event.h};
    // The event is unset, so the wait-all times out after 20 ms without taking a semaphore count.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    // The semaphore was not taken by the failed wait-all: one count is left
    // for the wait-all below after this one.
    EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_OBJECT_0);
    SetEvent(event.h);
    // The wait-all takes the last semaphore count and the event's signal together, so both single
    // waits that follow time out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT);
}

TEST(Waits, AllCompletesWhenTheLastObjectArrivesLater) {
    Handle first(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    Handle second(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE both[] = {first.h, second.h};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(second.h);
    });
    // The first event is manual and already signalled; the wait-all ends only when the thread sets
    // the second one.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(Waits, BadArgumentsFail) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE twice[] = {event.h, event.h};
    // The same handle twice is refused in a wait-all.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    // A count of 0 fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A handle value the test never created fails with ERROR_INVALID_HANDLE.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x4321), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(nullptr));
}

// Returns its argument's pointer value as the thread's exit code.
DWORD WINAPI ReturnParameter(LPVOID parameter) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

// Blocks until the gate event passed in as the parameter is set, so the test controls when the
// thread ends.
DWORD WINAPI WaitThenReturn(LPVOID parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 7;
}

TEST(Threads, WaitingOnTheThread) {
    Handle gate(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    DWORD id = 0;
    Handle thread(CreateThread(nullptr, 0, WaitThenReturn, gate.h, 0, &id));
    ASSERT_NE(thread.h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // The thread is still blocked on the gate, so a 10 ms wait on it times out.
    EXPECT_EQ(WaitForSingleObject(thread.h, 10), WAIT_TIMEOUT);
    SetEvent(gate.h);
    EXPECT_EQ(WaitForSingleObject(thread.h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread.h, 0), WAIT_OBJECT_0);  // an ended thread stays signalled
}

TEST(Threads, SuspendedThreadStartsOnResume) {
    Handle thread(CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(uintptr_t{99}),
                               CREATE_SUSPENDED, nullptr));
    ASSERT_NE(thread.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread.h, 20), WAIT_TIMEOUT);
    // ResumeThread returns the previous suspend count, 1 for a thread created suspended. Before
    // the resume a 20 ms wait shows that it had not run.
    EXPECT_EQ(ResumeThread(thread.h), 1u);
    EXPECT_EQ(WaitForSingleObject(thread.h, INFINITE), WAIT_OBJECT_0);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
    Handle gate(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE pair[] = {gate.h, done.h};
    // A lambda without captures converts to the thread function pointer. pair stays in scope until
    // done is set, which is the thread's last use of it.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID events) -> DWORD {
            auto* handles = static_cast<HANDLE*>(events);
            WaitForSingleObject(handles[0], INFINITE);
            SetEvent(handles[1]);
            return 0;
        },
        pair, 0, nullptr);
    // The handle is closed before the gate opens, so done being set afterwards shows the thread
    // kept running.
    ASSERT_TRUE(CloseHandle(thread));
    SetEvent(gate.h);
    EXPECT_EQ(WaitForSingleObject(done.h, INFINITE), WAIT_OBJECT_0);
}

// Shared with CountingPump, a plain function that cannot capture: the number of pump calls and the
// event it sets.
std::atomic<int> g_pumped{0};
HANDLE g_pumpEvent = nullptr;

void CountingPump() {
    // The pump serves what a worker asked for: here it sets the event the wait is on.
    if (++g_pumped == 3) SetEvent(g_pumpEvent);
}

TEST(UiThread, WaitsAndSleepsKeepThePumpRunning) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    g_pumpEvent = event.h;
    g_pumped = 0;
    std::thread ui([&] {
        // Marks the current thread, so the pump applies to waits and sleeps on this thread only.
        win32::MarkUiThread();
        win32::SetUiThreadWaitPump(CountingPump);
        EXPECT_TRUE(win32::IsUiThread());
        // Only the pump sets the event: without it this wait would never end.
        EXPECT_EQ(WaitForSingleObject(event.h, INFINITE), WAIT_OBJECT_0);
        int before = g_pumped;
        Sleep(30);
        // Sleep also calls the pump, so the count grows during the 30 ms.
        EXPECT_GT(g_pumped.load(), before);
        win32::SetUiThreadWaitPump(nullptr);
    });
    ui.join();
    // The mark belongs to the thread that made it, so the main thread is not the UI thread.
    EXPECT_FALSE(win32::IsUiThread());
    EXPECT_GE(g_pumped.load(), 3);
}

TEST(Clock, TickCountNeverGoesBack) {
    ULONGLONG last = GetTickCount64();
    for (int i = 0; i < 1000; ++i) {
        ULONGLONG now = GetTickCount64();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace

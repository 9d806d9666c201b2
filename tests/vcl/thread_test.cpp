/*
 * Tests of TThread on a fresh application, using a small Worker that runs a given body in Execute
 * and exposes Synchronize. They cover starting suspended or running, and Synchronize calls served
 * by the main thread while it waits through WaitFor, WaitForSingleObject or ProcessMessages. They
 * also cover exceptions in either thread, OnTerminate with FreeOnTerminate, the Terminated flag,
 * and a worker blocked on a message to the main thread.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

// Execute sets ran before calling the body, so a test can tell whether Execute ever started.
// Threads are created suspended unless told otherwise.
class Worker : public TThread {
public:
    explicit Worker(std::function<void(Worker*)> body, bool suspended = true)
        : TThread(suspended), body_(std::move(body)) {}
    using TThread::Synchronize;
    std::atomic<bool> ran{false};

protected:
    void Execute() override {
        ran = true;
        body_(this);
    }

private:
    std::function<void(Worker*)> body_;
};

using Threads = VclTest;

// Created suspended, the thread must not run within 20 ms. Resume starts it, and WaitFor returns
// once Execute has ended.
TEST_F(Threads, SuspendedThreadWaitsForResume) {
    Worker w([](Worker*) {});
    Sleep(20);
    EXPECT_FALSE(w.ran);
    EXPECT_TRUE(w.Suspended);
    w.Resume();
    w.WaitFor();
    EXPECT_TRUE(w.ran);
    EXPECT_TRUE(w.Finished);
}

// Each Synchronize blocks the worker until the main thread runs the call inside WaitFor. All three
// calls must record the main thread's id, and WaitFor returns the ReturnValue of 7 set afterwards.
TEST_F(Threads, SynchronizeRunsOnTheMainThreadWhileItWaitsInWaitFor) {
    std::thread::id main = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    Worker w([&](Worker* self) {
        for (int i = 0; i < 3; ++i)
            self->Synchronize([&] { ranOn.push_back(std::this_thread::get_id()); });
        self->ReturnValue = 7;
    });
    w.Start();
    EXPECT_EQ(w.WaitFor(), 7);
    ASSERT_EQ(ranOn.size(), 3u);
    for (auto id : ranOn) EXPECT_EQ(id, main);
}

// Here the main thread waits through WaitForSingleObject on the handle, and the five synchronised
// calls must still all run.
TEST_F(Threads, SynchronizeWhileTheMainThreadWaitsOnTheHandle) {
    int counter = 0;
    Worker w([&](Worker* self) {
        for (int i = 0; i < 5; ++i) self->Synchronize([&] { ++counter; });
    });
    w.Start();
    EXPECT_EQ(WaitForSingleObject(w.Handle(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(counter, 5);
}

// An exception thrown inside the synchronised call is raised again in the worker at Synchronize,
// where the body catches it.
TEST_F(Threads, ExceptionInASynchronisedCallReachesTheWorker) {
    std::string caught;
    Worker w([&](Worker* self) {
        try {
            self->Synchronize([] { throw EConvertError("bad"); });
        } catch (const EConvertError& e) {
            caught = e.what();
        }
    });
    w.Start();
    w.WaitFor();
    EXPECT_EQ(caught, "bad");
}

// An exception that leaves the body ends Execute and is kept in FatalException, which the owner
// can rethrow.
TEST_F(Threads, ExceptionLeavingExecuteIsKept) {
    Worker w([](Worker*) { throw Exception("inside"); });
    w.Start();
    w.WaitFor();
    ASSERT_TRUE(w.FatalException);
    EXPECT_THROW(std::rethrow_exception(w.FatalException), Exception);
}

// ProcessMessages is pumped until OnTerminate has run, and that call must come on the main thread.
// With FreeOnTerminate set, w is not touched after Start.
TEST_F(Threads, OnTerminateRunsOnTheMainThreadAndFreeOnTerminateFrees) {
    std::atomic<bool> terminated{false};
    std::thread::id on;
    auto* w = new Worker([](Worker*) {});
    w->FreeOnTerminate = true;
    w->OnTerminate = [&](TObject*) {
        on = std::this_thread::get_id();
        terminated = true;
    };
    w->Start();
    while (!terminated) Application->ProcessMessages();
    EXPECT_EQ(on, std::this_thread::get_id());
    // The object frees itself on its own thread; nothing to delete here (ASan checks).
    Sleep(20);
}

// Terminate only sets the flag; the body polls it every millisecond and returns, so WaitFor ends.
TEST_F(Threads, TerminateIsAFlagTheThreadReads) {
    Worker w([](Worker* self) {
        while (!self->Terminated) Sleep(1);
    });
    w.Start();
    w.Terminate();
    w.WaitFor();
    EXPECT_TRUE(w.Finished);
}

// A suspended thread destroyed before Start never runs its body.
TEST_F(Threads, FreeingAThreadThatNeverRanDoesNotRunIt) {
    std::atomic<bool> ran{false};
    {
        Worker w([&](Worker*) { ran = true; });
    }
    EXPECT_FALSE(ran);
}

TEST_F(Threads, WorkerWaitingOnTheMainThreadWhileTheMainThreadWaitsOnIt) {
    // The worker sends a message and waits for the answer; the main thread
    // meanwhile waits on the worker: no deadlock.
    TForm form(nullptr);
    // The handler answers the message with 1. Each SendMessageTimeout waits up to 2000 ms while
    // the main thread sits in WaitForSingleObject.
    form.SetMessageHandler(WM_USER + 3, [](TMessage& m) { m.Result = 1; });
    Worker w([&](Worker*) {
        DWORD_PTR result = 0;
        for (int i = 0; i < 10; ++i)
            SendMessageTimeout(form.Handle, WM_USER + 3, 0, 0, SMTO_NORMAL, 2000, &result);
    });
    w.Start();
    EXPECT_EQ(WaitForSingleObject(w.Handle(), 10000), WAIT_OBJECT_0);
}

}  // namespace

namespace {

TEST_F(Threads, RunningThreadStartsOnceItsObjectIsBuilt) {
    std::atomic<bool> ran{false};
    // Passing false starts the thread at construction. The loop pumps messages up to 200 times, 1
    // ms apart, waiting for the body to run.
    auto* w = new Worker([&](Worker*) { ran = true; }, false);
    // The start waits for the loop, by which time the derived object is whole.
    for (int i = 0; i < 200 && !ran; ++i) {
        Application->ProcessMessages();
        Sleep(1);
    }
    EXPECT_TRUE(ran);
    w->WaitFor();
    delete w;
}

}  // namespace

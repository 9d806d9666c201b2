/*
 * Tests the application message loop. Calls queued with vcl::PostToMainThread run only when the
 * main thread processes messages, in the order they were posted, and a nested ProcessMessages
 * inside a handler reaches the calls queued behind it. Timers tick from HandleMessage. An
 * exception that escapes a handler goes to a message box recorded by the fixture's boxes, unless
 * it is an EAbort or OnException takes it. Run returns once the main form closes.
 */
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

using Loop = VclTest;

// The outer pass starts the first call, which pushes 1. Its inner ProcessMessages then runs the
// second call, which pushes 2, and only after that does the first call push 3, so the order is 1,
// 2, 3.
TEST_F(Loop, ProcessMessagesServesQueuedCallsInOrderAndNests) {
    std::vector<int> order;
    vcl::PostToMainThread([&] {
        order.push_back(1);
        // A handler that processes messages itself sees the calls behind it.
        Application->ProcessMessages();
        order.push_back(3);
    });
    vcl::PostToMainThread([&] { order.push_back(2); });
    Application->ProcessMessages();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(Loop, ProcessMessagesOnAWorkerDoesNothing) {
    bool ran = false;
    vcl::PostToMainThread([&] { ran = true; });
    // ProcessMessages on a worker thread must not run the main thread's queue, so the call stays
    // queued until the main thread processes messages below.
    std::thread([] { Application->ProcessMessages(); }).join();
    EXPECT_FALSE(ran);
    Application->ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST_F(Loop, TimersFireFromTheLoopAndStopWhenDisabled) {
    TForm owner(nullptr);
    auto* timer = new TTimer(&owner);
    timer->Interval = 10;
    int ticks = 0;
    timer->OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        if (++ticks == 3) timer->Enabled = false;
    };
    while (ticks < 3) Application->HandleMessage();
    // 30 ms is three 10 ms intervals, so a timer that were still enabled would have ticked again
    // by the time ProcessMessages runs and ticks would pass 3.
    Sleep(30);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 3);
}

TEST_F(Loop, ExceptionFromAHandlerGoesToTheBoxAndTheLoopGoesOn) {
    // One OK answer is scripted for the single box this test expects.
    boxes.Script({IDOK});
    bool after = false;
    vcl::PostToMainThread([] { throw EConvertError("'x' is not a valid integer value"); });
    vcl::PostToMainThread([&] { after = true; });
    Application->ProcessMessages();
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes.Count(), 1u);
    // The exception text gains a trailing dot. The icon is compared through MB_ICONMASK, so other
    // style bits in the type don't matter.
    EXPECT_EQ(boxes.Calls()[0].text, "'x' is not a valid integer value.");
    EXPECT_EQ(boxes.Calls()[0].caption, "Test");
    EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
}

// The library adds a dot after any last character above the dot itself.
TEST_F(Loop, ExceptionTextGetsADotUnlessItEndsInLowPunctuation) {
    // Using the rule above with ASCII values: '!' (0x21) is below '.' (0x2E), so "Really!" is kept
    // as it is, while '?' (0x3F) and 'c' (0x63) are above it, so "Why?" and "abc" get a dot.
    const char* cases[][2] = {
        {"Done.", "Done."}, {"Really!", "Really!"}, {"Why?", "Why?."}, {"abc", "abc."}};
    for (auto& c : cases) {
        boxes.Clear();
        Application->ShowException(Exception(c[0]));
        EXPECT_EQ(boxes.Calls().at(0).text, c[1]);
    }
}

TEST_F(Loop, AbortIsSilent) {
    vcl::PostToMainThread([] { throw vcl::EAbort("quiet"); });
    Application->ProcessMessages();
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(Loop, OnExceptionReplacesTheBox) {
    std::string seen;
    Application->OnException = [&](TObject*, const std::exception& e) { seen = e.what(); };
    vcl::PostToMainThread([] { throw Exception("boom"); });
    Application->ProcessMessages();
    // The handler captures seen by reference, so it is cleared before the test's locals go away.
    Application->OnException = nullptr;
    EXPECT_EQ(seen, "boom");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(Loop, RunEndsWhenTheMainFormCloses) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    // Close is posted rather than called, so the form closes from inside Run's loop after it has
    // been shown. Run then returns with Terminated set.
    main->OnShow = [&](TObject*) { vcl::PostToMainThread([&] { main->Close(); }); };
    Application->Run();
    EXPECT_TRUE(Application->Terminated);
    EXPECT_FALSE(main->Visible);
}

}  // namespace

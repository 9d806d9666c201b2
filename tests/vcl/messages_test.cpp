/*
 * Tests window messages to a form. SetMessageHandler binds a handler to a message number.
 * PostMessage, from any thread, queues a message that Application->ProcessMessages later delivers
 * on the main thread, in posting order. SendMessageTimeout from a worker blocks until the main
 * thread serves the message or the timeout passes; called on the main thread it runs the handler
 * at once. Other tests cover unknown handles, freed forms and exceptions thrown by handlers.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

using Messages = VclTest;

TEST_F(Messages, PostedMessagesArriveInOrderOnTheMainThread) {
    TForm form(nullptr);
    std::vector<WPARAM> seen;
    std::thread::id on;
    form.SetMessageHandler(WM_USER + 0, [&](TMessage& m) {
        seen.push_back(m.WParam);
        on = std::this_thread::get_id();
    });
    std::thread worker([&] {
        for (WPARAM i = 0; i < 20; ++i) EXPECT_TRUE(PostMessage(form.Handle, WM_USER + 0, i, 0));
    });
    // The worker is joined before any processing, so all 20 messages are queued and none has been
    // delivered until the main thread pumps.
    worker.join();
    Application->ProcessMessages();
    ASSERT_EQ(seen.size(), 20u);
    for (WPARAM i = 0; i < 20; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(on, std::this_thread::get_id());
}

TEST_F(Messages, UnhandledNumbersAndUnknownWindows) {
    TForm form(nullptr);
    int handled = 0;
    form.SetMessageHandler(WM_USER + 2, [&](TMessage&) { ++handled; });
    EXPECT_TRUE(PostMessage(form.Handle, WM_USER + 1, 0, 0));  // no handler: nothing happens
    Application->ProcessMessages();
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x5), WM_USER, 0, 0));
    // An unknown handle makes PostMessage fail and sets 1400, the Win32 invalid-window-handle
    // error.
    EXPECT_EQ(GetLastError(), 1400u);
    EXPECT_EQ(TCustomForm::FromHandle(form.Handle), &form);
}

TEST_F(Messages, MessagesToAFreedFormAreDropped) {
    auto form = std::make_unique<TForm>(nullptr);
    int handled = 0;
    form->SetMessageHandler(WM_USER + 2, [&](TMessage&) { ++handled; });
    HWND h = form->Handle;
    PostMessage(h, WM_USER + 2, 0, 0);
    // The form is freed while its message is still queued, so processing drops the message and the
    // handle stops being a window.
    form.reset();
    Application->ProcessMessages();
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(Messages, SendWaitsForTheHandlerAndGetsItsResult) {
    TForm form(nullptr);
    form.SetMessageHandler(WM_USER + 3, [](TMessage& m) {
        // WParam carries a pointer to the worker's record. The worker is blocked inside
        // SendMessageTimeout until the handler returns, so the pointer stays valid.
        auto* value = reinterpret_cast<int*>(m.WParam);
        *value += 1;  // the sender's record is valid while the handler runs
        m.Result = 42;
    });
    std::atomic<bool> done{false};
    LRESULT ok = 0;
    DWORD_PTR result = 0;
    int record = 1;
    std::thread worker([&] {
        ok = SendMessageTimeout(form.Handle, WM_USER + 3, reinterpret_cast<WPARAM>(&record), 0,
                                SMTO_NORMAL, 5000, &result);
        done = true;
    });
    while (!done) Application->ProcessMessages();
    worker.join();
    EXPECT_NE(ok, 0);
    EXPECT_EQ(result, 42u);
    // The handler added 1 to the initial 1, giving 2.
    EXPECT_EQ(record, 2);
}

TEST_F(Messages, TimedOutSendIsWithdrawnBeforeItStarts) {
    TForm form(nullptr);
    int handled = 0;
    form.SetMessageHandler(WM_USER + 3, [&](TMessage&) { ++handled; });
    LRESULT ok = 1;
    DWORD error = 0;
    // The main thread serves nothing while the worker sends.
    std::thread worker([&] {
        DWORD_PTR result = 0;
        // Nothing pumps during the 50 ms timeout, so the send fails with 0 and error 1460, the
        // Win32 timeout code.
        ok = SendMessageTimeout(form.Handle, WM_USER + 3, 0, 0, SMTO_NORMAL, 50, &result);
        error = GetLastError();
    });
    worker.join();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(error, 1460u);
    // Processing after the timeout finds no message, because the send was withdrawn.
    Application->ProcessMessages();
    EXPECT_EQ(handled, 0);  // the handler never sees the withdrawn message
}

TEST_F(Messages, SendFromTheMainThreadRunsAtOnce) {
    TForm form(nullptr);
    form.SetMessageHandler(WM_USER + 5,
                           [](TMessage& m) { m.Result = static_cast<LRESULT>(m.LParam) * 2; });
    DWORD_PTR result = 0;
    // On the main thread the handler runs at once even with a 0 timeout: 21 × 2 gives 42.
    // SendMessage returns the handler's Result directly: 4 × 2 gives 8.
    EXPECT_NE(SendMessageTimeout(form.Handle, WM_USER + 5, 0, 21, SMTO_NORMAL, 0, &result), 0);
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(SendMessage(form.Handle, WM_USER + 5, 0, 4), 8);
}

TEST_F(Messages, HandlerExceptionShowsABoxAndTheSenderGoesOn) {
    TForm form(nullptr);
    form.SetMessageHandler(WM_USER + 4, [](TMessage&) { throw Exception("task failed"); });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        DWORD_PTR result = 0;
        SendMessageTimeout(form.Handle, WM_USER + 4, 0, 0, SMTO_NORMAL, 5000, &result);
        done = true;
    });
    while (!done) Application->ProcessMessages();
    worker.join();
    ASSERT_EQ(boxes.Count(), 1u);
    // The box text gets the trailing dot that the application adds to exception text.
    EXPECT_EQ(boxes.Calls()[0].text, "task failed.");
}

}  // namespace

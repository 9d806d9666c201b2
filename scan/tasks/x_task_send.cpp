// How a task hands a message to the scan window and waits for its answer.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/mainthread.h"
#include "platform/vcl/messages.h"
#include "platform/win32/win32.h"
#include "scan/tasks/x_task.h"

namespace ZEMTA {

namespace {

// Main thread only: how many handlers of task sends are running (nested
// message loops can run one inside another), and what waits for them all to
// return.
int g_sendHandlers = 0;
std::vector<std::function<void()>>& AfterSends() {
    static std::vector<std::function<void()>> work;
    return work;
}

// One send carried to the main thread. The sender waits for its answer; a
// send whose handler has not started when the time runs out is withdrawn.
struct SendCall {
    enum State { kQueued, kRunning, kDone, kWithdrawn };
    std::mutex lock;
    std::condition_variable changed;
    State state = kQueued;
};

void Deliver(const std::shared_ptr<SendCall>& call, HWND window, UINT message, WPARAM wParam,
             LPARAM lParam) {
    {
        std::lock_guard<std::mutex> hold(call->lock);
        if (call->state != SendCall::kQueued) return;
        call->state = SendCall::kRunning;
    }
    ++g_sendHandlers;
    if (TWinControl* control = TWinControl::FromHandle(window))
        vcl::SafeCall(control, [&] { control->Perform(message, wParam, lParam); });
    if (--g_sendHandlers == 0) {
        auto work = std::move(AfterSends());
        AfterSends().clear();
        for (auto& fn : work) fn();
    }
    std::lock_guard<std::mutex> hold(call->lock);
    call->state = SendCall::kDone;
    call->changed.notify_all();
}

}  // namespace

bool InTaskSendHandler() { return g_sendHandlers > 0; }

void AfterTaskSendHandlers(std::function<void()> fn) {
    if (g_sendHandlers == 0)
        fn();
    else
        AfterSends().push_back(std::move(fn));
}

// As SendMessageTimeoutA with SMTO_ABORTIFHUNG, with one difference: the
// handler of the window runs on the main thread, and that thread may, from
// inside it, stop the pipeline and wait for this very task. The manager then
// does not wait for a task whose send is being handled (InTaskSendHandler).
bool X_Task::SendOnce(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hWindow)) {
        SetLastError(1400);
        return false;
    }
    if (vcl::IsMainThread()) {
        Deliver(std::make_shared<SendCall>(), hWindow, message, wParam, lParam);
        return true;
    }
    auto call = std::make_shared<SendCall>();
    HWND window = hWindow;
    vcl::PostToMainThread([call, window, message, wParam, lParam] {
        Deliver(call, window, message, wParam, lParam);
    });
    std::unique_lock<std::mutex> hold(call->lock);
    if (call->changed.wait_for(hold, std::chrono::milliseconds(kTaskWaitMs),
                               [&] { return call->state == SendCall::kDone; }))
        return true;
    if (call->state == SendCall::kQueued) {
        call->state = SendCall::kWithdrawn;
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    // Started: the handler reads the sender's record, so the sender stays
    // until it is done.
    call->changed.wait(hold, [&] { return call->state == SendCall::kDone; });
    return true;
}

bool X_Task::SendEngineMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a window nobody could ever answer.
    if (!hWindow) return false;
    for (;;) {
        if (SendOnce(message, wParam, lParam)) return true;
        // A busy or paused window answers later; the find is not given up
        // for it. A task told to stop gives up, or the window, which may be
        // waiting for the task to end, would never see it end.
        if (StopFlag) return false;
        Sleep(kTaskRetryMs);
    }
}

}  // namespace ZEMTA

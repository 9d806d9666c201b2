#include "platform/vcl/messages.h"

#include <memory>

#include "platform/vcl/calls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/mainthread.h"
#include "platform/win32/win32.h"

namespace {

constexpr DWORD kInvalidWindowHandle = 1400;

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* control = TWinControl::FromHandle(hwnd);
    if (!control) return 0;
    LRESULT result = 0;
    vcl::SafeCall(control, [&] { result = control->Perform(msg, wParam, lParam); });
    return result;
}

}  // namespace

BOOL IsWindow(HWND hwnd) { return TWinControl::FromHandle(hwnd) ? TRUE : FALSE; }

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) {
        SetLastError(kInvalidWindowHandle);
        return FALSE;
    }
    // The form is looked up again on delivery: one freed meanwhile gets nothing.
    vcl::PostToMainThread([=] { Deliver(hwnd, msg, wParam, lParam); });
    return TRUE;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result) {
    if (!IsWindow(hwnd)) {
        SetLastError(kInvalidWindowHandle);
        return 0;
    }
    if (vcl::IsMainThread()) {
        LRESULT r = Deliver(hwnd, msg, wParam, lParam);
        if (result) *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    auto call = std::make_shared<vcl::MainThreadCall>();
    auto answer = std::make_shared<LRESULT>(0);
    call->fn = [=] { *answer = Deliver(hwnd, msg, wParam, lParam); };
    call->waited = true;
    vcl::Enqueue(call);
    int wait =
        timeout == INFINITE ? -1 : static_cast<int>(timeout > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeout);
    if (!call->WaitDone(wait)) {
        if (call->Withdraw()) {
            // Not started: the handler will never see it.
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
        // Started: the handler reads the sender's data, so the sender stays
        // until it is done and gets its answer, instead of sending it again.
        call->WaitDone(-1);
    }
    if (result) *result = static_cast<DWORD_PTR>(*answer);
    return 1;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    return static_cast<LRESULT>(result);
}

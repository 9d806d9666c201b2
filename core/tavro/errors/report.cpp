/*
 * Routes error texts to the process-wide hooks. The two Call functions pass a null text on as ""
 * and do nothing without a hook. ReportError falls back to a message box, and it turns a null text
 * into the system text of the last error.
 */
#include "core/tavro/errors/report.h"

#include <string>

#include "core/tavro/strings/msgbox.h"
#include "platform/win32/win32.h"

TErrorHookProc GlobalErrorHandler = nullptr;
TErrorHookProc TErrHook = nullptr;
HWND LibraryOwnerWindow = nullptr;

void CallGlobalErrorHandler(const char* text, int code) {
    if (TErrorHookProc hook = GlobalErrorHandler) hook(text ? text : "", code);
}

void CallTErrHook(const char* text, int code) {
    if (TErrorHookProc hook = TErrHook) hook(text ? text : "", code);
}

void ReportError(void* /*sender*/, const char* text) {
    TErrorHookProc handler = GlobalErrorHandler;
    if (handler == nullptr) {
        MessageBoxA(LibraryOwnerWindow, "GlobalErrorHandler is not assigned!",
                    "Internal developer error", MB_ICONERROR);
        return;
    }
    if (text != nullptr) {
        handler(text, 0);
        return;
    }
    // Read before SystemErrorText makes calls of its own, so the code is still the caller's.
    const DWORD code = GetLastError();
    const std::string systemText = TAVRO::System::Strings::SystemErrorText(code);
    handler(systemText.c_str(), static_cast<int>(code));
}

// The process-wide error hooks and the error dispatch of the engines and the
// main window.
#pragma once

#include "core/tavro/strings/tstr.h"
#include "platform/win32/types.h"

// A hook receives a text that is valid only during the call, and a code.
typedef void (*TErrorHookProc)(const char* text, int code);

// Plain global slots, empty at load; the main window installs them at
// start-up, before any worker thread runs. A hook that is not installed is
// not called.
extern TErrorHookProc GlobalErrorHandler;
extern TErrorHookProc TErrHook;
// Owner of the box that ReportError shows when no handler is installed.
extern HWND LibraryOwnerWindow;

// Hands the text and code 0 to GlobalErrorHandler; a null text stands for
// the system's text of the calling thread's last error, with that code.
// Without a handler: the box "GlobalErrorHandler is not assigned!".
void ReportError(void* sender, const char* text);

// The same with the class library's string; an empty one is passed as "".
template <TAVRO::System::Strings::AnsiStringLike A>
void ReportError(void* sender, const A& text) {
    const char* p = text.c_str();
    ReportError(sender, p ? p : "");
}

// Calls the hook when it is installed (for callers that report directly).
void CallGlobalErrorHandler(const char* text, int code);
void CallTErrHook(const char* text, int code);

// Window messages: PostMessage and SendMessageTimeout reach the message
// handlers a form registers (or a control's Perform), on the main thread,
// from any thread.
#pragma once

#include "platform/win32/types.h"

#ifndef WM_USER
#define WM_NULL 0x0000
#define WM_CLOSE 0x0010
#define WM_USER 0x0400
#endif
#ifndef WM_VSCROLL
#define WM_VSCROLL 0x0115
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_TOP 6
#define SB_BOTTOM 7
#endif
#ifndef SMTO_NORMAL
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020
#endif

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// Queues the message for the form's handler; FALSE (error 1400) for a handle
// that names no control.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the handler on the main thread and waits up to `timeout` ms. On a
// time-out the result is 0, GetLastError is 1460 and a message whose handler
// has not started is withdrawn: the handler never sees it.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result);
// Waits without a limit.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);

#define PostMessage PostMessageA
#define SendMessageTimeout SendMessageTimeoutA
#define SendMessage SendMessageA

// The two message-box helpers through which the library reports a failing
// system call. Callable from any thread.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace TAVRO::System::Strings {

// MessageBoxA with no owner window; returns the button pressed.
int MsgBox(const char* caption, const char* text, UINT flags);
// MsgBox with an empty caption and the information icon.
int InfoBox(const char* text);

// The system's text for an error code as FormatMessageA delivers it (ending
// in ".\r\n"), or "" when the system has none.
std::string SystemErrorText(DWORD code);
// The same text as a reason inside a sentence: without its closing period
// and line break, and "error N" when the system has none.
std::string SystemErrorReason(DWORD code);

}  // namespace TAVRO::System::Strings

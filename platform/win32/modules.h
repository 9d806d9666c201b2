// Run-time modules: loaded only from the program folder.
#pragma once

#include "platform/win32/types.h"

// An absolute path inside the program folder, or a bare file name found there.
// Anything else fails with ERROR_MOD_NOT_FOUND (126).
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

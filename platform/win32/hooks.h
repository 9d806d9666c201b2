// Seams between the Windows-API layer, the form-and-control layer and the tests.
// Each setter takes nullptr (or an empty value) to restore the default.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace win32 {

// --- The UI thread ----------------------------------------------------------
// The form layer marks its main thread. A wait made on that thread
// (WaitForSingleObject, WaitForMultipleObjects, Sleep) runs in short slices and
// calls the pump between them, so synchronised calls from workers are served
// while the main thread waits on a worker.
using WaitPump = void (*)();
void MarkUiThread();
bool IsUiThread();
void SetUiThreadWaitPump(WaitPump pump);

// --- Message boxes ----------------------------------------------------------
// MessageBoxA/W hand their UTF-8 text to the installed sink; the result is the
// button id (IDOK, IDYES, ...). Without a sink: the text goes to stderr and the
// default button of the style is the answer.
using MessageBoxSink =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxSink(MessageBoxSink sink);

// --- Folders ----------------------------------------------------------------
// GetModuleFileNameA(NULL) names a file in this folder when set (tests).
void SetProgramFolderOverride(const std::string& folder);
// GetWindowsDirectoryA returns this folder when set (tests).
void SetWindowsDirectoryOverride(const std::string& folder);

// --- Shell ------------------------------------------------------------------
// ShellExecuteA and the text editor hand their argument list to the launcher;
// the default spawns the argument vector directly (xdg-open for files, folders and
// addresses; our own programs in the program folder by path), never through a shell.
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
void SetLauncher(Launcher launcher);
// Told when a program the default launcher started ends with a failure (an
// exit code other than 0, or a signal: -1), so that a file or an address
// nothing could open does not go unnoticed. Called on the thread that reaps
// the program; nullptr removes the handler.
using LaunchFailureHandler =
    std::function<void(const std::vector<std::string>& argv, int exitCode)>;
void SetLaunchFailureHandler(LaunchFailureHandler handler);

// --- Failure injection and clock ---------------------------------------------
// The next `count` allocations of HeapAlloc/HeapReAlloc/VirtualAlloc fail
// (with ERROR_NOT_ENOUGH_MEMORY). 0 ends the injection.
void FailNextHeapAllocations(int count);
void FailNextVirtualAllocations(int count);
// GetLocalTime/GetSystemTime return this time while set (tests); nullptr frees the clock.
void SetFixedLocalTime(const SYSTEMTIME* time);

// --- Profile files -----------------------------------------------------------
// The readers keep a file's parsed copy and trust its size, inode and times
// alone once the file had stood unchanged this long when it was read; a file
// changed more recently is read again on each call (tests shorten the time to
// reach the kept copy soon; 0 restores the default of three seconds).
void SetProfileSettleTime(int64_t nanoseconds);
// How often the readers have parsed a file since the process started (tests).
uint64_t ProfileParseCount();

}  // namespace win32

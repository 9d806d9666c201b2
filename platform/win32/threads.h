// Threads, events, semaphores, waits, sleeps and ticks.
//
// On the thread marked as the UI thread (hooks.h) a wait or Sleep runs in
// slices of at most 5 ms and calls the installed pump between them.
#pragma once

#include <atomic>

#include "platform/win32/files.h"
#include "platform/win32/types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define CREATE_SUSPENDED 0x00000004

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

// The handle is signalled when the routine has returned. Closing the handle
// does not stop the thread. CREATE_SUSPENDED holds it until ResumeThread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);
DWORD ResumeThread(HANDLE hThread);
DWORD GetCurrentThreadId();
[[noreturn]] void ExitProcess(UINT uExitCode);

// lpName must be NULL (named objects are not shared between processes here).
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                        LONG lMaximumCount, LPCSTR lpName);

// Signalled auto-reset events and semaphores are consumed by a successful wait.
// bWaitAll: succeeds only when every object is signalled at one moment, and
// takes them all at once.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);
void Sleep(DWORD dwMilliseconds);
// Milliseconds of a monotonic clock, wrapping at 32 bits.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The shell's open verb, the text editor, message boxes and the environment.
#pragma once

#include <string>

#include "platform/win32/types.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
#define ERROR_BAD_FORMAT 11L

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// The text goes to the sink of hooks.h; without one, to stderr, and the
// style's default button is the answer.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// lpOperation "open" or NULL. lpFile a file or folder (opened by xdg-open with
// an argument list, never through a shell) or a web address, which is opened
// only for http:, https: and mailto:. An executable regular file inside the
// program folder is started itself, with its absolute path as the only
// argument (lpParameters is not passed on; the child gets no working folder of
// lpDirectory, which only resolves a relative lpFile); an executable elsewhere
// goes to xdg-open like any file. Returns a value above 32 on success,
// SE_ERR_FNF for a missing file, SE_ERR_ACCESSDENIED for a refused address,
// SE_ERR_NOASSOC for another verb or a launcher failure.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, INT nShowCmd);

// lpBuffer NULL or too small: the size needed including the NUL; missing: 0
// with ERROR_ENVVAR_NOT_FOUND.
#define ERROR_ENVVAR_NOT_FOUND 203L
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);

namespace win32 {
// The answer of a box nobody answers: the style's default button.
int DefaultMessageBoxAnswer(UINT type);
// Opens the file in the user's text editor (xdg-open through the launcher),
// without waiting. False when the launcher fails.
bool OpenInTextEditor(const std::string& path);
// Whether a text editor can be started (xdg-open is on the PATH, or a test
// launcher is installed).
bool TextEditorAvailable();
}  // namespace win32

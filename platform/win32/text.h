// Local time, FILETIME and DOS date conversions, code pages and upper case.
#pragma once

#include <string>

#include "platform/win32/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// Honours the fixed clock of hooks.h.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
// The local offset is the one in force at the given moment.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
// Fails for times after year 30827 (high bit set).
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// Fails for fields out of range (month 13, day 31 in April, hour 24, ...).
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// No time-zone shift: the DOS fields are taken as they stand. Fails for a
// month or day of 0 or out of range, hour > 23, minute > 59, two-second units > 29.
BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, LPFILETIME lpFileTime);

// Code pages: CP_ACP and CP_THREAD_ACP are UTF-8; CP_OEMCP is 437; also
// CP_UTF8, 1251 and 437 by number. cbMultiByte / cchWideChar -1: the input is
// NUL-terminated and the NUL is converted too. An output size of 0 asks for the
// size needed. Too small an output fails with ERROR_INSUFFICIENT_BUFFER and
// writes nothing. A character the target page lacks becomes lpDefaultChar
// (or '?') and sets *lpUsedDefaultChar; CP_UTF8 takes neither (87).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

// Upper case of UTF-8 text in place. A letter whose upper case has another
// UTF-8 length stays as it is, so the byte length never changes. CharUpperA
// with a pointer value below 0x10000 upper-cases that single character and
// returns it in the same form.
LPSTR CharUpperA(LPSTR lpsz);
DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength);

namespace win32 {
// Convenience forms for the layer and its callers (invalid input becomes U+FFFD).
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
std::string Utf16ToUtf8(const char16_t* text);  // NUL-terminated; NULL gives ""
// Appends one code point (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
}  // namespace win32

// Profile (ini) files. Sections and keys match without regard to case; a
// value loses surrounding blanks and one pair of enclosing quotes; a file named
// without a folder is found in the Windows directory.
#pragma once

#include "platform/win32/types.h"

// Copies the value (or lpDefault when the key is missing) into the buffer, cut
// to nSize - 1 characters and NUL-terminated; returns the count without the
// NUL. A cut value returns nSize - 1. lpAppName NULL: the section names,
// lpKeyName NULL: the section's key names, each NUL-terminated, list ended by
// a second NUL (a cut list returns nSize - 2).
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

// Sets the key, adding the section and key when missing. lpString NULL deletes
// the key; lpKeyName NULL deletes the whole section. Every other line stays as
// it was. The file is replaced through a temporary file and a rename, under a
// lock per file (between threads and processes).
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);

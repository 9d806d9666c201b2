// A read-only HKEY_CLASSES_ROOT made from the desktop's shared MIME database.
//
//   HKEY_CLASSES_ROOT\.txt                      default value "text/plain"
//   HKEY_CLASSES_ROOT\text/plain                default value the type's description
//   HKEY_CLASSES_ROOT\text/plain\DefaultIcon    default value "<icon-theme name>,0"
//
// The icon value carries ",0" so that a caller splitting "path,index" at the
// last comma finds the icon name as the path. Key names match without regard
// to case; an extension the database does not know has no key.
#pragma once

#include "platform/win32/types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

#define KEY_QUERY_VALUE 0x0001
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

// Any access mask is accepted; the view is read only. Only HKEY_CLASSES_ROOT
// (and keys opened from it) has contents; other roots have no keys (ERROR_FILE_NOT_FOUND).
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);
// lpValueName NULL or "": the default value, REG_SZ, its size counting the NUL.
// Too small a buffer: ERROR_MORE_DATA with the size needed; lpData NULL: the size.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegCloseKey(HKEY hKey);

// Upper and lower case of UTF-8 text, and the lstr* helpers.
#include <strings.h>

#include <cstring>

#include "platform/win32/case_map.h"
#include "platform/win32/text.h"

namespace {

// Length of the UTF-8 sequence starting at s (within n bytes), 0 if invalid.
size_t SequenceLength(const unsigned char* s, size_t n, char32_t* cp) {
    unsigned char c = s[0];
    size_t len = c < 0x80                   ? 1
                 : (c >= 0xC2 && c <= 0xDF) ? 2
                 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4
                                            : 0;
    if (len == 0 || len > n) return 0;
    char32_t value = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    *cp = value;
    return len;
}

size_t EncodedLength(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void Encode(char32_t cp, unsigned char* out) {
    switch (EncodedLength(cp)) {
        case 1:
            out[0] = static_cast<unsigned char>(cp);
            break;
        case 2:
            out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        case 3:
            out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        default:
            out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
    }
}

// Changes case in place over n bytes; the byte length never changes.
void ChangeCase(char* text, size_t n, bool upper) {
    auto* s = reinterpret_cast<unsigned char*>(text);
    size_t i = 0;
    while (i < n) {
        char32_t cp = 0;
        size_t len = SequenceLength(s + i, n - i, &cp);
        if (len == 0) {  // a stray byte stays as it is
            ++i;
            continue;
        }
        char32_t mapped = upper ? win32::UpperCaseOf(cp) : win32::LowerCaseOf(cp);
        if (mapped != cp && EncodedLength(mapped) == len) Encode(mapped, s + i);
        i += len;
    }
}

bool IsSingleCharacter(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer) < 0x10000;
}

}  // namespace

LPSTR CharUpperA(LPSTR lpsz) {
    if (IsSingleCharacter(lpsz)) {
        auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(lpsz));
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c));
    }
    ChangeCase(lpsz, std::strlen(lpsz), true);
    return lpsz;
}

DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength) {
    if (lpsz == nullptr) return 0;
    ChangeCase(lpsz, cchLength, true);
    return cchLength;
}

LPSTR CharLowerA(LPSTR lpsz) {
    if (IsSingleCharacter(lpsz)) {
        auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(lpsz));
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c));
    }
    ChangeCase(lpsz, std::strlen(lpsz), false);
    return lpsz;
}

DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength) {
    if (lpsz == nullptr) return 0;
    ChangeCase(lpsz, cchLength, false);
    return cchLength;
}

int lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

int lstrlenW(LPCWSTR lpString) {
    if (lpString == nullptr) return 0;
    int n = 0;
    while (lpString[n]) ++n;
    return n;
}

LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    return std::strcpy(lpString1, lpString2);
}

LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr || iMaxLength <= 0) return lpString1;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = '\0';
    return lpString1;
}

LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    return std::strcat(lpString1, lpString2);
}

int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
    int r = std::strcmp(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    int r = ::strcasecmp(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Upper and lower case of UTF-8 text.
#include <cstring>

#include "platform/win32/case_map.h"
#include "platform/win32/text.h"

namespace {

// Length of the UTF-8 sequence starting at s (within n bytes), 0 if invalid.
size_t SequenceLength(const unsigned char* s, size_t n, char32_t* cp) {
    // Lead bytes C0, C1 and F5 to FF are rejected outright, as are continuation bytes in lead
    // position.
    unsigned char c = s[0];
    size_t len = c < 0x80                   ? 1
                 : (c >= 0xC2 && c <= 0xDF) ? 2
                 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4
                                            : 0;
    // A sequence cut off by the end of the buffer counts as invalid.
    if (len == 0 || len > n) return 0;
    // The lead byte's payload bits come first, then 6 bits from each continuation byte. C3 A9
    // gives 0x3 << 6 | 0x29 = 0xE9.
    char32_t value = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    *cp = value;
    return len;
}

// Byte count needed for cp, matching the ranges SequenceLength reads.
size_t EncodedLength(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes EncodedLength(cp) bytes at out; the caller must have room for them.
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
    // A mapping is written only when it encodes to the same number of bytes. Otherwise the
    // original character is kept, so the text never grows or shrinks.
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

// Pointer values below 0x10000 are taken as a character packed into the argument, the CharUpperA
// convention, not as an address.
bool IsSingleCharacter(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer) < 0x10000;
}

}  // namespace

// In the packed-character form only ASCII a to z are mapped; the text form applies full Unicode
// mapping.
LPSTR CharUpperA(LPSTR lpsz) {
    if (IsSingleCharacter(lpsz)) {
        auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(lpsz));
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c));
    }
    ChangeCase(lpsz, std::strlen(lpsz), true);
    return lpsz;
}

// Works on exactly cchLength bytes, embedded zeros included, and returns that count. A null buffer
// returns 0.
DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength) {
    if (lpsz == nullptr) return 0;
    ChangeCase(lpsz, cchLength, true);
    return cchLength;
}

DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength) {
    if (lpsz == nullptr) return 0;
    ChangeCase(lpsz, cchLength, false);
    return cchLength;
}

// MultiByteToWideChar / WideCharToMultiByte for UTF-8 (the ANSI page), 1251 and 437.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/code_page_437.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"

namespace {

// Bytes 0x80..0xFF of each single-byte page. Windows maps 1251's unassigned
// 0x98 to U+0098, so every byte has a character and round-trips.
constexpr char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

enum class Page { Utf8, Cp1251, Cp437, Unknown };

// The ANSI and thread code pages are treated as UTF-8 and the OEM page as 437, so CP_ACP and
// CP_UTF8 convert text the same way.
Page PageOf(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP:
        case CP_UTF8:
            return Page::Utf8;
        case CP_OEMCP:
        case 437:
            return Page::Cp437;
        case 1251:
            return Page::Cp1251;
        default:
            return Page::Unknown;
    }
}

// Gives the 128-entry table for bytes 0x80..0xFF. Callers reach it only for Cp1251 or Cp437,
// because Utf8 takes its own path and Unknown is refused before any table is read.
const char16_t* TableOf(Page page) { return page == Page::Cp1251 ? kCp1251 : win32::kCp437High; }

constexpr char16_t kReplacement = 0xFFFD;

// Decodes UTF-8; an invalid byte becomes U+FFFD (or fails when `strict`).
bool DecodeUtf8(const unsigned char* s, size_t n, bool strict, std::u16string* out) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out->push_back(c);
            ++i;
            continue;
        }
        // The lead byte fixes the count of continuation bytes. C0 and C1 (which could only start
        // an overlong two-byte form), F5..FF and a stray continuation byte 0x80..0xBF all give -1
        // and become one U+FFFD each.
        int extra = (c >= 0xC2 && c <= 0xDF)   ? 1
                    : (c >= 0xE0 && c <= 0xEF) ? 2
                    : (c >= 0xF0 && c <= 0xF4) ? 3
                                               : -1;
        // Keeps the payload bits of the lead byte; for E2 82 AC it starts at 0x2, becomes 0x82
        // after 82 and 0x20AC after AC.
        char32_t cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool valid = extra > 0;
        size_t j = 1;
        if (valid) {
            for (; j <= static_cast<size_t>(extra); ++j) {
                // A sequence cut off by the end of input or by a byte that is not 10xxxxxx is
                // invalid as a whole.
                if (i + j >= n || (s[i + j] & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                cp = (cp << 6) | (s[i + j] & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (valid &&
            ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
             (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            if (strict) return false;
            out->push_back(kReplacement);
            // Only the lead byte is consumed, so the bytes after it are looked at afresh: a
            // cut-off E2 82 followed by 'A' yields U+FFFD, U+FFFD, 'A'.
            i += 1;
            continue;
        }
        // A code point above the BMP becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D (0xD800 + 0x3D) and DE00 (0xDC00 + 0x200).
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD (or fails when `strict`).
bool EncodeUtf8(const char16_t* s, size_t n, bool strict, std::string* out) {
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // A high surrogate directly followed by a low one joins into one code point and both units
        // are consumed; D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) return false;
            cp = kReplacement;
        }
        win32::AppendUtf8(*out, cp);
    }
    return true;
}

template <class Char>
size_t InputLength(const Char* text, int count) {
    // An explicit count is taken as given, so a NUL inside it is converted like any other
    // character and none is added.
    if (count >= 0) return static_cast<size_t>(count);
    size_t n = 0;
    while (text[n] != 0) ++n;
    // With -1 the count includes the terminator, so "abc" converts 4 units and the output ends in
    // NUL as well.
    return n + 1;  // the NUL is converted too
}

// Hands the converted text to the caller's buffer by the Windows rules.
template <class Char>
int Deliver(const std::basic_string<Char>& text, Char* out, int capacity) {
    // The length must fit the int return value.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A zero capacity asks only for the size needed; nothing is written and out may be null.
    if (capacity == 0) return static_cast<int>(text.size());
    // A buffer too small receives nothing at all rather than a truncated prefix.
    if (text.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(Char));
    return static_cast<int>(text.size());
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    Page page = PageOf(CodePage);
    // Rejects an unknown page, a null or zero-length input, a count below -1, a negative capacity,
    // a null buffer with a nonzero capacity, and an output buffer at the same address as the
    // input.
    if (page == Page::Unknown || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
        cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    size_t n = InputLength(lpMultiByteStr, cbMultiByte);
    std::u16string wide;
    // One input byte never yields more than one UTF-16 unit in either path, so n units are enough
    // up front.
    wide.reserve(n);
    if (page == Page::Utf8) {
        // With MB_ERR_INVALID_CHARS the first invalid sequence fails the whole call and nothing is
        // delivered; without it each bad byte becomes U+FFFD.
        if (!DecodeUtf8(in, n, (dwFlags & MB_ERR_INVALID_CHARS) != 0, &wide)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        const char16_t* table = TableOf(page);
        // ASCII bytes pass through; a high byte indexes the table, so in 1251 byte 0xC0 gives
        // table[0x40], U+0410.
        for (size_t i = 0; i < n; ++i) wide.push_back(in[i] < 0x80 ? in[i] : table[in[i] - 0x80]);
    }
    return Deliver(wide, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
    Page page = PageOf(CodePage);
    bool utf8 = page == Page::Utf8;
    // Default-character arguments are refused only when the caller named CP_UTF8 itself; CP_ACP
    // and CP_THREAD_ACP reach the same UTF-8 path but accept them.
    if (page == Page::Unknown || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr) ||
        (utf8 && CodePage == CP_UTF8 &&
         (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = InputLength(lpWideCharStr, cchWideChar);
    std::string bytes;
    // A UTF-16 unit yields at most three UTF-8 bytes (a pair of two units yields four), so three
    // per unit covers the UTF-8 case.
    bytes.reserve(n * (utf8 ? 3 : 1));
    // Cleared before conversion, so it stays FALSE for UTF-8 and for single-byte text in which
    // every character maps.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    if (utf8) {
        if (!EncodeUtf8(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, &bytes)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        const char16_t* table = TableOf(page);
        // Only the first byte of lpDefaultChar is used.
        const char fallback = lpDefaultChar ? *lpDefaultChar : '?';
        for (size_t i = 0; i < n; ++i) {
            char16_t c = lpWideCharStr[i];
            if (c < 0x80) {
                bytes.push_back(static_cast<char>(c));
                continue;
            }
            int found = -1;
            // The reverse lookup is a linear scan of the 128-entry table; U+0410 matches at b =
            // 0x40 and is written as 0x80 + 0x40 = 0xC0.
            for (int b = 0; b < 128 && found < 0; ++b) {
                if (table[b] == c) found = b;
            }
            if (found < 0) {
                bytes.push_back(fallback);
                if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
                // A pair stands for one character and gives one default character.
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                    lpWideCharStr[i + 1] <= 0xDFFF)
                    ++i;
            } else {
                bytes.push_back(static_cast<char>(0x80 + found));
            }
        }
    }
    return Deliver(bytes, lpMultiByteStr, cbMultiByte);
}

namespace win32 {

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string wide;
    // Non-strict, so this never fails: each invalid byte becomes U+FFFD.
    DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false, &wide);
    return wide;
}

// Writes one code point in its shortest form; 0x20AC takes the three-byte branch: 0xE0|2,
// 0x80|0x02, 0x80|0x2C, giving E2 82 AC. Expects cp at most 0x10FFFF, as EncodeUtf8 passes.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string bytes;
    // Non-strict: a lone surrogate becomes U+FFFD, written as EF BF BD.
    EncodeUtf8(text.data(), text.size(), false, &bytes);
    return bytes;
}

std::string Utf16ToUtf8(const char16_t* text) {
    // A null pointer gives an empty string; otherwise the text is read up to its first NUL, which
    // is not included.
    if (text == nullptr) return std::string();
    return Utf16ToUtf8(std::u16string(text));
}

}  // namespace win32

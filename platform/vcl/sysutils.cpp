/*
 * Implements the string type's members and the number and text helpers. Integer text goes through
 * ParseInteger, which checks the range digit by digit against the caller's bounds; StrToInt and
 * StrToIntDef differ only in raising or falling back. UpperCase and LowerCase change ASCII letters
 * only, while the Ansi versions decode UTF-8, map each code point and re-encode it, keeping the
 * old bytes when the length would change. The compare functions fold std::string::compare to -1, 0
 * or 1.
 */
#include "platform/vcl/sysutils.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/win32/text.h"

namespace vcl {
namespace {

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // The measuring vsnprintf consumes the list it reads, so it gets a copy. The second call
    // writes into a buffer one byte longer for the terminator, which resize then drops. A negative
    // (error) or zero length yields an empty string.
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Parses an integer as the class library does: optional blanks, a sign, then
// decimal digits or '$' / "0x" hexadecimal; nothing may follow.
bool ParseInteger(const std::string& s, long long low, long long high, long long& out) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty or blank-only text, a lone sign, or a bare "$" or "0x" reach here with nothing left
    // and fail.
    if (i >= s.size()) return false;
    unsigned long long value = 0;
    // For negatives the bound is the magnitude of low, computed as -(low+1)+1 so negating low
    // cannot overflow. With INT32_MIN this gives 2147483648, against 2147483647 for positives.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(-(low + 1)) + 1
                                              : static_cast<unsigned long long>(high);
    // Every remaining byte must be a digit of the base, so a trailing blank or letter fails.
    for (; i < s.size(); ++i) {
        char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // The check runs before multiplying, so value never passes limit. For "2147483648", value
        // 214748364 meets digit 8 and (2147483647-8)/10 is 214748363, so the text fails. For
        // "-2147483648" the limit is 2147483648, the bound is 214748364, and the text passes.
        if (value > (limit - static_cast<unsigned long long>(digit)) /
                        static_cast<unsigned long long>(base))
            return false;
        value =
            value * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(digit);
    }
    out = negative ? static_cast<long long>(0ULL - value) : static_cast<long long>(value);
    return true;
}

[[noreturn]] void RaiseNotInteger(const AnsiString& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

// --- UTF-8 case mapping of letters whose pair has the same encoded length ---
int DecodeUtf8(const std::string& s, size_t i, char32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // Lead bytes 0x80 to 0xBF get length 0. Those bytes, and sequences cut off by the end of the
    // string, come back as a single byte.
    int len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        cp = c;
        return 1;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3
    // A9, cp starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    cp = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        unsigned char n = static_cast<unsigned char>(s[i + k]);
        // A byte that is not of the form 10xxxxxx makes the lead byte stand alone.
        if ((n & 0xC0) != 0x80) {
            cp = c;
            return 1;
        }
        cp = (cp << 6) | (n & 0x3F);
    }
    return len;
}

void EncodeUtf8(char32_t cp, std::string& out) { win32::AppendUtf8(out, cp); }

char32_t ToUpperCp(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Letters here pair as even upper and odd lower, except in 0x139 to 0x148 and 0x179 to
        // 0x17E, where odd is upper. So 0x101 maps to 0x100 and 0x13A to 0x139; the excluded code
        // points stay unchanged.
        bool oddIsLower = !((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E));
        if (oddIsLower && (c & 1)) return c - 1;
        if (!oddIsLower && !(c & 1)) return c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    // This row is 0x50 away from its upper case rather than 0x20: 0x451 maps to 0x401.
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

char32_t ToLowerCp(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Mirrors ToUpperCp's pairing: 0x100 maps to 0x101 and 0x139 to 0x13A.
        bool oddIsLower = !((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E));
        if (oddIsLower && !(c & 1)) return c + 1;
        if (!oddIsLower && (c & 1)) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

std::string MapCase(const std::string& s, char32_t (*map)(char32_t)) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        int len = DecodeUtf8(s, i, cp);
        // DecodeUtf8 returns 1 for a byte at or above 0x80 only when it could not decode it.
        if (len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
            out += s[i];  // a stray byte stays as it is
        } else {
            char32_t mapped = map(cp);
            std::string enc;
            EncodeUtf8(mapped, enc);
            // A mapping is used only when its encoding has the same length; otherwise the source
            // bytes are copied, so the output's byte length always equals the input's.
            if (static_cast<int>(enc.size()) == len)
                out += enc;
            else
                out.append(s, i, len);
        }
        i += len;
    }
    return out;
}

}  // namespace

// --- AnsiString ---------------------------------------------------------------
AnsiString::AnsiString(int value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(unsigned value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(unsigned long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(long long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(unsigned long long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(double value) : s_(FloatToStr(value).str()) {}

char& AnsiString::operator[](int index) {
    // Positions run from 1 to Length; anything else, including any index on an empty string,
    // throws std::out_of_range.
    if (index < 1 || index > Length()) throw std::out_of_range("AnsiString index out of range");
    return s_[static_cast<size_t>(index - 1)];
}

char AnsiString::operator[](int index) const {
    if (index < 1 || index > Length()) throw std::out_of_range("AnsiString index out of range");
    return s_[static_cast<size_t>(index - 1)];
}

AnsiString AnsiString::SubString(int index, int count) const {
    // A start before 1 shortens the count by the skipped positions: SubString(0, 3) gives the
    // first two bytes and SubString(-1, 3) the first one.
    if (index < 1) {
        count += index - 1;
        index = 1;
    }
    if (count <= 0 || index > Length()) return AnsiString();
    return AnsiString(s_.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

AnsiString& AnsiString::Delete(int index, int count) {
    // A start outside 1..Length or a count of zero or less leaves the string as it is. A count
    // running past the end erases to the end.
    if (index >= 1 && index <= Length() && count > 0)
        s_.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
    return *this;
}

AnsiString AnsiString::UpperCase() const { return vcl::UpperCase(*this); }
AnsiString AnsiString::LowerCase() const { return vcl::LowerCase(*this); }
AnsiString AnsiString::Trim() const { return TrimLeft().TrimRight(); }

AnsiString AnsiString::TrimLeft() const {
    size_t i = 0;
    while (i < s_.size() && static_cast<unsigned char>(s_[i]) <= ' ') ++i;
    return AnsiString(s_.substr(i));
}

AnsiString AnsiString::TrimRight() const {
    size_t n = s_.size();
    while (n > 0 && static_cast<unsigned char>(s_[n - 1]) <= ' ') --n;
    return AnsiString(s_.substr(0, n));
}

AnsiString AnsiString::StringOfChar(char c, int count) {
    return AnsiString(std::string(count > 0 ? static_cast<size_t>(count) : 0, c));
}

AnsiString AnsiString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AnsiString out(VFormat(format, args));
    va_end(args);
    return out;
}

// --- Numbers --------------------------------------------------------------------
AnsiString IntToStr(long long value) { return AnsiString(std::to_string(value)); }

int StrToInt(const AnsiString& text) {
    long long value;
    // The bounds are the 32-bit int range, so the cast below never narrows.
    if (!ParseInteger(text.str(), INT32_MIN, INT32_MAX, value)) RaiseNotInteger(text);
    return static_cast<int>(value);
}

int StrToIntDef(const AnsiString& text, int fallback) {
    long long value;
    return ParseInteger(text.str(), INT32_MIN, INT32_MAX, value) ? static_cast<int>(value)
                                                                 : fallback;
}

AnsiString FloatToStr(double value) {
    char buffer[64];
    // %.15g keeps 15 significant digits and drops trailing zeros: 0.1 gives "0.1" and 1e20 gives
    // "1e+20".
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return AnsiString(buffer);
}

// --- Text -------------------------------------------------------------------------
AnsiString UpperCase(const AnsiString& text) {
    std::string s = text.str();
    // Only ASCII letters change here; AnsiUpperCase is the variant that maps multi-byte letters.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return AnsiString(std::move(s));
}

AnsiString LowerCase(const AnsiString& text) {
    std::string s = text.str();
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return AnsiString(std::move(s));
}

AnsiString AnsiUpperCase(const AnsiString& text) {
    return AnsiString(MapCase(text.str(), ToUpperCp));
}
AnsiString AnsiLowerCase(const AnsiString& text) {
    return AnsiString(MapCase(text.str(), ToLowerCp));
}

int CompareText(const AnsiString& a, const AnsiString& b) {
    // Both sides are upper-cased first, so "abc" and "ABC" compare equal.
    int r = UpperCase(a).str().compare(UpperCase(b).str());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b) {
    int r = AnsiUpperCase(a).str().compare(AnsiUpperCase(b).str());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int AnsiCompareStr(const AnsiString& a, const AnsiString& b) {
    int r = a.str().compare(b.str());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool SameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }

}  // namespace vcl

// The wide-character string of the multithreaded engine. Its text is UTF-16
// (char16_t, as the wide functions of the win32 layer take it), with no
// terminator of its own: a NUL inside the text is an ordinary character.
// 8-bit text is UTF-8 both ways, so a path with non-ASCII letters survives
// a trip through the string.
//
// A string must not be used by two threads at once: c_str, ToNarrow and
// ToInt rebuild buffers inside it. Strings cross threads as copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZEMTA {

class UnicodeString;
using UnicodeStringList = std::vector<UnicodeString>;
// Appends one name to the list for each property of the value it knows.
using UnicodeLister = void (*)(uint32_t value, UnicodeStringList& list);

class UnicodeString {
public:
    UnicodeString() = default;
    // The characters up to the NUL; NULL gives the empty string.
    UnicodeString(const char16_t* text);  // NOLINT: implicit on purpose, as the wide literals are
    // `count` copies of `ch` (a buffer for a function that writes text into it).
    UnicodeString(uint32_t count, char16_t ch);
    UnicodeString(const UnicodeString& other);
    UnicodeString& operator=(const UnicodeString& other);
    UnicodeString(UnicodeString&& other) noexcept = default;
    UnicodeString& operator=(UnicodeString&& other) noexcept = default;

    static UnicodeString FromAnsi(const char* text);
    static UnicodeString FromInt(int value);
    static UnicodeString FromUtf16(const std::u16string& text);

    UnicodeString& Assign(const char16_t* text);
    UnicodeString& AssignAnsi(const char* text);

    UnicodeString& AppendWide(const char16_t* text);
    UnicodeString& AppendAnsi(const char* text);
    UnicodeString& Append(const UnicodeString& other);
    static UnicodeString Concat(const UnicodeString& a, const UnicodeString& b);
    static UnicodeString ConcatAnsi(const UnicodeString& a, const char* text);
    // The names the lister gives for the value, joined by "|"; "(none)"
    // when it gives none.
    static UnicodeString Join(uint32_t value, UnicodeLister lister);

    uint32_t Length() const { return static_cast<uint32_t>(text_.size()); }
    // 0 at or past the end.
    char16_t CharAt(uint32_t index) const;
    // The count characters from start, clamped to the text.
    UnicodeString Mid(uint32_t start, uint32_t count) const;
    bool operator==(const UnicodeString& other) const;
    bool operator!=(const UnicodeString& other) const { return !(*this == other); }

    // The text followed by a NUL, rebuilt on every call; valid until the next
    // c_str or ToInt on this string or its destruction.
    const char16_t* c_str();
    // The text as UTF-8, rebuilt on every call; same lifetime rule.
    const char* ToNarrow();
    // The same 8-bit copy under the name the scan engine's code uses.
    const char* AnsiText() { return ToNarrow(); }
    // As the C library's atoi reads the text (blanks, a sign, digits up to the
    // first other character; no digits give 0); clamped to the int range.
    int ToInt();
    // After a function wrote a NUL-terminated text into Data(): the length
    // becomes the count before the first NUL (unchanged when there is none).
    void SyncLength();

    // The text buffer itself, Length() characters, for functions that write into it.
    char16_t* Data() { return text_.data(); }
    const std::u16string& Text() const { return text_; }

private:
    std::u16string text_;
    std::u16string terminated_;
    std::string narrow_;
};

// Exact, case-sensitive comparison of the two texts, lengths included.
bool WideEquals(const UnicodeString& a, const UnicodeString& b);
// Index of the first character of the last occurrence of the needle; -1 when
// it does not occur or is empty.
int FindLast(const UnicodeString& text, UnicodeString needle);

}  // namespace ZEMTA

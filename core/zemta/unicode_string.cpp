/*
 * Holds a UTF-16 text in text_ and converts to and from UTF-8 through the platform functions. Next
 * to the text it keeps two rebuilt copies: terminated_ for c_str and narrow_ for ToNarrow. Each of
 * those calls rebuilds its copy and returns a pointer into it. Copying and assignment carry only
 * text_. Join fills a list through a lister callback and joins the entries with '|'.
 */
#include "core/zemta/unicode_string.h"

#include <climits>
#include <cstdint>

#include "platform/win32/text.h"

namespace ZEMTA {

namespace {

std::u16string FromUtf8(const char* text) {
    // Null and "" both give an empty text without calling the converter.
    if (text == nullptr || *text == '\0') return std::u16string();
    return win32::Utf8ToUtf16(text);
}

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n] != 0) ++n;
    return n;
}

// The blank characters are space and the controls 9 to 13 (tab through CR).
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

// WideLength(nullptr) is 0, so a null pointer gives an empty text.
UnicodeString::UnicodeString(const char16_t* text) : text_(text ? text : u"", WideLength(text)) {}

UnicodeString::UnicodeString(uint32_t count, char16_t ch) : text_(count, ch) {}

// Only the text is a value: the rebuilt copies belong to the string they were made for.
UnicodeString::UnicodeString(const UnicodeString& other) : text_(other.text_) {}

UnicodeString& UnicodeString::operator=(const UnicodeString& other) {
    // Self-assignment is skipped.
    if (this != &other) text_ = other.text_;
    return *this;
}

UnicodeString UnicodeString::FromAnsi(const char* text) {
    UnicodeString s;
    s.text_ = FromUtf8(text);
    return s;
}

UnicodeString UnicodeString::FromInt(int value) { return FromAnsi(std::to_string(value).c_str()); }

UnicodeString UnicodeString::FromUtf16(const std::u16string& text) {
    UnicodeString s;
    s.text_ = text;
    return s;
}

UnicodeString& UnicodeString::Assign(const char16_t* text) {
    text_.assign(text ? text : u"", WideLength(text));
    return *this;
}

UnicodeString& UnicodeString::AssignAnsi(const char* text) {
    text_ = FromUtf8(text);
    return *this;
}

UnicodeString& UnicodeString::AppendWide(const char16_t* text) {
    text_.append(text ? text : u"", WideLength(text));
    return *this;
}

UnicodeString& UnicodeString::AppendAnsi(const char* text) {
    text_ += FromUtf8(text);
    return *this;
}

UnicodeString& UnicodeString::Append(const UnicodeString& other) {
    text_ += other.text_;
    return *this;
}

UnicodeString UnicodeString::Concat(const UnicodeString& a, const UnicodeString& b) {
    UnicodeString s(a);
    s.Append(b);
    return s;
}

UnicodeString UnicodeString::ConcatAnsi(const UnicodeString& a, const char* text) {
    UnicodeString s(a);
    s.AppendAnsi(text);
    return s;
}

UnicodeString UnicodeString::Join(uint32_t value, UnicodeLister lister) {
    UnicodeStringList list;
    if (lister) lister(value, list);
    // Gives "(none)" when the lister is null or adds nothing.
    if (list.empty()) return UnicodeString(u"(none)");
    UnicodeString out;
    for (size_t i = 0; i < list.size(); ++i) {
        // The list {"A", "B"} is joined as "A|B".
        if (i) out.AppendWide(u"|");
        out.Append(list[i]);
    }
    return out;
}

char16_t UnicodeString::CharAt(uint32_t index) const {
    // An index out of range gives 0 instead of throwing.
    return index < text_.size() ? text_[index] : char16_t(0);
}

UnicodeString UnicodeString::Mid(uint32_t start, uint32_t count) const {
    UnicodeString s;
    // substr cuts count at the end: "abcdef".Mid(4, 10) gives "ef". A start at or past the end
    // gives an empty text.
    if (start < text_.size()) s.text_ = text_.substr(start, count);
    return s;
}

bool UnicodeString::operator==(const UnicodeString& other) const {
    return WideEquals(*this, other);
}

const char16_t* UnicodeString::c_str() {
    // Every call replaces terminated_.
    terminated_ = text_;  // std::u16string keeps the NUL after its last character
    return terminated_.c_str();
}

const char* UnicodeString::ToNarrow() {
    narrow_ = win32::Utf16ToUtf8(text_);
    return narrow_.c_str();
}

int UnicodeString::ToInt() {
    // ToInt reads through c_str, which rebuilds terminated_; this is why ToInt is not const.
    const char16_t* p = c_str();
    while (IsBlank(*p)) ++p;
    bool negative = false;
    // Only one sign is accepted; "--5" gives 0.
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    int64_t value = 0;
    // Past the int range the value sticks at its bound, so long digit runs cannot overflow.
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + (*p - u'0');
        // The magnitude is held at INT_MAX + 1, so "-2147483648" negates to INT_MIN exactly and
        // "99999999999" gives INT_MAX.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void UnicodeString::SyncLength() {
    // The text is cut at its first NUL, so u"ab\0cd" becomes u"ab".
    size_t nul = text_.find(char16_t(0));
    if (nul != std::u16string::npos) text_.resize(nul);
}

bool WideEquals(const UnicodeString& a, const UnicodeString& b) { return a.Text() == b.Text(); }

int FindLast(const UnicodeString& text, UnicodeString needle) {
    // An empty needle gives -1, not a position.
    if (needle.Length() == 0) return -1;
    // The result is the start of the last occurrence, counted in UTF-16 units.
    size_t at = text.Text().rfind(needle.Text());
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

}  // namespace ZEMTA

// The library's 8-bit string: a NUL-terminated UTF-8 text in exactly one
// heap block of length + 1 bytes, with no length field. Text arguments are
// passed by value (the callee owns and releases its copy); results are new
// strings.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "core/tavro/strings/heap0.h"

namespace TAVRO::System::Strings {

// Origins of a position, numbered as the Windows file-pointer origins.
struct Seek {
    static constexpr uint32_t Begin = 0;
    static constexpr uint32_t Current = 1;
    static constexpr uint32_t End = 2;
};

// The value of a substring that falls outside its text.
inline constexpr const char* kInvalidString = "[TAVRO]: invalid_string";

// The class library's string: anything with c_str(); kept generic so that the
// library does not depend on the form layer.
template <class S>
concept AnsiStringLike = requires(const S& s) {
    { s.c_str() } -> std::convertible_to<const char*>;
};

class TStr {
public:
    TStr();                  // the empty text
    TStr(const char* text);  // NOLINT: implicit, as the library's callers pass C strings
    TStr(const char* text, uint32_t length);
    explicit TStr(const std::string& text);
    TStr(const TStr& other);
    TStr(TStr&& other) noexcept;
    TStr& operator=(const TStr& other);
    TStr& operator=(TStr&& other) noexcept;
    ~TStr();

    // The text; "" while no block is held (after a failed allocation).
    const char* c_str() const;
    // Writable access to the block (length + 1 bytes), or nullptr.
    char* Data();
    uint32_t Length() const;
    bool IsEmpty() const { return Length() == 0; }
    std::string ToStdString() const { return c_str(); }
    bool operator==(const char* other) const;

    // Digits of value in radix 2..36, upper case; a minus sign only in radix
    // 10, other radixes take the value as unsigned. Another radix gives "".
    static TStr FromNumber(int32_t value, int32_t radix);
    TStr Concat(TStr other) const;
    TStr ConcatCStr(const char* text) const;
    // An empty string of the form library adds nothing.
    template <AnsiStringLike A>
    TStr ConcatAnsi(const A& text) const {
        const char* p = text.c_str();
        return ConcatCStr(p ? p : "");
    }
    // Takes other's text; the block is resized to its length + 1.
    TStr& Assign(TStr other);
    // Decimal value after blanks and an optional sign; saturates at the
    // 32-bit limits instead of wrapping.
    int32_t ToInt() const;
    static int32_t ToInt(TStr text) { return text.ToInt(); }
    // The count bytes from position start (Seek::Begin), or the count bytes
    // that end start bytes before the end (Seek::End). Outside the text, or
    // from another origin, the invalid-text marker; Seek::Current also
    // shows the error box.
    TStr SubStr(uint32_t start, uint32_t count, uint32_t origin) const;
    // First and last position of the pattern; -1 when it does not occur or
    // is empty.
    int32_t Find(TStr pattern) const;
    int32_t FindLast(TStr pattern) const;
    void ReplaceAll(TStr pattern, TStr replacement);
    TStr InsertAt(uint32_t position, TStr insertion, uint32_t origin) const;
    // The text without its last strlen(suffix) characters; a suffix longer
    // than the text gives the invalid-text marker.
    TStr CutTail(const char* suffix) const;
    // Leading blanks go, and the block shrinks to the text.
    void TrimLeft();
    // Trailing blanks become NULs in place; the block keeps its size.
    void TrimRight();
    // Bytes equal to c.
    int32_t CountChar(char c) const;
    static TStr ExtractDir(TStr path);
    static TStr ExePath();
    // The system's folder as GetWindowsDirectoryA gives it.
    static TStr WindowsDir();
    static TStr CurrentDir();
    template <AnsiStringLike A>
    A ToAnsiString() const {
        return A(c_str());
    }
    template <AnsiStringLike A>
    static TStr FromAnsiString(const A& text) {
        const char* p = text.c_str();
        return TStr(p ? p : "");
    }

    // The block itself, as the data model describes it.
    THeap0 Heap;

private:
    void SetText(const char* text, uint32_t length);
};

}  // namespace TAVRO::System::Strings

/*
 * Implements TStr on top of THeap0. Every constructor and mutator goes through SetText, which
 * sizes the single block to length + 1 and writes the NUL, and readers go through c_str, which
 * gives "" while no block is held. No length is stored, so Length recounts with strlen each time,
 * and TrimRight's NULs shorten the text without shrinking the block. Positions are byte offsets,
 * and a request outside the text gives the kInvalidString marker.
 */
#include "core/tavro/strings/tstr.h"

#include <climits>
#include <cstring>

#include "core/tavro/strings/msgbox.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::Strings {

TStr::TStr() { SetText("", 0); }

TStr::TStr(const char* text) {
    if (text == nullptr) text = "";
    SetText(text, static_cast<uint32_t>(std::strlen(text)));
}

TStr::TStr(const char* text, uint32_t length) { SetText(text, length); }

TStr::TStr(const std::string& text) { SetText(text.c_str(), static_cast<uint32_t>(text.size())); }

// Copies through c_str, so a source without a block gives an empty text with a block of its own.
TStr::TStr(const TStr& other) : TStr(other.c_str()) {}

// Heap is built first (Valid set, no block) and then takes other's block. Other is left without
// one, which reads as "".
TStr::TStr(TStr&& other) noexcept { other.Heap.MoveTo(Heap); }

TStr& TStr::operator=(const TStr& other) {
    if (this != &other) {
        const char* text = other.c_str();
        SetText(text, static_cast<uint32_t>(std::strlen(text)));
    }
    return *this;
}

TStr& TStr::operator=(TStr&& other) noexcept {
    if (this != &other) {
        // The old block is released first, because MoveTo overwrites lpMemory without freeing it.
        Heap.Free();
        other.Heap.MoveTo(Heap);
    }
    return *this;
}

TStr::~TStr() = default;

// Keeps the block at exactly length + 1 bytes. A block that cannot be had
// leaves the string without one, which reads as the empty text.
void TStr::SetText(const char* text, uint32_t length) {
    // Capping the length keeps length + 1 from wrapping to 0.
    if (length == UINT32_MAX) length = UINT32_MAX - 1;
    const uint32_t need = length + 1;
    bool ok;
    if (Heap.IsAllocated())
        ok = Heap.Size() == need || Heap.ReAlloc(need);
    else
        ok = Heap.Alloc(need);
    if (!ok) {
        Heap.Free();
        return;
    }
    char* dst = static_cast<char*>(Heap.lpMemory);
    if (length != 0) std::memmove(dst, text, length);
    dst[length] = '\0';
}

const char* TStr::c_str() const {
    return Heap.IsAllocated() ? static_cast<const char*>(Heap.lpMemory) : "";
}

char* TStr::Data() { return Heap.IsAllocated() ? static_cast<char*>(Heap.lpMemory) : nullptr; }

uint32_t TStr::Length() const { return static_cast<uint32_t>(std::strlen(c_str())); }

bool TStr::operator==(const char* other) const {
    return std::strcmp(c_str(), other ? other : "") == 0;
}

TStr TStr::FromNumber(int32_t value, int32_t radix) {
    if (radix < 2 || radix > 36) return TStr();
    // 32 binary digits, a sign and the NUL.
    char digits[34];
    char* end = digits + sizeof(digits);
    char* p = end;
    const bool negative = radix == 10 && value < 0;
    // Subtracting in unsigned arithmetic gives the magnitude even for INT32_MIN, whose negation
    // does not fit in int32. For example, -5 in radix 10 gives u = 5 and then "-5", while -1 in
    // radix 16 is read as 0xFFFFFFFF and gives "FFFFFFFF".
    uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // A do-while, so that the value 0 still gives the digit "0".
    do {
        const uint32_t d = u % static_cast<uint32_t>(radix);
        *--p = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
        u /= static_cast<uint32_t>(radix);
    } while (u != 0);
    if (negative) *--p = '-';
    return TStr(p, static_cast<uint32_t>(end - p));
}

TStr TStr::Concat(TStr other) const { return ConcatCStr(other.c_str()); }

TStr TStr::ConcatCStr(const char* text) const {
    if (text == nullptr) text = "";
    const std::string joined = std::string(c_str()) + text;
    return TStr(joined);
}

TStr& TStr::Assign(TStr other) {
    const char* text = other.c_str();
    SetText(text, static_cast<uint32_t>(std::strlen(text)));
    return *this;
}

int32_t TStr::ToInt() const {
    const char* p = c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulate the magnitude and stop growing it once past the limit.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

TStr TStr::SubStr(uint32_t start, uint32_t count, uint32_t origin) const {
    const uint32_t len = Length();
    // The sum is checked in 64 bits so that it cannot wrap. Example with length 10, start 3 and
    // count 4: Begin takes bytes 3..6, and End computes pos = 10 - 3 - 4 = 3, the four bytes that
    // end three before the end.
    if (static_cast<uint64_t>(start) + count > len) return TStr(kInvalidString);
    uint32_t pos;
    switch (origin) {
        case Seek::Begin:
            pos = start;
            break;
        case Seek::End:
            pos = len - start - count;
            break;
        case Seek::Current:
            MsgBox("Ошибка", "Seek::Current в классах типа \"TStr\" не поддерживается",
                   MB_ICONERROR);
            return TStr(kInvalidString);
        default:
            return TStr(kInvalidString);
    }
    return TStr(c_str() + pos, count);
}

int32_t TStr::Find(TStr pattern) const {
    const uint32_t len = Length(), plen = pattern.Length();
    if (plen == 0 || plen > len) return -1;
    const char* s = c_str();
    for (uint32_t i = 0; i <= len - plen; ++i)
        if (std::memcmp(s + i, pattern.c_str(), plen) == 0) return static_cast<int32_t>(i);
    return -1;
}

int32_t TStr::FindLast(TStr pattern) const {
    const uint32_t len = Length(), plen = pattern.Length();
    if (plen == 0 || plen > len) return -1;
    const char* s = c_str();
    // Starts one past len - plen and decrements before each use, so i runs from len - plen down to
    // 0 without unsigned wrap.
    for (uint32_t i = len - plen + 1; i-- > 0;)
        if (std::memcmp(s + i, pattern.c_str(), plen) == 0) return static_cast<int32_t>(i);
    return -1;
}

// Every pass of the rewrite looks for the first match of the rewritten text.
// Since the text before a match holds no match, the next one can begin no
// earlier than patternLength - 1 characters before the inserted replacement,
// so the search resumes there instead of at the beginning: same result, no
// rescans. A replacement that contains the pattern would match itself for
// ever; then (and for a rewrite that keeps growing past any sensible bound)
// the search resumes after the inserted text, so the call always ends.
void TStr::ReplaceAll(TStr pattern, TStr replacement) {
    const std::string pat = pattern.c_str();
    const std::string rep = replacement.c_str();
    if (pat.empty()) return;
    std::string text = c_str();
    const bool selfMatching = rep.find(pat) != std::string::npos;
    // The budget allows 64 passes per original character plus 4096. Once it is spent, resuming
    // after the inserted text guarantees progress.
    uint64_t budget = 64 * static_cast<uint64_t>(text.size()) + 4096;
    size_t from = 0;
    bool changed = false;
    for (;;) {
        const size_t at = text.find(pat, from);
        if (at == std::string::npos) break;
        text.replace(at, pat.size(), rep);
        changed = true;
        // Stops once the text could no longer fit in a block of length + 1 bytes.
        if (text.size() >= UINT32_MAX - 1) break;
        if (selfMatching || budget == 0)
            from = at + rep.size();
        else
            from = at >= pat.size() - 1 ? at - (pat.size() - 1) : 0;
        if (budget != 0) --budget;
    }
    if (changed) SetText(text.c_str(), static_cast<uint32_t>(text.size()));
}

TStr TStr::InsertAt(uint32_t position, TStr insertion, uint32_t origin) const {
    const uint32_t len = Length();
    // With Seek::End the position counts back from the end: for length 5, position 2 inserts at
    // index 3.
    if (position > len) return TStr(kInvalidString);
    uint32_t at;
    if (origin == Seek::Begin)
        at = position;
    else if (origin == Seek::End)
        at = len - position;
    else
        return TStr(kInvalidString);
    std::string text = c_str();
    text.insert(at, insertion.c_str());
    return TStr(text);
}

TStr TStr::CutTail(const char* suffix) const {
    const uint32_t n = suffix ? static_cast<uint32_t>(std::strlen(suffix)) : 0;
    const uint32_t len = Length();
    // Only the suffix's length matters, not its text: CutTail("xy") drops the last two bytes
    // whatever they are.
    if (n > len) return TStr(kInvalidString);
    return TStr(c_str(), len - n);
}

void TStr::TrimLeft() {
    const char* s = c_str();
    uint32_t skip = 0;
    while (s[skip] == ' ') ++skip;
    // The rest is copied out first because SetText resizes the block that s points into.
    const std::string rest = s + skip;
    SetText(rest.c_str(), static_cast<uint32_t>(rest.size()));
}

void TStr::TrimRight() {
    char* s = Data();
    if (s == nullptr) return;
    for (uint32_t len = Length(); len > 0 && s[len - 1] == ' '; --len) s[len - 1] = '\0';
}

int32_t TStr::CountChar(char c) const {
    int32_t n = 0;
    // Counting stops at the first NUL, so bytes hidden behind TrimRight's NULs are not counted.
    for (const char* p = c_str(); *p; ++p)
        if (*p == c) ++n;
    return n;
}

}  // namespace TAVRO::System::Strings

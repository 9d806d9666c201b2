#include "core/tavro/text/mask.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace {

// The text upper-cased the way the rest of the program compares names, cut
// into characters. A byte that starts no valid UTF-8 sequence is a character
// of its own, so damaged names still match byte by byte.
std::vector<uint32_t> Characters(std::string_view text) {
    std::string upper(text);
    if (!upper.empty()) CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    std::vector<uint32_t> out;
    out.reserve(upper.size());
    const auto* p = reinterpret_cast<const uint8_t*>(upper.data());
    const size_t n = upper.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = p[i];
        size_t len = b < 0x80           ? 1
                     : (b >> 5) == 0x6  ? 2
                     : (b >> 4) == 0xE  ? 3
                     : (b >> 3) == 0x1E ? 4
                                        : 0;
        bool valid = len != 0 && len <= n - i;
        for (size_t k = 1; valid && k < len; ++k) valid = (p[i + k] & 0xC0) == 0x80;
        if (!valid) {
            out.push_back(0x80000000u | b);  // never equal to a decoded character
            ++i;
            continue;
        }
        uint32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) c = (c << 6) | (p[i + k] & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

}  // namespace

bool MatchMask(std::string_view name, std::string_view mask) {
    if (mask.empty()) return true;
    const std::vector<uint32_t> n = Characters(name);
    const std::vector<uint32_t> m = Characters(mask);
    // Greedy match with a return to the last '*': linear in practice and
    // never worse than name length times mask length.
    size_t i = 0, j = 0;
    size_t star = SIZE_MAX, resume = 0;
    while (j < n.size()) {
        if (i < m.size() && (m[i] == '?' || (m[i] != '*' && m[i] == n[j]))) {
            ++i;
            ++j;
        } else if (i < m.size() && m[i] == '*') {
            star = i++;
            resume = j;
        } else if (star != SIZE_MAX) {
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < m.size() && m[i] == '*') ++i;
    return i == m.size();
}

bool MatchesMaskList(std::string_view name, std::string_view masks) {
    size_t start = 0;
    while (start <= masks.size()) {
        size_t end = masks.find(';', start);
        if (end == std::string_view::npos) end = masks.size();
        const std::string_view piece = masks.substr(start, end - start);
        if (!piece.empty() && MatchMask(name, piece)) return true;
        start = end + 1;
    }
    return false;
}

bool MatchesMaskListAnsi(const char* name, const char* masks) {
    return MatchesMaskList(std::string_view(name ? name : ""),
                           std::string_view(masks ? masks : ""));
}

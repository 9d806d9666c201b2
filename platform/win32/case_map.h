// Simple case mapping of Unicode code points, as the Unicode character
// database gives it (one code point to one), for CharUpperA and CharLowerA.
#pragma once

namespace win32 {

// The upper or lower case of one code point; the code point itself when it
// has none.
char32_t UpperCaseOf(char32_t c);
char32_t LowerCaseOf(char32_t c);

}  // namespace win32

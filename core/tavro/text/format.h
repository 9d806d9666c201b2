// Numbers, sizes and durations as the file list and the message list show them.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "core/tavro/strings/tstr.h"

// "0 KB" for 0, "1 KB" for 1 to 1023 bytes, else whole kilobytes with a blank
// before the last three digits and another before the three in front of
// them: 1234567890 KB is "1234 567 890 KB".
std::string FormatSizeKB(uint64_t bytes);
// count × unit bytes in gigabytes with two decimals, always with a decimal
// point, and " Gb": "931.51 Gb".
std::string FormatSizeGb(uint64_t count, int32_t unit);
std::string IntToAnsi(int32_t value);

// n with the singular word when n is 1, or when n > 20 and its last digit is
// 1; else with the plural word; 0 gives "". The words are user texts
// 116..121.
std::string FormatDurationHours(int32_t n);
std::string FormatDurationMinutes(int32_t n);
std::string FormatDurationSeconds(int32_t n);
// "1 hour 2 minutes 5 seconds"; a text without hours begins with a blank;
// " please wait " when nothing is left or a part is negative.
std::string FormatRemainingTime(int32_t seconds);

// Every CR and every LF becomes a blank, in place.
void CrLfToBlanks(char* text);
template <class A>
requires requires(A& a) {
    { a.c_str() } -> std::same_as<char*>;
}
void CrLfToBlanks(A& text) { CrLfToBlanks(text.c_str()); }

// Cuts the trailing blanks of a fixed-length field of `length` bytes and
// terminates it; the field needs length + 1 bytes. Reads nothing before the
// field, also when it is empty or all blanks.
void TrimTrailingBlanks(char* field, uint32_t length);

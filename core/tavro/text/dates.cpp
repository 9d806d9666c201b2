/*
 * Turns the file list's date cells ("dd.mm.yyyy", optionally followed by " hh:nn" or " hh:nn:ss")
 * into seconds counted from 01.01.0001 in the Gregorian calendar, and orders cells by that count.
 * Number and Expect move a shared position through the text. ParseDateText reads the date and then
 * the optional time, checks the ranges with DaysInMonth, and turns the date into a day count with
 * DaysBefore. CompareDateTexts parses both cells.
 */
#include "core/tavro/text/dates.h"

namespace {

// Reads 1 to `maxDigits` decimal digits.
bool Number(std::string_view text, size_t& pos, int maxDigits, int& value) {
    // Stops after maxDigits digits. With maxDigits 2, "123" reads as 12 and leaves '3' for the
    // next Expect, which then fails.
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
           pos - start < static_cast<size_t>(maxDigits))
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// 1900 is not a leap year; 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12. ParseDateText checks the month before the `||` chain reaches this call.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

int64_t DaysBefore(int y, int m, int d) {
    const int64_t years = y - 1;
    // These are the days in the whole years before y. For y = 2001: 730000 + 500 - 20 + 5 =
    // 730485.
    int64_t days = years * 365 + years / 4 - years / 100 + years / 400;
    for (int k = 1; k < m; ++k) days += DaysInMonth(y, k);
    // d - 1 makes 01.01.0001 day 0.
    return days + d - 1;
}

}  // namespace

std::optional<int64_t> ParseDateText(std::string_view text) {
    size_t pos = 0;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!Number(text, pos, 2, day) || !Expect(text, pos, '.') || !Number(text, pos, 2, month) ||
        !Expect(text, pos, '.') || !Number(text, pos, 4, year))
        return std::nullopt;
    // Anything after the year must start a time, so "01.02.2003x" fails at the blank.
    if (pos < text.size()) {
        if (!Expect(text, pos, ' ') || !Number(text, pos, 2, hour) || !Expect(text, pos, ':') ||
            !Number(text, pos, 2, minute))
            return std::nullopt;
        if (pos < text.size() && (!Expect(text, pos, ':') || !Number(text, pos, 2, second)))
            return std::nullopt;
        // Text after the minutes or seconds is refused.
        if (pos != text.size()) return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // "02.01.0001 00:00:01" gives day 1, so 1 * 86400 + 1 = 86401.
    return DaysBefore(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

int CompareDateTexts(std::string_view a, std::string_view b) {
    const std::optional<int64_t> x = ParseDateText(a);
    const std::optional<int64_t> y = ParseDateText(b);
    // An invalid cell sorts before a valid one; two invalid cells are equal.
    if (!x || !y) return x ? 1 : (y ? -1 : 0);
    return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

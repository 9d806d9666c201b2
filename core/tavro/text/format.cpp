/*
 * Builds the size, count and duration texts of the lists, plus two in-place cleanups of C strings.
 * The three duration functions share Duration, which picks the singular or plural user text.
 * FormatRemainingTime splits seconds into hours, minutes and seconds and joins the parts that are
 * not zero.
 */
#include "core/tavro/text/format.h"

#include <cstdio>
#include <cstring>

#include "core/tavro/text/lang.h"

std::string FormatSizeKB(uint64_t bytes) {
    if (bytes == 0) return "0 KB";
    if (bytes < 1024) return "1 KB";
    // Whole kilobytes, rounded down: 1535 bytes give "1 KB".
    std::string digits = std::to_string(bytes / 1024);
    // Two groups at most: the digits in front of the last six stay together.
    if (digits.size() > 3) digits.insert(digits.size() - 3, 1, ' ');
    // The 7 counts the blank already inserted. For 1234567890, the first insert gives "1234567
    // 890" and the second gives "1234 567 890".
    if (digits.size() > 7) digits.insert(digits.size() - 7, 1, ' ');
    return digits + " KB";
}

std::string FormatSizeGb(uint64_t count, int32_t unit) {
    // In floating point, so a huge count times the unit cannot wrap.
    const long double value =
        static_cast<long double>(count) * static_cast<long double>(unit) / 1073741824.0L;
    char text[64];
    std::snprintf(text, sizeof text, "%.2Lf", value);
    std::string out(text);
    // A locale with a decimal comma still shows a point.
    const size_t comma = out.find(',');
    if (comma != std::string::npos) out[comma] = '.';
    return out + " Gb";
}

std::string IntToAnsi(int32_t value) { return std::to_string(value); }

namespace {

std::string Duration(int32_t n, int singularCode, const char* singular, int pluralCode,
                     const char* plural) {
    if (n == 0) return "";
    // Up to 20, n itself decides; above 20, only its last digit does. So 1 and 21 are singular,
    // while 11 and 35 are plural.
    const int32_t k = n <= 20 ? n : n % 10;
    return std::to_string(n) + " " + (k == 1 ? g(singularCode, singular) : g(pluralCode, plural));
}

}  // namespace

std::string FormatDurationHours(int32_t n) { return Duration(n, 116, "hour", 119, "hours"); }
std::string FormatDurationMinutes(int32_t n) { return Duration(n, 117, "minute", 120, "minutes"); }
std::string FormatDurationSeconds(int32_t n) { return Duration(n, 118, "second", 121, "seconds"); }

std::string FormatRemainingTime(int32_t seconds) {
    const int32_t h = seconds / 3600;
    const int32_t m = (seconds - 3600 * h) / 60;
    const int32_t s = seconds - 3600 * h - 60 * m;
    // Zero gives the wait text, and so does -5 (h 0, m 0, s -5).
    if ((h == 0 && m == 0 && s == 0) || h < 0 || m < 0 || s < 0) return " please wait ";
    std::string text;
    if (h != 0) text += FormatDurationHours(h);
    // When h is 0, the text starts with this blank: " 2 minutes".
    if (m != 0) text.append(" ").append(FormatDurationMinutes(m));
    if (s != 0) text.append(" ").append(FormatDurationSeconds(s));
    return text;
}

void CrLfToBlanks(char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text)
        if (*text == '\r' || *text == '\n') *text = ' ';
}

void TrimTrailingBlanks(char* field, uint32_t length) {
    if (field == nullptr) return;
    uint32_t end = length;
    while (end > 0 && field[end - 1] == ' ') --end;
    field[end] = '\0';
}

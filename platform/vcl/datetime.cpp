/*
 * Converts between calendar dates, clock times and TDateTime, a double counting days from the
 * epoch that kEpochOffsetDays places against 1970-01-01, with the time of day as its fraction. It
 * also formats and parses that value as DD.MM.YYYY HH:MM:SS text. Encoding goes through
 * DaysFromCivil. Decoding first rounds to whole milliseconds, then splits off days and the time of
 * day, and CivilFromDays turns the day count back into a date. Bad arguments and unparsable text
 * raise EConvertError.
 */
#include <cmath>

#include "platform/vcl/sysutils.h"

namespace vcl {

// --- Date and time ------------------------------------------------------------------
namespace {
// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March so a leap day ends its year: January and February go to the year
    // before, and the month term below maps March to 0 and February to 11.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil: splits the March-based day count into 400-year eras and years within
// them, then maps the day of that year back to a month, moving January and February into the next
// calendar year.
void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

constexpr long long kEpochOffsetDays = 25569;  // 1899-12-30 to 1970-01-01
constexpr double kMsPerDay = 86400000.0;

// month indexes the table, so it must be 1..12; EncodeDate and StrToDateTime test the month before
// calling here.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

[[noreturn]] void RaiseNotDate(const AnsiString& text) {
    throw EConvertError("'" + text + "' is not a valid date and time");
}

// Reads an unsigned decimal field of 1..maxDigits digits.
bool ReadField(const std::string& s, size_t& i, int maxDigits, int& value) {
    // Stops after maxDigits even when more digits follow, leaving them for the caller's separator
    // check; returns false when no digit was read.
    size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - start) < maxDigits)
        value = value * 10 + (s[i++] - '0');
    return i > start;
}
}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        throw EConvertError("Invalid argument to date encode");
    return static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kEpochOffsetDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    return ((hour * 60.0 + minute) * 60.0 * 1000.0 + second * 1000.0 + millisecond) / kMsPerDay;
}

namespace {
// Whole milliseconds since 1899-12-30, rounded as the library rounds.
long long ToMilliseconds(TDateTime value) { return std::llround(value * kMsPerDay); }
}  // namespace

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    long long ms = ToMilliseconds(value);
    // Floor division keeps values before the epoch on the earlier day: ms = -1 gives days = -1,
    // not 0.
    long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    CivilFromDays(days - kEpochOffsetDays, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    long long ms = ToMilliseconds(value) % 86400000;
    // % keeps the sign, so adding one day brings a negative count into 0..86399999: ms = -1 reads
    // as 23:59:59.999.
    if (ms < 0) ms += 86400000;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    millisecond = static_cast<int>(ms % 1000);
}

AnsiString DateToStr(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return AnsiString::Format("%02d.%02d.%04d", d, m, y);
}

AnsiString TimeToStr(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return AnsiString::Format("%02d:%02d:%02d", h, n, s);
}

AnsiString DateTimeToStr(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    // Only an exact midnight after rounding prints the date alone; milliseconds are never printed.
    if (h == 0 && n == 0 && s == 0 && ms == 0) return DateToStr(value);
    return DateToStr(value) + " " + TimeToStr(value);
}

TDateTime StrToDateTime(const AnsiString& text) {
    const std::string s = text.Trim().str();
    size_t i = 0;
    int d, m, y;
    if (!ReadField(s, i, 2, d) || i >= s.size() || s[i++] != '.') RaiseNotDate(text);
    if (!ReadField(s, i, 2, m) || i >= s.size() || s[i++] != '.') RaiseNotDate(text);
    // The digit count picks the two-digit window: "24" gives 2024, "50" gives 1950, "5" gives
    // 2005, but "024" stays year 24.
    size_t yearStart = i;
    if (!ReadField(s, i, 4, y)) RaiseNotDate(text);
    // Two-digit years fall into 1950..2049, as the library's default window does.
    if (i - yearStart <= 2) y += y < 50 ? 2000 : 1900;
    // Checked here so bad text raises the not-a-date message rather than EncodeDate's argument
    // error.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) RaiseNotDate(text);
    TDateTime result = EncodeDate(y, m, d);
    if (i == s.size()) return result;
    if (s[i] != ' ') RaiseNotDate(text);
    while (i < s.size() && s[i] == ' ') ++i;
    int h, n, sec = 0;
    if (!ReadField(s, i, 2, h) || i >= s.size() || s[i++] != ':') RaiseNotDate(text);
    if (!ReadField(s, i, 2, n)) RaiseNotDate(text);
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadField(s, i, 2, sec)) RaiseNotDate(text);
    }
    if (i != s.size() || h > 23 || n > 59 || sec > 59) RaiseNotDate(text);
    return result + EncodeTime(h, n, sec, 0);
}

}  // namespace vcl

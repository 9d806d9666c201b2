// Clocks and the FILETIME / SYSTEMTIME / DOS date conversions.
#include <ctime>

#include "platform/win32/errors.h"
#include "platform/win32/internal.h"
#include "platform/win32/text.h"

namespace {

// FILETIME ticks are 100-nanosecond units, so one second is 10,000,000 of them.
constexpr int64_t kTicksPerSecond = 10000000;
// 86,400 seconds times 10,000,000 gives 864,000,000,000 ticks per day.
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

// Joins the two 32-bit halves into one count; a value with the top bit set comes out negative, and
// every caller below rejects it.
int64_t TicksOf(const FILETIME& ft) {
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                                ft.dwLowDateTime);
}

// Splits a count back into its low and high 32 bits; callers pass only counts they have checked to
// be zero or more.
FILETIME FromTicks(int64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

// Civil date <-> days since 1970-01-01 (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day falls at the end of its year: 2000-02-29 is handled
    // as the last month of 1999.
    y -= m <= 2;
    // Floors the division for years before 0: y = -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March 1 gives 0 and January 1 gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 146,097 days, and the last constant makes 1970-01-01 come out as 0: y = 1969, era
    // 4, yoe 369, doy 306, doe 135,080, and 584,388 + 135,080 - 719,468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970, month 1, day 1.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Strips the leap days from the day of the era to get the year within the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0, turned back into 1 to 12 below.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Expects month 1 to 12 and indexes the table with it; SystemTimeToFileTime checks the month
// before it calls this.
unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

SYSTEMTIME FromTm(const std::tm& tm, int milliseconds) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    // A tm second of 60, a leap second, is clamped to 59 so SystemTimeToFileTime still accepts the
    // result.
    st.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    st.wMilliseconds = static_cast<WORD>(milliseconds);
    return st;
}

BOOL Fail() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

// A null pointer is ignored; when FixedLocalTime fills the record, the clock is not read.
void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime == nullptr) return;
    if (win32::detail::FixedLocalTime(lpSystemTime)) return;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    *lpSystemTime = FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    if (lpFileTime == nullptr || lpLocalFileTime == nullptr) return Fail();
    int64_t ticks = TicksOf(*lpFileTime);
    if (ticks < 0) return Fail();
    // Whole seconds since 1970; the offset is taken from the local zone at that instant.
    time_t seconds =
        static_cast<time_t>((ticks - win32::detail::kFileTimeUnixOffset) / kTicksPerSecond);
    std::tm tm{};
    if (::localtime_r(&seconds, &tm) == nullptr) return Fail();
    // tm_gmtoff is seconds east of UTC: +3600 adds 36,000,000,000 ticks.
    int64_t local = ticks + static_cast<int64_t>(tm.tm_gmtoff) * kTicksPerSecond;
    // A zone west of UTC can push a time near the start of the range below zero.
    if (local < 0) return Fail();
    *lpLocalFileTime = FromTicks(local);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr) return Fail();
    int64_t ticks = TicksOf(*lpFileTime);
    if (ticks < 0) return Fail();
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days - kDays1601To1970, &year, &month, &day);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    // Sunday is 0: days = 6 gives 0.
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st.wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
    st.wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60) % 60);
    st.wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
    st.wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
    *lpSystemTime = st;
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr) return Fail();
    const SYSTEMTIME& st = *lpSystemTime;
    // The month is checked before DaysInMonth runs, and || stops at the first failed test, so the
    // table is never indexed out of range.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999)
        return Fail();
    int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    // 1601-01-01 00:00:00.000 gives 0 ticks; each millisecond adds 10,000.
    int64_t ticks =
        days * kTicksPerDay +
        ((st.wHour * 3600LL + st.wMinute * 60LL + st.wSecond) * 1000 + st.wMilliseconds) * 10000;
    *lpFileTime = FromTicks(ticks);
    return TRUE;
}

// The date packs the year since 1980, the month and the day, and the time packs hours, minutes and
// two-second units: a seconds field of 29 gives 58. An all-zero date has month 0 and day 0, which
// SystemTimeToFileTime rejects; it also checks lpFileTime.
BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, LPFILETIME lpFileTime) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(1980 + (wFatDate >> 9));
    st.wMonth = static_cast<WORD>((wFatDate >> 5) & 0x0F);
    st.wDay = static_cast<WORD>(wFatDate & 0x1F);
    st.wHour = static_cast<WORD>(wFatTime >> 11);
    st.wMinute = static_cast<WORD>((wFatTime >> 5) & 0x3F);
    st.wSecond = static_cast<WORD>((wFatTime & 0x1F) * 2);
    return SystemTimeToFileTime(&st, lpFileTime);
}

/*
 * Tests the layer's time conversions. FILETIME values are handled as one 64-bit count of 100 ns
 * ticks through Ticks and FromTicks. The tests cover round trips through SYSTEMTIME, rejected
 * impossible dates, DOS date and time fields, and local time. TimeZoneTest sets TZ to a fixed rule
 * and restores it afterwards, clearing any fixed local time, so the local time results are the
 * same on every machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win32/win32.h"

namespace {

ULONGLONG Ticks(const FILETIME& ft) {
    // The high word goes in the upper 32 bits and the low word in the lower ones.
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

TEST(FileTimes, ConvertToAndFromSystemTimes) {
    struct Case {
        ULONGLONG ticks;
        SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
    };
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                      // a Monday
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},  // a Thursday
        {132223104000000000ull, {2020, 1, 3, 1, 0, 0, 0, 0}},  // a Wednesday
        {132223104000000000ull + 59 * 864000000000ull + 10000 * 1234,
         {2020, 2, 6, 29, 0, 0, 1, 234}},
        {0x01D9E2A3C5B6A700ull, {2023, 9, 5, 8, 22, 28, 20, 876}},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        FILETIME ft = FromTicks(c.ticks);
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << c.ticks;
        EXPECT_EQ(st.wYear, c.st.wYear) << c.ticks;
        EXPECT_EQ(st.wMonth, c.st.wMonth) << c.ticks;
        EXPECT_EQ(st.wDay, c.st.wDay) << c.ticks;
        EXPECT_EQ(st.wDayOfWeek, c.st.wDayOfWeek) << c.ticks;
        EXPECT_EQ(st.wHour, c.st.wHour) << c.ticks;
        EXPECT_EQ(st.wMinute, c.st.wMinute) << c.ticks;
        EXPECT_EQ(st.wSecond, c.st.wSecond) << c.ticks;
        EXPECT_EQ(st.wMilliseconds, c.st.wMilliseconds) << c.ticks;
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        // SYSTEMTIME holds only whole milliseconds, so the ticks below 10000 are lost on the way
        // back.
        EXPECT_EQ(Ticks(back), c.ticks - c.ticks % 10000) << c.ticks;
    }
    // A value with the top bit set is refused.
    FILETIME tooLate = FromTicks(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
}

TEST(FileTimes, RefuseImpossibleSystemTimes) {
    // Each entry breaks one rule: 29 February in a non-leap year, month 13, 31 April, hour 24,
    // minute 60, 1000 ms, a year before 1601, and month 0.
    const SYSTEMTIME bad[] = {
        {2021, 2, 0, 29, 0, 0, 0, 0},  {2020, 13, 0, 1, 0, 0, 0, 0}, {2020, 4, 0, 31, 0, 0, 0, 0},
        {2020, 1, 0, 1, 24, 0, 0, 0},  {2020, 1, 0, 1, 0, 60, 0, 0}, {2020, 1, 0, 1, 0, 0, 0, 1000},
        {1600, 12, 0, 31, 0, 0, 0, 0}, {2020, 0, 0, 1, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& st : bad) {
        FILETIME ft{};
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft))
            << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        // Each refusal sets ERROR_INVALID_PARAMETER.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(DosDates, ConvertWithoutATimeZoneShift) {
    struct Case {
        WORD date;
        WORD time;
        bool ok;
        SYSTEMTIME st;
    };
    // The expected times equal the DOS fields with no zone offset, and the seconds come in steps
    // of two, as in the DOS time format. Day of week is not compared in the loop below.
    const Case cases[] = {
        {0x0021, 0x0000, true, {1980, 1, 2, 1, 0, 0, 0, 0}},
        {0x5A8F, 0x7C1D, true, {2025, 4, 2, 15, 15, 32, 58, 0}},
        {0xFF9F, 0xBF7D, true, {2107, 12, 6, 31, 23, 59, 58, 0}},
        {0x0000, 0x0000, false, {}},  // an unset date
        {0x5A80, 0x0000, false, {}},  // day 0
        {0x5A8F, 0xC000, false, {}},  // hour 24
        {0x5A8F, 0x0780, false, {}},  // minute 60
        {0x5A8F, 0x001E, false, {}},  // 60 seconds
        {0x5A5E, 0x0000, false, {}},  // February 30
    };
    for (const Case& c : cases) {
        FILETIME ft{};
        EXPECT_EQ(DosDateTimeToFileTime(c.date, c.time, &ft) != FALSE, c.ok)
            << std::hex << c.date << " " << c.time;
        if (!c.ok) continue;
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(st.wYear, c.st.wYear);
        EXPECT_EQ(st.wMonth, c.st.wMonth);
        EXPECT_EQ(st.wDay, c.st.wDay);
        EXPECT_EQ(st.wHour, c.st.wHour);
        EXPECT_EQ(st.wMinute, c.st.wMinute);
        EXPECT_EQ(st.wSecond, c.st.wSecond);
    }
}

class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TEST_F creates a new fixture for each test, so the saved value always belongs to the run
        // that is changing TZ.
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
        // An unset TZ must be unset again afterwards, since an empty value is different from no
        // value.
        hadTz_ = tz != nullptr;
        // Central European time with its summer rule, written out so no zone files are needed.
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    void TearDown() override {
        if (hadTz_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        win32::SetFixedLocalTime(nullptr);
    }
    std::string saved_;
    bool hadTz_ = false;
};

TEST_F(TimeZoneTest, LocalFileTimesUseTheOffsetOfThatMoment) {
    struct Case {
        SYSTEMTIME utc;
        WORD localHour;
    };
    const Case cases[] = {
        {{2023, 1, 0, 15, 12, 0, 0, 0}, 13},  // winter: +1
        {{2023, 7, 0, 15, 12, 0, 0, 0}, 14},  // summer: +2
    };
    for (const Case& c : cases) {
        FILETIME utc{}, local{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        // The offset is taken for the moment being converted, not for the current one, so the two
        // cases differ by an hour.
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
        EXPECT_EQ(st.wHour, c.localHour) << c.utc.wMonth;
    }
}

TEST_F(TimeZoneTest, FixedClockDrivesLocalTime) {
    const SYSTEMTIME fixed = {2024, 7, 3, 17, 9, 30, 15, 250};
    win32::SetFixedLocalTime(&fixed);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    // GetLocalTime returns the fixed SYSTEMTIME unchanged, byte for byte.
    EXPECT_EQ(std::memcmp(&local, &fixed, sizeof fixed), 0);
    win32::SetFixedLocalTime(nullptr);
    GetLocalTime(&local);
    // With the fixed time cleared, the real clock answers; the test only checks that the values
    // are plausible.
    EXPECT_GE(local.wYear, 2024);
    EXPECT_LE(local.wMonth, 12);
}

}  // namespace

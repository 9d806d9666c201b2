// Sizes, durations, the remaining-time text and the fixed-field helpers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/tavro/settings/settings.h"
#include "core/tavro/text/format.h"
#include "core/tavro/text/processing_time.h"
#include "tests/support/core/tavro_fixture.h"

namespace {

class Formatting : public tavrotest::ProgramFolderTest {};

TEST_F(Formatting, SizesInKilobytes) {
    struct Case {
        uint64_t bytes;
        const char* expected;
    };
    // Any non-zero size below 1024 shows as 1 KB. Larger sizes are truncated, so 2047 gives 1.
    // Digits are grouped in threes by blanks, but with at most two blanks, so 1234567890 gives
    // "1234 567 890". The largest value divided by 1024 is 18014398509481983.
    const Case cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1023, "1 KB"},
        {1024, "1 KB"},
        {2047, "1 KB"},
        {1024ull * 999, "999 KB"},
        {1024ull * 1000, "1 000 KB"},
        {1048576, "1 024 KB"},
        {1024ull * 999999, "999 999 KB"},
        {1073741824, "1 048 576 KB"},
        {1024ull * 1234567890, "1234 567 890 KB"},  // never more than two blanks
        {0xFFFFFFFFFFFFFFFFull, "18014398509 481 983 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatSizeKB(c.bytes), c.expected);
    }
}

TEST_F(Formatting, SizesInGigabytes) {
    struct Case {
        uint64_t count;
        int32_t unit;
        const char* expected;
    };
    // The result is count times unit bytes divided by 1073741824, with two decimals. For example,
    // 1953525168 × 512 = 1000204886016 bytes, which is about 931.51, and 26214400 × 512 =
    // 13421772800, which is exactly 12.5.
    const Case cases[] = {
        {1, 1073741824, "1.00 Gb"},
        {1953525168, 512, "931.51 Gb"},
        {0, 512, "0.00 Gb"},
        {26214400, 512, "12.50 Gb"},
        // A product beyond 64 bits does not wrap.
        {0xFFFFFFFFFFFFFFFFull, 4096, "70368744177664.00 Gb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatSizeGb(c.count, c.unit), c.expected);
    }
}

// A locale with a decimal comma still gives a point. The locale is built
// into the scratch folder from the system's locale sources (package locales).
TEST_F(Formatting, GigabytesUnderACommaLocale) {
    const std::string locales = Path("locales");
    std::filesystem::create_directories(locales);
    const std::string build =
        "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0)
        << "cannot build a de_DE locale: localedef or /usr/share/i18n/locales missing "
           "(scripts/setup.sh installs the Debian package locales)";
    // LOCPATH makes setlocale look in the scratch folder for the locale just built.
    setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale really writes a comma
    EXPECT_EQ(FormatSizeGb(1, 1073741824), "1.00 Gb");
    EXPECT_EQ(FormatSizeGb(1953525168, 512), "931.51 Gb");
    // The C locale is restored and LOCPATH removed so later tests format numbers as before.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

TEST_F(Formatting, DurationWords) {
    struct Case {
        int32_t n;
        const char* hours;
        const char* minutes;
    };
    // Zero gives an empty text. Numbers ending in 1 take the singular word (21, 31, 101 and 111),
    // while 11 takes the plural, and so does -1.
    const Case cases[] = {
        {0, "", ""},
        {1, "1 hour", "1 minute"},
        {2, "2 hours", "2 minutes"},
        {11, "11 hours", "11 minutes"},
        {20, "20 hours", "20 minutes"},
        {21, "21 hour", "21 minute"},
        {25, "25 hours", "25 minutes"},
        {31, "31 hour", "31 minute"},
        {101, "101 hour", "101 minute"},
        {111, "111 hour", "111 minute"},
        {-1, "-1 hours", "-1 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(FormatDurationHours(c.n), c.hours);
        EXPECT_EQ(FormatDurationMinutes(c.n), c.minutes);
    }
    EXPECT_EQ(FormatDurationSeconds(1), "1 second");
    EXPECT_EQ(FormatDurationSeconds(59), "59 seconds");
}

TEST_F(Formatting, RemainingTime) {
    struct Case {
        int32_t seconds;
        const char* expected;
    };
    // Zero or negative seconds give " please wait ". Times under an hour start with a blank, times
    // from an hour on do not. Zero parts are left out, so 3601 gives "1 hour 1 second", and 90061
    // = 25 × 3600 + 61 gives 25 hours, 1 minute and 1 second.
    const Case cases[] = {
        {0, " please wait "},      {-1, " please wait "},
        {-3600, " please wait "},  {5, " 5 seconds"},
        {60, " 1 minute"},         {65, " 1 minute 5 seconds"},
        {3600, "1 hour"},          {3725, "1 hour 2 minutes 5 seconds"},
        {3601, "1 hour 1 second"}, {90061, "25 hours 1 minute 1 second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatRemainingTime(c.seconds), c.expected);
    }
}

TEST_F(Formatting, LineBreaksBecomeBlanks) {
    char text[] = "a\r\nb\rc\nd";
    // CR and LF each become one blank, so "\r\n" turns into two blanks. A null pointer must be
    // accepted.
    CrLfToBlanks(text);
    EXPECT_STREQ(text, "a  b c d");
    CrLfToBlanks(static_cast<char*>(nullptr));
}

TEST_F(Formatting, TrailingBlanksOfFixedFields) {
    struct Case {
        const char* field;
        uint32_t length;
        const char* expected;
    };
    const Case cases[] = {
        {"AB  ", 4, "AB"}, {"ABCD", 4, "ABCD"},  // the NUL goes at position length
        {"    ", 4, ""},   {" A  ", 4, " A"},
        {"", 0, ""},  // an empty field: nothing outside it is read
        {"TXT", 3, "TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Exactly length + 1 bytes, so a read outside the field is caught.
        std::vector<char> field(c.length + 1, '#');
        std::memcpy(field.data(), c.field, c.length);
        TrimTrailingBlanks(field.data(), c.length);
        EXPECT_STREQ(field.data(), c.expected);
    }
}

TEST_F(Formatting, IntegersAsText) {
    EXPECT_EQ(IntToAnsi(0), "0");
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int.
    EXPECT_EQ(IntToAnsi(-2147483647 - 1), "-2147483648");
}

// The elapsed-time line goes to the information log only while enabled.
struct Status {
    // This holds just the two members that StartTick and ShowProcessingTime use, since both take
    // the status type as a template parameter.
    uint32_t StartTick = 0;
    void (*LogInfo)(const char*) = nullptr;
};
// Collects every text passed to the LogInfo callback, in order.
std::vector<std::string> infoLines;
void RecordInfo(const char* text) { infoLines.push_back(text); }

TEST_F(Formatting, ProcessingTimeLine) {
    Status status;
    status.LogInfo = &RecordInfo;
    StartTick(&status);
    ShowProcessingTime(&status, "Listing");
    // Until Debug.ShowProcessingTime is written as true, no line is logged.
    EXPECT_TRUE(infoLines.empty());
    Settings::WriteBool("Debug.ShowProcessingTime", true);
    ShowProcessingTime(&status, std::string("Listing"));
    ASSERT_EQ(infoLines.size(), 1u);
    // The line gives the elapsed time both in milliseconds and in seconds.
    EXPECT_TRUE(std::regex_match(
        infoLines[0], std::regex("Listing completed in [0-9]+ ms  \\([0-9]+ seconds\\)")))
        << infoLines[0];
    status.LogInfo = nullptr;
    ShowProcessingTime(&status, "Listing");  // no callback: nothing happens
    // A null status pointer must also be accepted.
    ShowProcessingTime<Status>(nullptr, "Listing");
}

}  // namespace

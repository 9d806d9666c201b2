/*
 * Table tests of the helper routines: integer parsing with its errors, splitting file names,
 * one-based substrings, case mapping, and date text in day.month.year form. Integers may be
 * decimal or hex. File names split at either slash or backslash and at the last dot. Case mapping
 * is plain ASCII or wider. Each table loop uses SCOPED_TRACE, so a failing case reports its input.
 */
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* text;
    bool valid;
    int value;
};

// Hex is written with $ or 0x: $1F is 31 and 0x10 is 16. Leading spaces are accepted but a
// trailing space fails, as do values one past either end of int. Every failing case must both
// throw and make StrToIntDef return the default -99.
TEST(StrToInt, AcceptsWhatTheLibraryAcceptsAndRaisesOtherwise) {
    const IntCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-17", true, -17},
        {"+5", true, 5},
        {"  12", true, 12},
        {"$1F", true, 31},
        {"0x10", true, 16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            EXPECT_THROW(StrToInt(c.text), EConvertError);
            EXPECT_EQ(StrToIntDef(c.text, -99), -99);
        }
    }
}

TEST(StrToInt, ErrorTextNamesTheValue) {
    try {
        StrToInt("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
}

struct PathCase {
    const char* name;
    const char* ext;
    const char* file;
};

// Only the part after the last separator counts, so a dot in a folder name gives no extension. A
// colon also ends the folder part, as in C:x.y. A leading dot makes the whole name the extension,
// and a trailing dot gives ".".
TEST(FileNames, SplitAtEitherSeparatorAndTheLastDot) {
    const PathCase cases[] = {
        {"a.txt", ".txt", "a.txt"},
        {"C:\\dir\\b.tar.gz", ".gz", "b.tar.gz"},
        {"/home/u/x", "", "x"},
        {"dir.d/file", "", "file"},
        {"dir.d\\file", "", "file"},
        {".hidden", ".hidden", ".hidden"},
        {"name.", ".", "name."},
        {"C:x.y", ".y", "x.y"},
        {"", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
    }
}

// SubString counts from 1 and clamps. From 5 with length 100 gives the rest, "ver". Starting at 8,
// past the 7 characters, gives "". Start 0 with length 2 yields only "R", covering positions 0 and
// 1. Indexing outside 1..7 throws out_of_range.
TEST(AnsiString, OneBasedPositionsAndOutOfRangeSubstrings) {
    AnsiString s = "Recover";
    EXPECT_EQ(s.SubString(1, 3), "Rec");
    EXPECT_EQ(s.SubString(5, 100), "ver");
    EXPECT_EQ(s.SubString(8, 1), "");
    EXPECT_EQ(s.SubString(0, 2), "R");
    EXPECT_EQ(s.SubString(3, 0), "");
    EXPECT_EQ(s[1], 'R');
    EXPECT_THROW(s[0], std::out_of_range);
    EXPECT_THROW(s[8], std::out_of_range);
    EXPECT_EQ(AnsiString(7) + "x", "7x");
}

TEST(CaseMapping, PlainCaseIsAsciiAndAnsiCaseCoversLetters) {
    EXPECT_EQ(UpperCase("abc\xd0\xb4"), "ABC\xd0\xb4");  // д stays in the ASCII form
    EXPECT_EQ(AnsiUpperCase("abc \xd0\xb4\xd1\x91\xc3\xa9"),
              "ABC \xd0\x94\xd0\x81\xc3\x89");                                         // дёé
    EXPECT_EQ(AnsiLowerCase("\xd0\x9f\xd0\xa0\xc3\x89"), "\xd0\xbf\xd1\x80\xc3\xa9");  // ПРÉ
    // A stray byte of broken UTF-8 passes through unchanged.
    EXPECT_EQ(AnsiUpperCase("a\xff"
                            "b"),
              "A\xff"
              "B");
    // ß has no upper case of the same length; it stays.
    EXPECT_EQ(AnsiUpperCase("\xc3\x9f"), "\xc3\x9f");
}

// Day 0 prints as 30.12.1899, and a whole date prints with no time part. Parsing accepts one-digit
// fields and a time without seconds.
TEST(DateTime, TextRoundTripsAndOmitsMidnight) {
    TDateTime d = vcl::EncodeDate(2024, 2, 29) + vcl::EncodeTime(13, 5, 9, 0);
    EXPECT_EQ(DateTimeToStr(d), "29.02.2024 13:05:09");
    EXPECT_DOUBLE_EQ(StrToDateTime("29.02.2024 13:05:09"), d);
    EXPECT_EQ(DateTimeToStr(vcl::EncodeDate(1601, 1, 1)), "01.01.1601");
    EXPECT_EQ(DateTimeToStr(0), "30.12.1899");
    EXPECT_DOUBLE_EQ(StrToDateTime("1.2.2003 4:05"),
                     vcl::EncodeDate(2003, 2, 1) + vcl::EncodeTime(4, 5, 0, 0));
}

// Rejected are text that is not a date, impossible days, 29 February in a non-leap year, month 13,
// hour 24, minute 60, trailing text and four time fields.
TEST(DateTime, ParseRejectsWhatIsNotADate) {
    const char* bad[] = {"00.00.000?",
                         "",
                         "31.04.2024",
                         "29.02.2023",
                         "1.1",
                         "12.13.2020",
                         "01.01.2020 24:00",
                         "01.01.2020 10:60",
                         "01.01.2020x",
                         "01.01.2020 1:2:3:4"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StrToDateTime(text), EConvertError);
    }
}

// Dates before 30.12.1899 are negative values; 15.06.1800 must decode back to the same parts.
TEST(DateTime, NegativeValuesBeforeTheEpochDecode) {
    int y, m, d;
    vcl::DecodeDate(vcl::EncodeDate(1800, 6, 15), y, m, d);
    EXPECT_EQ(y, 1800);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(d, 15);
}

}  // namespace

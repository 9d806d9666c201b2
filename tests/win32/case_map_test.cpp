/*
 * Checks that win32::UpperCaseOf and win32::LowerCaseOf map each single code point exactly as
 * QChar does, over the whole range from 0 to U+10FFFF, and adds hand-picked examples that include
 * characters with no single-code-point upper case.
 */
#include "platform/win32/case_map.h"

#include <gtest/gtest.h>

#include <QChar>

namespace {

// The tables replace Qt's: every code point maps as QChar maps it.
TEST(CaseMap, AgreesWithQtOnEveryCodePoint) {
    // The loop stops after ten mismatches, which keeps the failure output short.
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF && differences < 10; ++c) {
        if (win32::UpperCaseOf(c) != QChar::toUpper(c)) {
            ADD_FAILURE() << "upper case of U+" << std::hex << uint32_t(c);
            ++differences;
        }
        if (win32::LowerCaseOf(c) != QChar::toLower(c)) {
            ADD_FAILURE() << "lower case of U+" << std::hex << uint32_t(c);
            ++differences;
        }
    }
}

TEST(CaseMap, Examples) {
    EXPECT_EQ(win32::UpperCaseOf(U'q'), U'Q');
    EXPECT_EQ(win32::UpperCaseOf(U'ж'), U'Ж');
    // Final sigma maps to capital sigma, and ǆ maps to Ǆ, not to the titlecase form. ß has no
    // single-code-point upper case, so it maps to itself.
    EXPECT_EQ(win32::UpperCaseOf(U'ς'), U'Σ');
    EXPECT_EQ(win32::UpperCaseOf(U'ǆ'), U'Ǆ');
    EXPECT_EQ(win32::UpperCaseOf(U'ß'), U'ß');
    EXPECT_EQ(win32::LowerCaseOf(U'Ǆ'), U'ǆ');
    EXPECT_EQ(win32::LowerCaseOf(U'\U00010400'), U'\U00010428');  // Deseret
    EXPECT_EQ(win32::LowerCaseOf(U'7'), U'7');
}

}  // namespace

/*
 * Tests code page conversion and upper-casing in the Win32 layer. ToWide and ToBytes use the usual
 * two calls: a size query with no output buffer, then a conversion into a buffer of exactly that
 * size, which must return the same count. The tests cover round trips in each page, the counting
 * rules for NUL-terminated input and small buffers, rejected parameters, replacement of unmappable
 * or invalid text, and byte-length-preserving upper case.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"

namespace {

std::u16string ToWide(UINT page, const std::string& bytes) {
    // Output size 0 makes the call return the needed length only; an error or empty input gives 0.
    int n = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(n), u'\0');
    // Skipping the second call when n is 0 leaves an empty result, since the same call with size 0
    // would only be another size query.
    if (n > 0) {
        EXPECT_EQ(MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      wide.data(), n),
                  n);
    }
    return wide;
}

std::string ToBytes(UINT page, const std::u16string& wide, const char* fallback = nullptr,
                    BOOL* used = nullptr) {
    // fallback and used pass straight through, so tests can check replacement characters and the
    // flag that reports their use.
    int n = WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                fallback, used);
    std::string bytes(static_cast<size_t>(n), '\0');
    if (n > 0) {
        EXPECT_EQ(WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()),
                                      bytes.data(), n, fallback, used),
                  n);
    }
    return bytes;
}

TEST(CodePages, RoundTripsInEachPage) {
    struct Case {
        UINT page;
        std::string bytes;
        std::u16string wide;
    };
    const Case cases[] = {
        {CP_UTF8, "plain", u"plain"},
        {CP_ACP, "Привет, мир", u"Привет, мир"},
        {CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},  // a pair of surrogates
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {1251, "\xA8\xB8\xB9\x88", u"Ёё№€"},
        {1251, "\x98", u"\u0098"},  // the unassigned byte maps to its C1 control
        {437, "\x80\x81\x9A\xE1\xFE", u"ÇüÜß■"},
        {CP_OEMCP, "\xB3\xC4\xDA", u"│─┌"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWide(c.page, c.bytes), c.wide) << c.page << " " << c.bytes;
        // Each case is checked in both directions, so the mapping is one-to-one for these samples.
        EXPECT_EQ(ToBytes(c.page, c.wide), c.bytes) << c.page << " " << c.bytes;
    }
    // Every byte of the single-byte pages comes back unchanged.
    for (UINT page : {1251u, 437u}) {
        std::string all;
        // Bytes 1 to 255 are used, since a 0 byte inside the string is a character of its own.
        for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
        EXPECT_EQ(ToBytes(page, ToWide(page, all)), all) << page;
    }
}

TEST(CodePages, SizeQueriesAndNulTerminatedInput) {
    // -1: the NUL is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "héllo", -1, nullptr, 0), 6);
    // é takes two bytes in UTF-8, so the 5 characters plus NUL need 7 bytes.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"héllo", -1, nullptr, 0, nullptr, nullptr), 7);
    char out[7];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"héllo", -1, out, sizeof out, nullptr, nullptr), 7);
    EXPECT_STREQ(out, "héllo");
    // Too small: nothing written, ERROR_INSUFFICIENT_BUFFER.
    char small[4] = {'a', 'b', 'c', 'd'};
    // 4 bytes is less than the 7 needed, so the call returns 0 rather than a truncated count.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"héllo", -1, small, sizeof small, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char16_t wide[3];
    // 4 input bytes give 4 characters, which do not fit in 3.
    EXPECT_EQ(MultiByteToWideChar(1251, 0, "abcd", 4, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePages, ParameterRules) {
    char out[8];
    char16_t wide[8];
    struct Case {
        const char* what;
        int result;
    };
    // Each result is computed while the array is built, before the loop, so the SetLastError in
    // the loop affects nothing; 450 makes one call again to check its error code.
    const Case cases[] = {
        {"unknown page", MultiByteToWideChar(932, 0, "a", 1, wide, 8)},
        {"zero input", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8)},
        {"null input", WideCharToMultiByte(CP_UTF8, 0, nullptr, 1, out, 8, nullptr, nullptr)},
        {"UTF-8 with a default character",
         WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, "?", nullptr)},
        {"negative output size", MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -2)},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(c.result, 0) << c.what;
    }
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, UnmappableAndInvalidText) {
    BOOL used = FALSE;
    // The one unmappable character becomes the given " ", and used reports that the fallback was
    // needed.
    EXPECT_EQ(ToBytes(1251, u"a中b", " ", &used), "a b");
    EXPECT_TRUE(used);
    // used starts TRUE to show that the call clears it when everything maps.
    used = TRUE;
    EXPECT_EQ(ToBytes(437, u"abc", nullptr, &used), "abc");
    EXPECT_FALSE(used);
    // Without a fallback each unmappable character becomes "?", and the surrogate pair counts as
    // one character, so two characters give two bytes.
    EXPECT_EQ(ToBytes(437, u"я\U0001F600"), "??");  // a surrogate pair is one character
    // Invalid UTF-8 becomes U+FFFD, or fails when asked to.
    EXPECT_EQ(ToWide(CP_UTF8,
                     "a\xFF"
                     "b\xC3"),
              u"a\uFFFDb\uFFFD");
    EXPECT_EQ(ToWide(CP_UTF8, "\xC0\xAF"), u"\uFFFD\uFFFD");  // an overlong slash
    char16_t wide[8];
    // MB_ERR_INVALID_CHARS turns the same replacement into a failure, with no partial output
    // count.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // A lone surrogate becomes U+FFFD in UTF-8.
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(lone, 3)), "x\xEF\xBF\xBDy");
}

TEST(UpperCase, KeepsTheByteLength) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Upper-casing works in place on UTF-8 text and never changes the byte length. A letter whose
    // upper case has a different length, such as ß or ı, stays as it is.
    const Case cases[] = {
        {"abc xyz 09", "ABC XYZ 09"},
        {"привет ёж", "ПРИВЕТ ЁЖ"},
        {"çàé ÿ", "ÇÀÉ Ÿ"},
        {"straße", "STRAßE"},  // ß has no single upper-case letter
        {"ı", "ı"},            // dotless i would become the one-byte I: left alone
        {"ǆ", "Ǆ"},
        {"a\xFF"
         "b",
         "A\xFF"
         "B"},  // a stray byte stays
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        // CharUpperA returns the pointer it was given, and CharUpperBuffA returns the count it
        // processed.
        EXPECT_EQ(CharUpperA(text.data()), text.data());
        EXPECT_EQ(text, c.out) << c.in;
        std::string buffered = c.in;
        EXPECT_EQ(CharUpperBuffA(buffered.data(), static_cast<DWORD>(buffered.size())),
                  buffered.size());
        EXPECT_EQ(buffered, c.out) << c.in;
    }
    // The buffer form stops at its count, even inside a character.
    std::string part = "abcжж";
    // 6 bytes cover "abc" (3), the first ж (2) and half of the second, so only the first ж
    // changes.
    CharUpperBuffA(part.data(), 6);
    EXPECT_EQ(part, "ABCЖж");
    // A character passed in the pointer's value.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{'q'}))),
              uintptr_t{'Q'});
}

}  // namespace

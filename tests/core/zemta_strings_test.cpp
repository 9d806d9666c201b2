// The engine's wide string and its path helpers.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/zemta/unicode_string.h"
#include "core/zemta/zemta_paths.h"
#include "platform/win32/win32.h"
#include "tests/support/core/zemta_fixture.h"

using ZEMTA::UnicodeString;

namespace {

// Building the std::string copies the narrow text while `s` is still alive; `s` is destroyed at
// the end of the call.
std::string Narrow(UnicodeString s) { return s.ToNarrow(); }

// Each row is checked three ways: FromAnsi must give the expected UTF-16, ToNarrow must give back
// the same bytes, and AppendAnsi onto an empty string must match FromAnsi. The four-byte row
// becomes two UTF-16 units.
TEST(UnicodeStringText, EightBitTextIsUtf8BothWays) {
    struct Case {
        const char* utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},              // é: one character, not two sign-extended bytes
        {"\xD0\x90", u"\u0410"},              // Cyrillic A
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
        {"C:\\\xD0\x9F\xD1\x80\xD0\xB8\\a.img", u"C:\\\u041F\u0440\u0438\\a.img"},
    };
    for (const auto& c : cases) {
        UnicodeString s = UnicodeString::FromAnsi(c.utf8);
        EXPECT_EQ(s.Text(), c.wide) << c.utf8;
        EXPECT_STREQ(s.ToNarrow(), c.utf8);
        UnicodeString appended;
        appended.AppendAnsi(c.utf8);
        EXPECT_EQ(appended.Text(), c.wide);
    }
}

// The invalid byte becomes U+FFFD, and ToNarrow writes that as its three-byte UTF-8 form, so such
// input does not round-trip.
TEST(UnicodeStringText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    // A lone byte above 0x7F (a Windows-1251 or Latin-1 letter) is not widened bytewise.
    EXPECT_EQ(UnicodeString::FromAnsi("a\xE9z").Text(), u"a\uFFFDz");
    EXPECT_STREQ(UnicodeString::FromAnsi("\xE9").ToNarrow(), "\xEF\xBF\xBD");
}

// The table fixes the parse. Leading whitespace is skipped, then one optional sign and digits up
// to the first non-digit. "0x10" stops at 'x' and gives 0, and a lone "-" gives 0. Out-of-range
// values clamp to INT_MAX or INT_MIN instead of wrapping.
TEST(UnicodeStringText, ToIntReadsLikeAtoi) {
    struct Case {
        std::u16string text;
        int value;
    } cases[] = {
        {u" -12abc", -12},
        {u"+7", 7},
        {u"abc", 0},
        {u"", 0},
        {u"\t\n 42", 42},
        {u"-", 0},
        {u"0x10", 0},
        {u"2147483647", INT_MAX},
        {u"99999999999999999999", INT_MAX},
        {u"-99999999999999999999", INT_MIN},
        {u"-2147483648", INT_MIN},
    };
    // The message turns the UTF-16 input back into UTF-8 so a failing row can be read.
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeString::FromUtf16(c.text).ToInt(), c.value)
            << Narrow(UnicodeString::FromUtf16(c.text));
}

TEST(UnicodeStringText, FromIntGivesDecimalText) {
    EXPECT_EQ(Narrow(UnicodeString::FromInt(0)), "0");
    EXPECT_EQ(Narrow(UnicodeString::FromInt(-305)), "-305");
    // INT_MIN has no positive int counterpart, so this row checks that all of its digits still
    // come out.
    EXPECT_EQ(Narrow(UnicodeString::FromInt(INT_MIN)), "-2147483648");
}

// Listers for Join. Both ignore the uint32_t argument and only fill the list.
void ListNothing(uint32_t, ZEMTA::UnicodeStringList&) {}
void ListAB(uint32_t, ZEMTA::UnicodeStringList& list) {
    list.emplace_back(u"A");
    list.emplace_back(u"B");
}

// An empty list gives "(none)". Otherwise the names are joined with "|" and no separator is added
// at either end.
TEST(UnicodeStringText, JoinNamesOrNone) {
    EXPECT_EQ(Narrow(UnicodeString::Join(5, ListNothing)), "(none)");
    EXPECT_EQ(Narrow(UnicodeString::Join(5, ListAB)), "A|B");
}

// FindLast returns the start index of the last match, or -1. An empty needle gives -1. In "aaa"
// the needle "aa" is found at 1, so matches may overlap.
TEST(UnicodeStringText, FindLastTable) {
    struct Case {
        std::u16string text, needle;
        int at;
    } cases[] = {
        {u"a\\b\\c", u"\\", 3}, {u"abc", u"\\", -1}, {u"abc", u"", -1},
        {u"", u"a", -1},        {u"aaa", u"aa", 1},  {u"abcabc", u"abc", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ZEMTA::FindLast(UnicodeString::FromUtf16(c.text), UnicodeString::FromUtf16(c.needle)),
            c.at);
}

// CharAt returns 0 for any index at or past the length, including UINT32_MAX. Equality compares
// length and case, not only the text up to a NUL.
TEST(UnicodeStringText, ReadingEdges) {
    UnicodeString abc(u"abc");
    EXPECT_EQ(abc.CharAt(2), u'c');
    EXPECT_EQ(abc.CharAt(3), 0);
    EXPECT_EQ(abc.CharAt(UINT32_MAX), 0);
    // A NUL is a character: the lengths differ.
    UnicodeString withNul = UnicodeString::FromUtf16(std::u16string(u"abc\0", 4));
    EXPECT_EQ(withNul.Length(), 4u);
    EXPECT_FALSE(abc == withNul);
    EXPECT_FALSE(UnicodeString(u"abc") == UnicodeString(u"ABC"));
    EXPECT_TRUE(UnicodeString(u"abc") == UnicodeString::FromAnsi("abc"));
    // Mid past the end is cut, never read beyond the text.
    EXPECT_EQ(Narrow(abc.Mid(1, 5)), "bc");
    // A start past the end yields an empty string, not a read beyond the text.
    EXPECT_EQ(Narrow(abc.Mid(7, 2)), "");
    EXPECT_EQ(Narrow(abc.Mid(0, 2)), "ab");
}

// The pointer taken before the append must still read "abc" afterwards, while a fresh c_str shows
// the new text. Building a string from c_str stops at the first NUL.
TEST(UnicodeStringText, TerminatedCopyKeepsItsTextUntilRebuilt) {
    UnicodeString s(u"abc");
    const char16_t* p = s.c_str();
    s.AppendAnsi("def");
    EXPECT_EQ(std::u16string(p), u"abc");
    EXPECT_EQ(std::u16string(s.c_str()), u"abcdef");
    // The sink sees a text up to its first NUL.
    UnicodeString withNul = UnicodeString::FromUtf16(std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(UnicodeString(withNul.c_str()).Length(), 2u);
}

// The string starts as 8 NULs. After writing through Data, SyncLength sets the length to the index
// of the first NUL, here 2. With no NUL the length stays 3.
TEST(UnicodeStringText, SyncLengthStopsAtFirstNul) {
    UnicodeString buffer(8, u'\0');
    buffer.Data()[0] = u'h';
    buffer.Data()[1] = u'i';
    buffer.SyncLength();
    EXPECT_EQ(Narrow(buffer), "hi");
    UnicodeString full(u"xyz");
    full.SyncLength();
    EXPECT_EQ(full.Length(), 3u);
}

// Appending to a copy leaves the original unchanged, and Concat builds a new value. Assign returns
// the string so calls chain, and AppendWide(nullptr) leaves the text as it was.
TEST(UnicodeStringText, CopiesAreIndependent) {
    UnicodeString a(u"one");
    UnicodeString b = a;
    b.AppendWide(u"two");
    a = UnicodeString::Concat(a, UnicodeString(u"!"));
    EXPECT_EQ(Narrow(a), "one!");
    EXPECT_EQ(Narrow(b), "onetwo");
    UnicodeString c = a;
    c.AppendAnsi("\xC3\xA9");
    EXPECT_EQ(Narrow(c), "one!\xC3\xA9");
    EXPECT_EQ(Narrow(a), "one!");
    a.Assign(u"x").AppendWide(nullptr);
    EXPECT_EQ(Narrow(a), "x");
}

// The 8-bit forms of assigning and joining: the text is UTF-8, the string
// taken from replaces or is left as it was.
TEST(UnicodeStringText, AnsiAssignAndConcatTable) {
    struct Case {
        const char* what;
        std::u16string before;
        const char* ansi;
        std::u16string assigned, joined;
    } cases[] = {
        {"ASCII", u"one", "two", u"two", u"onetwo"},
        {"a letter of two bytes", u"x", "\xC3\xA9", u"\u00E9", u"x\u00E9"},
        {"a surrogate pair", u"", "\xF0\x9F\x98\x80", u"\U0001F600", u"\U0001F600"},
        {"the empty text", u"keep", "", u"", u"keep"},
        {"NULL", u"keep", nullptr, u"", u"keep"},
        {"after a NUL character", std::u16string(u"a\0", 2), "b", u"b", std::u16string(u"a\0b", 3)},
    };
    // For each row, AssignAnsi must return the same object, and NULL or "" assign the empty text.
    // ConcatAnsi must leave `before` unchanged and append after its full length, so the last row
    // keeps the embedded NUL before "b".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UnicodeString before = UnicodeString::FromUtf16(c.before);
        UnicodeString target = before;
        EXPECT_EQ(&target.AssignAnsi(c.ansi), &target);
        EXPECT_EQ(target.Text(), c.assigned);
        EXPECT_EQ(UnicodeString::ConcatAnsi(before, c.ansi).Text(), c.joined);
        EXPECT_EQ(before.Text(), c.before);
    }
}

// Path helpers that look at real folders, so they need the fixture's `folder`.
class EnginePaths : public zemtatest::EngineTest {};

// ExtractDir cuts at the last '/' or '\\', whichever comes later. A path with no separator is
// returned whole, and so is an existing folder. A missing "x/" is treated as a file path, so only
// the trailing separator is dropped.
TEST_F(EnginePaths, ExtractDirTable) {
    std::filesystem::create_directories(folder + "/dir");
    struct Case {
        std::string path, dir;
    } cases[] = {
        {folder + "/dir/app.exe", folder + "/dir"},
        {"app.exe", "app.exe"},
        {folder + "/dir", folder + "/dir"},       // an existing folder stays whole
        {folder + "/dir/x/", folder + "/dir/x"},  // a missing one is taken as a file path
        {"C:\\dir\\app.exe", "C:\\dir"},
        {"C:\\app.exe", "C:"},
        {"C:\\dir/mixed\\app.exe", "C:\\dir/mixed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(ZEMTA::ExtractDir(UnicodeString::FromAnsi(c.path.c_str()))), c.dir);
}

// Segments are added until `deep` is at least 400 bytes. Each two-byte letter is one UTF-16 unit,
// so the wide path is shorter than that, yet it must still exceed 260, the classic Windows
// MAX_PATH, and ExtractDir must give back the folder exactly.
TEST_F(EnginePaths, ExePathIsNotCutAtTheOldLimit) {
    std::string deep = folder;
    while (deep.size() < 400)
        deep += "/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0_folder";  // "Папка"
    std::filesystem::create_directories(deep);
    win32::SetProgramFolderOverride(deep);
    UnicodeString exe = ZEMTA::GetExePath();
    EXPECT_GT(exe.Length(), 260u);
    EXPECT_EQ(Narrow(ZEMTA::ExtractDir(exe)), deep);
}

TEST_F(EnginePaths, CurrentDirectoryMovesToTheProgramFolder) {
    std::string before = std::filesystem::current_path().string();
    ZEMTA::SetCurrentDirToExe();
    EXPECT_EQ(std::filesystem::current_path().string(), std::filesystem::path(folder).string());
    // Restores the earlier working folder so later tests in the process are not run from `folder`.
    std::filesystem::current_path(before);
}

}  // namespace

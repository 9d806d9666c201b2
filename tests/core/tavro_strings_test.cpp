// Heap blocks and the 8-bit string.
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/tavro/strings/heap0.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/strings/tstr.h"
#include "tests/support/core/tavro_fixture.h"

using TAVRO::System::Strings::kInvalidString;
using TAVRO::System::Strings::Seek;
using TAVRO::System::Strings::THeap0;
using TAVRO::System::Strings::TStr;

namespace {

class StrTest : public tavrotest::LibraryTest {};

// The form library's string as the library sees it: anything with c_str(),
// which may give NULL for an empty one.
struct AnsiText {
    // The default argument gives the empty form, whose c_str() returns null. The empty-string
    // cases below use it.
    AnsiText(const char* text = "") : s(text) {}
    const char* c_str() const { return s.empty() ? nullptr : s.c_str(); }
    std::string s;
};

// A string's text and the size of its block, as "text|size".
std::string TextAndBlock(const TStr& s) {
    // Size() counts the terminator, so a block that fits its text is one byte longer than it: "ab"
    // gives "ab|3".
    return std::string(s.c_str()) + "|" + std::to_string(s.Heap.Size());
}

TEST_F(StrTest, OperationsTable) {
    // Failing operations in this table return kInvalidString.
    const std::string invalid = kInvalidString;
    const std::string seekBox = "Seek::Current в классах типа \"TStr\" не поддерживается";
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string expected;
        std::string box;  // the text of the box it shows, "" for none
    };
    const TStr abcdef("abcdef");
    const std::string windows = folder + "/windows";
    // Each helper returns a closure rather than a result, so the operation runs inside the loop
    // below, between the two counts of shown boxes.
    auto sub = [&](uint32_t start, uint32_t count, uint32_t origin) {
        return [=] { return abcdef.SubStr(start, count, origin).ToStdString(); };
    };
    auto find = [](const char* text, const char* pattern) {
        return [=] { return std::to_string(TStr(text).Find(pattern)); };
    };
    auto findLast = [](const char* text, const char* pattern) {
        return [=] { return std::to_string(TStr(text).FindLast(pattern)); };
    };
    auto trimmed = [](const char* text, void (TStr::*trim)()) {
        return [=] {
            TStr s(text);
            (s.*trim)();
            return TextAndBlock(s);
        };
    };
    // SubStr with End counts start back from the end of "abcdef" (length 6). For End 2,3 the range
    // ends at 6-2=4 and takes the 3 bytes before it, "bcd". End 4,3 leaves only 2 bytes, so it is
    // invalid.
    const Case cases[] = {
        {"SubStr Begin, the whole text", sub(0, 6, Seek::Begin), "abcdef", ""},
        {"SubStr Begin, one past the end", sub(1, 6, Seek::Begin), invalid, ""},
        {"SubStr Begin, inside", sub(2, 3, Seek::Begin), "cde", ""},
        {"SubStr Begin, empty at the end", sub(6, 0, Seek::Begin), "", ""},
        {"SubStr End 0,3", sub(0, 3, Seek::End), "def", ""},
        {"SubStr End 2,3", sub(2, 3, Seek::End), "bcd", ""},
        {"SubStr End 3,3", sub(3, 3, Seek::End), "abc", ""},
        {"SubStr End 4,3", sub(4, 3, Seek::End), invalid, ""},
        {"SubStr from an unknown origin", sub(1, 2, 7), invalid, ""},
        {"SubStr start + count wraps in 32 bits", sub(0xFFFFFFFFu, 2, Seek::Begin), invalid, ""},
        {"SubStr count wraps in 32 bits", sub(2, 0xFFFFFFFFu, Seek::End), invalid, ""},
        {"SubStr Current shows the box", sub(0, 1, Seek::Current), invalid, seekBox},
        {"SubStr Current outside the text", sub(5, 3, Seek::Current), invalid, ""},
        {"Find ab in xxab", find("xxab", "ab"), "2", ""},
        {"Find a in abca", find("abca", "a"), "0", ""},
        {"FindLast a in abca", findLast("abca", "a"), "3", ""},
        {"FindLast ab in xxab", findLast("xxab", "ab"), "2", ""},
        {"FindLast ab in abxx", findLast("abxx", "ab"), "0", ""},
        {"Find an empty pattern", find("abc", ""), "-1", ""},
        {"FindLast an empty pattern", findLast("abc", ""), "-1", ""},
        {"Find abc in ab", find("ab", "abc"), "-1", ""},
        {"FindLast abc in ab", findLast("ab", "abc"), "-1", ""},
        {"Find in the empty text", find("", "a"), "-1", ""},
        {"Find overlapping", find("aaaa", "aa"), "0", ""},
        {"FindLast overlapping", findLast("aaaa", "aa"), "2", ""},
        {"Find absent", find("abc", "d"), "-1", ""},
        {"TrimRight of blanks only keeps the block", trimmed("   ", &TStr::TrimRight), "|4", ""},
        {"TrimRight keeps leading blanks", trimmed(" a b ", &TStr::TrimRight), " a b|6", ""},
        {"TrimRight without blanks", trimmed("ab", &TStr::TrimRight), "ab|3", ""},
        {"TrimLeft shrinks the block", trimmed("  ab", &TStr::TrimLeft), "ab|3", ""},
        {"TrimLeft keeps trailing blanks", trimmed(" a ", &TStr::TrimLeft), "a |3", ""},
        {"TrimLeft of blanks only", trimmed("   ", &TStr::TrimLeft), "|1", ""},
        {"CountChar", [] { return std::to_string(TStr("a,b,,c").CountChar(',')); }, "3", ""},
        {"CountChar of the empty text", [] { return std::to_string(TStr().CountChar('a')); }, "0",
         ""},
        {"Concat", [] { return TStr("ab").Concat("cd").ToStdString(); }, "abcd", ""},
        {"ConcatAnsi", [] { return TStr("ab").ConcatAnsi(AnsiText("cd")).ToStdString(); }, "abcd",
         ""},
        {"ConcatAnsi of an empty string adds nothing",
         [] { return TStr("ab").ConcatAnsi(AnsiText()).ToStdString(); }, "ab", ""},
        {"Assign resizes the block to the new text",
         [] {
             // "longer text" takes a 12-byte block, and Assign("hi") must leave exactly 3.
             TStr s("longer text");
             return TextAndBlock(s.Assign("hi"));
         },
         "hi|3", ""},
        {"Assign of itself",
         [] {
             TStr s("same");
             // Assigning a string to itself keeps its text and its 5-byte block.
             return TextAndBlock(s.Assign(s));
         },
         "same|5", ""},
        {"ToAnsiString", [] { return TStr("text").ToAnsiString<AnsiText>().s; }, "text", ""},
        {"ToAnsiString of the empty text", [] { return TStr().ToAnsiString<AnsiText>().s; }, "",
         ""},
        {"WindowsDir",
         [&] {
             // The override is cleared before returning, so later cases and tests see the real
             // folder again.
             win32::SetWindowsDirectoryOverride(windows);
             const std::string dir = TStr::WindowsDir().ToStdString();
             win32::SetWindowsDirectoryOverride("");
             return dir;
         },
         windows, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes() holds every box shown during the test, so each case compares against the count
        // taken just before it runs.
        const size_t before = Boxes().size();
        EXPECT_EQ(c.run(), c.expected);
        const std::vector<tavrotest::Box> shown = Boxes();
        if (c.box.empty()) {
            EXPECT_EQ(shown.size(), before);
        } else {
            // A case that expects a box must add exactly one, with this error caption, its text
            // and the error icon.
            ASSERT_EQ(shown.size(), before + 1);
            EXPECT_EQ(shown.back().caption, "Ошибка");
            EXPECT_EQ(shown.back().text, c.box);
            EXPECT_EQ(shown.back().type, static_cast<UINT>(MB_ICONERROR));
        }
    }
}

// Decimal keeps the sign. Other radixes print the 32-bit pattern as unsigned, so -1 gives FFFFFFFF
// in hex and 37777777777 in octal. Digits above 9 are uppercase letters, and a radix of 1 or 37
// gives an empty string.
TEST_F(StrTest, FromNumber) {
    struct Case {
        int32_t value, radix;
        const char* expected;
    } cases[] = {
        {-5, 10, "-5"},
        {255, 16, "FF"},
        {-1, 16, "FFFFFFFF"},
        {0, 10, "0"},
        {INT32_MIN, 10, "-2147483648"},
        {-1, 2, "11111111111111111111111111111111"},
        {-1, 8, "37777777777"},
        {35, 36, "Z"},
        {5, 1, ""},
        {5, 37, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(TStr::FromNumber(c.value, c.radix).c_str(), c.expected)
            << c.value << " " << c.radix;
}

// Leading whitespace is skipped. A sign must be followed directly by digits, so "- 3" gives 0.
// Values past either 32-bit bound saturate at INT32_MAX or INT32_MIN.
TEST_F(StrTest, ToInt) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {" 42x", 42},
        {"x", 0},
        {"", 0},
        {"-17", -17},
        {"+8", 8},
        {"\t\n 3", 3},
        {"- 3", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(TStr(c.text).ToInt(), c.expected) << c.text;
}

TEST_F(StrTest, InsertAtAndCutTail) {
    EXPECT_STREQ(TStr("abcd").InsertAt(1, "XY", Seek::Begin).c_str(), "aXYbcd");
    // With End the offset counts back from the end, so 1 in "abcd" means position 3 and gives
    // "abcXYd", and 4 means position 0.
    EXPECT_STREQ(TStr("abcd").InsertAt(1, "XY", Seek::End).c_str(), "abcXYd");
    EXPECT_STREQ(TStr("abcd").InsertAt(4, "XY", Seek::Begin).c_str(), "abcdXY");
    EXPECT_STREQ(TStr("abcd").InsertAt(4, "XY", Seek::End).c_str(), "XYabcd");
    EXPECT_STREQ(TStr("abcd").InsertAt(5, "XY", Seek::Begin).c_str(), kInvalidString);
    EXPECT_STREQ(TStr("abcd").InsertAt(5, "XY", Seek::End).c_str(), kInvalidString);
    // InsertAt with Current is invalid but shows no box, unlike SubStr with Current, as the check
    // below confirms.
    EXPECT_STREQ(TStr("abcd").InsertAt(1, "XY", Seek::Current).c_str(), kInvalidString);
    EXPECT_TRUE(Boxes().empty());

    EXPECT_STREQ(TStr("file.txt").CutTail(".txt").c_str(), "file");
    EXPECT_STREQ(TStr("file.txt").CutTail("").c_str(), "file.txt");
    EXPECT_STREQ(TStr("ab").CutTail("ab").c_str(), "");
    // A tail longer than the text gives kInvalidString. An empty tail leaves the text as it was.
    EXPECT_STREQ(TStr("ab").CutTail("abc").c_str(), kInvalidString);
}

TEST_F(StrTest, ReplaceAll) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a\r\nb\r\n", "\r\n", "^", "a^b^"},
        {"a^b", "^", "\r\n", "a\r\nb"},
        {"a_b_", "_", " ", "a b "},
        {"plain", "x", "y", "plain"},
        {"abc", "", "y", "abc"},
        // each pass searches the rewritten text again
        {"abb", "ab", "a", "a"},
        {"aab", "ab", "b", "b"},
        // a replacement that holds the pattern ends after one pass
        {"aXa", "a", "aa", "aaXaa"},
        {"xx", "x", "xx", "xxxx"},
    };
    // Trace of "abb" with "ab" to "a": the first pass gives "ab", because the new "a" joins the
    // last "b". The second gives "a", and the third finds nothing. An empty pattern leaves the
    // text unchanged.
    for (const auto& c : cases) {
        TStr s(c.text);
        s.ReplaceAll(c.pattern, c.replacement);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
    }
}

TEST_F(StrTest, ValueSemantics) {
    TStr a("hello");
    TStr b(a);
    // The copy gets its own buffer rather than sharing a's.
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(a.Heap.Size(), 6u);
    b = TStr("hi");
    EXPECT_STREQ(a.c_str(), "hello");
    EXPECT_EQ(b.Heap.Size(), 3u);
    // The chain builds "hellohi!" from a without changing a.
    EXPECT_STREQ(a.ConcatCStr(b.c_str()).ConcatCStr("!").c_str(), "hellohi!");
    // a still holds "hello" here, which shows ConcatCStr returned a new string.
    TStr moved(std::move(a));
    EXPECT_STREQ(moved.c_str(), "hello");
}

TEST_F(StrTest, ExtractDir) {
    const std::string dir = folder + "/sub";
    std::filesystem::create_directories(dir);
    // The folder is created first, and its path comes back whole with no separator added.
    EXPECT_STREQ(TStr::ExtractDir(TStr(dir)).c_str(), dir.c_str());
    // For a file path, the result runs up to and including the last separator, backslash or slash.
    // A bare name comes back unchanged.
    EXPECT_STREQ(TStr::ExtractDir("C:\\x\\file.txt").c_str(), "C:\\x\\");
    EXPECT_STREQ(TStr::ExtractDir("/x/y/file.txt").c_str(), "/x/y/");
    EXPECT_STREQ(TStr::ExtractDir("name.txt").c_str(), "name.txt");
}

TEST_F(StrTest, ExePathFollowsTheProgramFolder) {
    const std::string exe = TStr::ExePath().c_str();
    // rfind(prefix, 0) == 0 is a prefix test, so the executable path must sit inside the fixture's
    // program folder.
    EXPECT_EQ(exe.rfind(folder + "/", 0), 0u) << exe;
    EXPECT_STREQ(TStr::ExtractDir(TStr::ExePath()).c_str(), (folder + "/").c_str());
}

// --- Heap blocks ---------------------------------------------------------------

TEST_F(StrTest, HeapBlockRefusalsAreSilent) {
    THeap0 h;
    // A fresh block has Valid 1 and holds nothing. Free and ReAlloc fail on it, and Size() gives
    // all ones. A second Alloc and a second Free are refused, and none of these refusals shows a
    // box.
    EXPECT_EQ(h.Valid, 1);
    EXPECT_FALSE(h.Free());
    EXPECT_FALSE(h.ReAlloc(10));
    EXPECT_EQ(h.Size(), 0xFFFFFFFFu);
    EXPECT_FALSE(h.IsAllocated());
    ASSERT_TRUE(h.Alloc(10));
    EXPECT_FALSE(h.Alloc(10));
    EXPECT_EQ(h.Size(), 10u);
    EXPECT_TRUE(h.Free());
    EXPECT_FALSE(h.Free());
    EXPECT_TRUE(Boxes().empty());
}

// What a block tells of itself in each of its states: Memory() and Size()
// give their all-ones values unless a block is held.
TEST_F(StrTest, HeapBlockStatesTable) {
    // This is the all-ones pointer Memory() returns when no block is held.
    void* const none = reinterpret_cast<void*>(~uintptr_t{0});
    struct Case {
        const char* what;
        std::function<void(THeap0&)> reach;
        bool held;
        uint32_t size;
    };
    const Case cases[] = {
        {"fresh", [](THeap0&) {}, false, 0xFFFFFFFFu},
        {"allocated", [](THeap0& h) { ASSERT_TRUE(h.Alloc(10)); }, true, 10},
        {"resized",
         [](THeap0& h) {
             ASSERT_TRUE(h.Alloc(10));
             ASSERT_TRUE(h.ReAlloc(40));
         },
         true, 40},
        {"freed",
         [](THeap0& h) {
             ASSERT_TRUE(h.Alloc(10));
             ASSERT_TRUE(h.Free());
         },
         false, 0xFFFFFFFFu},
        {"after a failed resize",
         [](THeap0& h) {
             ASSERT_TRUE(h.Alloc(8));
             // Only the next heap allocation fails, so the resize fails and the 8-byte block stays
             // held.
             win32::FailNextHeapAllocations(1);
             ASSERT_FALSE(h.ReAlloc(1 << 20));
         },
         true, 8},
        {"held without its heap",
         [](THeap0& h) {
             ASSERT_TRUE(h.Alloc(10));
             // With Valid cleared, a block that is still allocated reads as not held.
             h.Valid = 0;
         },
         false, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THeap0 h;
        c.reach(h);
        EXPECT_EQ(h.Memory(), c.held ? h.lpMemory : none);
        EXPECT_EQ(h.Size(), c.size);
        EXPECT_EQ(h.IsAllocated(), c.held);
        h.Valid = 1;  // the destructor frees what is held
    }
}

TEST_F(StrTest, FailedAllocationShowsItsBox) {
    THeap0 h;
    win32::FailNextHeapAllocations(1);
    // A failed Alloc returns false and shows one error box naming the call.
    EXPECT_FALSE(h.Alloc(16));
    auto shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "THeap::Alloc");
    EXPECT_EQ(shown[0].text, "HeapAlloc(hHeap,NULL,Size)=NULL");
    EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(StrTest, FailedReAllocKeepsTheOldBlock) {
    THeap0 h;
    ASSERT_TRUE(h.Alloc(8));
    // Eight bytes copy "1234567" together with its terminator, so the string check below can read
    // the block.
    std::memcpy(h.lpMemory, "1234567", 8);
    void* before = h.lpMemory;
    win32::FailNextHeapAllocations(1);
    EXPECT_FALSE(h.ReAlloc(1 << 20));
    // After the failed ReAlloc the old pointer, size and contents all remain. Its box has an empty
    // caption and the information icon, unlike the Alloc error box.
    EXPECT_EQ(h.lpMemory, before);
    EXPECT_EQ(h.Size(), 8u);
    EXPECT_STREQ(static_cast<char*>(h.lpMemory), "1234567");
    auto shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "");
    EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_FALSE(shown[0].text.empty());
}

TEST_F(StrTest, StringWithoutItsBlockReadsEmpty) {
    win32::FailNextHeapAllocations(1);
    // The constructor's allocation fails, so the string has no block and reads as empty, with
    // length 0.
    TStr s("text");
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.Length(), 0u);
    // Operations on it stay safe and later ones work again.
    EXPECT_STREQ(s.ConcatCStr("x").c_str(), "x");
    s = TStr("back");
    EXPECT_STREQ(s.c_str(), "back");
}

// Stands in for a row and has only the field the marking helpers touch. It starts at 5 so both
// writes are seen to change it.
struct FakeRow {
    int StateIndex = 5;
};

TEST(FolderRowMark, MarksAndReads) {
    FakeRow row;
    TAVRO::System::Strings::SetFolderRowMark(&row, true);
    // Marking sets StateIndex to -1 and unmarking sets it to 0, whatever it held before.
    EXPECT_EQ(row.StateIndex, -1);
    EXPECT_TRUE(TAVRO::System::Strings::IsFolderRow(&row));
    TAVRO::System::Strings::SetFolderRowMark(&row, false);
    EXPECT_EQ(row.StateIndex, 0);
    EXPECT_FALSE(TAVRO::System::Strings::IsFolderRow(&row));
}

}  // namespace

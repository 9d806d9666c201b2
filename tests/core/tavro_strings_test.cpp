// Heap blocks and the 8-bit string.
#include <climits>
#include <cstring>
#include <filesystem>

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
    EXPECT_STREQ(TStr("abcd").InsertAt(1, "XY", Seek::End).c_str(), "abcXYd");
    EXPECT_STREQ(TStr("abcd").InsertAt(4, "XY", Seek::Begin).c_str(), "abcdXY");
    EXPECT_STREQ(TStr("abcd").InsertAt(4, "XY", Seek::End).c_str(), "XYabcd");
    EXPECT_STREQ(TStr("abcd").InsertAt(5, "XY", Seek::Begin).c_str(), kInvalidString);
    EXPECT_STREQ(TStr("abcd").InsertAt(5, "XY", Seek::End).c_str(), kInvalidString);
    EXPECT_STREQ(TStr("abcd").InsertAt(1, "XY", Seek::Current).c_str(), kInvalidString);
    EXPECT_TRUE(Boxes().empty());

    EXPECT_STREQ(TStr("file.txt").CutTail(".txt").c_str(), "file");
    EXPECT_STREQ(TStr("file.txt").CutTail("").c_str(), "file.txt");
    EXPECT_STREQ(TStr("ab").CutTail("ab").c_str(), "");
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
    for (const auto& c : cases) {
        TStr s(c.text);
        s.ReplaceAll(c.pattern, c.replacement);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
    }
}

TEST_F(StrTest, ValueSemantics) {
    TStr a("hello");
    TStr b(a);
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(a.Heap.Size(), 6u);
    b = TStr("hi");
    EXPECT_STREQ(a.c_str(), "hello");
    EXPECT_EQ(b.Heap.Size(), 3u);
    EXPECT_STREQ(a.ConcatCStr(b.c_str()).ConcatCStr("!").c_str(), "hellohi!");
    TStr moved(std::move(a));
    EXPECT_STREQ(moved.c_str(), "hello");
}

TEST_F(StrTest, ExtractDir) {
    const std::string dir = folder + "/sub";
    std::filesystem::create_directories(dir);
    EXPECT_STREQ(TStr::ExtractDir(TStr(dir)).c_str(), dir.c_str());
    EXPECT_STREQ(TStr::ExtractDir("C:\\x\\file.txt").c_str(), "C:\\x\\");
    EXPECT_STREQ(TStr::ExtractDir("/x/y/file.txt").c_str(), "/x/y/");
    EXPECT_STREQ(TStr::ExtractDir("name.txt").c_str(), "name.txt");
}

TEST_F(StrTest, ExePathFollowsTheProgramFolder) {
    const std::string exe = TStr::ExePath().c_str();
    EXPECT_EQ(exe.rfind(folder + "/", 0), 0u) << exe;
    EXPECT_STREQ(TStr::ExtractDir(TStr::ExePath()).c_str(), (folder + "/").c_str());
}

// --- Heap blocks ---------------------------------------------------------------

TEST_F(StrTest, HeapBlockRefusalsAreSilent) {
    THeap0 h;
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

TEST_F(StrTest, FailedAllocationShowsItsBox) {
    THeap0 h;
    win32::FailNextHeapAllocations(1);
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
    std::memcpy(h.lpMemory, "1234567", 8);
    void* before = h.lpMemory;
    win32::FailNextHeapAllocations(1);
    EXPECT_FALSE(h.ReAlloc(1 << 20));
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
    TStr s("text");
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.Length(), 0u);
    // Operations on it stay safe and later ones work again.
    EXPECT_STREQ(s.ConcatCStr("x").c_str(), "x");
    s = TStr("back");
    EXPECT_STREQ(s.c_str(), "back");
}

struct FakeRow {
    int StateIndex = 5;
};

TEST(FolderRowMark, MarksAndReads) {
    FakeRow row;
    TAVRO::System::Strings::SetFolderRowMark(&row, true);
    EXPECT_EQ(row.StateIndex, -1);
    EXPECT_TRUE(TAVRO::System::Strings::IsFolderRow(&row));
    TAVRO::System::Strings::SetFolderRowMark(&row, false);
    EXPECT_EQ(row.StateIndex, 0);
    EXPECT_FALSE(TAVRO::System::Strings::IsFolderRow(&row));
}

}  // namespace

// The error log record, the selectors, the logged heap buffer and the error
// dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/errors/terr.h"
#include "core/tavro/errors/tselector.h"
#include "core/tavro/memory/theap.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/strings/msgbox.h"
#include "platform/win32/win32.h"
#include "tests/support/core/tavro_fixture.h"

using TAVRO::System::Checking::TSelector;
using TAVRO::System::ErrorHandling::TErr;
using TAVRO::System::Memory::THeap;
using TAVRO::System::Strings::SystemErrorText;
using TAVRO::System::Strings::TStr;

namespace {

// Tests the error log in the scratch folder byte for byte, with the clock fixed so that each
// record starts "[9:5:3:7]". TErr collects "name = value" dump lines. Write then appends one
// record: the separator only when the log is new, then the time line, the place, the system text
// of the last error, the quoted call, the dump lines, the code in hex and a dash line. After that
// it passes the system text, without its trailing period and line break, and the code to TErrHook.
// TSelector and THeap log their refusals through the same path. ReportError hands text to
// GlobalErrorHandler, or shows a warning box when no handler is set. RecordHook gathers hook calls
// under a lock because records also come from many threads.
struct HookCall {
    std::string text;
    int code;
};
std::mutex g_hookLock;
std::vector<HookCall> g_hookCalls;

void RecordHook(const char* text, int code) {
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hookCalls.push_back({text, code});
}

// kHeader opens a new log file; kDashes closes each record.
const std::string kHeader = "\r\n" + std::string(70, '-') + "\r\n";
const std::string kDashes = std::string(70, '-') + "\r\n";

class ErrLogTest : public tavrotest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        g_hookCalls.clear();
        // Both hooks lead to the same recorder, so TErr records and ReportError calls land in one
        // list.
        TErrHook = RecordHook;
        GlobalErrorHandler = RecordHook;
        // The null owner that ReportError's warning box is checked against.
        LibraryOwnerWindow = nullptr;
    }
    void TearDown() override {
        TErrHook = nullptr;
        GlobalErrorHandler = nullptr;
        LibraryOwnerWindow = nullptr;
        LibraryTest::TearDown();
    }
    std::vector<HookCall> Hooks() {
        std::lock_guard<std::mutex> g(g_hookLock);
        return g_hookCalls;
    }
};

TEST_F(ErrLogTest, FirstRecordOfANewLogByteForByte) {
    TErr err;
    err.AddQuoted("FileName", "/x/a.bin");
    // 0xC0000000 read as a signed 32-bit number prints as -1073741824.
    err.AddNumber("AccessMode", static_cast<int32_t>(0xC0000000u));
    err.AddHexValue("hFile", 0x1A4);
    // Write reads the last error itself, so it is set just before the call.
    SetLastError(2);
    err.Write("TFile::Open", "CALL(x)=NULL");
    const std::string sys = SystemErrorText(2);
    ASSERT_GE(sys.size(), 3u);
    // The system text ends in a period and CR LF; the record keeps them, while the hook gets the
    // text without them.
    EXPECT_EQ(sys.substr(sys.size() - 3), ".\r\n");
    EXPECT_EQ(Log(), kHeader + "[9:5:3:7]\r\nTFile::Open =>" + sys +
                         "   \"CALL(x)=NULL\"\r\n\r\n"
                         "FileName = \"/x/a.bin\"\r\n"
                         "AccessMode = -1073741824\r\n"
                         "hFile = 1a4h\r\n"
                         "Code: 2h\r\n" +
                         kDashes);
    auto hooks = Hooks();
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].text, sys.substr(0, sys.size() - 3));
    EXPECT_EQ(hooks[0].code, 2);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ErrLogTest, TwoFailuresGiveTwoRecordsEachOnce) {
    TErr err;
    err.AddNumber("First", 1);
    SetLastError(5);
    err.Write("A::B", "one");
    // The first Write cleared its dump lines, so the second record lists only Second.
    err.AddNumber("Second", 2);
    SetLastError(5);
    err.Write("A::B", "two");
    const std::string sys = SystemErrorText(5);
    const std::string rec1 =
        "[9:5:3:7]\r\nA::B =>" + sys + "   \"one\"\r\n\r\nFirst = 1\r\nCode: 5h\r\n" + kDashes;
    const std::string rec2 =
        "[9:5:3:7]\r\nA::B =>" + sys + "   \"two\"\r\n\r\nSecond = 2\r\nCode: 5h\r\n" + kDashes;
    EXPECT_EQ(Log(), kHeader + rec1 + rec2);
    EXPECT_STREQ(err.DumpLines.c_str(), "");
    EXPECT_STREQ(err.RecordText.c_str(), "");
}

TEST_F(ErrLogTest, CodeWithoutSystemTextStillGivesARecord) {
    const DWORD code = 0x12345;  // no system text for it
    ASSERT_TRUE(SystemErrorText(code).empty());
    TErr err;
    SetLastError(code);
    err.Write("X::Y", "call");
    // With no system text, "=>" is followed straight by the quoted call.
    EXPECT_EQ(Log(), kHeader + "[9:5:3:7]\r\nX::Y =>   \"call\"\r\n\r\nCode: 12345h\r\n" + kDashes);
    auto hooks = Hooks();
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].text, "");
    EXPECT_EQ(hooks[0].code, static_cast<int>(code));
}

TEST(ErrLogFormat, HexWithoutLeadingZeros) {
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {{1450, "5aa"}, {0, "0"}, {0x1A4, "1a4"}, {0xFFFFFFFFu, "ffffffff"}, {2, "2"}};
    for (const auto& c : cases)
        EXPECT_STREQ(TAVRO::System::ErrorHandling::FormatHex(c.value).c_str(), c.text);
}

TEST_F(ErrLogTest, TimeLineHasNoLeadingZeros) {
    struct Case {
        WORD h, m, s, ms;
        const char* line;
    } cases[] = {{9, 5, 3, 7, "[9:5:3:7]\r\n"},
                 {23, 59, 59, 999, "[23:59:59:999]\r\n"},
                 {0, 0, 0, 0, "[0:0:0:0]\r\n"}};
    for (const auto& c : cases) {
        SYSTEMTIME t{};
        t.wYear = 2024;
        t.wMonth = 1;
        t.wDay = 1;
        t.wHour = c.h;
        t.wMinute = c.m;
        t.wSecond = c.s;
        t.wMilliseconds = c.ms;
        // The clock is changed within the test; TearDown clears it.
        win32::SetFixedLocalTime(&t);
        EXPECT_STREQ(TAVRO::System::ErrorHandling::FormatTimeLine().c_str(), c.line);
    }
}

TEST_F(ErrLogTest, DumpLineForms) {
    TErr err;
    err.AddNumber("N", -7);
    err.AddHexValue("H", 0);
    err.AddHexValue("H2", 0xFFFFFFFFu);
    err.AddQuoted("Q", "a b");
    err.AddQuotedC("C", "ц");
    // A null C string prints as an empty quoted value.
    err.AddQuotedC("Null", nullptr);
    EXPECT_STREQ(
        err.DumpLines.c_str(),
        "N = -7\r\nH = 0h\r\nH2 = ffffffffh\r\nQ = \"a b\"\r\nC = \"ц\"\r\nNull = \"\"\r\n");
}

struct SelectorCase {
    uint8_t flag;
    bool checkSet;
    bool expected;
    const char* message;
};

TEST_F(ErrLogTest, SelectorChecks) {
    // CheckSet passes only when Flag is 1, and CheckNotSet only when Flag is 0. Each failure
    // writes one record with the selector's message for that case and the flag value, and calls
    // the hook with code 0.
    const SelectorCase cases[] = {
        {1, true, true, nullptr},
        {0, false, true, nullptr},
        {0, true, false, "Флаг не установлен"},
        {1, false, false, "Флаг уже установлен"},
    };
    for (const auto& c : cases) {
        // The log and hook list are reset for each case, so a passing case can be shown to write
        // nothing.
        std::filesystem::remove(LogPath());
        g_hookCalls.clear();
        TSelector sel;
        sel.Flag = c.flag;
        const bool result = c.checkSet ? sel.CheckSet("T::M") : sel.CheckNotSet("T::M");
        EXPECT_EQ(result, c.expected);
        // Neither check changes Flag in these cases.
        EXPECT_EQ(sel.Flag, c.flag);
        if (c.message == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(LogPath()));
            EXPECT_TRUE(Hooks().empty());
            continue;
        }
        EXPECT_EQ(Log(), kHeader + "[9:5:3:7]\r\nT::M =>" + c.message +
                             "\r\n   \"Выполнение запрещено\"\r\n\r\nFlag = " +
                             std::to_string(c.flag) + "\r\n\r\n" + kDashes);
        auto hooks = Hooks();
        ASSERT_EQ(hooks.size(), 1u);
        EXPECT_EQ(hooks[0].text, c.message);
        EXPECT_EQ(hooks[0].code, 0);
    }
}

TEST_F(ErrLogTest, SelectorsKeepTheirOwnersMessages) {
    TSelector sel;
    // The already-set message comes first and the not-set message second; a new selector fails
    // CheckSet and so logs the second.
    sel.SetMessages("already", "not yet");
    EXPECT_FALSE(sel.CheckSet("O::P"));
    EXPECT_NE(Log().find("O::P =>not yet\r\n"), std::string::npos);
}

TEST_F(ErrLogTest, MissingHookAndUnwritableLog) {
    TErrHook = nullptr;
    TErr err;
    SetLastError(2);
    err.Write("A::B", "text");  // no hook: only the record
    EXPECT_NE(Log().find("A::B =>"), std::string::npos);

    TErrHook = RecordHook;
    // A folder that does not exist makes the log unwritable. Write must not create it, yet it
    // still calls the hook and clears the dump lines.
    win32::SetProgramFolderOverride(folder + "/missing");
    err.AddNumber("N", 1);
    SetLastError(5);
    err.Write("C::D", "text");
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
    ASSERT_EQ(Hooks().size(), 1u);
    EXPECT_EQ(Hooks()[0].code, 5);
    EXPECT_STREQ(err.DumpLines.c_str(), "");
    // An unwritable log does not fall back to a message box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ErrLogTest, RecordsFromManyThreadsAreWholeAndNoneLost) {
    constexpr int kThreads = 8, kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                TErr err;
                err.AddNumber("Thread", t);
                err.AddNumber("Index", i);
                SetLastError(2);
                err.Write("Worker::Run", "call");
            }
        });
    }
    for (auto& th : threads) th.join();
    const std::string log = Log();
    // The log must start with the separator.
    ASSERT_EQ(log.rfind(kHeader, 0), 0u);
    const std::string sys = SystemErrorText(2);
    size_t pos = kHeader.size(), records = 0;
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kEach, false));
    // Splits the log at each dash line and parses thread and index from every record. Interleaved
    // writes would break the parse, and a lost or doubled record would show up in seen.
    while (pos < log.size()) {
        const size_t end = log.find(kDashes, pos);
        ASSERT_NE(end, std::string::npos);
        const std::string rec = log.substr(pos, end - pos);
        int t = -1, i = -1;
        const std::string head =
            "[9:5:3:7]\r\nWorker::Run =>" + sys + "   \"call\"\r\n\r\nThread = ";
        ASSERT_EQ(rec.rfind(head, 0), 0u) << rec;
        ASSERT_EQ(
            std::sscanf(rec.c_str() + head.size(), "%d\r\nIndex = %d\r\nCode: 2h\r\n", &t, &i), 2);
        ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kEach);
        EXPECT_FALSE(seen[t][i]);
        seen[t][i] = true;
        ++records;
        pos = end + kDashes.size();
    }
    EXPECT_EQ(records, static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(Hooks().size(), static_cast<size_t>(kThreads * kEach));
}

// --- The logged heap buffer ---------------------------------------------------

TEST_F(ErrLogTest, HeapBufferOperations) {
    THeap h;
    EXPECT_EQ(h.HeapState.Flag, 1);
    EXPECT_FALSE(h.Free());  // nothing held: false, nothing logged
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    ASSERT_TRUE(h.Alloc(8));
    EXPECT_EQ(h.Size(), 8u);
    // CopyFrom(source, count, source offset, buffer offset): 4 bytes taken from "abcdefgh" at 2
    // land at buffer offset 1, giving "cdef" there.
    EXPECT_TRUE(h.CopyFrom("abcdefgh", 4, 2, 1));
    EXPECT_EQ(std::memcmp(h.String() + 1, "cdef", 4), 0);
    EXPECT_EQ(h.Memory(), static_cast<void*>(h.String()));
    // 8 bytes at offset 0 fill the buffer exactly.
    EXPECT_TRUE(h.CopyFrom("12345678", 8, 0, 0));
    EXPECT_FALSE(h.CopyFrom("12345678", 8, 0, 1));     // would leave the buffer
    EXPECT_FALSE(h.CopyFrom("x", 1, 0, 0xFFFFFFFFu));  // an offset that would wrap
    EXPECT_FALSE(h.Alloc(4));                          // already held: refused and logged
    EXPECT_NE(Log().find("THeap::Alloc =>Память уже выделена\r\n"), std::string::npos);
    EXPECT_TRUE(h.Free());
    EXPECT_EQ(h.MemoryState.Flag, 0);
}

TEST_F(ErrLogTest, HeapBufferRefusalsAreLogged) {
    THeap h;
    // Without a buffer, each accessor returns all ones and logs a refusal.
    EXPECT_EQ(h.Size(), 0xFFFFFFFFu);
    EXPECT_EQ(h.Memory(), reinterpret_cast<void*>(~uintptr_t{0}));
    EXPECT_EQ(static_cast<void*>(h.String()), reinterpret_cast<void*>(~uintptr_t{0}));
    EXPECT_FALSE(h.CopyFrom("x", 1, 0, 0));
    const std::string log = Log();
    for (const char* m : {"THeap::Size", "THeap::Memory", "THeap::String", "THeap::CopyFrom"})
        EXPECT_NE(log.find(std::string(m) + " =>Память не выделена\r\n"), std::string::npos) << m;
    // One hook call for each of the four refusals.
    EXPECT_EQ(Hooks().size(), 4u);
}

TEST_F(ErrLogTest, HeapBufferAllocationFailureIsLogged) {
    THeap h;
    // One forced failure: the record shows the last error it leaves as "Code: 8h".
    win32::FailNextHeapAllocations(1);
    EXPECT_FALSE(h.Alloc(32));
    const std::string log = Log();
    EXPECT_NE(log.find("THeap::Alloc =>"), std::string::npos);
    EXPECT_NE(log.find("   \"HeapAlloc(hHeap,NULL,Size)=NULL\"\r\n\r\n"), std::string::npos);
    EXPECT_NE(log.find("Size = 32\r\nCode: 8h\r\n"), std::string::npos) << log;
    EXPECT_EQ(h.MemoryState.Flag, 0);
    EXPECT_TRUE(h.Alloc(32));  // the next attempt works
}

// --- Dispatch -----------------------------------------------------------------

struct FakeAnsi {
    // A type with only c_str(), showing that ReportError takes such string objects as well as char
    // pointers.
    std::string s;
    const char* c_str() const { return s.c_str(); }
};

TEST_F(ErrLogTest, ReportErrorPassesTextOrSystemText) {
    ReportError(nullptr, "VZ_SourceCache::RecoverFile=> Destination folder must be specified!");
    SetLastError(5);
    // Only a null pointer falls back to the last error's system text and code; an empty object
    // text below gives "" with code 0 even though the last error is still 5.
    ReportError(nullptr, static_cast<const char*>(nullptr));
    ReportError(nullptr, FakeAnsi{""});
    ReportError(nullptr, FakeAnsi{"from the form layer"});
    auto hooks = Hooks();
    ASSERT_EQ(hooks.size(), 4u);
    EXPECT_EQ(hooks[0].text, "VZ_SourceCache::RecoverFile=> Destination folder must be specified!");
    EXPECT_EQ(hooks[0].code, 0);
    EXPECT_EQ(hooks[1].text, SystemErrorText(5));  // keeps its period and line break
    EXPECT_EQ(hooks[1].code, 5);
    EXPECT_EQ(hooks[2].text, "");
    EXPECT_EQ(hooks[2].code, 0);
    EXPECT_EQ(hooks[3].text, "from the form layer");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ErrLogTest, ReportErrorWithoutHandlerShowsTheWarning) {
    GlobalErrorHandler = nullptr;
    // Starts non-null, so a call with a null owner shows up as a change.
    HWND seenOwner = reinterpret_cast<HWND>(1);
    win32::SetMessageBoxSink(
        [&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            seenOwner = owner;
            std::lock_guard<std::mutex> g(boxLock);
            boxes.push_back({caption, text, type});
            return IDOK;
        });
    ReportError(nullptr, "text");
    EXPECT_EQ(seenOwner, nullptr);
    // Once set, LibraryOwnerWindow becomes the owner of the box.
    LibraryOwnerWindow = reinterpret_cast<HWND>(0x1234);
    ReportError(nullptr, static_cast<const char*>(nullptr));
    EXPECT_EQ(seenOwner, reinterpret_cast<HWND>(0x1234));
    auto shown = Boxes();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& b : shown) {
        EXPECT_EQ(b.caption, "Internal developer error");
        // The box shows the same fixed warning whatever text was reported.
        EXPECT_EQ(b.text, "GlobalErrorHandler is not assigned!");
        EXPECT_EQ(b.type, static_cast<UINT>(MB_ICONERROR));
    }
    EXPECT_TRUE(Hooks().empty());
}

}  // namespace

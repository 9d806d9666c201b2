// The engine's objects: reports through the error sink, dumps and the engine's file.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "core/zemta/x_base.h"
#include "core/zemta/x_file.h"
#include "platform/win32/win32.h"
#include "tests/support/core/zemta_fixture.h"

using ZEMTA::UnicodeString;
using ZEMTA::X_File;
using zemtatest::Reports;

namespace {

// An object whose dump says who it is.
class Named : public ZEMTA::X_Base {
public:
    // Adds one line to DumpContext, which the dump report carries as its text.
    void Dump() override { DumpContext.AppendAnsi("name = n"); }
};
// An object whose dump adds nothing, as the source reader's.
class Silent : public ZEMTA::X_Base {
public:
    // Its dump report has empty text.
    void Dump() override {}
};

class EngineReport : public zemtatest::EngineTest {};

// ReportError sends one report of kind 0 as "where=> message". With the dump flag it sends a
// second report of kind 3 holding the dump text.
TEST_F(EngineReport, MessageReportsAndOptionalDump) {
    struct Case {
        bool dump;
        size_t calls;
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto& c : cases) {
        // Both cases share one test, so the recorded reports are cleared before each.
        zemtatest::ClearReports();
        Named object;
        object.ReportError("A::B", UnicodeString(u"x"), c.dump);
        auto r = Reports();
        ASSERT_EQ(r.size(), c.calls);
        EXPECT_EQ(r[0].text, "A::B=> x");
        EXPECT_EQ(r[0].kind, 0);
        if (c.dump) {
            EXPECT_EQ(r[1].text, "name = n");
            EXPECT_EQ(r[1].kind, 3);
        }
    }
}

TEST_F(EngineReport, EmptyMessageSendsSystemTextThenDumpAndKeepsLastError) {
    Silent object;
    SetLastError(ERROR_FILE_NOT_FOUND);
    // With an empty message, ReportError uses the system text for the last error and sends the
    // dump as well, even though the flag is false.
    object.ReportError("X_Drive::Read", UnicodeString(), false);
    auto r = Reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, 0);
    ASSERT_GE(r[0].text.size(), 2u);
    EXPECT_EQ(r[0].text.rfind("X_Drive::Read=> ", 0), 0u);
    // The system text ends in ".\r\n", which becomes a period and two blanks.
    EXPECT_EQ(r[0].text.substr(r[0].text.size() - 3), ".  ");
    EXPECT_EQ(r[0].text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(r[1].text, "");
    EXPECT_EQ(r[1].kind, 3);
    // Reporting leaves the thread's last-error code as it was.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(EngineReport, CodeWithoutSystemTextGivesEmptyText) {
    Silent object;
    // This code has no system text, so the line ends right after "=> ". The dump report is still
    // sent.
    SetLastError(0x2FFFFFFF);
    object.ReportError("A::B", UnicodeString(), false);
    auto r = Reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, "A::B=> ");
}

TEST_F(EngineReport, WithoutSinkNothingIsCalled) {
    ZEMTAErrorHook = nullptr;
    Named object;
    // With no sink set, nothing is recorded and the report line goes to stderr instead.
    testing::internal::CaptureStderr();
    object.ReportError("A::B", UnicodeString(u"lost?"), true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Reports().empty());
    EXPECT_NE(err.find("A::B=> lost?"), std::string::npos);
}

int SlowSink(UnicodeString text, int kind) {
    // Widens the window in which a second reporter could slip in between a
    // report and its dump.
    if (kind == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return zemtatest::RecordingSink(text, kind);
}

class Counting : public ZEMTA::X_Base {
public:
    void Dump() override { DumpContext.AppendAnsi("dump"); }
};

TEST_F(EngineReport, ReportsOnOneObjectFromTwoThreadsDoNotInterleave) {
    ZEMTAErrorHook = SlowSink;
    Counting object;
    auto work = [&object](const char* where) {
        // 2 threads times 40 calls times 2 reports each gives the 160 checked below.
        for (int i = 0; i < 40; ++i) object.ReportError(where, UnicodeString(u"m"), true);
    };
    std::thread a(work, "T::A"), b(work, "T::B");
    a.join();
    b.join();
    auto r = Reports();
    ASSERT_EQ(r.size(), 160u);
    // Each report at an even index must be directly followed by its own dump, so no other thread's
    // report slipped between them.
    for (size_t i = 0; i < r.size(); i += 2) {
        EXPECT_EQ(r[i].kind, 0) << i;
        EXPECT_EQ(r[i + 1].kind, 3) << i;
        EXPECT_EQ(r[i + 1].text, "dump") << i;
    }
}

class EngineFile : public zemtatest::EngineTest {
protected:
    std::string Make(const std::string& name, const std::string& body) {
        std::string path = folder + "/" + name;
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }
};

TEST_F(EngineFile, FailedOpenReportsAndLeavesObjectClosed) {
    std::string missing = folder + "/missing.dat";
    {
        X_File f(GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, OPEN_EXISTING);
        EXPECT_FALSE(f.OpenGeneric(UnicodeString::FromAnsi(missing.c_str())));
        // A failed open leaves hFile null and FileName empty.
        EXPECT_EQ(f.hFile, nullptr);
        EXPECT_EQ(f.FileName.Length(), 0u);
        auto r = Reports();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].kind, 0);
        // The line names the file, as a box that shows no dump must.
        EXPECT_EQ(r[0].text.rfind("X_File::OpenGeneric=> " + missing + ": ", 0), 0u) << r[0].text;
        EXPECT_EQ(r[0].text.substr(r[0].text.size() - 3), ".  ");
        EXPECT_EQ(r[1].kind, 3);
        // The dump still names the file and shows a zero handle, so it is taken before FileName is
        // cleared.
        EXPECT_EQ(r[1].text.rfind("FileName = " + missing + "\nhFile = $00000000\n", 0), 0u)
            << r[1].text;
    }
    EXPECT_EQ(Reports().size(), 2u);  // destroying a closed file reports nothing
}

TEST_F(EngineFile, DumpOfAFormatFile) {
    std::string path = Make("vzfmt.dat", "abc");
    X_File f(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_TRUE(f.OpenExisting(UnicodeString::FromAnsi(path.c_str())));
    // OpenExisting sets OpenMode to OPEN_EXISTING although the constructor was given 0.
    EXPECT_EQ(f.OpenMode, static_cast<uint32_t>(OPEN_EXISTING));
    f.Dump();
    std::string dump = f.DumpContext.Text.ToNarrow();
    // 3221225472 is 0xC0000000, the two generic flags together, and 128 is FILE_ATTRIBUTE_NORMAL.
    // The handle is printed as at least 8 hex digits after a $ sign.
    std::regex expected("FileName = " + path +
                        "\nhFile = \\$[0-9A-F]{8,}"
                        "\nAccessMode = 3221225472 \\(GENERIC_READ\\|GENERIC_WRITE\\)"
                        "\nShareMode = 1 \\(FILE_SHARE_READ\\)"
                        "\nOpenMode = 3 \\(OPEN_EXISTING\\)"
                        "\nFileFlagsAttributes = 128\n");
    EXPECT_TRUE(std::regex_match(dump, expected)) << dump;
    EXPECT_EQ(f.Size(), 3);
    f.Close();
}

TEST_F(EngineFile, ModeNamesTable) {
    struct Case {
        ZEMTA::UnicodeLister lister;
        uint32_t value;
        const char* names;
    } cases[] = {
        {X_File::OpenModeNames, 0, "(none)"},
        {X_File::OpenModeNames, 2, "CREATE_ALWAYS"},
        {X_File::OpenModeNames, 6, "(none)"},
        {X_File::ShareModeNames, 0, "(none)"},
        {X_File::ShareModeNames, 7, "FILE_SHARE_DELETE|FILE_SHARE_READ|FILE_SHARE_WRITE"},
        {X_File::ShareModeNames, 2, "FILE_SHARE_WRITE"},
        {X_File::AccessModeNames, 0x20000000, "(none)"},
        {X_File::AccessModeNames, 0xFFFFFFFF, "GENERIC_READ|GENERIC_WRITE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(UnicodeString::Join(c.value, c.lister).ToNarrow()), c.names);
}

TEST_F(EngineFile, ReadCountsAndEndOfFile) {
    std::string path = Make("data.bin", "0123456789");
    X_File f(GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, OPEN_EXISTING);
    ASSERT_TRUE(f.OpenGeneric(UnicodeString::FromAnsi(path.c_str())));
    char buffer[8];
    // The 10-byte file yields 8, then 2 and then 0 at the end, and none of these reads reports
    // anything.
    EXPECT_EQ(f.Read(buffer, 8), 8u);
    EXPECT_EQ(f.Read(buffer, 8), 2u);
    EXPECT_EQ(f.Read(buffer, 8), 0u);
    f.Close();
    EXPECT_TRUE(Reports().empty());
}

TEST_F(EngineFile, FailedReadIsReported) {
    std::string path = Make("out.bin", "");
    X_File f(GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL, OPEN_EXISTING);
    ASSERT_TRUE(f.OpenGeneric(UnicodeString::FromAnsi(path.c_str())));
    char buffer[4];
    // Reading through a write-only handle returns 0xFFFFFFFF and reports the failure.
    EXPECT_EQ(f.Read(buffer, 4), 0xFFFFFFFFu);
    auto r = Reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text.rfind("X_File::Read=> ", 0), 0u);
    f.Close();
}

TEST_F(EngineFile, SecondOpenClosesTheFirstHandle) {
    std::string a = Make("a.bin", "a"), b = Make("b.bin", "b");
    X_File f(GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, OPEN_EXISTING);
    ASSERT_TRUE(f.OpenGeneric(UnicodeString::FromAnsi(a.c_str())));
    HANDLE first = f.hFile;
    ASSERT_TRUE(f.OpenGeneric(UnicodeString::FromAnsi(b.c_str())));
    // CloseHandle fails on the first handle, which shows the second open already closed it.
    EXPECT_FALSE(CloseHandle(first));  // already closed by the second open
    EXPECT_EQ(std::string(f.FileName.ToNarrow()), b);
    f.Close();
}

TEST_F(EngineFile, DestroyingAnOpenFileReportsOnceAndCloses) {
    std::string path = Make("open.bin", "x");
    HANDLE handle = nullptr;
    {
        X_File f(GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, OPEN_EXISTING);
        ASSERT_TRUE(f.OpenGeneric(UnicodeString::FromAnsi(path.c_str())));
        handle = f.hFile;
    }
    auto r = Reports();
    ASSERT_EQ(r.size(), 1u);
    // Destroying a file that is still open sends one report, with no dump, and closes the handle.
    EXPECT_EQ(r[0].text, "X_File::~X_File=> Stream is not closed. Closing hard.");
    EXPECT_EQ(r[0].kind, 0);
    EXPECT_FALSE(CloseHandle(handle));
}

TEST_F(EngineFile, NonAsciiNamesOpen) {
    // The name is passed as UTF-8 bytes containing non-ASCII characters.
    std::string path = Make("\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.dat", "z");
    X_File f(GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, OPEN_EXISTING);
    EXPECT_TRUE(f.OpenGeneric(UnicodeString::FromAnsi(path.c_str())));
    f.Close();
}

}  // namespace

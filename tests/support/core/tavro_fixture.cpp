/*
 * Sets up the library's two fixtures on top of a scratch program folder. LibraryTest captures
 * message boxes into a mutex-guarded list, answers each with IDOK, and freezes local time.
 * ProgramFolderTest answers boxes silently, routes both error hooks into one process-wide list and
 * starts the page allocator. Each teardown removes the hooks it set and resets the injected heap
 * and virtual allocation failures.
 */
#include "tests/support/core/tavro_fixture.h"

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/system/globals.h"
#include "tests/support/files.h"

namespace tavrotest {

namespace {

// Function-local statics give the list and its lock a single instance, built on first use, that
// the static Hook can reach from any thread.
std::mutex& ReportLock() {
    static std::mutex m;
    return m;
}

std::vector<std::pair<std::string, int>>& ReportList() {
    static std::vector<std::pair<std::string, int>> list;
    return list;
}

}  // namespace

void LibraryTest::SetUp() {
    ScratchProgramFolder::SetUp();
    win32::SetMessageBoxSink(
        [this](HWND, const std::string& text, const std::string& caption, UINT type) {
            std::lock_guard<std::mutex> g(boxLock);
            boxes.push_back({caption, text, type});
            return IDOK;
        });
    // Fields left unset, such as the weekday, stay zero.
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 1;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 3;
    t.wMilliseconds = 7;
    win32::SetFixedLocalTime(&t);
}

void LibraryTest::TearDown() {
    win32::SetMessageBoxSink(nullptr);
    win32::SetFixedLocalTime(nullptr);
    ScratchProgramFolder::TearDown();
    // A count of zero leaves no injected failure for the next test.
    win32::FailNextHeapAllocations(0);
    win32::FailNextVirtualAllocations(0);
}

std::string LibraryTest::Log() const { return testsupport::ReadText(LogPath()); }

std::vector<Box> LibraryTest::Boxes() {
    std::lock_guard<std::mutex> g(boxLock);
    return boxes;
}

void Reports::Hook(const char* text, int code) {
    std::lock_guard<std::mutex> g(ReportLock());
    ReportList().emplace_back(text ? text : "", code);
}

std::vector<std::pair<std::string, int>> Reports::Take() {
    std::lock_guard<std::mutex> g(ReportLock());
    // Returns the reports and empties the list in one locked step, so no report is lost or
    // returned twice.
    return std::exchange(ReportList(), {});
}

void ProgramFolderTest::SetUp() {
    ScratchProgramFolder::SetUp();
    win32::SetMessageBoxSink(
        [](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
    GlobalErrorHandler = &Reports::Hook;
    TErrHook = &Reports::Hook;
    // Discards reports left by earlier tests before this one starts.
    Reports::Take();
    TAVRO::System::Memory::vinit();
}

void ProgramFolderTest::TearDown() {
    GlobalErrorHandler = nullptr;
    TErrHook = nullptr;
    win32::SetMessageBoxSink(nullptr);
    ScratchProgramFolder::TearDown();
    win32::FailNextHeapAllocations(0);
    win32::FailNextVirtualAllocations(0);
    LanguagesFolder.clear();
}

}  // namespace tavrotest

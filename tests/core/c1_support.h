// Shared test scaffolding: a scratch program folder (where "~error.log"
// lands), a recording message-box sink and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/scratch.h"

namespace c1test {

// Gives each test a fresh scratch folder as the program folder, catches message boxes in a list
// instead of showing them, and pins the local clock so log time stamps are predictable. SetUp
// installs the three overrides. TearDown removes them and also clears the forced heap and virtual
// allocation failures, so a test that makes allocations fail cannot pass that on to the next test.
// Log reads the "~error.log" that lands in the folder. Boxes copies the caught boxes under the
// same lock the sink takes, because the sink may be called from another thread. Box holds one
// caught call: its caption, text and type flags.
struct Box {
    std::string caption;
    std::string text;
    UINT type;
};

// The root is the environment variable's folder when it is set, otherwise a fixed subfolder of the
// system temp folder; create_directories makes it if needed and does nothing if it already exists.
inline std::string ScratchRoot() {
    const char* tmp = std::getenv("TROVEX_TEST_TMP");
    std::filesystem::path root = tmp ? tmp : (std::filesystem::temp_directory_path() / "c1_tests");
    std::filesystem::create_directories(root);
    return root.string();
}

// Reads in binary so the log's CR LF line ends come back unchanged; a missing file simply gives an
// empty string.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the program folder at a fresh folder per test, records boxes and
// fixes the clock at 9:05:03.007.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolderForThisTest(ScratchRoot());
        win32::SetProgramFolderOverride(folder);
        win32::SetMessageBoxSink(
            [this](HWND, const std::string& text, const std::string& caption, UINT type) {
                std::lock_guard<std::mutex> g(boxLock);
                boxes.push_back({caption, text, type});
                // Answers as if OK were pressed, so code waiting on the box carries on without a
                // user.
                return IDOK;
            });
        SYSTEMTIME t{};
        t.wYear = 2024;
        t.wMonth = 3;
        t.wDay = 1;
        // Only the time fields show in log records, as "[9:5:3:7]".
        t.wHour = 9;
        t.wMinute = 5;
        t.wSecond = 3;
        t.wMilliseconds = 7;
        win32::SetFixedLocalTime(&t);
    }
    // Undoes every override and forced failure, so later tests start from real behaviour.
    void TearDown() override {
        win32::SetMessageBoxSink(nullptr);
        win32::SetFixedLocalTime(nullptr);
        win32::SetProgramFolderOverride("");
        win32::FailNextHeapAllocations(0);
        win32::FailNextVirtualAllocations(0);
    }
    std::string LogPath() const { return folder + "/~error.log"; }
    std::string Log() const { return ReadAll(LogPath()); }
    std::vector<Box> Boxes() {
        std::lock_guard<std::mutex> g(boxLock);
        return boxes;
    }

    std::string folder;
    std::mutex boxLock;
    std::vector<Box> boxes;
};

// CR LF, 70 dashes, CR LF: the separator that opens a new error log.
inline const std::string kDashLine = "\r\n" + std::string(70, '-') + "\r\n";

}  // namespace c1test

// Scaffolding of the settings, language, container and formatting tests: a
// scratch program folder per test, a recorder in the error hooks, a silent
// message-box sink and a started page allocator.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/system/globals.h"
#include "platform/win32/win32.h"
#include "tests/support/scratch.h"

namespace c2test {

// Gives each test its own scratch program folder and answers every message box with OK without
// showing it. It also points both error hooks, GlobalErrorHandler and TErrHook, at Reports, so a
// test can read back each text and code that was reported. SetUp empties Reports and calls vinit
// to start the page allocator before any container is used. TearDown unhooks both handlers, clears
// forced allocation failures and empties LanguagesFolder, which is global and would otherwise
// carry into the next test. The file helpers read and write whole files in binary mode, so line
// endings stay exactly as written. The scratch root comes from an environment variable, or from a
// subfolder of the system temp folder when the variable is unset.
inline std::string ScratchRoot() {
    const char* tmp = std::getenv("TROVEX_TEST_TMP");
    std::filesystem::path root = tmp ? tmp : (std::filesystem::temp_directory_path() / "c2_tests");
    std::filesystem::create_directories(root);
    return root.string();
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates earlier contents, so afterwards the file holds exactly text.
inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// What reached GlobalErrorHandler (the message list in the program).
struct Reports {
    // A function-local static, so the mutex exists on first use whatever the order of static
    // initialisation across files.
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::pair<std::string, int>>& List() {
        static std::vector<std::pair<std::string, int>> list;
        return list;
    }
    static void Hook(const char* text, int code) {
        std::lock_guard<std::mutex> g(Lock());
        // A null text is stored as empty, so the call is still recorded and its code counted.
        List().emplace_back(text ? text : "", code);
    }
    static std::vector<std::pair<std::string, int>> Take() {
        std::lock_guard<std::mutex> g(Lock());
        // Swaps in an empty list and returns the old one, reading and clearing in one locked step
        // so no report slips between the two.
        return std::exchange(List(), {});
    }
};

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolderForThisTest(ScratchRoot());
        win32::SetProgramFolderOverride(folder);
        win32::SetMessageBoxSink(
            [](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
        GlobalErrorHandler = &Reports::Hook;
        TErrHook = &Reports::Hook;
        // Drops reports left over from an earlier test.
        Reports::Take();
        TAVRO::System::Memory::vinit();
    }
    void TearDown() override {
        GlobalErrorHandler = nullptr;
        TErrHook = nullptr;
        win32::SetMessageBoxSink(nullptr);
        win32::SetProgramFolderOverride("");
        win32::FailNextHeapAllocations(0);
        win32::FailNextVirtualAllocations(0);
        LanguagesFolder.clear();
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
};

}  // namespace c2test

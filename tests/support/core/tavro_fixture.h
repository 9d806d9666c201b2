// Fixtures of the library's tests (core/tavro), each with a program folder of
// its own: LibraryTest records message boxes and fixes the clock (the error
// log, files, strings, the page allocator); ProgramFolderTest records what
// reaches the error hooks, answers boxes silently and starts the page
// allocator (settings, language texts, containers, formatting).
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/win32/program_folder.h"

namespace tavrotest {

struct Box {
    std::string caption;
    std::string text;
    UINT type;
};

// Records boxes and fixes the clock at 9:05:03.007 on 1 March 2024.
class LibraryTest : public testsupport::ScratchProgramFolder {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string LogPath() const { return Path("~error.log"); }
    std::string Log() const;
    std::vector<Box> Boxes();

    std::mutex boxLock;
    std::vector<Box> boxes;
};

// What reached GlobalErrorHandler (the message list in the program).
struct Reports {
    static void Hook(const char* text, int code);
    static std::vector<std::pair<std::string, int>> Take();
};

class ProgramFolderTest : public testsupport::ScratchProgramFolder {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace tavrotest

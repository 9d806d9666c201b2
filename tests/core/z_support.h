// Scaffolding of the engine-layer tests: a scratch program folder and a
// sink that records what the engine reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/zemta/x_base.h"
#include "platform/win32/win32.h"
#include "tests/support/scratch.h"

namespace ztest {

struct Report {
    std::string text;  // UTF-8
    int kind;
};

inline std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}
inline std::vector<Report>& SinkReports() {
    static std::vector<Report> reports;
    return reports;
}

inline int RecordingSink(ZEMTA::UnicodeString text, int kind) {
    std::lock_guard<std::mutex> g(SinkLock());
    SinkReports().push_back({text.ToNarrow(), kind});
    return 0;
}

inline std::vector<Report> Reports() {
    std::lock_guard<std::mutex> g(SinkLock());
    return SinkReports();
}

inline std::string ScratchRoot() {
    const char* tmp = std::getenv("TROVEX_TEST_TMP");
    std::filesystem::path root = tmp ? tmp : (std::filesystem::temp_directory_path() / "z_tests");
    std::filesystem::create_directories(root);
    return root.string();
}

// A fresh program folder per test and a recording sink.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolderForThisTest(ScratchRoot());
        win32::SetProgramFolderOverride(folder);
        {
            std::lock_guard<std::mutex> g(SinkLock());
            SinkReports().clear();
        }
        ZEMTAErrorHook = RecordingSink;
    }
    void TearDown() override {
        ZEMTAErrorHook = nullptr;
        win32::SetProgramFolderOverride("");
    }
    std::string folder;
};

}  // namespace ztest

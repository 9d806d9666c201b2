// Shared set-up of the dialogs' tests: a program folder of their own with a
// "Settings.ini", recorded message boxes and a launcher that records instead
// of starting the text editor.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"
#include "platform/win32/hooks.h"
#include "platform/win32/testing/message_box_recorder.h"

namespace dlgtest {

namespace fs = std::filesystem;

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path base = Env("TROVEX_TEST_TMP");
        if (base.empty()) base = fs::temp_directory_path() / "trovex_dialog_tests";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        folder = base / name;
        fs::remove_all(folder);
        fs::create_directories(folder / "Languages");
        win32::SetProgramFolderOverride(folder.string());
        win32::SetWindowsDirectoryOverride(folder.string());
        win32::SetLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        win32::SetLauncher(nullptr);
        win32::SetProgramFolderOverride("");
        win32::SetWindowsDirectoryOverride("");
    }

    void WriteSettings(const std::string& lines) {
        WriteText(folder / "Settings.ini", "[MAIN]\n" + lines);
    }
    // The last argument of each start of the text editor: the file it opens.
    std::vector<std::string> OpenedFiles() const {
        std::vector<std::string> files;
        for (const auto& argv : launched)
            if (!argv.empty()) files.push_back(argv.back());
        return files;
    }

    fs::path folder;
    std::vector<std::vector<std::string>> launched;
    win32::testing::MessageBoxRecorder boxes;
};

}  // namespace dlgtest

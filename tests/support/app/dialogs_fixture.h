// Fixture of the dialogs' tests: a program folder of their own (also the
// Windows directory) with a "Languages" folder, recorded message boxes and a
// launcher that records instead of starting the text editor.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"
#include "platform/win32/testing/message_box_recorder.h"
#include "tests/support/win32/launch_recorder.h"

namespace dlgtest {

namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test, protected testsupport::LaunchRecorder {
protected:
    void SetUp() override;
    void TearDown() override;

    void WriteSettings(const std::string& lines);
    // The last argument of each start of the text editor: the file it opens.
    std::vector<std::string> OpenedFiles() const;

    fs::path folder;
    win32::testing::MessageBoxRecorder boxes;
};

}  // namespace dlgtest

/*
 * Gives each dialog test a fresh folder that serves as both program folder and Windows directory,
 * with an empty Languages folder; TearDown clears both overrides.
 */
#include "tests/support/app/dialogs_fixture.h"

#include "platform/win32/hooks.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace dlgtest {

void ProgramFolderTest::SetUp() {
    folder = testsupport::FreshFolderForThisTest();
    fs::create_directories(folder / "Languages");
    win32::SetProgramFolderOverride(folder.string());
    win32::SetWindowsDirectoryOverride(folder.string());
}

void ProgramFolderTest::TearDown() {
    win32::SetProgramFolderOverride("");
    win32::SetWindowsDirectoryOverride("");
}

void ProgramFolderTest::WriteSettings(const std::string& lines) {
    // The lines go under a [MAIN] header as given, so they must carry their own line breaks.
    testsupport::WriteText(folder / "Settings.ini", "[MAIN]\n" + lines);
}

std::vector<std::string> ProgramFolderTest::OpenedFiles() const {
    std::vector<std::string> files;
    // Launches with an empty argument list are skipped.
    for (const auto& argv : launched)
        if (!argv.empty()) files.push_back(argv.back());
    return files;
}

}  // namespace dlgtest

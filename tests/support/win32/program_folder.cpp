/*
 * Gives each test a fresh program folder named after it and points the platform's program-folder
 * override at it, then clears the override at teardown. InstallEnglishTexts copies the English
 * language file from the source tree.
 */
#include "tests/support/win32/program_folder.h"

#include <filesystem>

#include "platform/win32/win32.h"
#include "tests/support/scratch.h"

namespace testsupport {

namespace fs = std::filesystem;

void ScratchProgramFolder::SetUp() {
    folder = FreshFolderForThisTest();
    win32::SetProgramFolderOverride(folder);
}

void ScratchProgramFolder::TearDown() { win32::SetProgramFolderOverride(""); }

void InstallEnglishTexts(const std::string& folder) {
    fs::create_directories(fs::path(folder) / "Languages");
    // The source tree is found through TROVEX_SOURCE_DIR; an existing copy is overwritten.
    fs::copy_file(fs::path(Env("TROVEX_SOURCE_DIR")) / "core/tavro/text/data/Languages/English.txt",
                  fs::path(folder) / "Languages/English.txt", fs::copy_options::overwrite_existing);
}

}  // namespace testsupport

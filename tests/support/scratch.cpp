/*
 * Resolves the scratch root from the environment or the system temporary folder, and makes named
 * folders under it that are either kept as they are or emptied first.
 */
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace fs = std::filesystem;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ScratchRoot() {
    fs::path root = Env("TROVEX_TEST_TMP");
    // An unset variable and an empty one both give an empty path, so either falls back to
    // <temp>/trovex-tests.
    if (root.empty()) root = fs::temp_directory_path() / "trovex-tests";
    fs::create_directories(root);
    return root.string();
}

std::string ScratchFolder(const std::string& name, const std::string& root) {
    const fs::path folder = fs::path(root) / name;
    fs::create_directories(folder);
    return folder.string();
}

std::string FreshFolder(const std::string& name, const std::string& root) {
    const fs::path folder = fs::path(root) / name;
    // remove_all on a missing folder does nothing, so the first run needs no special case.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

std::string FreshFolderForThisTest(const std::string& root) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised test names contain '/', which would otherwise nest the folder one level
    // deeper.
    for (char& c : name)
        if (c == '/') c = '_';
    return FreshFolder(name, root);
}

}  // namespace testsupport

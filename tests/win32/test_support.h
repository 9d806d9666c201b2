// Scratch folders, small files and tool checks shared by the layer's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/win32.h"

namespace win32test {

// A fresh folder under TROVEX_TEST_TMP for one test.
inline std::string ScratchFolder(const std::string& name) {
    const char* root = std::getenv("TROVEX_TEST_TMP");
    std::string base = root && *root ? root : "/tmp/trovex-win32-tests";
    std::string folder = base + "/" + name;
    std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A tool the test needs; its absence fails the test and names the package.
// The system folders are searched too: tools such as mkfs.fat live there and a
// user's PATH often leaves them out.
constexpr const char* kToolPath = "PATH=\"$PATH:/usr/sbin:/sbin\" ";

inline bool HaveTool(const std::string& tool) {
    std::string command =
        std::string("export ") + kToolPath + "; command -v " + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

#define REQUIRE_TOOL(tool, package)                                                            \
    ASSERT_TRUE(win32test::HaveTool(tool)) << "the tool " << (tool) << " is missing: install " \
                                           << "the Debian package " << (package)

// Runs a shell command of the test itself (fixed text, no outside input).
inline int Run(const std::string& command) {
    std::string full = std::string("export ") + kToolPath + "; " + command;
    return std::system(full.c_str());
}

}  // namespace win32test

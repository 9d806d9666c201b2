// The system tools some tests run (mkfs.fat, mtools, The Sleuth Kit, ...).
// The commands are the tests' own fixed text, never outside input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

// True when the tool is found; the system folders are searched too, since
// tools such as mkfs.fat live there and a user's PATH often leaves them out.
bool HaveTool(const std::string& tool);

// Runs a shell command with the system folders on its path; its exit status.
int RunShell(const std::string& command);

// Lines of a command's standard output; the test fails when it cannot run.
std::vector<std::string> CommandLines(const std::string& command);

}  // namespace testsupport

// A tool the test needs; its absence fails the test and names the package.
#define REQUIRE_TOOL(tool, package)          \
    ASSERT_TRUE(testsupport::HaveTool(tool)) \
        << "the tool " << (tool) << " is missing: install the Debian package " << (package)

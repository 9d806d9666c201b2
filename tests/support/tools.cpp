/*
 * Runs shell commands for tests with /usr/sbin and /sbin appended to PATH, and reads a command's
 * standard output line by line.
 */
#include "tests/support/tools.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

// Appended rather than prepended, so the user's own PATH entries still win.
constexpr const char* kToolPath = "export PATH=\"$PATH:/usr/sbin:/sbin\"; ";

}  // namespace

bool HaveTool(const std::string& tool) {
    return RunShell("command -v " + tool + " >/dev/null 2>&1") == 0;
}

int RunShell(const std::string& command) {
    return std::system((std::string(kToolPath) + command).c_str());
}

std::vector<std::string> CommandLines(const std::string& command) {
    std::vector<std::string> out;
    // Unlike RunShell, this runs the command without the extra PATH entries.
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe) return out;
    char line[4096];
    // A line longer than the buffer arrives in pieces, and each piece is kept as its own line.
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        out.push_back(s);
    }
    EXPECT_EQ(pclose(pipe), 0) << command << " failed (is sleuthkit installed?)";
    return out;
}

}  // namespace testsupport

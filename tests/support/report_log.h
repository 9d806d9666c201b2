// What the error hooks reported during a test, and the two questions the
// tests ask of it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ReportLog {
    // The reports but the language lookup's notes on its developer mode.
    std::vector<std::string> Failures() const;
    bool WasReported(const std::string& part) const;

    std::vector<std::string> reported;
};

}  // namespace testsupport

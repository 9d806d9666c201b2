/*
 * Answers the tests' questions by substring search over the stored reports, leaving out reports
 * that contain "LanguageStatus=".
 */
#include "tests/support/report_log.h"

namespace testsupport {

std::vector<std::string> ReportLog::Failures() const {
    std::vector<std::string> out;
    for (const auto& r : reported)
        if (r.find("LanguageStatus=") == std::string::npos) out.push_back(r);
    return out;
}

bool ReportLog::WasReported(const std::string& part) const {
    for (const auto& r : reported)
        if (r.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace testsupport

/*
 * Records the engine's reports in one process-wide, mutex-guarded list. The engine tests install
 * this recorder as the error hook for the length of each test.
 */
#include "tests/support/core/zemta_fixture.h"

#include <mutex>

namespace zemtatest {

namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

std::vector<Report>& SinkReports() {
    static std::vector<Report> reports;
    return reports;
}

}  // namespace

// Each report is stored as narrow text with its kind, and the sink returns 0 in every case.
int RecordingSink(ZEMTA::UnicodeString text, int kind) {
    std::lock_guard<std::mutex> g(SinkLock());
    SinkReports().push_back({text.ToNarrow(), kind});
    return 0;
}

// Returns a copy, so the caller reads it outside the lock.
std::vector<Report> Reports() {
    std::lock_guard<std::mutex> g(SinkLock());
    return SinkReports();
}

std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> g(SinkLock());
    std::vector<std::string> out;
    for (const auto& r : SinkReports())
        if (r.kind == 0) out.push_back(r.text);
    return out;
}

void ClearReports() {
    std::lock_guard<std::mutex> g(SinkLock());
    SinkReports().clear();
}

void EngineTest::SetUp() {
    ScratchProgramFolder::SetUp();
    // The list is cleared before the hook is set, so reports from an earlier test do not show.
    ClearReports();
    ZEMTAErrorHook = RecordingSink;
}

void EngineTest::TearDown() {
    ZEMTAErrorHook = nullptr;
    ScratchProgramFolder::TearDown();
}

}  // namespace zemtatest

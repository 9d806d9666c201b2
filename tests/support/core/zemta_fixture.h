// Fixture of the engine-layer tests (core/zemta and the engine's users): a
// program folder of its own and a sink that records what the engine reports.
#pragma once

#include <string>
#include <vector>

#include "core/zemta/x_base.h"
#include "tests/support/win32/program_folder.h"

namespace zemtatest {

struct Report {
    std::string text;  // UTF-8
    int kind;
};

// The engine's error hook while a test runs: records every report.
int RecordingSink(ZEMTA::UnicodeString text, int kind);
// The reports so far, and the error reports (kind 0) alone.
std::vector<Report> Reports();
std::vector<std::string> Errors();
void ClearReports();

// A fresh program folder per test and a recording sink.
class EngineTest : public testsupport::ScratchProgramFolder {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace zemtatest

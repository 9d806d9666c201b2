// The program folder of a test: where the library finds its settings,
// language files and format database, and writes its logs.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// A fresh program folder for each test, given back when the test ends.
class ScratchProgramFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
};

// Copies the shipped English texts into <folder>/Languages.
void InstallEnglishTexts(const std::string& folder);

}  // namespace testsupport

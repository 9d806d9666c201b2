// The wide settings reader: section "MAIN" of "Settings.ini" in the program folder.
#include "core/zemta/zemta_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/win32.h"
#include "tests/support/core/zemta_fixture.h"

namespace {

// Fixture on zemtatest::EngineTest: Write puts Settings.ini into the fixture's `folder`, and the
// reads in these tests find it there as the program folder's file.
class WideSettings : public zemtatest::EngineTest {
protected:
    void Write(const std::string& body) {
        // Binary mode writes each "\n" exactly as given, and opening truncates any earlier file,
        // so the file's bytes are exactly `body`.
        std::ofstream out(folder + "/Settings.ini", std::ios::binary);
        out << body;
    }
};

// Only the exact lower-case text "true" reads as true: "True", "TRUE" and "1" give false even when
// the default is true. A key present with an empty value gives false, not its default. Only a
// missing key falls back to the default.
TEST_F(WideSettings, BoolIsTrueOnlyForTheExactText) {
    Write("[MAIN]\nA=True\nB=true\nC=TRUE\nD=1\nE=\n");
    struct Case {
        const char* key;
        bool defaultValue, value;
    } cases[] = {
        {"A", true, false},      {"B", false, true},        {"C", true, false},
        {"D", true, false},      {"E", true, false},  // present but empty: not the default
        {"Missing", true, true}, {"Missing", false, false},
    };
    // Streaming c.key names the failing row in the message.
    for (const auto& c : cases)
        EXPECT_EQ(ZEMTA::Settings::ReadBool(c.key, c.defaultValue), c.value) << c.key;
}

// The section is written "[main]" and the key is looked up as "NEG", so both names match without
// regard to case. Values read like atoi: " 16" skips the space, "-40x" stops at 'x' giving -40,
// and "abc" or an empty value give 0. Only absent keys, such as the first row, keep their default.
TEST_F(WideSettings, IntReadsTheTextLikeAtoi) {
    Write("[main]\nletters=abc\nspaced= 16\nempty=\nneg=-40x\n");
    struct Case {
        const char* key;
        int defaultValue, value;
    } cases[] = {
        {"Core.GenericScan.MaxFileSizeMb", 2, 2},
        {"letters", 7, 0},
        {"spaced", 7, 16},
        {"empty", 7, 0},
        {"NEG", 7, -40},
        {"Missing", -3, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZEMTA::Settings::ReadInt(c.key, c.defaultValue), c.value) << c.key;
}

// 2000 characters are stored, but at most 1023 come back.
TEST_F(WideSettings, StringsAreCutAt1023Characters) {
    Write("[MAIN]\nLong=" + std::string(2000, 'x') + "\n");
    EXPECT_EQ(ZEMTA::Settings::ReadString("Long", "").Length(), 1023u);
    // The default is cut the same way when the key is missing.
    EXPECT_EQ(ZEMTA::Settings::ReadStr("Missing", std::string(1500, 'd').c_str()).Length(), 1023u);
}

// Write is never called, so there is no Settings.ini and each read returns its default unchanged.
TEST_F(WideSettings, MissingFileGivesTheDefaults) {
    EXPECT_EQ(std::string(ZEMTA::Settings::ReadStr("Core.GenericScan.StartFrom", "0").ToNarrow()),
              "0");
    EXPECT_FALSE(ZEMTA::Settings::ReadBool("Core.GenericScan.SkipOverBadSectors", false));
}

// The folder name and the value are both non-ASCII UTF-8. The value must come back byte for byte
// through ToNarrow, and FilePath must be the overridden folder joined with "/Settings.ini".
TEST_F(WideSettings, NonAsciiValuesAndFoldersRoundTrip) {
    std::string inner =
        folder + "/\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0";
    std::filesystem::create_directories(inner);
    win32::SetProgramFolderOverride(inner);
    // Written after the override, so the file lands in the folder the reads now use.
    std::ofstream(inner + "/Settings.ini", std::ios::binary)
        << "[MAIN]\nPreview.TempFolder=/tmp/\xC3\xA9t\xC3\xA9\n";
    EXPECT_EQ(std::string(ZEMTA::Settings::ReadStr("Preview.TempFolder", "").ToNarrow()),
              "/tmp/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(std::string(ZEMTA::Settings::FilePath().ToNarrow()), inner + "/Settings.ini");
}

}  // namespace

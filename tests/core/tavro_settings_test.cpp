// Section "MAIN" of "Settings.ini" in the program folder: conversions,
// missing and empty values, the key table and the shipped default file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "tests/support/core/tavro_fixture.h"
#include "tests/support/files.h"

namespace {

// Store writes the whole file text, a [MAIN] header followed by the given lines, so each case
// decides the full section on its own.
class SettingsFile : public tavrotest::ProgramFolderTest {
protected:
    void Store(const std::string& lines) {
        testsupport::WriteText(Path("Settings.ini"), "[MAIN]\n" + lines + "\n");
    }
};

// With no file, every reader returns the default passed to it.
TEST_F(SettingsFile, MissingFileGivesEachReadersDefault) {
    EXPECT_TRUE(Settings::ReadBool("UI.HidePhysicalDrives", true));
    EXPECT_FALSE(Settings::ReadBool("UI.Maximized", false));
    EXPECT_EQ(Settings::ReadInt("Core.IO.BufferSizeClusters", 512), 512);
    EXPECT_EQ(Settings::ReadInt("X", -7), -7);
    EXPECT_EQ(Settings::ReadString("Preview.TempFolder", "c:\\Temp"), "c:\\Temp");
    // Reading alone never creates the file.
    EXPECT_FALSE(std::filesystem::exists(Path("Settings.ini")));
}

// The first write creates the file with its [MAIN] header. Integers are stored in signed decimal
// and booleans as the words true or false.
TEST_F(SettingsFile, FirstWriteCreatesTheSection) {
    Settings::WriteInt("Core.NTFS.CacheSizeRecords", -1);
    Settings::WriteBool("UI.Maximized", false);
    Settings::WriteString("Preview.TempFolder", "/tmp/preview");
    const std::string text = testsupport::ReadText(Path("Settings.ini"));
    EXPECT_NE(text.find("[MAIN]"), std::string::npos);
    EXPECT_NE(text.find("Core.NTFS.CacheSizeRecords=-1"), std::string::npos);
    EXPECT_NE(text.find("UI.Maximized=false"), std::string::npos);
    EXPECT_EQ(Settings::ReadString("Preview.TempFolder", "x"), "/tmp/preview");
    EXPECT_EQ(Settings::ReadInt("Core.NTFS.CacheSizeRecords", 16), -1);
}

// A stored value is true only when it is exactly the lowercase word "true". Any other text,
// including "True", "1" and an empty value, reads false even when the default is true. The default
// applies only to a missing key.
TEST_F(SettingsFile, BooleansAreTrueOnlyForTrue) {
    struct Case {
        const char* stored;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"true", false, true}, {"True", true, false}, {"TRUE", true, false},  {"1", true, false},
        {"yes", true, false},  {"", true, false},     {"false", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(std::string("Key=") + c.stored);
        EXPECT_EQ(Settings::ReadBool("Key", c.defaultValue), c.expected);
    }
}

// Values convert the way atoi does: leading digits are kept, no digits gives 0, and an empty
// stored value also gives 0 rather than the default 512. Out-of-range numbers clamp, so
// 99999999999 gives 2147483647 and its negative gives INT_MIN.
TEST_F(SettingsFile, IntegersReadLikeAtoi) {
    struct Case {
        const char* stored;
        int expected;
    };
    const Case cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"-5", -5},
        {"", 0},
        {"+7", 7},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(std::string("Key=") + c.stored);
        EXPECT_EQ(Settings::ReadInt("Key", 512), c.expected);
    }
}

// Each read sees the value written just before it, so nothing stale survives a write.
TEST_F(SettingsFile, WrittenValuesAreSeenByTheNextRead) {
    Settings::WriteBool("UI.DisableSort", true);
    EXPECT_TRUE(Settings::ReadBool("UI.DisableSort", false));
    Settings::WriteBool("UI.DisableSort", false);
    EXPECT_FALSE(Settings::ReadBool("UI.DisableSort", true));
    Settings::WriteInt("Preview.MaxFileSizeMb", 1024);
    EXPECT_EQ(Settings::ReadInt("Preview.MaxFileSizeMb", 20), 1024);
}

TEST_F(SettingsFile, LongTextsAreCut) {
    // 700 characters are stored and only the first 600 come back.
    Store("Key=" + std::string(700, 'v'));
    EXPECT_EQ(Settings::ReadString("Key", ""), std::string(600, 'v'));
}

TEST_F(SettingsFile, TheCurrentFolderDoesNotMatter) {
    const std::string elsewhere = Path("elsewhere");
    std::filesystem::create_directories(elsewhere);
    // This decoy file in another folder holds a different value. The read must pick the program
    // folder's file, not the one in the current directory.
    testsupport::WriteText(elsewhere + "/Settings.ini", "[MAIN]\nKey=wrong\n");
    Store("Key=right");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    // The value is captured and the old directory restored before any expectation, so a failed
    // check cannot leave the process in the other folder.
    const std::string value = Settings::ReadString("Key", "");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(value, "right");
    EXPECT_EQ(Settings::FilePath(), folder + "/Settings.ini");
}

TEST_F(SettingsFile, KeyTableIsConsistent) {
    std::set<std::string> seen;
    for (const Settings::Keys::KeyInfo& k : Settings::Keys::AllKeys()) {
        SCOPED_TRACE(k.Key);
        // insert returns false in .second for a key seen before, so a duplicate key fails here.
        EXPECT_TRUE(seen.insert(k.Key).second);
        // Null defaults are skipped. Bool defaults must be exactly "true" or "false". Int defaults
        // must survive atoi and then to_string unchanged, which rejects forms such as "+5", "007"
        // or trailing text.
        for (const char* value : {k.Default, k.OtherDefault}) {
            if (value == nullptr) continue;
            if (k.ValueType == Settings::Keys::Type::Bool) {
                EXPECT_TRUE(std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0);
            } else if (k.ValueType == Settings::Keys::Type::Int) {
                EXPECT_EQ(std::to_string(std::atoi(value)), value);
            }
        }
    }
    // The table has exactly 32 distinct keys.
    EXPECT_EQ(seen.size(), 32u);
    const auto keys = Settings::Keys::AllKeys();
    const auto language = std::find_if(keys.begin(), keys.end(), [](const auto& k) {
        return std::strcmp(k.Key, "UI.Language.CurrentLanguage") == 0;
    });
    ASSERT_NE(language, keys.end());
    EXPECT_STREQ(language->Default, "DISABLED");
}

TEST_F(SettingsFile, ShippedSettingsNameEnglish) {
    // The shipped file is read from the source tree, whose root must be given in
    // TROVEX_SOURCE_DIR.
    const char* source = std::getenv("TROVEX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TROVEX_SOURCE_DIR is not set";
    std::filesystem::copy_file(std::string(source) + "/core/tavro/settings/data/Settings.ini",
                               Path("Settings.ini"));
    // The table's default for this key is "DISABLED" and the shipped file sets "English". A result
    // of "English" therefore shows the value came from the file.
    EXPECT_EQ(Settings::ReadString(Settings::Keys::UILanguage, "DISABLED"), "English");
}

}  // namespace

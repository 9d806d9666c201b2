// User texts by number: developer modes, a language file read, written back
// and read again, the '^' and '_' coding, refused language names, lookups
// from several threads, and the shipped English file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/system/globals.h"
#include "core/tavro/text/builtin_texts.h"
#include "core/tavro/text/lang.h"
#include "tests/support/core/tavro_fixture.h"
#include "tests/support/files.h"

namespace {

using tavrotest::Reports;

class Language : public tavrotest::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        std::filesystem::create_directories(Path("Languages"));
        LanguagesFolder = Path("Languages") + "/";
    }
    void UseLanguage(const std::string& name) {
        Settings::WriteString("UI.Language.CurrentLanguage", name.c_str());
        Reports::Take();
    }
    std::string File(const std::string& name) { return Path("Languages/" + name + ".txt"); }
};

TEST_F(Language, DeveloperModesReturnTheDefaultAndReport) {
    struct Case {
        const char* setting;  // nullptr: no setting at all
        const char* report;
    };
    const Case cases[] = {
        {nullptr, "void g(int Code) => LanguageStatus=DISABLED (developer mode)"},
        {"DISABLED", "void g(int Code) => LanguageStatus=DISABLED (developer mode)"},
        {"UPDATE", "void g(int Code) => LanguageStatus=UPDATE (developer mode)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        if (c.setting) UseLanguage(c.setting);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(g(7, "Search for all files"), "Search for all files");
        const auto reports = Reports::Take();
        ASSERT_EQ(reports.size(), 2u);  // every call reports
        EXPECT_EQ(reports[0].first, c.report);
        EXPECT_EQ(reports[0].second, 0);
        EXPECT_FALSE(std::filesystem::exists(File("DISABLED")));
        EXPECT_FALSE(std::filesystem::exists(File("UPDATE")));
    }
}

TEST_F(Language, StoredTextsAreDecoded) {
    testsupport::WriteText(File("Test"),
                           "[Strings]\n1=Line one^Line_two\n2=a_b^\n-1=minus one\n3=_padded_\n"
                           "4=x^^y\n");
    UseLanguage("Test");
    struct Case {
        int code;
        const char* expected;
    };
    const Case cases[] = {
        {1, "Line one\r\nLine two"}, {2, "a b\r\n"}, {-1, "minus one"}, {3, " padded "},
        {4, "x\r\n\r\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(g(c.code, "default"), c.expected);
    }
    EXPECT_TRUE(Reports::Take().empty());
}

TEST_F(Language, LowerCaseDisabledIsALanguageName) {
    testsupport::WriteText(File("disabled"), "[Strings]\n5=from the file\n");
    UseLanguage("disabled");
    EXPECT_EQ(g(5, "built in"), "from the file");
}

// A missing text is written back for the translator and shown with its
// default, then read back from the file like any other text.
TEST_F(Language, MissingTextsAreWrittenBackAndReadAgain) {
    testsupport::WriteText(File("Test"), "[Strings]\n1=one\n9=?\n");
    UseLanguage("Test");
    struct Case {
        int code;
        const char* builtIn;
        const char* stored;
        const char* secondLookup;
    };
    const Case cases[] = {
        {2, "two", "{UPDATED} two", "{UPDATED} two"},
        {9, "nine", "{UPDATED} nine", "{UPDATED} nine"},  // "?" counts as missing
        {42, "first\nsecond", "{UPDATED} first^second", "{UPDATED} first\r\nsecond"},
        {43, "a\r\nb", "{UPDATED} a^b", "{UPDATED} a\r\nb"},
        {115, "Time estimated: ", "{UPDATED} Time estimated:_", "{UPDATED} Time estimated: "},
        {-3, "negative", "{UPDATED} negative", "{UPDATED} negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(g(c.code, c.builtIn), c.builtIn);
        const auto reports = Reports::Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first,
                  std::string("Writing language string \"{UPDATED} ") + c.builtIn + "\"");
        const std::string line = std::to_string(c.code) + "=" + c.stored + "\n";
        EXPECT_NE(testsupport::ReadText(File("Test")).find(line), std::string::npos) << line;
        EXPECT_EQ(g(c.code, c.builtIn), c.secondLookup);
        EXPECT_TRUE(Reports::Take().empty());
    }
    // Every other key stayed, one key per line.
    EXPECT_EQ(g(1, "x"), "one");
    std::string text = testsupport::ReadText(File("Test"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

TEST_F(Language, NoFolderStillGivesTheDefault) {
    LanguagesFolder = Path("NoSuchFolder") + "/";
    UseLanguage("English");
    EXPECT_EQ(g(0, "Lost files"), "Lost files");
    EXPECT_FALSE(std::filesystem::exists(Path("NoSuchFolder")));
}

TEST_F(Language, NamesThatLeaveTheFolderAreRefused) {
    for (const char* name : {"../escape", "..", "a/b", "a\\b", "sub/../x", "C:x"}) {
        SCOPED_TRACE(name);
        UseLanguage(name);
        EXPECT_EQ(g(1, "Folder"), "Folder");
        const auto reports = Reports::Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].first.find("refused"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("escape.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("Languages/a")));
    EXPECT_TRUE(IsSafeLanguageName("English"));
    EXPECT_TRUE(IsSafeLanguageName("Deutsch (Schweiz)"));
    EXPECT_FALSE(IsSafeLanguageName(""));
}

TEST_F(Language, BreakCodings) {
    struct Case {
        const char* display;
        const char* encoded;      // LangEncodeBreaks
        const char* forFile;      // LangEncodeForFile
        const char* decodedBack;  // LangDecodeBreaks(encoded)
    };
    const Case cases[] = {
        {"x\r\ny", "x^y", "x^y", "x\r\ny"},
        {"x\ny", "x\ny", "x^y", "x\ny"},
        {"x\ry", "x\ry", "x^y", "x\ry"},
        {"a_b", "a_b", "a_b", "a b"},  // '_' does not survive the round trip
        {" both ", " both ", "_both_", " both "},
        {"\r\n", "^", "^", "\r\n"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(LangEncodeBreaks(c.display), c.encoded);
        EXPECT_EQ(LangEncodeForFile(c.display), c.forFile);
        EXPECT_EQ(LangDecodeBreaks(LangEncodeBreaks(c.display)), c.decodedBack);
    }
}

TEST_F(Language, LookupsFromSeveralThreadsAtOnce) {
    std::string file = "[Strings]\n";
    for (int i = 0; i < 50; ++i) file += std::to_string(i) + "=text " + std::to_string(i) + "\n";
    testsupport::WriteText(File("Test"), file);
    UseLanguage("Test");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 20; ++round)
                for (int i = t; i < 50; i += 4)
                    if (g(i, "missing") != "text " + std::to_string(i)) ++wrong;
            // Each thread writes back texts of its own.
            for (int i = 0; i < 5; ++i) g(1000 + t * 10 + i, "new");
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    Reports::Take();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(g(1000 + t * 10 + i, "new"), "{UPDATED} new");
    EXPECT_TRUE(Reports::Take().empty());
}

// In the program a report from a scan thread waits for the main thread to
// show it. A lookup on the main thread must still get through meanwhile.
std::mutex handoffLock;
std::condition_variable handoff;
bool mainLookupDone = false;
bool reportWaited = false;

void WaitingHandler(const char*, int) {
    std::unique_lock<std::mutex> lock(handoffLock);
    if (reportWaited) return;
    reportWaited = handoff.wait_for(lock, std::chrono::seconds(30), [] { return mainLookupDone; });
}

TEST_F(Language, AReportWaitingForTheMainThreadBlocksNoLookup) {
    testsupport::WriteText(File("Test"), "[Strings]\n1=one\n");
    UseLanguage("Test");
    GlobalErrorHandler = &WaitingHandler;
    std::thread scan([] { g(77, "missing"); });  // reports, then waits in the handler
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string text = g(1, "x");  // the main thread's own lookup
    {
        std::lock_guard<std::mutex> lock(handoffLock);
        mainLookupDone = true;
    }
    handoff.notify_all();
    scan.join();
    EXPECT_EQ(text, "one");
    EXPECT_TRUE(reportWaited);
}

TEST_F(Language, BuiltInTableIsSortedAndUnique) {
    int previous = -1000;
    for (const BuiltInText& t : BuiltInTexts()) {
        EXPECT_GT(t.Code, previous);
        previous = t.Code;
        EXPECT_EQ(FindBuiltInText(t.Code), t.Default);
    }
    EXPECT_EQ(FindBuiltInText(5), nullptr);
    EXPECT_STREQ(FindBuiltInText(48), "File");
    EXPECT_STREQ(FindBuiltInText(121), "seconds");
}

// The program folder's English file holds every numbered text, so a first
// start in English writes nothing and reports nothing.
TEST_F(Language, ShippedEnglishFileHoldsEveryText) {
    const char* source = std::getenv("TROVEX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TROVEX_SOURCE_DIR is not set";
    const std::string shipped =
        testsupport::ReadText(std::string(source) + "/core/tavro/text/data/Languages/English.txt");
    EXPECT_EQ(shipped, BuiltInLanguageFileText());
    testsupport::WriteText(File("English"), shipped);
    testsupport::WriteText(
        Path("Settings.ini"),
        testsupport::ReadText(std::string(source) + "/core/tavro/settings/data/Settings.ini"));
    Reports::Take();
    for (const BuiltInText& t : BuiltInTexts()) {
        SCOPED_TRACE(t.Code);
        // The file's coding turns '_' into a blank; everything else is exact.
        std::string expected = t.Default;
        for (char& c : expected)
            if (c == '_') c = ' ';
        if (t.Code == 42) expected.replace(expected.find('\n'), 1, "\r\n");
        EXPECT_EQ(g(t.Code, t.Default), expected);
    }
    EXPECT_TRUE(Reports::Take().empty());
    EXPECT_EQ(testsupport::ReadText(File("English")), shipped);
}

}  // namespace

// User texts by number: developer modes, a language file read, written back
// and read again, the '^' and '_' coding, the numbered places, refused
// language names, lookups from several threads, the shipped language files,
// and the numbers that the code looks up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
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

TEST_F(Language, NumberedPlaces) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* expected;
    };
    const Case cases[] = {
        {"%1 of %2", {"3", "7"}, "3 of 7"},
        {"%2 von %1", {"3", "7"}, "7 von 3"},  // a translation may reorder
        {"%1%1", {"x"}, "xx"},
        {"%3 stays", {"a", "b"}, "%3 stays"},  // no value for it
        {"100% of %1", {"it"}, "100% of it"},  // a lone percent sign
        {"ends in %", {"x"}, "ends in %"},
        {"%0 and %a", {"x"}, "%0 and %a"},
        {"%1", {"%2"}, "%2"},  // values are not read for places
        {"", {"x"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        switch (c.values.size()) {
            case 1:
                EXPECT_EQ(LangFill(c.text, {c.values[0]}), c.expected);
                break;
            case 2:
                EXPECT_EQ(LangFill(c.text, {c.values[0], c.values[1]}), c.expected);
                break;
        }
    }
    EXPECT_EQ(LangFill("%1 and %9", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}), "1 and 9");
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
        for (size_t at = expected.find('\n'); at != std::string::npos;
             at = expected.find('\n', at + 2))
            expected.replace(at, 1, "\r\n");
        EXPECT_EQ(g(t.Code, t.Default), expected);
    }
    EXPECT_TRUE(Reports::Take().empty());
    EXPECT_EQ(testsupport::ReadText(File("English")), shipped);
}

// Every shipped language file holds every numbered text, each number once,
// translated: no text is still waiting for its translator.
TEST_F(Language, EveryShippedLanguageHoldsEveryText) {
    const char* source = std::getenv("TROVEX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TROVEX_SOURCE_DIR is not set";
    const auto shipped = std::filesystem::path(source) / "core/tavro/text/data/Languages";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        std::map<int, std::string> texts;
        bool inStrings = false;
        for (const std::string& line : testsupport::ReadLines(entry.path().string())) {
            if (!line.empty() && line[0] == '[') {
                inStrings = line == "[Strings]";
                continue;
            }
            const size_t eq = line.find('=');
            if (!inStrings || eq == std::string::npos) continue;
            const int code = std::stoi(line.substr(0, eq));
            EXPECT_TRUE(texts.emplace(code, line.substr(eq + 1)).second) << "twice: " << code;
        }
        for (const BuiltInText& t : BuiltInTexts()) {
            SCOPED_TRACE(t.Code);
            const auto it = texts.find(t.Code);
            ASSERT_NE(it, texts.end());
            EXPECT_FALSE(it->second.empty() || it->second == "?");
            EXPECT_EQ(it->second.find("{UPDATED}"), std::string::npos);
        }
        EXPECT_EQ(texts.size(), BuiltInTexts().size());
    }
    EXPECT_GE(files, 1);
}

// The numbered texts as the code looks them up: a call of g, DiskText,
// ReportDiskText or LogText with a number and a string literal.
struct LookUp {
    int code;
    std::string text;
    std::string file;
};

// The C++ escapes that the texts use.
std::string Unescape(std::string_view literal) {
    std::string out;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 == literal.size()) {
            out += literal[i];
            continue;
        }
        const char c = literal[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

void SkipBlanks(std::string_view s, size_t& i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// One or more adjacent string literals from s[i] on; false when none is there.
bool ReadLiterals(std::string_view s, size_t& i, std::string& text) {
    bool any = false;
    for (;;) {
        SkipBlanks(s, i);
        if (i >= s.size() || s[i] != '"') return any;
        size_t end = i + 1;
        while (end < s.size() && s[end] != '"') end += s[end] == '\\' ? 2 : 1;
        if (end >= s.size()) return false;
        text += Unescape(s.substr(i + 1, end - i - 1));
        i = end + 1;
        any = true;
    }
}

// A number as the first or, after one other argument, the second argument.
bool ReadCode(std::string_view s, size_t& i, int& code) {
    auto number = [&](size_t& at) {
        SkipBlanks(s, at);
        size_t end = at + (at < s.size() && s[at] == '-');
        const size_t digits = end;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
        if (end == digits) return false;
        code = std::stoi(std::string(s.substr(at, end - at)));
        at = end;
        SkipBlanks(s, at);
        if (at >= s.size() || s[at] != ',') return false;
        ++at;
        return true;
    };
    if (number(i)) return true;
    const size_t comma = s.find_first_of(",()\";", i);
    if (comma == std::string_view::npos || s[comma] != ',') return false;
    i = comma + 1;
    return number(i);
}

std::vector<LookUp> LookUpsIn(const std::string& file, std::string_view s) {
    std::vector<LookUp> found;
    for (const char* name : {"g(", "DiskText(", "ReportDiskText(", "LogText("}) {
        const size_t n = std::strlen(name);
        for (size_t at = s.find(name); at != std::string_view::npos; at = s.find(name, at + n)) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(s[at - 1])) ||
                           s[at - 1] == '_' || s[at - 1] == ':'))
                continue;
            size_t i = at + n;
            LookUp l{0, {}, file};
            if (!ReadCode(s, i, l.code)) continue;
            SkipBlanks(s, i);
            // A default wrapped in a string type.
            for (std::string_view wrap : {"AnsiString(", "std::string("}) {
                if (s.substr(i, wrap.size()) == wrap) i += wrap.size();
            }
            if (ReadLiterals(s, i, l.text)) found.push_back(l);
        }
    }
    return found;
}

// Each number the code looks up is in the built-in table with the default
// that the call passes, so every shipped language file holds it too, and no
// number names two texts. The one number with two defaults is 105: the
// search header's "(no files found)" and the Select by Mask dialog's "No
// items found."; a language file gives both places one text.
TEST_F(Language, EveryNumberTheCodeLooksUpIsATextOfTheTable) {
    const char* source = std::getenv("TROVEX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TROVEX_SOURCE_DIR is not set";
    std::vector<LookUp> all;
    for (const char* layer : {"app", "core", "disk", "scan", "editor", "platform"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::filesystem::path(source) / layer)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            if (entry.path().filename() == "builtin_texts.cpp") continue;
            const std::string text = testsupport::ReadText(entry.path().string());
            for (LookUp& l : LookUpsIn(entry.path().string(), text)) all.push_back(std::move(l));
        }
    }
    // The table's numbers from 0 to the last are looked up all over the tree.
    ASSERT_GT(all.size(), 100u);
    std::map<int, std::set<std::string>> defaults;
    for (const LookUp& l : all) {
        SCOPED_TRACE(l.file + ": " + std::to_string(l.code));
        defaults[l.code].insert(l.text);
        const char* builtIn = FindBuiltInText(l.code);
        ASSERT_NE(builtIn, nullptr) << l.text;
        if (l.code != 105) {
            EXPECT_EQ(l.text, builtIn);
        }
    }
    for (const auto& [code, texts] : defaults)
        EXPECT_EQ(texts.size(), code == 105 ? 2u : 1u) << code;
    // The texts added last are looked up where they are shown.
    EXPECT_TRUE(defaults.contains(BuiltInTexts().back().Code));
}

}  // namespace

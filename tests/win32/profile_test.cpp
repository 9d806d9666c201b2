#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testsupport::FreshFolder("profile");
        ini_ = folder_ + "/Settings.ini";
    }
    std::string Get(const char* section, const char* key, const char* def = "DEF",
                    DWORD size = 256) {
        std::vector<char> buffer(size + 1, '#');
        DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, ini_.c_str());
        EXPECT_EQ(buffer[n], '\0');
        return std::string(buffer.data(), n);
    }
    std::string folder_, ini_;
};

TEST_F(ProfileTest, ReadsValuesAsWindowsCleansThem) {
    testsupport::WriteText(ini_,
                           "; settings\r\n"
                           "[MAIN]\r\n"
                           "Plain=value\r\n"
                           "  Padded  =   spaced out   \r\n"
                           "Quoted=\"  kept inside  \"\r\n"
                           "Single='x'\r\n"
                           "Half=\"open\r\n"
                           "Empty=\r\n"
                           "Equals=a=b\r\n"
                           "Plain=second\r\n"
                           "[Other]\r\n"
                           "Plain=other\r\n"
                           "[ main ]\r\n"
                           "Late=late\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"MAIN", "Plain", "value"},             // the first of two equal keys
        {"main", "PLAIN", "value"},             // case does not matter
        {"MAIN", "Padded", "spaced out"},       // blanks around key and value go
        {"MAIN", "Quoted", "  kept inside  "},  // one pair of quotes goes
        {"MAIN", "Single", "x"},
        {"MAIN", "Half", "\"open"},
        {"MAIN", "Empty", ""},  // empty, not the default
        {"MAIN", "Equals", "a=b"},
        {"MAIN", "Missing", "DEF"},
        {"Other", "Plain", "other"},
        {"Nowhere", "Plain", "DEF"},
        {"MAIN", "Late", "DEF"},  // only the first section of that name is read
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(Get("MAIN", "Missing", nullptr), "");
    EXPECT_EQ(Get("MAIN", "Missing", "  padded default  "),
              "  padded default");  // trailing blanks go
}

TEST_F(ProfileTest, CutsToTheBuffer) {
    testsupport::WriteText(ini_, "[S]\nLong=0123456789\n");
    EXPECT_EQ(Get("S", "Long", "", 11), "0123456789");
    EXPECT_EQ(Get("S", "Long", "", 10), "012345678");
    EXPECT_EQ(Get("S", "Long", "", 1), "");
    EXPECT_EQ(Get("S", "Nope", "abcdef", 4), "abc");
    char untouched = 'x';
    EXPECT_EQ(GetPrivateProfileStringA("S", "Long", "", &untouched, 0, ini_.c_str()), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
    testsupport::WriteText(ini_, "[A]\nk1=1\nk2=2\n[B]\n");
    char buffer[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, ini_.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("A\0B\0\0", 5));
    n = GetPrivateProfileStringA("a", nullptr, "", buffer, sizeof buffer, ini_.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("k1\0k2\0\0", 7));
    n = GetPrivateProfileStringA("A", nullptr, "", buffer, 5, ini_.c_str());
    EXPECT_EQ(n, 3u);  // cut list: size - 2, two NULs at the end
    EXPECT_EQ(std::string(buffer, 5), std::string("k1\0\0\0", 5));
}

TEST_F(ProfileTest, BareNameIsFoundInTheWindowsDirectory) {
    win32::SetWindowsDirectoryOverride(folder_ + "/windows");
    ASSERT_TRUE(WritePrivateProfileStringA("SF", "Depth", "7", "Settings.ini"));
    EXPECT_EQ(testsupport::ReadText(folder_ + "/windows/Settings.ini"), "[SF]\r\nDepth=7\r\n");
    char buffer[16];
    EXPECT_EQ(GetPrivateProfileStringA("sf", "depth", "", buffer, sizeof buffer, "Settings.ini"),
              1u);
    EXPECT_STREQ(buffer, "7");
    win32::SetWindowsDirectoryOverride("");
}

TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
    const std::string original =
        "; a comment\n"
        "[MAIN]\n"
        "A=1\n"
        "  b = two  \n"
        "\n"
        "[Tail]\n"
        "Z=26\n";
    testsupport::WriteText(ini_, original);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"main", "B", "3", "; a comment\n[MAIN]\nA=1\nB=3\n\n[Tail]\nZ=26\n"},
        {"MAIN", "New", "x y", "; a comment\n[MAIN]\nA=1\n  b = two  \nNew=x y\n\n[Tail]\nZ=26\n"},
        {"Fresh", "K", "v",
         "; a comment\n[MAIN]\nA=1\n  b = two  \n\n[Tail]\nZ=26\n[Fresh]\nK=v\n"},
        {"MAIN", "A", nullptr, "; a comment\n[MAIN]\n  b = two  \n\n[Tail]\nZ=26\n"},
        {"MAIN", nullptr, nullptr, "; a comment\n[Tail]\nZ=26\n"},
        {"MAIN", "Missing", nullptr, original.c_str()},
    };
    for (const Case& c : cases) {
        testsupport::WriteText(ini_, original);
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, ini_.c_str()));
        EXPECT_EQ(testsupport::ReadText(ini_), c.expected)
            << c.section << "/" << (c.key ? c.key : "(null)");
    }
}

TEST_F(ProfileTest, RefusesLineBreaksThatWouldAddLines) {
    testsupport::WriteText(ini_, "[S]\nK=1\n");
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "2\n[Evil]\nX=1", ini_.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K=", "2", ini_.c_str()));
    EXPECT_EQ(testsupport::ReadText(ini_), "[S]\nK=1\n");
}

TEST_F(ProfileTest, WideFunctionsConvertText) {
    ASSERT_TRUE(WritePrivateProfileStringA("Strings", "Hello", "Привет", ini_.c_str()));
    std::u16string file = win32::Utf8ToUtf16(ini_);
    char16_t buffer[32];
    DWORD n = GetPrivateProfileStringW(u"STRINGS", u"hello", u"", buffer, 32, file.c_str());
    EXPECT_EQ(std::u16string(buffer, n), u"Привет");
    n = GetPrivateProfileStringW(u"Strings", u"Hello", u"", buffer, 4, file.c_str());
    EXPECT_EQ(std::u16string(buffer, n), u"При");
    n = GetPrivateProfileStringW(u"Strings", u"None", u"дефолт", buffer, 32, file.c_str());
    EXPECT_EQ(std::u16string(buffer, n), u"дефолт");
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
    testsupport::WriteText(ini_, "[Keep]\nMe=1\n");
    constexpr int kThreads = 6, kKeys = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
                EXPECT_TRUE(WritePrivateProfileStringA(
                    "Work", key.c_str(), std::to_string(t * 100 + k).c_str(), ini_.c_str()));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
            EXPECT_EQ(Get("Work", key.c_str()), std::to_string(t * 100 + k)) << key;
        }
    }
    EXPECT_EQ(Get("Keep", "Me"), "1");
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_NE(entry.path().filename().string().rfind(".Settings", 0), 0u) << entry.path();
}

TEST_F(ProfileTest, ReplacedFileKeepsItsMode) {
    testsupport::WriteText(ini_, "[S]\nK=1\n");
    ASSERT_EQ(::chmod(ini_.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "2", ini_.c_str()));
    struct stat st {};
    ASSERT_EQ(::stat(ini_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// --- The parsed copy the readers keep ---------------------------------------------

// A kept copy is trusted on the file's stamp once the file has stood still
// for the settle time; the tests shorten it (to well above the coarse
// clock's tick) so that they reach that state soon.
class KeptProfile : public ProfileTest {
protected:
    static constexpr auto kSettle = std::chrono::milliseconds(60);
    void SetUp() override {
        ProfileTest::SetUp();
        win32::SetProfileSettleTime(std::chrono::nanoseconds(kSettle).count());
    }
    void TearDown() override { win32::SetProfileSettleTime(0); }
    // Waits until the file has stood still long enough, then reads it once,
    // so that its copy is kept and trusted on its stamp.
    std::string Settle(const char* key) {
        std::this_thread::sleep_for(2 * kSettle);
        return Get("S", key);
    }
};

// A change behind the readers' back is seen, whether the file had stood
// still long enough for its copy to be trusted on its stamp or was read just
// after it was written, and whether it keeps its size and inode (rewritten
// in place) or is replaced.
TEST_F(KeptProfile, AFileChangedBehindItsBackIsReadAnew) {
    enum class Change { InPlaceSameSize, InPlaceLonger, Renamed, Removed };
    const struct {
        Change change;
        bool settled;
        const char* expected;
    } cases[] = {
        {Change::InPlaceSameSize, true, "2"}, {Change::InPlaceSameSize, false, "2"},
        {Change::InPlaceLonger, true, "22"},  {Change::InPlaceLonger, false, "22"},
        {Change::Renamed, true, "2"},         {Change::Renamed, false, "2"},
        {Change::Removed, true, "DEF"},       {Change::Removed, false, "DEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.change)) + (c.settled ? " settled" : " fresh"));
        ASSERT_TRUE(testsupport::WriteText(ini_, "[S]\nK=1\n"));
        EXPECT_EQ(c.settled ? Settle("K") : Get("S", "K"), "1");
        EXPECT_EQ(Get("S", "K"), "1");
        switch (c.change) {
            case Change::InPlaceSameSize:
                ASSERT_TRUE(testsupport::WriteText(ini_, "[S]\nK=2\n"));
                break;
            case Change::InPlaceLonger:
                ASSERT_TRUE(testsupport::WriteText(ini_, "[S]\nK=22\n"));
                break;
            case Change::Renamed:
                ASSERT_TRUE(testsupport::WriteText(ini_ + ".new", "[S]\nK=2\n"));
                ASSERT_EQ(std::rename((ini_ + ".new").c_str(), ini_.c_str()), 0);
                break;
            case Change::Removed:
                ASSERT_EQ(std::remove(ini_.c_str()), 0);
                break;
        }
        EXPECT_EQ(Get("S", "K"), c.expected);
    }
}

// Once a file has stood still, its reads take the kept copy: nothing is
// parsed again, in either reader, until the file changes.
TEST_F(KeptProfile, AFileThatStoodStillIsParsedOnce) {
    ASSERT_TRUE(testsupport::WriteText(ini_, "[S]\nK=1\nL=x\n[T]\nK=t\n"));
    EXPECT_EQ(Settle("K"), "1");
    const uint64_t parsed = win32::ProfileParseCount();
    const std::u16string file = win32::Utf8ToUtf16(ini_);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Get("s", "k"), "1");
        EXPECT_EQ(Get("T", "K"), "t");
        EXPECT_EQ(Get("S", "Missing"), "DEF");
        char16_t wide[8];
        EXPECT_EQ(GetPrivateProfileStringW(u"S", u"L", u"", wide, 8, file.c_str()), 1u);
    }
    EXPECT_EQ(win32::ProfileParseCount(), parsed);
    ASSERT_TRUE(testsupport::WriteText(ini_, "[S]\nK=2\nL=x\n[T]\nK=t\n"));
    EXPECT_EQ(Get("S", "K"), "2");
    EXPECT_GT(win32::ProfileParseCount(), parsed);
}

// A write through the layer is seen by the next read, also when the copy of
// the file from before it was trusted on its stamp.
TEST_F(KeptProfile, AWriteThroughTheLayerIsSeenAtOnce) {
    ASSERT_TRUE(testsupport::WriteText(ini_, "[S]\nK=1\n"));
    EXPECT_EQ(Settle("K"), "1");
    for (const char* value : {"2", "3", "33", ""}) {
        ASSERT_TRUE(WritePrivateProfileStringA("S", "K", value, ini_.c_str()));
        EXPECT_EQ(Get("S", "K"), value);
    }
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", nullptr, ini_.c_str()));
    EXPECT_EQ(Get("S", "K"), "DEF");
    ASSERT_TRUE(WritePrivateProfileStringA("S", nullptr, nullptr, ini_.c_str()));
    char buffer[16];
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, ini_.c_str()),
              0u);
}

// Readers on several threads while another writes through the layer: a
// reader never sees a value older than one it saw before, nor one that was
// never written, and every reader sees the last one in the end.
TEST_F(KeptProfile, ReadersOnOtherThreadsFollowTheWriter) {
    ASSERT_TRUE(testsupport::WriteText(ini_, "[S]\nK=0\n[Other]\nX=1\n"));
    constexpr int kWrites = 40, kReaders = 4;
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::vector<int> last(kReaders, -1);
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            int seen = 0;
            for (;;) {
                const bool finished = done.load();
                char buffer[16];
                GetPrivateProfileStringA("S", "K", "missing", buffer, sizeof buffer, ini_.c_str());
                const int value = std::atoi(buffer);
                EXPECT_TRUE(std::to_string(value) == buffer && value <= kWrites) << buffer;
                EXPECT_GE(value, seen);
                seen = value;
                if (finished) break;
            }
            last[size_t(r)] = seen;
        });
    }
    for (int i = 1; i <= kWrites; ++i) {
        ASSERT_TRUE(WritePrivateProfileStringA("S", "K", std::to_string(i).c_str(), ini_.c_str()));
        // Now and then long enough for the readers to trust a kept copy.
        if (i % 10 == 0) std::this_thread::sleep_for(2 * kSettle);
    }
    done = true;
    for (auto& reader : readers) reader.join();
    for (int r = 0; r < kReaders; ++r) EXPECT_EQ(last[size_t(r)], kWrites) << r;
}

}  // namespace

// Files and ini files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/tavro/files/tfile.h"
#include "core/tavro/files/tini.h"
#include "core/tavro/strings/msgbox.h"
#include "tests/support/core/tavro_fixture.h"
#include "tests/support/files.h"

using TAVRO::System::Files::TFile;
using TAVRO::System::Strings::Seek;
using TAVRO::System::Strings::SystemErrorText;
using TAVRO::System::Strings::TStr;

namespace {

// Each expected log record starts with a blank CRLF line and 70 dashes and ends with kDashes, so a
// whole log can be compared as one string.
const std::string kHeader = "\r\n" + std::string(70, '-') + "\r\n";
const std::string kDashes = std::string(70, '-') + "\r\n";

class FileTest : public tavrotest::LibraryTest {
protected:
    // Written in binary mode, so the content reaches the disk byte for byte in the fixture's
    // folder.
    std::string MakeFile(const std::string& name, const std::string& content) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The search resumes one byte after each hit, so overlapping hits count: "aa" occurs twice in
    // "aaa".
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(FileTest, ChunkedReads) {
    const std::string path = MakeFile("data.bin", "0123456789");
    // Chunk sizes of 0, exactly 10, larger than the file, and 4 (which leaves a short last piece
    // of 2) must all assemble the same ten bytes. Each round opens a fresh TFile.
    for (uint32_t chunk : {0u, 4u, 5u, 20u, 1u, 10u}) {
        TFile f;
        ASSERT_TRUE(f.Open(TStr(path)));
        char buf[11] = {};
        EXPECT_TRUE(f.Read(buf, 10, chunk)) << chunk;
        EXPECT_STREQ(buf, "0123456789") << chunk;
    }
    // Successful reads must write no log file at all.
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(FileTest, ReadPastTheEndKeepsTheRest) {
    const std::string path = MakeFile("short.bin", "abc");
    TFile f;
    ASSERT_TRUE(f.Open(TStr(path)));
    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    // Asking for 6 bytes from a 3-byte file still succeeds, but only three bytes are stored and
    // the rest of the buffer keeps its 'x' filler.
    EXPECT_TRUE(f.Read(buf, 6, 0));
    EXPECT_EQ(std::string(buf, 8), "abcxxxxx");
    EXPECT_EQ(f.Size(), 3u);
}

TEST_F(FileTest, ClosedObjectRefusesWithOneRecordEach) {
    TFile f;
    char buf[4];
    struct Case {
        const char* context;
        bool (*call)(TFile&, char*);
    } cases[] = {
        {"TFile::Read", [](TFile& t, char* b) { return t.Read(b, 4, 0); }},
        {"TFile::Write", [](TFile& t, char* b) { return t.Write(b, 4); }},
        {"TFile::Seek", [](TFile& t, char*) { return t.Seek(0, Seek::Begin); }},
        {"TFile::Write", [](TFile& t, char*) { return t.WriteStrCopy("abc"); }},
    };
    // The log is removed before each call, so Log() holds exactly the one record that call wrote.
    // WriteStrCopy reports under "TFile::Write".
    for (const auto& c : cases) {
        std::filesystem::remove(LogPath());
        EXPECT_FALSE(c.call(f, buf)) << c.context;
        EXPECT_EQ(Log(),
                  kHeader + "[9:5:3:7]\r\n" + c.context +
                      " =>Файл не был открыт или создан\r\n   \"Выполнение запрещено\"\r\n\r\n"
                      "Flag = 0\r\n\r\n" +
                      kDashes);
    }
    std::filesystem::remove(LogPath());
    // Size on an unopened object returns 0xFFFFFFFF and also writes one record.
    EXPECT_EQ(f.Size(), 0xFFFFFFFFu);
    EXPECT_EQ(Count(Log(), "TFile::Size =>Файл не был открыт или создан"), 1u);
    f.Close();  // nothing happens
}

TEST_F(FileTest, OpenObjectRefusesCreateAndOpen) {
    const std::string path = MakeFile("keep.txt", "keep");
    TFile f;
    ASSERT_TRUE(f.Open(TStr(path)));
    // Create and Open on an object that is already open both fail and log "Flag = 1". The file's
    // content and size stay as they were.
    EXPECT_FALSE(f.Create(TStr(path)));
    EXPECT_FALSE(f.Open(TStr(path)));
    const std::string log = Log();
    EXPECT_EQ(Count(log, " =>Файл уже открыт или создан\r\n"), 2u);
    EXPECT_EQ(Count(log, "Flag = 1\r\n"), 2u);
    EXPECT_EQ(testsupport::ReadText(path), "keep");
    EXPECT_EQ(f.Size(), 4u);
}

TEST_F(FileTest, OpenOfAMissingFileIsLoggedWithItsModes) {
    TFile f;
    const std::string path = folder + "/missing.bin";
    EXPECT_FALSE(f.Open(TStr(path)));
    // After the failed Open the object stays in its unopened state: flag 0 and an invalid handle.
    EXPECT_EQ(f.OpenState.Flag, 0);
    EXPECT_EQ(f.hFile, INVALID_HANDLE_VALUE);
    // AccessMode -1073741824 is 0xC0000000 printed as a signed 32-bit number, the same default the
    // globals test checks. ShareMode 1 and FileFlagsAttributes 128 (0x80) are likewise the
    // defaults. The code is error 2 written in hex.
    EXPECT_EQ(Log(),
              kHeader + "[9:5:3:7]\r\nTFile::Open =>" + SystemErrorText(2) +
                  "   \"CreateFile(FileName,AccessMode,ShareMode,NULL,OPEN_EXISTING,"
                  "FileFlagsAttributes,NULL) = INVALID_HANDLE_VALUE\"\r\n\r\n"
                  "FileName = \"" +
                  path +
                  "\"\r\n"
                  "AccessMode = -1073741824\r\nShareMode = 1\r\nFileFlagsAttributes = 128\r\n"
                  "Code: 2h\r\n" +
                  kDashes);
}

TEST_F(FileTest, CreateTruncatesAndWritesExactly) {
    const std::string path = MakeFile("out.txt", "old content");
    TFile f;
    ASSERT_TRUE(f.Create(TStr(path)));
    // Create on an existing file truncates it to zero bytes.
    EXPECT_EQ(f.Size(), 0u);
    TStr abc("abc");
    EXPECT_TRUE(f.WriteStr(&abc));
    // The length of 2 includes the leading NUL, so writes go by count, not by string end. Seeking
    // one byte back from the end then lands on 'd', and "e" overwrites it, turning "abc\0d" into
    // "abc\0e".
    EXPECT_TRUE(f.Write("\0d", 2));
    EXPECT_TRUE(f.Seek(-1, Seek::End));
    EXPECT_TRUE(f.Write("e", 1));
    EXPECT_TRUE(f.Seek(0, Seek::Begin));
    char buf[5] = {};
    EXPECT_TRUE(f.Read(buf, 5));
    f.Close();
    // The length is given explicitly because the expected content holds a NUL.
    EXPECT_EQ(testsupport::ReadText(path), std::string("abc\0e", 5));
    // Reopened after closing.
    EXPECT_TRUE(f.Open(TStr(path)));
    EXPECT_EQ(f.Size(), 5u);
}

TEST_F(FileTest, CreatedFilesAreUsersOwnAndNotInherited) {
    const std::string path = folder + "/perm.bin";
    TFile f;
    ASSERT_TRUE(f.Create(TStr(path)));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back straight away.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The created file gets 0666 minus the umask, with no execute bit for anyone.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    // Find the descriptor behind the handle and look at its close-on-exec flag.
    bool found = false;
    // Each /proc/self/fd entry is a symlink to the open file, so the descriptor behind the TFile
    // handle is found by comparing the link target with the path.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (ec || target != std::filesystem::path(path)) continue;
        const int fd = std::stoi(entry.path().filename().string());
        found = true;
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_TRUE(found);
}

TEST_F(FileTest, FailedSeekIsLogged) {
    const std::string path = MakeFile("s.bin", "abc");
    TFile f;
    ASSERT_TRUE(f.Open(TStr(path)));
    // Seeking to -100 from the start must fail. The record shows hFile in hex (hence the "h"
    // before Size) and Origin 0 for Seek::Begin.
    EXPECT_FALSE(f.Seek(-100, Seek::Begin));
    const std::string log = Log();
    EXPECT_NE(log.find("TFile::Seek =>"), std::string::npos);
    EXPECT_NE(log.find("\"SetFilePointer(hFile,Size,NULL,Origin)=0xffffffff\"\r\n\r\nhFile = "),
              std::string::npos);
    EXPECT_NE(log.find("h\r\nSize = -100\r\nOrigin = 0\r\nCode: "), std::string::npos) << log;
}

TEST_F(FileTest, FailedWriteIsLoggedAndKeepsTheFileOpen) {
    TFile f;
    f.ShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // On /dev/full every write fails with no space left. Error 112 appears in the record as 70h.
    ASSERT_TRUE(f.Open("/dev/full"));  // every write fails: no space left
    EXPECT_FALSE(f.Write("abcd", 4));
    TStr text("xyz");
    EXPECT_FALSE(f.WriteStr(&text));
    // A failed write leaves the object open.
    EXPECT_EQ(f.OpenState.Flag, 1);
    const std::string log = Log();
    EXPECT_NE(log.find("TFile::Write =>" + SystemErrorText(112) +
                       "   \"WriteFile(hFile,Data,tmp,&tmp,NULL)=NULL\"\r\n\r\nhFile = "),
              std::string::npos)
        << log;
    // Write and WriteStr log under different call texts, and WriteStr also records the string it
    // tried to write.
    EXPECT_NE(log.find("Size = 4\r\nCode: 70h\r\n"), std::string::npos);
    EXPECT_NE(log.find("\"WriteFile(hFile,(LPVOID)Data->c_str(),tmp,&tmp,NULL)=NULL\""),
              std::string::npos);
    EXPECT_NE(log.find("Size = 3\r\nTStr = \"xyz\"\r\nCode: 70h\r\n"), std::string::npos);
}

// --- Ini files ------------------------------------------------------------------

TEST_F(FileTest, IniReadAndWrite) {
    const std::string path = folder + "/Settings.ini";
    TIni ini{TStr(path)};
    // A key that does not exist gives the default value.
    EXPECT_STREQ(ini.ReadStr("MAIN", "Missing", "dflt").c_str(), "dflt");
    EXPECT_TRUE(ini.WriteStr("MAIN", "Key", "value"));
    // Section and key names match whatever their letter case.
    EXPECT_STREQ(ini.ReadStr("main", "KEY", "dflt").c_str(), "value");
    EXPECT_TRUE(ini.WriteStr("MAIN", "Empty", ""));
    // A value written as empty reads back as empty, not as the default.
    EXPECT_STREQ(ini.ReadStr("MAIN", "Empty", "dflt").c_str(), "");
    EXPECT_TRUE(ini.WriteStr("MAIN", "Key", "second"));
    // Writing the same key again replaces its value.
    EXPECT_STREQ(ini.ReadStr("MAIN", "Key", "").c_str(), "second");
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(FileTest, IniValuesAreCutAt600) {
    const std::string path = folder + "/long.ini";
    struct Case {
        std::string value;
        size_t expected;
    } cases[] = {
        {std::string(700, 'v'), 600},
        {std::string(600, 'v'), 600},
        {std::string(599, 'v') + "ж", 599},  // never half a character
        {std::string(598, 'v') + "ж", 600},
    };
    TIni ini{TStr(path)};
    for (const auto& c : cases) {
        ASSERT_TRUE(ini.WriteStr("S", "K", TStr(c.value)));
        const TStr got = ini.ReadStr("S", "K", "");
        EXPECT_EQ(got.Length(), c.expected);
        EXPECT_EQ(std::string(got.c_str()), c.value.substr(0, c.expected));
    }
    // When the key is absent, the default value is cut to 600 bytes in the same way.
    EXPECT_EQ(ini.ReadStr("S", "None", TStr(std::string(700, 'd'))).Length(), 600u);
}

TEST_F(FileTest, IniWriteIntoAMissingFolderIsLogged) {
    const std::string path = folder + "/nowhere/x.ini";
    TIni ini{TStr(path)};
    // Writing into a folder that does not exist fails. The record lists section, key, value and
    // file name.
    EXPECT_FALSE(ini.WriteStr("Sec", "Key", "Val"));
    const std::string log = Log();
    EXPECT_NE(log.find("TIni::WriteStr =>"), std::string::npos);
    EXPECT_NE(
        log.find("   \"WritePrivateProfileString(Section,Key,Value,FileName.c_str())=NULL\"\r\n\r\n"
                 "Section = \"Sec\"\r\nKey = \"Key\"\r\nValue = \"Val\"\r\nFileName = \"" +
                 path + "\"\r\nCode: "),
        std::string::npos)
        << log;
}

TEST_F(FileTest, IniNameWithTheCurrentFolder) {
    const auto previous = std::filesystem::current_path();
    // The current folder is changed only while the two objects are built and is restored before
    // any check, so a failed check cannot leave it changed.
    std::filesystem::current_path(folder);
    // With the third argument true, the name is prefixed with the current folder. The one-argument
    // form keeps the name as given, and its Tag defaults to 128.
    TIni prefixed("a.ini", 128, true);
    TIni plain("a.ini");
    std::filesystem::current_path(previous);
    EXPECT_STREQ(prefixed.FileName.c_str(), (folder + "/a.ini").c_str());
    EXPECT_STREQ(plain.FileName.c_str(), "a.ini");
    EXPECT_EQ(plain.Tag, 128u);
}

}  // namespace

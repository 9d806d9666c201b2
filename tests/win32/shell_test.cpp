/*
 * Tests ShellExecuteA, the environment and message box calls of the Win32 layer. ShellExecuteA
 * hands its command line to a launcher function, which LauncherTest swaps for one that records
 * each argv and reports success. Executables inside the program folder are started directly, and
 * anything else goes through xdg-open. TearDown puts back the default launcher and clears the
 * program folder override, so each test must leave these to it or reset them itself. Results above
 * 32 mean success, and lower values are SE_ERR_ codes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win32/testing/message_box_recorder.h"
#include "platform/win32/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testsupport::FreshFolder("shell");
        // The recording launcher returns true, so a result of 32 or less can only come from the
        // layer's own checks.
        win32::SetLauncher([this](const std::vector<std::string>& argv) {
            launched_.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        win32::SetLauncher(nullptr);
        win32::SetProgramFolderOverride("");
    }
    // Runs the "open" verb with no parameters and no folder, returning the HINSTANCE as an integer
    // for comparisons with 32 and SE_ERR_ codes.
    intptr_t Open(const char* target) {
        return reinterpret_cast<intptr_t>(
            ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL));
    }
    std::string folder_;
    std::vector<std::vector<std::string>> launched_;
};

TEST_F(LauncherTest, WebAddressesOnlyForHttpHttpsAndMailto) {
    struct Case {
        const char* address;
        bool opened;
    };
    // Only the http, https and mailto schemes reach the launcher, and scheme case is ignored. Any
    // other scheme is refused with SE_ERR_ACCESSDENIED before the launcher runs.
    const Case cases[] = {
        {"http://example.org/", true},        {"HTTPS://example.org/help?x=1&y=2", true},
        {"mailto:someone@example.org", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},       {"ftp://example.org/", false},
        {"smb://server/share", false},        {"vbscript:msgbox", false},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that size checks see only this case's launch.
        launched_.clear();
        intptr_t result = Open(c.address);
        EXPECT_EQ(result > 32, c.opened) << c.address;
        if (c.opened) {
            ASSERT_EQ(launched_.size(), 1u) << c.address;
            // The address is passed through unchanged as the second argument, including query text
            // such as "?x=1&y=2".
            EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", c.address}));
        } else {
            EXPECT_EQ(result, SE_ERR_ACCESSDENIED) << c.address;
            EXPECT_TRUE(launched_.empty()) << c.address;
        }
    }
}

TEST_F(LauncherTest, FilesAndFoldersOpenByAbsolutePath) {
    // The name starts with "-n" to show that the path handed to xdg-open is absolute and so cannot
    // be read as an option.
    testsupport::WriteText(folder_ + "/-n report.txt", "x");
    EXPECT_GT(Open((folder_ + "\\-n report.txt").c_str()), 32);
    EXPECT_GT(Open(folder_.c_str()), 32);
    ASSERT_EQ(launched_.size(), 2u);
    // The backslash given at 132 comes out as a forward slash.
    EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", folder_ + "/-n report.txt"}));
    EXPECT_EQ(launched_[1], (std::vector<std::string>{"xdg-open", folder_}));

    // Relative to the given folder, never taken as an option.
    EXPECT_GT(reinterpret_cast<intptr_t>(
                  ShellExecuteA(nullptr, nullptr, "-n report.txt", nullptr, folder_.c_str(), 1)),
              32);
    // A relative name joined to the folder argument starts with "/", so again no option can be
    // read from it; a null verb acts as "open".
    EXPECT_EQ(launched_.back()[1], folder_ + "/-n report.txt");

    launched_.clear();
    // A missing file gives SE_ERR_FNF and a missing parent folder gives SE_ERR_PNF. An unsupported
    // verb such as "print" gives SE_ERR_NOASSOC, and none of the three launches anything.
    EXPECT_EQ(Open((folder_ + "/missing.txt").c_str()), SE_ERR_FNF);
    EXPECT_EQ(Open((folder_ + "/nodir/missing.txt").c_str()), SE_ERR_PNF);
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  ShellExecuteA(nullptr, "print", folder_.c_str(), nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    EXPECT_TRUE(launched_.empty());
}

TEST_F(LauncherTest, OnlyExecutablesInTheProgramFolderAreStarted) {
    const std::string program = folder_ + "/bin", outside = folder_ + "/elsewhere";
    ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((program + "/tools").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    auto make = [](const std::string& path, mode_t mode) {
        testsupport::WriteText(path, "#!/bin/sh\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    };
    make(program + "/helper", 0755);
    make(program + "/tools/helper", 0700);
    make(program + "/readme.txt", 0644);
    make(outside + "/helper", 0755);
    // The link sits inside the program folder but points outside it, to test that the target's
    // real location decides.
    ASSERT_EQ(::symlink((outside + "/helper").c_str(), (program + "/link").c_str()), 0);
    // The trailing slash here, and none at 208, both mark the same folder.
    win32::SetProgramFolderOverride(program + "/");

    struct Case {
        std::string file;
        const char* verb;
        std::vector<std::string> argv;
    };
    // Only executables whose resolved path lies in the program folder, including subfolders, and
    // only the "open" verb in any case or a null verb, are started directly. Their argv is the
    // bare path, and the "--flag value" parameters are dropped. "explore", a non-executable file,
    // a folder, a file outside, and the link resolved to its outside target all go to xdg-open
    // instead.
    const Case cases[] = {
        {program + "/helper", "open", {program + "/helper"}},
        {program + "\\tools\\helper", nullptr, {program + "/tools/helper"}},
        {program + "/tools/../helper", "OPEN", {program + "/helper"}},
        {program + "/helper", "explore", {"xdg-open", program + "/helper"}},
        {program + "/readme.txt", "open", {"xdg-open", program + "/readme.txt"}},
        {program + "/tools", "open", {"xdg-open", program + "/tools"}},
        {outside + "/helper", "open", {"xdg-open", outside + "/helper"}},
        {program + "/link", "open", {"xdg-open", outside + "/helper"}},
    };
    for (const Case& c : cases) {
        launched_.clear();
        intptr_t result = reinterpret_cast<intptr_t>(
            ShellExecuteA(nullptr, c.verb, c.file.c_str(), "--flag value", nullptr, SW_SHOWNORMAL));
        EXPECT_GT(result, 32) << c.file;
        ASSERT_EQ(launched_.size(), 1u) << c.file;
        EXPECT_EQ(launched_[0], c.argv) << c.file;
    }

    // A relative name is found in the given folder.
    launched_.clear();
    EXPECT_GT(reinterpret_cast<intptr_t>(
                  ShellExecuteA(nullptr, "open", "helper", nullptr, program.c_str(), 1)),
              32);
    // A bare name is resolved against the folder argument and then passes the same program folder
    // check.
    EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{{program + "/helper"}}));

    // Outside the override the folder is that of the test program, which holds neither.
    win32::SetProgramFolderOverride("");
    launched_.clear();
    // The same helper now counts as outside, because the default folder is the test program's own.
    EXPECT_GT(Open((program + "/helper").c_str()), 32);
    EXPECT_EQ(launched_,
              (std::vector<std::vector<std::string>>{{"xdg-open", program + "/helper"}}));

    win32::SetLauncher([](const std::vector<std::string>&) { return false; });
    win32::SetProgramFolderOverride(program);
    // A launcher that fails turns an accepted launch into SE_ERR_NOASSOC.
    EXPECT_EQ(Open((program + "/helper").c_str()), SE_ERR_NOASSOC);
}

TEST(Shell, DefaultLauncherRunsTheProgramWithoutParameters) {
    const std::string program = testsupport::FreshFolder("shell-run");
    const std::string helper = program + "/report helper";
    // The script writes "$0 $#" to a .tmp file and renames it, so a ".ran" file only ever appears
    // complete. The expected "<path> 0" shows that the "a b" parameters were not passed and that
    // the space in the name survived.
    testsupport::WriteText(helper,
                           "#!/bin/sh\necho \"$0 $#\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.ran\"\n");
    ASSERT_EQ(::chmod(helper.c_str(), 0755), 0);
    win32::SetProgramFolderOverride(program);
    EXPECT_GT(reinterpret_cast<intptr_t>(
                  ShellExecuteA(nullptr, "open", helper.c_str(), "a b", nullptr, 1)),
              32);
    win32::SetProgramFolderOverride("");
    // The child runs on its own; give it a generous while before calling it lost.
    for (int i = 0; i < 1000 && !testsupport::Exists(helper + ".ran"); ++i) Sleep(10);
    EXPECT_EQ(testsupport::ReadText(helper + ".ran"), helper + " 0\n");
}

TEST_F(LauncherTest, TextEditorOpensTheFile) {
    const std::string log = folder_ + "/Language errors.log";
    testsupport::WriteText(log, "x");
    EXPECT_TRUE(win32::TextEditorAvailable());
    EXPECT_TRUE(win32::OpenInTextEditor(log));
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", log}));
    EXPECT_TRUE(win32::OpenInTextEditor("relative.txt"));
    // A relative name is made absolute before launching.
    EXPECT_EQ(launched_.back()[1][0], '/');
}

TEST(Environment, ReadsSetVariables) {
    ::setenv("TROVEX_TEST_ROOT", "/opt/root", 1);
    ::unsetenv("TROVEX_TEST_UNSET");
    char value[16];
    // The result counts characters without the NUL: "/opt/root" is 9.
    EXPECT_EQ(GetEnvironmentVariableA("TROVEX_TEST_ROOT", value, sizeof value), 9u);
    EXPECT_STREQ(value, "/opt/root");
    // With room for only 3 characters the call returns the size needed, 9 plus 1 for the NUL,
    // which is 10.
    EXPECT_EQ(GetEnvironmentVariableA("TROVEX_TEST_ROOT", value, 3), 10u);
    EXPECT_EQ(GetEnvironmentVariableA("TROVEX_TEST_UNSET", value, sizeof value), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST(MessageBoxes, SinkRecordsAndAnswers) {
    win32::testing::MessageBoxRecorder boxes;
    // One scripted answer: the first box gets IDNO, and the later boxes get their default button,
    // IDOK and then IDCANCEL because of MB_DEFBUTTON2.
    boxes.Script({IDNO});
    EXPECT_EQ(MessageBoxA(nullptr, "Delete?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Ошибка чтения", u"Ошибка", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, "Delete?");
    EXPECT_EQ(calls[0].caption, "Question");
    EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    // Text from the wide call is recorded as UTF-8 bytes, so it compares equal to the narrow
    // literal.
    EXPECT_EQ(calls[1].text, "Ошибка чтения");
    EXPECT_EQ(calls[1].caption, "Ошибка");
    EXPECT_EQ(calls[2].caption, "Error");  // the system's caption when none is given
}

TEST(MessageBoxes, DefaultButtonsWithoutASink) {
    struct Case {
        UINT type;
        int answer;
    };
    // With no recorder the default button answers. DEFBUTTON2 and DEFBUTTON3 pick the second and
    // third buttons in order, and a number past the last button falls back to the first.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OKCANCEL | MB_DEFBUTTON4, IDOK},  // no fourth button: the first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxA(nullptr, "unanswered", "Test", c.type), c.answer) << c.type;
    }
}

}  // namespace

// The Help menu: web links handed to the shell (web and mail addresses
// only) and the user's manual through the help module of the program folder.
#include <chrono>
#include <cstdlib>
#include <map>

#include "core/tavro/settings/settings.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/launch_recorder.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppTest;
using apptest::LogLines;

class Help : public AppTest, protected testsupport::LaunchRecorder {
protected:
    void InstallModule(const fs::path& built) {
        fs::copy_file(built, program / "kv_help.dll", fs::copy_options::overwrite_existing);
    }
    static fs::path BuiltModule() {
        return fs::path(testsupport::Env("TROVEX_BIN_DIR")) / "kv_help.dll";
    }
};

TEST_F(Help, EachLinkOpensItsAddressThroughTheShell) {
    ShowMainWindow();
    const std::vector<std::pair<const char*, void (TForm1::*)(TObject*)>> links = {
        {"LINK.WEBSITE", &TForm1::W1Click},     {"LINK.CONTACT", &TForm1::C2Click},
        {"LINK.TECHSUPPORT", &TForm1::T1Click}, {"LINK.CHECKUPDATES", &TForm1::C1Click},
        {"LINK.FAQ", &TForm1::F2Click},
    };
    for (const auto& [key, handler] : links) {
        SCOPED_TRACE(key);
        const std::string address = std::string("https://example.org/") + key;
        Settings::WriteString(key, address);
        launched.clear();
        (Form1->*handler)(Form1);
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", address}));
    }
    // The menu items reach the same handlers.
    launched.clear();
    Form1->W1->Click();
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(Help, OnlyWebAndMailAddressesAreOpened) {
    struct Case {
        const char* value;  // nullptr: the key is not set
        bool opened;
    };
    const Case cases[] = {
        {nullptr, false},
        {"about:blank", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"", false},
        {"mailto:support@example.org", true},
        {"HTTP://EXAMPLE.ORG", true},
    };
    ShowMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        if (c.value) Settings::WriteString("LINK.WEBSITE", c.value);
        launched.clear();
        const size_t lines = LogLines().size();
        Form1->W1Click(Form1);
        EXPECT_EQ(launched.size(), c.opened ? 1u : 0u);
        if (!c.opened) {
            ASSERT_EQ(LogLines().size(), lines + 1);
            EXPECT_NE(LogLines().back().find("LINK.WEBSITE"), std::string::npos)
                << LogLines().back();
        }
    }
}

TEST_F(Help, WithoutTheModuleTheManualGivesOneLineEachTime) {
    ShowMainWindow();
    // A module outside the program folder is not used.
    fs::copy_file(fs::path(testsupport::Env("TROVEX_BIN_DIR")) / "kv_help.dll",
                  fs::current_path() / "kv_help.dll", fs::copy_options::overwrite_existing);
    const size_t lines = LogLines().size();
    Form1->U1Click(Form1);
    Form1->ToolButton5->Click();
    fs::remove(fs::current_path() / "kv_help.dll");
    ASSERT_EQ(LogLines().size(), lines + 2);
    EXPECT_EQ(LogLines().back(), "kv_help.dll is missing. Please reinstall application");
    EXPECT_TRUE(launched.empty());
}

TEST_F(Help, AModuleWithoutItsFunctionIsTheWrongVersion) {
    ShowMainWindow();
    InstallModule(testsupport::Env("TROVEX_HELP_WRONG_MODULE"));
    Form1->U1Click(Form1);
    EXPECT_EQ(LogLines().back(), "Wrong version of kv_help.dll => ShowHtmlHelp not found");
    EXPECT_TRUE(launched.empty());
}

TEST_F(Help, TheManualIsItsPageInTheHelpFolder) {
    ShowMainWindow();
    InstallModule(BuiltModule());
    const size_t lines = LogLines().size();
    Form1->U1Click(Form1);
    // No pages beside the program: the line says so.
    ASSERT_EQ(LogLines().size(), lines + 1);
    EXPECT_NE(LogLines().back().find("\"Help\""), std::string::npos) << LogLines().back();
    EXPECT_TRUE(launched.empty());

    fs::create_directory(program / "Help");
    testsupport::WriteText(program / "Help" / "index.html", "<p>index</p>");
    Form1->ShowHelpTopic(7);
    testsupport::WriteText(program / "Help" / "3.html", "<p>manual</p>");
    Form1->U1Click(Form1);
    ASSERT_EQ(launched.size(), 2u);
    const std::string pages = fs::canonical(program / "Help").string();
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", pages + "/index.html"}));
    EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", pages + "/3.html"}));

    // A page that leads out of the folder is not followed.
    fs::remove(program / "Help" / "3.html");
    fs::remove(program / "Help" / "index.html");
    fs::create_symlink("/etc/hostname", program / "Help" / "3.html");
    launched.clear();
    Form1->U1Click(Form1);
    EXPECT_TRUE(launched.empty());
}

TEST_F(Help, TheShippedManualLiesBesideTheProgram) {
    const fs::path bin = testsupport::Env("TROVEX_BIN_DIR");
    EXPECT_TRUE(fs::is_regular_file(bin / "kv_help.dll"));
    EXPECT_TRUE(fs::is_regular_file(bin / "Help" / "3.html"));
    EXPECT_TRUE(fs::is_regular_file(bin / "Help" / "index.html"));
}

// Without a web browser the opener of the manual's page fails after it has
// started: the user is told so, with the page to open by hand.
TEST_F(Help, WithoutABrowserTheManualSaysSo) {
    ShowMainWindow();
    InstallModule(BuiltModule());
    fs::create_directory(program / "Help");
    testsupport::WriteText(program / "Help" / "3.html", "<p>manual</p>");
    // An opener that finds no browser, as xdg-open does, first on the PATH.
    const fs::path bin = program / "bin";
    fs::create_directory(bin);
    testsupport::WriteText(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = testsupport::Env("PATH");
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    win32::SetLauncher(nullptr);

    Form1->U1Click(Form1);
    // The opener ends on its own; its end reaches the window as a posted call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (boxes.Count() == 0 && std::chrono::steady_clock::now() < deadline) {
        vcl::WaitForMainThreadWork(100);
        Application->ProcessMessages();
    }
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(boxes.Count(), 1u) << "no message within 60 s of the failed opener";
    const std::string page = fs::canonical(program / "Help" / "3.html").string();
    EXPECT_EQ(boxes.Calls()[0].text,
              "The user's manual cannot be shown: no web browser is set up on this system. The "
              "manual is the page " +
                  page);
    EXPECT_EQ(LogLines().back(), boxes.Calls()[0].text);
}

}  // namespace

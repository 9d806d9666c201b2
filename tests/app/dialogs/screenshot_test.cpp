// The Options dialog and the About box on screen (Qt peers on the offscreen
// platform): pictures go to the build tree's screenshots folder.
#include <filesystem>

#include "app/dialogs/about_form.h"
#include "app/dialogs/options_form.h"
#include "core/tavro/memory/valloc.h"
#include "platform/vcl/qt/peers.h"
#include "tests/support/app/dialogs_fixture.h"
#include "tests/support/qt/qt_peers_fixture.h"
#include "tests/support/scratch.h"

namespace {

class Screen : public dlgtest::ProgramFolderTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::PeersStarted());
        ProgramFolderTest::SetUp();
        Application->Initialize();
        TAVRO::System::Memory::vinit();
        shots = testsupport::Env("TROVEX_SCREENSHOT_DIR");
        ASSERT_FALSE(shots.empty());
        std::filesystem::create_directories(shots);
    }

    // Shows the form, saves its picture and hides it again.
    void Shoot(TForm* form, const char* name) {
        form->Show();
        vcl::qt::SyncAll();
        Application->ProcessMessages();
        const std::filesystem::path file = shots / name;
        std::filesystem::remove(file);
        ASSERT_TRUE(vcl::qt::SaveScreenshot(form, file.string()));
        EXPECT_GT(std::filesystem::file_size(file), 3000u);
        form->Hide();
    }

    std::filesystem::path shots;
};

TEST_F(Screen, OptionsDialog) {
    WriteSettings("Core.GenericScan.StartFrom=C63\n");
    TForm5 options(Application);
    options.sListBox1->Items->Add("English");
    options.sListBox1->ItemIndex = 0;
    Shoot(&options, "trovex_options.png");
    ASSERT_NE(vcl::qt::WidgetOf(options.sPageControl1), nullptr);
    // The show reloaded the settings and chose the first page.
    EXPECT_EQ(options.sComboBox1->ItemIndex, kStartFromSector);
    options.sPageControl1->ActivePageIndex = 3;
    vcl::qt::SyncAll();
    ASSERT_TRUE(vcl::qt::SaveScreenshot(&options, (shots / "trovex_options_scan.png").string()));
}

TEST_F(Screen, AboutBox) {
    TForm2 about(Application);
    Shoot(&about, "trovex_about.png");
}

}  // namespace

// The main window on screen (Qt peers on the offscreen platform): a picture
// of it with a disk image listed goes to the build tree's screenshots folder.
#include <filesystem>

#include "platform/vcl/qt/peers.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt/qt_peers_fixture.h"
#include "tests/support/scratch.h"

namespace {

class Screen : public apptest::AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::PeersStarted());
        AppTest::SetUp();
    }
};

TEST_F(Screen, MainWindowWithAListedImage) {
    ShowMainWindow();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    // The peer's own layout decides where a node is; list it as code does.
    Form1->RunTreeCommand(image);
    ASSERT_GT(Form1->Files->Items->Count, 5);
    Form1->Files->Items->Item[1]->Selected = true;
    vcl::qt::SyncAll();
    Application->ProcessMessages();
    ASSERT_NE(vcl::qt::WidgetOf(Form1->trDrives), nullptr);
    ASSERT_NE(vcl::qt::WidgetOf(Form1->Files), nullptr);

    std::filesystem::path folder = testsupport::Env("TROVEX_SCREENSHOT_DIR");
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "trovex_main_window.png";
    std::filesystem::remove(file);
    ASSERT_TRUE(vcl::qt::SaveScreenshot(Form1, file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 5000u);
}

}  // namespace

// The editor's windows on the Qt peers (offscreen platform), saved as
// pictures for a look by eye.
#include "platform/vcl/qt/peers.h"
#include "tests/support/editor/editor_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt/qt_peers_fixture.h"

namespace {

using edtest::EditorTest;
using qttest::Pump;

// Saves pictures of real windows, so the suite needs the Qt peers running first.
class EditorScreens : public EditorTest {
protected:
    // Checked once for the whole suite, before any of its tests.
    static void SetUpTestSuite() { ASSERT_TRUE(qttest::PeersStarted()); }
    static void Save(TCustomForm* form, const char* name) {
        // TROVEX_SCREENSHOT_DIR picks the folder when set; otherwise a relative screenshots folder
        // is used, created if missing.
        const char* dir = std::getenv("TROVEX_SCREENSHOT_DIR");
        const std::string folder = dir ? dir : "screenshots";
        edtest::fs::create_directories(folder);
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(vcl::qt::SaveScreenshot(form, path));
        // A file over 1000 bytes is taken as a real picture rather than an empty one.
        EXPECT_GT(edtest::fs::file_size(path), 1000u);
    }
};

TEST_F(EditorScreens, EditorSignatureDialogAndAboutBox) {
    testdb::Builder db;
    // Written before the window shows, so the list holds these three formats.
    db.Add({"ZIP archive", ".zip", {0x50, 0x4B, 3, 4}, 0, "[18,D]+30", {}, 0, "", "Archives"})
        .Add({"JPEG picture",
              ".jpg",
              {0xFF, 0xD8, 0xFF},
              0,
              "",
              {0xFF, 0xD9},
              4000000,
              "",
              "Pictures"})
        .Add({"PDF document", ".pdf", {'%', 'P', 'D', 'F'}, 0, "", {}, 0, "", "Documents"})
        .WriteTo(program);
    Form5->Show();
    // Item 1 is the second format added, and its fields fill the editor.
    Select(1);
    // Lets queued events run, so the picture shows the filled window.
    Pump();
    Save(Form5, "sigbench_editor.png");

    Form18->Show();
    for (const char* name : {"a.bin", "b.bin"}) {
        // Each file starts with the PNG signature, followed by 120 copies of its name's first
        // letter.
        testsupport::WriteText(program / name,
                               std::string("\x89PNG\r\n\x1a\n") + std::string(120, name[0]));
        Form18->ListBox1->Items->Add((program / name).string().c_str());
    }
    Form18->Button6->Click();
    Pump();
    Save(Form18, "sigbench_signature_detection.png");
    Form18->Hide();

    Form10->Show();
    Pump();
    Save(Form10, "sigbench_about.png");
    Form10->Hide();
    Pump();
}

}  // namespace

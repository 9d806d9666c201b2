// trovex's file dialogs on screen (Qt peers, offscreen platform): each of
// their filters lists the files it names, and "All Files (*.*)" lists every
// file, also one without an extension.
#include <fstream>

#include "tests/support/app/app_fixture.h"
#include "tests/support/qt/qt_peers_fixture.h"
#include "tests/support/scratch.h"

namespace {

using qttest::FilterListing;

class FileDialogs : public apptest::AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::PeersStarted());
        AppTest::SetUp();
        folder = testsupport::FreshFolderForThisTest();
        for (const char* name :
             {"disk.img", "CARD.IMG", "dump.001", "drive.dd", "notes.txt", "README"})
            std::ofstream(folder + "/" + name) << "x";
        std::filesystem::create_directory(folder + "/sub");
    }

    std::string folder;
};

TEST_F(FileDialogs, AddImageStartsOnAllFilesAndEachFilterListsItsFiles) {
    const qttest::FileDialogListing listing =
        qttest::ListEachFilter(*Form1->OpenImage, folder, true);
    EXPECT_EQ(listing.startFilter, 1);
    const std::vector<FilterListing> expected = {
        {"Raw Image / Container (*.00*, *.img, *.dd)",
         {"CARD.IMG", "disk.img", "drive.dd", "dump.001"}},
        {"All Files (*.*)",
         {"CARD.IMG", "README", "disk.img", "drive.dd", "dump.001", "notes.txt"}}};
    EXPECT_EQ(listing.filters, expected);
    // The file picked from the list, and the filter it was picked under.
    EXPECT_EQ(Form1->OpenImage->FileName.str(), folder + "/CARD.IMG");
    EXPECT_EQ(Form1->OpenImage->FilterIndex, 1);
}

TEST_F(FileDialogs, SaveDriveImageListsImages) {
    const qttest::FileDialogListing listing =
        qttest::ListEachFilter(*Form1->SaveImageDialog, folder);
    EXPECT_EQ(listing.startFilter, 0);
    const std::vector<FilterListing> expected = {
        {"Raw Image / Container (*.img)", {"CARD.IMG", "disk.img"}}};
    EXPECT_EQ(listing.filters, expected);
}

}  // namespace

// The editor's "&Add File" dialog on screen (Qt peers, offscreen platform):
// it has no filter, so it lists every file of a folder.
#include <fstream>

#include "tests/support/editor/editor_fixture.h"
#include "tests/support/qt/qt_peers_fixture.h"
#include "tests/support/scratch.h"

namespace {

class EditorFileDialog : public edtest::EditorTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(qttest::PeersStarted()); }
};

TEST_F(EditorFileDialog, AddFileListsEveryFile) {
    const std::string folder = testsupport::FreshFolderForThisTest();
    for (const char* name : {"sample.jpg", "README", "data.bin"})
        std::ofstream(folder + "/" + name) << "x";
    edtest::fs::create_directory(folder + "/sub");
    const qttest::FileDialogListing listing = qttest::ListEachFilter(*Form18->odi, folder, true);
    ASSERT_FALSE(listing.filters.empty());
    for (const qttest::FilterListing& filter : listing.filters)
        EXPECT_EQ(filter.files, (std::vector<std::string>{"README", "data.bin", "sample.jpg"}));
    EXPECT_EQ(Form18->odi->FileName.str(), folder + "/README");
}

}  // namespace

// The Qt peers in the tests that run them (offscreen platform): starting
// them, serving them until they show what the controls hold, and a window
// laid out like the recovery program's with the fixture that shows it.
#pragma once

#include <gtest/gtest.h>

#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace qttest {

// Turns the peers on. The offscreen platform comes from the test's
// environment; without it the peers cannot start and the test fails loudly.
::testing::AssertionResult PeersStarted();

// Serves the controls and the peers until the widgets show the controls' state.
void Pump();

// What a file dialog on screen offers in a folder: the filter it starts on
// (0-based), then for each of its filters the text the user reads and the
// names of the files it lists there (folders left out), sorted.
struct FilterListing {
    std::string shown;
    std::vector<std::string> files;
    bool operator==(const FilterListing&) const = default;
};
struct FileDialogListing {
    int startFilter = -1;
    std::vector<FilterListing> filters;
};
// Runs the dialog on screen in `folder` and looks through each filter as a
// user would; then cancels it, or with `pick` chooses the first filter
// again and the first file it lists.
FileDialogListing ListEachFilter(TOpenDialog& dialog, const std::string& folder, bool pick = false);
void PrintTo(const FilterListing& listing, std::ostream* os);

// A window laid out like the recovery program's: tool bar, tree and list
// side by side, a page control below and a status bar.
class TSampleForm : public TForm {
public:
    explicit TSampleForm(TComponent* owner);
    TsTreeView* Tree;
    TsListView* Files;
    TImageList* Images;
    TMenuItem* Recover;
    TMenuItem* SelectAll;
    int recoverClicks = 0;
    int selectAllClicks = 0;
    // What reached the file list's key events.
    std::vector<std::string> listKeys;
};

class QtPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    QTreeView* ListWidget();
    QTreeView* TreeWidget();
    std::unique_ptr<TSampleForm> form;
};

}  // namespace qttest

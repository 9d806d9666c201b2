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

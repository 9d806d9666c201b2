// The message list on screen (Qt peers on the offscreen platform): each new
// line brings the end of the list into view, also after the list was emptied
// as a recovery empties it, whatever height the style gives a row, and a
// recovery ends with its count in view.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>

#include "app/main_form.h"
#include "core/tavro/strings/rows.h"
#include "platform/vcl/qt/peers.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt/qt_peers_fixture.h"
#include "tests/support/scratch.h"

namespace {

class MessageList : public apptest::AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::PeersStarted());
        AppTest::SetUp();
    }
    static QScrollBar* ScrollBar() {
        auto* view = qobject_cast<QAbstractItemView*>(vcl::qt::WidgetOf(Form1->sListView1));
        return view ? view->verticalScrollBar() : nullptr;
    }
    static void Settle() {
        vcl::qt::SyncAll();
        Application->ProcessMessages();
    }
};

TEST_F(MessageList, ANewLineBringsTheEndIntoView) {
    ShowMainWindow();
    Settle();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first lines" : "after the list was emptied");
        if (round == 1) Form1->sListView1->Items->Clear();
        for (int i = 0; i < 120; ++i) Form1->AddLogInfo(("line " + std::to_string(i)).c_str());
        Settle();
        QScrollBar* bar = ScrollBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->maximum(), 0) << "the lines do not fill the list";
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

// A recovery folds the drive tree away while it writes, so the list is tall
// then and short again after: its last line, the count, must still be in view.
TEST_F(MessageList, ARecoveryOfManyFilesEndsWithItsLastLineInView) {
    ShowMainWindow();
    Settle();
    TTreeNode* image = AddImage(fixtures::PathOf("fat16.img"));
    ASSERT_NE(image, nullptr);
    // The peer's own layout decides where a node is; list it as code does.
    Form1->RunTreeCommand(image);
    Settle();
    ASSERT_GT(Form1->Files->Items->Count, 10);
    for (TListItem* row : Form1->Files->Items->Rows())
        row->Selected = !TAVRO::System::Strings::IsFolderRow(row);
    vcl::DialogScript::PushFile(true, testsupport::FreshFolder("log-end").c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);
    Settle();
    ASSERT_EQ(apptest::LogLines().back().rfind("- recovered ", 0), 0u)
        << apptest::LogLines().back();
    QScrollBar* bar = ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->maximum(), 0) << "the lines do not fill the list";
    EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace

// The message list on screen (Qt peers on the offscreen platform): each new
// line brings the end of the list into view, also after the list was emptied
// as a recovery empties it, whatever height the style gives a row, and a
// recovery ends with its count in view. Every line, and the preview's
// caption, can be read whole.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>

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

// A line longer than the list is wide was cut with "...": the list's one
// column is as wide as its longest line, written or rewritten, so that the
// list scrolls to its end; emptied, the list fits its width again.
TEST_F(MessageList, TheLongestLineCanBeScrolledToItsEnd) {
    ShowMainWindow();
    Settle();
    auto* view = qobject_cast<QTreeView*>(vcl::qt::WidgetOf(Form1->sListView1));
    ASSERT_NE(view, nullptr);
    QScrollBar* across = view->horizontalScrollBar();
    std::string sentence;
    while (sentence.size() < 400)
        sentence += "a file's other names came from its folders' indexes ";
    Form1->AddLogInfo("short line");
    Form1->AddLogInfo("Extracting kernel.dll ...");
    Settle();
    EXPECT_EQ(across->maximum(), 0) << "short lines fit the list";
    EXPECT_EQ(view->columnWidth(0), view->viewport()->width());
    // A line rewritten in place, as a file's line is once it is written.
    TListItem* row = Form1->sListView1->Items->Item[Form1->sListView1->Items->Count - 1];
    Form1->RewriteLogLine(row, ("Extracting kernel.dll ... Kept, but " + sentence).c_str());
    Form1->AddLogInfo("- recovered 1 file(s)");
    Settle();
    EXPECT_GT(across->maximum(), 0);
    // The width the view itself wants for the lines on screen: none is cut.
    EXPECT_GE(view->columnWidth(0), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0));
    across->setValue(across->maximum());
    Settle();
    const QModelIndex line = view->model()->index(row->Index, 0);
    EXPECT_LE(view->visualRect(line).right(), view->viewport()->width())
        << "the end of the line is in view";

    Form1->sListView1->Items->Clear();
    Form1->AddLogInfo("short line");
    Settle();
    EXPECT_EQ(across->maximum(), 0);
    EXPECT_EQ(view->columnWidth(0), view->viewport()->width());
}

// A long line added, not rewritten, widens the column as well, whichever
// kind of line it is: none is cut, and each can be scrolled to its end.
TEST_F(MessageList, ALongLineAddedCanBeScrolledToItsEnd) {
    ShowMainWindow();
    Settle();
    auto* view = qobject_cast<QTreeView*>(vcl::qt::WidgetOf(Form1->sListView1));
    ASSERT_NE(view, nullptr);
    QScrollBar* across = view->horizontalScrollBar();
    std::string sentence = "The bitmap of the volume nobitmap.img cannot be read:";
    while (sentence.size() < 400) sentence += " each deleted file is written as its runs lead,";
    struct Way {
        const char* kind;
        void (TForm1::*add)(AnsiString);
    };
    const Way ways[] = {{"information", &TForm1::AddLogInfo},
                        {"warning", &TForm1::AddLogWarning},
                        {"error", &TForm1::AddLogError}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.kind);
        Form1->sListView1->Items->Clear();
        Form1->AddLogInfo("short line");
        Settle();
        ASSERT_EQ(across->maximum(), 0) << "short lines fit the list";
        (Form1->*way.add)(sentence.c_str());
        Settle();
        ASSERT_EQ(Form1->sListView1->Items->Count, 2);
        EXPECT_GT(across->maximum(), 0);
        EXPECT_GE(view->columnWidth(0),
                  static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0));
        across->setValue(across->maximum());
        Settle();
        const QModelIndex line = view->model()->index(1, 0);
        EXPECT_LE(view->visualRect(line).right(), view->viewport()->width())
            << "the end of the line is in view";
    }
}

// The preview's caption of a file shown though not whole carries the
// recovery's words beside its name: it takes the lines it needs below the
// text, all of them in view.
TEST_F(MessageList, APreviewCaptionLongerThanThePaneShowsWhole) {
    ShowMainWindow();
    Form1->sPageControl1->ActivePage = Form1->sTabSheet2;
    Form1->sRichEdit1->Show();
    std::string words = "tiny.txt:";
    while (words.size() < 600) words += " Kept, but record 72, which holds it, is torn.";
    for (const std::string& caption : {std::string("tiny.txt"), words}) {
        SCOPED_TRACE(caption.size());
        Form1->sLabel2->Caption = caption.c_str();
        Form1->LayoutPreview();
        Settle();
        auto* label = qobject_cast<QLabel*>(vcl::qt::WidgetOf(Form1->sLabel2));
        QWidget* text = vcl::qt::WidgetOf(Form1->sRichEdit1);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line shows";
        EXPECT_LE(text->geometry().bottom(), label->geometry().top()) << "the text leaves it room";
        EXPECT_LE(label->geometry().bottom(), label->parentWidget()->height());
    }
}

}  // namespace

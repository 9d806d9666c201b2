// The controls with their Qt peers, on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/vcl/qt/peers.h"
#include "platform/win32/win32.h"
#include "tests/support/qt/qt_peers_fixture.h"

namespace {

using qttest::Pump;
using qttest::QtPeers;
using qttest::TSampleForm;

// Fills the tree with one disk and two partitions, fills the list with 40 rows, selects row 2, and
// saves an image of the form. The folder comes from an environment variable, or else a relative
// screenshots folder, and is created if missing. A file over 1000 bytes is required so that an
// empty image fails.
TEST_F(QtPeers, SampleFormScreenshot) {
    TTreeNode* disk = form->Tree->Items->AddChild(nullptr, "Hard Drive 0");
    disk->ImageIndex = 1;
    for (const char* p : {"C:", "D:"}) form->Tree->Items->AddChild(disk, p)->ImageIndex = 0;
    disk->Expand(false);
    for (int i = 0; i < 40; ++i) {
        TListItem* row = form->Files->Items->Add();
        row->Caption = AnsiString("file") + AnsiString(i) + ".txt";
        row->SubItems->Add(AnsiString(i * 3) + " KB");
        row->SubItems->Add(AnsiString(i * 3072));
        row->ImageIndex = 0;
    }
    form->Files->Items->Item[2]->Selected = true;
    Pump();
    const char* dir = std::getenv("TROVEX_SCREENSHOT_DIR");
    std::string folder = dir ? dir : "screenshots";
    std::filesystem::create_directories(folder);
    std::string path = folder + "/sample_form.png";
    ASSERT_TRUE(vcl::qt::SaveScreenshot(form.get(), path));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

// Captions run from 999 down to 0, so row 0 reads "999" until AlphaSort puts "0" first. Deleting
// row 0 and inserting at 0 keeps the count at 1000 with "first" on top, and Clear empties the
// model. Each change is followed by Pump before the model is read.
TEST_F(QtPeers, ListModelFollowsTheRows) {
    for (int i = 0; i < 1000; ++i) form->Files->Items->Add()->Caption = AnsiString(999 - i);
    Pump();
    EXPECT_EQ(ListWidget()->model()->rowCount(), 1000);
    EXPECT_EQ(ListWidget()->model()->index(0, 0).data().toString(), "999");
    form->Files->AlphaSort();
    Pump();
    EXPECT_EQ(ListWidget()->model()->index(0, 0).data().toString(), "0");
    form->Files->Items->Delete(0);
    form->Files->Items->Insert(0)->Caption = "first";
    Pump();
    EXPECT_EQ(ListWidget()->model()->rowCount(), 1000);
    EXPECT_EQ(ListWidget()->model()->index(0, 0).data().toString(), "first");
    form->Files->Items->Clear();
    Pump();
    EXPECT_EQ(ListWidget()->model()->rowCount(), 0);
}

// Selecting in Qt must reach the item and fire OnSelectItem at once, with no Pump in between. The
// handler records -1 for a deselection, so {3} also means no row was reported as deselected.
// Selecting item 7 by code then adds to the view's selection, giving two selected rows.
TEST_F(QtPeers, SelectionGoesBothWays) {
    for (int i = 0; i < 10; ++i) form->Files->Items->Add()->Caption = AnsiString(i);
    std::vector<int> events;
    form->Files->OnSelectItem = [&](TObject*, TListItem* item, bool on) {
        events.push_back(on ? item->Index : -1);
    };
    Pump();
    QTreeView* view = ListWidget();
    view->selectionModel()->select(view->model()->index(3, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(form->Files->Items->Item[3]->Selected);
    EXPECT_EQ(events, std::vector<int>{3});
    form->Files->Items->Item[7]->Selected = true;
    Pump();
    EXPECT_TRUE(view->selectionModel()->isRowSelected(7, QModelIndex()));
    EXPECT_TRUE(view->selectionModel()->isRowSelected(3, QModelIndex()));
    EXPECT_EQ(form->Files->SelCount, 2);
}

// GetItemAt and GetNodeAt take coordinates of the control itself, so each rect, given relative to
// the viewport, is mapped to the view widget first. The tree point lies 20 pixels into the child's
// rect, on its caption. A point 4 pixels from the tree's right edge on the same row must hit no
// node.
TEST_F(QtPeers, HitTestsAnswerWhatTheViewShows) {
    for (int i = 0; i < 50; ++i) form->Files->Items->Add()->Caption = AnsiString(i);
    TTreeNode* root = form->Tree->Items->AddChild(nullptr, "root");
    form->Tree->Items->AddChild(root, "child");
    root->Expand(false);
    Pump();
    QTreeView* list = ListWidget();
    QRect third = list->visualRect(list->model()->index(3, 0));
    QPoint at = list->viewport()->mapTo(list, third.center());
    TListItem* hit = form->Files->GetItemAt(at.x(), at.y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Caption, "3");
    QTreeView* tree = TreeWidget();
    QModelIndex childIndex = tree->model()->index(0, 0, tree->model()->index(0, 0));
    QPoint child = tree->viewport()->mapTo(tree, tree->visualRect(childIndex).center());
    QRect childRect = tree->visualRect(childIndex);
    QPoint onText =
        tree->viewport()->mapTo(tree, QPoint(childRect.left() + 20, childRect.center().y()));
    TTreeNode* node = form->Tree->GetNodeAt(onText.x(), onText.y());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Text, "child");
    EXPECT_EQ(form->Tree->GetNodeAt(tree->width() - 4, child.y()),
              nullptr);  // right of the caption
}

// A press and release on the label must fire only the label's OnClick, and the same on the panel
// only the panel's. A double click on the panel's parent widget must reach the form's OnDblClick.
// The expected list holds each name once, so a click also passed up to a parent would show as an
// extra entry.
TEST_F(QtPeers, ClicksOnPassiveControlsStayWithThem) {
    auto* panel = new TsPanel(form.get());
    panel->SetBounds(500, 10, 200, 40);
    panel->Parent = form.get();
    auto* label = new TsWebLabel(form.get());
    label->Caption = "Web Site ...";
    label->SetBounds(5, 5, 100, 16);
    label->Parent = panel;
    std::vector<std::string> clicks;
    label->OnClick = [&](TObject*) { clicks.push_back("label"); };
    panel->OnClick = [&](TObject*) { clicks.push_back("panel"); };
    form->OnDblClick = [&](TObject*) { clicks.push_back("form dbl"); };
    Pump();
    auto click = [](QWidget* w, QEvent::Type type) {
        QPointF at(3, 3);
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    click(vcl::qt::WidgetOf(label), QEvent::MouseButtonPress);
    click(vcl::qt::WidgetOf(label), QEvent::MouseButtonRelease);
    click(vcl::qt::WidgetOf(panel), QEvent::MouseButtonPress);
    click(vcl::qt::WidgetOf(panel), QEvent::MouseButtonRelease);
    QWidget* client = vcl::qt::WidgetOf(panel)->parentWidget();
    click(client, QEvent::MouseButtonDblClick);
    EXPECT_EQ(clicks, (std::vector<std::string>{"label", "panel", "form dbl"}));
}

// Relies on the sample form's columns: column 0 must be shown at its 190 pixels, and column 2 must
// be hidden.
TEST_F(QtPeers, ZeroWidthColumnsAreHidden) {
    Pump();
    EXPECT_FALSE(ListWidget()->isColumnHidden(0));
    EXPECT_TRUE(ListWidget()->isColumnHidden(2));
    EXPECT_EQ(ListWidget()->columnWidth(0), 190);
}

// Expanding from the Qt side must ask OnExpanding exactly once. While the answer is false, both
// the node and the view stay collapsed. Once allowed, Expand from code must open the view.
// DeleteChildren followed by Clear must leave the model with no rows.
TEST_F(QtPeers, TreeExpansionFromTheViewAsksTheControl) {
    TTreeNode* root = form->Tree->Items->AddChild(nullptr, "root");
    form->Tree->Items->AddChild(root, "child");
    bool allow = false;
    int asked = 0;
    form->Tree->OnExpanding = [&](TObject*, TTreeNode*, bool& ok) {
        ++asked;
        ok = allow;
    };
    Pump();
    QModelIndex index = TreeWidget()->model()->index(0, 0);
    TreeWidget()->expand(index);
    Pump();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(root->Expanded);
    EXPECT_FALSE(TreeWidget()->isExpanded(index));
    allow = true;
    root->Expand(false);
    Pump();
    EXPECT_TRUE(TreeWidget()->isExpanded(index));
    root->DeleteChildren();
    form->Tree->Items->Clear();
    Pump();
    EXPECT_EQ(TreeWidget()->model()->rowCount(), 0);
}

// The key goes to whichever widget has the focus, or to the window when none does. The form's
// counter must show the menu command ran once.
TEST_F(QtPeers, ShortcutOfTheMenuFromAKeyInTheList) {
    QTreeView* view = ListWidget();
    view->setFocus();
    Pump();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier, "\x12");
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view->window();
    QApplication::sendEvent(target, &press);
    EXPECT_EQ(form->recoverClicks, 1);
}

// The worker blocks in MessageBoxA while the main thread keeps handling messages until done is
// set. The timer checks every 10 ms for the modal box and presses No, so the answer must be IDNO.
// done is atomic because both threads use it, and answer is read only after join.
TEST_F(QtPeers, WindowedMessageBoxAnswersFromAWorker) {
    // Something presses No once the box shows.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&presser] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            presser.stop();
            box->button(QMessageBox::No)->click();
        }
    });
    presser.start(10);
    int answer = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = MessageBoxA(form->Handle, "Continue?", "Question", MB_YESNO | MB_ICONQUESTION);
        done = true;
    });
    while (!done) Application->HandleMessage();
    worker.join();
    EXPECT_EQ(answer, IDNO);
}

// Two files are written to a fresh folder, under a root taken from the environment or a fixed
// default. One name holds a space, so the multi-file case needs quoted names. For each case, the
// dialog's file mode must match the option, FileName must be the first file, and Files must hold
// both files or only one.
TEST_F(QtPeers, OpenDialogOnScreenTakesSeveralFilesOnlyWithTheOption) {
    const char* root = std::getenv("TROVEX_TEST_TMP");
    std::filesystem::path folder =
        std::filesystem::path(root && *root ? root : "/tmp/trovex-vcl-tests") / "open-dialog";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.jpg", "b c.jpg"}) std::ofstream(folder / name) << "x";
    const AnsiString a = (folder / "a.jpg").string(), b = (folder / "b c.jpg").string();
    struct Case {
        bool multi;
        QFileDialog::FileMode mode;
        std::vector<AnsiString> files;
    };
    const Case cases[] = {{true, QFileDialog::ExistingFiles, {a, b}},
                          {false, QFileDialog::ExistingFile, {a}}};
    for (const Case& c : cases) {
        TOpenDialog open(nullptr);
        open.InitialDir = folder.string();
        if (c.multi) open.Options = TOpenOptions{ofAllowMultiSelect};
        // Something picks both files once the dialog shows.
        QFileDialog::FileMode seen = QFileDialog::AnyFile;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                chooser.stop();
                seen = dialog->fileMode();
                // Typed as a user does: selectFile leaves the name field alone
                // while it has the focus, which it may have by now.
                const QString names = c.multi ? "\"a.jpg\" \"b c.jpg\"" : "a.jpg";
                if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                    edit->setText(names);
                else
                    dialog->selectFile(names);
                // accept is queued, so it runs from the event loop after this timer slot returns,
                // with the typed names already in place.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        chooser.start(10);
        ASSERT_TRUE(open.Execute()) << c.multi;
        EXPECT_EQ(seen, c.mode);
        EXPECT_EQ(open.FileName, a);
        std::vector<AnsiString> files;
        for (int i = 0; i < open.Files->Count; ++i) files.push_back(open.Files->Strings[i]);
        EXPECT_EQ(files, c.files);
    }
}

// A rich-text box on screen shows formatted text in its styles, and plain
// text plain again.
TEST_F(QtPeers, RichEditShowsItsRunsInTheirStyles) {
    // The four runs are bold 14-point, red, italic underlined, and one with no style. The first
    // run ends with CRLF, which must start a new block and not appear in the fragment text.
    auto* edit = new TsRichEdit(form.get());
    edit->SetBounds(10, 10, 300, 200);
    edit->Parent = form.get();
    TTextStyle title, red, marked;
    title.Bold = true;
    title.Size = 14;
    red.Color = RGBColor(255, 0, 0);
    marked.Italic = true;
    marked.Underline = true;
    edit->SetRichText({{"Title\r\n", title}, {"red ", red}, {"marked", marked}, {" plain", {}}});
    Pump();
    auto* view = qobject_cast<QPlainTextEdit*>(vcl::qt::WidgetOf(edit));
    ASSERT_NE(view, nullptr);
    // Each fragment of the document: its look, then its text.
    auto shown = [view] {
        std::vector<std::string> out;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                std::string look;
                if (f.fontWeight() == QFont::Bold) look += "b ";
                if (f.fontItalic()) look += "i ";
                if (f.fontUnderline()) look += "u ";
                // A size is listed only when it is above zero, so runs with no set size add
                // nothing here.
                if (f.fontPointSize() > 0) look += std::to_string(int(f.fontPointSize())) + "pt ";
                // The colour is listed only when the format sets a foreground brush, so default
                // text gets no colour entry.
                if (f.hasProperty(QTextFormat::ForegroundBrush))
                    look += f.foreground().color().name().toStdString() + " ";
                out.push_back(look + "|" + it.fragment().text().toStdString());
            }
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"b 14pt |Title", "#ff0000 |red ", "i u |marked",
                                                 "| plain"}));
    // Plain text set through Lines must drop every earlier format, leaving one fragment with an
    // empty look.
    edit->Lines->SetText("just text");
    Pump();
    EXPECT_EQ(shown(), (std::vector<std::string>{"|just text"}));
}

// The panes of a window whose resize handler sizes them by assignment follow
// the window on screen: when it first shows and when the user resizes it.
TEST_F(QtPeers, PanesSizedInTheResizeHandlerFollowTheWindow) {
    // The size is assigned before the window shows. OnResize sets the left pane to a third of the
    // width less 90, and the upper panel to the height less 300. Traced at 840x627: pane 190,
    // height 327, and the list starts at x 195 after the 5-pixel splitter with width 645.
    TForm window(nullptr);
    window.Width = 840;  // assigned, as a form's layout does; the first show applies it
    window.Height = 627;
    auto* upper = new TsPanel(&window);
    upper->Align = alTop;
    upper->Parent = &window;
    auto* left = new TsPanel(&window);
    left->Align = alLeft;
    left->Width = 433;
    left->Parent = upper;
    auto* tree = new TsTreeView(&window);
    tree->Parent = left;
    tree->Align = alClient;
    auto* splitter = new TsSplitter(&window);
    splitter->Align = alLeft;
    splitter->Width = 5;
    splitter->Parent = upper;
    auto* list = new TsListView(&window);
    list->Parent = upper;
    list->Align = alClient;
    window.OnResize = [&](TObject*) {
        left->Width = window.Width / 3 - 90;
        upper->Height = window.Height - 300;
    };
    window.Show();
    Pump();
    auto check = [&](int width, int height) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        QWidget* frame = vcl::qt::WidgetOf(left);
        QWidget* treeView = vcl::qt::WidgetOf(tree);
        QWidget* listView = vcl::qt::WidgetOf(list);
        ASSERT_TRUE(frame && treeView && listView);
        const int pane = width / 3 - 90;
        EXPECT_EQ(frame->geometry(), QRect(0, 0, pane, height - 300));
        EXPECT_EQ(treeView->geometry(), QRect(0, 0, pane, height - 300));
        EXPECT_EQ(listView->geometry(), QRect(pane + 5, 0, width - pane - 5, height - 300));
    };
    check(840, 627);
    QWidget* client = vcl::qt::WidgetOf(tree)->window();
    for (QSize size : {QSize(1100, 760), QSize(700, 500)}) {
        // The Qt window's height differs from the form's Height by an offset, so the resize adds
        // it back to reach the wanted form size. Width and Height must then equal the request,
        // which shows the resize came back to the form.
        const int menuless = client->height() - window.Height;
        client->resize(size.width(), size.height() + menuless);
        Pump();
        ASSERT_EQ(window.Width, size.width());
        ASSERT_EQ(window.Height, size.height());
        check(size.width(), size.height());
    }
    window.Hide();
    Pump();
}

// The window state set by code once the window shows (the recovery
// program's OnShow maximises its window from the settings) reaches the
// window, and no later pass of the peers resizes it back; the user's own
// maximising and restoring come back to the form, which saves them.
TEST_F(QtPeers, TheWindowStateGoesBothWays) {
    TForm window(nullptr);
    window.Width = 640;
    window.Height = 480;
    window.OnShow = [&](TObject*) { Pump(); };  // the window may appear before the handler ends
    window.Show();
    Pump();
    QWidget* frame = vcl::qt::WidgetOf(&window);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMaximized());

    window.WindowState = wsMaximized;
    Pump();
    EXPECT_TRUE(frame->isMaximized());
    // Realign runs another layout pass of the peers; the frame must stay maximized through it.
    window.Realign();
    Pump();
    EXPECT_TRUE(frame->isMaximized()) << "a later pass took the window out of its state";
    EXPECT_EQ(window.WindowState, wsMaximized);

    window.WindowState = wsNormal;
    Pump();
    EXPECT_FALSE(frame->isMaximized());

    frame->showMaximized();  // as the title bar's button does
    Pump();
    EXPECT_EQ(window.WindowState, wsMaximized);
    frame->showNormal();
    Pump();
    EXPECT_EQ(window.WindowState, wsNormal);
    EXPECT_FALSE(frame->isMaximized());
    window.Hide();
    Pump();
}

// A single-shot timer clicks the Qt button 50 ms into the modal loop. The button's ModalResult
// must end ShowModal with mrOk, and the dialog must be hidden afterwards.
TEST_F(QtPeers, ModalFormOnScreenEndsWithItsResult) {
    TForm dialog(nullptr);
    dialog.Name = "Form6";
    dialog.SetBounds(0, 0, 200, 100);
    auto* ok = new TsButton(&dialog);
    ok->Caption = "OK";
    ok->ModalResult = mrOk;
    ok->SetBounds(60, 40, 75, 23);
    ok->Parent = &dialog;
    QTimer::singleShot(50, [ok] {
        if (auto* button = qobject_cast<QPushButton*>(vcl::qt::WidgetOf(ok))) button->click();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(vcl::qt::WidgetOf(&dialog)->isVisible());
}

}  // namespace

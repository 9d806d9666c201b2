// Keys, focus and clicks with the Qt peers (offscreen platform): a key
// belongs to the window that has the focus, dialogs of Qt's own keep theirs,
// and what the forms' code does with the focus and the controls shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/vcl/qt/peers.h"
#include "platform/win32/win32.h"
#include "tests/support/qt/qt_peers_fixture.h"

namespace {

using qttest::Pump;
using qttest::QtPeers;
namespace fs = std::filesystem;

void SendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString& text = QString()) {
    QKeyEvent event(type, key, mods, text);
    QApplication::sendEvent(to, &event);
}

void Type(QWidget* to, int key, Qt::KeyboardModifiers mods, const QString& text) {
    SendKey(to, QEvent::KeyPress, key, mods, text);
    SendKey(to, QEvent::KeyRelease, key, mods, text);
}

void ClickAt(QWidget* w, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// Runs `act` on each modal window of kind T that shows while it lives, once
// per window, from the loop that the window's own modal run serves.
template <class T>
class WhenModal {
public:
    explicit WhenModal(std::function<void(T*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!w || w == last_) return;
            last_ = w;
            act_(w);
        });
        timer_.start(10);
    }

private:
    std::function<void(T*)> act_;
    QPointer<T> last_;
    QTimer timer_;
};

QString TempFolder(const char* name) {
    const char* root = std::getenv("TROVEX_TEST_TMP");
    fs::path folder = fs::path(root && *root ? root : "/tmp/trovex-vcl-tests") / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return QString::fromStdString(folder.string());
}

// Ctrl+A typed into the folder dialog's name field selected every row of the
// file list beneath it, and the Enter that accepted the dialog reached the
// list too (where it opens the selected file).
TEST_F(QtPeers, KeysTypedIntoADialogOfQtStayInIt) {
    Application->FormCreated(form.get());  // the dialogs' parent window
    ASSERT_EQ(Application->GetMainForm(), form.get());
    for (int i = 0; i < 6; ++i) form->Files->Items->Add()->Caption = AnsiString(i);
    form->Files->Items->Item[2]->Selected = true;
    ListWidget()->window()->activateWindow();
    ListWidget()->setFocus();
    Pump();
    // The user has worked in the list before.
    form->ActiveControl = form->Files;
    bool typedInDialog = false;
    WhenModal<QFileDialog> user([&](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return dialog->reject();
        dialog->activateWindow();
        name->setFocus();
        QCoreApplication::processEvents();
        typedInDialog = QApplication::focusWidget() == name;
        Type(name, Qt::Key_A, Qt::ControlModifier, "\x01");
        SendKey(name, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        if (dialog->isVisible()) dialog->reject();
    });
    TFolderDialog folder(nullptr);
    folder.Execute();
    // The Enter is let go over the window that has the focus again.
    Pump();
    QWidget* after = QApplication::focusWidget() ? QApplication::focusWidget() : ListWidget();
    SendKey(after, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    ASSERT_TRUE(typedInDialog) << "the dialog's name field never had the focus";
    EXPECT_EQ(form->selectAllClicks, 0);
    EXPECT_EQ(form->Files->SelCount, 1);
    EXPECT_TRUE(form->listKeys.empty()) << form->listKeys.front();

    // In the main window the same keys are its own.
    ListWidget()->window()->activateWindow();
    ListWidget()->setFocus();
    Pump();
    ASSERT_EQ(QApplication::focusWidget(), ListWidget());
    Type(ListWidget(), Qt::Key_A, Qt::ControlModifier, "\x01");
    Type(ListWidget(), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(form->selectAllClicks, 1);
    EXPECT_EQ(form->listKeys, (std::vector<std::string>{"up 65", "press 13", "up 13"}));
}

// The folder dialog opened with "rfDesktop" typed into its name field.
TEST_F(QtPeers, FolderDialogStartsAtItsRootOrTheFolderChosenLast) {
    const QString home = TempFolder("folder-dialog-home");
    fs::create_directories((home + "/Desktop").toStdString());
    fs::create_directories((home + "/chosen").toStdString());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    struct Case {
        AnsiString path;
        QString start;
    };
    const Case cases[] = {{"", home + "/Desktop"},
                          {(home + "/chosen").toStdString(), home + "/chosen"},
                          {(home + "/gone").toStdString(), home + "/Desktop"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.str());
        QString started, typed = "(not shown)";
        WhenModal<QFileDialog> user([&](QFileDialog* dialog) {
            started = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) typed = name->text();
            dialog->reject();
        });
        TsPathDialog folder(nullptr);
        folder.Root = "rfDesktop";
        folder.Path = c.path;
        EXPECT_FALSE(folder.Execute());
        EXPECT_EQ(started.toStdString(), c.start.toStdString());
        EXPECT_EQ(typed.toStdString(), "");
    }
    qputenv("HOME", oldHome);
}

// A dialog whose default button answers a wrong entry with a message box, as
// the Options dialog does.
class TCheckedDialog : public TForm {
public:
    explicit TCheckedDialog(TComponent* owner) : TForm(owner) {
        Name = "Form5";
        SetBounds(0, 0, 300, 120);
        Entry = new TsEdit(this);
        Entry->SetBounds(10, 10, 120, 21);
        Entry->Parent = this;
        Ok = new TsButton(this);
        Ok->Caption = "OK";
        Ok->Default = true;
        Ok->SetBounds(200, 80, 75, 25);
        Ok->Parent = this;
        Ok->OnClick = [this](TObject*) {
            ++okClicks;
            Entry->SetFocus();
            MessageBoxA(Handle, "Please enter valid I/O buffer size", "Karvo Recovery",
                        MB_OK | MB_ICONEXCLAMATION);
        };
    }
    TsEdit* Entry;
    TsButton* Ok;
    int okClicks = 0;
};

// Enter in the error box pressed the dialog's OK again and stacked a second box.
TEST_F(QtPeers, AnErrorBoxTakesTheKeyboard) {
    TCheckedDialog dialog(nullptr);
    dialog.Show();
    Pump();
    int boxes = 0;
    bool focusInBox = false;
    QPointer<QMessageBox> first;
    WhenModal<QMessageBox> user([&](QMessageBox* box) {
        if (++boxes > 1) return box->button(QMessageBox::Ok)->click();
        first = box;
        box->activateWindow();
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        focusInBox = focus && box->isAncestorOf(focus);
        // Typed from the box's own loop, so that a box stacked on it is
        // answered above and this one is not left open.
        QPointer<QWidget> target = focus ? focus : box;
        QTimer::singleShot(0, box, [&first, target] {
            if (target) Type(target, Qt::Key_Return, Qt::NoModifier, "\r");
            if (first && first->isVisible()) first->button(QMessageBox::Ok)->click();
        });
    });
    static_cast<QPushButton*>(vcl::qt::WidgetOf(dialog.Ok))->click();
    Pump();
    EXPECT_TRUE(focusInBox);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(dialog.okClicks, 1);
    // The focus went back where the dialog's code put it.
    EXPECT_EQ(vcl::qt::WidgetOf(&dialog)->focusWidget(), vcl::qt::WidgetOf(dialog.Entry));
    dialog.Hide();
    Pump();
}

// The editor's boxes were captioned with the recovery program's name.
TEST_F(QtPeers, BoxesWithoutACaptionShowNone) {
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), program_invocation_short_name);
    QString title = "(not shown)";
    WhenModal<QMessageBox> user([&](QMessageBox* box) {
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    MessageBoxA(nullptr, "Do you want to update selected format?", "", MB_OK);
    EXPECT_TRUE(title.trimmed().isEmpty()) << title.toStdString();
}

// A short text left the box narrower than its caption, which the title bar cut.
TEST_F(QtPeers, BoxesAreWideEnoughForTheirCaption) {
    const char* caption =
        "TForm5::ShowFormats => Formats not found. Please reinstall application (vzfmt.dat, "
        "vzstr.dat)";
    int width = 0, needed = 0;
    WhenModal<QMessageBox> user([&](QMessageBox* box) {
        QFont bold = box->font();
        bold.setBold(true);
        needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    MessageBoxA(nullptr, "OK.", caption, MB_OK);
    EXPECT_GT(width, needed);
}

// A dialog filled by its show handler was blank the first time it opened:
// the window appeared before the handler had run.
TEST_F(QtPeers, TheFirstPictureOfAWindowShowsWhatItsShowHandlerPutThere) {
    TForm dialog(nullptr);
    dialog.SetBounds(0, 0, 300, 120);
    auto* size = new TsEdit(&dialog);
    size->SetBounds(10, 10, 80, 21);
    size->Parent = &dialog;
    auto* enable = new TsCheckBox(&dialog);
    enable->SetBounds(10, 40, 200, 20);
    enable->Caption = "Enable preview";
    enable->Parent = &dialog;
    auto* folder = new TsEdit(&dialog);
    folder->SetBounds(10, 70, 200, 21);
    folder->Parent = &dialog;
    bool windowShownInHandler = true;
    dialog.OnShow = [&](TObject*) {
        windowShownInHandler = vcl::qt::WidgetOf(&dialog)->isVisible();
        size->Text = "512";
        enable->Checked = true;
        folder->SetFocus();
    };
    dialog.Show();
    EXPECT_FALSE(windowShownInHandler);
    EXPECT_TRUE(vcl::qt::WidgetOf(&dialog)->isVisible());
    EXPECT_EQ(static_cast<QLineEdit*>(vcl::qt::WidgetOf(size))->text(), "512");
    EXPECT_TRUE(static_cast<QCheckBox*>(vcl::qt::WidgetOf(enable))->isChecked());
    EXPECT_EQ(vcl::qt::WidgetOf(&dialog)->focusWidget(), vcl::qt::WidgetOf(folder));

    // The focus the user moves is the form's active control.
    vcl::qt::WidgetOf(&dialog)->activateWindow();
    vcl::qt::WidgetOf(size)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.ActiveControl, size);
    dialog.Hide();
    Pump();
}

// The editor's list of formats filled no fields: a choice in a list box was
// never its click.
TEST_F(QtPeers, AChoiceInAListBoxIsItsClick) {
    auto* box = new TsListBox(form.get());
    box->SetBounds(500, 10, 200, 120);
    box->Parent = form.get();
    for (const char* line : {"BMP image", "GIF image", "JPEG image"}) box->Items->Add(line);
    std::vector<int> clicks;
    int doubleClicks = 0;
    box->OnClick = [&](TObject*) { clicks.push_back(box->ItemIndex); };
    box->OnDblClick = [&](TObject*) { ++doubleClicks; };
    Pump();
    auto* w = static_cast<QListWidget*>(vcl::qt::WidgetOf(box));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->count(), 3);
    auto at = [&](int row) { return w->visualItemRect(w->item(row)).center(); };
    ClickAt(w->viewport(), at(1));
    ClickAt(w->viewport(), at(1));  // the line already chosen
    w->setCurrentRow(2);            // as the arrow keys move it
    QMouseEvent twice(QEvent::MouseButtonDblClick, at(2), w->viewport()->mapToGlobal(at(2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->viewport(), &twice);
    EXPECT_EQ(clicks, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(doubleClicks, 1);
    // A choice made by code is no click.
    box->ItemIndex = 0;
    Pump();
    EXPECT_EQ(w->currentRow(), 0);
    EXPECT_EQ(clicks.size(), 3u);
}

// The first click after Ctrl+A was told before the list took the selection
// back to the clicked row: the click's handler still saw every row selected
// and the preview refused it.
TEST_F(QtPeers, AClickAfterSelectAllSeesOnlyTheClickedRowSelected) {
    form->Files->ReadOnly = true;  // as the file list is: a click edits no caption
    for (int i = 0; i < 6; ++i) form->Files->Items->Add()->Caption = AnsiString(i);
    Pump();
    form->Files->SelectAll();
    Pump();
    ASSERT_EQ(ListWidget()->selectionModel()->selectedRows().size(), 6);
    std::vector<std::pair<int, int>> clicks;  // the selected row and the count
    form->Files->OnClick = [&](TObject*) {
        TListItem* row = form->Files->Selected;
        clicks.emplace_back(row ? row->Index : -1, form->Files->SelCount);
    };
    QTreeView* view = ListWidget();
    ClickAt(view->viewport(), view->visualRect(view->model()->index(3, 0)).center());
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{3, 1}}));
    Pump();
    EXPECT_EQ(form->Files->SelCount, 1);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
}

}  // namespace

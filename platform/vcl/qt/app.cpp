#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "platform/vcl/qt/form_peer.h"
#include "platform/vcl/qt/menus_qt.h"
#include "platform/vcl/qt/peers.h"
#include "platform/vcl/qt/simple_peers.h"
#include "platform/vcl/qt/views.h"
#include "platform/win32/win32.h"

namespace vcl::qt {
namespace {

bool g_enabled = false;
QPointer<QObject> g_server;

std::unique_ptr<ControlPeer> Factory(TControl* control) {
    if (auto* form = dynamic_cast<TCustomForm*>(control)) return MakeFormPeer(form);
    QWidget* parent = ContainerOf(control->GetParent());
    if (!parent) return nullptr;  // its parent is not on screen
    if (auto* tree = dynamic_cast<TCustomTreeView*>(control)) return MakeTreePeer(tree, parent);
    if (auto* list = dynamic_cast<TCustomListView*>(control)) return MakeListPeer(list, parent);
    if (auto peer = MakeSimplePeer(control, parent)) return peer;
    return MakeContainerPeer(control, parent);
}

void SyncTree(TControl* control) {
    if (ControlPeer* peer = control->Peer()) peer->Sync();
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < win->GetControlCount(); ++i) SyncTree(win->GetControl(i));
}

// Serves the layer's queue from inside any Qt loop, nested ones included.
void ServeQueued() { ServeMainThreadCalls(); }

void Wake() {
    if (QObject* server = g_server.data())
        QMetaObject::invokeMethod(server, &ServeQueued, Qt::QueuedConnection);
}

class QtDriver : public LoopDriver {
public:
    void ProcessEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    void WaitForEvents(int milliseconds) override {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::max(milliseconds, 0));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void FormShown(TCustomForm* form) override {
        form->Realign();
        SyncTree(form);
    }
    void FormHidden(TCustomForm* form) override {
        if (ControlPeer* peer = form->Peer()) peer->Sync();
    }
};

// Keys typed into a form's window go to that form first: shortcuts, Enter
// and Escape, then the key events. A key belongs to the window that has the
// focus: one typed into a dialog of Qt's own (a file dialog, a message box)
// stays there even when a form's window is the dialog's parent.
class KeyFilter : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        QEvent::Type type = event->type();
        if (type == QEvent::ContextMenu)
            return ContextMenu(object, static_cast<QContextMenuEvent*>(event));
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        if (!object->isWidgetType() || qobject_cast<QMenu*>(object)) return false;
        auto* widget = static_cast<QWidget*>(object);
        // A key travels up the parents when ignored; take it once, at the focus.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A release counts only where its press went: the Enter that closes a
        // dialog is released over the window beneath it.
        if (type == QEvent::KeyRelease && !key->isAutoRepeat() && pressed_.erase(key->key()) == 0)
            return false;
        TControl* control = ControlOfWidget(widget);
        TCustomForm* form =
            control ? (dynamic_cast<TCustomForm*>(control) ? static_cast<TCustomForm*>(control)
                                                           : control->OwnerForm())
                    : nullptr;
        if (!form) return false;
        WORD vk = VirtualKey(key->key());
        if (vk == 0) return false;
        if (control != form) form->ActiveControl = control;
        TShiftState shift = ShiftOf(key->modifiers());
        bool taken = false;
        SafeCall(form, [&] {
            if (type == QEvent::KeyPress) {
                pressed_.insert(key->key());
                QByteArray text = key->text().toUtf8();
                char ch = text.size() == 1 ? text[0] : 0;
                taken = form->KeyDownInput(vk, shift, ch);
            } else if (!key->isAutoRepeat()) {
                form->KeyUpInput(vk, shift);
            }
        });
        if (taken) SyncAll();
        return taken;
    }

    bool ContextMenu(QObject* object, QContextMenuEvent* event) {
        TControl* control = ControlOfWidget(object);
        if (!control || !control->PopupMenu || !control->PopupMenu->AutoPopup) return false;
        TPopupMenu* menu = control->PopupMenu;
        menu->PopupComponent = control;
        SafeCall(control, [&] { menu->Popup(event->globalPos().x(), event->globalPos().y()); });
        return true;
    }

private:
    // Qt keys whose press went to a form and whose release has not come yet.
    std::set<int> pressed_;
};

void RunPopup(TPopupMenu* popup, int x, int y) {
    QMenu menu;
    FillMenu(&menu, popup->Items, popup->Images);
    menu.exec(QPoint(x, y));
}

// The filters of a dialog in Qt's form, "description (patterns)": Qt takes
// the patterns from the last brackets only, so they always follow the
// description, which may name them itself ("All Files (*.*)") and is all the
// user reads (the dialogs hide the details). "*.*" names every file, as it
// does in the programs' filters; in Qt it would leave out names without a dot.
struct DialogFilters {
    QStringList filters;
    QStringList shown;  // what the dialog shows of each, and names as the chosen one
};

DialogFilters QtFilters(const AnsiString& filter) {
    DialogFilters out;
    for (const auto& [description, patterns] : ParseDialogFilter(filter)) {
        QStringList list;
        for (const QString& pattern : Text(patterns).split(';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty()) list << (trimmed == "*.*" ? QStringLiteral("*") : trimmed);
        }
        out.filters << Text(description) + " (" + list.join(' ') + ")";
        out.shown << Text(description).simplified();
    }
    return out;
}

// Where a folder dialog starts: the folder chosen last when it still exists,
// else its root. A root of the shell's namespace ("rfDesktop", ...) names no
// path: the desktop starts at the user's desktop folder, the others at home.
QString FolderDialogStart(const FileDialogRequest& request) {
    if (!request.fileName.IsEmpty() && QFileInfo(Text(request.fileName)).isDir())
        return Text(request.fileName);
    QString root = Text(request.initialDir);
    if (!root.startsWith("rf") || root.contains('/') || QFileInfo(root).isDir()) return root;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (root == "rfDesktop" && QFileInfo(desktop).isDir()) return desktop;
    return QDir::homePath();
}

bool RunFileDialog(FileDialogRequest& request) {
    QWidget* parent = Application->GetMainForm() ? WindowOf(Application->GetMainForm()) : nullptr;
    QString result;
    if (request.kind == FileDialogRequest::Folder) {
        result = QFileDialog::getExistingDirectory(parent, Text(request.title),
                                                   FolderDialogStart(request));
    } else {
        const DialogFilters filters = QtFilters(request.filter);
        const QString filter = filters.filters.join(";;");
        QString selected = request.filterIndex >= 1 && request.filterIndex <= filters.filters.size()
                               ? filters.filters[request.filterIndex - 1]
                               : QString();
        QString start =
            request.fileName.IsEmpty() ? Text(request.initialDir) : Text(request.fileName);
        request.fileNames.clear();
        const QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
        if (request.kind == FileDialogRequest::Save) {
            result = QFileDialog::getSaveFileName(parent, Text(request.title), start, filter,
                                                  &selected, options);
        } else if (request.multiSelect) {
            QStringList chosen = QFileDialog::getOpenFileNames(parent, Text(request.title), start,
                                                               filter, &selected, options);
            for (const QString& name : chosen) request.fileNames.push_back(FromQString(name));
            if (!chosen.isEmpty()) result = chosen.front();
        } else {
            result = QFileDialog::getOpenFileName(parent, Text(request.title), start, filter,
                                                  &selected, options);
        }
        qsizetype index = filters.filters.indexOf(selected);
        if (index < 0) index = filters.shown.indexOf(selected.simplified());
        if (index >= 0) request.filterIndex = static_cast<int>(index) + 1;
    }
    if (result.isEmpty()) return false;
    request.fileName = FromQString(result);
    return true;
}

// A box is as wide as its text asks; a longer caption would be cut in the
// title bar. Room for the title bar's own buttons is kept beside it.
void KeepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 120;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

int ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    int answer = IDCANCEL;
    auto show = [&] {
        TCustomForm* form = TCustomForm::FromHandle(owner);
        QMessageBox box(WindowOf(form));
        // An empty title would be filled with the program's name; the
        // programs' boxes without a caption show none.
        box.setWindowTitle(caption.empty() ? QStringLiteral(" ") : QString::fromStdString(caption));
        box.setText(QString::fromStdString(text));
        switch (type & MB_ICONMASK) {
            case MB_ICONHAND:
                box.setIcon(QMessageBox::Critical);
                break;
            case MB_ICONQUESTION:
                box.setIcon(QMessageBox::Question);
                break;
            case MB_ICONEXCLAMATION:
                box.setIcon(QMessageBox::Warning);
                break;
            case MB_ICONASTERISK:
                box.setIcon(QMessageBox::Information);
                break;
            default:
                break;
        }
        struct Button {
            QMessageBox::StandardButton qt;
            int id;
        };
        static const std::vector<Button> kSets[] = {
            {{QMessageBox::Ok, IDOK}},
            {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}},
            {{QMessageBox::Abort, IDABORT},
             {QMessageBox::Retry, IDRETRY},
             {QMessageBox::Ignore, IDIGNORE}},
            {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}},
            {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
            {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}},
        };
        UINT set = type & MB_TYPEMASK;
        const std::vector<Button>& buttons = set < 6 ? kSets[set] : kSets[0];
        for (const Button& b : buttons) box.addButton(b.qt);
        size_t def = (type & MB_DEFMASK) >> 8;
        box.setDefaultButton(buttons[def < buttons.size() ? def : 0].qt);
        KeepTitleWhole(box);
        int pressed = box.exec();
        answer = buttons.back().id;
        for (const Button& b : buttons)
            if (pressed == b.qt) answer = b.id;
    };
    if (IsMainThread())
        show();
    else
        RunOnMainThread(show);  // a worker waits for the answer
    return answer;
}

// What a session without a desktop lacks. Its icon theme is the bare
// "hicolor", without pictures of file types, or none at all, and the
// platform may not look in the system's icon folders: the installed Adwaita
// theme has the pictures. The forms are laid out for Tahoma and Verdana;
// where those are missing, look-alikes of their widths keep captions and
// dates inside the sizes the forms give them.
void UseDesktopLook() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!paths.contains(icons) && QFileInfo(icons).isDir()) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString generic = QStringLiteral("text-x-generic");
    if (!QIcon::hasThemeIcon(generic)) {
        const QString before = QIcon::themeName();
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        if (!QIcon::hasThemeIcon(generic)) QIcon::setThemeName(before);
    }
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
}

}  // namespace

bool PeersEnabled() { return g_enabled; }

bool EnablePeers() {
    if (g_enabled) return true;
    if (!QApplication::instance()) {
        auto set = [](const char* name) {
            const char* value = std::getenv(name);
            return value && *value;
        };
        bool display = set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
        if (!display) return false;
        // The running program's own name: window classes and the names Qt
        // shows for the application are that program's.
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
        new QApplication(argc, argv);
    }
    MarkMainThread();
    UseDesktopLook();
    g_enabled = true;
    g_server = new QObject(qApp);
    SetPeerFactory(&Factory);
    SetLoopDriver(std::make_unique<QtDriver>());
    SetFileDialogRunner(&RunFileDialog);
    SetPopupRunner(&RunPopup);
    SetMainThreadWakeHook(&Wake);
    win32::SetMessageBoxSink(&ShowBox);
    qApp->installEventFilter(new KeyFilter);
    // The control the user puts the focus into is its form's active control.
    QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        TControl* control = now ? ControlOfWidget(now) : nullptr;
        TCustomForm* form = control ? control->OwnerForm() : nullptr;
        if (form && control != form) form->ActiveControl = control;
    });
    // Timers and repaints also run while Qt's own loops run (message boxes, menus).
    auto* tick = new QTimer(qApp);
    QObject::connect(tick, &QTimer::timeout, [] {
        ServeMainThreadCalls();
        Application->ProcessMessages();
        SyncAll();
    });
    tick->start(50);
    return true;
}

namespace {
// The screen's cursor (an hour-glass while a job runs) over every window.
void SyncCursor() {
    static int shown = crDefault;
    if (Screen->Cursor == shown) return;
    if (shown != crDefault) QApplication::restoreOverrideCursor();
    shown = Screen->Cursor;
    if (shown == crHourGlass || shown == crSQLWait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (shown == crHandPoint)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    else if (shown != crDefault)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
}
}  // namespace

void SyncAll() {
    if (!g_enabled) return;
    SyncCursor();
    std::vector<TCustomForm*> forms(FormsWithWindows().begin(), FormsWithWindows().end());
    for (TCustomForm* form : forms) {
        // Sizes assigned by code since the last pass reach the layout before
        // the widgets copy it.
        if (FormsWithWindows().count(form)) SafeCall(form, [form] { form->Realign(); });
        if (FormsWithWindows().count(form)) SyncTree(form);
    }
}

QWidget* WidgetOf(const TControl* control) {
    auto* peer = control ? dynamic_cast<WidgetPeer*>(control->Peer()) : nullptr;
    return peer ? peer->Widget() : nullptr;
}

bool SaveScreenshot(TCustomForm* form, const std::string& path) {
    QWidget* window = WindowOf(form);
    if (!window) return false;
    SyncAll();
    QCoreApplication::processEvents();
    return window->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace vcl::qt

#include "platform/vcl/qt/form_peer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/vcl/qt/menus_qt.h"
#include "platform/vcl/qt/peers.h"

namespace vcl::qt {
namespace {

std::set<TCustomForm*>& Forms() {
    static std::set<TCustomForm*> forms;
    return forms;
}

// The window: a menu bar over the client area, where the controls go.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TCustomForm* form)
        : form_(form), menuBar(new QMenuBar(this)), client(new QWidget(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setMenuBar(menuBar);
        layout->addWidget(client, 1);
        client->installEventFilter(&resizeWatch_);
        resizeWatch_.form = form;
    }
    TCustomForm* form_;
    QMenuBar* menuBar;
    QWidget* client;
    // The form's WindowState as the window last took it, from the form or
    // from the user.
    TWindowState applied = wsNormal;

protected:
    // The user's maximising, minimising and restoring (and the window
    // manager's) come back to the form, which writes them at closing.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange) return;
        const Qt::WindowStates state = windowState();
        applied = state & Qt::WindowMinimized   ? wsMinimized
                  : state & Qt::WindowMaximized ? wsMaximized
                                                : wsNormal;
        form_->WindowState = applied;
    }
    void closeEvent(QCloseEvent* event) override {
        // The form decides (OnCloseQuery, OnClose); the window follows its Visible.
        event->ignore();
        SafeCall(form_, [this] { form_->Close(); });
        SyncAll();
    }

private:
    struct ResizeWatch : QObject {
        TCustomForm* form = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::Resize) return false;
            auto* w = static_cast<QWidget*>(o);
            if (w->width() != form->Width || w->height() != form->Height) {
                SafeCall(form,
                         [&] { form->SetBounds(form->Left, form->Top, w->width(), w->height()); });
                SyncAll();
                // Without a window manager the server only exposes the new
                // strip; the panes that moved inside need painting too.
                w->window()->update();
            }
            return false;
        }
    } resizeWatch_;
};

class FormPeer : public WidgetPeer {
public:
    explicit FormPeer(TCustomForm* form) : WidgetPeer(form, new FormWindow(form)), form_(form) {
        manageGeometry_ = false;
        Forms().insert(form);
        auto* w = static_cast<FormWindow*>(widget_.data());
        w->client->setProperty("vclControl", QVariant::fromValue(reinterpret_cast<quintptr>(form)));
        ForwardMouse(w->client, true);
    }
    ~FormPeer() override { Forms().erase(form_); }

    QWidget* Container() const override {
        auto* w = static_cast<FormWindow*>(widget_.data());
        return w ? w->client : nullptr;
    }

    void Sync() override {
        auto* w = static_cast<FormWindow*>(widget_.data());
        if (!w) return;
        QString title = Text(form_->Caption);
        if (w->windowTitle() != title) w->setWindowTitle(title);
        w->setFont(ToQFont(*form_->Font));
        SyncMenu(w);
        // isVisibleTo: before the window first shows, the bar is not visible
        // yet but will take its height from the client all the same.
        int menuHeight = w->menuBar->isVisibleTo(w) ? w->menuBar->sizeHint().height() : 0;
        QSize want(form_->Width, form_->Height + menuHeight);
        // A maximised window keeps the size the window manager gave it: a
        // resize would take it out of that state again.
        const bool managed = w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        if (!placed_) {
            w->resize(want);
            Place(w);
            placed_ = true;
        } else if (!managed && w->client->size() != QSize(form_->Width, form_->Height)) {
            w->resize(want);
        }
        const TSizeConstraints& c = *form_->Constraints;
        w->setMinimumSize(c.MinWidth, c.MinHeight > 0 ? c.MinHeight + menuHeight : 0);
        if (form_->BorderStyle == bsDialog || form_->BorderStyle == bsSingle) w->setFixedSize(want);
        bool wantVisible = form_->Visible;
        if (w->isVisible() != wantVisible) {
            if (wantVisible) {
                w->setWindowModality(form_->IsModal() ? Qt::ApplicationModal : Qt::NonModal);
                w->setWindowFlag(Qt::WindowStaysOnTopHint, form_->FormStyle == fsStayOnTop);
                w->applied = form_->WindowState;
                if (form_->WindowState == wsMaximized)
                    w->showMaximized();
                else
                    w->show();
            } else {
                w->hide();
            }
        } else if (wantVisible && form_->WindowState != w->applied) {
            // Set by code once the window shows (the main window's OnShow
            // maximises it from the settings).
            w->applied = form_->WindowState;
            if (form_->WindowState == wsMaximized)
                w->showMaximized();
            else if (form_->WindowState == wsMinimized)
                w->showMinimized();
            else
                w->showNormal();
        }
    }

    void Note(PeerNote note, long a, long b, void* p) override {
        if (note == PeerNote::Shown && widget_ && widget_->isVisible()) {
            widget_->raise();
            widget_->activateWindow();
            Focus(form_->ActiveControl);
        }
        if (note == PeerNote::Focus) Focus(static_cast<TControl*>(p));
        WidgetPeer::Note(note, a, b, p);
    }

private:
    // The keyboard focus goes where the form's code put it.
    void Focus(TControl* control) {
        auto* peer =
            control && control != form_ ? dynamic_cast<WidgetPeer*>(control->Peer()) : nullptr;
        QWidget* w = peer ? peer->Widget() : nullptr;
        if (w && w->window() == widget_) w->setFocus(Qt::OtherFocusReason);
    }

    void SyncMenu(FormWindow* w) {
        std::string signature = form_->Menu ? MenuSignature(form_->Menu->Items) : std::string();
        if (form_->Menu && signature == menuSignature_ && built_) return;
        menuSignature_ = signature;
        built_ = true;
        w->menuBar->clear();
        w->menuBar->setVisible(form_->Menu != nullptr);
        if (form_->Menu) FillMenu(w->menuBar, form_->Menu->Items, form_->Menu->Images);
    }

    void Place(QWidget* w) {
        QWidget* anchor = nullptr;
        if (form_->Position == poMainFormCenter || form_->Position == poOwnerFormCenter) {
            TCustomForm* main = Application->GetMainForm();
            if (main && main != form_) anchor = WindowOf(main);
        }
        if (anchor && anchor->isVisible()) {
            w->move(anchor->geometry().center() - w->rect().center());
        } else if (form_->Position == poDesigned) {
            w->move(form_->Left, form_->Top);
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            w->move(screen->availableGeometry().center() - w->rect().center());
        }
    }

    TCustomForm* form_;
    std::string menuSignature_;
    bool built_ = false;
    bool placed_ = false;
};

}  // namespace

std::unique_ptr<ControlPeer> MakeFormPeer(TCustomForm* form) {
    return std::make_unique<FormPeer>(form);
}

const std::set<TCustomForm*>& FormsWithWindows() { return Forms(); }

QWidget* WindowOf(const TCustomForm* form) {
    auto* peer = form ? dynamic_cast<WidgetPeer*>(form->Peer()) : nullptr;
    return peer ? peer->Widget() : nullptr;
}

}  // namespace vcl::qt

/*
 * Creates the Qt widgets that stand for container-like controls (panels, group boxes, status bars,
 * tool bars and their buttons, page controls and sheets, splitters) and keeps those widgets
 * matching their controls. MakeContainerPeer chooses a peer class by testing the control's dynamic
 * type. Each peer creates its widget in its constructor. In Sync, each peer calls SyncCommon and
 * then copies its control's own properties onto the widget, usually setting a value only when it
 * differs. User actions flow the other way: tab changes, tool-button clicks and splitter drags
 * change the control through SafeCall, and the tab change and the splitter drag then call SyncAll.
 */
#include <QFrame>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/vcl/qt/icons.h"
#include "platform/vcl/qt/peers.h"
#include "platform/vcl/qt/simple_peers.h"

namespace vcl::qt {
namespace {

// The palette is written only when the Window colour differs, so repeated syncs with an unchanged
// colour make no setPalette call.
void FillBackground(QWidget* w, TColor colour) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    QColor c = ToQColor(colour);
    if (p.color(QPalette::Window) != c) {
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
    }
}

class PanelPeer : public WidgetPeer {
public:
    PanelPeer(TCustomPanel* panel, QWidget* parent)
        : WidgetPeer(panel, new QFrame(parent)), panel_(panel) {
        ForwardMouse(widget_, true);
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<QFrame*>(widget_.data());
        if (!w) return;
        FillBackground(w, panel_->Color);
        // BorderStyle takes precedence over the bevel. For example, bsSingle with BevelOuter
        // bvRaised gives a plain box, and a panel with neither gets no frame.
        int style = QFrame::NoFrame;
        if (panel_->BorderStyle == bsSingle)
            style = QFrame::Box | QFrame::Plain;
        else if (panel_->BevelOuter == bvRaised)
            style = QFrame::Panel | QFrame::Raised;
        else if (panel_->BevelOuter == bvLowered)
            style = QFrame::Panel | QFrame::Sunken;
        // Setting a style paints the panel and everything on it again.
        if (w->frameStyle() != style) w->setFrameStyle(style);
    }

private:
    TCustomPanel* panel_;
};

class GroupPeer : public WidgetPeer {
public:
    GroupPeer(TGroupBox* box, QWidget* parent)
        : WidgetPeer(box, new QGroupBox(parent)), box_(box) {}
    void Sync() override {
        SyncCommon();
        if (auto* w = static_cast<QGroupBox*>(widget_.data())) w->setTitle(Text(box_->Caption));
    }

private:
    TGroupBox* box_;
};

// The status bar paints its panels; child controls sit on top of it.
class StatusWidget : public QWidget {
public:
    StatusWidget(TStatusBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {}

protected:
    // Draws a Mid-coloured line along the top edge. In SimplePanel mode only SimpleText is drawn,
    // inset 4 pixels. Otherwise each panel is drawn left to right at its own Width.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().color(QPalette::WindowText));
        if (bar_->SimplePanel) {
            p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       Text(bar_->SimpleText));
            return;
        }
        int x = 0;
        for (int i = 0; i < bar_->Panels->GetCount(); ++i) {
            TStatusPanel* panel = bar_->Panels->GetItem(i);
            bool last = i + 1 == bar_->Panels->GetCount();
            // The last panel takes whatever width is left. For example, with a 300-pixel bar and
            // panels of Width 100, 80 and 50, the rectangles start at x 0, 100 and 180, and the
            // third is 120 wide. Dividers are drawn at x 99 and 179.
            QRect r(x, 0, last ? width() - x : panel->Width, height());
            p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       Text(panel->Text));
            x += panel->Width;
            if (!last) p.drawLine(x - 1, 3, x - 1, height() - 3);
        }
    }

private:
    TStatusBar* bar_;
};

class StatusPeer : public WidgetPeer {
public:
    StatusPeer(TStatusBar* bar, QWidget* parent)
        : WidgetPeer(bar, new StatusWidget(bar, parent)), bar_(bar) {
        ForwardMouse(widget_, true);
    }
    void Sync() override {
        SyncCommon();
        // SimplePanel, SimpleText and each panel's text and width are folded into one ShownState
        // value. The widget repaints only when that value differs from shown_, the value recorded
        // at the last repaint.
        ShownState state;
        state.Add(static_cast<size_t>(bar_->SimplePanel));
        state.Add(bar_->SimpleText);
        for (int i = 0; i < bar_->Panels->GetCount(); ++i) {
            state.Add(bar_->Panels->GetItem(i)->Text);
            state.Add(static_cast<size_t>(bar_->Panels->GetItem(i)->Width));
        }
        if (widget_ && state.Value() != shown_) {
            shown_ = state.Value();
            widget_->update();
        }
    }

private:
    TStatusBar* bar_;
    size_t shown_ = 0;
};

class ToolButtonPeer : public WidgetPeer {
public:
    ToolButtonPeer(TToolButton* button, QWidget* parent)
        : WidgetPeer(button, new QToolButton(parent)), button_(button) {
        auto* w = static_cast<QToolButton*>(widget_.data());
        w->setAutoRaise(true);
        // A tool bar's buttons never take the keyboard focus.
        w->setFocusPolicy(Qt::NoFocus);
        // The lambda captures the control rather than the peer, and the click reaches the control
        // through SafeCall.
        QObject::connect(w, &QToolButton::clicked,
                         [button] { SafeCall(button, [button] { button->Click(); }); });
    }
    void Sync() override {
        // bar is null when the button's parent is not a TToolBar. The button then gets no image
        // list and shows its icon only.
        auto* bar = dynamic_cast<TToolBar*>(button_->GetParent());
        SyncCommon();
        auto* w = static_cast<QToolButton*>(widget_.data());
        if (!w) return;
        bool separator = button_->Style == tbsSeparator || button_->Style == tbsDivider;
        // Separators and dividers stay hidden as widgets; ToolBarPeer leaves a gap in their place.
        // The visibility test is relative to the parent, so a hidden parent does not trigger a
        // setVisible call on every sync.
        if (w->isVisibleTo(w->parentWidget()) != (button_->Visible && !separator))
            w->setVisible(button_->Visible && !separator);
        if (separator) return;
        // Each setting paints the button again: only what changed is set.
        if (w->text() != Text(button_->Caption)) w->setText(Text(button_->Caption));
        if (w->toolTip() != Text(button_->Hint)) w->setToolTip(Text(button_->Hint));
        QIcon icon = IconOf(bar ? bar->Images : nullptr, button_->ImageIndex);
        if (w->icon().cacheKey() != icon.cacheKey()) w->setIcon(icon);
        w->setIconSize(QSize(16, 16));
        Qt::ToolButtonStyle style =
            bar && bar->ShowCaptions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
        if (w->toolButtonStyle() != style) w->setToolButtonStyle(style);
        w->setCheckable(button_->Style == tbsCheck);
        if (w->isDown() != button_->Down) w->setDown(button_->Down);
    }

private:
    TToolButton* button_;
};

class ToolBarPeer : public WidgetPeer {
public:
    ToolBarPeer(TToolBar* bar, QWidget* parent) : WidgetPeer(bar, new QFrame(parent)), bar_(bar) {}
    void Sync() override {
        // Buttons run left to right; a separator is an 8-pixel gap.
        int x = bar_->BorderWidth;
        for (int i = 0; i < bar_->GetControlCount(); ++i) {
            auto* b = dynamic_cast<TToolButton*>(bar_->GetControl(i));
            if (!b || !b->Visible) continue;
            bool separator = b->Style == tbsSeparator || b->Style == tbsDivider;
            // For example, with BorderWidth 2 and ButtonWidth 23, a button, a separator and a
            // button get Left values of 2, 25 and 33.
            int width = separator ? 8 : bar_->ButtonWidth;
            b->Left = x;
            b->Top = bar_->BorderWidth;
            b->Width = width;
            b->Height = bar_->ButtonHeight;
            x += width;
        }
        SyncCommon();
        if (widget_) FillBackground(widget_, bar_->Color);
    }

private:
    TToolBar* bar_;
};

// Tabs above, the active sheet below.
class PagesWidget : public QWidget {
public:
    explicit PagesWidget(QWidget* parent)
        : QWidget(parent), tabs(new QTabBar(this)), body(new QWidget(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(tabs);
        // The body gets stretch factor 1, so it takes all the height the tab bar leaves. Both
        // children are owned by this widget.
        layout->addWidget(body, 1);
    }
    QTabBar* tabs;
    QWidget* body;
};

class PagesPeer : public WidgetPeer {
public:
    PagesPeer(TPageControl* pages, QWidget* parent)
        : WidgetPeer(pages, new PagesWidget(parent)), pages_(pages) {
        auto* w = static_cast<PagesWidget*>(widget_.data());
        // Sync itself adds tabs and sets the current index, and either can emit currentChanged.
        // syncing_ stops those signals from counting as a user's choice. An index of -1 arrives
        // when no tab remains.
        QObject::connect(w->tabs, &QTabBar::currentChanged, [this](int index) {
            if (syncing_ || index < 0) return;
            SafeCall(pages_, [&] { pages_->UserSelectPage(index); });
            SyncAll();
        });
    }
    // Child controls are placed in body rather than in the whole widget, so they sit below the tab
    // bar.
    QWidget* Container() const override {
        auto* w = static_cast<PagesWidget*>(widget_.data());
        return w ? w->body : nullptr;
    }
    void Sync() override {
        SyncCommon();
        auto* w = static_cast<PagesWidget*>(widget_.data());
        if (!w) return;
        syncing_ = true;
        while (w->tabs->count() > pages_->GetPageCount()) w->tabs->removeTab(w->tabs->count() - 1);
        while (w->tabs->count() < pages_->GetPageCount()) w->tabs->addTab(QString());
        for (int i = 0; i < pages_->GetPageCount(); ++i) {
            QString text = Text(pages_->GetPage(i)->Caption);
            if (w->tabs->tabText(i) != text) w->tabs->setTabText(i, text);
        }
        if (w->tabs->currentIndex() != pages_->GetActivePageIndex())
            w->tabs->setCurrentIndex(pages_->GetActivePageIndex());
        w->tabs->setExpanding(false);
        syncing_ = false;
    }

private:
    TPageControl* pages_;
    bool syncing_ = false;
};

class SheetPeer : public WidgetPeer {
public:
    SheetPeer(TTabSheet* sheet, QWidget* parent)
        : WidgetPeer(sheet, new QWidget(parent)), sheet_(sheet) {
        // The geometry is set directly in Sync below, to fill the page body.
        manageGeometry_ = false;
        ForwardMouse(widget_, true);
    }
    void Sync() override {
        SyncCommon();
        QWidget* w = widget_;
        if (!w || !w->parentWidget()) return;
        // The sheet fills the page body; its controls are laid out for that size.
        QSize body = w->parentWidget()->size();
        // The width test skips a body that has not been laid out yet, so the sheet's bounds are
        // not shrunk to zero.
        if (body.width() > 0 && (sheet_->Width != body.width() || sheet_->Height != body.height()))
            sheet_->SetBounds(0, 0, body.width(), body.height());
        w->setGeometry(0, 0, body.width(), body.height());
        TPageControl* pages = sheet_->GetPageControl();
        // Only the page control's active page is shown, and only if the sheet itself is Visible.
        bool active = pages && pages->GetActivePage() == sheet_ && sheet_->Visible;
        if (w->isVisibleTo(w->parentWidget()) != active) w->setVisible(active);
    }

private:
    TTabSheet* sheet_;
};

// A splitter moves the control aligned before it while it is dragged.
class SplitterWidget : public QFrame {
public:
    SplitterWidget(TSplitter* splitter, QWidget* parent) : QFrame(parent), splitter_(splitter) {}

protected:
    // Global positions are used because the splitter moves under the cursor while it is dragged.
    // Local coordinates would shift with it.
    void mousePressEvent(QMouseEvent* e) override { last_ = e->globalPosition().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        QPoint now = e->globalPosition().toPoint();
        QPoint delta = now - last_;
        last_ = now;
        TWinControl* parent = splitter_->GetParent();
        if (!parent) return;
        TControl* target = nullptr;
        // The target is the last visible control with the same Align that comes before the
        // splitter in the parent's order.
        for (int i = 0; i < parent->GetControlCount(); ++i) {
            TControl* c = parent->GetControl(i);
            if (c == splitter_) break;
            if (c->Visible && c->Align == splitter_->Align) target = c;
        }
        if (!target) return;
        int min = splitter_->MinSize;
        switch (splitter_->Align) {
            case alLeft:
                // For a right or bottom splitter the target lies beyond it, so the delta is
                // subtracted. For example, with alLeft, a target Width of 150 and a drag of 10
                // pixels to the left, the width becomes 140. MinSize is the floor.
                target->Width = std::max(min, target->Width + delta.x());
                break;
            case alRight:
                target->Width = std::max(min, target->Width - delta.x());
                break;
            case alTop:
                target->Height = std::max(min, target->Height + delta.y());
                break;
            case alBottom:
                target->Height = std::max(min, target->Height - delta.y());
                break;
            default:
                return;
        }
        // The parent re-aligns its controls first, so OnMoved sees the new layout. SyncAll then
        // pushes that layout to the widgets.
        parent->AlignControls();
        if (splitter_->OnMoved) SafeCall(splitter_, [this] { splitter_->OnMoved(splitter_); });
        SyncAll();
    }

private:
    TSplitter* splitter_;
    QPoint last_;
};

class SplitterPeer : public WidgetPeer {
public:
    SplitterPeer(TSplitter* splitter, QWidget* parent)
        : WidgetPeer(splitter, new SplitterWidget(splitter, parent)), splitter_(splitter) {
        // A left or right splitter is a vertical bar that is dragged sideways, so it gets the
        // horizontal split cursor.
        bool vertical = splitter->Align == alLeft || splitter->Align == alRight;
        widget_->setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    }
    void Sync() override {
        SyncCommon();
        if (widget_) FillBackground(widget_, splitter_->Color);
    }

private:
    TSplitter* splitter_;
};

class PlainPeer : public WidgetPeer {
public:
    PlainPeer(TControl* control, QWidget* parent) : WidgetPeer(control, new QWidget(parent)) {
        ForwardMouse(widget_, true);
    }
};

}  // namespace

// The first matching test wins, so this order decides the peer for a class that matches more than
// one test. Any other control gets a PlainPeer, which is a bare widget that forwards mouse events.
std::unique_ptr<ControlPeer> MakeContainerPeer(TControl* control, QWidget* parent) {
    if (auto* c = dynamic_cast<TStatusBar*>(control))
        return std::make_unique<StatusPeer>(c, parent);
    if (auto* c = dynamic_cast<TToolButton*>(control))
        return std::make_unique<ToolButtonPeer>(c, parent);
    if (auto* c = dynamic_cast<TToolBar*>(control)) return std::make_unique<ToolBarPeer>(c, parent);
    if (auto* c = dynamic_cast<TPageControl*>(control))
        return std::make_unique<PagesPeer>(c, parent);
    if (auto* c = dynamic_cast<TTabSheet*>(control)) return std::make_unique<SheetPeer>(c, parent);
    if (auto* c = dynamic_cast<TSplitter*>(control))
        return std::make_unique<SplitterPeer>(c, parent);
    if (auto* c = dynamic_cast<TGroupBox*>(control)) return std::make_unique<GroupPeer>(c, parent);
    if (auto* c = dynamic_cast<TCustomPanel*>(control))
        return std::make_unique<PanelPeer>(c, parent);
    return std::make_unique<PlainPeer>(control, parent);
}

}  // namespace vcl::qt

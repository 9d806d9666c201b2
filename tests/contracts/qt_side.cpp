// The on-screen side: input goes to the peers' widgets as Qt events, the way
// a user's mouse and keyboard deliver it, and what shows is read back from
// the widgets.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>

#include "platform/vcl/qt/peers.h"
#include "tests/contracts/control_sides.h"

namespace contracts {
namespace {

std::string Str(const QString& text) { return text.toUtf8().toStdString(); }

// A left press then a release at one point, the global position mapped from the target; the
// release holds no button. sendEvent is synchronous, so the widget's handlers have run when this
// returns.
void Press(QWidget* target, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
        QApplication::sendEvent(target, &e);
    }
}

// Only Ctrl and Shift are carried over; any other state in the set is dropped.
Qt::KeyboardModifiers ModifiersOf(TShiftState shift) {
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    if (shift.Contains(ssCtrl)) mods |= Qt::ControlModifier;
    if (shift.Contains(ssShift)) mods |= Qt::ShiftModifier;
    return mods;
}

// Where a click presses a button: check and radio boxes only take it on
// their box and caption.
QPoint ClickPoint(QWidget* w) {
    // SE_CustomBase marks "neither kind"; any other widget is clicked at the centre of its rect.
    QStyle::SubElement element = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxClickRect
                                 : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonClickRect
                                                                  : QStyle::SE_CustomBase;
    if (element == QStyle::SE_CustomBase) return w->rect().center();
    QStyleOptionButton option;
    // initFrom gives the option the widget's rect, state and direction, so the style computes the
    // click rect in the widget's own coordinates.
    option.initFrom(w);
    return w->style()->subElementRect(element, &option, w).center();
}

// Whether the widget, or a part of it that is no control of its own (the
// edit of a combo box), has its window's focus where it shows: Qt keeps a
// hidden window's or a hidden widget's focus widget, which shows none.
bool HoldsFocus(QWidget* w) {
    // Hidden or disabled focus widgets show no focus, so they count as none.
    QWidget* focus = w->window()->focusWidget();
    if (!focus || !focus->isVisible() || !focus->isEnabled()) return false;
    // Walks up from the focus widget: reaching w means w or an inner part has the focus, while
    // passing a widget that carries "vclControl" first means another control inside w has it.
    for (QWidget* f = focus; f; f = f->parentWidget()) {
        if (f == w) return true;
        if (f->property("vclControl").isValid()) return false;
    }
    return false;
}

// Builds the index top-down: each node is row GetIndex() in column 0 under its parent's index, and
// a root node's parent is the invalid index.
QModelIndex IndexOf(QTreeView* view, TTreeNode* node) {
    QModelIndex parent = node->GetParent() ? IndexOf(view, node->GetParent()) : QModelIndex();
    return view->model()->index(node->GetIndex(), 0, parent);
}

// Reads only top-level rows; each shows "[x] " or "[ ] " before its text when the view has checks
// (a partly checked row shows "[ ] "), selected rows are listed by number and the current row is
// -1 when there is none.
void ViewRows(QAbstractItemView* view, bool checks, Seen& seen) {
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QModelIndex index = model->index(row, 0);
        std::string mark;
        if (checks) mark = index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? "[x] " : "[ ] ";
        seen.items.push_back(mark + Str(index.data().toString()));
        if (view->selectionModel()->isRowSelected(row, QModelIndex())) seen.selected.push_back(row);
    }
    seen.index = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
}

// Depth first, descending only into expanded rows, so items hold just the lines that show, each at
// its nesting level.
void TreeRows(QTreeView* view, const QModelIndex& parent, int level, Seen& seen) {
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QModelIndex index = model->index(row, 0, parent);
        const bool open = view->isExpanded(index);
        seen.items.push_back(
            NodeLine(Str(index.data().toString()), level, model->hasChildren(index), open));
        if (open) TreeRows(view, index, level + 1, seen);
    }
}

// The action that shows a menu item: the menus hold one action per item, in
// the items' order.
QAction* ActionOf(TMenuItem* item) {
    // A menu's top item has no parent, and such an item has no action of its own.
    TMenuItem* parent = item->GetParent();
    if (!parent) return nullptr;
    QList<QAction*> actions;
    // The parent has a parent, so the item lies in a submenu: its actions come from the menu that
    // the parent's action opens; otherwise the parent is the form's main menu, whose items are the
    // menu bar's actions.
    if (parent->GetParent()) {
        QAction* above = ActionOf(parent);
        if (!above || !above->menu()) return nullptr;
        actions = above->menu()->actions();
    } else if (auto* form = dynamic_cast<TCustomForm*>(parent->GetMenu()->GetOwner())) {
        QWidget* window = vcl::qt::WidgetOf(form);
        auto* bar = window ? window->findChild<QMenuBar*>() : nullptr;
        if (!bar) return nullptr;
        actions = bar->actions();
    }
    // The item's position among its parent's items picks the action at the same position; an index
    // outside the actions gives null.
    const int index = parent->IndexOf(item);
    return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

class QtSide : public Side {
public:
    std::string Name() const override { return "Qt"; }
    bool OnScreen() const override { return true; }
    // VCL messages are run first since they may queue changes that SyncAll then carries to the
    // widgets, and the last pass lets Qt act on them.
    void Settle() override {
        for (int i = 0; i < 5; ++i) Application->ProcessMessages();
        vcl::qt::SyncAll();
        QCoreApplication::processEvents();
    }

    void Click(TControl* control) override {
        QWidget* w = Widget(control);
        // An item view takes mouse events on its viewport, not on its frame.
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) w = view->viewport();
        Press(w, ClickPoint(w));
    }
    // The edit shows its button as an icon button of its own, inside it.
    void ClickEditButton(TCustomEdit* edit) override {
        for (auto* button : Widget(edit)->findChildren<QToolButton*>())
            if (button->isVisible()) Press(button, button->rect().center());
    }
    void Type(TWinControl* control, const std::string& text) override {
        QWidget* w = Widget(control);
        // An editable combo box takes keys on its line edit.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
            w = combo->lineEdit();
        Focus(control);
        // The keys go on from the end of the text, wherever code left the cursor.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent end(type, Qt::Key_End, Qt::NoModifier);
            QApplication::sendEvent(w, &end);
        }
        for (char ch : text) {
            // Qt's key codes of letters, digits and the space are their capitals.
            const QChar typed = QChar::fromLatin1(ch);
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                // 'a' is sent as key code Qt::Key_A with the text "a"; no Shift is set for any
                // character.
                QKeyEvent e(type, typed.toUpper().unicode(), Qt::NoModifier, QString(typed));
                QApplication::sendEvent(w, &e);
            }
        }
    }
    void Choose(TWinControl* control, int index) override {
        QWidget* w = Widget(control);
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A press on the box opens its list; the mouse moves onto the
            // line and Enter takes it (a release so soon after the list
            // opened is not taken for a choice).
            QMouseEvent press(QEvent::MouseButtonPress, w->rect().center(),
                              w->mapToGlobal(w->rect().center()), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(w, &press);
            QAbstractItemView* list = combo->view();
            // A list that did not open (a disabled box, say) leaves the choice unmade, so the test
            // sees the unchanged index.
            if (!list->isVisible()) return;
            list->setCurrentIndex(list->model()->index(index, 0));
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent enter(type, Qt::Key_Return, Qt::NoModifier, "\r");
                QApplication::sendEvent(list, &enter);
            }
        } else if (auto* lines = qobject_cast<QListWidget*>(w)) {
            Press(lines->viewport(), lines->visualItemRect(lines->item(index)).center());
        } else if (auto* tabs = w->findChild<QTabBar*>()) {
            Press(tabs, tabs->tabRect(index).center());
        } else {
            ADD_FAILURE() << "no lines to choose from in " << control->ClassName().str();
        }
    }
    void ClickRow(TCustomListView* list, int row, TShiftState shift) override {
        // Modifiers go with the press, so Ctrl and Shift clicks extend the selection as a user's
        // would.
        auto* view = static_cast<QAbstractItemView*>(Widget(list));
        Press(view->viewport(), view->visualRect(view->model()->index(row, 0)).center(),
              ModifiersOf(shift));
    }
    void ClickCheck(TCustomListView* list, int row) override {
        auto* view = static_cast<QAbstractItemView*>(Widget(list));
        QModelIndex index = view->model()->index(row, 0);
        // Builds the option the view lays its row out with (a check, text and icon in the row's
        // rect), so the style's check-indicator rect is where the box is drawn.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.decorationSize = view->iconSize();
        Press(view->viewport(),
              view->style()
                  ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view)
                  .center());
    }
    void ClickNode(TTreeNode* node) override {
        auto* view = static_cast<QTreeView*>(Widget(node->GetTreeView()));
        QRect r = view->visualRect(IndexOf(view, node));
        // Ten pixels in from the left of the item's rect lands on its label, right of the
        // expander.
        Press(view->viewport(), QPoint(r.left() + 10, r.center().y()));
    }
    void ClickExpander(TTreeNode* node) override {
        auto* view = static_cast<QTreeView*>(Widget(node->GetTreeView()));
        QRect r = view->visualRect(IndexOf(view, node));
        // Half an indentation left of the item's rect lies in the branch area, where the node's
        // expander is drawn.
        Press(view->viewport(), QPoint(r.left() - view->indentation() / 2, r.center().y()));
    }
    void ClickMenuItem(TMenuItem* item) override {
        QAction* action = ActionOf(item);
        // The QMenu that holds the action is its parent; an action with no QMenu parent fails the
        // assertion, which returns from this method.
        auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
        ASSERT_NE(menu, nullptr) << "no open menu shows " << item->Caption.str();
        // Popping the menu up lays out its actions, so actionGeometry gives a real rect; it is
        // hidden afterwards in case the click left it open.
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        Press(menu, menu->actionGeometry(action).center());
        menu->hide();
    }
    void Focus(TWinControl* control) override {
        QWidget* w = Widget(control);
        // Events are processed after each step so the window is active before the focus is set,
        // and the focus change has been delivered before the caller goes on.
        w->window()->activateWindow();
        QCoreApplication::processEvents();
        w->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }

    Seen Shown(TControl* control) override;
    Seen Shown(TMenuItem* item) override;

private:
    static QWidget* Widget(TControl* control) {
        QWidget* w = vcl::qt::WidgetOf(control);
        // A missing widget records a failure and yields null; Shown then returns an empty Seen.
        EXPECT_NE(w, nullptr) << control->ClassName().str() << " has no widget";
        return w;
    }
};

Seen QtSide::Shown(TControl* control) {
    Seen seen;
    QWidget* w = Widget(control);
    if (!w) return seen;
    seen.enabled = w->isEnabled();
    seen.visible = w->isVisible();
    seen.focused = HoldsFocus(w);
    // The first branch that matches wins: a check box is a QAbstractButton, so its caption and
    // check state are read.
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        seen.text = Str(edit->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        seen.text = Str(button->text());
        seen.checked = button->isChecked();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) seen.items.push_back(Str(combo->itemText(i)));
        seen.index = combo->currentIndex();
        seen.text = Str(combo->currentText());
    } else if (auto* lines = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < lines->count(); ++i) seen.items.push_back(Str(lines->item(i)->text()));
        seen.index = lines->currentRow();
    } else if (dynamic_cast<TCustomTreeView*>(control)) {
        auto* view = static_cast<QTreeView*>(w);
        TreeRows(view, QModelIndex(), 0, seen);
        // The selected node; the current one may only carry the focus mark.
        const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
        // Each tree index carries its TTreeNode in the internal pointer, so the first selected
        // index gives the node and its absolute index.
        auto* node =
            chosen.isEmpty() ? nullptr : static_cast<TTreeNode*>(chosen.front().internalPointer());
        seen.index = node ? node->GetAbsoluteIndex() : -1;
    } else if (auto* list = dynamic_cast<TCustomListView*>(control)) {
        ViewRows(static_cast<QAbstractItemView*>(w), list->Checkboxes, seen);
    } else if (auto* tabs = w->findChild<QTabBar*>()) {
        for (int i = 0; i < tabs->count(); ++i) seen.items.push_back(Str(tabs->tabText(i)));
        seen.index = tabs->currentIndex();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        seen.text = Str(label->text());
    } else {
        // Any other widget shows its window title, a form's caption for one.
        seen.text = Str(w->windowTitle());
    }
    return seen;
}

Seen QtSide::Shown(TMenuItem* item) {
    Seen seen;
    QAction* action = ActionOf(item);
    EXPECT_NE(action, nullptr) << item->Caption.str() << " has no action";
    if (!action) return seen;
    // Drops the shortcut after the tab: "Open\tCtrl+O" gives "Open".
    seen.text = Str(action->text().section('\t', 0, 0));
    seen.checked = action->isChecked();
    // A hidden action is reported as disabled as well.
    seen.enabled = action->isVisible() && action->isEnabled();
    seen.visible = action->isVisible();
    return seen;
}

}  // namespace

std::unique_ptr<Side> MakeQtSide() {
    // Enables the peers once when they are off; if that fails the test fails, and the side is
    // still returned.
    if (!vcl::qt::PeersEnabled()) {
        // Without the offscreen platform the peers cannot start: every test
        // of this side fails loudly rather than passing headless.
        EXPECT_TRUE(vcl::qt::EnablePeers())
            << "QT_QPA_PLATFORM=" << (std::getenv("QT_QPA_PLATFORM") ?: "(unset)");
    }
    return std::make_unique<QtSide>();
}

}  // namespace contracts

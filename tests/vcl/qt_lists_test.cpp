// What the lists and the tree show with the Qt peers (offscreen platform):
// check boxes, the list style's flowing captions, the sort arrow, and tree
// captions that are never cut short.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <functional>

#include "platform/vcl/qt/peers.h"
#include "tests/support/qt/qt_peers_fixture.h"

namespace {

using qttest::Pump;
using qttest::QtPeers;

// The format chooser's list: check boxes, list style, names of any length.
class CheckList : public QtPeers {
protected:
    // Builds a 30-row list in list style with check boxes. Row 3 gets a long caption and rows 8, 9
    // and 12 start ticked, so tests can compare the items and the view row by row. The list gets
    // its parent only after the items are added. The QListView is fetched only after the Pump that
    // follows, and the assertion fails the set-up if the list style yields another kind of widget.
    void SetUp() override {
        QtPeers::SetUp();
        list = new TsListView(form.get());
        list->Checkboxes = true;
        list->ViewStyle = vsList;
        list->SmallImages = form->Images;
        list->SetBounds(300, 20, 385, 286);
        for (int i = 0; i < 30; ++i) {
            TListItem* item = list->Items->Add();
            item->Caption = i == 3 ? AnsiString("Office document (OLE)") : "F" + IntToStr(i);
            item->ImageIndex = 0;
            item->Checked = i == 8 || i == 9 || i == 12;
        }
        list->Parent = form.get();
        Pump();
        view = qobject_cast<QListView*>(vcl::qt::WidgetOf(list));
        ASSERT_NE(view, nullptr) << "the list style shows as a flowing list";
    }
    // Reads each row's tick from the Qt model. A row whose CheckStateRole data is invalid has no
    // check box: it is reported as a failure and counted as unticked, since an invalid QVariant
    // converts to 0, not Qt::Checked.
    std::vector<bool> Shown() {
        std::vector<bool> shown;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            QVariant state = view->model()->index(row, 0).data(Qt::CheckStateRole);
            EXPECT_TRUE(state.isValid()) << "row " << row << " has no check box";
            shown.push_back(state.toInt() == Qt::Checked);
        }
        return shown;
    }
    // Reads the ticks from the control's own items, so comparing this with Shown checks that both
    // sides agree on every row.
    std::vector<bool> Model() {
        std::vector<bool> checked;
        for (int i = 0; i < list->Items->Count; ++i)
            checked.push_back(list->Items->Item[i]->Checked);
        return checked;
    }
    // A press and release on the row's check box.
    void ClickBox(int row) {
        // The check indicator's rect is asked of the style with an option built the way an item
        // delegate would build it. It uses the row's visual rect, the check, text and icon
        // features, and the view's icon size. The centre of that rect is where the press lands.
        QModelIndex index = view->model()->index(row, 0);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.decorationSize = view->iconSize();
        QPoint at = view->style()
                        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view)
                        .center();
        // The press carries the left button as held and the release carries none, the button
        // states Qt gives a real click. Both events go to the viewport, which is where item views
        // take mouse input.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &e);
        }
    }
    // Created with the form as owner in SetUp; view is the Qt peer of that list.
    TsListView* list = nullptr;
    QListView* view = nullptr;
};

// Three rows start ticked, and every one of the 30 rows in the view must show the same tick as its
// item.
TEST_F(CheckList, EveryRowShowsItsCheckBox) {
    const std::vector<bool> checked = Model();
    EXPECT_EQ(Shown(), checked);
    EXPECT_EQ(std::count(checked.begin(), checked.end(), true), 3);
}

// Row 4 starts unticked and row 8 ticked, so each click must flip its row. Space is sent as a
// press and release on the current row 20, which must tick it. The last check makes the view and
// the items agree on every row afterwards.
TEST_F(CheckList, ClicksAndSpaceTickTheRows) {
    ClickBox(4);
    EXPECT_TRUE(list->Items->Item[4]->Checked);
    ClickBox(8);
    EXPECT_FALSE(list->Items->Item[8]->Checked);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(20, 0));
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(view, &space);
    }
    EXPECT_TRUE(list->Items->Item[20]->Checked);
    EXPECT_EQ(Shown(), Model());
}

// Ticks set through the items, first all on and then all off, must reach the view after
// Invalidate. Each pass expects all 30 rows to show the same state.
TEST_F(CheckList, TicksMadeByCodeShow) {
    for (bool all : {true, false}) {
        for (int i = 0; i < list->Items->Count; ++i) list->Items->Item[i]->Checked = all;
        list->Invalidate();
        EXPECT_EQ(Shown(), std::vector<bool>(30, all));
    }
}

// The caption's width is measured with the font the model reports for the row, so it matches what
// the view would draw. The row's rect must hold that width plus the fixed allowances in the check.
TEST_F(CheckList, CaptionsAreNotCutShort) {
    QModelIndex office = view->model()->index(3, 0);
    const int text = QFontMetrics(office.data(Qt::FontRole).value<QFont>())
                         .horizontalAdvance(office.data().toString());
    EXPECT_GE(view->visualRect(office).width(), text + 16 + 13);
    // The list runs down and then on in the next column, as the list style does.
    QRect first = view->visualRect(view->model()->index(0, 0));
    QRect second = view->visualRect(view->model()->index(1, 0));
    EXPECT_EQ(first.left(), second.left());
    EXPECT_LT(first.top(), second.top());
}

// The handler flips the order when the column clicked is already the sort column, and sorts
// ascending otherwise. Traced: with column 0 set, clicking 1 gives ascending; clicking 1 again
// gives descending (again is true, !false); clicking 0 gives ascending. No arrow shows before
// SortColumn is set.
TEST_F(QtPeers, TheSortArrowFollowsTheList) {
    for (int i = 0; i < 5; ++i) form->Files->Items->Add()->Caption = AnsiString(i);
    form->Files->OnColumnClick = [&](TObject*, TListColumn* column) {
        const bool again = form->Files->SortColumn == column->Index;
        form->Files->SortDescending = again && !form->Files->SortDescending;
        form->Files->SortColumn = column->Index;
    };
    Pump();
    QHeaderView* header = ListWidget()->header();
    EXPECT_FALSE(header->isSortIndicatorShown());
    form->Files->SortColumn = 0;
    Pump();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    struct Click {
        int section;
        Qt::SortOrder order;
    };
    for (Click c :
         {Click{1, Qt::AscendingOrder}, {1, Qt::DescendingOrder}, {0, Qt::AscendingOrder}}) {
        // A point 10 pixels into the section, at half the header's height, falls inside that
        // section's label. Press then release on the header viewport make one click.
        QPoint at(header->sectionViewportPosition(c.section) + 10, header->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &e);
        }
        EXPECT_EQ(header->sortIndicatorSection(), c.section);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
    }
}

// Captions wider than the tree's pane were cut with "...".
TEST_F(QtPeers, TreeCaptionsScrollInsteadOfBeingCut) {
    const AnsiString caption = "< Click here to add a drive image ... >";
    TTreeNode* group = form->Tree->Items->AddChild(nullptr, "[ Disk Images ]");
    form->Tree->Items->AddChild(group, caption);
    group->Expand(false);
    form->Tree->Width = 150;
    Pump();
    QTreeView* tree = TreeWidget();
    // The child is row 0 under top-level row 0. Its rect must hold its full text plus 4 pixels,
    // and the horizontal scroll bar must have a range, because the text is wider than the
    // 150-pixel pane.
    QModelIndex child = tree->model()->index(0, 0, tree->model()->index(0, 0));
    const int text = QFontMetrics(child.data(Qt::FontRole).value<QFont>())
                         .horizontalAdvance(child.data().toString());
    EXPECT_GE(tree->visualRect(child).width(), text + 4);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

// Counts the paint events that reach the watched widget. Returning false passes every event on to
// the widget unchanged.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Every view was painted again twenty times a second, which kept the
// program busy while it stood idle.
TEST_F(QtPeers, ViewsArePaintedAgainOnlyWhenWhatTheyShowChanged) {
    for (int i = 0; i < 20; ++i) form->Files->Items->Add()->Caption = "row " + IntToStr(i);
    TTreeNode* node = form->Tree->Items->AddChild(nullptr, "fat32.img");
    Pump();
    struct View {
        QWidget* viewport;
        std::function<void()> change;
    };
    const View views[] = {
        {ListWidget()->viewport(), [&] { form->Files->Items->Item[1]->Caption = "renamed"; }},
        {TreeWidget()->viewport(), [&] { node->Text = "fat16.img"; }}};
    // Two Pumps with nothing changed must paint nothing, so any periodic repaint would be caught.
    // After the change, one Pump must paint at least once. The filter is removed before the
    // counter on the stack goes out of scope.
    for (const View& v : views) {
        PaintCounter counter;
        v.viewport->installEventFilter(&counter);
        Pump();
        Pump();
        EXPECT_EQ(counter.paints, 0);
        v.change();  // a plain field, as the programs change them
        Pump();
        EXPECT_GT(counter.paints, 0);
        v.viewport->removeEventFilter(&counter);
    }
}

// Without a desktop the rows of known file types showed the drawn page.
TEST_F(QtPeers, FileTypesHavePicturesInTheIconTheme) {
    // Each name is looked up in the current icon theme. The failure message names the theme, so a
    // missing picture shows which theme lacked it.
    for (const char* name : {"text-x-generic", "image-x-generic", "folder"})
        EXPECT_TRUE(QIcon::hasThemeIcon(name))
            << name << " in theme " << QIcon::themeName().toStdString();
}

// The forms are laid out for Tahoma: dates were cut in their 120-pixel columns.
TEST_F(QtPeers, DatesFitTheColumnsLaidOutForThem) {
    // Three rows carry a full date and time in the second column, the longest text such a column
    // holds.
    for (int i = 0; i < 3; ++i) {
        TListItem* row = form->Files->Items->Add();
        row->Caption = "file.txt";
        row->SubItems->Add("13.09.2020 22:28:38");
    }
    // ParentFont is turned off so that the Tahoma name and the height of -11 apply to this list
    // and not the form's font. In the VCL a negative height gives the character height in pixels.
    form->Files->ParentFont = false;
    form->Files->Font->Name = "Tahoma";
    form->Files->Font->Height = -11;
    form->Files->Columns->Items[1]->Width = 120;
    Pump();
    QModelIndex date = ListWidget()->model()->index(0, 1);
    const QFont font = date.data(Qt::FontRole).value<QFont>();
    // The allowance is one focus-frame margin plus one pixel on each side. The date's text advance
    // plus this allowance must fit in 120 pixels, and the message names the family the font
    // actually resolved to.
    const int margins = 2 * (ListWidget()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(date.data().toString()) + margins, 120)
        << QFontInfo(font).family().toStdString();
}

}  // namespace

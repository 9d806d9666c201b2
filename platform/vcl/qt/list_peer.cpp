#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <unordered_map>

#include "platform/vcl/qt/icons.h"
#include "platform/vcl/qt/views.h"

namespace vcl::qt {
namespace {

// Rows appended at the end are told to the view in one batch at the next
// sync, so adding many rows costs one view update, not one per row.
class ListModel : public QAbstractTableModel {
public:
    explicit ListModel(TCustomListView* list) : list_(list), shown_(list->Items->GetCount()) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : shown_; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : std::max(1, list_->Columns->GetCount());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= list_->Items->GetCount()) return {};
        TListItem* item = list_->Items->GetItem(index.row());
        int column = index.column();
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                if (column == 0) return Text(item->Caption);
                if (column - 1 < item->SubItems->GetCount())
                    return Text(item->SubItems->Strings[column - 1]);
                return QString();
            case Qt::DecorationRole: {
                if (column != 0) return {};
                QIcon icon = IconOf(list_->SmallImages, item->ImageIndex);
                return icon.isNull() ? QVariant() : QVariant(icon);
            }
            case Qt::TextAlignmentRole:
                if (column < list_->Columns->GetCount() &&
                    list_->Columns->GetItem(column)->Alignment == taRightJustify)
                    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            case Qt::FontRole:
                return ToQFont(Font(item));
            case Qt::ForegroundRole:
                return ToQColor(Font(item).Color);
            case Qt::CheckStateRole:
                if (column != 0 || !list_->Checkboxes) return {};
                return item->Checked ? Qt::Checked : Qt::Unchecked;
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section < list_->Columns->GetCount())
            return Text(list_->Columns->GetItem(section)->Caption);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.column() == 0 && !list_->ReadOnly) f |= Qt::ItemIsEditable;
        if (index.column() == 0 && list_->Checkboxes) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (index.column() != 0 || index.row() >= list_->Items->GetCount()) return false;
        TListItem* item = list_->Items->GetItem(index.row());
        if (role == Qt::CheckStateRole && list_->Checkboxes) {
            // A click on the box or Space ticks the row's own check box.
            item->Checked = value.toInt() == Qt::Checked;
            emit dataChanged(index, index, {Qt::CheckStateRole});
            return true;
        }
        if (role != Qt::EditRole) return false;
        SafeCall(list_, [&] { list_->EditDone(item, FromQString(value.toString())); });
        return true;
    }

    // Tells the view about rows appended since the last flush.
    void Flush() {
        int actual = list_->Items->GetCount();
        if (actual > shown_ && !resetting_) {
            beginInsertRows(QModelIndex(), shown_, actual - 1);
            shown_ = actual;
            endInsertRows();
        }
    }
    bool Appending(long first) const { return first >= shown_; }
    void BeginInsert(int first, int count) {
        beginInsertRows(QModelIndex(), first, first + count - 1);
    }
    void EndInsert(int count) {
        shown_ += count;
        endInsertRows();
    }
    void BeginRemove(int first, int count) {
        beginRemoveRows(QModelIndex(), first, first + count - 1);
    }
    void EndRemove(int count) {
        shown_ -= count;
        endRemoveRows();
    }
    void BeginReset() {
        if (!resetting_) beginResetModel();
        resetting_ = true;
    }
    void EndReset() {
        if (!resetting_) beginResetModel();
        shown_ = list_->Items->GetCount();
        fonts_.clear();
        endResetModel();
        resetting_ = false;
    }
    void ForgetFonts() { fonts_.clear(); }
    // What the rows from `first` on show now.
    size_t Shown(int first) const {
        ShownState state;
        const int count = list_->Items->GetCount();
        state.Add(static_cast<size_t>(count));
        for (int row = std::max(first, 0); row < count && row < first + kRowsOnScreen; ++row) {
            TListItem* item = list_->Items->GetItem(row);
            state.Add(item->Caption);
            for (int i = 0; i < item->SubItems->GetCount(); ++i)
                state.Add(item->SubItems->Strings[i]);
            state.Add(static_cast<size_t>(item->ImageIndex) * 4 + item->Checked * 2 +
                      item->GetSelected());
            state.Add(list_->DrawFontFor(item));
        }
        return state.Value();
    }
    void HeaderChanged() {
        headerDataChanged(Qt::Horizontal, 0, std::max(0, list_->Columns->GetCount() - 1));
    }

private:
    // The custom-draw handler is asked once per row and paint.
    FontInfo Font(TListItem* item) const {
        auto it = fonts_.find(item);
        if (it != fonts_.end()) return it->second;
        FontInfo info = list_->DrawFontFor(item);
        fonts_.emplace(item, info);
        return info;
    }
    TCustomListView* list_;
    int shown_;
    bool resetting_ = false;
    mutable std::unordered_map<TListItem*, FontInfo> fonts_;
};

// The report style is a table with column headers; the other styles show the
// captions only, in flowing columns (list), rows (small icons) or a grid of
// icons. The kind of view follows the style the list has when it first shows.
QAbstractItemView* MakeView(TCustomListView* list, QWidget* parent) {
    if (list->ViewStyle == vsReport) {
        auto* table = new QTreeView(parent);
        table->setRootIsDecorated(false);
        table->setItemsExpandable(false);
        table->setUniformRowHeights(true);
        table->setAllColumnsShowFocus(true);
        table->header()->setStretchLastSection(false);
        table->header()->setSectionsClickable(true);
        return table;
    }
    auto* flow = new QListView(parent);
    flow->setWrapping(true);
    flow->setResizeMode(QListView::Adjust);
    flow->setSpacing(1);
    return flow;
}

class ListPeer : public WidgetPeer {
public:
    ListPeer(TCustomListView* list, QWidget* parent)
        : WidgetPeer(list, MakeView(list, parent)), list_(list), model_(new ListModel(list)) {
        auto* view = View();
        model_->setParent(view);
        view->setModel(model_);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setIconSize(QSize(16, 16));
        view->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
        view->viewport()->installEventFilter(&filter_);
        filter_.peer = this;
        if (QTreeView* table = Table()) {
            QObject::connect(table->header(), &QHeaderView::sectionClicked, [this](int section) {
                SafeCall(list_, [&] { list_->ColumnClicked(section); });
                // The header turns its own arrow on a click; the list's order decides.
                ShowSortIndicator();
            });
        }
        QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged,
                         [this](const QItemSelection& on, const QItemSelection& off) {
                             UserSelection(on, off);
                         });
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged,
                         [this](const QModelIndex& current) {
                             if (syncing_ || current.row() >= list_->Items->GetCount()) return;
                             list_->SetItemFocused(current.isValid()
                                                       ? list_->Items->GetItem(current.row())
                                                       : nullptr);
                         });
        // A list that code scrolled to its end stays at its end while its
        // range changes: the view lays its rows out later, or the list is made
        // shorter or taller (a recovery folds the drive tree away and back).
        // Any other position, the user's or code's, ends that.
        QScrollBar* bar = view->verticalScrollBar();
        QObject::connect(bar, &QScrollBar::rangeChanged, [this, bar](int, int maximum) {
            if (atEnd_ && bar->value() != maximum) {
                keepingEnd_ = true;
                bar->setValue(maximum);
                keepingEnd_ = false;
            }
        });
        QObject::connect(bar, &QScrollBar::valueChanged, [this, bar](int value) {
            if (!keepingEnd_ && value != bar->maximum()) atEnd_ = false;
        });
        selectionDirty_ = true;
    }

    void Sync() override {
        SyncCommon();
        QAbstractItemView* view = View();
        if (!view) return;
        model_->Flush();
        view->setSelectionMode(list_->MultiSelect ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
        QFrame::Shape frame = list_->BorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel;
        if (view->frameShape() != frame) view->setFrameShape(frame);
        if (QTreeView* table = Table()) {
            SyncColumns(table);
            TakeRowHeight(table);
        } else {
            SyncFlow(static_cast<QListView*>(view));
        }
        if (selectionDirty_) ShowSelection();
        // Texts and pictures changed by code show on the next paint.
        QModelIndex top = view->indexAt(QPoint(1, 1));
        const size_t shown = model_->Shown(top.isValid() ? top.row() : 0);
        if (shown != shown_) {
            shown_ = shown;
            model_->ForgetFonts();
            view->viewport()->update();
        }
    }

    void Note(PeerNote note, long a, long b, void* p) override {
        switch (note) {
            case PeerNote::RowsInserting:
                if (!model_->Appending(a)) {
                    model_->Flush();
                    model_->BeginInsert(static_cast<int>(a), static_cast<int>(b));
                    inserting_ = true;
                }
                break;
            case PeerNote::RowsInserted:
                if (inserting_) model_->EndInsert(static_cast<int>(b));
                inserting_ = false;
                ScheduleSync();
                break;
            case PeerNote::RowsRemoving:
                model_->Flush();
                model_->BeginRemove(static_cast<int>(a), static_cast<int>(b));
                break;
            case PeerNote::RowsRemoved:
                model_->EndRemove(static_cast<int>(b));
                break;
            case PeerNote::ResetBegin:
                model_->BeginReset();
                break;
            case PeerNote::Reset:
                model_->EndReset();
                model_->HeaderChanged();
                // The view starts again at the top: the next scroll by code applies.
                appliedTop_ = -1;
                selectionDirty_ = true;
                ScheduleSync();
                break;
            case PeerNote::Selection:
                if (!syncing_) {
                    selectionDirty_ = true;
                    ScheduleSync();
                }
                break;
            default:
                WidgetPeer::Note(note, a, b, p);
                break;
        }
    }

    bool HitTest(int x, int y, void*& item) override {
        QAbstractItemView* view = View();
        if (!view) return false;
        model_->Flush();
        QModelIndex index = view->indexAt(view->viewport()->mapFrom(view, QPoint(x, y)));
        item = index.isValid() && index.row() < list_->Items->GetCount()
                   ? list_->Items->GetItem(index.row())
                   : nullptr;
        return true;
    }

private:
    struct Filter : QObject {
        ListPeer* peer = nullptr;
        bool releasing = false;
        bool eventFilter(QObject* object, QEvent* e) override {
            // A column that takes the rest of the width follows the view's.
            if (e->type() == QEvent::Resize) {
                if (QTreeView* table = peer->Table()) peer->SyncColumns(table);
                return false;
            }
            auto* me = dynamic_cast<QMouseEvent*>(e);
            if (!me || releasing) return false;
            TCustomListView* list = peer->list_;
            QAbstractItemView* view = peer->View();
            // A disabled list takes no clicks.
            if (!view || !view->isEnabled()) return false;
            // Control coordinates are the view's, header included, as the list's client area.
            QPoint pos = view->viewport()->mapTo(view, me->position().toPoint());
            TShiftState shift = ShiftOf(me->modifiers(), me->buttons());
            switch (e->type()) {
                case QEvent::MouseButtonPress:
                    SafeCall(list, [&] {
                        list->MouseDown(ButtonOf(me->button()), shift, pos.x(), pos.y());
                    });
                    break;
                case QEvent::MouseButtonRelease: {
                    // A click on a row of a selection is what takes the
                    // selection down to that row, on the release: the view
                    // has it first, so the click's handlers see the row alone.
                    QPointer<QObject> alive = object;
                    releasing = true;
                    QCoreApplication::sendEvent(object, e);
                    if (!alive) return true;
                    releasing = false;
                    SafeCall(list, [&] {
                        list->MouseUp(ButtonOf(me->button()), shift, pos.x(), pos.y());
                        if (me->button() == Qt::LeftButton) list->Click();
                    });
                    return true;
                }
                case QEvent::MouseButtonDblClick:
                    SafeCall(list, [&] { list->DblClick(); });
                    break;
                default:
                    break;
            }
            return false;
        }
    };

    QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(widget_.data()); }
    QTreeView* Table() const { return qobject_cast<QTreeView*>(widget_.data()); }

    void SyncColumns(QTreeView* table) {
        QHeaderView* header = table->header();
        if (table->isHeaderHidden() != !list_->ShowColumnHeaders)
            table->setHeaderHidden(!list_->ShowColumnHeaders);
        if (header->sectionsClickable() != list_->ColumnClick)
            header->setSectionsClickable(list_->ColumnClick);
        int fixed = 0;
        for (int i = 0; i < list_->Columns->GetCount(); ++i) {
            const TListColumn* column = list_->Columns->GetItem(i);
            if (column->AutoSize) continue;
            int width = column->Width;
            // Width 0 columns hold data, not text.
            if (table->isColumnHidden(i) != (width <= 0)) table->setColumnHidden(i, width <= 0);
            if (width > 0 && table->columnWidth(i) != width) table->setColumnWidth(i, width);
            fixed += std::max(width, 0);
        }
        // A column that sizes itself is as wide as the widest text the list
        // fitted it to, which the view scrolls to, and takes the rest of
        // the width when that is more.
        const int rest = table->viewport()->width() - fixed;
        for (int i = 0; i < list_->Columns->GetCount(); ++i) {
            const TListColumn* column = list_->Columns->GetItem(i);
            if (!column->AutoSize) continue;
            if (table->isColumnHidden(i)) table->setColumnHidden(i, false);
            const int width = std::max(column->Width, rest);
            if (width > 0 && table->columnWidth(i) != width) table->setColumnWidth(i, width);
        }
        if (header->stretchLastSection()) header->setStretchLastSection(false);
        ShowSortIndicator();
    }

    void SyncFlow(QListView* flow) {
        const TViewStyle style = list_->ViewStyle;
        QListView::ViewMode mode = style == vsIcon ? QListView::IconMode : QListView::ListMode;
        if (flow->viewMode() != mode) flow->setViewMode(mode);
        QListView::Flow direction =
            style == vsList ? QListView::TopToBottom : QListView::LeftToRight;
        if (flow->flow() != direction) flow->setFlow(direction);
        if (!flow->isWrapping()) flow->setWrapping(true);
    }

    void ShowSortIndicator() {
        QTreeView* table = Table();
        if (!table) return;
        QHeaderView* header = table->header();
        const int column = list_->SortColumn;
        const bool shown = column >= 0 && column < list_->Columns->GetCount();
        if (header->isSortIndicatorShown() != shown) header->setSortIndicatorShown(shown);
        const Qt::SortOrder order =
            list_->SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (shown &&
            (header->sortIndicatorSection() != column || header->sortIndicatorOrder() != order))
            header->setSortIndicator(column, order);
    }

    void ScheduleSync() {
        if (syncScheduled_ || !widget_) return;
        syncScheduled_ = true;
        QPointer<QWidget> guard = widget_;
        QTimer::singleShot(0, widget_, [this, guard] {
            if (!guard) return;
            syncScheduled_ = false;
            Sync();
        });
    }

    // Rows the user selected or left are told to the control one by one.
    void UserSelection(const QItemSelection& on, const QItemSelection& off) {
        if (syncing_) return;
        syncing_ = true;
        SafeCall(list_, [&] {
            for (const QItemSelectionRange& r : off)
                for (int row = r.top(); row <= r.bottom() && row < list_->Items->GetCount(); ++row)
                    list_->Items->GetItem(row)->SetSelected(false);
            for (const QItemSelectionRange& r : on)
                for (int row = r.top(); row <= r.bottom() && row < list_->Items->GetCount(); ++row)
                    list_->Items->GetItem(row)->SetSelected(true);
        });
        syncing_ = false;
    }

    // The list works out which rows are in view (a new line of the message
    // list brings the end into view) from its row height: it is the one the
    // style gives a row here, or a list that seems to hold all its rows
    // would leave the last ones below the view's edge.
    void TakeRowHeight(QTreeView* table) {
        if (list_->Items->GetCount() == 0) return;
        const int height = table->sizeHintForRow(0);
        if (height > 0 && height != list_->RowHeight) list_->RowHeight = height;
    }

    // The view's selection made from the rows' flags, as runs of rows.
    void ShowSelection() {
        QAbstractItemView* view = View();
        if (!view) return;
        selectionDirty_ = false;
        model_->Flush();
        QItemSelection selection;
        int columns = model_->columnCount(QModelIndex());
        int count = std::min(list_->Items->GetCount(), model_->rowCount(QModelIndex()));
        for (int row = 0; row < count;) {
            if (!list_->Items->GetItem(row)->GetSelected()) {
                ++row;
                continue;
            }
            int end = row;
            while (end + 1 < count && list_->Items->GetItem(end + 1)->GetSelected()) ++end;
            selection.select(model_->index(row, 0), model_->index(end, columns - 1));
            row = end + 1;
        }
        syncing_ = true;
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (TListItem* focused = list_->GetItemFocused(); focused && focused->GetIndex() < count)
            view->selectionModel()->setCurrentIndex(model_->index(focused->GetIndex(), 0),
                                                    QItemSelectionModel::NoUpdate);
        // Only a scroll made by code moves the view; the user's own stays.
        int top = list_->TopIndex();
        if (top != appliedTop_ && top >= 0 && top < count) {
            // The last page is shown to its last row, whatever height the
            // style gives a row; any other page from its top row.
            if (top + std::max(1, list_->VisibleRowCount()) >= count) {
                view->scrollToBottom();
                atEnd_ = true;
            } else {
                atEnd_ = false;
                view->scrollTo(model_->index(top, 0), QAbstractItemView::PositionAtTop);
            }
            appliedTop_ = top;
        }
        syncing_ = false;
    }

    TCustomListView* list_;
    ListModel* model_;
    Filter filter_;
    bool syncing_ = false;
    bool inserting_ = false;
    bool selectionDirty_ = false;
    bool syncScheduled_ = false;
    int appliedTop_ = 0;
    bool atEnd_ = false;       // code scrolled the view to its last row
    bool keepingEnd_ = false;  // the view is being moved back to its end
    size_t shown_ = 0;
};

}  // namespace

std::unique_ptr<ControlPeer> MakeListPeer(TCustomListView* list, QWidget* parent) {
    return std::make_unique<ListPeer>(list, parent);
}

}  // namespace vcl::qt

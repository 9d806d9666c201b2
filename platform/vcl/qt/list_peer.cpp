#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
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
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || index.column() != 0 || index.row() >= list_->Items->GetCount())
            return false;
        TListItem* item = list_->Items->GetItem(index.row());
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

class ListPeer : public WidgetPeer {
public:
    ListPeer(TCustomListView* list, QWidget* parent)
        : WidgetPeer(list, new QTreeView(parent)), list_(list), model_(new ListModel(list)) {
        auto* view = static_cast<QTreeView*>(widget_.data());
        model_->setParent(view);
        view->setModel(model_);
        view->setRootIsDecorated(false);
        view->setItemsExpandable(false);
        view->setUniformRowHeights(true);
        view->setAllColumnsShowFocus(true);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setIconSize(QSize(16, 16));
        view->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
        view->header()->setStretchLastSection(false);
        view->header()->setSectionsClickable(true);
        view->viewport()->installEventFilter(&filter_);
        filter_.peer = this;
        QObject::connect(view->header(), &QHeaderView::sectionClicked, [this](int section) {
            SafeCall(list_, [&] { list_->ColumnClicked(section); });
        });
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
        selectionDirty_ = true;
    }

    void Sync() override {
        SyncCommon();
        auto* view = static_cast<QTreeView*>(widget_.data());
        if (!view) return;
        model_->Flush();
        view->setHeaderHidden(!list_->ShowColumnHeaders || list_->ViewStyle != vsReport);
        view->header()->setSectionsClickable(list_->ColumnClick);
        view->setSelectionMode(list_->MultiSelect ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
        view->setFrameShape(list_->BorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
        bool autoSize = false;
        for (int i = 0; i < list_->Columns->GetCount(); ++i) {
            autoSize = autoSize || list_->Columns->GetItem(i)->AutoSize;
            int width = list_->Columns->GetItem(i)->Width;
            // Width 0 columns hold data, not text.
            if (view->isColumnHidden(i) != (width <= 0)) view->setColumnHidden(i, width <= 0);
            if (width > 0 && view->columnWidth(i) != width) view->setColumnWidth(i, width);
        }
        // A column that sizes itself takes the rest of the width.
        view->header()->setStretchLastSection(autoSize);
        if (selectionDirty_) ShowSelection();
        model_->ForgetFonts();
        view->viewport()->update();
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
        auto* view = static_cast<QTreeView*>(widget_.data());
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
        bool eventFilter(QObject*, QEvent* e) override {
            auto* me = dynamic_cast<QMouseEvent*>(e);
            if (!me) return false;
            TCustomListView* list = peer->list_;
            auto* view = static_cast<QTreeView*>(peer->widget_.data());
            if (!view) return false;
            // Control coordinates are the view's, header included, as the list's client area.
            QPoint pos = view->viewport()->mapTo(view, me->position().toPoint());
            TShiftState shift = ShiftOf(me->modifiers(), me->buttons());
            switch (e->type()) {
                case QEvent::MouseButtonPress:
                    SafeCall(list, [&] {
                        list->MouseDown(ButtonOf(me->button()), shift, pos.x(), pos.y());
                    });
                    break;
                case QEvent::MouseButtonRelease:
                    SafeCall(list, [&] {
                        list->MouseUp(ButtonOf(me->button()), shift, pos.x(), pos.y());
                        if (me->button() == Qt::LeftButton) list->Click();
                    });
                    break;
                case QEvent::MouseButtonDblClick:
                    SafeCall(list, [&] { list->DblClick(); });
                    break;
                default:
                    break;
            }
            return false;
        }
    };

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

    // The view's selection made from the rows' flags, as runs of rows.
    void ShowSelection() {
        auto* view = static_cast<QTreeView*>(widget_.data());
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
            if (top + std::max(1, list_->VisibleRowCount()) >= count)
                view->scrollToBottom();
            else
                view->scrollTo(model_->index(top, 0), QAbstractItemView::PositionAtTop);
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
};

}  // namespace

std::unique_ptr<ControlPeer> MakeListPeer(TCustomListView* list, QWidget* parent) {
    return std::make_unique<ListPeer>(list, parent);
}

}  // namespace vcl::qt

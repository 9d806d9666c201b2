/*
 * Shows a tree view control through a QTreeView over a model that reads the control's nodes
 * directly. TreeModel keeps no copy of the nodes: each index carries its TTreeNode pointer.
 * TreePeer turns the control's notes about resets, inserts and removals into the model's begin/end
 * calls, so the view's rows track the nodes. Expansion and selection are pushed from the control
 * to the view by ShowExpansion and ShowSelection and come back through the view's signals, while
 * syncing_ keeps the two directions from feeding each other. A viewport event filter turns mouse
 * input into the control's events, and a hash of the rows on screen decides when Sync repaints.
 */
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>

#include "platform/vcl/qt/icons.h"
#include "platform/vcl/qt/views.h"

namespace vcl::qt {
namespace {

// A one-column Qt model over the control's nodes; each index's internal pointer is its TTreeNode.
class TreeModel : public QAbstractItemModel {
public:
    explicit TreeModel(TCustomTreeView* tree) : tree_(tree) {}

    static TTreeNode* Node(const QModelIndex& index) {
        return static_cast<TTreeNode*>(index.internalPointer());
    }
    QModelIndex IndexOf(TTreeNode* node) const {
        // The row is the node's position among its siblings. A null node gives the invalid index,
        // which stands for the root.
        return node ? createIndex(node->GetIndex(), 0, node) : QModelIndex();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        // Any column other than 0, and any negative or too-large row, gives an invalid index.
        if (column != 0 || row < 0) return {};
        if (parent.isValid()) {
            TTreeNode* p = Node(parent);
            return row < p->GetCount() ? createIndex(row, 0, p->GetItem(row)) : QModelIndex();
        }
        const auto& roots = tree_->Items->Roots();
        return row < static_cast<int>(roots.size())
                   ? createIndex(row, 0, roots[static_cast<size_t>(row)])
                   : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        // A root node's parent is null, so its parent index is the invalid root.
        return IndexOf(Node(child)->GetParent());
    }
    int rowCount(const QModelIndex& parent) const override {
        // Only column 0 has children, as Qt expects of a tree model.
        if (parent.column() > 0) return 0;
        return parent.isValid() ? Node(parent)->GetCount()
                                : static_cast<int>(tree_->Items->Roots().size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override {
        // Asks the node's own flag rather than counting its children.
        return parent.isValid() ? Node(parent)->GetHasChildren() : !tree_->Items->Roots().empty();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        TTreeNode* node = Node(index);
        switch (role) {
            case Qt::DisplayRole:
                return Text(node->Text);
            case Qt::DecorationRole: {
                // For example, a selected node with ImageIndex 2 and SelectedIndex 5 shows image
                // 5; with SelectedIndex -1 it shows image 2.
                int image = node->GetSelected() && node->SelectedIndex >= 0 ? node->SelectedIndex
                                                                            : node->ImageIndex;
                QIcon icon = IconOf(tree_->Images, image);
                // A null icon is returned as an empty QVariant, so the row gets no decoration.
                return icon.isNull() ? QVariant() : QVariant(icon);
            }
            case Qt::FontRole:
                // Font and colour come from DrawFontFor, which Shown also hashes, so a change
                // there leads to a repaint.
                return ToQFont(tree_->DrawFontFor(node));
            case Qt::ForegroundRole:
                return ToQColor(tree_->DrawFontFor(node).Color);
            default:
                return {};
        }
    }
    // These wrappers exist because beginResetModel and its relatives are protected in
    // QAbstractItemModel, and the peer must call them as notes arrive.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // Rows are inserted one at a time, at `row` under `parent`, which is null for a root.
    void BeginInsert(TTreeNode* parent, int row) { beginInsertRows(IndexOf(parent), row, row); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(TTreeNode* node) {
        beginRemoveRows(IndexOf(node->GetParent()), node->GetIndex(), node->GetIndex());
    }
    void EndRemove() { endRemoveRows(); }

private:
    TCustomTreeView* tree_;
};

class TreePeer : public WidgetPeer {
public:
    TreePeer(TCustomTreeView* tree, QWidget* parent)
        : WidgetPeer(tree, new QTreeView(parent)), tree_(tree), model_(new TreeModel(tree)) {
        auto* view = static_cast<QTreeView*>(widget_.data());
        // With the view as its Qt parent, the model is owned by the view and deleted along with
        // it.
        model_->setParent(view);
        view->setModel(model_);
        view->setHeaderHidden(true);
        // Captions are never cut short: a node wider than the pane scrolls
        // sideways, as the platform's tree does.
        view->header()->setStretchLastSection(false);
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->setTextElideMode(Qt::ElideNone);
        // The 16x16 icon size matches the 16 pixels HitTest allows for the picture.
        view->setUniformRowHeights(true);
        view->setIconSize(QSize(16, 16));
        // Only one node can be selected at a time, and captions cannot be edited in place.
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->viewport()->installEventFilter(&filter_);
        // The filter reaches the control and the view through this pointer.
        filter_.peer = this;
        QObject::connect(view, &QTreeView::expanded,
                         [this](const QModelIndex& index) { UserExpanded(index, true); });
        QObject::connect(view, &QTreeView::collapsed,
                         [this](const QModelIndex& index) { UserExpanded(index, false); });
        // A node the user selects (a click, the keys). The focus coming into
        // the tree only marks a node, without selecting it: no change.
        QObject::connect(
            view->selectionModel(), &QItemSelectionModel::selectionChanged, [this, view] {
                // Selection changes made by ShowSelection, or during a removal, are the view's own
                // echo and are ignored.
                if (syncing_) return;
                const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
                if (!chosen.isEmpty())
                    SafeCall(tree_, [&] { tree_->SetSelected(TreeModel::Node(chosen.front())); });
                // Afterwards the view is set back to whatever the control now has selected, in
                // case it did not take the node.
                ShowSelection();
            });
        ShowExpansion();
        ShowSelection();
    }

    void Sync() override {
        SyncCommon();
        auto* view = static_cast<QTreeView*>(widget_.data());
        if (!view) return;
        // Indent, border and background follow the control, and each is set only when it differs.
        if (view->indentation() != tree_->Indent) view->setIndentation(tree_->Indent);
        QFrame::Shape frame = tree_->BorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel;
        if (view->frameShape() != frame) view->setFrameShape(frame);
        QPalette p = view->palette();
        if (p.color(QPalette::Base) != ToQColor(tree_->Color)) {
            p.setColor(QPalette::Base, ToQColor(tree_->Color));
            view->setPalette(p);
        }
        // Texts and pictures changed by code show on the next paint.
        const size_t shown = Shown(view);
        // For example, when code renames a node on screen, the hash changes, so the viewport
        // repaints and the column widens. When nothing on screen changed, nothing is done.
        if (shown != shown_) {
            shown_ = shown;
            view->viewport()->update();
            // A caption that grew widens the column that scrolls sideways.
            view->header()->resizeSections(QHeaderView::ResizeToContents);
        }
    }

    void Note(PeerNote note, long a, long, void* p) override {
        auto* node = static_cast<TTreeNode*>(p);
        switch (note) {
            case PeerNote::ResetBegin:
                // ResetBegin and Reset form one beginResetModel/endResetModel pair. resetting_
                // keeps a second ResetBegin from opening another pair, and a Reset without a
                // ResetBegin opens its own pair first.
                if (!resetting_) model_->BeginReset();
                resetting_ = true;
                break;
            case PeerNote::Reset:
                if (!resetting_) model_->BeginReset();
                model_->EndReset();
                resetting_ = false;
                // After the reset, the view's expansion and current row are put back from the
                // nodes.
                ShowExpansion();
                ShowSelection();
                break;
            case PeerNote::NodeInserting:
                // For inserts, p is the parent node (null for a root) and a is the new row.
                model_->BeginInsert(node, static_cast<int>(a));
                break;
            case PeerNote::NodeInserted:
                model_->EndInsert();
                break;
            case PeerNote::NodeRemoving:
                // The view moves its current row off a row that goes; the
                // tree's own selection stays what the control says.
                syncing_ = true;
                model_->BeginRemove(node);
                break;
            case PeerNote::NodeRemoved:
                model_->EndRemove();
                syncing_ = false;
                ShowSelection();
                break;
            case PeerNote::NodeExpanded:
            case PeerNote::NodeCollapsed:
                ShowExpansion(node);
                break;
            case PeerNote::Selection:
                ShowSelection();
                break;
            default:
                // Any other note goes to the common part.
                WidgetPeer::Note(note, a, 0, p);
                break;
        }
    }

    bool HitTest(int x, int y, void*& item) override {
        auto* view = static_cast<QTreeView*>(widget_.data());
        if (!view) return false;
        // Control coordinates are the view's; the items live in its viewport.
        QPoint at = view->viewport()->mapFrom(view, QPoint(x, y));
        QModelIndex index = view->indexAt(at);
        // Only the picture and the caption count, as the platform's hit test has it.
        if (index.isValid()) {
            QRect r = view->visualRect(index);
            int textWidth = view->fontMetrics().horizontalAdvance(index.data().toString());
            // For example, a row whose rect starts at x 40 with a caption 50 pixels wide counts up
            // to x 112; a click to the right of that finds no node.
            if (at.x() > r.left() + 16 + 6 + textWidth) index = QModelIndex();
        }
        // An invalid index holds a null internal pointer, so item becomes nullptr when the point
        // is off the nodes.
        item = TreeModel::Node(index);
        return true;
    }

private:
    struct Filter : QObject {
        TreePeer* peer = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            auto* me = dynamic_cast<QMouseEvent*>(e);
            if (!me) return false;
            TCustomTreeView* tree = peer->tree_;
            auto* view = static_cast<QTreeView*>(peer->widget_.data());
            // A disabled tree takes no clicks.
            if (!view || !view->isEnabled()) return false;
            // The event's position is in viewport coordinates; it is mapped to the view's
            // coordinates, which are the control's.
            QPoint pos = view->viewport()->mapTo(view, me->position().toPoint());
            TShiftState shift = ShiftOf(me->modifiers(), me->buttons());
            switch (e->type()) {
                case QEvent::MouseButtonPress:
                    // The view selects on its own; only the event is the control's.
                    SafeCall(tree, [&] {
                        // Naming the TWinControl version calls it directly, so no override in the
                        // tree class runs for the press.
                        tree->TWinControl::MouseDown(ButtonOf(me->button()), shift, pos.x(),
                                                     pos.y());
                    });
                    // Returning true eats a right-button press when RightClickSelect is off, so
                    // the view does not move its selection. Every other event goes on to the view.
                    return me->button() == Qt::RightButton && !tree->RightClickSelect;
                case QEvent::MouseButtonRelease:
                    SafeCall(tree, [&] {
                        tree->MouseUp(ButtonOf(me->button()), shift, pos.x(), pos.y());
                        // Only a left-button release counts as a Click.
                        if (me->button() == Qt::LeftButton) tree->Click();
                    });
                    break;
                case QEvent::MouseButtonDblClick:
                    SafeCall(tree, [&] { tree->DblClick(); });
                    break;
                default:
                    break;
            }
            return false;
        }
    };

    // What the nodes from the first one on screen show now.
    size_t Shown(QTreeView* view) const {
        ShownState state;
        // The row at (1,1) is the top one on screen. When there is none, the walk starts at the
        // first root.
        QModelIndex index = view->indexAt(QPoint(1, 1));
        if (!index.isValid()) index = model_->index(0, 0, QModelIndex());
        for (int n = 0; index.isValid() && n < kRowsOnScreen;
             ++n, index = view->indexBelow(index)) {
            TTreeNode* node = TreeModel::Node(index);
            state.Add(node->Text);
            // Three values are packed into one number: for example, ImageIndex 3, SelectedIndex 5
            // and selected give 3*65536 + 10 + 1 = 196619.
            state.Add(static_cast<size_t>(node->ImageIndex) * 65536 + node->SelectedIndex * 2 +
                      node->GetSelected());
            state.Add(tree_->DrawFontFor(node));
        }
        return state.Value();
    }

    void UserExpanded(const QModelIndex& index, bool open) {
        // setExpanded in ShowExpansion emits these same signals; syncing_ keeps them from coming
        // back as the user's doing.
        if (syncing_) return;
        TTreeNode* node = TreeModel::Node(index);
        if (!node) return;
        SafeCall(tree_, [&] {
            if (open)
                node->Expand(false);
            else
                node->Collapse(false);
        });
        // Then the view shows what the node ended up as, in case the control did not open or close
        // it.
        ShowExpansion(node);
    }

    // Puts the view's open/closed state in line with the nodes'.
    void ShowExpansion(TTreeNode* only = nullptr) {
        auto* view = static_cast<QTreeView*>(widget_.data());
        if (!view) return;
        syncing_ = true;
        auto apply = [&](TTreeNode* n) {
            QModelIndex index = model_->IndexOf(n);
            if (view->isExpanded(index) != n->GetExpanded())
                view->setExpanded(index, n->GetExpanded());
        };
        // Given a node, only that node is set. Otherwise every node from GetFirstNode along
        // GetNext is checked, and the expanded ones are opened.
        if (only)
            apply(only);
        else
            for (TTreeNode* n = tree_->Items->GetFirstNode(); n; n = n->GetNext())
                if (n->GetExpanded()) apply(n);
        syncing_ = false;
    }

    void ShowSelection() {
        auto* view = static_cast<QTreeView*>(widget_.data());
        if (!view) return;
        syncing_ = true;
        QModelIndex index = model_->IndexOf(tree_->GetSelected());
        // Nothing is done when the view already points at the node. An invalid index (no node
        // selected) clears the view's selection.
        if (view->currentIndex() != index) {
            if (index.isValid())
                view->setCurrentIndex(index);
            else
                view->selectionModel()->clear();
        }
        syncing_ = false;
    }

    TCustomTreeView* tree_;
    TreeModel* model_;
    Filter filter_;
    bool syncing_ = false;
    // resetting_ is true between a ResetBegin and its Reset; shown_ is the last hash from Shown.
    bool resetting_ = false;
    size_t shown_ = 0;
};

}  // namespace

std::unique_ptr<ControlPeer> MakeTreePeer(TCustomTreeView* tree, QWidget* parent) {
    return std::make_unique<TreePeer>(tree, parent);
}

}  // namespace vcl::qt

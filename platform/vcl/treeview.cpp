/*
 * Builds and edits the tree of TTreeNode objects held by TTreeNodes, and handles selection,
 * sorting, hit testing and mouse selection for TCustomTreeView. Each node keeps its parent, its
 * children vector and its own index_ among its siblings; Renumber restores index_ after every
 * insert, erase or sort, so getNextSibling can step by index. Edits made by code run on the main
 * thread through OnMainThread, fire the view's before and after events, and send PeerNote messages
 * so a platform peer can follow. GetNext, GetNodeFromIndex and GetAbsoluteIndex all share one
 * depth-first order, starting from the first root.
 */
#include "platform/vcl/treeview.h"

#include <algorithm>

#include "platform/vcl/mainthread.h"

namespace vcl {

// --- TTreeNode ----------------------------------------------------------------------
TCustomTreeView* TTreeNode::GetTreeView() const { return owner_ ? owner_->owner_ : nullptr; }

// Reads the cached position rather than searching the siblings, so it is only correct while every
// change to a sibling vector is followed by Renumber.
int TTreeNode::GetIndex() const { return index_; }

// Rewrites index_ for each node from `from` to the end; a negative `from` is treated as 0. Nodes
// before `from` keep their index, which only holds if nothing before that position moved.
void TTreeNodes::Renumber(std::vector<TTreeNode*>& siblings, int from) {
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < siblings.size(); ++i)
        siblings[i]->index_ = static_cast<int>(i);
}

// Counts ancestors, so a top-level node is level 0 and its child is level 1.
int TTreeNode::GetLevel() const {
    int level = 0;
    for (const TTreeNode* p = parent_; p; p = p->parent_) ++level;
    return level;
}

// Walks the whole tree in GetNext order, counting steps until it meets this node, so the cost
// grows with the number of nodes before it. Returns -1 if the walk never reaches this node.
int TTreeNode::GetAbsoluteIndex() const {
    int index = 0;
    for (const TTreeNode* n = owner_->GetFirstNode(); n; n = n->GetNext(), ++index)
        if (n == this) return index;
    return -1;
}

// Bounds are checked against the children vector. An index outside 0..Count-1 throws EListError
// instead of returning nullptr.
TTreeNode* TTreeNode::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError("Tree node index out of bounds (" + IntToStr(index) + ")");
    return children_[static_cast<size_t>(index)];
}

// A node outside a view is never selected.
bool TTreeNode::GetSelected() const {
    TCustomTreeView* tree = GetTreeView();
    return tree && tree->GetSelected() == this;
}

// Clearing only acts when this node is the selected one, so SetSelected(false) on another node
// leaves the view's selection alone.
void TTreeNode::SetSelected(bool value) {
    TCustomTreeView* tree = GetTreeView();
    if (!tree) return;
    if (value)
        tree->SetSelected(this);
    else if (tree->GetSelected() == this)
        tree->SetSelected(nullptr);
}

// Always non-recursive; the children keep their own expanded state.
void TTreeNode::SetExpanded(bool value) {
    if (value)
        Expand(false);
    else
        Collapse(false);
}

// Only the parent chain is checked: the node's own expanded state does not matter, and a top-level
// node is always visible.
bool TTreeNode::IsVisible() const {
    for (const TTreeNode* p = parent_; p; p = p->parent_)
        if (!p->expanded_) return false;
    return true;
}

TTreeNode* TTreeNode::getFirstChild() const {
    return children_.empty() ? nullptr : children_.front();
}

// The sibling list is the parent's children, or the root list for a top-level node. The cached
// index finds the next entry; the last sibling gives nullptr.
TTreeNode* TTreeNode::getNextSibling() const {
    const std::vector<TTreeNode*>& siblings = parent_ ? parent_->children_ : owner_->roots_;
    int i = GetIndex();
    return i >= 0 && i + 1 < static_cast<int>(siblings.size())
               ? siblings[static_cast<size_t>(i + 1)]
               : nullptr;
}

// Pre-order step: go to the first child if there is one. Otherwise climb from this node through
// its ancestors and take the first next sibling found. For a last child of a last child, this
// means the parent's or grandparent's next sibling. At the very end of the tree it gives nullptr.
TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty()) return children_.front();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* next = n->getNextSibling()) return next;
    return nullptr;
}

// Same pre-order step as GetNext, but it descends only into an expanded node. Collapsed subtrees
// are skipped, which gives the order of rows on screen.
TTreeNode* TTreeNode::GetNextVisible() const {
    if (expanded_ && !children_.empty()) return children_.front();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* next = n->getNextSibling()) return next;
    return nullptr;
}

// A node with no children and no HasChildren flag is never marked expanded. OnExpanding can refuse
// by clearing allow, and then OnExpanded and the peer note are skipped.
void TTreeNode::Expand(bool recurse) {
    OnMainThread([&] {
        TCustomTreeView* tree = GetTreeView();
        if (!expanded_ && GetHasChildren()) {
            bool allow = true;
            if (tree && tree->OnExpanding) tree->OnExpanding(tree, this, allow);
            if (allow) {
                expanded_ = true;
                if (tree) {
                    tree->NotifyPeer(PeerNote::NodeExpanded, 0, 0, this);
                    if (tree->OnExpanded) tree->OnExpanded(tree, this);
                }
            }
        }
        // Recursion goes on into the children even when this node's expansion was refused or was
        // not needed. It walks a copy because handlers fired by a child may change this node's
        // children.
        if (recurse) {
            std::vector<TTreeNode*> copy = children_;
            for (TTreeNode* child : copy) child->Expand(true);
        }
    });
}

// Collapses bottom-up: the children are handled first, even when this node is already collapsed or
// its collapse is later refused by OnCollapsing.
void TTreeNode::Collapse(bool recurse) {
    OnMainThread([&] {
        TCustomTreeView* tree = GetTreeView();
        if (recurse) {
            std::vector<TTreeNode*> copy = children_;
            for (TTreeNode* child : copy) child->Collapse(true);
        }
        if (!expanded_) return;
        bool allow = true;
        if (tree && tree->OnCollapsing) tree->OnCollapsing(tree, this, allow);
        if (!allow) return;
        expanded_ = false;
        if (tree) {
            tree->NotifyPeer(PeerNote::NodeCollapsed, 0, 0, this);
            if (tree->OnCollapsed) tree->OnCollapsed(tree, this);
        }
    });
}

bool TTreeNode::AlphaSort(bool recurse) { return CustomSort(nullptr, 0, recurse); }

// Without a view there is nothing to compare with, so it returns false and leaves the order
// unchanged. With no compare function, CompareNodes is used, with data narrowed to int and passed
// as OnCompare's Data.
bool TTreeNode::CustomSort(TTVCompare compare, LPARAM data, bool recurse) {
    return OnMainThread([&] {
        TCustomTreeView* tree = GetTreeView();
        if (!tree) return false;
        auto cmp = [&](TTreeNode* a, TTreeNode* b) {
            return compare ? compare(a, b, data) : tree->CompareNodes(a, b, static_cast<int>(data));
        };
        // ResetBegin and Reset bracket the sort so the peer rebuilds from the new order instead of
        // following each move.
        tree->NotifyPeer(PeerNote::ResetBegin);
        tree->SortSiblings(children_, cmp, recurse);
        tree->NotifyPeer(PeerNote::Reset);
        return true;
    });
}

void TTreeNode::Delete() { owner_->Delete(this); }

// Deletes from the back so earlier siblings need no renumbering. Each child fires its own events
// through TTreeNodes::Delete. The HasChildren flag is cleared afterwards so the expand button goes
// away too.
void TTreeNode::DeleteChildren() {
    OnMainThread([&] {
        while (!children_.empty()) owner_->Delete(children_.back());
        hasChildrenFlag_ = false;
    });
}

// --- TTreeNodes ------------------------------------------------------------------------
TTreeNodes::~TTreeNodes() {
    // The view is going away: free the nodes without events.
    std::vector<TTreeNode*> stack(roots_.begin(), roots_.end());
    // Uses an explicit stack instead of recursion, so deep trees cannot overflow the call stack.
    // Children are pushed before their parent is deleted. The count is not updated, since the list
    // is going away.
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        stack.insert(stack.end(), n->children_.begin(), n->children_.end());
        delete n;
    }
}

// Gives the vector that actually holds the node, so the erase in RemoveNode works on the right
// list.
std::vector<TTreeNode*>& TTreeNodes::SiblingsOf(TTreeNode* node) {
    return node->parent_ ? node->parent_->children_ : roots_;
}

TTreeNode* TTreeNodes::InsertNode(TTreeNode* parent, int position, const AnsiString& text,
                                  void* data) {
    // Runs on the main thread and returns the new node from there.
    return OnMainThread([&] {
        auto* node = new TTreeNode(this);
        node->Text = text;
        node->Data = data;
        node->parent_ = parent;
        std::vector<TTreeNode*>& siblings = parent ? parent->children_ : roots_;
        // Any position outside 0..size is turned into an append. With 3 siblings, both -1 and 5
        // become 3.
        if (position < 0 || position > static_cast<int>(siblings.size()))
            position = static_cast<int>(siblings.size());
        // NodeInserting is sent before the vector changes, with the target position and parent.
        // NodeInserted follows once the node is in place and renumbered.
        if (owner_) owner_->NotifyPeer(PeerNote::NodeInserting, position, 0, parent);
        siblings.insert(siblings.begin() + position, node);
        Renumber(siblings, position);
        // count_ counts every node in the tree, not just top-level ones.
        ++count_;
        if (owner_) {
            owner_->NotifyPeer(PeerNote::NodeInserted, 0, 0, node);
            if (owner_->OnAddition) owner_->OnAddition(owner_, node);
        }
        return node;
    });
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
    return InsertNode(parent, -1, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data) {
    return InsertNode(parent, -1, text, data);
}

// The new node takes the sibling's index, which pushes the sibling and everything after it one
// place on. A null sibling appends a top-level node.
TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const AnsiString& text) {
    if (!sibling) return InsertNode(nullptr, -1, text, nullptr);
    return InsertNode(sibling->parent_, sibling->GetIndex(), text, nullptr);
}

// The deleting_ flag stops a second removal of the same node. This happens, for example, when an
// OnDeletion handler deletes it again.
void TTreeNodes::RemoveNode(TTreeNode* node) {
    if (node->deleting_) return;
    node->deleting_ = true;
    // Children go first, each with its own OnDeletion.
    while (!node->children_.empty()) RemoveNode(node->children_.back());
    // Selection and top item are cleared directly, without OnChanging or OnChange, so the view
    // never points at a freed node. OnDeletion and NodeRemoving come while the node is still in
    // its sibling list.
    if (owner_) {
        if (owner_->selected_ == node) owner_->selected_ = nullptr;
        if (owner_->topItem_ == node) owner_->topItem_ = nullptr;
        if (owner_->OnDeletion) owner_->OnDeletion(owner_, node);
        owner_->NotifyPeer(PeerNote::NodeRemoving, 0, 0, node);
    }
    std::vector<TTreeNode*>& siblings = SiblingsOf(node);
    auto it = std::find(siblings.begin(), siblings.end(), node);
    if (it != siblings.end()) {
        int position = static_cast<int>(it - siblings.begin());
        siblings.erase(it);
        Renumber(siblings, position);
    }
    // NodeRemoved carries no node because the node has already been freed at this point.
    --count_;
    delete node;
    if (owner_) owner_->NotifyPeer(PeerNote::NodeRemoved);
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node) return;
    OnMainThread([&] { RemoveNode(node); });
}

// Removes roots from the back. Each removal takes its whole subtree and fires OnDeletion for every
// node.
void TTreeNodes::Clear() {
    OnMainThread([&] {
        while (!roots_.empty()) RemoveNode(roots_.back());
    });
}

// A negative index gives nullptr, but an index past the last node throws. Index 2 is the third
// node in GetNext order, counting into expanded and collapsed subtrees alike.
TTreeNode* TTreeNodes::GetNodeFromIndex(int index) const {
    if (index < 0) return nullptr;
    TTreeNode* n = GetFirstNode();
    for (int i = 0; n && i < index; ++i) n = n->GetNext();
    if (!n) throw EListError("Tree node index out of bounds (" + IntToStr(index) + ")");
    return n;
}

// --- TCustomTreeView --------------------------------------------------------------------------
TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner),
      Items(new TTreeNodes(this)),
      Canvas(new TCanvas),
      items_(Items),
      canvas_(Canvas) {
    // Defaults for a new view: window background colour and a 121 by 97 size.
    Color = clWindow;
    Width = 121;
    Height = 97;
}

// Runs before the members are destroyed, so the peer is detached while items_ still holds the
// nodes.
TCustomTreeView::~TCustomTreeView() {
    // The peer reads the nodes: it goes before them.
    DetachPeer();
}

// Selecting the node that is already selected fires nothing. OnChanging can veto a change, and
// nullptr is an allowed value that clears the selection.
void TCustomTreeView::SetSelected(TTreeNode* node) {
    OnMainThread([&] {
        if (node == selected_) return;
        bool allow = true;
        if (OnChanging) OnChanging(this, node, allow);
        if (!allow) return;
        selected_ = node;
        NotifyPeer(PeerNote::Selection, 0, 0, node);
        if (OnChange) OnChange(this, node);
    });
}

// OnCompare's result is used as given, negative meaning a comes first. Without a handler, the
// texts are compared with AnsiCompareText.
int TCustomTreeView::CompareNodes(TTreeNode* a, TTreeNode* b, int data) {
    if (OnCompare) {
        int result = 0;
        OnCompare(this, a, b, data, result);
        return result;
    }
    return AnsiCompareText(a->Text, b->Text);
}

// Stable sort, so nodes that compare equal keep their relative order. Renumber then restores
// index_ for every position, and recursion repeats both steps down each child list.
void TCustomTreeView::SortSiblings(std::vector<TTreeNode*>& siblings,
                                   const std::function<int(TTreeNode*, TTreeNode*)>& compare,
                                   bool recurse) {
    std::stable_sort(siblings.begin(), siblings.end(),
                     [&](TTreeNode* a, TTreeNode* b) { return compare(a, b) < 0; });
    TTreeNodes::Renumber(siblings, 0);
    if (!recurse) return;
    for (TTreeNode* n : siblings) SortSiblings(n->children_, compare, true);
}

// The peer's hit test wins when it reports a hit. When there is no peer or it reports no hit, the
// row is worked out from ItemHeight, counting visible rows down from the top item.
TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const {
    if (ControlPeer* peer = Peer()) {
        void* hit = nullptr;
        if (peer->HitTest(x, y, hit)) return static_cast<TTreeNode*>(hit);
    }
    if (y < 0 || ItemHeight <= 0) return nullptr;
    TTreeNode* n = topItem_ ? topItem_ : items_->GetFirstNode();
    // With ItemHeight 18, y = 40 gives row 2, so two GetNextVisible steps from the top item.
    for (int row = y / ItemHeight; n && row > 0; --row) n = n->GetNextVisible();
    if (!n) return nullptr;
    // Only the picture and the caption count as the node, as in the platform's hit test.
    int start = (n->GetLevel() + (ShowRoot ? 1 : 0)) * Indent;
    // Caption width is estimated at 7 per character, plus 19 for an image and 6 of margin. At
    // level 1 with ShowRoot and Indent 19, start is 38; a 5-character text without images ends at
    // 38 + 35 + 6 = 79.
    int end = start + (Images ? 19 : 0) + 7 * n->Text.Length() + 6;
    return x >= start && x < end ? n : nullptr;
}

// The canvas is reset to the view's font and colour first, so each call starts from the defaults.
// Only then may the handler change it for this node.
FontInfo TCustomTreeView::DrawFontFor(TTreeNode* node) {
    Canvas->Font->Assign(Font);
    Canvas->Brush->Color = Color;
    if (OnAdvancedCustomDrawItem && node) {
        TCustomDrawState state;
        if (node == selected_) state << cdsSelected;
        bool paintImages = true, defaultDraw = true;
        OnAdvancedCustomDrawItem(this, node, state, cdPrePaint, paintImages, defaultDraw);
    }
    return Canvas->Font->Info();
}

void TCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Selection changes before the base handler runs, so mouse-down handlers already see the node
    // under the cursor as selected.
    if (button == mbLeft || (button == mbRight && RightClickSelect)) {
        if (TTreeNode* node = GetNodeAt(x, y)) SetSelected(node);
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomTreeView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseUp(button, shift, x, y);
}

}  // namespace vcl

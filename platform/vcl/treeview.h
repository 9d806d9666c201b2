// The tree view: TTreeView with its node list TTreeNodes and nodes TTreeNode.
// Every change made by code fires the events the class library fires
// (Expand -> OnExpanding/OnExpanded, Delete and Clear -> OnDeletion for every
// node). Calls from other threads are carried to the main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"

namespace vcl {

// Forward declarations let the three classes point at each other before any is defined.
class TCustomTreeView;
class TTreeNodes;
class TTreeNode;

using TTVCompare = int (*)(TTreeNode* node1, TTreeNode* node2, LPARAM data);

// A node is created and freed only by TTreeNodes, which owns it. Its links to parent, children and
// the list are raw pointers.
class TTreeNode : public TPersistent {
public:
    AnsiString ClassName() const override { return "TTreeNode"; }

    // Caption text, used for default sorting and for the estimated hit-test width.
    AnsiString Text;
    // Image list indices; -1 means no image.
    int ImageIndex = -1;
    int SelectedIndex = -1;
    int StateIndex = -1;
    int OverlayIndex = -1;
    // Caller-owned pointer, never freed by the tree.
    void* Data = nullptr;

    TTreeNode* GetParent() const { return parent_; }
    int GetCount() const { return static_cast<int>(children_.size()); }
    int GetIndex() const;
    int GetLevel() const;
    int GetAbsoluteIndex() const;
    TTreeNode* GetItem(int index) const;
    TTreeNodes* GetOwner() const { return owner_; }
    TCustomTreeView* GetTreeView() const;
    // Read-only property views over the getters above, bound to this node.
    ReadProperty<TTreeNode, TTreeNode*, &TTreeNode::GetParent> Parent{this};
    ReadProperty<TTreeNode, int, &TTreeNode::GetCount> Count{this};
    ReadProperty<TTreeNode, int, &TTreeNode::GetIndex> Index{this};
    ReadProperty<TTreeNode, int, &TTreeNode::GetLevel> Level{this};
    ReadProperty<TTreeNode, int, &TTreeNode::GetAbsoluteIndex> AbsoluteIndex{this};
    IndexedProperty<TTreeNode, TTreeNode*, &TTreeNode::GetItem> Item{this};
    ReadProperty<TTreeNode, TTreeNodes*, &TTreeNode::GetOwner> Owner{this};
    ReadProperty<TTreeNode, TCustomTreeView*, &TTreeNode::GetTreeView> TreeView{this};

    // True with children, or when set to show an expand button without them.
    bool GetHasChildren() const { return !children_.empty() || hasChildrenFlag_; }
    // Only sets the flag: the children are untouched, and a node with children reports true
    // whatever the flag says.
    void SetHasChildren(bool value) { hasChildrenFlag_ = value; }
    Property<TTreeNode, bool, &TTreeNode::GetHasChildren, &TTreeNode::SetHasChildren> HasChildren{
        this};

    bool GetExpanded() const { return expanded_; }
    void SetExpanded(bool value);
    Property<TTreeNode, bool, &TTreeNode::GetExpanded, &TTreeNode::SetExpanded> Expanded{this};
    bool GetSelected() const;
    void SetSelected(bool value);
    Property<TTreeNode, bool, &TTreeNode::GetSelected, &TTreeNode::SetSelected> Selected{this};
    // Focus is the same thing as selection here.
    bool GetFocused() const { return GetSelected(); }
    void SetFocused(bool value) { SetSelected(value); }
    Property<TTreeNode, bool, &TTreeNode::GetFocused, &TTreeNode::SetFocused> Focused{this};
    // Shown: every parent is expanded.
    bool IsVisible() const;

    // nullptr when the node has no children.
    TTreeNode* getFirstChild() const;
    // nullptr for the last node in its sibling list.
    TTreeNode* getNextSibling() const;
    TTreeNode* GetNext() const;  // depth first, through every node
    // Pre-order step that skips children of collapsed nodes.
    TTreeNode* GetNextVisible() const;

    // Both fire the view's before event (which may refuse) and after event. With recurse, the
    // change applies to every descendant too.
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // Sorts this node's children by text (OnCompare when set).
    bool AlphaSort(bool recurse = false);
    // compare returns negative when the first node comes first. With nullptr, OnCompare or text
    // order is used. Returns false when the node belongs to no view.
    bool CustomSort(TTVCompare compare, LPARAM data, bool recurse = false);
    // Frees this node and its subtree through TTreeNodes::Delete; the node must not be used
    // afterwards.
    void Delete();
    void DeleteChildren();

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    // Private so only the friend classes can create nodes.
    explicit TTreeNode(TTreeNodes* owner) : owner_(owner) {}
    TTreeNodes* owner_;
    // nullptr for a top-level node, which sits in the list's roots_.
    TTreeNode* parent_ = nullptr;
    // Owned children in display order; each one's index_ matches its place here.
    std::vector<TTreeNode*> children_;
    // Cached position among the siblings, kept by TTreeNodes::Renumber.
    int index_ = 0;
    bool expanded_ = false;
    // Shows an expand button without children; cleared by DeleteChildren.
    bool hasChildrenFlag_ = false;
    // Set once removal of this node has begun, so a re-entrant delete returns at once.
    bool deleting_ = false;
};

// Owns every node of one view, top-level ones in roots_, and carries out insertion and removal
// with their events.
class TTreeNodes : public TPersistent {
public:
    // owner_ may be nullptr; then inserts and removals fire no events and send no peer notes.
    explicit TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}
    ~TTreeNodes() override;
    AnsiString ClassName() const override { return "TTreeNodes"; }

    // Adds as the last child of parent (nullptr: a top-level node).
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    // As AddChild, with Data set to data.
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
    // Inserts before `sibling`.
    TTreeNode* Insert(TTreeNode* sibling, const AnsiString& text);
    // Ignores nullptr. Otherwise removes the node and its subtree, firing OnDeletion children
    // first.
    void Delete(TTreeNode* node);
    void Clear();

    // Counts every node at every level.
    int GetCount() const { return count_; }
    // Looks up in depth-first order; a negative index gives nullptr and one past the end throws
    // EListError.
    TTreeNode* GetNodeFromIndex(int index) const;
    TCustomTreeView* GetOwner() const { return owner_; }
    ReadProperty<TTreeNodes, int, &TTreeNodes::GetCount> Count{this};
    IndexedProperty<TTreeNodes, TTreeNode*, &TTreeNodes::GetNodeFromIndex> Item{this};
    ReadProperty<TTreeNodes, TCustomTreeView*, &TTreeNodes::GetOwner> Owner{this};
    // nullptr when the tree is empty.
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }
    TTreeNode* operator[](int index) const { return GetNodeFromIndex(index); }
    const std::vector<TTreeNode*>& Roots() const { return roots_; }

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    // position -1 or any out-of-range value appends.
    TTreeNode* InsertNode(TTreeNode* parent, int position, const AnsiString& text, void* data);
    void RemoveNode(TTreeNode* node);
    std::vector<TTreeNode*>& SiblingsOf(TTreeNode* node);
    static void Renumber(std::vector<TTreeNode*>& siblings, int from);
    TCustomTreeView* owner_;
    std::vector<TTreeNode*> roots_;
    int count_ = 0;
};

// Stages passed to the custom-draw handler; DrawFontFor only uses cdPrePaint.
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateItem {
    cdsSelected,
    cdsGrayed,
    cdsDisabled,
    cdsChecked,
    cdsFocused,
    cdsDefault,
    cdsHot,
    cdsMarked,
    cdsIndeterminate
};
using TCustomDrawState = Set<TCustomDrawStateItem>;
// Sort choices a view can be set to.
enum TSortType { stNone, stData, stText, stBoth };

using TTVExpandingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVCompareEvent = std::function<void(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2,
                                           int Data, int& Compare)>;
using TTVAdvancedCustomDrawItemEvent =
    std::function<void(TCustomTreeView* Sender, TTreeNode* Node, TCustomDrawState State,
                       TCustomDrawStage Stage, bool& PaintImages, bool& DefaultDraw)>;

// The tree control. It owns its node list and canvas, tracks selection and top item, and fires the
// node events.
class TCustomTreeView : public TWinControl {
public:
    explicit TCustomTreeView(TComponent* AOwner);
    ~TCustomTreeView() override;
    AnsiString ClassName() const override { return "TCustomTreeView"; }

    // Owned by items_, set from the same pointer in the constructor.
    TTreeNodes* const Items;
    TCustomImageList* Images = nullptr;
    TCustomImageList* StateImages = nullptr;
    // Owned by canvas_; DrawFontFor uses it for its font and colour.
    TCanvas* const Canvas;

    TTreeNode* GetSelected() const { return selected_; }
    // Fires OnChanging (which may refuse) and OnChange.
    void SetSelected(TTreeNode* node);
    Property<TCustomTreeView, TTreeNode*, &TCustomTreeView::GetSelected,
             &TCustomTreeView::SetSelected>
        Selected{this};
    TTreeNode* GetTopItem() const { return topItem_; }
    // Stores the node without notifying the peer or firing events. GetNodeAt counts headless rows
    // from it.
    void SetTopItem(TTreeNode* node) { topItem_ = node; }
    Property<TCustomTreeView, TTreeNode*, &TCustomTreeView::GetTopItem,
             &TCustomTreeView::SetTopItem>
        TopItem{this};

    bool ReadOnly = false;
    bool HideSelection = true;
    bool HotTrack = false;
    // When true, a right click also selects the node under the cursor.
    bool RightClickSelect = false;
    bool ShowButtons = true;
    bool ShowLines = true;
    // Adds one Indent step to every level in the headless hit test.
    bool ShowRoot = true;
    bool ToolTips = true;
    bool AutoExpand = false;
    // Pixels of indent per level in the headless hit test.
    int Indent = 19;
    // Row height of the headless layout (the peer reports its own).
    int ItemHeight = 18;
    TSortType SortType = stNone;
    TBorderStyle BorderStyle = bsSingle;

    TTreeNode* GetNodeAt(int x, int y) const;
    // The font and colour the custom-draw handler asks for (prepaint stage).
    FontInfo DrawFontFor(TTreeNode* node);

    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    // Set allow to false to refuse; OnCollapsing uses the same signature.
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVExpandingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    // Fires for every removed node, children before parents, while the node is still in the tree.
    TTVExpandedEvent OnDeletion;
    // Fires after the node is inserted and numbered.
    TTVExpandedEvent OnAddition;
    // Sets Compare negative, zero or positive; replaces the text comparison when set.
    TTVCompareEvent OnCompare;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    void SortSiblings(std::vector<TTreeNode*>& siblings,
                      const std::function<int(TTreeNode*, TTreeNode*)>& compare, bool recurse);
    int CompareNodes(TTreeNode* a, TTreeNode* b, int data);
    // Frees the node list, and with it every node, after the destructor body has detached the
    // peer.
    std::unique_ptr<TTreeNodes> items_;
    std::unique_ptr<TCanvas> canvas_;
    // Cleared by node removal without firing selection events.
    TTreeNode* selected_ = nullptr;
    TTreeNode* topItem_ = nullptr;
};

// The concrete control; it only changes the class name.
class TTreeView : public TCustomTreeView {
public:
    using TCustomTreeView::TCustomTreeView;
    AnsiString ClassName() const override { return "TTreeView"; }
};

}  // namespace vcl

using vcl::TCustomDrawState;
using vcl::TCustomTreeView;
using vcl::TTreeNode;
using vcl::TTreeNodes;
using vcl::TTreeView;
using vcl::TTVCompare;
using enum vcl::TCustomDrawStage;
using enum vcl::TCustomDrawStateItem;
using enum vcl::TSortType;
using vcl::TCustomDrawStage;
using vcl::TCustomDrawStateItem;
using vcl::TSortType;
using vcl::TTVAdvancedCustomDrawItemEvent;
using vcl::TTVChangedEvent;
using vcl::TTVChangingEvent;
using vcl::TTVCompareEvent;
using vcl::TTVExpandedEvent;
using vcl::TTVExpandingEvent;

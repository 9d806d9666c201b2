// The report list view: TListView with its rows (TListItems / TListItem) and
// columns (TListColumns / TListColumn). Rows are plain objects in a vector; the
// peer is a model over them, so long lists stay cheap. Clear and Delete fire
// OnDeletion for every row; selection by code fires OnSelectItem.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/treeview.h"

namespace vcl {

class TCustomListView;
class TListItems;

class TListItem : public TPersistent {
public:
    ~TListItem() override;
    AnsiString ClassName() const override { return "TListItem"; }

    AnsiString Caption;
    TStrings* const SubItems;
    int ImageIndex = -1;
    int StateIndex = -1;
    int OverlayIndex = -1;
    void* Data = nullptr;
    bool Checked = false;

    int GetIndex() const { return index_; }
    TListItems* GetOwner() const { return owner_; }
    TCustomListView* GetListView() const;
    ReadProperty<TListItem, int, &TListItem::GetIndex> Index{this};
    ReadProperty<TListItem, TListItems*, &TListItem::GetOwner> Owner{this};
    ReadProperty<TListItem, TCustomListView*, &TListItem::GetListView> ListView{this};

    bool GetSelected() const { return selected_; }
    void SetSelected(bool value);
    Property<TListItem, bool, &TListItem::GetSelected, &TListItem::SetSelected> Selected{this};

    // Adds sub-items as SubItems->Add would, one after the other, with the
    // list grown once and each text copied once: listings add every row's
    // columns this way.
    void AppendSubItems(std::initializer_list<std::string_view> texts);

    void Delete();
    void MakeVisible(bool partialOK);
    void Update();

private:
    friend class TListItems;
    friend class TCustomListView;
    explicit TListItem(TListItems* owner);
    std::unique_ptr<TStringList> subItems_;
    TListItems* owner_;
    int index_ = 0;
    bool selected_ = false;
};

class TListItems : public TPersistent {
public:
    explicit TListItems(TCustomListView* owner) : owner_(owner) {}
    ~TListItems() override;
    AnsiString ClassName() const override { return "TListItems"; }

    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int IndexOf(const TListItem* item) const;

    int GetCount() const { return static_cast<int>(items_.size()); }
    TListItem* GetItem(int index) const;
    TCustomListView* GetOwner() const { return owner_; }
    ReadProperty<TListItems, int, &TListItems::GetCount> Count{this};
    IndexedProperty<TListItems, TListItem*, &TListItems::GetItem> Item{this};
    ReadProperty<TListItems, TCustomListView*, &TListItems::GetOwner> Owner{this};
    TListItem* operator[](int index) const { return GetItem(index); }
    const std::vector<TListItem*>& Rows() const { return items_; }

private:
    friend class TListItem;
    friend class TCustomListView;
    void Renumber(int from);
    TCustomListView* owner_;
    std::vector<TListItem*> items_;
    int updating_ = 0;
};

class TListColumn : public TPersistent {
public:
    AnsiString ClassName() const override { return "TListColumn"; }
    AnsiString Caption;
    // A column that sizes itself (AutoSize) is as wide as the widest text
    // the list fitted it to (FitColumnsTo) since its rows were last cleared,
    // and fills what its list's width leaves when that is more.
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
    bool AutoSize = false;
    int MinWidth = 0;
    int MaxWidth = 0;
    int Tag = 0;
    int GetIndex() const { return index_; }
    ReadProperty<TListColumn, int, &TListColumn::GetIndex> Index{this};

private:
    friend class TListColumns;
    int index_ = 0;
};

class TListColumns : public TPersistent {
public:
    explicit TListColumns(TCustomListView* owner) : owner_(owner) {}
    ~TListColumns() override;
    AnsiString ClassName() const override { return "TListColumns"; }
    TListColumn* Add();
    int GetCount() const { return static_cast<int>(columns_.size()); }
    TListColumn* GetItem(int index) const;
    ReadProperty<TListColumns, int, &TListColumns::GetCount> Count{this};
    IndexedProperty<TListColumns, TListColumn*, &TListColumns::GetItem> Items{this};
    TListColumn* operator[](int index) const { return GetItem(index); }

private:
    TCustomListView* owner_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemStateItem { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
using TItemStates = Set<TItemStateItem>;
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };
using TLVCompare = int (*)(LPARAM item1, LPARAM item2, LPARAM data);

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
using TLVCompareEvent = std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2,
                                           int Data, int& Compare)>;
using TLVDeletedEvent = std::function<void(TObject* Sender, TListItem* Item)>;
using TLVEditingEvent = std::function<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, AnsiString& S)>;
using TLVAdvancedCustomDrawItemEvent =
    std::function<void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State,
                       TCustomDrawStage Stage, bool& DefaultDraw)>;

class TCustomListView : public TWinControl {
public:
    explicit TCustomListView(TComponent* AOwner);
    ~TCustomListView() override;
    AnsiString ClassName() const override { return "TCustomListView"; }

    TListItems* const Items;
    TListColumns* const Columns;
    TCanvas* const Canvas;
    TCustomImageList* SmallImages = nullptr;
    TCustomImageList* LargeImages = nullptr;
    TCustomImageList* StateImages = nullptr;

    TViewStyle ViewStyle = vsIcon;
    bool MultiSelect = false;
    bool ReadOnly = false;
    bool RowSelect = false;
    bool HideSelection = true;
    bool ShowColumnHeaders = true;
    bool ColumnClick = true;
    bool GridLines = false;
    bool Checkboxes = false;
    bool HotTrack = false;
    int AllocBy = 0;
    TSortType SortType = stNone;
    // The column whose header shows the sort arrow (-1: none), pointing down
    // when the rows run from the largest; the code that sorts sets both.
    int SortColumn = -1;
    bool SortDescending = false;
    TBorderStyle BorderStyle = bsSingle;
    // Row height of the headless layout (the peer reports its own).
    int RowHeight = 17;

    // The first selected row; assigning selects that row too (alone in a
    // single-selection list); nullptr clears the selection.
    TListItem* GetSelected() const;
    void SetSelected(TListItem* item);
    Property<TCustomListView, TListItem*, &TCustomListView::GetSelected,
             &TCustomListView::SetSelected>
        Selected{this};
    TListItem* GetItemFocused() const { return focused_; }
    void SetItemFocused(TListItem* item);
    Property<TCustomListView, TListItem*, &TCustomListView::GetItemFocused,
             &TCustomListView::SetItemFocused>
        ItemFocused{this};
    int GetSelCount() const { return selCount_; }
    ReadProperty<TCustomListView, int, &TCustomListView::GetSelCount> SelCount{this};
    int VisibleRowCount() const;

    // The next row after start (nullptr: from the top) that has all the states.
    TListItem* GetNextItem(TListItem* start, TSearchDirection direction, TItemStates states) const;
    TListItem* GetItemAt(int x, int y) const;
    void SelectAll();
    void ClearSelection();
    void Clear() { Items->Clear(); }
    // Sorts by caption, or by OnCompare when it is set; a stable sort.
    bool AlphaSort();
    bool CustomSort(TLVCompare compare, LPARAM data);
    // WM_VSCROLL: lines, pages, top and bottom, as the list's own window takes them.
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // First visible row (scroll position of the headless layout and the peer).
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int index);
    // The font the custom-draw handler asks for (prepaint stage).
    FontInfo DrawFontFor(TListItem* item);
    // Widens each column that sizes itself to show the row's text in it
    // whole (with the row's picture in the first column). Called when a row
    // gets its text: one measure per row and column, so a list that takes
    // many rows never measures them all again.
    void FitColumnsTo(TListItem* item);

    // Input entry points of the peers and tests.
    void ColumnClicked(int column);
    void UserSelect(TListItem* item, TShiftState shift);
    void EditDone(TListItem* item, const AnsiString& text);

    TLVSelectItemEvent OnSelectItem;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVDeletedEvent OnDeletion;
    TLVDeletedEvent OnInsert;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TNotifyEvent OnChange;

private:
    friend class TListItem;
    friend class TListItems;
    void SelectionChanged(TListItem* item, bool selected);
    void SortRows(const std::function<int(TListItem*, TListItem*)>& compare);
    std::unique_ptr<TListItems> items_;
    std::unique_ptr<TListColumns> columns_;
    std::unique_ptr<TCanvas> canvas_;
    TListItem* focused_ = nullptr;
    int selCount_ = 0;
    int topIndex_ = 0;
};

class TListView : public TCustomListView {
public:
    using TCustomListView::TCustomListView;
    AnsiString ClassName() const override { return "TListView"; }
};

}  // namespace vcl

using vcl::TCustomListView;
using vcl::TItemStates;
using vcl::TListColumn;
using vcl::TListColumns;
using vcl::TListItem;
using vcl::TListItems;
using vcl::TListView;
using vcl::TLVCompare;
using enum vcl::TViewStyle;
using enum vcl::TItemStateItem;
using enum vcl::TSearchDirection;
using vcl::TItemStateItem;
using vcl::TLVAdvancedCustomDrawItemEvent;
using vcl::TLVColumnClickEvent;
using vcl::TLVCompareEvent;
using vcl::TLVDeletedEvent;
using vcl::TLVEditedEvent;
using vcl::TLVEditingEvent;
using vcl::TLVSelectItemEvent;
using vcl::TSearchDirection;
using vcl::TViewStyle;

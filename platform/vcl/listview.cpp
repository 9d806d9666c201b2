/*
 * Implements a list view's rows, columns and the view itself. TListItems owns raw row pointers in
 * display order, keeps each row's index_ equal to its position through Renumber, and wraps each
 * structural change in paired peer notes (RowsInserting and RowsInserted, RowsRemoving and
 * RowsRemoved, ResetBegin and Reset) so the peer sees the change happen between them. Selection is
 * a flag on each row, while the view keeps a count and the focused row, updated through
 * SelectionChanged. Sorting, scrolling, hit testing and column fitting read the row vector
 * directly.
 */
#include "platform/vcl/listview.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/vcl/mainthread.h"
#include "platform/vcl/messages.h"

namespace vcl {

namespace {

// A row's sub-items: a string list that can take several lines at once.
class SubItemList final : public TStringList {
public:
    // A sorted list goes through Add one line at a time so each line lands in its place; otherwise
    // the room is reserved once and the lines are pushed straight on, with Changed after each.
    void Append(std::initializer_list<std::string_view> texts) {
        if (Sorted) {
            for (std::string_view text : texts) Add(AnsiString(text));
            return;
        }
        const size_t need = items_.size() + texts.size();
        // Example: capacity 4, size 4, three texts: need is 7, and 8 is reserved, so later appends
        // grow less often.
        if (need > items_.capacity()) items_.reserve(std::max(need, 2 * items_.capacity()));
        for (std::string_view text : texts) {
            items_.push_back(Line{AnsiString(text)});
            Changed();
        }
    }
};

// The caption as AnsiUpperCase gives it; a caption of ASCII alone (most
// file names) is mapped here without decoding it.
std::string CaptionSortKey(const AnsiString& caption) {
    const std::string& text = caption.str();
    // One byte of 0x80 or more sends the whole caption through AnsiUpperCase; otherwise only a to
    // z are shifted, so "abc.txt" gives "ABC.TXT".
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return AnsiUpperCase(caption).str();
    std::string key = text;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

}  // namespace

// --- TListItem ----------------------------------------------------------------------------
TListItem::TListItem(TListItems* owner)
    : SubItems(new SubItemList), subItems_(static_cast<TStringList*>(SubItems)), owner_(owner) {}

TListItem::~TListItem() = default;

// A row with no owner, or whose items have no view, gives nullptr, and the callers below then skip
// the view's work.
TCustomListView* TListItem::GetListView() const { return owner_ ? owner_->owner_ : nullptr; }

void TListItem::SetSelected(bool value) {
    OnMainThread([&] {
        // Setting the state it already has fires nothing, which keeps SelectAll and ClearSelection
        // from firing for rows already in that state.
        if (value == selected_) return;
        TCustomListView* view = GetListView();
        // Each old row is cleared through SetSelected(false), so its SelectionChanged and events
        // fire before this row's.
        if (value && view && !view->MultiSelect) {
            // One row at a time: the old one is told first, as the platform does.
            for (TListItem* other : owner_->items_)
                if (other != this && other->selected_) other->SetSelected(false);
        }
        selected_ = value;
        // Without a view only the flag changes; no count is kept and no event fires.
        if (view) view->SelectionChanged(this, value);
    });
}

void TListItem::AppendSubItems(std::initializer_list<std::string_view> texts) {
    // The constructor made subItems_ a SubItemList, so this cast holds.
    static_cast<SubItemList*>(subItems_.get())->Append(texts);
}

// Relies on index_ being current, which Renumber keeps after each insert, delete and sort.
void TListItem::Delete() { owner_->Delete(index_); }

void TListItem::MakeVisible(bool partialOK) {
    TCustomListView* view = GetListView();
    if (!view) return;
    // At least one row, so a view too short for a whole row still scrolls to the item. Example:
    // top 10, 5 rows, index 17 sets top to 13, making row 17 the last one shown.
    int rows = std::max(1, view->VisibleRowCount());
    if (index_ < view->TopIndex())
        view->SetTopIndex(index_);
    else if (index_ >= view->TopIndex() + rows)
        view->SetTopIndex(index_ - rows + 1);
}

void TListItem::Update() {
    if (TCustomListView* view = GetListView()) view->Invalidate();
}

// --- TListItems ---------------------------------------------------------------------------
TListItems::~TListItems() {
    // The view is going away: free the rows without events.
    for (TListItem* item : items_) delete item;
    items_.clear();
}

TListItem* TListItems::Add() { return Insert(-1); }

TListItem* TListItems::Insert(int index) {
    return OnMainThread([&] {
        // Any index out of range, -1 included, appends: with 3 rows, Insert(7) inserts at 3.
        if (index < 0 || index > GetCount()) index = GetCount();
        auto* item = new TListItem(this);
        // The peer is told before the vector changes and again after, with the position and a
        // count of 1.
        if (owner_) owner_->NotifyPeer(PeerNote::RowsInserting, index, 1);
        items_.insert(items_.begin() + index, item);
        Renumber(index);
        if (owner_) {
            owner_->NotifyPeer(PeerNote::RowsInserted, index, 1);
            // OnInsert fires only after the peer knows of the row.
            if (owner_->OnInsert) owner_->OnInsert(owner_, item);
        }
        return item;
    });
}

void TListItems::Delete(int index) {
    OnMainThread([&] {
        if (index < 0 || index >= GetCount())
            throw EListError("List index out of bounds (" + IntToStr(index) + ")");
        TListItem* item = items_[static_cast<size_t>(index)];
        // The handler runs before anything is removed and may itself change the rows.
        if (owner_ && owner_->OnDeletion) owner_->OnDeletion(owner_, item);
        // The handler may have changed the list; find the row again.
        auto it = std::find(items_.begin(), items_.end(), item);
        // If the handler already removed the row, nothing more is done here.
        if (it == items_.end()) return;
        index = static_cast<int>(it - items_.begin());
        if (owner_) {
            // The count and focus are fixed directly; no OnSelectItem or OnChange fires for a
            // deleted row.
            if (item->selected_) --owner_->selCount_;
            if (owner_->focused_ == item) owner_->focused_ = nullptr;
        }
        // A row on its way out is no longer selected: the view drops it from
        // its selection while it goes, and must find nothing left to count.
        item->selected_ = false;
        if (owner_) owner_->NotifyPeer(PeerNote::RowsRemoving, index, 1);
        items_.erase(it);
        Renumber(index);
        if (owner_) owner_->NotifyPeer(PeerNote::RowsRemoved, index, 1);
        // Freed only after the peer has heard RowsRemoved, so it never reads a freed row.
        delete item;
    });
}

void TListItems::Clear() {
    OnMainThread([&] {
        // An empty list fires no OnDeletion and no peer notes.
        if (items_.empty()) return;
        // Every row is announced before any goes, from the first to the last.
        if (owner_ && owner_->OnDeletion)
            for (size_t i = 0; i < items_.size(); ++i) owner_->OnDeletion(owner_, items_[i]);
        if (owner_) owner_->NotifyPeer(PeerNote::ResetBegin);
        std::vector<TListItem*> gone;
        // The rows leave the list before Reset, so the peer rebuilds from an empty list while the
        // rows are still alive.
        gone.swap(items_);
        if (owner_) {
            owner_->selCount_ = 0;
            owner_->focused_ = nullptr;
            // Scrolling restarts at the top, as no row remains.
            owner_->topIndex_ = 0;
            // The texts a column sized itself to are gone with the rows.
            for (int i = 0; i < owner_->Columns->GetCount(); ++i)
                if (TListColumn* column = owner_->Columns->GetItem(i); column->AutoSize)
                    column->Width = 0;
            owner_->NotifyPeer(PeerNote::Reset);
        }
        // Freed after Reset, once the peer has stopped reading them.
        for (TListItem* item : gone) delete item;
    });
}

void TListItems::BeginUpdate() { ++updating_; }

void TListItems::EndUpdate() {
    // Nested calls count; an EndUpdate with no matching BeginUpdate does nothing, and only the
    // outermost one repaints the view.
    if (updating_ > 0 && --updating_ == 0 && owner_) OnMainThread([&] { owner_->Invalidate(); });
}

int TListItems::IndexOf(const TListItem* item) const {
    // A linear search over the rows; -1 when the item is not in this list.
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TListItem* TListItems::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return items_[static_cast<size_t>(index)];
}

// A negative start is taken as 0.
void TListItems::Renumber(int from) {
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < items_.size(); ++i)
        items_[i]->index_ = static_cast<int>(i);
}

// --- Columns ------------------------------------------------------------------------------
TListColumns::~TListColumns() = default;

TListColumn* TListColumns::Add() {
    // Adding a column resets the peer, which rebuilds its columns between the two notes.
    if (owner_) owner_->NotifyPeer(PeerNote::ResetBegin);
    columns_.push_back(std::make_unique<TListColumn>());
    columns_.back()->index_ = GetCount() - 1;
    if (owner_) owner_->NotifyPeer(PeerNote::Reset);
    return columns_.back().get();
}

TListColumn* TListColumns::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError("Column index out of bounds (" + IntToStr(index) + ")");
    return columns_[static_cast<size_t>(index)].get();
}

// --- TCustomListView ----------------------------------------------------------------------
TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner),
      Items(new TListItems(this)),
      Columns(new TListColumns(this)),
      Canvas(new TCanvas),
      items_(Items),
      columns_(Columns),
      canvas_(Canvas) {
    Color = clWindow;
    Width = 250;
    Height = 150;
}

// The peer reads the rows, so it is detached before the members that own them are destroyed.
TCustomListView::~TCustomListView() {
    // The peer reads the rows: it goes before them.
    DetachPeer();
}

TListItem* TCustomListView::GetSelected() const {
    // The count saves a scan when nothing is selected; otherwise the first selected row in display
    // order is returned.
    if (selCount_ == 0) return nullptr;
    for (TListItem* item : items_->items_)
        if (item->selected_) return item;
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
    OnMainThread([&] {
        // As the class library does: a row is added to the selection (a
        // single-selection list drops the old one); nullptr clears it.
        if (item)
            item->SetSelected(true);
        else
            ClearSelection();
    });
}

void TCustomListView::SetItemFocused(TListItem* item) {
    // Moving the focus changes no selection and fires no OnChange.
    focused_ = item;
    NotifyPeer(PeerNote::Selection);
}

void TCustomListView::SelectionChanged(TListItem* item, bool selected) {
    // Select and deselect through SetSelected keep the count here; Delete and Clear adjust it
    // directly.
    selCount_ += selected ? 1 : -1;
    NotifyPeer(PeerNote::Selection, item->index_, selected ? 1 : 0, item);
    if (OnSelectItem) OnSelectItem(this, item, selected);
    if (OnChange) OnChange(this);
}

int TCustomListView::VisibleRowCount() const {
    // Example: Height 150, RowHeight 17, report view with headers gives a header of 20 and (150 -
    // 20) / 17 = 7 rows.
    int header = ViewStyle == vsReport && ShowColumnHeaders ? RowHeight + 3 : 0;
    return RowHeight > 0 ? std::max(0, (Height - header) / RowHeight) : 0;
}

void TCustomListView::SetTopIndex(int index) {
    // The last page ends with the last row: the list cannot scroll further.
    int last = std::max(0, items_->GetCount() - std::max(1, VisibleRowCount()));
    topIndex_ = std::clamp(index, 0, last);
    NotifyPeer(PeerNote::Selection);
}

LRESULT TCustomListView::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only vertical scrolling is handled; every other message does nothing and returns 0.
    if (msg != WM_VSCROLL) return 0;
    int page = std::max(1, VisibleRowCount());
    // The scroll code is in the low word of wParam.
    switch (wParam & 0xFFFF) {
        case SB_LINEUP:
            SetTopIndex(topIndex_ - 1);
            break;
        case SB_LINEDOWN:
            SetTopIndex(topIndex_ + 1);
            break;
        case SB_PAGEUP:
            SetTopIndex(topIndex_ - page);
            break;
        case SB_PAGEDOWN:
            SetTopIndex(topIndex_ + page);
            break;
        case SB_TOP:
            SetTopIndex(0);
            break;
        case SB_BOTTOM:
            // Passes the row count and lets the clamp stop at the last page.
            SetTopIndex(items_->GetCount());
            break;
        default:
            break;
    }
    return 0;
}

TListItem* TCustomListView::GetNextItem(TListItem* start, TSearchDirection direction,
                                        TItemStates states) const {
    const std::vector<TListItem*>& rows = items_->items_;
    // With no start the search begins at row 0; otherwise it begins after start, so repeated calls
    // walk forward.
    size_t from = start ? static_cast<size_t>(start->index_) + 1 : 0;
    for (size_t i = from; i < rows.size(); ++i) {
        TListItem* item = rows[i];
        // With no states asked for, the next row is returned whatever its state.
        if (states.Contains(isSelected) && !item->selected_) continue;
        if (states.Contains(isFocused) && item != focused_) continue;
        return item;
    }
    return nullptr;
}

TListItem* TCustomListView::GetItemAt(int x, int y) const {
    // The peer's own hit test is used whenever it answers; the arithmetic below is the estimate
    // without it.
    if (ControlPeer* peer = Peer()) {
        void* hit = nullptr;
        if (peer->HitTest(x, y, hit)) return static_cast<TListItem*>(hit);
    }
    int header = ViewStyle == vsReport && ShowColumnHeaders ? RowHeight + 3 : 0;
    if (y < header || x < 0 || RowHeight <= 0) return nullptr;
    // Example: header 20, RowHeight 17, top 5 and y = 60 give 40 / 17 = 2, so row 7.
    int row = topIndex_ + (y - header) / RowHeight;
    if (row >= items_->GetCount()) return nullptr;
    if (ViewStyle == vsReport && Columns->GetCount() > 0) {
        int total = 0;
        bool fills = false;
        for (int i = 0; i < Columns->GetCount(); ++i) {
            total += Columns->GetItem(i)->Width;
            fills = fills || Columns->GetItem(i)->AutoSize;
        }
        // A column that sizes itself fills what the others leave.
        if (fills) total = std::max(total, Width);
        if (x >= total) return nullptr;
    }
    return items_->items_[static_cast<size_t>(row)];
}

void TCustomListView::SelectAll() {
    OnMainThread([&] {
        // A single-selection list ignores Select All.
        if (!MultiSelect) return;
        for (TListItem* item : items_->items_) item->SetSelected(true);
    });
}

void TCustomListView::ClearSelection() {
    OnMainThread([&] {
        for (TListItem* item : items_->items_)
            if (item->selected_) item->SetSelected(false);
    });
}

// Stable, so rows the compare calls equal keep their order; a result below 0 puts the first row
// before the second.
void TCustomListView::SortRows(const std::function<int(TListItem*, TListItem*)>& compare) {
    NotifyPeer(PeerNote::ResetBegin);
    std::vector<TListItem*>& rows = items_->items_;
    std::stable_sort(rows.begin(), rows.end(),
                     [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
    items_->Renumber(0);
    NotifyPeer(PeerNote::Reset);
}

// With no callback, CustomSort uses OnCompare when it is set and the captions otherwise.
bool TCustomListView::AlphaSort() { return CustomSort(nullptr, 0); }

bool TCustomListView::CustomSort(TLVCompare compare, LPARAM data) {
    return OnMainThread([&] {
        if (compare) {
            SortRows([&](TListItem* a, TListItem* b) {
                // The callback receives the row pointers themselves as LPARAM values, with the
                // caller's data.
                return compare(reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b), data);
            });
        } else if (OnCompare) {
            SortRows([&](TListItem* a, TListItem* b) {
                int result = 0;
                // The data is narrowed to int; a handler that leaves result at 0 calls the rows
                // equal.
                OnCompare(this, a, b, static_cast<int>(data), result);
                return result;
            });
        } else {
            // Each caption is upper-cased once, not at every comparison, and
            // the sort moves row numbers, not the keys.
            NotifyPeer(PeerNote::ResetBegin);
            std::vector<TListItem*>& rows = items_->items_;
            std::vector<std::string> keys;
            keys.reserve(rows.size());
            for (TListItem* item : rows) keys.push_back(CaptionSortKey(item->Caption));
            std::vector<uint32_t> order(rows.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
            std::vector<TListItem*> sorted;
            sorted.reserve(rows.size());
            for (uint32_t i : order) sorted.push_back(rows[i]);
            // The rows are replaced only after the whole new order is built, between the peer's
            // two notes.
            rows.swap(sorted);
            items_->Renumber(0);
            NotifyPeer(PeerNote::Reset);
        }
        return true;
    });
}

void TCustomListView::FitColumnsTo(TListItem* item) {
    // Only the report view has columns to fit.
    if (!item || ViewStyle != vsReport) return;
    // Room beside the text: the margins a cell keeps on each side, and the
    // gap after the picture.
    constexpr int kCellMargins = 16, kPictureGap = 8;
    // A plain field, as the rows' texts are: the peer shows it at its next sync.
    for (int i = 0; i < Columns->GetCount(); ++i) {
        TListColumn* column = Columns->GetItem(i);
        if (!column->AutoSize) continue;
        // A column past the row's last sub-item has no text, so it keeps its width.
        if (i > 0 && i - 1 >= item->SubItems->GetCount()) continue;
        const AnsiString& text = i == 0 ? item->Caption : item->SubItems->Strings[i - 1];
        // Example: text 60 pixels wide in column 0 with 16-pixel small images needs 60 + 16 + 16 +
        // 8 = 100.
        int need = TextExtent(text).cx + kCellMargins;
        if (i == 0 && SmallImages) need += SmallImages->Width + kPictureGap;
        // Widths only grow here; Clear is what sets AutoSize columns back to 0.
        column->Width = std::max(column->Width, need);
    }
}

FontInfo TCustomListView::DrawFontFor(TListItem* item) {
    // The canvas is reset before each row, so one row's handler choices do not carry into the
    // next.
    Canvas->Font->Assign(Font);
    Canvas->Brush->Color = Color;
    if (OnAdvancedCustomDrawItem && item) {
        TCustomDrawState state;
        if (item->selected_) state << cdsSelected;
        if (item == focused_) state << cdsFocused;
        bool defaultDraw = true;
        OnAdvancedCustomDrawItem(this, item, state, cdPrePaint, defaultDraw);
    }
    // Whatever font the handler left on the canvas is what this row is drawn with.
    return Canvas->Font->Info();
}

void TCustomListView::ColumnClicked(int column) {
    // Clicks are ignored when ColumnClick is off or the column does not exist.
    if (!ColumnClick || column < 0 || column >= Columns->GetCount()) return;
    if (OnColumnClick) OnColumnClick(this, Columns->GetItem(column));
}

void TCustomListView::UserSelect(TListItem* item, TShiftState shift) {
    // A click on no row clears the whole selection.
    if (!item) {
        ClearSelection();
        return;
    }
    // Ctrl toggles just this row and moves the focus to it.
    if (MultiSelect && shift.Contains(ssCtrl)) {
        item->SetSelected(!item->selected_);
    } else if (MultiSelect && shift.Contains(ssShift) && focused_) {
        // Example: focus on row 3 and a shift-click on row 7 selects rows 3 to 7 and clears every
        // other row.
        int a = std::min(focused_->index_, item->index_),
            b = std::max(focused_->index_, item->index_);
        for (TListItem* row : items_->items_)
            row->SetSelected(row->index_ >= a && row->index_ <= b);
        return;  // the anchor stays
    } else {
        // A plain click keeps only this row selected and moves the focus to it.
        for (TListItem* other : items_->items_)
            if (other != item && other->selected_) other->SetSelected(false);
        item->SetSelected(true);
    }
    SetItemFocused(item);
}

void TCustomListView::EditDone(TListItem* item, const AnsiString& text) {
    if (!item) return;
    AnsiString s = text;
    // The handler may change the text before it becomes the caption.
    if (OnEdited) OnEdited(this, item, s);
    item->Caption = s;
    Invalidate();
}

}  // namespace vcl

/*
 * Implements component ownership, the string lists and the sorted list's search. A component joins
 * its owner's list when constructed and frees the components it owns when destroyed. Each edit of
 * a string list ends in Changed, which bumps a version counter and fires OnChange unless an update
 * bracket is open. The sorted list's Add depends on Find returning an insertion point as well as a
 * hit.
 */
#include "platform/vcl/classes.h"

#include <algorithm>

namespace vcl {

// --- TComponent ---------------------------------------------------------------
TComponent::TComponent(TComponent* AOwner) {
    // Appending to the owner's list is what keeps Components in creation order.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Owned components go first, newest first, as the class library frees them.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // Clearing owner_ before the delete keeps the child's destructor from calling
        // RemoveComponent on this list, from which it was already popped.
        last->owner_ = nullptr;
        delete last;
    }
    // Leaves the owner's list so the owner holds no pointer to a freed component.
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::GetComponent(int index) const {
    if (index < 0 || index >= static_cast<int>(components_.size()))
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    for (TComponent* c : components_)
        if (!name.IsEmpty() && SameText(c->Name, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // A component is in at most one owner's list: it leaves its old owner first. Inserting it
    // again into the same owner moves it to the end.
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end()) components_.erase(it);
    // owner_ is cleared even when the component was not in this list.
    component->owner_ = nullptr;
}

// --- TStrings -----------------------------------------------------------------
AnsiString& TStrings::StringsAccess::operator[](int index) const {
    if (index < 0 || index >= owner->GetCount())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    // Every access counts as a change, reads included. Changed runs before the caller writes
    // through the returned reference, so an OnChange handler still sees the line's old text.
    owner->Changed();
    return owner->items_[static_cast<size_t>(index)].text;
}

void TStrings::Changed() {
    ++version_;
    // While a BeginUpdate bracket is open only the version grows, and OnChange waits for the
    // outermost EndUpdate.
    if (updating_ == 0 && OnChange) OnChange(this);
}

void TStrings::EndUpdate() {
    // An EndUpdate at zero does nothing. Only the closing of the outermost bracket fires a single
    // Changed.
    if (updating_ > 0 && --updating_ == 0) Changed();
}

int TStrings::Add(const AnsiString& text) {
    items_.push_back({text});
    Changed();
    return GetCount() - 1;
}

void TStrings::Insert(int index, const AnsiString& text) {
    if (index < 0 || index > GetCount())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    items_.insert(items_.begin() + index, Line{text});
    Changed();
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= GetCount())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    items_.erase(items_.begin() + index);
    Changed();
}

void TStrings::Clear() {
    // Clearing an empty list reports no change.
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

int TStrings::IndexOf(const AnsiString& text) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].text, text)) return static_cast<int>(i);
    return -1;
}

AnsiString TStrings::GetText() const {
    std::string out;
    // Every line gets a CR LF, the last one included, so the lines "a" and "b" give "a\r\nb\r\n".
    for (const Line& line : items_) out += line.text.str() + "\r\n";
    return AnsiString(std::move(out));
}

void TStrings::SetText(AnsiString text) {
    items_.clear();
    const std::string& s = text.str();
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            items_.push_back({AnsiString(s.substr(start, i - start))});
            // A CR LF pair is one break, and a lone CR or LF is one each, so "a\r\n\nb" gives the
            // lines "a", "", "b".
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Text after the last break becomes a final line. A trailing break adds no empty line, so
    // GetText followed by SetText gives back the same lines.
    if (start < s.size()) items_.push_back({AnsiString(s.substr(start))});
    Changed();
}

// --- TStringList ----------------------------------------------------------------
int TStringList::Add(const AnsiString& text) {
    // An unsorted list appends at the end, whatever Duplicates says.
    if (!Sorted) return TStrings::Add(text);
    int index;
    if (Find(text, index)) {
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    // When Find misses, index is the insertion point. Under dupAccept it is the first equal entry,
    // so the new string goes before its duplicates.
    items_.insert(items_.begin() + index, Line{text});
    Changed();
    return index;
}

namespace {
int CompareStrings(const AnsiString& a, const AnsiString& b, bool caseSensitive) {
    return caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}
}  // namespace

bool TStringList::Find(const AnsiString& text, int& index) const {
    // The search assumes the lines are sorted by the same comparison that CaseSensitive selects.
    int low = 0, high = GetCount() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareStrings(items_[static_cast<size_t>(mid)].text, text, CaseSensitive);
        if (c < 0) {
            low = mid + 1;
        } else {
            // On equality the search keeps narrowing to the left, so low ends at the first equal
            // entry. For "a","b","b","c" and "b": mid 1 is equal, so high becomes 0; mid 0 is
            // smaller, so low becomes 1 and the index is 1.
            high = mid - 1;
            if (c == 0) found = true;
        }
    }
    // On a miss low is where the text would go to keep the order, and Add relies on this.
    index = low;
    return found;
}

}  // namespace vcl

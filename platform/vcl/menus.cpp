/*
 * Builds menu trees from items that hold raw pointers to their sub-items and a pointer back to
 * their parent. Destroying an item frees its sub-items and removes it from its parent. TMenu owns
 * a root item and marks it with menu_, which GetMenu reaches by walking up the parents. Any change
 * to the tree or to a check mark bumps the item's version through Changed.
 */
#include "platform/vcl/menus.h"

#include <algorithm>

namespace vcl {
namespace {
PopupRunner g_popupRunner = nullptr;
}  // namespace

void SetPopupRunner(PopupRunner runner) { g_popupRunner = runner; }

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    // Sub-items go with their parent, as the class library frees them.
    while (!items_.empty()) {
        TMenuItem* child = items_.back();
        items_.pop_back();
        // Cleared before delete, so the child's destructor does not search this list or call
        // Changed on an item being destroyed.
        child->parent_ = nullptr;
        delete child;
    }
    if (parent_) {
        auto& siblings = parent_->items_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_->Changed();
    }
}

TMenuItem* TMenuItem::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError("Menu index out of bounds (" + IntToStr(index) + ")");
    return items_[static_cast<size_t>(index)];
}

int TMenuItem::GetMenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

void TMenuItem::Add(TMenuItem* item) { Insert(GetCount(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item || item == this) return;
    // Moves an item that already has a parent. Null and self are ignored.
    if (item->parent_) item->parent_->Remove(item);
    // For example, Insert(99, item) on three sub-items puts the item at index 3.
    index = std::clamp(index, 0, GetCount());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    Changed();
}

void TMenuItem::Clear() {
    while (!items_.empty()) delete items_.back();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenu* TMenuItem::GetMenu() const {
    const TMenuItem* root = this;
    while (root->parent_) root = root->parent_;
    return root->menu_;
}

void TMenuItem::SetChecked(bool value) {
    checked_ = value;
    if (value && RadioItem && parent_) {
        for (TMenuItem* sibling : parent_->items_)
            if (sibling != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex)
                sibling->checked_ = false;
    }
    Changed();
}

void TMenuItem::Click() {
    if (!Enabled) return;
    // A radio item only ever checks itself, while any other item toggles.
    if (AutoCheck) SetChecked(RadioItem ? true : !checked_);
    if (OnClick) OnClick(this);
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortcut) {
    // Returning here skips the whole subtree under a disabled item. A shortcut of 0 never matches.
    if (!Enabled || shortcut == 0) return nullptr;
    // Only a leaf that has a parent matches, so neither the root nor a sub-menu holder is clicked.
    if (ShortCut == shortcut && items_.empty() && parent_) return this;
    for (TMenuItem* child : items_)
        if (TMenuItem* hit = child->FindShortCut(shortcut)) return hit;
    return nullptr;
}

TMenu::TMenu(TComponent* AOwner)
    : TComponent(AOwner), Items(new TMenuItem(nullptr)), items_(Items) {
    items_->menu_ = this;
}

TMenu::~TMenu() = default;

bool TMenu::IsShortCut(TShortCut shortcut) {
    TMenuItem* item = Items->FindShortCut(shortcut);
    if (!item) return false;
    item->Click();
    return true;
}

void TPopupMenu::Popup(int x, int y) {
    if (OnPopup) OnPopup(this);
    // Without an installed runner, only OnPopup fires.
    if (g_popupRunner) g_popupRunner(this, x, y);
}

}  // namespace vcl

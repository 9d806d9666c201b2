// Main and popup menus. Items are components owned by their form, so the
// language files can reach them by name; items may be added at run time.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"

namespace vcl {

class TMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    AnsiString ClassName() const override { return "TMenuItem"; }

    AnsiString Caption;
    AnsiString Hint;
    TShortCut ShortCut = 0;
    bool GetChecked() const { return checked_; }
    // Checking a radio item clears the other items of its group.
    void SetChecked(bool value);
    Property<TMenuItem, bool, &TMenuItem::GetChecked, &TMenuItem::SetChecked> Checked{this};
    bool AutoCheck = false;
    bool RadioItem = false;
    int GroupIndex = 0;
    bool Visible = true;
    bool Enabled = true;
    bool Default = false;
    int ImageIndex = -1;
    TNotifyEvent OnClick;

    int GetCount() const { return static_cast<int>(items_.size()); }
    TMenuItem* GetItem(int index) const;
    TMenuItem* GetParent() const { return parent_; }
    int GetMenuIndex() const;
    ReadProperty<TMenuItem, int, &TMenuItem::GetCount> Count{this};
    IndexedProperty<TMenuItem, TMenuItem*, &TMenuItem::GetItem> Items{this};
    ReadProperty<TMenuItem, TMenuItem*, &TMenuItem::GetParent> Parent{this};
    ReadProperty<TMenuItem, int, &TMenuItem::GetMenuIndex> MenuIndex{this};
    TMenuItem* operator[](int index) const { return GetItem(index); }

    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    // Frees every sub-item.
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    bool IsLine() const { return Caption == "-"; }
    // The menu that holds this item, through its parents.
    TMenu* GetMenu() const;

    // A click: AutoCheck toggles (a radio item checks itself and clears its
    // group), then OnClick. Disabled items ignore it.
    void Click();
    // The item whose shortcut this is, among this item and its sub-items;
    // hidden items count, disabled ones (or under a disabled parent) do not.
    TMenuItem* FindShortCut(TShortCut shortcut);
    uint64_t Version() const { return version_; }
    void Changed() { ++version_; }

private:
    friend class TMenu;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;
    bool checked_ = false;
    std::vector<TMenuItem*> items_;
    uint64_t version_ = 0;
};

enum TMenuAutoFlag { maAutomatic, maManual, maParent };

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    AnsiString ClassName() const override { return "TMenu"; }
    TMenuItem* const Items;
    TCustomImageList* Images = nullptr;
    TMenuAutoFlag AutoHotkeys = maAutomatic;
    // Finds the enabled item with the shortcut and clicks it.
    bool IsShortCut(TShortCut shortcut);

private:
    std::unique_ptr<TMenuItem> items_;
};

class TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
    AnsiString ClassName() const override { return "TMainMenu"; }
};

class TPopupMenu : public TMenu {
public:
    using TMenu::TMenu;
    AnsiString ClassName() const override { return "TPopupMenu"; }
    bool AutoPopup = true;
    TComponent* PopupComponent = nullptr;
    TNotifyEvent OnPopup;
    // Fires OnPopup and shows the menu (on screen with a peer).
    void Popup(int x, int y);
};

// Shows a popup menu on screen (installed by the peers).
using PopupRunner = void (*)(TPopupMenu* menu, int x, int y);
void SetPopupRunner(PopupRunner runner);

}  // namespace vcl

using vcl::TMainMenu;
using vcl::TMenu;
using vcl::TMenuItem;
using vcl::TPopupMenu;
using enum vcl::TMenuAutoFlag;
using vcl::TMenuAutoFlag;

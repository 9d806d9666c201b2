#include <string>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

class MenuTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        // A new form is made for each test, and it is the owner of every item Item creates.
        form = std::make_unique<TForm>(nullptr);
        form->Menu = new TMainMenu(form.get());
        file = Item(form->Menu->Items, "f1", "File");
        recover = Item(file, "x1", "Recover ");
        recover->ShortCut = TextToShortCut("Ctrl+R");
        hidden = Item(file, "C1", "Check Updates ...");
        hidden->Visible = false;
        hidden->ShortCut = ShortCut(VK_F5, TShiftState());
        disabled = Item(file, "V1", "View Info ...");
        disabled->Enabled = false;
        disabled->ShortCut = ShortCut('I', TShiftState() << ssCtrl);
    }
    // The form owns the new item while parent holds it in the menu tree. The ComponentCount test
    // depends on these two being different.
    TMenuItem* Item(TMenuItem* parent, const char* name, const char* caption) {
        auto* item = new TMenuItem(form.get());
        item->Name = name;
        item->Caption = caption;
        item->OnClick = [this](TObject* sender) {
            // Items are recorded by Name, so items created with an empty name would all record the
            // same string.
            clicks.push_back(static_cast<TMenuItem*>(sender)->Name.str());
        };
        parent->Add(item);
        return item;
    }
    std::unique_ptr<TForm> form;
    TMenuItem *file, *recover, *hidden, *disabled;
    std::vector<std::string> clicks;
};

TEST_F(MenuTest, ShortcutsReachTheirItems) {
    struct Case {
        WORD key;
        TShiftState shift;
        const char* clicked;  // nullptr: no item takes it
    };
    // The last two cases show that the shift state must match exactly: R with no modifier, or with
    // Ctrl+Shift, reaches no item.
    const Case cases[] = {
        {'R', TShiftState() << ssCtrl, "x1"},
        {VK_F5, TShiftState(), "C1"},             // a hidden item's shortcut still works
        {'I', TShiftState() << ssCtrl, nullptr},  // a disabled item has none
        {'R', TShiftState(), nullptr},
        {'R', TShiftState() << ssCtrl << ssShift, nullptr},
    };
    for (const Case& c : cases) {
        clicks.clear();
        // IsShortCut reports whether any item took the key, so taken must match whether a click is
        // expected.
        bool taken = form->IsShortCut(c.key, c.shift);
        EXPECT_EQ(taken, c.clicked != nullptr);
        if (c.clicked)
            EXPECT_EQ(clicks, std::vector<std::string>{c.clicked});
        else
            EXPECT_TRUE(clicks.empty());
    }
}

TEST_F(MenuTest, ShortcutUnderADisabledParentIsOff) {
    // Disabling the parent switches off the child's shortcut even though recover itself stays
    // enabled.
    file->Enabled = false;
    EXPECT_FALSE(form->IsShortCut('R', TShiftState() << ssCtrl));
}

TEST_F(MenuTest, ShortcutTextRoundTrips) {
    const char* texts[] = {"Ctrl+R", "Ctrl+O", "F5", "F12", "Shift+Del", "Ctrl+A", "Alt+F4"};
    // Each text converts to a shortcut and back to the same text. Text that names no key gives 0.
    for (const char* t : texts) EXPECT_EQ(ShortCutToText(TextToShortCut(t)), t);
    EXPECT_EQ(TextToShortCut("Bogus"), 0);
}

TEST_F(MenuTest, AutoCheckAndRadioGroups) {
    TMenuItem* view = Item(form->Menu->Items, "V", "View");
    TMenuItem* preview = Item(view, "S1", "Enable Preview");
    preview->AutoCheck = true;
    preview->Checked = true;
    // With AutoCheck set, Click toggles Checked, here from true to false.
    preview->Click();
    EXPECT_FALSE(preview->Checked);
    TMenuItem* lang = Item(view, "L1", "Language");
    TMenuItem* en = Item(lang, "en", "English");
    TMenuItem* de = Item(lang, "de", "Deutsch");
    for (TMenuItem* i : {en, de}) {
        i->RadioItem = true;
        i->AutoCheck = true;
    }
    en->Checked = true;
    // en and de are radio items under the same parent, so checking de by its click unchecks en.
    // The item's own OnClick still runs.
    de->Click();
    EXPECT_TRUE(de->Checked);
    EXPECT_FALSE(en->Checked);
    EXPECT_EQ(clicks.back(), "de");
}

TEST_F(MenuTest, ItemsAddedAndClearedAtRunTime) {
    TMenuItem* lang = Item(form->Menu->Items, "L1", "Language");
    int before = form->ComponentCount;
    for (int i = 0; i < 3; ++i) Item(lang, "", "x");
    EXPECT_EQ(lang->Count, 3);
    // ComponentCount counts the items the form owns, so each Item call adds one. Clear frees the
    // items, which removes them from the owner again.
    EXPECT_EQ(form->ComponentCount, before + 3);
    EXPECT_EQ(lang->Items[2]->MenuIndex, 2);
    lang->Clear();
    EXPECT_EQ(lang->Count, 0);
    EXPECT_EQ(form->ComponentCount, before);  // freed items leave their owner
}

TEST_F(MenuTest, PopupFiresOnPopup) {
    TPopupMenu popup(form.get());
    int popups = 0;
    popup.OnPopup = [&](TObject*) { ++popups; };
    // A single Popup call fires OnPopup once.
    popup.Popup(10, 10);
    EXPECT_EQ(popups, 1);
}

}  // namespace

/*
 * Tests forms and controls headlessly through the TAskForm dialog below. It covers modal runs
 * driven by vcl::DialogScript callbacks, show, hide and close under each close action, and
 * keyboard routing to the default, cancel and focused controls. It also covers key preview, menu
 * shortcuts, and the basic behaviour of page controls, check and radio buttons and combo boxes.
 * The script callback runs while the form is modal. The modal run ends when a button with a
 * ModalResult is clicked or the callback returns a result other than mrNone. TAskForm records
 * OnShow and OnClose in its events field so tests can check which handlers fired.
 */
#include <map>
#include <string>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

// A small dialog as the programs build them: an edit, OK (default) and Cancel.
class TAskForm : public TForm {
public:
    // The form owns all three controls and is their parent, so they count both as its components
    // and as its controls. Ok answers Enter as the default button and Cancel answers Escape.
    explicit TAskForm(TComponent* owner) : TForm(owner) {
        Name = "Form4";
        Edit = new TsEdit(this);
        Edit->Parent = this;
        Ok = new TsButton(this);
        Ok->Parent = this;
        Ok->Default = true;
        Ok->ModalResult = mrOk;
        Cancel = new TsButton(this);
        Cancel->Parent = this;
        Cancel->Cancel = true;
        Cancel->ModalResult = mrCancel;
        OnShow = [this](TObject*) { events.push_back("show"); };
        // The action comes from closeAction, so each test chooses what Close does by setting that
        // field before closing.
        OnClose = [this](TObject*, TCloseAction& action) {
            events.push_back("close");
            action = closeAction;
        };
    }
    AnsiString ClassName() const override { return "TAskForm"; }
    TsEdit* Edit;
    TsButton* Ok;
    TsButton* Cancel;
    std::vector<std::string> events;
    // Starts as caHide, so an untouched form simply hides when closed.
    TCloseAction closeAction = caHide;
};

using Forms = VclTest;

TEST_F(Forms, ScriptedModalFormAnswersThroughItsControls) {
    TAskForm form(nullptr);
    // The callback finds the form already visible and modal. Clicking Ok sets the modal result
    // that ends the run, and returning mrNone leaves that result in place.
    vcl::DialogScript::PushModal([](TCustomForm* f) {
        auto* ask = static_cast<TAskForm*>(f);
        EXPECT_TRUE(ask->Visible);
        EXPECT_TRUE(ask->IsModal());
        ask->Edit->Text = "*.jpg";
        ask->Ok->Click();
        return mrNone;
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.Edit->Text, "*.jpg");
    EXPECT_FALSE(form.Visible);
    EXPECT_FALSE(form.IsModal());
    // Ending the modal run goes through close: OnClose fires after OnShow and the form ends
    // hidden. The log entry carries the form's Name.
    EXPECT_EQ(form.events, (std::vector<std::string>{"show", "close"}));
    EXPECT_EQ(vcl::DialogScript::Log(), (std::vector<AnsiString>{"modal:Form4"}));
}

TEST_F(Forms, ScriptedResultWithoutClicks) {
    TAskForm form(nullptr);
    vcl::DialogScript::PushModal([](TCustomForm*) { return mrYes; });
    EXPECT_EQ(form.ShowModal(), mrYes);
}

TEST_F(Forms, ModalLoopServesTimersAndPostedCalls) {
    TAskForm form(nullptr);
    // Owned by the form, it ticks every 5 ms while the modal run goes on.
    auto* timer = new TTimer(&form);
    timer->Interval = 5;
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        // On the second tick a Cancel click is posted rather than made directly, and the loop runs
        // it, giving mrCancel. The script returns mrNone and clicks nothing, so only the timer and
        // the posted call can end the run.
        if (++ticks == 2) vcl::PostToMainThread([&] { form.Cancel->Click(); });
    };
    vcl::DialogScript::PushModal([](TCustomForm*) { return mrNone; });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_GE(ticks, 2);
}

TEST_F(Forms, UnscriptedModalFormWithoutADisplayIsCancelled) {
    TAskForm form(nullptr);
    // With no script and no display, the modal run returns mrCancel and leaves the form hidden.
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_FALSE(form.Visible);
}

TEST_F(Forms, ShowAndHideFireOncePerChange) {
    TAskForm form(nullptr);
    int hides = 0;
    form.OnHide = [&](TObject*) { ++hides; };
    // The second Show and the second Hide change nothing and fire nothing. Hide does not go
    // through OnClose, so events holds only "show".
    form.Show();
    form.Show();
    form.Hide();
    form.Hide();
    EXPECT_EQ(form.events, (std::vector<std::string>{"show"}));
    EXPECT_EQ(hides, 1);
}

TEST_F(Forms, ShowingAVisibleFormModallyIsRefused) {
    TAskForm form(nullptr);
    form.Show();
    EXPECT_THROW(form.ShowModal(), vcl::EInvalidOperation);
}

TEST_F(Forms, CloseActions) {
    struct Case {
        TCloseAction action;
        bool canClose;
        bool visibleAfter;
    };
    // caNone and caMinimize leave the form visible, and so does a refusal from OnCloseQuery even
    // under caHide; only an allowed caHide hides it. None of these forms is the main form, so the
    // application keeps running.
    const Case cases[] = {{caHide, true, false},
                          {caNone, true, true},
                          {caHide, false, true},
                          {caMinimize, true, true}};
    for (const Case& c : cases) {
        TAskForm form(nullptr);
        form.closeAction = c.action;
        form.OnCloseQuery = [&](TObject*, bool& ok) { ok = c.canClose; };
        form.Show();
        form.Close();
        EXPECT_EQ(form.Visible, c.visibleAfter);
        EXPECT_FALSE(Application->Terminated);
    }
}

TEST_F(Forms, ClosingTheMainFormEndsTheApplication) {
    TAskForm* main = nullptr;
    // A form made through CreateForm is the one whose closing ends the application.
    Application->CreateForm(main);
    main->Show();
    main->Close();
    EXPECT_TRUE(Application->Terminated);
}

TEST_F(Forms, CaFreeReleasesTheFormFromTheLoop) {
    auto* form = new TAskForm(nullptr);
    bool destroyed = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    form->closeAction = caFree;
    form->Show();
    // With caFree the form is not destroyed during Close but when the message loop next runs;
    // nothing here deletes it.
    form->Close();
    EXPECT_FALSE(destroyed);
    Application->ProcessMessages();
    EXPECT_TRUE(destroyed);
}

TEST_F(Forms, EnterAndEscapeReachTheDefaultAndCancelButtons) {
    TAskForm form(nullptr);
    std::vector<std::string> clicks;
    form.Ok->OnClick = [&](TObject*) { clicks.push_back("ok"); };
    form.Cancel->OnClick = [&](TObject*) { clicks.push_back("cancel"); };
    form.Show();
    form.Edit->SetFocus();
    form.KeyInput(VK_RETURN, TShiftState());
    form.KeyInput(VK_ESCAPE, TShiftState());
    // Return with a disabled default button clicks nothing, so ModalResult keeps the mrCancel set
    // by the earlier Cancel click.
    form.Ok->Enabled = false;
    form.KeyInput(VK_RETURN, TShiftState());
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel"}));
    EXPECT_EQ(form.ModalResult, mrCancel);
}

// Escape with the focus on a button other than Cancel left the format
// chooser open.
TEST_F(Forms, EnterPressesTheFocusedButtonAndEscapeAlwaysCancel) {
    struct Case {
        const char* focus;
        WORD key;
        const char* pressed;
    };
    // Return clicks the focused button, or the default button when the focus is on the edit.
    // Escape clicks Cancel wherever the focus is: with the focus on "other", Escape gives
    // "cancel", not "other".
    const Case cases[] = {{"edit", VK_RETURN, "ok"},       {"other", VK_RETURN, "other"},
                          {"cancel", VK_RETURN, "cancel"}, {"edit", VK_ESCAPE, "cancel"},
                          {"other", VK_ESCAPE, "cancel"},  {"ok", VK_ESCAPE, "cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key));
        TAskForm form(nullptr);
        // This extra button has no ModalResult and is neither default nor cancel.
        auto* other = new TsButton(&form);
        other->Parent = &form;
        std::vector<std::string> clicks;
        form.Ok->OnClick = [&](TObject*) { clicks.push_back("ok"); };
        form.Cancel->OnClick = [&](TObject*) { clicks.push_back("cancel"); };
        other->OnClick = [&](TObject*) { clicks.push_back("other"); };
        form.Show();
        const std::map<std::string, TWinControl*> focus{
            {"edit", form.Edit}, {"other", other}, {"cancel", form.Cancel}, {"ok", form.Ok}};
        focus.at(c.focus)->SetFocus();
        form.KeyInput(c.key, TShiftState());
        EXPECT_EQ(clicks, std::vector<std::string>{c.pressed});
    }
}

TEST_F(Forms, KeysGoToTheFocusedControlInOrder) {
    TAskForm form(nullptr);
    auto* list = new TsListView(&form);
    list->Parent = &form;
    std::vector<std::string> events;
    list->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        events.push_back("down " + std::to_string(key));
    };
    list->OnKeyPress = [&](TObject*, char& key) { events.push_back(std::string("press ") + key); };
    list->OnKeyUp = [&](TObject*, WORD& key, TShiftState) {
        events.push_back("up " + std::to_string(key));
    };
    list->SetFocus();
    EXPECT_TRUE(list->Focused());
    form.KeyInput('A', TShiftState(), 'a');
    // The key code 'A' arrives as 65 in key down and key up, and the character given to KeyInput
    // arrives in key press.
    EXPECT_EQ(events, (std::vector<std::string>{"down 65", "press a", "up 65"}));
}

TEST_F(Forms, KeyPreviewLetsTheFormSwallowAKey) {
    TAskForm form(nullptr);
    form.KeyPreview = true;
    form.OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        // With KeyPreview on, the form sees the key first. Zeroing it stops delivery, so Delete
        // never reaches the edit and only Insert is counted.
        if (key == VK_DELETE) key = 0;
    };
    int downs = 0;
    form.Edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++downs; };
    form.Edit->SetFocus();
    form.KeyInput(VK_DELETE, TShiftState());
    form.KeyInput(VK_INSERT, TShiftState());
    EXPECT_EQ(downs, 1);
}

TEST_F(Forms, ShortcutTakesTheKeyBeforeTheFocusedControl) {
    TAskForm form(nullptr);
    form.Menu = new TMainMenu(&form);
    auto* item = new TMenuItem(&form);
    item->ShortCut = ShortCut('A', TShiftState() << ssCtrl);
    // The item is hidden, yet its Ctrl+A shortcut still fires and the edit never gets the key
    // down.
    item->Visible = false;
    int clicks = 0, downs = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    form.Menu->Items->Add(item);
    form.Edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++downs; };
    form.Edit->SetFocus();
    form.KeyInput('A', TShiftState() << ssCtrl);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 0);
}

TEST_F(Forms, ControlsOnTheFormAreComponentsOfTheForm) {
    TAskForm form(nullptr);
    // Components follow creation order, so the edit comes first.
    ASSERT_EQ(form.ComponentCount, 3);
    EXPECT_EQ(form.Components[0]->ClassName(), "TsEdit");
    EXPECT_EQ(form.ControlCount, 3);
    EXPECT_EQ(form.Edit->OwnerForm(), &form);
}

TEST_F(Forms, PageControlShowsAndHidesItsPages) {
    TForm form(nullptr);
    auto* pages = new TsPageControl(&form);
    pages->Parent = &form;
    std::vector<std::string> events;
    TsTabSheet* sheets[3];
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TsTabSheet(&form);
        // Attaching a sheet registers it with the page control, and the first one becomes active.
        // OnShow is set only after attaching, so no "show 0" is recorded.
        sheets[i]->PageControl = pages;
        sheets[i]->Caption = AnsiString("page") + AnsiString(i);
        sheets[i]->OnShow = [&, i](TObject*) { events.push_back("show " + std::to_string(i)); };
        sheets[i]->OnHide = [&, i](TObject*) { events.push_back("hide " + std::to_string(i)); };
    }
    EXPECT_EQ(pages->PageCount, 3);
    EXPECT_EQ(pages->ActivePageIndex, 0);
    // Switching by code hides page 0 and shows page 2; OnChanging is set only afterwards.
    pages->ActivePage = sheets[2];
    pages->OnChanging = [](TObject*, bool& allow) { allow = false; };
    // The handler refuses the change, so the index stays 2 and no events follow.
    pages->UserSelectPage(1);
    EXPECT_EQ(pages->ActivePageIndex, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"hide 0", "show 2"}));
    EXPECT_EQ(pages->Pages[1]->Caption, "page1");
}

TEST_F(Forms, CheckAndRadioButtonsTellOnClick) {
    TForm form(nullptr);
    auto* check = new TsCheckBox(&form);
    check->Parent = &form;
    int checkClicks = 0;
    check->OnClick = [&](TObject*) { ++checkClicks; };
    check->Checked = true;  // a change by code fires OnClick too
    check->Checked = true;  // no change: nothing
    check->Click();         // a user click toggles
    EXPECT_FALSE(check->Checked);
    EXPECT_EQ(checkClicks, 2);
    auto* r1 = new TsRadioButton(&form);
    auto* r2 = new TsRadioButton(&form);
    r1->Parent = &form;
    r2->Parent = &form;
    // Radio buttons that share a parent exclude each other: clicking r2 unchecks r1.
    r1->Checked = true;
    r2->Click();
    EXPECT_FALSE(r1->Checked);
    EXPECT_TRUE(r2->Checked);
}

TEST_F(Forms, ComboBoxIndexAndText) {
    TForm form(nullptr);
    auto* combo = new TsComboBox(&form);
    combo->Items->Add("FAT");
    combo->Items->Add("NTFS");
    EXPECT_EQ(combo->ItemIndex, -1);
    combo->ItemIndex = 1;
    EXPECT_EQ(combo->Text, "NTFS");
    // An index past the two items leaves no selection, -1.
    combo->ItemIndex = 7;
    EXPECT_EQ(combo->ItemIndex, -1);
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    // A user selection fires OnChange once and updates Text to the chosen item.
    combo->UserSelect(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo->Text, "FAT");
}

}  // namespace

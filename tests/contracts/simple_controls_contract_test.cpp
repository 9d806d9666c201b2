// The contract of the small controls (edits, check and radio boxes, buttons,
// combo and list boxes, page controls), headless and with their Qt peers.
#include "tests/contracts/control_contract.h"

namespace {

using contracts::Behaviour;
using contracts::RigBase;
using contracts::Side;

template <class T>
T* Put(RigBase& rig, TWinControl* parent, const char* name, int top) {
    // Put constructs the control with the rig's form as its argument, names it, gives it a 200x24
    // box at x=10 and the given top, and only then puts it on the parent; callers stack controls
    // by passing tops such as 10, 40 and 70.
    auto* control = new T(rig.form.get());
    control->Name = name;
    control->SetBounds(10, top, 200, 24);
    control->Parent = parent;
    // Each control Put makes is added to watched, alongside the ones the rigs add there by hand.
    rig.watched.push_back(control);
    return control;
}

// --- Edits --------------------------------------------------------------------------------
struct EditRig : RigBase {
    // The edit's OnChange handler turns each change into one "Change" entry in log, and the tables
    // compare the log against their expected lists.
    EditRig() : edit(Put<TEdit>(*this, panel, "Edit1", 10)) {
        edit->OnChange = [this](TObject*) { log.push_back("Change"); };
    }
    // Main and Use are this rig's overrides of RigBase: the edit itself, and one typed "x" as the
    // user action on it.
    TWinControl* Main() override { return edit; }
    void Use(Side& side) override { side.Type(edit, "x"); }
    TEdit* edit;
};

// Each entry gives a name, an action on the rig and side, the log entries the action must produce
// and, where given, a check of the end state.
std::vector<Behaviour<EditRig>> EditTable() {
    // text builds such an end check: it captures the wanted string and compares the edit's text to
    // it once the action is done.
    auto text = [](const char* want) {
        return [want](EditRig& r) { EXPECT_EQ(r.edit->GetText().str(), want); };
    };
    return contracts::WithShared<EditRig>({
        {"CodeSetsTheText",
         [](EditRig& r, Side&) { r.edit->Text = "abc"; },
         {"Change"},
         text("abc")},
        {"TheSameTextAgainIsNoChange",
         [](EditRig& r, Side&) {
             // The second assignment of the same text must not fire OnChange, so the expected log
             // holds only one "Change".
             r.edit->Text = "abc";
             r.edit->Text = "abc";
         },
         {"Change"}},
        {"EachKeyChangesTheText",
         [](EditRig& r, Side& s) { s.Type(r.edit, "ab"); },
         {"Change", "Change"},
         text("ab")},
        {"KeysGoOnFromTheTextOfCode",
         [](EditRig& r, Side& s) {
             // Settle runs between the code's assignment and the key, and the expected log counts
             // one "Change" for each step; the key must add to the text set by code, giving "abc".
             r.edit->Text = "ab";
             s.Settle();
             s.Type(r.edit, "c");
         },
         {"Change", "Change"},
         text("abc")},
        {"ReadOnlyTakesNoKeys",
         [](EditRig& r, Side& s) {
             // With ReadOnly set, typing "x" must log nothing and leave the text empty.
             r.edit->ReadOnly = true;
             s.Settle();
             s.Type(r.edit, "x");
         },
         {},
         text("")},
    });
}

// The contract ties the rig type to its table of behaviours.
CONTROL_CONTRACT(EditContract, EditRig, EditTable);

// --- Edits with a button (the folder edit's browse button) ------------------------------------
class TButtonEdit : public TEdit {
public:
    using TEdit::TEdit;
    // TButtonEdit only overrides two hooks: it reports that it has a button and records each
    // button click as "Button" in the log it is given.
    bool HasButton() const override { return true; }
    // log must point at a Log before any button click; ButtonEditRig sets it right after
    // construction.
    void ButtonClick() override { log->push_back("Button"); }
    contracts::Log* log = nullptr;
};

struct ButtonEditRig : RigBase {
    ButtonEditRig() : edit(Put<TButtonEdit>(*this, panel, "Edit1", 10)) {
        edit->log = &log;
        edit->Text = "/tmp";
        // The start text is set before this, and the clear empties the log so behaviours begin
        // from an empty log.
        log.clear();
    }
    TWinControl* Main() override { return edit; }
    void Use(Side& side) override { side.ClickEditButton(edit); }
    TButtonEdit* edit;
};

// The one behaviour expects a click on the edit's button to reach ButtonClick exactly once.
std::vector<Behaviour<ButtonEditRig>> ButtonEditTable() {
    return contracts::WithShared<ButtonEditRig>({
        {"AClickOnTheButtonReachesTheEdit",
         [](ButtonEditRig& r, Side& s) { s.ClickEditButton(r.edit); },
         {"Button"}},
    });
}

CONTROL_CONTRACT(ButtonEditContract, ButtonEditRig, ButtonEditTable);

// --- Check boxes ------------------------------------------------------------------------------
struct CheckRig : RigBase {
    CheckRig() : box(Put<TCheckBox>(*this, panel, "CheckBox1", 10)) {
        box->Caption = "Enable preview";
        // Each click logs "Click"; the table expects code that sets Checked to log it as well, as
        // CodeChecks shows.
        box->OnClick = [this](TObject*) { log.push_back("Click"); };
    }
    TWinControl* Main() override { return box; }
    void Use(Side& side) override { side.Click(box); }
    TCheckBox* box;
};

std::vector<Behaviour<CheckRig>> CheckTable() {
    // checked builds an end check that compares GetChecked with the wanted state.
    auto checked = [](bool want) {
        return [want](CheckRig& r) { EXPECT_EQ(r.box->GetChecked(), want); };
    };
    return contracts::WithShared<CheckRig>({
        {"CodeChecks", [](CheckRig& r, Side&) { r.box->Checked = true; }, {"Click"}, checked(true)},
        {"CheckingTwiceIsOneChange",
         [](CheckRig& r, Side&) {
             // Setting Checked to true a second time changes nothing, so only one "Click" may be
             // logged.
             r.box->Checked = true;
             r.box->Checked = true;
         },
         {"Click"}},
        {"AClickChecks", [](CheckRig& r, Side& s) { s.Click(r.box); }, {"Click"}, checked(true)},
        {"ASecondClickClears",
         [](CheckRig& r, Side& s) {
             // Two user clicks turn the box on and then off again: two "Click" entries, and the
             // box ends unchecked.
             s.Click(r.box);
             s.Click(r.box);
         },
         {"Click", "Click"},
         checked(false)},
    });
}

CONTROL_CONTRACT(CheckBoxContract, CheckRig, CheckTable);

// --- Radio buttons: one group on the panel
// ---------------------------------------------------------
struct RadioRig : RigBase {
    RadioRig() {
        const char* names[] = {"a", "b", "c"};
        // Three radio buttons share the panel as their parent, at tops 10, 40 and 70, named and
        // captioned "a", "b" and "c".
        for (int i = 0; i < 3; ++i) {
            radios[i] = Put<TRadioButton>(*this, panel, names[i], 10 + 30 * i);
            radios[i]->Caption = names[i];
            // Each handler keeps its own copy of the name, so the log tells the buttons apart as
            // "Click a", "Click b" and "Click c".
            radios[i]->OnClick = [this, name = std::string(names[i])](TObject*) {
                log.push_back("Click " + name);
            };
        }
        // Checking "a" here sets the start state; behaviours that leave it alone expect only(0).
        radios[0]->Checked = true;
    }
    // Main and Use act on "b", which is not checked at the start, so the shared user action is a
    // real change.
    TWinControl* Main() override { return radios[1]; }
    void Use(Side& side) override { side.Click(radios[1]); }
    TRadioButton* radios[3];
};

std::vector<Behaviour<RadioRig>> RadioTable() {
    // only(index) checks that the radio at index is checked and the other two are not; the
    // streamed i names the button that failed.
    auto only = [](int index) {
        return [index](RadioRig& r) {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(r.radios[i]->GetChecked(), i == index) << i;
        };
    };
    // A click on "b" must check it alone and log "Click b", a click on the already checked "a"
    // must log nothing, and code checking "c" must log "Click c" just as a click would.
    return contracts::WithShared<RadioRig>({
        {"AClickChecksItAlone",
         [](RadioRig& r, Side& s) { s.Click(r.radios[1]); },
         {"Click b"},
         only(1)},
        {"AClickOnTheCheckedOneIsNoChange",
         [](RadioRig& r, Side& s) { s.Click(r.radios[0]); },
         {},
         only(0)},
        {"CodeChecksAnother",
         [](RadioRig& r, Side&) { r.radios[2]->Checked = true; },
         {"Click c"},
         only(2)},
    });
}

CONTROL_CONTRACT(RadioButtonContract, RadioRig, RadioTable);

// --- What takes clicks: a push button, a tool bar's button, a label ------------------------------
struct ButtonRig : RigBase {
    // The rig gathers three kinds of clickable thing, a push button, a tool button on a tool bar
    // and a label, each logging its own "Click ..." entry.
    ButtonRig() : button(Put<TButton>(*this, panel, "Button1", 10)) {
        button->Caption = "OK";
        button->OnClick = [this](TObject*) { log.push_back("Click button"); };
        bar = Put<TToolBar>(*this, panel, "ToolBar1", 60);
        // Put gave the bar a 200x24 box; SetBounds widens it to 300x40 at top 60, so a 60x30
        // button with its caption fits inside.
        bar->SetBounds(0, 60, 300, 40);
        bar->ButtonWidth = 60;
        bar->ButtonHeight = 30;
        bar->ShowCaptions = true;
        // The tool button is built by hand, because its parent must be the bar rather than the
        // panel.
        tool = new TToolButton(form.get());
        tool->Name = "ToolButton1";
        tool->Caption = "Recover";
        tool->Parent = bar;
        tool->OnClick = [this](TObject*) { log.push_back("Click tool"); };
        watched.push_back(tool);
        // The label is built by hand with its own 100x16 box at top 120, below the bar, which ends
        // at 100.
        label = new TLabel(form.get());
        label->Name = "Label1";
        label->Caption = "Web Site ...";
        label->SetBounds(10, 120, 100, 16);
        label->Parent = panel;
        label->OnClick = [this](TObject*) { log.push_back("Click label"); };
        watched.push_back(label);
    }
    TWinControl* Main() override { return button; }
    void Use(Side& side) override { side.Click(button); }
    TButton* button;
    TToolBar* bar;
    TToolButton* tool;
    TLabel* label;
};

std::vector<Behaviour<ButtonRig>> ButtonTable() {
    return contracts::WithShared<ButtonRig>({
        {"AClickIsOneClick",
         [](ButtonRig& r, Side& s) {
             // One click on each of the three must log exactly one entry each, in this order.
             s.Click(r.button);
             s.Click(r.tool);
             s.Click(r.label);
         },
         {"Click button", "Click tool", "Click label"}},
        {"DisabledOnesTakeNoClick",
         [](ButtonRig& r, Side& s) {
             // All three are disabled and the change is settled before the clicks, and none of the
             // clicks may log anything.
             r.button->Enabled = false;
             r.tool->Enabled = false;
             r.label->Enabled = false;
             s.Settle();
             s.Click(r.button);
             s.Click(r.tool);
             s.Click(r.label);
         },
         {}},
        {"AClickHandsTheModalResultToTheForm",
         [](ButtonRig& r, Side& s) {
             // With ModalResult set to mrOk, the click must still run OnClick and must also leave
             // mrOk in the form's ModalResult.
             r.button->ModalResult = mrOk;
             s.Click(r.button);
         },
         {"Click button"},
         [](ButtonRig& r) { EXPECT_EQ(r.form->ModalResult, mrOk); }},
    });
}

CONTROL_CONTRACT(ButtonContract, ButtonRig, ButtonTable);

// --- Combo boxes ---------------------------------------------------------------------------------
struct ComboRig : RigBase {
    ComboRig() : combo(Put<TComboBox>(*this, panel, "ComboBox1", 10)) {
        // The combo is a drop-down list with three lines; Change and Select are logged separately,
        // so the table can tell choices made by code from choices made by the user.
        combo->Style = csDropDownList;
        for (const char* line : {"alpha", "beta", "gamma"}) combo->Items->Add(line);
        combo->OnChange = [this](TObject*) { log.push_back("Change"); };
        combo->OnSelect = [this](TObject*) { log.push_back("Select"); };
    }
    TWinControl* Main() override { return combo; }
    void Use(Side& side) override { side.Choose(combo, 1); }
    TComboBox* combo;
};

std::vector<Behaviour<ComboRig>> ComboTable() {
    auto chosen = [](int index, const char* text) {
        // chosen checks the index and the shown text together; an index of -1 with empty text
        // means no line is chosen.
        return [index, text](ComboRig& r) {
            EXPECT_EQ(r.combo->GetItemIndex(), index);
            EXPECT_EQ(r.combo->GetText().str(), text);
        };
    };
    // At the start no line is chosen, and setting ItemIndex from code shows "beta" without
    // logging.
    return contracts::WithShared<ComboRig>({
        {"LinesShow", [](ComboRig&, Side&) {}, {}, chosen(-1, "")},
        {"CodeChoosesQuietly",
         [](ComboRig& r, Side&) { r.combo->ItemIndex = 1; },
         {},
         chosen(1, "beta")},
        {"AUserChoiceChangesAndSelects",
         [](ComboRig& r, Side& s) { s.Choose(r.combo, 2); },
         {"Change", "Select"},
         chosen(2, "gamma")},
        {"ChoosingTheChosenLineAgain",
         [](ComboRig& r, Side& s) {
             r.combo->ItemIndex = 1;
             s.Settle();
             s.Choose(r.combo, 1);
         },
         {"Change", "Select"},
         chosen(1, "beta")},
        {"LinesAddedByCodeShow", [](ComboRig& r, Side&) { r.combo->Items->Add("delta"); }, {}},
        {"TypedTextNamingALineChoosesIt",
         [](ComboRig& r, Side& s) {
             r.combo->Style = csDropDown;
             s.Settle();
             s.Type(r.combo, "beta");
         },
         {},
         chosen(1, "beta")},
    });
}

CONTROL_CONTRACT(ComboBoxContract, ComboRig, ComboTable);

// --- List boxes
// ------------------------------------------------------------------------------------
struct ListBoxRig : RigBase {
    ListBoxRig() : lines(Put<TListBox>(*this, panel, "ListBox1", 10)) {
        // The height set by Put is raised to 120 so the list shows several lines.
        lines->Height = 120;
        for (const char* line : {"BMP image", "GIF image", "JPEG image"}) lines->Items->Add(line);
        // Only OnClick is logged, so a user's choice shows in the log as "Click".
        lines->OnClick = [this](TObject*) { log.push_back("Click"); };
    }
    TWinControl* Main() override { return lines; }
    void Use(Side& side) override { side.Choose(lines, 1); }
    TListBox* lines;
};

std::vector<Behaviour<ListBoxRig>> ListBoxTable() {
    auto index = [](int want) {
        return [want](ListBoxRig& r) { EXPECT_EQ(r.lines->GetItemIndex(), want); };
    };
    // Giving the list the focus must not choose a line, and setting ItemIndex from code must not
    // log.
    return contracts::WithShared<ListBoxRig>({
        {"TheFocusChoosesNoLine", [](ListBoxRig& r, Side& s) { s.Focus(r.lines); }, {}, index(-1)},
        {"CodeChoosesQuietly", [](ListBoxRig& r, Side&) { r.lines->ItemIndex = 2; }, {}, index(2)},
        {"AChoiceIsAClick",
         [](ListBoxRig& r, Side& s) { s.Choose(r.lines, 1); },
         {"Click"},
         index(1)},
        {"TheChosenLineAgainIsAClick",
         [](ListBoxRig& r, Side& s) {
             s.Choose(r.lines, 1);
             s.Choose(r.lines, 1);
         },
         {"Click", "Click"},
         index(1)},
        {"ClearingLeavesNoLineChosen",
         [](ListBoxRig& r, Side& s) {
             // Clearing the lines after a choice must leave no line chosen and log nothing.
             r.lines->ItemIndex = 1;
             s.Settle();
             r.lines->Clear();
         },
         {},
         index(-1)},
    });
}

CONTROL_CONTRACT(ListBoxContract, ListBoxRig, ListBoxTable);

// --- Page controls ------------------------------------------------------------------------------
struct PagesRig : RigBase {
    PagesRig() : pages(Put<TPageControl>(*this, panel, "PageControl1", 10)) {
        // SetBounds replaces Put's 200x24 box with 400x200, so there is room for the tabs and the
        // pages.
        pages->SetBounds(10, 10, 400, 200);
        for (const char* caption : {"Messages", "Preview", "Search Results"}) {
            // Each sheet joins the page control through its PageControl property, and the three
            // captions become pages 0, 1 and 2 in this order.
            auto* sheet = new TTabSheet(form.get());
            sheet->Caption = caption;
            sheet->PageControl = pages;
        }
        // OnChanging logs first and then answers with allowChange, so a behaviour can refuse a
        // turn by clearing the flag before it clicks.
        pages->OnChanging = [this](TObject*, bool& allow) {
            log.push_back("Changing");
            allow = allowChange;
        };
        pages->OnChange = [this](TObject*) { log.push_back("Change"); };
    }
    TWinControl* Main() override { return pages; }
    void Use(Side& side) override { side.Choose(pages, 1); }
    TPageControl* pages;
    bool allowChange = true;
};

std::vector<Behaviour<PagesRig>> PagesTable() {
    auto active = [](int want) {
        return [want](PagesRig& r) { EXPECT_EQ(r.pages->GetActivePageIndex(), want); };
    };
    // Setting ActivePageIndex from code turns the page without events, a click on a tab logs
    // "Changing" then "Change", and a click on the tab already active, page 0, logs nothing.
    return contracts::WithShared<PagesRig>({
        {"CodeTurnsThePageQuietly",
         [](PagesRig& r, Side&) { r.pages->ActivePageIndex = 2; },
         {},
         active(2)},
        {"AClickOnATabTurnsThePage",
         [](PagesRig& r, Side& s) { s.Choose(r.pages, 1); },
         {"Changing", "Change"},
         active(1)},
        {"ARefusedTurnStays",
         [](PagesRig& r, Side& s) {
             // With the turn refused, only "Changing" is logged and page 0 stays active.
             r.allowChange = false;
             s.Choose(r.pages, 1);
         },
         {"Changing"},
         active(0)},
        {"TheActiveTabIsNoChange",
         [](PagesRig& r, Side& s) { s.Choose(r.pages, 0); },
         {},
         active(0)},
    });
}

CONTROL_CONTRACT(PageControlContract, PagesRig, PagesTable);

}  // namespace

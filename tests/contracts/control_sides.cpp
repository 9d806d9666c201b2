/*
 * Works out, from a control's own state, what a user is taken to see of it, and provides the side
 * that has no display. Model looks at the control's dynamic type and fills only the fields that
 * kind shows; the headless side's Shown returns Model itself, so on that side a watched control
 * always matches, and what the table tests there is the events and checks. Every control input the
 * headless side delivers first passes TakesInput, so a control that is not showing, or that has a
 * disabled parent, gets nothing. HeadlessSide clears the peer factory for its lifetime and puts
 * the saved one back when destroyed.
 */
#include "tests/contracts/control_sides.h"

namespace contracts {

// GoogleTest prints this when two Seen values differ; it writes every field, so a failing
// comparison shows which one disagrees.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "{text \"" << seen.text << "\", checked " << seen.checked << ", index " << seen.index
         << ", items [";
    for (const std::string& item : seen.items) *out << '"' << item << "\" ";
    *out << "], selected [";
    for (int row : seen.selected) *out << row << ' ';
    *out << "], enabled " << seen.enabled << ", visible " << seen.visible << ", focused "
         << seen.focused << '}';
}

namespace {

bool EnabledWithParents(TControl* control) {
    // Walks up through GetParent until it runs out; any disabled ancestor makes the control count
    // as disabled, e.g. an enabled edit inside a disabled panel gives false.
    for (TControl* c = control; c; c = c->GetParent())
        if (!c->Enabled) return false;
    return true;
}

// Both Showing and the enabled chain must hold; this is the one gate every headless control input
// passes.
bool TakesInput(TControl* control) { return control->Showing() && EnabledWithParents(control); }

void ListViewModel(TCustomListView* list, Seen& seen) {
    // Each row becomes its caption, with "[x] " or "[ ] " in front only when the list shows check
    // boxes; selected rows add their row numbers in row order, and index stays -1 when no item is
    // focused.
    for (int row = 0; row < list->Items->GetCount(); ++row) {
        TListItem* item = list->Items->GetItem(row);
        std::string mark = list->Checkboxes ? (item->Checked ? "[x] " : "[ ] ") : "";
        seen.items.push_back(mark + item->Caption.str());
        if (item->GetSelected()) seen.selected.push_back(row);
    }
    if (TListItem* focused = list->GetItemFocused()) seen.index = focused->GetIndex();
}

void TreeModel(TCustomTreeView* tree, Seen& seen) {
    // Walks every node in order through GetNext but keeps only those IsVisible reports, so the
    // items list holds just the lines that show; index stays -1 when nothing is selected.
    for (TTreeNode* node = tree->Items->GetFirstNode(); node; node = node->GetNext()) {
        if (!node->IsVisible()) continue;
        seen.items.push_back(NodeLine(node->Text.str(), node->GetLevel(), node->GetHasChildren(),
                                      node->GetExpanded()));
    }
    if (TTreeNode* selected = tree->GetSelected()) seen.index = selected->GetAbsoluteIndex();
}

}  // namespace

// Two spaces per level: NodeLine("Docs", 2, true, false) gives four spaces, then "Docs +"; a leaf
// at level 0 is its text alone.
std::string NodeLine(const std::string& text, int level, bool hasChildren, bool expanded) {
    std::string line(static_cast<size_t>(level) * 2, ' ');
    line += text;
    if (hasChildren) line += expanded ? " -" : " +";
    return line;
}

// The casts are tried in order and the first match wins; a control matching none falls back to its
// Caption. Enabled and visible are filled for every kind, focused only for windowed controls.
Seen Model(TControl* control) {
    Seen seen;
    seen.enabled = EnabledWithParents(control);
    seen.visible = control->Showing();
    if (auto* win = dynamic_cast<TWinControl*>(control)) seen.focused = win->Focused();
    if (auto* box = dynamic_cast<TCheckBox*>(control)) {
        seen.text = box->Caption.str();
        seen.checked = box->GetChecked();
    } else if (auto* radio = dynamic_cast<TRadioButton*>(control)) {
        seen.text = radio->Caption.str();
        seen.checked = radio->GetChecked();
    } else if (auto* combo = dynamic_cast<TComboBox*>(control)) {
        for (int i = 0; i < combo->Items->GetCount(); ++i)
            seen.items.push_back(combo->Items->Strings[i].str());
        seen.index = combo->GetItemIndex();
        seen.text = combo->GetText().str();
    } else if (auto* lines = dynamic_cast<TListBox*>(control)) {
        for (int i = 0; i < lines->Items->GetCount(); ++i)
            seen.items.push_back(lines->Items->Strings[i].str());
        seen.index = lines->GetItemIndex();
    } else if (auto* edit = dynamic_cast<TCustomEdit*>(control)) {
        seen.text = edit->GetText().str();
    } else if (auto* list = dynamic_cast<TCustomListView*>(control)) {
        ListViewModel(list, seen);
    } else if (auto* tree = dynamic_cast<TCustomTreeView*>(control)) {
        TreeModel(tree, seen);
    } else if (auto* pages = dynamic_cast<TPageControl*>(control)) {
        for (int i = 0; i < pages->GetPageCount(); ++i)
            seen.items.push_back(pages->GetPage(i)->Caption.str());
        seen.index = pages->GetActivePageIndex();
    } else {
        seen.text = control->Caption.str();
    }
    return seen;
}

// A menu item has no parent chain here: focused, index and items keep their defaults.
Seen Model(TMenuItem* item) {
    Seen seen;
    seen.text = item->Caption.str();
    seen.checked = item->GetChecked();
    // A hidden item can be used no more than a disabled one.
    seen.enabled = item->Visible && item->Enabled;
    seen.visible = item->Visible;
    return seen;
}

namespace {

// The model's own input entry points, called as the peers call them. The
// side stands for a platform without a display: as a platform does, it
// delivers input only to a control that shows and is enabled, along with
// every parent.
class HeadlessSide : public Side {
public:
    // Controls made while the side lives get no peer, also in a program that
    // has started the Qt peers.
    HeadlessSide() : factory_(vcl::GetPeerFactory()) { vcl::SetPeerFactory(nullptr); }
    // Puts back the factory saved at construction, so a Qt side made later in the same process
    // gets peers again.
    ~HeadlessSide() override { vcl::SetPeerFactory(factory_); }
    std::string Name() const override { return "Headless"; }
    bool OnScreen() const override { return false; }
    void Settle() override { Application->ProcessMessages(); }

    void Click(TControl* control) override {
        if (TakesInput(control)) control->Click();
    }
    void ClickEditButton(TCustomEdit* edit) override {
        // An edit without a button ignores the click rather than raising anything.
        if (TakesInput(edit) && edit->HasButton()) edit->ButtonClick();
    }
    // The model has no entry point for keys that become text: a key sets the
    // whole text, as the peer does, where a user can type.
    void Type(TWinControl* control, const std::string& text) override {
        if (!TakesInput(control)) return;
        for (char ch : text) {
            const AnsiString key(std::string(1, ch));
            // A read-only edit ignores the keys, while a combo box takes them whatever its state;
            // the text is set once per character, so typing "ab" into "x" sets "xa", then "xab".
            if (auto* edit = dynamic_cast<TCustomEdit*>(control); edit && !edit->ReadOnly)
                edit->SetText(edit->GetText() + key);
            if (auto* combo = dynamic_cast<TComboBox*>(control))
                combo->SetText(combo->GetText() + key);
        }
    }
    void Choose(TWinControl* control, int index) override {
        if (!TakesInput(control)) return;
        // A combo box and a page control go through their user-selection entry points; a list box
        // has its index set before Click, so its click handler already sees the new line.
        if (auto* combo = dynamic_cast<TComboBox*>(control)) combo->UserSelect(index);
        if (auto* lines = dynamic_cast<TListBox*>(control)) {
            lines->SetItemIndex(index);
            lines->Click();
        }
        if (auto* pages = dynamic_cast<TPageControl*>(control)) pages->UserSelectPage(index);
    }
    void ClickRow(TCustomListView* list, int row, TShiftState shift) override {
        if (!TakesInput(list)) return;
        // The shift state goes to UserSelect with the item, and Click comes after, so click
        // handlers see the selection already changed.
        list->UserSelect(list->Items->GetItem(row), shift);
        list->Click();
    }
    void ClickCheck(TCustomListView* list, int row) override {
        if (!TakesInput(list)) return;
        TListItem* item = list->Items->GetItem(row);
        // The check is toggled directly, with no change to which rows are selected.
        item->Checked = !item->Checked;
        list->Click();
    }
    void ClickNode(TTreeNode* node) override {
        TCustomTreeView* tree = node->GetTreeView();
        if (!TakesInput(tree)) return;
        tree->SetSelected(node);
        tree->Click();
    }
    void ClickExpander(TTreeNode* node) override {
        // The expander toggles the node, passing false as VCL's Recurse argument so only this node
        // opens or closes, not its descendants.
        if (!TakesInput(node->GetTreeView())) return;
        if (node->GetExpanded())
            node->Collapse(false);
        else
            node->Expand(false);
        node->GetTreeView()->Click();
    }
    // Unlike the control inputs, no TakesInput gate is applied to a menu item here.
    void ClickMenuItem(TMenuItem* item) override { item->Click(); }
    void Focus(TWinControl* control) override {
        TCustomForm* form = control->OwnerForm();
        // Focus is given through the owning form's ActiveControl; a control with no owner form, or
        // one that takes no input, stays unfocused.
        if (form && TakesInput(control)) form->ActiveControl = control;
    }

    // On this side a watched control is compared with its own model, so it can never disagree.
    Seen Shown(TControl* control) override { return Model(control); }
    Seen Shown(TMenuItem* item) override { return Model(item); }

private:
    // The factory that was current when this side was made, restored by the destructor.
    vcl::PeerFactory factory_;
};

}  // namespace

std::unique_ptr<Side> MakeSide(SideKind kind) {
    // Any kind other than Qt gets the headless side.
    if (kind == SideKind::Qt) return MakeQtSide();
    return std::make_unique<HeadlessSide>();
}

// These names begin each test's name, e.g. Qt_FocusByCode.
std::string NameOf(SideKind kind) { return kind == SideKind::Headless ? "Headless" : "Qt"; }

}  // namespace contracts

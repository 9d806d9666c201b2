// The contract of the views and menus (list views in the report and the list
// style, which have peers of two kinds, the tree view, main-menu items),
// headless and with their Qt peers.
#include "tests/contracts/control_contract.h"

namespace {

using contracts::Behaviour;
using contracts::RigBase;
using contracts::Side;

// --- List views --------------------------------------------------------------------------
struct ListRig : RigBase {
    // ListRig builds one list view in the given style: it allows several selected rows, has check
    // boxes, is read-only, and has five rows "row0" to "row4" under one column 200 wide.
    explicit ListRig(TViewStyle style) : list(new TListView(form.get())) {
        list->Name = "ListView1";
        list->ViewStyle = style;
        list->MultiSelect = true;
        list->Checkboxes = true;
        list->ReadOnly = true;
        list->SetBounds(10, 10, 400, 250);
        list->Columns->Add()->Caption = "File Name";
        list->Columns->Items[0]->Width = 200;
        for (int i = 0; i < 5; ++i) list->Items->Add()->Caption = "row" + IntToStr(i);
        // The handlers are set only after the rows are added, so adding the rows logs nothing.
        list->Parent = panel;
        // Each change of selection logs "Select <index> on" or "off", and each deletion logs the
        // row's caption, such as "Delete row2".
        list->OnSelectItem = [this](TObject*, TListItem* item, bool on) {
            log.push_back("Select " + std::to_string(item->GetIndex()) + (on ? " on" : " off"));
        };
        list->OnClick = [this](TObject*) { log.push_back("Click"); };
        list->OnDeletion = [this](TObject*, TListItem* item) {
            log.push_back("Delete " + item->Caption.str());
        };
        watched.push_back(list);
    }
    TWinControl* Main() override { return list; }
    void Use(Side& side) override { side.ClickRow(list, 1); }
    TListView* list;
};

// ReportRig and FlowRig differ only in view style, so the same table runs against the report style
// and the list style.
struct ReportRig : ListRig {
    ReportRig() : ListRig(vsReport) {}
};
struct FlowRig : ListRig {
    FlowRig() : ListRig(vsList) {}
};

template <class Rig>
std::vector<Behaviour<Rig>> ListTable() {
    // selected collects the indices of the selected rows in order and checks them and SelCount;
    // for {1, 3}, rows 1 and 3 must be the only ones selected and SelCount must be 2.
    auto selected = [](std::vector<int> want) {
        return [want](Rig& r) {
            std::vector<int> rows;
            for (int i = 0; i < r.list->Items->GetCount(); ++i)
                if (r.list->Items->GetItem(i)->GetSelected()) rows.push_back(i);
            EXPECT_EQ(rows, want);
            EXPECT_EQ(r.list->SelCount, static_cast<int>(want.size()));
        };
    };
    // Inserting a row from code must log nothing, and selecting row 2 from code must log "Select 2
    // on".
    return contracts::WithShared<Rig>({
        {"RowsAddedByCodeShow",
         [](Rig& r, Side&) { r.list->Items->Insert(2)->Caption = "inserted"; },
         {}},
        {"ASelectionByCodeShows",
         [](Rig& r, Side&) { r.list->Items->Item[2]->Selected = true; },
         {"Select 2 on"},
         selected({2})},
        {"AClickSelectsTheRowAlone",
         [](Rig& r, Side& s) {
             // Row 1 is selected from code first; a plain click on row 3 must log "Select 1 off"
             // before "Select 3 on", and "Click" comes last.
             r.list->Items->Item[1]->Selected = true;
             s.Settle();
             s.ClickRow(r.list, 3);
         },
         {"Select 1 on", "Select 1 off", "Select 3 on", "Click"},
         selected({3})},
        {"CtrlClickAddsARow",
         [](Rig& r, Side& s) {
             // A Ctrl-click keeps row 1 and adds row 3; each click logs its own "Click" after its
             // selection entries.
             s.ClickRow(r.list, 1);
             s.ClickRow(r.list, 3, TShiftState() << ssCtrl);
         },
         {"Select 1 on", "Click", "Select 3 on", "Click"},
         selected({1, 3})},
        {"ShiftClickSelectsTheRun",
         [](Rig& r, Side& s) {
             // A Shift-click from row 1 to row 2 selects the run between them; only row 2 is new,
             // so only "Select 2 on" is logged for it.
             s.ClickRow(r.list, 1);
             s.ClickRow(r.list, 2, TShiftState() << ssShift);
         },
         {"Select 1 on", "Click", "Select 2 on", "Click"},
         selected({1, 2})},
        {"ClearingTheSelectionByCode",
         [](Rig& r, Side& s) {
             // SelectAll logs an "on" entry for each row from 0 to 4, and ClearSelection then logs
             // an "off" entry for each row in the same order.
             r.list->SelectAll();
             s.Settle();
             r.list->ClearSelection();
         },
         {"Select 0 on", "Select 1 on", "Select 2 on", "Select 3 on", "Select 4 on", "Select 0 off",
          "Select 1 off", "Select 2 off", "Select 3 off", "Select 4 off"},
         selected({})},
        {"DeletingASelectedRow",
         [](Rig& r, Side& s) {
             // Deleting the selected row 2 must log "Delete row2" with no "Select 2 off" entry,
             // and must leave no row selected.
             r.list->Items->Item[2]->Selected = true;
             s.Settle();
             r.list->Items->Delete(2);
         },
         {"Select 2 on", "Delete row2"},
         selected({})},
        {"AClickOnACheckBoxTicksTheRow",
         [](Rig& r, Side& s) { s.ClickCheck(r.list, 2); },
         {"Click"},
         [](Rig& r) { EXPECT_TRUE(r.list->Items->Item[2]->Checked); }},
    });
}

// Every behaviour runs for both styles, among them the click on row 2's check box, which must log
// only "Click" and leave the row ticked.
CONTROL_CONTRACT(ReportListContract, ReportRig, ListTable<ReportRig>);
CONTROL_CONTRACT(FlowListContract, FlowRig, ListTable<FlowRig>);

// --- Tree views -----------------------------------------------------------------------------
struct TreeRig : RigBase {
    // The tree has two nodes at the top, root and other; root holds a and b, and b holds b1.
    TreeRig() : tree(new TTreeView(form.get())) {
        tree->Name = "TreeView1";
        tree->SetBounds(10, 10, 300, 250);
        tree->Parent = panel;
        root = tree->Items->AddChild(nullptr, "root");
        a = tree->Items->AddChild(root, "a");
        b = tree->Items->AddChild(root, "b");
        tree->Items->AddChild(b, "b1");
        other = tree->Items->AddChild(nullptr, "other");
        // named logs the event's name and the node's text, or "none" when the node is null.
        auto named = [this](const char* what, TTreeNode* node) {
            log.push_back(std::string(what) + " " + (node ? node->Text.str() : "none"));
        };
        // OnChanging and OnExpanding answer with the rig's flags, so behaviours can refuse a
        // change or an expansion; OnCollapsing ignores its allow argument.
        tree->OnChanging = [this, named](TObject*, TTreeNode* node, bool& allow) {
            named("Changing", node);
            allow = allowChange;
        };
        tree->OnChange = [named](TObject*, TTreeNode* node) { named("Change", node); };
        tree->OnExpanding = [this, named](TObject*, TTreeNode* node, bool& allow) {
            named("Expanding", node);
            allow = allowExpand;
        };
        tree->OnExpanded = [named](TObject*, TTreeNode* node) { named("Expanded", node); };
        tree->OnCollapsing = [named](TObject*, TTreeNode* node, bool&) {
            named("Collapsing", node);
        };
        tree->OnCollapsed = [named](TObject*, TTreeNode* node) { named("Collapsed", node); };
        tree->OnClick = [this](TObject*) { log.push_back("Click"); };
        watched.push_back(tree);
    }
    TWinControl* Main() override { return tree; }
    void Use(Side& side) override { side.ClickNode(other); }
    TTreeView* tree;
    TTreeNode *root, *a, *b, *other;
    bool allowChange = true;
    bool allowExpand = true;
};

std::vector<Behaviour<TreeRig>> TreeTable() {
    auto selected = [](const char* want) {
        return [want](TreeRig& r) {
            // The end check compares the selected node's text, or "none" when no node is selected.
            TTreeNode* node = r.tree->GetSelected();
            EXPECT_EQ(node ? node->Text.str() : "none", want);
        };
    };
    // Giving the tree the focus selects nothing; selecting from code logs "Changing" and "Change"
    // but no "Click".
    return contracts::WithShared<TreeRig>({
        {"TheFocusSelectsNoNode",
         [](TreeRig& r, Side& s) { s.Focus(r.tree); },
         {},
         selected("none")},
        {"CodeSelectsANode",
         [](TreeRig& r, Side&) { r.tree->Selected = r.other; },
         {"Changing other", "Change other"},
         selected("other")},
        {"AClickSelectsTheNode",
         [](TreeRig& r, Side& s) { s.ClickNode(r.root); },
         {"Changing root", "Change root", "Click"},
         selected("root")},
        {"ARefusedChangeKeepsTheSelection",
         [](TreeRig& r, Side& s) {
             // other is selected from code, and then a click on root is refused: the log gets
             // "Changing root" and "Click" but no "Change root", and other stays selected.
             r.tree->Selected = r.other;
             r.allowChange = false;
             s.Settle();
             s.ClickNode(r.root);
         },
         {"Changing other", "Change other", "Changing root", "Click"},
         selected("other")},
        {"TheExpanderOpensTheNode",
         [](TreeRig& r, Side& s) { s.ClickExpander(r.root); },
         {"Expanding root", "Expanded root", "Click"}},
        {"ARefusedExpansionStaysClosed",
         [](TreeRig& r, Side& s) {
             // A refused expansion logs only "Expanding root" and "Click".
             r.allowExpand = false;
             s.ClickExpander(r.root);
         },
         {"Expanding root", "Click"}},
        {"TheExpanderClosesTheNode",
         [](TreeRig& r, Side& s) {
             // Expand(false) opens root from code, logging Expanding and Expanded, and the click
             // on the expander then closes it.
             r.root->Expand(false);
             s.Settle();
             s.ClickExpander(r.root);
         },
         {"Expanding root", "Expanded root", "Collapsing root", "Collapsed root", "Click"}},
        {"ClosingAboveTheSelection",
         [](TreeRig& r, Side& s) {
             // With a selected inside root, closing root logs only the collapse events and
             // "Click"; the next behaviour expects that expanding b from code while root is closed
             // still logs both events for b.
             r.root->Expand(false);
             r.tree->Selected = r.a;
             s.Settle();
             s.ClickExpander(r.root);
         },
         {"Expanding root", "Expanded root", "Changing a", "Change a", "Collapsing root",
          "Collapsed root", "Click"}},
        {"ExpandingByCodeBelowAClosedNode",
         [](TreeRig& r, Side&) { r.b->Expand(false); },
         {"Expanding b", "Expanded b"}},
        {"DeletingTheSelectedNode",
         [](TreeRig& r, Side& s) {
             // Deleting the selected node must leave no node selected and must log no further
             // Changing or Change.
             r.tree->Selected = r.other;
             s.Settle();
             r.other->Delete();
         },
         {"Changing other", "Change other"},
         selected("none")},
    });
}

CONTROL_CONTRACT(TreeViewContract, TreeRig, TreeTable);

// --- Main-menu items --------------------------------------------------------------------------
struct MenuRig : RigBase {
    // The form gets a main menu with a "&File" item that holds four items: one with Ctrl+O as its
    // shortcut, one that checks itself, one disabled and one hidden.
    MenuRig() {
        form->Menu = new TMainMenu(form.get());
        auto* file = Item(form->Menu->Items, "&File");
        open = Item(file, "&Open");
        open->ShortCut = TextToShortCut("Ctrl+O");
        toggle = Item(file, "Show &Deleted");
        toggle->AutoCheck = true;
        off = Item(file, "Disabled");
        off->Enabled = false;
        hidden = Item(file, "Hidden");
        hidden->Visible = false;
        watchedItems = {file, open, toggle, off, hidden};
    }
    // Item creates each menu item on the form and adds it to the given parent; its OnClick logs
    // "Click " followed by the caption, and the caption pointer is kept, which works for the
    // string literals passed here.
    TMenuItem* Item(TMenuItem* parent, const char* caption) {
        auto* item = new TMenuItem(form.get());
        item->Caption = caption;
        item->OnClick = [this, caption](TObject*) {
            log.push_back(std::string("Click ") + caption);
        };
        parent->Add(item);
        return item;
    }
    // The panel stands in as Main and Use does nothing, since the items tested here are menu
    // items.
    TWinControl* Main() override { return panel; }
    void Use(Side&) override {}
    TMenuItem *open, *toggle, *off, *hidden;
};

std::vector<Behaviour<MenuRig>> MenuTable() {
    // This table is returned as it stands, without WithShared, unlike the other tables.
    return {
        {"ItemsShow", [](MenuRig&, Side&) {}, {}},
        {"AClickRunsTheItem",
         [](MenuRig& r, Side& s) { s.ClickMenuItem(r.open); },
         {"Click &Open"}},
        {"AClickTicksAnAutoCheckItem",
         [](MenuRig& r, Side& s) {
             // Three clicks on the AutoCheck item log three entries and toggle it on, off and on
             // again, so it ends checked.
             s.ClickMenuItem(r.toggle);
             s.Settle();
             s.ClickMenuItem(r.toggle);
             s.Settle();
             s.ClickMenuItem(r.toggle);
         },
         {"Click Show &Deleted", "Click Show &Deleted", "Click Show &Deleted"},
         [](MenuRig& r) { EXPECT_TRUE(r.toggle->GetChecked()); }},
        {"ADisabledItemTakesNoClick", [](MenuRig& r, Side& s) { s.ClickMenuItem(r.off); }, {}},
        {"ChangesByCodeShow",
         [](MenuRig& r, Side&) {
             // Changes from code to the caption, the Enabled state, the check and the visibility
             // must log nothing.
             r.open->Caption = "&Open ...";
             r.open->Enabled = false;
             r.toggle->Checked = true;
             r.hidden->Visible = true;
         },
         {}},
    };
}

CONTROL_CONTRACT(MenuItemContract, MenuRig, MenuTable);

}  // namespace

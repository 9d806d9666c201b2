/*
 * Tests of the form layer's components: ownership and creation order, exact class names, the
 * application's forms, alignment of children inside a parent, size constraints, string lists and
 * rich text. Each test runs under VclTest, which resets Application and clears the dialog scripts
 * before and after it.
 */
#include <memory>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

using Components = VclTest;

// Components are listed in the order they were created with their owner, and deleting one removes
// it from that list.
TEST_F(Components, OwnerKeepsCreationOrderAndFreesWhatItOwns) {
    auto form = std::make_unique<TForm>(nullptr);
    auto* a = new TsButton(form.get());
    a->Name = "sButton1";
    auto* b = new TLabel(form.get());
    auto* c = new TMenuItem(form.get());
    c->Name = "L1";
    ASSERT_EQ(form->ComponentCount, 3);
    EXPECT_EQ(form->Components[0], a);
    EXPECT_EQ(form->Components[1], b);
    EXPECT_EQ(form->Components[2], c);
    EXPECT_EQ(a->Owner, form.get());
    // Lookup by name ignores case: "l1" finds the menu item named "L1".
    EXPECT_EQ(form->FindComponent("l1"), c);
    // Deleting b, the middle component, shifts c from index 2 down to 1; index 5 is then out of
    // range and throws EListError.
    delete b;
    ASSERT_EQ(form->ComponentCount, 2);
    EXPECT_EQ(form->Components[1], c);
    EXPECT_THROW(form->Components[5], vcl::EListError);
}

TEST_F(Components, ClassNamesAreExact) {
    TForm owner(nullptr);
    struct Case {
        TComponent* component;
        const char* name;
    };
    // Every component is created with owner, which frees them all when it goes out of scope.
    const Case cases[] = {
        {new TLabel(&owner), "TLabel"},
        {new TsLabel(&owner), "TsLabel"},
        {new TsButton(&owner), "TsButton"},
        {new TButton(&owner), "TButton"},
        {new TsListView(&owner), "TsListView"},
        {new TListView(&owner), "TListView"},
        {new TsTreeView(&owner), "TsTreeView"},
        {new TsComboBox(&owner), "TsComboBox"},
        {new TsPageControl(&owner), "TsPageControl"},
        {new TsTabSheet(&owner), "TsTabSheet"},
        {new TsListBox(&owner), "TsListBox"},
        {new TsCheckBox(&owner), "TsCheckBox"},
        {new TsWebLabel(&owner), "TsWebLabel"},
        {new TsGroupBox(&owner), "TsGroupBox"},
        {new TsRadioButton(&owner), "TsRadioButton"},
        {new TMenuItem(&owner), "TMenuItem"},
        {new TToolButton(&owner), "TToolButton"},
        {new TsPanel(&owner), "TsPanel"},
        {new TsSkinProvider(&owner), "TsSkinProvider"},
        {new TsSkinManager(&owner), "TsSkinManager"},
        {new TImageList(&owner), "TImageList"},
        {new TTimer(&owner), "TTimer"},
        {new TsProgressBar(&owner), "TsProgressBar"},
        {new TsRichEdit(&owner), "TsRichEdit"},
    };
    // ClassName gives the most derived class, so a TsLabel reports "TsLabel", not "TLabel".
    for (const Case& c : cases) EXPECT_EQ(c.component->ClassName(), c.name);
    // A skinned control is still the control it extends.
    EXPECT_NE(dynamic_cast<TLabel*>(cases[1].component), nullptr);
}

// CreateForm adds each form to Application's components; the first form becomes MainForm, and a
// later form does not replace it.
TEST_F(Components, ApplicationOwnsFormsAndTheFirstIsMain) {
    TForm* first = nullptr;
    TForm* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm, first);
    EXPECT_EQ(Application->ComponentCount, 2);
    EXPECT_EQ(Application->Components[1], second);
}

// On an 800×600 form, the top panel takes the full width and 50 px, and the status bar sits at top
// 600 - 19 = 581. The left panel fills the 531 px between them at 200 px wide, and the client
// panel takes the remaining 800 - 200 = 600 px.
TEST_F(Components, AlignedChildrenShareTheParent) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 800, 600);
    auto* top = new TPanel(&form);
    top->Align = alTop;
    top->Height = 50;
    auto* bottom = new TStatusBar(&form);
    auto* left = new TPanel(&form);
    left->Align = alLeft;
    left->Width = 200;
    auto* client = new TPanel(&form);
    client->Align = alClient;
    // Align is set before parenting here, and the layout applies as each control joins the form.
    for (TControl* c : {static_cast<TControl*>(top), static_cast<TControl*>(bottom),
                        static_cast<TControl*>(left), static_cast<TControl*>(client)})
        c->Parent = &form;
    EXPECT_EQ(top->Width, 800);
    EXPECT_EQ(bottom->Top, 600 - 19);
    EXPECT_EQ(left->Top, 50);
    EXPECT_EQ(left->Height, 600 - 50 - 19);
    EXPECT_EQ(client->Left, 200);
    EXPECT_EQ(client->Width, 600);
    // Widening the form realigns at once: the client panel grows to 1000 - 200 = 800.
    form.SetBounds(0, 0, 1000, 600);
    EXPECT_EQ(client->Width, 800);
}

// A resize handler that sizes panels by assignment, as a main window does
// for its tree and upper area: the panels and what fills them follow at once,
// and again on every later resize.
TEST_F(Components, SizesAssignedInTheResizeHandlerReachTheAlignedChildren) {
    TForm form(nullptr);
    auto* upper = new TPanel(&form);
    upper->Align = alTop;
    upper->Parent = &form;
    auto* left = new TPanel(&form);
    left->Align = alLeft;
    left->Parent = upper;
    auto* tree = new TPanel(&form);
    tree->Parent = left;
    tree->Align = alClient;  // set after parenting, as form files do
    auto* splitter = new TSplitter(&form);
    splitter->Align = alLeft;
    splitter->Width = 5;
    splitter->Parent = upper;
    auto* right = new TPanel(&form);
    right->Align = alClient;
    right->Parent = upper;
    int treeResizes = 0;
    tree->OnResize = [&](TObject*) { ++treeResizes; };
    form.OnResize = [&](TObject*) {
        left->Width = form.Width / 3 - 90;
        upper->Height = form.Height - 300;
    };
    // For width 840, left and tree get 840 / 3 - 90 = 190, and the 5 px splitter sits at 190. The
    // right panel starts at 195 and is 645 wide. Height 627 - 300 = 327 reaches both upper and
    // tree.
    for (int width : {840, 1200, 700}) {
        SCOPED_TRACE(width);
        form.SetBounds(0, 0, width, 627);
        EXPECT_EQ(upper->Height, 327);
        EXPECT_EQ(tree->Width, width / 3 - 90);
        EXPECT_EQ(tree->Height, 327);
        EXPECT_EQ(splitter->Left, width / 3 - 90);
        EXPECT_EQ(right->Left, width / 3 - 85);
        EXPECT_EQ(right->Width, width - (width / 3 - 85));
    }
    // The tree's OnResize fires once per SetBounds, since each of the three widths changes its
    // size.
    EXPECT_EQ(treeResizes, 3);
}

// Sizes assigned outside any event (settings read at start, a panel folded
// away) take effect on the next layout pass, and that pass fires OnResize.
TEST_F(Components, RealignAppliesAssignedSizesDeepInside) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 800, 600);
    auto* upper = new TPanel(&form);
    upper->Align = alTop;
    upper->Height = 300;
    upper->Parent = &form;
    auto* left = new TPanel(&form);
    left->Align = alLeft;
    left->Width = 200;
    left->Parent = upper;
    auto* tree = new TPanel(&form);
    tree->Align = alClient;
    tree->Parent = left;
    auto* pages = new TPanel(&form);
    pages->Align = alClient;
    pages->Parent = &form;
    int pageResizes = 0;
    pages->OnResize = [&](TObject*) { ++pageResizes; };
    // The first pass gives the tree its parent's 200 px width; the resize count is reset
    // afterwards so that only later passes are counted.
    form.Realign();
    ASSERT_EQ(tree->Width, 200);
    pageResizes = 0;
    left->Width = 250;  // its parent keeps its size
    upper->Height = 100;
    // With upper shrunk to 100, the next pass moves pages to top 100 and stretches it to 600 - 100
    // = 500, firing its OnResize once.
    form.Realign();
    EXPECT_EQ(tree->Width, 250);
    EXPECT_EQ(tree->Height, 100);
    EXPECT_EQ(pages->Top, 100);
    EXPECT_EQ(pages->Height, 500);
    EXPECT_EQ(pageResizes, 1);
    form.Realign();  // nothing changed: no events
    EXPECT_EQ(pageResizes, 1);
    // Hiding left does not re-lay out its child: the tree keeps its 250 px width after the next
    // pass.
    left->Visible = false;
    form.Realign();
    EXPECT_EQ(tree->Width, 250);
}

// A SetBounds below the minimum is raised to 600×400; setting that same size again is no change,
// so OnResize fires once in all.
TEST_F(Components, ConstraintsHoldTheMinimumSize) {
    TForm form(nullptr);
    int resizes = 0;
    form.OnResize = [&](TObject*) { ++resizes; };
    form.Constraints->MinWidth = 600;
    form.Constraints->MinHeight = 400;
    form.SetBounds(0, 0, 300, 200);
    EXPECT_EQ(form.Width, 600);
    EXPECT_EQ(form.Height, 400);
    form.SetBounds(0, 0, 600, 400);
    EXPECT_EQ(resizes, 1);
}

TEST_F(Components, StringListBasics) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    // The line breaks \r\n, \n and \r each split lines, giving four strings.
    list.Text = "a\r\nb\nc\rd";
    ASSERT_EQ(list.Count, 4);
    EXPECT_EQ(list.Strings[3], "d");
    // IndexOf ignores case, so "C" finds "c".
    EXPECT_EQ(list.IndexOf("C"), 2);
    list.Delete(0);
    // Text joins the lines with \r\n and ends with one.
    EXPECT_EQ(list.Text, "b\r\nc\r\nd\r\n");
    EXPECT_THROW(list.Strings[3], vcl::EStringListError);
    // Each change fires OnChange; at least the Text assignment and the Delete count.
    EXPECT_GE(changes, 2);
    TStringList sorted;
    sorted.Sorted = true;
    for (const char* s : {"pear", "Apple", "fig", "apple"}) sorted.Add(s);
    EXPECT_EQ(sorted.Count, 3);  // duplicates ignored, case-insensitively
    EXPECT_EQ(sorted.Strings[0], "Apple");
    EXPECT_EQ(sorted.Strings[2], "pear");
}

// Formatted text is the lines' text in styles; once the lines change any
// other way, the styles are gone and the text shows plain.
TEST_F(Components, RichEditHoldsFormattedTextUntilItsLinesChange) {
    TForm owner(nullptr);
    auto* edit = new TsRichEdit(&owner);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    TTextStyle bold;
    bold.Bold = true;
    // Setting rich text fires OnChange once and fills Lines from the runs' text, with the first
    // run's trailing \r\n ending its line.
    edit->SetRichText({{"Title\r\n", bold}, {"body", {}}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->Lines->Count, 2);
    EXPECT_EQ(edit->GetText(), "Title\r\nbody\r\n");
    ASSERT_EQ(edit->GetRichText().size(), 2u);
    EXPECT_EQ(edit->GetRichText()[0].Style, bold);
    // Any direct change to Lines drops the styles.
    edit->Lines->Add("more");
    EXPECT_TRUE(edit->GetRichText().empty());
    edit->SetRichText({{"again", bold}});
    // SetText likewise clears the styled runs.
    edit->SetText("plain");
    EXPECT_TRUE(edit->GetRichText().empty());
}

}  // namespace

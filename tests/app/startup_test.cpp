// Start-up of trovex: the forms in their order, the main window's layout
// (names, classes, Tags, menus, shortcuts) and its first show.
#include <set>

#include "app/dialog_forms.h"
#include "app/dialogs/options_form.h"
#include "app/tree_images.h"
#include "core/tavro/settings/settings.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/format_db_builder.h"

namespace {

using apptest::AppTest;
using apptest::LogLines;

// Checks the main window as start-up leaves it, before and after its first show. The first tests
// read Application and Form1 as created and compare them with fixed lists: the forms in creation
// order, the components' names, classes and Tags, the columns, size limits, menu captions and
// shortcuts. The later tests call ShowMainWindow first, then drive handlers directly (KeyInput,
// FilesColumnClick, AddImage, ShowFormats) and read back the drive tree, the log, the sort state
// and settings. The format database is written into the program folder before the window is shown.
class Startup : public AppTest {};

TEST_F(Startup, FormsAreCreatedOnceInTheirOrderWithTheMainWindowFirst) {
    // Application's components are walked in order and only forms are kept, so the vector gives
    // creation order; a form created twice would show its name twice.
    std::vector<std::string> names;
    for (int i = 0; i < Application->ComponentCount; ++i)
        if (auto* form = dynamic_cast<TCustomForm*>(Application->Components[i]))
            names.push_back(form->Name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"Form1", "Form2", "Form5", "Form3", "Form4", "Form6",
                                               "Form8", "Form9", "Form10"}));
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_EQ(Form1->Caption, "Karvo Recovery 4");
    EXPECT_EQ(Form3->Caption, "Processing ...");
}

TEST_F(Startup, ComponentsCarryTheNamesClassesAndTagsOfTheLayout) {
    struct Expected {
        const char* name;
        const char* className;
        intptr_t tag;
    };
    // Three rows carry Tag 10 (trDrives, sLabel2, sLabel3); the count check below ties to them.
    const Expected table[] = {
        {"sToolBar1", "TsToolBar", 0},
        {"ToolButton11", "TToolButton", 0},
        {"sPanel8", "TsPanel", 0},
        {"trDrives", "TsTreeView", 10},
        {"Files", "TsListView", 0},
        {"sSplitter1", "TsSplitter", 0},
        {"sPageControl1", "TsPageControl", 0},
        {"sTabSheet1", "TsTabSheet", 0},
        {"sListView1", "TsListView", 0},
        {"Image1", "TImage", 0},
        {"sLabel2", "TsLabel", 10},
        {"sLabel3", "TsLabel", 10},
        {"sListView2", "TsListView", 0},
        {"sStatusBar1", "TsStatusBar", 0},
        {"MainMenu1", "TMainMenu", 0},
        {"FileMenu", "TPopupMenu", 0},
        {"PopupMenu4", "TPopupMenu", 0},
        {"PopupMenu2", "TPopupMenu", 0},
        {"treeImages", "TImageList", 0},
        {"ImageList1", "TImageList", 0},
        {"LogImages", "TImageList", 0},
        {"OpenImage", "TOpenDialog", 0},
        {"SaveImageDialog", "TSaveDialog", 0},
        {"FolderSelector", "TsPathDialog", 0},
        {"sSkinManager1", "TsSkinManager", 0},
        {"x1", "TMenuItem", 0},
        {"ClearLog1", "TMenuItem", 0},
    };
    // SCOPED_TRACE makes a failure name its row; ASSERT_NE returns from the whole test at the
    // first missing component, so later rows go unchecked.
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        TComponent* component = Form1->FindComponent(e.name);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->ClassName(), e.className);
        EXPECT_EQ(component->Tag, e.tag);
    }
    // Only the three components the program writes itself carry Tag 10.
    int tagged = 0;
    // Every component of Form1 is counted, not just the table's, so any fourth component with Tag
    // 10 fails the test; the bool adds as 0 or 1.
    for (int i = 0; i < Form1->ComponentCount; ++i) tagged += Form1->Components[i]->Tag == 10;
    EXPECT_EQ(tagged, 3);
    // Names are unique: the language files key on them.
    std::set<std::string> seen;
    for (int i = 0; i < Form1->ComponentCount; ++i) {
        // Unnamed components are skipped, since several may have an empty Name; insert's second
        // member is false for a name already seen.
        if (Form1->Components[i]->Name.IsEmpty()) continue;
        EXPECT_TRUE(seen.insert(Form1->Components[i]->Name.str()).second)
            << Form1->Components[i]->Name.str();
    }
}

TEST_F(Startup, FileListsHaveTheirColumnsAndTheWindowItsLimits) {
    std::vector<std::string> captions;
    for (int i = 0; i < Form1->Files->Columns->Count; ++i)
        captions.push_back(Form1->Files->Columns->Items[i]->Caption.str());
    EXPECT_EQ(captions, (std::vector<std::string>{"File Name", "Size", "Type", "Date Created",
                                                  "Date Modified", "Date Accessed", "~full_size",
                                                  "~start_cluster", "~flags"}));
    EXPECT_EQ(Form1->sListView2->Columns->Count, 10);
    EXPECT_EQ(Form1->sListView2->Columns->Items[9]->Caption, "~Source");
    EXPECT_EQ(Form1->Files->Columns->Items[1]->Alignment, taRightJustify);
    EXPECT_EQ(Form1->Constraints->MinWidth, 600);
    EXPECT_EQ(Form1->Constraints->MinHeight, 400);
    EXPECT_EQ(Form1->sPageControl1->Constraints->MinHeight, 130);
    // The initial sort column is the third one, index 2, "Type".
    EXPECT_EQ(Form1->FilesSortColumn, Form1->Files->Columns->Items[2]);
    EXPECT_EQ(Form1->treeImages->Count, TREE_IMAGE_COUNT);
    EXPECT_EQ(Form1->ImageList1->Count, 38);
    EXPECT_EQ(Form1->LogImages->Count, 3);
}

TEST_F(Startup, MenuCaptionsAndShortcutsAreThoseOfTheLayout) {
    EXPECT_EQ(Form1->x1->Caption, "Recover ");
    EXPECT_EQ(Form1->OpenwithTextEditor1->Caption, "Open with Text Editor");
    EXPECT_EQ(Form1->OpenwithNotepad1->Caption, "Open with Text editor");
    struct Shortcut {
        TMenuItem* item;
        const char* text;
    };
    // Shortcuts are compared as ShortCutToText gives them, so the check reads as the menu shows
    // it.
    for (const Shortcut& s : {Shortcut{Form1->x1, "Ctrl+R"},
                              {Form1->x3, "Ctrl+O"},
                              {Form1->x4, "Ctrl+S"},
                              {Form1->F3, "Ctrl+F"},
                              {Form1->Selec1, "Ctrl+A"},
                              {Form1->U2, "F5"},
                              {Form1->O1, "F12"}})
        EXPECT_EQ(ShortCutToText(s.item->ShortCut), s.text);
    // C1 has no shortcut at all and stays hidden.
    EXPECT_EQ(Form1->C1->ShortCut, 0);
    EXPECT_FALSE(Form1->C1->Visible);
    EXPECT_FALSE(Form1->ViewInfo1->Enabled);
    EXPECT_TRUE(Form1->S1->Checked);
}

TEST_F(Startup, FirstShowWelcomesAndBuildsTheDriveTree) {
    // The welcome line must be the log's first, so nothing may log before the show.
    ShowMainWindow();
    EXPECT_EQ(LogLines().front(), "Welcome to Karvo Recovery");
    std::vector<std::string> tops;
    for (TTreeNode* node : Form1->trDrives->Items->Roots()) tops.push_back(node->Text.str());
    // Physical drives are hidden by default.
    ASSERT_GE(tops.size(), 2u);
    EXPECT_EQ(tops.front(), "[ Logical Drives ]");
    EXPECT_EQ(tops.back(), "[ Disk Images ]");
    EXPECT_EQ(Form1->ItemManager->PhysicalGroup, nullptr);
    TTreeNode* images = Form1->ItemManager->ImagesGroup;
    ASSERT_EQ(images->Count, 1);
    EXPECT_EQ(images->Item[0]->Text, "< Click here to add a drive image ... >");
    // Sub-groups without drives are gone.
    for (int i = 0; i < Form1->ItemManager->LogicalGroup->Count; ++i)
        EXPECT_GT(Form1->ItemManager->LogicalGroup->Item[i]->Count, 0);
    // Read with the default "x", so an absent key fails instead of passing as "0".
    EXPECT_EQ(Settings::ReadString("Core.GenericScan.StartFrom", "x"), "0");
}

TEST_F(Startup, ShortcutsReachTheirHandlersFromAnywhereInTheWindow) {
    ShowMainWindow();
    const int before = Form1->trDrives->Items->Count;
    // The placeholder's text is spoiled and focus moved to the file list, so only a refresh that
    // really ran from there restores both the text and the node count.
    Form1->ItemManager->ImagesGroup->Item[0]->Text = "changed";
    Form1->Files->SetFocus();
    Form1->KeyInput(VK_F5, TShiftState());
    EXPECT_EQ(Form1->trDrives->Items->Count, before);
    EXPECT_EQ(Form1->ItemManager->ImagesGroup->Item[0]->Text,
              "< Click here to add a drive image ... >");
}

// Adding an image re-expanded every node below the images, and the empty
// child that makes an unlisted folder expandable showed as a blank row.
TEST_F(Startup, AddingAnImageLeavesTheOtherNodesAsTheUserLeftThem) {
    ShowMainWindow();
    TTreeNode* first = AddImage("/nowhere/first.img");
    ASSERT_NE(first, nullptr);
    // The empty child makes "docs" expandable without listing it.
    TTreeNode* folder = Form1->trDrives->Items->AddChild(first, "docs");
    Form1->trDrives->Items->AddChild(folder, "");
    // Expand(false) is not recursive, so the folder stays collapsed; the assertion confirms the
    // starting state.
    first->Expand(false);
    ASSERT_FALSE(folder->Expanded);
    first->Collapse(false);
    // Adding a second image expands the images group but must not touch the first image or its
    // folder.
    ASSERT_NE(AddImage("/nowhere/second.img"), nullptr);
    EXPECT_TRUE(Form1->ItemManager->ImagesGroup->Expanded);
    EXPECT_FALSE(first->Expanded);
    EXPECT_FALSE(folder->Expanded);
}

TEST_F(Startup, TheFileListHeaderShowsHowItIsSorted) {
    ShowMainWindow();
    EXPECT_EQ(Form1->Files->SortColumn, 2);
    EXPECT_FALSE(Form1->Files->SortDescending);
    Form1->Files->Items->Add()->Caption = "a.txt";
    TListColumn* size = Form1->Files->Columns->Items[1];
    // The first click on a new column sorts it ascending; a second click on the same column flips
    // it to descending.
    Form1->FilesColumnClick(Form1->Files, size);
    EXPECT_EQ(Form1->Files->SortColumn, 1);
    EXPECT_FALSE(Form1->Files->SortDescending);
    Form1->FilesColumnClick(Form1->Files, size);
    EXPECT_TRUE(Form1->Files->SortDescending);
}

// The Options dialog's formats showed no icons: the list had no images.
TEST_F(Startup, OptionsFormatsShowTheirIconsFromTheTreeImages) {
    testdb::Builder db;
    // Two formats are written before the window shows, so ShowFormats lists exactly two rows.
    db.Add({.name = "Text", .extension = ".txt", .signature = {'T'}})
        .Add({.name = "Unknown", .extension = ".zz-none", .signature = {'U'}})
        .WriteTo(program);
    ShowMainWindow();
    Form5->ShowFormats();
    ASSERT_EQ(Form5->sListView1->Items->Count, 2);
    // The format list must share Form1's tree images, and every row must get an image index of 0
    // or more, whatever its extension.
    EXPECT_EQ(Form5->sListView1->SmallImages, Form1->treeImages);
    for (int i = 0; i < Form5->sListView1->Items->Count; ++i)
        EXPECT_GE(Form5->sListView1->Items->Item[i]->ImageIndex, 0) << i;
}

}  // namespace

/*
 * Drives the main window as a user would, for its tests. SetUp builds a private program folder
 * with English texts and settings, points the program at it and creates the forms; TearDown
 * handles pending messages, destroys the forms and clears the override. The helpers queue an
 * answer for the open or save dialog before calling the handler that shows it. They turn a node's
 * visible row and depth into a pixel point so that real mouse events can be sent. While waiting
 * for a scan they pump the message loop and poll the form's scan state.
 */
#include "tests/support/app/app_fixture.h"

#include <chrono>

#include "app/tree_images.h"
#include "tests/support/files.h"
#include "tests/support/hang_guard.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/program_folder.h"

namespace apptest {

// Each caption needs at least one character, since substr(1) throws std::out_of_range on an empty
// one.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (TListItem* row : Form1->sListView1->Items->Rows())
        lines.push_back(row->Caption.str().substr(1));
    return lines;
}

// Captions must match exactly and the first of duplicate captions wins; a null parent yields null.
TTreeNode* FindChild(TTreeNode* parent, const std::string& caption) {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->Count; ++i)
        if (parent->Item[i]->Text == caption.c_str()) return parent->Item[i];
    return nullptr;
}

// The first row whose caption matches exactly, or null when none does.
TListItem* FindRow(TListView* list, const std::string& caption) {
    for (TListItem* row : list->Items->Rows())
        if (row->Caption == caption.c_str()) return row;
    return nullptr;
}

// Settings.ini is written and the override set before the forms are created, so that the forms
// find them when they are made. ExtraSettings lines follow the temp folder line inside section
// MAIN.
void AppTest::SetUp() {
    program = testsupport::FreshFolderForThisTest();
    testsupport::InstallEnglishTexts(program.string());
    testsupport::WriteText(program / "Settings.ini",
                           "[MAIN]\nUI.Language.CurrentLanguage=English\nPreview.TempFolder=" +
                               (program / "preview").string() + "\n" + ExtraSettings());
    win32::SetProgramFolderOverride(program.string());
    Application->Initialize();
    Application->ResetForTests();
    vcl::DialogScript::Clear();
    CreateApplicationForms(Application);
}

// Pending messages are handled while the forms still exist, and only then are the forms destroyed.
void AppTest::TearDown() {
    Application->ProcessMessages();
    DestroyApplicationForms();
    Application->ResetForTests();
    vcl::DialogScript::Clear();
    win32::SetProgramFolderOverride("");
}

// Counts visible rows from the top item down to the node. With ItemHeight 16, a node on row 2 gets
// y = 2*16 + 8 = 40, and a level-1 node with ShowRoot and Indent 19 gets x = 2*19 + 4 = 42. It
// returns false when the walk never reaches the node, for example when the node lies above the top
// item.
bool AppTest::PointOf(TTreeNode* node, int& x, int& y) {
    for (TTreeNode* p = node->GetParent(); p; p = p->GetParent())
        if (!p->Expanded) p->Expand(false);
    TCustomTreeView* tree = Form1->trDrives;
    int row = 0;
    TTreeNode* n = tree->TopItem() ? tree->TopItem() : tree->Items->GetFirstNode();
    for (; n && n != node; n = n->GetNextVisible()) ++row;
    if (!n) return false;
    y = row * tree->ItemHeight + tree->ItemHeight / 2;
    x = (node->GetLevel() + (tree->ShowRoot ? 1 : 0)) * tree->Indent + 4;
    return true;
}

void AppTest::Click(TTreeNode* node) {
    int x = 0, y = 0;
    // On failure ASSERT_TRUE returns from Click, so no mouse event is sent.
    ASSERT_TRUE(PointOf(node, x, y));
    Form1->TreeClickState = 0;
    Form1->trDrives->MouseDown(mbLeft, TShiftState(), x, y);
    Form1->trDrives->MouseUp(mbLeft, TShiftState(), x, y);
}

TTreeNode* AppTest::AddImage(const std::string& path) {
    // The path is queued before the handler runs, so the open dialog it shows takes this answer.
    // The newest image is the images group's last child; the result is null when the group is
    // missing or empty.
    vcl::DialogScript::PushFile(true, path.c_str());
    Form1->AddImage(Form1);
    TTreeNode* group = Form1->ItemManager->ImagesGroup;
    return group && group->Count > 0 ? group->Item[group->Count - 1] : nullptr;
}

TTreeNode* AppTest::ListImage(const std::string& path) {
    ShowMainWindow();
    TTreeNode* image = AddImage(path);
    EXPECT_NE(image, nullptr);
    if (image) Click(image);
    return image;
}

// Polls every 10 ms while pumping messages until the scan flag drops and WorkState reaches 2. The
// guard ends the program after 120 s, and StopScanThread runs only after the loop.
void AppTest::WaitForScanThread() {
    testsupport::HangGuard guard("a scan", std::chrono::seconds(120));
    while (Form1->ScanRunning || Form1->WorkState != 2) {
        Sleep(10);
        Application->ProcessMessages();
    }
    Form1->StopScanThread();
}

// The multithreaded engine is waited on through ScanRunning alone, and no thread is stopped
// afterwards.
void AppTest::WaitForEngine(bool multithreaded) {
    if (!multithreaded) return WaitForScanThread();
    testsupport::HangGuard guard("a multithreaded scan", std::chrono::seconds(120));
    while (Form1->ScanRunning) {
        Sleep(10);
        Application->ProcessMessages();
    }
}

// Command rows and rows whose caption starts with '$' are deselected, and all others are selected;
// an empty caption reads as '\0' and is selected. The target is queued for the dialog before the
// button's handler runs.
void AppTest::RecoverAll(const std::filesystem::path& target) {
    for (TListItem* row : Form1->Files->Items->Rows())
        row->Selected = row->ImageIndex != IMG_COMMAND_ROW && row->Caption.str()[0] != '$';
    vcl::DialogScript::PushFile(true, target.string().c_str());
    Form1->ToolButton1Click(Form1->ToolButton1);
}

// FormClose is called directly with caHide. The handler vetoes by setting caNone, and the window
// stays open either way.
bool AppTest::Closable() {
    TCloseAction action = caHide;
    Form1->FormClose(Form1, action);
    return action != caNone;
}

}  // namespace apptest
